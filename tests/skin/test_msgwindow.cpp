// The skin's message window and deferred work: one posted message per burst of invalidations,
// the rules of the dirty-rectangle queue, child skins queuing up to the root, command delivery,
// size changes with their event handlers and a minimised host window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/xscript.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// Removes and counts the posted messages of one kind waiting for a window.
int TakePosted(HWND window, UINT message) {
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, window, message, message, PM_REMOVE)) ++count;
    return count;
}

// A host callback that records commands and the script calls "Mark(n)".
class CommandRecorder : public RecordingCallback {
public:
    void OnCommand(UINT id, const wchar_t* name) override {
        // Records each command as its id and the control name joined by a colon, such as
        // "4321:go", so one string comparison checks both at once.
        commands.push_back(std::to_wstring(id) + L":" + name);
    }
    bool CallFunc(const wchar_t* mangledName, XScriptValue* const* args,
                  XScriptValue* result) override {
        // Any function other than Mark with one int argument is refused by returning false; for
        // Mark the first argument is dereferenced before its int payload is read.
        if (std::wstring(mangledName) != L"Mark@i") return false;
        marks.push_back(args[0]->Deref()->payload.intValue);
        return true;
    }
    std::vector<std::wstring> commands;
    std::vector<int> marks;
};

struct Loaded {
    bool Load(const std::string& body, XSkinSettings settings = XSkinSettings()) {
        // The && stops a failed write from going on to load a file that was never written.
        return folder.Write(L"skin.xml", SkinDocument(body)) &&
               skin.Load(folder.Folder(), L"skin.xml", settings);
    }
    SkinFolder folder;
    LoadedSkin skin;
};

}  // namespace

TEST(SkinMessageWindow, ABurstOfInvalidationsPostsOneMessage) {
    Loaded s;
    ASSERT_TRUE(s.Load("<Static ID=\"a\" Align=\"client\"/>\n")) << s.skin.Error().GetString();
    XXSkin& skin = s.skin.skin;
    // Sizing and then processing clears the layout and paint work of loading, and the take below
    // drains the message that work posted, so the count after the loop sees only the burst.
    skin.OnSize(200, 100);
    skin.ProcessInvalidate();
    TakePosted(skin.messageWindow, WM_XSKIN_INVALIDATE);
    // The rects step one column at a time through columns 0 to 199 and wrap around, so no rect
    // equals the one queued just before it, and all 1000 are kept.
    for (int i = 0; i < 1000; ++i) skin.InvalidateRect(RECT{i % 200, 0, i % 200 + 1, 10});
    EXPECT_EQ(TakePosted(skin.messageWindow, WM_XSKIN_INVALIDATE), 1);
    EXPECT_EQ(skin.dirtyRects.size(), 1000u);
    // Processing empties the queue, and only after that does a new invalidation post a fresh
    // message.
    skin.ProcessInvalidate();
    EXPECT_TRUE(skin.dirtyRects.empty());
    // The next batch posts again.
    skin.InvalidateRect(RECT{0, 0, 5, 5});
    EXPECT_EQ(TakePosted(skin.messageWindow, WM_XSKIN_INVALIDATE), 1);
}

