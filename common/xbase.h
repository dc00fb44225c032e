// The framework's exception for allocation and argument failures, carrying an HRESULT.
// It is thrown by the string class and the small containers; loaders catch it at their
// border and turn it into an error code. No exception crosses a module interface.
#pragma once
#include <windows.h>
#include <exception>

class XException : public std::exception {
public:
    explicit XException(HRESULT hr) noexcept : hr(hr) {}
    const char* what() const noexcept override { return "XException"; }
    HRESULT hr;
};

// Throws XException(hr). E_OUTOFMEMORY for a refused allocation, E_INVALIDARG for a bad argument.
[[noreturn]] void XThrow(HRESULT hr);
