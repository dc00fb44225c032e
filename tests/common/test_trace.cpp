/*
 * Tests XTrace, which formats printf-style wide text and sends it by WM_COPYDATA to a window of
 * class "#32770" titled "Quobrel", returning that window's answer. TraceReceiver provides such a
 * dialog on a thread of its own, either pumping and recording each message or hung. ReceiverLock
 * serialises the receiver tests, since the window is looked up across the desktop. The tests check
 * that nothing is formatted without a receiver, and that the payload is UTF-16 with exactly one
 * terminator and kind 1. They also check that output is cut at XTRACE_MAX_CHARS and that a hung
 * receiver does not block the sender.
 */
#include "common/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The receiver is found by class and title across the whole desktop, and the test programs run
// side by side; this lock keeps the receiver tests of all processes apart.
class ReceiverLock {
public:
    // The mutex is named so every test process shares it. It is created unowned and waited on
    // without a timeout; if creation fails, the test runs unguarded.
    ReceiverLock() : m_mutex(CreateMutexW(nullptr, FALSE, L"Local\\tovik-test-trace-receiver")) {
        if (m_mutex) WaitForSingleObject(m_mutex, INFINITE);   // WAIT_ABANDONED also gives ownership
    }
    ~ReceiverLock() {
        if (m_mutex) {
            ReleaseMutex(m_mutex);
            CloseHandle(m_mutex);
        }
    }
    // Not copyable, so the mutex is released and closed exactly once.
    ReceiverLock(const ReceiverLock&) = delete;
    ReceiverLock& operator=(const ReceiverLock&) = delete;

private:
    HANDLE m_mutex;
};

// A dialog titled "Quobrel" on a thread of its own. A pumping receiver records every
// WM_COPYDATA and answers with a set value; a hung one never looks at its messages until it is
// released, and then only closes.
class TraceReceiver {
public:
    enum class Mode { Pumping, Hung };

    struct Message {
        ULONG_PTR kind;
        DWORD bytes;
        std::vector<unsigned char> data;
    };

    // Blocks until Run has created the dialog or failed, so Window() is settled once the
    // constructor returns.
    explicit TraceReceiver(Mode mode, LRESULT answer = 0) : m_mode(mode), m_answer(answer) {
        m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this] { Run(); });
        WaitForSingleObject(m_ready, INFINITE);
    }
    // Release must come before join: a hung thread waits on m_release and a pumping one only
    // leaves its loop after WM_CLOSE, so join alone would never return.
    ~TraceReceiver() {
        Release();
        m_thread.join();
        CloseHandle(m_ready);
        CloseHandle(m_release);
    }

    // Lets a hung receiver go on, or ends a pumping one.
    void Release() {
        // The event is manual-reset, so it stays signalled however late Run waits on it.
        SetEvent(m_release);
        if (m_mode == Mode::Pumping && m_hwnd) PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
    }

    HWND Window() const { return m_hwnd; }
    // Returns a copy under the lock, because the dialog thread may append at the same time.
    std::vector<Message> Messages() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }

private:
    void Run() {
        // An in-memory dialog template, zero-initialised so it has no controls. The menu and class
        // words stay 0, which gives no menu and the default dialog class. The title array holds
        // the seven characters plus the terminator, and templates must be DWORD-aligned.
        alignas(4) struct {
            DLGTEMPLATE header;
            WORD menu, windowClass;
            wchar_t title[8];
        } dialog = {};
        dialog.header.style = WS_POPUP | WS_CAPTION;
        dialog.header.cx = 100;
        dialog.header.cy = 40;
        wcscpy(dialog.title, L"Quobrel");
        // this is passed as the init parameter and arrives as lParam of WM_INITDIALOG.
        m_hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &dialog.header, nullptr, DialogProc,
                                            reinterpret_cast<LPARAM>(this));
        // Signalled even when creation failed, so the constructor never waits forever.
        SetEvent(m_ready);
        if (!m_hwnd) return;

        // A hung receiver never retrieves messages, so a WM_COPYDATA sent to it gets no answer.
        // The window is destroyed on its own thread once released.
        if (m_mode == Mode::Hung) {
            WaitForSingleObject(m_release, INFINITE);
            DestroyWindow(m_hwnd);
            return;
        }
        MSG msg;
        // Ends on WM_QUIT, which GetMessageW reports as 0, or on an error, reported as -1.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
        // Null for messages that arrive before WM_INITDIALOG stores the pointer.
        auto* self = reinterpret_cast<TraceReceiver*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
            return TRUE;
        case WM_COPYDATA: {
            if (!self || self->m_mode == Mode::Hung) return FALSE;
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
            {
                std::lock_guard<std::mutex> lock(self->m_lock);
                // The payload is copied because lpData is valid only while the message is being
                // handled.
                self->m_messages.push_back({cds->dwData, cds->cbData, {bytes, bytes + cds->cbData}});
            }
            // A dialog procedure hands back its result through DWLP_MSGRESULT; this is the value
            // XTrace's send returns.
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, self->m_answer);
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return TRUE;
        case WM_DESTROY:
            // Posts WM_QUIT so Run's message loop ends and the thread can be joined.
            PostQuitMessage(0);
            return TRUE;
        }
        return FALSE;
    }

    const Mode m_mode;
    const LRESULT m_answer;
    HANDLE m_ready = nullptr;
    HANDLE m_release = nullptr;
    HWND m_hwnd = nullptr;
    std::thread m_thread;
    // Guards m_messages only.
    std::mutex m_lock;
    std::vector<Message> m_messages;
};