TEST(SkinMessageWindow, QueueRules) {
    Loaded s;
    ASSERT_TRUE(s.Load("<Static ID=\"a\" Align=\"client\"/>\n"));
    XXSkin& skin = s.skin.skin;
    skin.OnSize(100, 100);
    skin.ProcessInvalidate();
    TakePosted(skin.messageWindow, WM_XSKIN_INVALIDATE);
    // Each step gives the queue size expected after that call, so the counts add up as the table
    // goes on.
    const struct {
        RECT r;
        size_t queued;
    } steps[] = {
        {{0, 0, 0, 10}, 0},          // empty
        {{100, 0, 120, 10}, 0},      // outside the root
        {{-10, -10, 5, 5}, 1},       // partly inside: queued whole
        {{-10, -10, 5, 5}, 1},       // the same again
        {{1, 1, 2, 2}, 2},
        {{-10, -10, 5, 5}, 3},       // equal to an earlier one but not the last
    };
    for (const auto& step : steps) {
        skin.InvalidateRect(step.r);
        EXPECT_EQ(skin.dirtyRects.size(), step.queued);
    }
    // The first rect queued still starts at -10, so a partly visible rect is kept whole and not
    // clipped to the root.
    EXPECT_EQ(skin.dirtyRects.front().left, -10);
    EXPECT_EQ(TakePosted(skin.messageWindow, WM_XSKIN_INVALIDATE), 1);

    // Layout requests: one posted message, the same control twice in a row once.
    AControlBase* a = skin.GetControl(L"a");
    // Drains any layout message left over from loading, so the count below sees only these three
    // calls.
    TakePosted(skin.messageWindow, WM_XSKIN_INVALIDATEALIGN);
    skin.InvalidateAlign(a);
    skin.InvalidateAlign(a);
    // The second request for a is dropped because it repeats the one just before it; the root
    // queued after it makes two entries.
    skin.InvalidateAlign(&skin);
    EXPECT_EQ(skin.realignQueue.size(), 2u);
    EXPECT_EQ(TakePosted(skin.messageWindow, WM_XSKIN_INVALIDATEALIGN), 1);
    skin.ProcessInvalidate();
    EXPECT_TRUE(skin.realignQueue.empty());
}

TEST(SkinMessageWindow, ChildSkinQueuesUpToTheRoot) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"panel.xml", SkinDocument("<Static ID=\"p\" Align=\"client\"/>\n")));
    ASSERT_TRUE(folder.Write(L"skin.xml",
                             SkinDocument("<ChildSkin ID=\"panel\" Align=\"client\" File=\"panel.xml\"/>\n")));
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder())) << loaded.Error().GetString();
    XXSkin& skin = loaded.skin;
    skin.OnSize(100, 80);
    skin.ProcessInvalidate();
    // The cast depends on the ChildSkin element having been created as an XXSkin, which childFlag
    // then confirms.
    auto* child = static_cast<XXSkin*>(skin.GetControl(L"panel"));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->childFlag);
    // The child fills the root from its origin, so the rect reaches the root's queue with the same
    // coordinates, top 2 included.
    child->InvalidateRect(RECT{1, 2, 3, 4});
    ASSERT_EQ(skin.dirtyRects.size(), 1u);
    EXPECT_EQ(skin.dirtyRects[0].top, 2);
    ASSERT_EQ(child->dirtyRects.size(), 1u);
    skin.ProcessInvalidate();
    // The child's own copy is emptied here once the root has processed its queue.
    child->dirtyRects.clear();
}

