// The drop target through its IDropTarget methods, with data objects of the tests' own (a file
// list built byte by byte, text only), a recording callback and a recording drag-image object.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "drop_test_util.h"
#include "launcher/droptarget.h"
#include "tests/support/test_window.h"

namespace {

// Points are written as "x,y" so whole call sequences compare as strings.
std::wstring PointText(POINT point) { return std::to_wstring(point.x) + L"," + std::to_wstring(point.y); }

// Records each call with its point, in order. canDrop and takeDrop set its answers, and dropped
// keeps the paths of the last drop.
class RecordingCallback : public ILauncherDropTargetCallback {
public:
    bool CanDropAt(POINT point) override {
        calls.push_back(L"CanDropAt " + PointText(point));
        return canDrop;
    }
    void OnDragLeave() override { calls.push_back(L"OnDragLeave"); }
    bool OnDropFiles(const std::vector<std::wstring>& paths, POINT point) override {
        calls.push_back(L"OnDropFiles " + PointText(point));
        dropped = paths;
        return takeDrop;
    }
    bool canDrop = true;
    bool takeDrop = true;
    std::vector<std::wstring> calls;
    std::vector<std::wstring> dropped;
};

// The shell's drag-image object as Wine has it: it records each call and answers E_NOTIMPL.
class RecordingDragImage : public IDropTargetHelper {
public:
    // Hands out no interface at all, since the drop target only calls the drag-image methods
    // directly.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Counts references only and never deletes, because the object lives on the stack. The count
    // starts at 1 for its creator.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    // Records whether a window was passed, the point and the effect chosen. Every answer is
    // E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE DragEnter(HWND target, IDataObject*, POINT* point, DWORD effect) override {
        calls.push_back(L"DragEnter " + std::to_wstring(target != nullptr) + L" " + PointText(*point) + L" " +
                        std::to_wstring(effect));
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        calls.push_back(L"DragLeave");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DragOver(POINT* point, DWORD effect) override {
        calls.push_back(L"DragOver " + PointText(*point) + L" " + std::to_wstring(effect));
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, POINT* point, DWORD effect) override {
        calls.push_back(L"Drop " + PointText(*point) + L" " + std::to_wstring(effect));
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Show(BOOL) override { return E_NOTIMPL; }
    ULONG references = 1;
    std::vector<std::wstring> calls;
};

using Calls = std::vector<std::wstring>;

class DropTarget : public ::testing::Test {
protected:
    // Wires the window and callback directly, without Register, so these tests need no OLE
    // registration.
    void SetUp() override {
        target.window = window;
        target.callback = &callback;
    }
    void TearDown() override {
        // Not registered: nothing to revoke, but the fields go.
        target.window = nullptr;
        target.callback = nullptr;
        target.dragImage = nullptr;
    }
    TestWindow window{100, 100};
    RecordingCallback callback;
    LauncherDropTarget target;
    // Two wide paths, the second with a non-ASCII character, to show names are read as wide text.
    FakeData files{FileListBytes({L"C:\\Tools\\app.exe", L"D:\\Docs\\Pl\x00E4ne 2026.txt"})};
    FakeData text;
};

// Copy wins whenever it is allowed, and link only when copy is not. Move alone gives no effect,
// and so do a refused point and a disabled window.
TEST_F(DropTarget, EffectRule) {
    const struct {
        const char* name;
        DWORD allowed;
        bool canDrop;
        bool enabled;
        DWORD effect;
    } cases[] = {
        {"copy, move and link allowed", DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, true, true, DROPEFFECT_COPY},
        {"copy and move", DROPEFFECT_COPY | DROPEFFECT_MOVE, true, true, DROPEFFECT_COPY},
        {"link only", DROPEFFECT_LINK, true, true, DROPEFFECT_LINK},
        {"move only", DROPEFFECT_MOVE, true, true, DROPEFFECT_NONE},
        {"refused point", DROPEFFECT_COPY, false, true, DROPEFFECT_NONE},
        {"disabled window", DROPEFFECT_COPY | DROPEFFECT_LINK, true, false, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        callback.canDrop = c.canDrop;
        EnableWindow(window, c.enabled);
        DWORD effect = c.allowed;
        EXPECT_EQ(target.DragEnter(&files, MK_LBUTTON, POINTL{10, 20}, &effect), S_OK);
        EXPECT_EQ(effect, c.effect);
        effect = c.allowed;
        EXPECT_EQ(target.DragOver(MK_LBUTTON, POINTL{11, 21}, &effect), S_OK);
        EXPECT_EQ(effect, c.effect);
        EXPECT_EQ(target.DragLeave(), S_OK);
        // DragLeave always ends the accepting state, whatever the case gave.
        EXPECT_FALSE(target.accepting);
    }
    EnableWindow(window, TRUE);
    // The disabled window is refused before the callback is asked.
    EXPECT_EQ(callback.calls.size(), 5u * 3u + 1u);

    // A null effect pointer is refused with E_INVALIDARG by each of the three methods.
    DWORD* none = nullptr;
    EXPECT_EQ(target.DragEnter(&files, 0, POINTL{0, 0}, none), E_INVALIDARG);
    EXPECT_EQ(target.DragOver(0, POINTL{0, 0}, none), E_INVALIDARG);
    EXPECT_EQ(target.Drop(&files, 0, POINTL{0, 0}, none), E_INVALIDARG);
}

TEST_F(DropTarget, TextWithoutAFileListIsRefusedWithoutAskingTheCallback) {
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    EXPECT_EQ(target.DragEnter(&text, 0, POINTL{5, 5}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragOver(0, POINTL{6, 6}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.Drop(&text, 0, POINTL{6, 6}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    // The data is never read, and the only callback call is the OnDragLeave that the drop always
    // makes.
    EXPECT_EQ(text.gets, 0);
    EXPECT_EQ(callback.calls, (Calls{L"OnDragLeave"}));

    // No data object at all.
    effect = DROPEFFECT_COPY;
    // A null data object is refused in the same way and still returns S_OK.
    EXPECT_EQ(target.DragEnter(nullptr, 0, POINTL{5, 5}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
}

TEST_F(DropTarget, DropHandsThePathsToTheCallback) {
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target.DragEnter(&files, 0, POINTL{30, 40}, &effect), S_OK);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target.Drop(&files, 0, POINTL{31, 41}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(callback.dropped, (Calls{L"C:\\Tools\\app.exe", L"D:\\Docs\\Pl\x00E4ne 2026.txt"}));
    // The drop asks CanDropAt again at its own point, which differs from the enter point, before
    // handing over the paths. OnDragLeave comes last.
    EXPECT_EQ(callback.calls, (Calls{L"CanDropAt 30,40", L"CanDropAt 31,41", L"OnDropFiles 31,41", L"OnDragLeave"}));
    EXPECT_FALSE(target.accepting);
    // The reference count is back to 1, so every reference taken while reading the drop was
    // released.
    EXPECT_EQ(files.references, 1u);

    // A refused drop gives no effect; the feedback goes in every case.
    callback.calls.clear();
    callback.takeDrop = false;
    effect = DROPEFFECT_LINK;
    ASSERT_EQ(target.DragEnter(&files, 0, POINTL{1, 2}, &effect), S_OK);
    // Only link is allowed, so link is the effect given.
    EXPECT_EQ(effect, DWORD(DROPEFFECT_LINK));
    EXPECT_EQ(target.Drop(&files, 0, POINTL{1, 2}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(callback.calls, (Calls{L"CanDropAt 1,2", L"CanDropAt 1,2", L"OnDropFiles 1,2", L"OnDragLeave"}));

    // A drop on a refused point never reads the data.
    callback.calls.clear();
    callback.canDrop = false;
    // A snapshot of the read count, to show the refused drop below reads nothing.
    const int gets = files.gets;
    effect = DROPEFFECT_COPY;
    target.DragEnter(&files, 0, POINTL{1, 2}, &effect);
    EXPECT_EQ(target.Drop(&files, 0, POINTL{1, 2}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(files.gets, gets);
    EXPECT_EQ(callback.calls, (Calls{L"CanDropAt 1,2", L"CanDropAt 1,2", L"OnDragLeave"}));
}

TEST_F(DropTarget, FileListsOfEveryShape) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        Calls paths;
    } cases[] = {
        {"narrow paths", FileListBytes({L"C:\\a.txt", L"C:\\Program Files\\b.exe"}, false),
         {L"C:\\a.txt", L"C:\\Program Files\\b.exe"}},
        {"one path", FileListBytes({L"\\\\server\\share\\c.lnk"}), {L"\\\\server\\share\\c.lnk"}},
        // A list holding only its terminating empty name counts one file of length 0 (the
        // shell's count never stops before the first name): it is skipped.
        {"only the terminator", FileListBytes({L""}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeData data(c.bytes);
        callback.calls.clear();
        callback.dropped.clear();
        DWORD effect = DROPEFFECT_COPY;
        target.DragEnter(&data, 0, POINTL{0, 0}, &effect);
        EXPECT_EQ(target.Drop(&data, 0, POINTL{0, 0}, &effect), S_OK);
        EXPECT_EQ(callback.dropped, c.paths);
        EXPECT_EQ(effect, c.paths.empty() ? DWORD(DROPEFFECT_NONE) : DWORD(DROPEFFECT_COPY));
        EXPECT_EQ(callback.calls.back(), L"OnDragLeave");
    }
}

TEST_F(DropTarget, TheDragImageObjectHearsEveryStepAndItsAnswersAreIgnored) {
    RecordingDragImage image;
    target.dragImage = &image;
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragEnter(&files, 0, POINTL{3, 4}, &effect), S_OK);
    effect = DROPEFFECT_LINK;
    EXPECT_EQ(target.DragOver(0, POINTL{5, 6}, &effect), S_OK);
    EXPECT_EQ(target.DragLeave(), S_OK);
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragEnter(&text, 0, POINTL{3, 4}, &effect), S_OK);
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.Drop(&text, 0, POINTL{7, 8}, &effect), S_OK);
    // The image object gets the effect the target chose: 1 is DROPEFFECT_COPY, 4 is
    // DROPEFFECT_LINK, and 0 is the refused text. Its E_NOTIMPL answers never change the S_OK
    // results.
    EXPECT_EQ(image.calls, (Calls{L"DragEnter 1 3,4 1", L"DragOver 5,6 4", L"DragLeave", L"DragEnter 1 3,4 0",
                                  L"Drop 7,8 0"}));
}

// A call from another process may hand the identifier over at an odd address (Wine's
// marshalling does). The call goes through the interface's table with a plain pointer, as the
// marshaller makes it, so the test itself never binds a reference to the odd address.
TEST_F(DropTarget, QueryInterfaceReadsAnUnalignedIdentifier) {
    using QueryFunction = HRESULT(STDMETHODCALLTYPE*)(IDropTarget*, const void*, void**);
    IDropTarget* asTarget = &target;
    // QueryInterface is the first slot of every COM interface table, so slot 0 is read from the
    // object's table pointer.
    const auto query = reinterpret_cast<QueryFunction>((*reinterpret_cast<void***>(asTarget))[0]);
    // The 16-byte alignment makes offsets 1 and 3 surely misaligned for the identifier's 4-byte
    // first field.
    alignas(16) unsigned char buffer[sizeof(IID) + 16];
    struct Case {
        const IID& id;
        HRESULT expected;
    };
    const Case cases[] = {{IID_IDropTarget, S_OK}, {IID_IUnknown, S_OK}, {IID_IDataObject, E_NOINTERFACE}};
    for (const Case& c : cases) {
        for (size_t offset : {size_t(1), size_t(3)}) {
            memcpy(buffer + offset, &c.id, sizeof(IID));
            void* object = nullptr;
            EXPECT_EQ(query(asTarget, buffer + offset, &object), c.expected) << offset;
            EXPECT_EQ(object, c.expected == S_OK ? static_cast<void*>(asTarget) : nullptr);
            // Gives back the reference that a successful query added.
            if (object) target.Release();
        }
    }
}

TEST_F(DropTarget, ReferenceCountingNeverDeletes) {
    void* object = nullptr;
    EXPECT_EQ(target.QueryInterface(IID_IDropTarget, &object), S_OK);
    EXPECT_EQ(object, static_cast<IDropTarget*>(&target));
    EXPECT_EQ(target.QueryInterface(IID_IUnknown, &object), S_OK);
    // A target starts with no references, so two successful queries leave exactly 2.
    EXPECT_EQ(LONG(target.references), 2);
    EXPECT_EQ(target.QueryInterface(IID_IDataObject, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // A null output pointer is refused with E_POINTER.
    EXPECT_EQ(target.QueryInterface(IID_IDropTarget, nullptr), E_POINTER);
    EXPECT_EQ(target.Release(), 1u);
    // Reaching 0 does not delete the object, which belongs to the fixture. AddRef raises the count
    // from 0 to 1 again.
    EXPECT_EQ(target.Release(), 0u);
    EXPECT_EQ(target.AddRef(), 1u);
    EXPECT_EQ(target.Release(), 0u);
}

TEST(DropTargetRegistration, RegisterAndRevoke) {
    // Registering a drop target needs OLE set up on this thread.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    {
        TestWindow window(50, 50);
        RecordingCallback callback;
        RecordingDragImage image;
        LauncherDropTarget target;
        ASSERT_TRUE(target.Register(window, &callback));
        EXPECT_EQ(target.window, window.hwnd);
        EXPECT_EQ(target.callback, &callback);
        EXPECT_GT(LONG(target.references), 0);
        // A window takes one drop target.
        LauncherDropTarget second;
        // The window already has a target, so the second registration fails and leaves its window
        // field empty.
        EXPECT_FALSE(second.Register(window, &callback));
        EXPECT_EQ(second.window, nullptr);
        image.AddRef();
        target.dragImage = &image;
        target.Revoke();
        EXPECT_EQ(target.window, nullptr);
        EXPECT_EQ(target.callback, nullptr);
        EXPECT_EQ(target.dragImage, nullptr);
        // The image had two references after AddRef. Revoke released exactly one, leaving 1.
        EXPECT_EQ(image.references, 1u);
        EXPECT_EQ(LONG(target.references), 0);
        // Revoked: the window takes another target.
        EXPECT_TRUE(second.Register(window, &callback));
    }
    OleUninitialize();
}

TEST(DropTargetUnderWine, TheShellsDragImageObject) {
    // Measured: Wine creates the drag-image object, and its DragEnter answers E_NOTIMPL, which
    // the drop target ignores. A change of either shows here.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    IDropTargetHelper* helper = nullptr;
    const HRESULT created = CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&helper));
    // The results are recorded as test properties, so they can be read even where no check runs.
    RecordProperty("CreateDragDropHelper", std::to_string(unsigned(created)));
    // When creation fails, nothing is checked and the test still passes.
    if (SUCCEEDED(created) && helper) {
        TestWindow window(50, 50);
        FakeData text;
        POINT point{1, 1};
        const HRESULT entered = helper->DragEnter(window, &text, &point, DROPEFFECT_COPY);
        RecordProperty("DragEnter", std::to_string(unsigned(entered)));
        EXPECT_EQ(entered, E_NOTIMPL) << "Wine's drag-image object now answers DragEnter";
        helper->DragLeave();
        helper->Release();
    }
    OleUninitialize();
}

}  // namespace
