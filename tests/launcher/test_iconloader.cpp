// The icon loader: the answer for one path through a recording fake shell, the worker's
// protocol (duplicates, batches, stopping while the shell blocks) and real shell answers under
// Wine for the kinds of targets a launcher holds.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "launcher/iconloader.h"
#include "launcher/mainwnd.h"
#include "itemlist_test_util.h"
#include "tests/support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// Width and height of an icon's bitmap; 0 when it has none.
SIZE IconSize(HICON icon) {
    // Returns 0 by 0 when there is no icon or GetIconInfo fails, so a null icon compares equal to
    // a width of 0.
    SIZE size{};
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return size;
    BITMAP bitmap{};
    // A monochrome icon has no color bitmap, and its mask bitmap holds the AND and XOR masks
    // stacked, twice the icon's height, hence the halving below.
    if (GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap)) {
        size.cx = bitmap.bmWidth;
        size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    }
    // GetIconInfo gives the caller its own bitmaps, so each call would leave two GDI objects
    // behind without these deletes.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return size;
}

// A shell that answers from tables, logs every call and can hold its caller at one operation
// until the test opens the gate.
class FakeShell : public IconShell {
public:
    // Every override first logs and may block in Enter, then answers only from the public tables
    // below.
    bool Exists(const std::wstring& path) override {
        Enter("Exists " + Narrow(path), "Exists");
        return existing.count(path) != 0;
    }
    bool DisplayName(const std::wstring& path, std::wstring& name) override {
        Enter("DisplayName " + Narrow(path), "DisplayName");
        auto found = names.find(path);
        if (found == names.end()) return false;
        name = found->second;
        return true;
    }
    bool IconLocation(const std::wstring& path, std::wstring& iconFile, int& index) override {
        Enter("IconLocation " + Narrow(path), "IconLocation");
        auto found = locations.find(path);
        if (found == locations.end()) return false;
        iconFile = found->second;
        // The index is always 7, so an expected "Extract ... 7 32" shows the loader passes the
        // location's index on unchanged.
        index = 7;
        return true;
    }
    HICON ExtractIcon(const std::wstring& iconFile, int index, int size) override {
        Enter("Extract " + Narrow(iconFile) + " " + std::to_string(index) + " " + std::to_string(size), "Extract");
        // Made builds an icon of exactly size pixels, which lets a test check that the requested
        // size reached this call.
        return extractable.count(iconFile) ? Made(size) : nullptr;
    }
    bool SystemIconIndex(const std::wstring& path, bool exists, int& index) override {
        Enter("SystemIndex " + Narrow(path) + (exists ? " 1" : " 0"), "SystemIndex");
        // The index is always 3, so "ImageList 3 ..." shows the index flows from here into
        // ImageListIcon; systemIndex false makes the call fail.
        index = 3;
        return systemIndex;
    }
    HICON ImageListIcon(int index, int size) override {
        Enter("ImageList " + std::to_string(index) + " " + std::to_string(size), "ImageList");
        return imageList ? Made(size) : nullptr;
    }

    // Closes the gate at operation (callers of it wait), or opens it.
    void Hold(const std::string& operation) {
        std::lock_guard<std::mutex> lock(mutex);
        holdAt = operation;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        // notify_all wakes every caller held in Enter; each rechecks holdAt and returns.
        holdAt.clear();
        changed.notify_all();
    }
    // Waits until a caller waits at the gate.
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        // Gives false after 10 seconds with nobody held, which the tests turn into a failed
        // assertion instead of a hang.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting > 0; });
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::vector<HICON> Icons() {
        std::lock_guard<std::mutex> lock(mutex);
        return made;
    }

    std::set<std::wstring> existing;
    std::map<std::wstring, std::wstring> names;
    std::map<std::wstring, std::wstring> locations;
    std::set<std::wstring> extractable;
    bool systemIndex = true;
    bool imageList = true;

private:
    // Each wide character is cut to a char, which is enough for the ASCII paths these tests use.
    static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
    void Enter(const std::string& call, const std::string& operation) {
        std::unique_lock<std::mutex> lock(mutex);
        // The call is logged before the gate, so Calls already lists a call that is still held.
        calls.push_back(call);
        if (holdAt != operation) return;
        // The counter and notify let WaitHeld see the held caller; wait releases the mutex so
        // Open, Calls and Made on other threads can run meanwhile.
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return holdAt != operation; });
        --waiting;
    }
    HICON Made(int size) {
        // MakeIcon comes from the test utilities; made keeps every icon handed out so a test can
        // later check whether the loader destroyed it. Enter's lock is already released here.
        HICON icon = MakeIcon(size, 0x336699);
        std::lock_guard<std::mutex> lock(mutex);
        made.push_back(icon);
        return icon;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string holdAt;
    int waiting = 0;
    std::vector<std::string> calls;
    std::vector<HICON> made;
};

