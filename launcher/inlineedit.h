// InlineEdit: the in-place rename editor, a superclass of the system "Edit" class opened over an
// item's name or a group's tab. Enter or losing the focus commits, Esc cancels; either way the
// editor destroys itself and posts its done message to the target window exactly once per
// opening: wParam 1 with the result text when a non-blank text was committed, else 0.
#pragma once
#include <windows.h>

#include "common/xstring.h"

constexpr const wchar_t* INLINE_EDIT_CLASS = L"TovikdockInlineEdit";

class InlineEdit {
public:
    InlineEdit() = default;
    ~InlineEdit() { Abandon(); }
    InlineEdit(const InlineEdit&) = delete;
    InlineEdit& operator=(const InlineEdit&) = delete;

    // Cancels an open editor first, then opens one over rect (parent's client coordinates) with
    // text all selected, font and the focus; multi-line or single-line. False when the class
    // cannot be registered or the window cannot be made.
    bool Create(HWND parent, const RECT& rect, const XString& text, HFONT font, bool multiLine);
    // Closes once: the text with line breaks made spaces, trimmed; committed when commit is set
    // and that text is not empty. Destroys the window, then posts the done message.
    void Finish(bool commit);
    // Destroys an open editor without telling anyone (the owner is going away).
    void Abandon();
    bool IsOpen() const { return window && IsWindow(window); }

    // The editor's own handling ahead of the system edit procedure: true when handled.
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    HWND window = nullptr;
    HWND target = nullptr;
    UINT doneMessage = 0;
    XString result;
    bool finishing = false;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// The editor's text as it is committed: "\r\n", then every other CR and LF, become one space;
// white space trimmed at both ends.
XString JoinEditLines(const XString& text);
