/*
 * Loads file icons and display names on a worker thread for the launcher window. Start creates a
 * shared State and the thread, and Enqueue adds requests without duplicates. The worker turns each
 * request into a Result through an IconShell and posts WM_LAUNCHER_ICONS_READY when the result
 * list goes from empty to non-empty; TakeResults drains that list on the window's side. Stop ends
 * the thread, joining it or detaching it after kStopWait, and the thread keeps its own State
 * reference. Result owns its HICON and destroys it unless moved away.
 */
#include "launcher/iconloader.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <commoncontrols.h>

#include <utility>

#include "launcher/mainwnd.h"

namespace {

// The icon file SHGFI_ICONLOCATION gives for an icon that only the system image list has.
constexpr const wchar_t* kNoIconFile = L"*";

// Answers IconShell's questions with the shell's file-information and image-list calls.
class RealIconShell : public IconShell {
public:
    bool Exists(const std::wstring& path) override {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    bool DisplayName(const std::wstring& path, std::wstring& name) override {
        SHFILEINFOW info{};
        if (!SHGetFileInfoW(path.c_str(), 0, &info, sizeof(info), SHGFI_DISPLAYNAME)) return false;
        // A terminator is forced before copying.
        info.szDisplayName[MAX_PATH - 1] = 0;
        name = info.szDisplayName;
        return true;
    }
    bool IconLocation(const std::wstring& path, std::wstring& iconFile, int& index) override {
        SHFILEINFOW info{};
        if (!SHGetFileInfoW(path.c_str(), 0, &info, sizeof(info), SHGFI_ICONLOCATION)) return false;
        info.szDisplayName[MAX_PATH - 1] = 0;
        iconFile = info.szDisplayName;
        index = info.iIcon;
        return true;
    }
    HICON ExtractIcon(const std::wstring& iconFile, int index, int size) override {
        HICON large = nullptr;
        // The size must fit the low word of the packed size argument; 0 or anything above 65535
        // gives null.
        if (size <= 0 || size > 0xFFFF) return nullptr;
        // The low word carries size as the large-icon size, and no small icon is asked for.
        if (SHDefExtractIconW(iconFile.c_str(), index, 0, &large, nullptr, MAKELONG(size, 0)) != S_OK) {
            if (large) DestroyIcon(large);
            return nullptr;
        }
        return large;
    }
    bool SystemIconIndex(const std::wstring& path, bool exists, int& index) override {
        SHFILEINFOW info{};
        // For a path that does not exist, SHGFI_USEFILEATTRIBUTES with FILE_ATTRIBUTE_NORMAL lets
        // the shell choose the icon from the name alone, without touching the disk.
        const UINT flags = exists ? SHGFI_SYSICONINDEX : SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES;
        if (!SHGetFileInfoW(path.c_str(), exists ? 0 : FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), flags))
            return false;
        index = info.iIcon;
        return true;
    }
    HICON ImageListIcon(int index, int size) override {
        IImageList* list = nullptr;
        // The image list's own icon size is used, so the icon can differ from size.
        if (FAILED(SHGetImageList(ImageListForSize(size), __uuidof(IImageList), reinterpret_cast<void**>(&list))) ||
            !list)
            return nullptr;
        HICON icon = nullptr;
        if (FAILED(list->GetIcon(index, ILD_TRANSPARENT, &icon))) icon = nullptr;
        list->Release();
        return icon;
    }
};

}  // namespace

IconShell& SystemIconShell() {
    static RealIconShell shell;
    return shell;
}

// Example: 20 gives SHIL_LARGE, 48 gives SHIL_EXTRALARGE and 64 gives SHIL_JUMBO.
int ImageListForSize(int size) {
    if (size <= 16) return SHIL_SMALL;
    if (size <= 32) return SHIL_LARGE;
    if (size <= 48) return SHIL_EXTRALARGE;
    return SHIL_JUMBO;
}

IconLoader::Result::~Result() {
    if (icon) DestroyIcon(icon);
}

// The source's icon is set to null, so only one Result destroys it.
IconLoader::Result::Result(Result&& other) noexcept
    : path(std::move(other.path)),
      size(other.size),
      icon(std::exchange(other.icon, nullptr)),
      displayName(std::move(other.displayName)),
      exists(other.exists) {}