// A message-only window that collects WM_LAUNCHER_ICONS_READY.
class Receiver {
public:
    // HWND_MESSAGE makes the window message-only: never shown, yet messages posted to it land in
    // this thread's queue.
    Receiver() { window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
    ~Receiver() { DestroyWindow(window); }
    // Removes and counts the messages waiting now.
    int Count() {
        int count = 0;
        MSG msg;
        while (PeekMessageW(&msg, window, WM_LAUNCHER_ICONS_READY, WM_LAUNCHER_ICONS_READY, PM_REMOVE)) ++count;
        return count;
    }
    HWND window;
};

// Waits until the loader holds count results (not taken).
bool WaitForResults(const IconLoader& loader, size_t count) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        // The state is reached through a weak pointer; when it can't be locked the loop just waits
        // again. Results are counted under the state's mutex and left in place for TakeResults.
        if (auto state = loader.SharedState().lock()) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->results.size() >= count) return true;
        }
        Sleep(5);
    }
    return false;
}

std::vector<std::string> Paths(const std::vector<IconLoader::Result>& results) {
    std::vector<std::string> paths;
    // Each result becomes "path size", such as "same 48", so order and sizes compare as one
    // vector.
    for (const auto& r : results) paths.push_back(std::string(r.path.begin(), r.path.end()) + " " + std::to_string(r.size));
    return paths;
}

}  // namespace