// The text a message carried: its bytes as UTF-16, which must end in exactly one terminator.
std::wstring TextOf(const TraceReceiver::Message& m) {
    EXPECT_EQ(m.kind, 1u);
    EXPECT_EQ(m.bytes, m.data.size());
    EXPECT_EQ(m.bytes % 2, 0u);
    EXPECT_GE(m.bytes, 2u);
    // Stops before the copy when the size cannot hold whole UTF-16 units plus a terminator. For
    // example, an empty text is 2 bytes, one NUL unit that pop_back removes.
    if (m.bytes < 2 || m.bytes % 2 != 0) return L"<bad size>";
    std::wstring text(m.bytes / 2, L'\0');
    memcpy(text.data(), m.data.data(), m.bytes);
    EXPECT_EQ(text.back(), L'\0') << "no terminator";
    text.pop_back();
    // Any earlier NUL would mean more than one terminator or padding in the payload.
    EXPECT_EQ(text.find(L'\0'), std::wstring::npos);
    return text;
}

TEST(XTrace, WithoutReceiverSendsNothingAndFormatsNothing) {
    ReceiverLock lock;
    // The lock ensures no receiver from another test is still up.
    ASSERT_EQ(FindWindowW(L"#32770", L"Quobrel"), nullptr);
    // Formatting would read through this pointer.
    EXPECT_EQ(XTrace(L"%s", reinterpret_cast<const wchar_t*>(uintptr_t(8))), 0);
}

// The format covers wide and narrow strings, a 64-bit integer, hex and a wide character. Each sent
// call returns the receiver's set answer 0x5A.
TEST(XTrace, SendsFormattedTextWithTerminator) {
    ReceiverLock lock;
    TraceReceiver receiver(TraceReceiver::Mode::Pumping, 0x5A);
    ASSERT_NE(receiver.Window(), nullptr);
    ASSERT_EQ(FindWindowW(L"#32770", L"Quobrel"), receiver.Window());

    EXPECT_EQ(XTrace(L"%s|%hs|%S|%d|%I64d|%x|%c", L"wide \u00e9\u20ac", "narrow", "too", -5, 1099511627776LL, 255, L'Z'),
              0x5A);
    EXPECT_EQ(XTrace(L""), 0x5A);
    // A null format sends nothing and returns 0: only two messages arrive.
    EXPECT_EQ(XTrace(nullptr), 0);

    const auto messages = receiver.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(TextOf(messages[0]), L"wide \u00e9\u20ac|narrow|too|-5|1099511627776|ff|Z");
    // The byte count is the character count plus one terminator, times two.
    EXPECT_EQ(messages[0].bytes, (wcslen(L"wide \u00e9\u20ac|narrow|too|-5|1099511627776|ff|Z") + 1) * 2);
    EXPECT_EQ(TextOf(messages[1]), L"");
    EXPECT_EQ(messages[1].bytes, 2u);
}

// Lengths straddle the limit. Each message carries min(length, XTRACE_MAX_CHARS) characters plus a
// terminator; the cycling alphabet makes a cut in the wrong place show up as a mismatched prefix.
TEST(XTrace, LongOutputIsCut) {
    ReceiverLock lock;
    TraceReceiver receiver(TraceReceiver::Mode::Pumping, 1);
    ASSERT_NE(receiver.Window(), nullptr);

    const size_t lengths[] = {XTRACE_MAX_CHARS - 1, XTRACE_MAX_CHARS, XTRACE_MAX_CHARS + 1, 10000};
    std::wstring full;
    for (size_t i = 0; i < 10000; ++i) full += wchar_t(L'a' + i % 26);
    for (size_t length : lengths) {
        const std::wstring text = full.substr(0, length);
        EXPECT_EQ(XTrace(L"%s", text.c_str()), 1) << length;
    }
    const auto messages = receiver.Messages();
    ASSERT_EQ(messages.size(), std::size(lengths));
    for (size_t i = 0; i < std::size(lengths); ++i) {
        const size_t expected = std::min<size_t>(lengths[i], XTRACE_MAX_CHARS);
        EXPECT_EQ(messages[i].bytes, (expected + 1) * 2) << lengths[i];
        EXPECT_EQ(TextOf(messages[i]), full.substr(0, expected)) << lengths[i];
    }
}

TEST(XTrace, HungReceiverDoesNotHoldUpTheSender) {
    // Far longer than the send timeout: only a sender that waits without bound gets near it.
    constexpr DWORD kHangGuardMs = 60000;
    ReceiverLock lock;
    TraceReceiver receiver(TraceReceiver::Mode::Hung);
    ASSERT_NE(receiver.Window(), nullptr);
    ASSERT_EQ(FindWindowW(L"#32770", L"Quobrel"), receiver.Window());

    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Starts at -1 so a send that never returned differs from the expected 0.
    LRESULT result = -1;
    // XTrace runs on its own thread so this one can time the call and release the receiver.
    std::thread sender([&] {
        result = XTrace(L"to a receiver that does not answer %d", 1);
        SetEvent(done);
    });
    const DWORD wait = WaitForSingleObject(done, kHangGuardMs);
    receiver.Release();   // frees a sender that is still waiting
    sender.join();
    CloseHandle(done);

    EXPECT_EQ(wait, WAIT_OBJECT_0) << "XTrace waited on a hung receiver";
    // The hung receiver never set an answer, so XTrace is expected to return 0.
    EXPECT_EQ(result, 0);
}

}  // namespace