IconLoader::Result& IconLoader::Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        // The current icon is destroyed before the other's is taken.
        if (icon) DestroyIcon(icon);
        path = std::move(other.path);
        size = other.size;
        icon = std::exchange(other.icon, nullptr);
        displayName = std::move(other.displayName);
        exists = other.exists;
    }
    return *this;
}

IconLoader::Result LoadIconResult(IconShell& shell, const IconLoader::Request& request) {
    IconLoader::Result result(request.path, request.size);
    result.exists = shell.Exists(request.path);
    // Only existing paths get a display name and an extracted icon; missing ones go straight to
    // the system image list.
    if (result.exists) {
        std::wstring name;
        if (shell.DisplayName(request.path, name)) result.displayName = std::move(name);
        std::wstring iconFile;
        int index = 0;
        if (shell.IconLocation(request.path, iconFile, index) && !iconFile.empty() && iconFile != kNoIconFile)
            result.icon = shell.ExtractIcon(iconFile, index, request.size);
    }
    // When extraction gave nothing, the shell's generic icon for the path is taken from the system
    // image list.
    if (!result.icon) {
        int index = 0;
        if (shell.SystemIconIndex(request.path, result.exists, index))
            result.icon = shell.ImageListIcon(index, request.size);
    }
    return result;
}

bool IconLoader::Start(HWND window, IconShell* shell) {
    // A running loader is stopped first, which drops its queue and any results not yet taken.
    Stop();
    auto fresh = std::make_shared<State>();
    fresh->window = window;
    fresh->message = WM_LAUNCHER_ICONS_READY;
    fresh->shell = shell ? shell : &SystemIconShell();
    try {
        worker = std::thread(ThreadProc, fresh);
    } catch (...) {
        return false;
    }
    // state is set only after the thread exists; if creation fails the loader stays stopped and
    // Enqueue ignores requests.
    state = std::move(fresh);
    return true;
}

void IconLoader::Enqueue(const std::wstring& path, int size) {
    if (!state) return;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->stop) return;
    // A waiting request with the same path and size is not queued twice; one already taken by the
    // worker can be queued again.
    for (const Request& queued : state->queue)
        if (queued.size == size && queued.path == path) return;
    state->queue.push_back(Request{path, size});
    state->work.notify_one();
}

std::vector<IconLoader::Result> IconLoader::TakeResults() {
    std::vector<Result> taken;
    if (!state) return taken;
    std::lock_guard<std::mutex> lock(state->mutex);
    // Swapping hands over every pending result at once under the lock.
    taken.swap(state->results);
    return taken;
}

void IconLoader::Stop() {
    if (!state) return;
    std::unique_lock<std::mutex> lock(state->mutex);
    state->stop = true;
    state->queue.clear();
    state->work.notify_all();
    const bool done =
        state->finished.wait_for(lock, kStopWait, [this] { return state->finishedFlag; });
    lock.unlock();
    if (worker.joinable()) {
        if (done)
            worker.join();
        else
            worker.detach();
    }
    state.reset();
}

void IconLoader::ThreadProc(std::shared_ptr<State> state) {
    // The shell calls run in a single-threaded apartment on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->work.wait(lock, [&] { return state->stop || !state->queue.empty(); });
        if (state->stop) break;
        Request request = std::move(state->queue.front());
        state->queue.pop_front();
        // The lock is released during loading so that Enqueue, TakeResults and Stop are not held
        // up by slow shell calls.
        lock.unlock();

        Result result = LoadIconResult(*state->shell, request);

        lock.lock();
        if (state->stop) break;  // the result's icon goes with it
        const bool wasEmpty = state->results.empty();
        state->results.push_back(std::move(result));
        // One message per batch: the window drains every result with TakeResults, and the first
        // result after that posts again; the post itself happens outside the lock.
        if (wasEmpty) {
            lock.unlock();
            PostMessageW(state->window, state->message, 0, 0);
            lock.lock();
        }
    }
    lock.unlock();
    // COM is uninitialised only when CoInitializeEx succeeded, S_FALSE included.
    if (com == S_OK || com == S_FALSE) CoUninitialize();
    lock.lock();
    // Set last, after COM is released, and announced to a Stop that may be waiting.
    state->finishedFlag = true;
    state->finished.notify_all();
    lock.unlock();
}
