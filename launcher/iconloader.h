// IconLoader: the item list's icon worker. One worker thread asks the shell for each requested
// path's icon at a wanted size, whether the target exists and its display name, and posts one
// WM_LAUNCHER_ICONS_READY to the launcher window whenever results go from none to some; the list
// takes every waiting result on the UI thread. The UI thread never waits on the shell: stopping
// waits at most one second, then leaves a busy worker to end on its own.
//
// Every shell call goes through an IconShell, so tests can put a fake shell in its place.
#pragma once
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The shell calls of the worker, one per operation. Every operation may block and is called on
// the worker thread without the loader's lock.
class IconShell {
public:
    virtual ~IconShell() = default;
    // GetFileAttributesW(path) is not INVALID_FILE_ATTRIBUTES.
    virtual bool Exists(const std::wstring& path) = 0;
    // SHGetFileInfoW with SHGFI_DISPLAYNAME: true with the name when the call succeeded.
    virtual bool DisplayName(const std::wstring& path, std::wstring& name) = 0;
    // SHGetFileInfoW with SHGFI_ICONLOCATION: true with the icon file and index on success.
    virtual bool IconLocation(const std::wstring& path, std::wstring& iconFile, int& index) = 0;
    // SHDefExtractIconW(iconFile, index, 0, large only, size): the icon when it answered S_OK
    // with one, else null. The caller owns the icon.
    virtual HICON ExtractIcon(const std::wstring& iconFile, int index, int size) = 0;
    // SHGetFileInfoW with SHGFI_SYSICONINDEX (plus SHGFI_USEFILEATTRIBUTES and
    // FILE_ATTRIBUTE_NORMAL for a target that does not exist): true with the index on success.
    virtual bool SystemIconIndex(const std::wstring& path, bool exists, int& index) = 0;
    // The icon of index in the system image list chosen for size (up to 16 SHIL_SMALL, up to
    // 32 SHIL_LARGE, up to 48 SHIL_EXTRALARGE, above SHIL_JUMBO), drawn ILD_TRANSPARENT; null
    // when any step fails. The caller owns the icon.
    virtual HICON ImageListIcon(int index, int size) = 0;
};

// The real shell (process-wide, stateless).
IconShell& SystemIconShell();

// The system image list for an icon size: SHIL_SMALL, SHIL_LARGE, SHIL_EXTRALARGE or SHIL_JUMBO.
int ImageListForSize(int size);

class IconLoader {
public:
    // One request: a path and the wanted icon size in pixels.
    struct Request {
        std::wstring path;
        int size = 0;
    };

    // One answer. The icon belongs to the result until someone takes it (set the member to
    // null); a result destroys the icon it still holds. Results move, never copy.
    struct Result {
        Result() = default;
        Result(const std::wstring& path, int size) : path(path), size(size) {}
        ~Result();
        Result(Result&& other) noexcept;
        Result& operator=(Result&& other) noexcept;
        Result(const Result&) = delete;
        Result& operator=(const Result&) = delete;

        std::wstring path;
        int size = 0;
        HICON icon = nullptr;          // owned; null when none was found
        std::wstring displayName;      // empty when the shell gives none
        bool exists = false;
    };

    // Shared by the loader and its worker; the worker keeps its own reference, so a detached
    // worker can finish with it after the loader let go.
    struct State {
        std::mutex mutex;
        std::condition_variable work;      // a request was added, or stopping
        std::condition_variable finished;  // the worker exited
        std::deque<Request> queue;
        std::vector<Result> results;
        bool stop = false;
        bool finishedFlag = false;         // the worker's last act
        HWND window = nullptr;
        UINT message = 0;
        IconShell* shell = nullptr;
    };

    // How long Stop waits for a worker that is inside a shell call.
    static constexpr std::chrono::milliseconds kStopWait{1000};

    IconLoader() = default;
    ~IconLoader() { Stop(); }
    IconLoader(const IconLoader&) = delete;
    IconLoader& operator=(const IconLoader&) = delete;

    // Starts a worker that posts WM_LAUNCHER_ICONS_READY to window, asking shell (the system's
    // when null; it must outlive the worker). A running worker is stopped first. False when the
    // thread cannot be started; the loader then stays empty.
    bool Start(HWND window, IconShell* shell = nullptr);
    // Queues path at size unless a queued request has the same path (exact) and size, or the
    // loader is stopping or empty.
    void Enqueue(const std::wstring& path, int size);
    // Moves every waiting result out, oldest first.
    std::vector<Result> TakeResults();
    // Stops the worker: empties the queue, waits at most kStopWait for it to finish, then joins
    // a finished worker or detaches a busy one. Nothing when the loader is empty.
    void Stop();
    bool Started() const { return state != nullptr; }
    // The shared state, for tests that watch a detached worker end.
    std::weak_ptr<State> SharedState() const { return state; }

private:
    static void ThreadProc(std::shared_ptr<State> state);

    std::shared_ptr<State> state;
    std::thread worker;
};

// One request answered through shell, as the worker does it (without a thread or lock).
IconLoader::Result LoadIconResult(IconShell& shell, const IconLoader::Request& request);
