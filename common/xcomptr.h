// XComPtr<T>: owns one reference to a COM interface. Copying adds a reference, destruction
// releases it. Attach takes over a reference without adding one; Detach hands it back.
#pragma once
#include <objbase.h>
#include <unknwn.h>
#include <utility>

template <class T>
class XComPtr {
public:
    XComPtr() noexcept = default;
    XComPtr(T* p) noexcept : m_p(p) { if (m_p) m_p->AddRef(); }
    XComPtr(const XComPtr& o) noexcept : XComPtr(o.m_p) {}
    XComPtr(XComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~XComPtr() { Release(); }
    XComPtr& operator=(const XComPtr& o) noexcept { XComPtr(o).Swap(*this); return *this; }
    XComPtr& operator=(XComPtr&& o) noexcept { XComPtr(std::move(o)).Swap(*this); return *this; }
    XComPtr& operator=(T* p) noexcept { XComPtr(p).Swap(*this); return *this; }

    T* Get() const noexcept { return m_p; }
    operator T*() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // The address for an out parameter; any interface held is released first.
    T** operator&() noexcept { Release(); return &m_p; }
    T** Put() noexcept { Release(); return &m_p; }

    void Release() noexcept { if (T* p = std::exchange(m_p, nullptr)) p->Release(); }
    void Attach(T* p) noexcept { Release(); m_p = p; }
    T* Detach() noexcept { return std::exchange(m_p, nullptr); }
    void Swap(XComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
        Release();
        return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&m_p));
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const noexcept {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
    }

private:
    T* m_p = nullptr;
};