TEST(IconLoaderAnswer, AsksTheShellInItsOrder) {
    // Each case sets what the fake answers and the exact call sequence expected. An existing
    // target asks DisplayName and IconLocation; a real location is extracted at index 7; a "*",
    // empty or failing location, or an extraction without an icon, falls back to SystemIndex and
    // ImageList. A missing target goes straight to SystemIndex with 0 and keeps an empty name.
    struct Case {
        const char* what;
        bool exists;
        const wchar_t* location;   // null: SHGFI_ICONLOCATION fails
        bool extracts;
        bool systemIndex;
        std::vector<std::string> calls;
        bool icon;
        const wchar_t* name;
    } cases[] = {
        {"icon from its file", true, L"C:\\icons.dll", true, true,
         {"Exists p", "DisplayName p", "IconLocation p", "Extract C:\\icons.dll 7 32"}, true, L"Shown"},
        {"location '*' skips the extraction", true, L"*", true, true,
         {"Exists p", "DisplayName p", "IconLocation p", "SystemIndex p 1", "ImageList 3 32"}, true, L"Shown"},
        {"empty location", true, L"", true, true,
         {"Exists p", "DisplayName p", "IconLocation p", "SystemIndex p 1", "ImageList 3 32"}, true, L"Shown"},
        {"extraction without an icon", true, L"C:\\none.dll", false, true,
         {"Exists p", "DisplayName p", "IconLocation p", "Extract C:\\none.dll 7 32", "SystemIndex p 1", "ImageList 3 32"},
         true, L"Shown"},
        {"no location", true, nullptr, false, true,
         {"Exists p", "DisplayName p", "IconLocation p", "SystemIndex p 1", "ImageList 3 32"}, true, L"Shown"},
        {"missing target: the generic icon of its extension", false, L"C:\\icons.dll", true, true,
         {"Exists p", "SystemIndex p 0", "ImageList 3 32"}, true, L""},
        {"no system index either", false, nullptr, false, false, {"Exists p", "SystemIndex p 0"}, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeShell shell;
        if (c.exists) shell.existing.insert(L"p");
        shell.names[L"p"] = L"Shown";
        if (c.location) shell.locations[L"p"] = c.location;
        // A null location also leaves nothing extractable, so the "no location" case can't reach
        // Extract.
        if (c.extracts && c.location) shell.extractable.insert(c.location);
        shell.systemIndex = c.systemIndex;
        IconLoader::Result result = LoadIconResult(shell, IconLoader::Request{L"p", 32});
        EXPECT_EQ(shell.Calls(), c.calls);
        EXPECT_EQ(result.path, L"p");
        EXPECT_EQ(result.size, 32);
        EXPECT_EQ(result.exists, c.exists);
        EXPECT_EQ(result.displayName, c.name);
        EXPECT_EQ(result.icon != nullptr, c.icon);
        // Both icon paths build it with Made(32), so a width of 32 shows the request's size was
        // passed through; no icon gives 0.
        EXPECT_EQ(IconSize(result.icon).cx, c.icon ? 32 : 0);
    }
}

TEST(IconLoaderAnswer, AResultOwnsItsIconUntilTaken) {
    HICON kept = MakeIcon(16, 0x336699), dropped = MakeIcon(16, 0x336699);
    {
        IconLoader::Result a(L"a", 16), b(L"b", 16);
        a.icon = kept;
        b.icon = dropped;
        // The move leaves b without the icon, so only moved's destructor destroys dropped at the
        // end of the scope.
        IconLoader::Result moved(std::move(b));
        EXPECT_EQ(b.icon, nullptr);
        // Clearing the field is how a caller takes the icon: a's destructor then has nothing to
        // destroy, so kept survives and the test frees it.
        a.icon = nullptr;   // taken
    }
    EXPECT_TRUE(IconAlive(kept));
    EXPECT_FALSE(IconAlive(dropped));
    DestroyIcon(kept);
}

TEST(IconLoaderWorker, EqualRequestsQueueOnceAndResultsComeInOrder) {
    FakeShell shell;
    shell.existing = {L"first", L"same", L"other"};
    // Gating Exists before the first request keeps the worker inside "first" while the rest are
    // queued, which fixes their order.
    shell.Hold("Exists");
    Receiver receiver;
    IconLoader loader;
    ASSERT_TRUE(loader.Start(receiver.window, &shell));
    loader.Enqueue(L"first", 32);
    ASSERT_TRUE(shell.WaitHeld());   // the worker is busy with "first"
    // The three equal requests become one queue entry: the five results below hold a single "same
    // 32".
    for (int i = 0; i < 3; ++i) loader.Enqueue(L"same", 32);
    loader.Enqueue(L"same", 48);      // another size is another request
    loader.Enqueue(L"other", 32);
    loader.Enqueue(L"first", 32);     // no longer queued: asked again
    shell.Open();
    ASSERT_TRUE(WaitForResults(loader, 5));
    std::vector<IconLoader::Result> results = loader.TakeResults();
    EXPECT_EQ(Paths(results), (std::vector<std::string>{"first 32", "same 32", "same 48", "other 32", "first 32"}));
    int exists = 0;
    for (const std::string& call : shell.Calls()) exists += call.rfind("Exists ", 0) == 0;
    // One Exists per result shows that no request was answered twice.
    EXPECT_EQ(exists, 5);
    for (const auto& r : results) EXPECT_NE(r.icon, nullptr);
    // TakeResults empties the list, so a second take finds nothing.
    EXPECT_TRUE(loader.TakeResults().empty());
    loader.Stop();
}

TEST(IconLoaderWorker, PostsOneMessagePerBatch) {
    FakeShell shell;
    Receiver receiver;
    IconLoader loader;
    ASSERT_TRUE(loader.Start(receiver.window, &shell));
    // The worker has no work yet, so nothing reaches the gate before "a".
    shell.Hold("Exists");
    loader.Enqueue(L"a", 16);
    ASSERT_TRUE(shell.WaitHeld());
    loader.Enqueue(L"b", 16);
    loader.Enqueue(L"c", 16);
    shell.Open();
    ASSERT_TRUE(WaitForResults(loader, 3));
    // a, b and c all arrive while none are taken, and they bring a single message.
    EXPECT_EQ(receiver.Count(), 1) << "three results, one batch";
    EXPECT_EQ(loader.TakeResults().size(), 3u);
    loader.Enqueue(L"d", 16);
    ASSERT_TRUE(WaitForResults(loader, 1));
    // Once the results are taken, the next result posts again: d alone makes a second batch.
    EXPECT_EQ(receiver.Count(), 1) << "a new batch after the take";
    // A message that the window takes late only delays: the next take has everything.
    loader.Enqueue(L"e", 16);
    loader.Enqueue(L"f", 16);
    ASSERT_TRUE(WaitForResults(loader, 3));
    // d's result is still untaken, so e and f join its batch without a new message; the message
    // already read covers all three.
    EXPECT_EQ(receiver.Count(), 0);
    EXPECT_EQ(Paths(loader.TakeResults()), (std::vector<std::string>{"d 16", "e 16", "f 16"}));
    loader.Stop();
}

TEST(IconLoaderWorker, StopReturnsWhileTheShellBlocksAndTheWorkerCleansUpLater) {
    FakeShell shell;
    // "slow" is not in existing, so it goes Exists, SystemIndex with 0, then blocks in ImageList,
    // the last shell call before its icon is made.
    shell.Hold("ImageList");
    Receiver receiver;
    IconLoader loader;
    ASSERT_TRUE(loader.Start(receiver.window, &shell));
    loader.Enqueue(L"slow", 32);
    loader.Enqueue(L"queued", 32);
    ASSERT_TRUE(shell.WaitHeld());
    // A weak pointer lets the test see when the worker releases the state without keeping it alive
    // itself.
    std::weak_ptr<IconLoader::State> state = loader.SharedState();

    const auto begin = Clock::now();
    loader.Stop();
    const auto waited = Clock::now() - begin;
    EXPECT_FALSE(loader.Started());
    // The 50 ms margin allows for the timer's granularity in the measured wait.
    EXPECT_GE(waited, IconLoader::kStopWait - std::chrono::milliseconds(50)) << "it gave the worker its second";
    EXPECT_FALSE(state.expired()) << "the detached worker still holds the state";
    loader.Enqueue(L"late", 32);   // a stopped loader takes nothing

    // ImageList then returns, so Made creates the one icon; the checks below show the worker
    // destroys it, never asks for "queued" and posts nothing.
    shell.Open();   // the shell call ends after the loader let go
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!state.expired() && Clock::now() < deadline) Sleep(5);
    EXPECT_TRUE(state.expired()) << "the worker ended and dropped the state";
    std::vector<HICON> icons = shell.Icons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_FALSE(IconAlive(icons[0])) << "the icon of the abandoned result was destroyed";
    for (const std::string& call : shell.Calls()) EXPECT_EQ(call.find("queued"), std::string::npos) << call;
    EXPECT_EQ(receiver.Count(), 0);
}