TEST(SkinMessageWindow, CommandsReachTheHostByMessageAndByName) {
    // post chooses whether the host gets a WM_COMMAND, and named chooses whether the id belongs to
    // a control, which the callback needs in order to report a name; 4321 is an id the skin does
    // not assign to any control here.
    const struct {
        int post;
        bool named;
        int messages;
        size_t callbacks;
    } cases[] = {
        {1, true, 1, 1},
        {1, false, 1, 0},
        {0, true, 0, 1},
        {0, false, 0, 0},
    };
    for (const auto& c : cases) {
        Loaded s;
        CommandRecorder recorder;
        XSkinSettings settings;
        settings.callback = &recorder;
        settings.postWmCommand = c.post;
        ASSERT_TRUE(s.Load("<Static ID=\"go\" Align=\"client\"/>\n", settings));
        XXSkin& skin = s.skin.skin;
        int32_t id = 4321;
        if (c.named) {
            ASSERT_TRUE(skin.idTable->FindId(L"go", id));
        }
        TakePosted(s.skin.host, WM_COMMAND);
        skin.postedCommands.push_back(id);
        // SendMessageW runs the message window's handler before it returns, so the host's queue
        // and the recorder are complete before they are checked.
        SendMessageW(skin.messageWindow, WM_XSKIN_PROCESSPOSTCOMMAND, 0, 0);
        MSG msg;
        int messages = 0;
        while (PeekMessageW(&msg, s.skin.host, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
            // WM_COMMAND carries the id in the low word of wParam, so only 16 bits of it are
            // compared.
            EXPECT_EQ(LOWORD(msg.wParam), uint16_t(id));
            ++messages;
        }
        EXPECT_EQ(messages, c.messages) << c.post << c.named;
        ASSERT_EQ(recorder.commands.size(), c.callbacks) << c.post << c.named;
        if (c.callbacks) {
            EXPECT_EQ(recorder.commands[0], std::to_wstring(id) + L":go");
        }
        // The queue ends up empty in all four cases, whether or not anything was delivered.
        EXPECT_TRUE(skin.postedCommands.empty());
    }
}

TEST(SkinMessageWindow, CommandsWaitWhileTheSkinIsNotLoaded) {
    Loaded s;
    ASSERT_TRUE(s.Load("<Static ID=\"go\" Align=\"client\"/>\n"));
    XXSkin& skin = s.skin.skin;
    skin.postedCommands.push_back(7);
    // With loaded false, processing leaves the command queued; once loaded is true again, the same
    // call delivers it.
    skin.loaded = false;
    skin.ProcessPostCommand();
    EXPECT_EQ(skin.postedCommands.size(), 1u);
    skin.loaded = true;
    skin.ProcessPostCommand();
    EXPECT_TRUE(skin.postedCommands.empty());
}

TEST(SkinMessageWindow, OnSizeRunsTheEventHandlersAndTellsTheHost) {
    Loaded s;
    CommandRecorder recorder;
    XSkinSettings settings;
    settings.callback = &recorder;
    ASSERT_TRUE(s.Load("<Static ID=\"a\" Align=\"client\"/>\n", settings));
    XXSkin& skin = s.skin.skin;
    EXPECT_TRUE(skin.OnSize(120, 90));
    // The first size change has already told the host, and the count is kept as the baseline for
    // the checks below.
    const int sizings = recorder.sizings;
    EXPECT_TRUE(skin.OnSize(120, 90));   // same size: nothing
    EXPECT_EQ(recorder.sizings, sizings);

    // Handlers are stored by event number minus one.
    skin.eventHandlers[SKINEVENT_ONGUIINIT - 1] = L"Mark(1);";
    skin.eventHandlers[SKINEVENT_ONSIZE - 1] = L"Mark(2);";
    EXPECT_TRUE(skin.OnSize(130, 90));
    EXPECT_TRUE(skin.OnSize(140, 90));
    // The GUI-init handler runs once, before the first size handler, and is then cleared; the size
    // handler runs on each of the two changes, which gives 1, 2, 2.
    EXPECT_EQ(recorder.marks, (std::vector<int>{1, 2, 2}));
    EXPECT_TRUE(skin.eventHandlers[SKINEVENT_ONGUIINIT - 1].IsEmpty());
    EXPECT_EQ(recorder.sizings, sizings + 2);
    EXPECT_EQ(recorder.sizeds, recorder.sizings);

    // A skin that has nothing loaded refuses the size change.
    XXSkin unloaded;
    EXPECT_FALSE(unloaded.OnSize(10, 10));
}

TEST(SkinMessageWindow, MinimisedHostLaysOutEmptyAndPaintsNothing) {
    Loaded s;
    ASSERT_TRUE(s.Load("<Static ID=\"a\" Align=\"client\" Color=\"#FF0000\"/>\n"));
    XXSkin& skin = s.skin.skin;
    // The host is shown first so the first layout is done for a visible window with its real size.
    ShowWindow(s.skin.host, SW_SHOWNORMAL);
    ASSERT_TRUE(skin.UpdateLayout());
    AControlBase* a = skin.GetControl(L"a");
    EXPECT_FALSE(IsRectEmpty(&a->rect));
    ShowWindow(s.skin.host, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(s.skin.host));
    // While the host is minimised, layout still succeeds but gives the root and its controls empty
    // rects.
    EXPECT_TRUE(skin.UpdateLayout());
    EXPECT_TRUE(IsRectEmpty(&skin.rect));
    EXPECT_TRUE(IsRectEmpty(&a->rect));
    skin.InvalidateRect(RECT{0, 0, 10, 10});   // outside the empty root: not queued
    EXPECT_TRUE(skin.dirtyRects.empty());
    ShowWindow(s.skin.host, SW_RESTORE);
    EXPECT_TRUE(skin.UpdateLayout());
    EXPECT_FALSE(IsRectEmpty(&a->rect));
    // Hides the host again, undoing the show above.
    ShowWindow(s.skin.host, SW_HIDE);
}
