/*
 * Opens an in-place rename editor as a child window of a superclass of the system Edit class, and
 * turns its text into a one-line name. Create registers the class, makes the window, stores the
 * object's pointer in GWLP_USERDATA and gives the window font, margins, a full selection and the
 * focus. WindowProc routes messages to the object only while that pointer names this window,
 * handling Enter, Esc and focus loss ahead of the system procedure. Finish and Abandon clear the
 * pointer and the window member before destroying the window, so messages sent during destruction
 * reach only the system procedure; Finish alone posts the done message.
 */
#include "launcher/inlineedit.h"

#include <cwctype>
#include <string>

#include "launcher/mainwnd.h"

namespace {

// Set by RegisterInlineEditClass; WindowProc passes every message it does not answer to this
// procedure, so it must be filled before any editor window exists.
WNDPROC systemEditProc = nullptr;

// The superclass: the system edit class's settings under our name and procedure.
bool RegisterInlineEditClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW base{};
    base.cbSize = sizeof(base);
    // A null instance reads the system's own Edit class.
    if (!GetClassInfoExW(nullptr, L"Edit", &base)) return false;
    systemEditProc = base.lpfnWndProc;
    WNDCLASSEXW windowClass = base;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = INLINE_EDIT_CLASS;
    // Without CS_GLOBALCLASS the class belongs to this module only.
    windowClass.style &= ~UINT(CS_GLOBALCLASS);
    // Registration runs on every Create; a class left from an earlier call counts as success.
    return RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

// Example: "a\r\nb\rc\n" becomes "a b c " and then "a b c". Empty or all-blank text gives an empty
// result.
XString JoinEditLines(const XString& text) {
    std::wstring value = text.ToStd();
    std::wstring joined;
    joined.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // The LF of a CRLF pair is skipped, so one line break yields one space, not two.
        if (value[i] == L'\r' && i + 1 < value.size() && value[i + 1] == L'\n') {
            joined.push_back(L' ');
            ++i;
        } else {
            joined.push_back(value[i] == L'\r' || value[i] == L'\n' ? L' ' : value[i]);
        }
    }
    size_t first = 0, last = joined.size();
    while (first < last && std::iswspace(joined[first])) ++first;
    while (last > first && std::iswspace(joined[last - 1])) --last;
    return XString(joined.substr(first, last - first));
}

bool InlineEdit::Create(HWND parent, const RECT& rect, const XString& text, HFONT font, bool multiLine) {
    // Finishing the old editor without commit posts its done message with wParam 0 before the new
    // one opens.
    if (window) Finish(false);
    target = parent;
    doneMessage = WM_LAUNCHER_EDIT_DONE;
    result = XString();
    // Reset so the new editor can finish once.
    finishing = false;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterInlineEditClass(instance, WindowProc)) return false;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_CENTER |
                        (multiLine ? DWORD(ES_MULTILINE | ES_AUTOVSCROLL) : DWORD(ES_AUTOHSCROLL));
    window = CreateWindowExW(0, INLINE_EDIT_CLASS, text.GetString(), style, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, instance, nullptr);
    if (!window) return false;
    // Set after CreateWindowExW, so messages sent during creation find no pointer and go only to
    // the system procedure.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(window, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    // Selecting 0 to -1 selects the whole text.
    SendMessageW(window, EM_SETSEL, 0, -1);
    SetFocus(window);
    return true;
}

void InlineEdit::Finish(bool commit) {
    if (!window || finishing) return;
    finishing = true;
    const int length = GetWindowTextLengthW(window);
    // One extra character for the terminating null GetWindowTextW writes.
    std::wstring text(size_t(length > 0 ? length : 0) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), int(text.size()));
    // Cut to the copied count (zero on failure) so no trailing nulls stay in the string.
    text.resize(size_t(copied > 0 ? copied : 0));
    const XString joined = JoinEditLines(XString(text));
    // Text that is blank after joining counts as a cancel; result then keeps the empty value
    // Create gave it.
    const bool committed = commit && !joined.IsEmpty();
    if (committed) result = joined;
    // The WM_KILLFOCUS that destruction sends finds neither the window member nor the pointer, so
    // it cannot enter Finish again.
    HWND closing = window;
    window = nullptr;
    SetWindowLongPtrW(closing, GWLP_USERDATA, 0);
    DestroyWindow(closing);
    // Posted, so the target handles it after this call chain returns, with the editor already
    // destroyed.
    PostMessageW(target, doneMessage, committed ? 1 : 0, 0);
}

void InlineEdit::Abandon() {
    if (!window) return;
    finishing = true;
    HWND closing = window;
    window = nullptr;
    // The window may already have been destroyed, for example along with its parent.
    if (IsWindow(closing)) {
        SetWindowLongPtrW(closing, GWLP_USERDATA, 0);
        DestroyWindow(closing);
    }
}

bool InlineEdit::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& answer) {
    answer = 0;
    switch (message) {
    // Asks for every key, so Enter and Esc arrive here as WM_KEYDOWN instead of being used by
    // dialog key handling.
    case WM_GETDLGCODE: answer = DLGC_WANTALLKEYS; return true;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            Finish(true);
            return true;
        }
        if (wParam == VK_ESCAPE) {
            Finish(false);
            return true;
        }
        return false;
    // The characters Enter and Esc produce are swallowed, so the edit control itself never acts on
    // them.
    case WM_CHAR: return wParam == L'\r' || wParam == 0x1B;
    default: return false;
    }
}

LRESULT CALLBACK InlineEdit::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<InlineEdit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // A pointer left for another window, or cleared by Finish or Abandon, sends the message
    // straight to the system procedure.
    if (self && self->window == window) {
        if (message == WM_KILLFOCUS) {
            // The system procedure first: the editor is gone once Finish returns.
            const LRESULT answer = CallWindowProcW(systemEditProc, window, message, wParam, lParam);
            self->Finish(true);
            return answer;
        }
        LRESULT answer = 0;
        if (self->ProcessWindowMessage(message, wParam, lParam, answer)) return answer;
    }
    return CallWindowProcW(systemEditProc, window, message, wParam, lParam);
}