TEST(IconLoaderWorker, UntakenResultsDieWithTheLoader) {
    FakeShell shell;
    Receiver receiver;
    std::vector<HICON> icons;
    {
        IconLoader loader;
        ASSERT_TRUE(loader.Start(receiver.window, &shell));
        loader.Enqueue(L"a", 16);
        loader.Enqueue(L"b", 16);
        ASSERT_TRUE(WaitForResults(loader, 2));
        // The icons of a and b, made for the first worker's results.
        icons = shell.Icons();
        // A second start drops the first worker and what it found.
        ASSERT_TRUE(loader.Start(receiver.window, &shell));
        // The results of a and b were never taken, so restarting destroyed their icons.
        for (HICON icon : icons) EXPECT_FALSE(IconAlive(icon));
        loader.Enqueue(L"c", 16);
        ASSERT_TRUE(WaitForResults(loader, 1));
        icons = shell.Icons();
    }
    // Three icons in all: a, b and then c from the second worker.
    ASSERT_EQ(icons.size(), 3u);
    // c's result was never taken, so the loader's destruction at the end of the scope destroyed
    // its icon.
    EXPECT_FALSE(IconAlive(icons[2]));
}

TEST(IconLoaderWorker, AnEmptyLoaderDoesNothing) {
    IconLoader loader;
    // Without Start there is no worker or state: Enqueue, TakeResults and Stop all return without
    // effect.
    loader.Enqueue(L"a", 16);
    EXPECT_TRUE(loader.TakeResults().empty());
    loader.Stop();
    EXPECT_FALSE(loader.Started());
}

TEST(ImageListChoice, BySize) {
    struct {
        int size, list;
    } cases[] = {{1, SHIL_SMALL}, {16, SHIL_SMALL}, {17, SHIL_LARGE}, {32, SHIL_LARGE}, {33, SHIL_EXTRALARGE},
                 {48, SHIL_EXTRALARGE}, {49, SHIL_JUMBO}, {256, SHIL_JUMBO}};
    // The thresholds traced: up to 16 gives SHIL_SMALL, 17 to 32 SHIL_LARGE, 33 to 48
    // SHIL_EXTRALARGE, above 48 SHIL_JUMBO; the cases sit on both sides of every boundary.
    for (auto c : cases) EXPECT_EQ(ImageListForSize(c.size), c.list) << c.size;
}

// The system shell under Wine: what it answers for an executable, a shortcut, a folder and
// missing paths, at the list's icon sizes.
class RealShell : public testing::Test {
protected:
    // COM is initialized once for the suite on the test thread, as the shell link object needs;
    // TearDownTestSuite balances it.
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    std::wstring Exe() {
        wchar_t path[MAX_PATH] = {};
        // The running test executable serves as an existing program, and the shortcut points at
        // it.
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        return path;
    }
    // A shortcut in the test folder to target.
    std::wstring MakeShortcut(const std::wstring& target) {
        IShellLinkW* link = nullptr;
        // An empty return marks any failure; the test asserts on it.
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)))) return L"";
        link->SetPath(target.c_str());
        IPersistFile* file = nullptr;
        const std::wstring path = dir.Path(L"Program.lnk");
        // Save with TRUE writes the link file; if the interface or the save fails, the path
        // returned is empty.
        bool saved = SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file))) && SUCCEEDED(file->Save(path.c_str(), TRUE));
        if (file) file->Release();
        link->Release();
        return saved ? path : L"";
    }

    TestTempDir dir;
};

// Records what the real shell answered, for the report of each case.
class RecordingShell : public IconShell {
public:
    // Every call goes to SystemIconShell; the three that decide how the icon was found also record
    // their answer.
    bool Exists(const std::wstring& path) override { return real.Exists(path); }
    bool DisplayName(const std::wstring& path, std::wstring& name) override { return real.DisplayName(path, name); }
    bool IconLocation(const std::wstring& path, std::wstring& iconFile, int& index) override {
        locationAnswered = real.IconLocation(path, iconFile, index);
        // location copies iconFile even when the call fails, so the report shows whatever the real
        // shell left there.
        location = iconFile;
        return locationAnswered;
    }
    HICON ExtractIcon(const std::wstring& iconFile, int index, int size) override {
        HICON icon = real.ExtractIcon(iconFile, index, size);
        extracted = icon != nullptr;
        return icon;
    }
    bool SystemIconIndex(const std::wstring& path, bool exists, int& index) override {
        usedImageList = true;
        return real.SystemIconIndex(path, exists, index);
    }
    HICON ImageListIcon(int index, int size) override { return real.ImageListIcon(index, size); }

    // A fresh RecordingShell per load keeps these flags about that load alone.
    IconShell& real = SystemIconShell();
    bool locationAnswered = false, extracted = false, usedImageList = false;
    std::wstring location;
};

TEST_F(RealShell, IconsForEveryKindOfTarget) {
    const std::wstring exe = Exe();
    const std::wstring shortcut = MakeShortcut(exe);
    ASSERT_FALSE(shortcut.empty());
    // The folder exists for the two folder cases; the missing cases name files that are never
    // created.
    CreateDirectoryW(dir.Path(L"Folder").c_str(), nullptr);
    struct Case {
        const char* what;
        std::wstring path;
        bool exists;
    } cases[] = {
        {"executable", exe, true},
        {"shortcut", shortcut, true},
        {"folder", dir.Path(L"Folder"), true},
        {"folder with a trailing separator", dir.Path(L"Folder\\"), true},
        {"missing document", dir.Path(L"gone.txt"), false},
        {"missing path without an extension", dir.Path(L"gone"), false},
    };
    for (const Case& c : cases) {
        for (int size : {16, 32, 48}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size));
            RecordingShell shell;
            IconLoader::Result result = LoadIconResult(shell, IconLoader::Request{c.path, size});
            EXPECT_EQ(result.exists, c.exists);
            // Every kind of target, existing or not, must come back with an icon of exactly the
            // asked size.
            ASSERT_NE(result.icon, nullptr);
            const SIZE got = IconSize(result.icon);
            EXPECT_EQ(got.cx, size);
            EXPECT_EQ(got.cy, size);
            if (c.exists)
                EXPECT_FALSE(result.displayName.empty());
            else
                EXPECT_TRUE(result.displayName.empty());
            // The report is printed at size 32 only, one line per kind of target.
            if (size == 32)
                std::printf("%-34s location %s [%ls], extracted %d, image list %d, name [%ls]\n", c.what,
                            shell.locationAnswered ? "answered" : "failed", shell.location.c_str(), shell.extracted,
                            shell.usedImageList, result.displayName.c_str());
        }
    }
}

TEST_F(RealShell, TheWorkerPostsTheRealAnswers) {
    Receiver receiver;
    IconLoader loader;
    // Started without a shell argument, so the worker asks the system.
    ASSERT_TRUE(loader.Start(receiver.window));
    loader.Enqueue(Exe(), 32);
    loader.Enqueue(dir.Path(L"gone.txt"), 32);
    ASSERT_TRUE(WaitForResults(loader, 2));
    // Both results arrive before any take, so one message covers them.
    EXPECT_EQ(receiver.Count(), 1);
    std::vector<IconLoader::Result> results = loader.TakeResults();
    ASSERT_EQ(results.size(), 2u);
    // Results keep the order of the requests: the executable first, the missing document second.
    EXPECT_TRUE(results[0].exists);
    EXPECT_FALSE(results[1].exists);
    EXPECT_NE(results[0].icon, nullptr);
    EXPECT_NE(results[1].icon, nullptr);
    loader.Stop();
}
