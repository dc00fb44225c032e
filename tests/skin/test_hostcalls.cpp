// What a host does with a skin beyond loading it from a location: archives in memory through
// the host's reader, folders with a sub-folder in the file name, fixed command numbers, control
// texts, and the language menu under its button (picked with the keyboard while it is open).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "skin/controls/static.h"
#include "skin/errors.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// The module handle of the test program, passed as the instance to every load.
HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Default settings with only the DPI pinned at 96; tests that need more flags start from this and
// change fields.
XSkinSettings Settings96() {
    XSkinSettings settings;
    settings.dpi = 96;
    return settings;
}

// A host's archive reader over members held by name; "bad" fails with a code, "MISSING" is
// never there. Records what it was asked.
struct FakeArchiveLog {
    // Keyed by the exact name the skin asks for, stored with backslashes (for example
    // "skins\\main.xml"), so a lookup only hits if the skin turns its separators into '\\'.
    std::map<std::wstring, std::string> members;
    // The last open request, prefixed "file " or "memory ", so a test can tell which entry point
    // the skin used and with what argument.
    std::wstring opened;
    // When set, both open calls fail and leave error code 0xBAD50002 on the reader.
    bool openFails = false;
    int closes = 0;
};
// A function-local static, so every FakeArchive the skin makes through the factory writes to one
// log the test can read; tests reset it by assigning a fresh FakeArchiveLog.
FakeArchiveLog& ArchiveLog() {
    static FakeArchiveLog log;
    return log;
}

class FakeArchive : public XSkinArchive {
public:
    bool OpenFile(const XString& path) override { return Opened(L"file " + std::wstring(path.GetString())); }
    // The block is read back as wide characters with size as their count: the tests pass the
    // 7-character L"package" with size 7, so the log shows "memory package".
    bool OpenMemory(const void* data, int64_t size) override {
        return Opened(L"memory " + std::wstring(static_cast<const wchar_t*>(data), size_t(size)));
    }
    // "bad.xml" fails with its own code so a test can see it reach lastError; any other unknown
    // name fails without setting a code.
    bool Read(const XString& name, XBuffer& buffer) override {
        const std::wstring key = name.GetString();
        if (key == L"bad.xml") {
            error = {0xBAD50009, 0};
            return false;
        }
        const auto found = ArchiveLog().members.find(key);
        if (found == ArchiveLog().members.end()) return false;
        const std::string& bytes = found->second;
        // Two extra zero bytes follow the content, so it is null-terminated whether read as narrow
        // or wide text; size still counts only the content.
        if (!buffer.Alloc(int64_t(bytes.size()) + 2)) return false;
        memcpy(buffer.data, bytes.data(), bytes.size());
        buffer.data[bytes.size()] = buffer.data[bytes.size() + 1] = 0;
        buffer.size = int64_t(bytes.size());
        return true;
    }
    // Only counts; the member map is left alone, so a later open sees the same content.
    void Close() override { ++ArchiveLog().closes; }

private:
    // Shared by both open paths: records the request first, so the log is filled even when the
    // open then fails.
    bool Opened(const std::wstring& what) {
        ArchiveLog().opened = what;
        if (ArchiveLog().openFails) error = {0xBAD50002, 0};
        return !ArchiveLog().openFails;
    }
};

// The factory installed with SetSkinArchiveMaker; each call yields a new reader.
std::unique_ptr<XSkinArchive> MakeFakeArchive() { return std::make_unique<FakeArchive>(); }

// Scoped install: the log is reset before the fake factory goes in, and the destructor installs
// nullptr so later tests run without a reader.
class ArchiveMaker {
public:
    ArchiveMaker() {
        ArchiveLog() = FakeArchiveLog();
        SetSkinArchiveMaker(&MakeFakeArchive);
    }
    ~ArchiveMaker() { SetSkinArchiveMaker(nullptr); }
};

// A skin folder; names may hold "\\" sub-folders, made on demand.
class SkinFolder {
public:
    // Creates each parent folder in turn: for "theme\\dark\\skin.xml" it makes "theme", then
    // "theme\\dark", then writes the file. Results of CreateDirectoryW are ignored, so folders
    // that already exist are fine.
    bool Write(const std::wstring& name, const std::string& bytes) const {
        for (size_t slash = name.find(L'\\'); slash != std::wstring::npos; slash = name.find(L'\\', slash + 1))
            CreateDirectoryW(Path(name.substr(0, slash)).c_str(), nullptr);
        return dir.WriteBytes(name.c_str(), bytes.data(), bytes.size());
    }
    std::wstring Path(const std::wstring& name) const { return dir.Path(name.c_str()); }
    std::wstring Folder() const { return dir.Folder(); }

private:
    TestTempDir dir;
};

// A minimal skin document with a 200 by 100 window around the given controls.
std::string Document(const std::string& body) {
    return "<XSkin><Head><WindowSize Width=\"200\" Height=\"100\"/></Head><Body>" + body +
           "</Body></XSkin>";
}

}  // namespace

// With keepArchiveOpen left at its default the archive stays open (see the archive-file test);
// here it is switched off, so the skin must close the reader once the load is done.
TEST(SkinHostCalls, LoadFromMemoryReadsThroughTheHostsReader) {
    ArchiveMaker maker;
    ArchiveLog().members[L"skins\\main.xml"] =
        Document("<Static ID=\"T\" Text=\"from memory\"/><Static ID=\"I\" Image=\"pic.png\"/>");
    ArchiveLog().members[L"skins\\pic.png"] = std::string(40, 'P');   // any picture will do
    // Stands in for picture decoding: any stream over 25 bytes becomes a 4x3 32-bit bitmap, so the
    // 40-byte member loads.
    SetSkinReducedDecoder([](XReadStream& stream, XBitmap* bitmap) {
        return stream.GetSize() > 25 && bitmap->Create(4, 3, 32);
    });
    TestWindow host(200, 100);
    const std::wstring block = L"package";
    XXSkin skin;
    XSkinSettings settings = Settings96();
    settings.keepArchiveOpen = 0;
    ASSERT_TRUE(skin.LoadFromMemory(Instance(), host, block.data(), int64_t(block.size()),
                                    L"skins\\main.xml", L"", settings))
        << skin.GetLastErrorText().GetString();
    // Put back right after the load so later tests use the normal decoder.
    SetSkinReducedDecoder(nullptr);
    EXPECT_EQ(ArchiveLog().opened, L"memory package");
    ASSERT_NE(skin.GetControl(L"T"), nullptr);
    EXPECT_STREQ(skin.GetControl(L"T")->GetText().GetString(), L"from memory");
    EXPECT_EQ(ArchiveLog().closes, 1);   // the root skin closes its archive after the load

    // A second load into the created skin does nothing.
    ArchiveLog().opened.clear();
    EXPECT_FALSE(skin.LoadFromMemory(Instance(), host, block.data(), int64_t(block.size()),
                                     L"skins\\main.xml", L"", settings));
    // The reader is not even opened, and lastError stays 0, so the refused second load is not
    // reported as an error.
    EXPECT_TRUE(ArchiveLog().opened.empty());
    EXPECT_EQ(skin.lastError.code, 0u);
    skin.Clear(false);
}

TEST(SkinHostCalls, LoadFromMemoryFailures) {
    TestWindow host(200, 100);
    const char block[] = "x";
    // Without a reader, or when opening fails, the attribute names "MemoryBuffer"; when the
    // document can't be read it names the document. A missing member gives XSKINERR_OPEN_FILE,
    // while "bad.xml" passes the reader's own 0xBAD50009 through.
    struct Case {
        const char* title;
        bool maker;
        bool openFails;
        const wchar_t* file;
        uint32_t code;
        const wchar_t* attribute;
    } cases[] = {
        {"no reader", false, false, L"skin.xml", XSKINERR_OPEN_FILE, L"MemoryBuffer"},
        {"not an archive", true, true, L"skin.xml", XSKINERR_OPEN_FILE, L"MemoryBuffer"},
        {"missing document", true, false, L"skin.xml", XSKINERR_OPEN_FILE, L"skin.xml"},
        {"damaged document", true, false, L"bad.xml", 0xBAD50009, L"bad.xml"},
    };
    for (const Case& c : cases) {
        // Reset on every case, so openFails from one case doesn't carry into the next.
        ArchiveLog() = FakeArchiveLog();
        ArchiveLog().openFails = c.openFails;
        SetSkinArchiveMaker(c.maker ? &MakeFakeArchive : nullptr);
        XXSkin skin;
        EXPECT_FALSE(skin.LoadFromMemory(Instance(), host, block, 1, c.file, L"", Settings96())) << c.title;
        EXPECT_EQ(skin.lastError.code, c.code) << c.title;
        EXPECT_STREQ(skin.lastError.attribute.GetString(), c.attribute) << c.title;
        skin.Clear(false);
    }
    // Removed by hand because no ArchiveMaker guards this test.
    SetSkinArchiveMaker(nullptr);
}

TEST(SkinHostCalls, ArchiveFilesOpenThroughTheHostsReader) {
    ArchiveMaker maker;
    ArchiveLog().members[L"skin.xml"] = Document("<Static ID=\"T\" Text=\"zip\"/>");
    SkinFolder folder;
    // The fake reader ignores the file's content and serves skin.xml from the log, so two bytes
    // are enough.
    ASSERT_TRUE(folder.Write(L"skin.zip", "PK"));
    TestWindow host(200, 100);
    XXSkin skin;
    ASSERT_TRUE(skin.LoadSkin(Instance(), host, folder.Path(L"skin.zip").c_str(), L"skin.xml", L"",
                              Settings96()))
        << skin.GetLastErrorText().GetString();
    // The reader receives the full path of the archive file.
    EXPECT_EQ(ArchiveLog().opened, L"file " + folder.Path(L"skin.zip"));
    EXPECT_EQ(ArchiveLog().closes, 0);   // kept open by default
    skin.Clear(false);

    // On this path the reader's own failure code, 0xBAD50002, reaches lastError, whereas a failed
    // open from memory is reported as XSKINERR_OPEN_FILE.
    ArchiveLog().openFails = true;
    EXPECT_FALSE(skin.LoadSkin(Instance(), host, folder.Path(L"skin.zip").c_str(), L"skin.xml", L"",
                               Settings96()));
    EXPECT_EQ(skin.lastError.code, 0xBAD50002u);
    skin.Clear(false);
}

TEST(SkinHostCalls, LoadFromFolderSplitsTheSubFolder) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"theme\\dark\\skin.xml", Document("<Static ID=\"T\" Text=\"deep\"/>")));
    ASSERT_TRUE(folder.Write(L"skin.xml", Document("<Static ID=\"T\" Text=\"top\"/>")));
    TestWindow host(200, 100);
    // The sub-folder part of the name may be split by '\\', '/' or '|', even mixed, and each form
    // finds theme\\dark\\skin.xml; a bare name finds the top-level file.
    struct Case {
        const wchar_t* file;
        const wchar_t* text;
    } cases[] = {
        {L"theme\\dark\\skin.xml", L"deep"}, {L"theme/dark/skin.xml", L"deep"},
        {L"theme|dark|skin.xml", L"deep"},   {L"theme/dark\\skin.xml", L"deep"},
        {L"skin.xml", L"top"},
    };
    for (const Case& c : cases) {
        XXSkin skin;
        ASSERT_TRUE(skin.LoadFromFolder(Instance(), host, folder.Folder().c_str(), c.file, L"", Settings96()))
            << skin.GetLastErrorText().GetString();
        ASSERT_NE(skin.GetControl(L"T"), nullptr);
        EXPECT_STREQ(skin.GetControl(L"T")->GetText().GetString(), c.text);
        // As with LoadFromMemory, a second load into a loaded skin fails without an error code.
        EXPECT_FALSE(skin.LoadFromFolder(Instance(), host, folder.Folder().c_str(), c.file, L"", Settings96()));
        EXPECT_EQ(skin.lastError.code, 0u);
        skin.Clear(false);
    }
    // A folder that doesn't exist gives XSKINERR_SKIN_NOT_FOUND, with the folder path as the
    // attribute.
    XXSkin missing;
    const std::wstring nowhere = folder.Path(L"nowhere");
    EXPECT_FALSE(missing.LoadFromFolder(Instance(), host, nowhere.c_str(), L"skin.xml", L"", Settings96()));
    EXPECT_EQ(missing.lastError.code, uint32_t(XSKINERR_SKIN_NOT_FOUND));
    EXPECT_STREQ(missing.lastError.attribute.GetString(), nowhere.c_str());
}

// A skin file name with a sub-folder: the archive in memory and the folder resolve the
// document and its images (named with '/' or '\\') in that sub-folder alike.
TEST(SkinHostCalls, MemoryAndFolderResolveTheSameNames) {
    ArchiveMaker maker;
    const std::string document = Document("<Static ID=\"T\" Text=\"deep\"/><Static ID=\"A\" Image=\"img/a.png\"/>"
                                          "<Static ID=\"B\" Image=\"img\\b.png\"/>");
    const std::string picture(40, 'P');   // any picture will do
    SkinFolder folder;
    // The fake finds members only by exact backslash keys, so the memory path must turn '/' and
    // '|' in the file name, and '/' in image names, into '\\' and put the document's sub-folder in
    // front.
    ArchiveLog().members[L"theme\\dark\\skin.xml"] = document;
    ASSERT_TRUE(folder.Write(L"theme\\dark\\skin.xml", document));
    for (const wchar_t* name : {L"theme\\dark\\img\\a.png", L"theme\\dark\\img\\b.png"}) {
        ArchiveLog().members[name] = picture;
        ASSERT_TRUE(folder.Write(name, picture));
    }
    // Only exactly 40-byte streams decode, so an image loads only if its whole member or file was
    // read.
    SetSkinReducedDecoder([](XReadStream& stream, XBitmap* bitmap) {
        return stream.GetSize() == 40 && bitmap->Create(4, 3, 32);
    });
    TestWindow host(200, 100);
    const std::wstring block = L"package";
    for (const wchar_t* file : {L"theme\\dark\\skin.xml", L"theme/dark/skin.xml", L"theme|dark|skin.xml"}) {
        for (const bool memory : {true, false}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(file)) + (memory ? " from memory" : " from the folder"));
            XXSkin skin;
            const bool loaded =
                memory ? skin.LoadFromMemory(Instance(), host, block.data(), int64_t(block.size()), file, L"",
                                             Settings96())
                       : skin.LoadFromFolder(Instance(), host, folder.Folder().c_str(), file, L"", Settings96());
            ASSERT_TRUE(loaded) << skin.GetLastErrorText().GetString();
            ASSERT_NE(skin.GetControl(L"T"), nullptr);
            EXPECT_STREQ(skin.GetControl(L"T")->GetText().GetString(), L"deep");
            for (const wchar_t* id : {L"A", L"B"}) {
                auto* image = static_cast<XStatic*>(skin.GetControl(id));
                ASSERT_NE(image, nullptr);
                // A 4-wide current image shows the decoder's bitmap reached the control, so the
                // name was resolved relative to theme\\dark.
                ASSERT_NE(image->currentImage, nullptr) << testing::PrintToString(std::wstring(id));
                EXPECT_EQ(image->currentImage->width, 4);
            }
            skin.Clear(false);
        }
    }
    SetSkinReducedDecoder(nullptr);
}

// Fixed command numbers go in before the load; a number the document's ID file gives the name
// later wins, and the command then comes with that number.
TEST(SkinHostCalls, DefineIdAndControlTexts) {
    SkinFolder folder;
    // Gives CMD_EXIT 40000, not the 32776 defined before the load.
    ASSERT_TRUE(folder.Write(L"ids.h", "#define CMD_EXIT 40000\r\n"));
    ASSERT_TRUE(folder.Write(L"skin.xml", Document("<Button ID=\"CMD_EXIT\" Text=\"Exit\"/>"
                                                   "<Static ID=\"CMD_NEXT\" Text=\"Next\"/>")));
    TestWindow host(200, 100);
    XXSkin skin;
    EXPECT_TRUE(skin.DefineId(L"CMD_EXIT", 32776));
    EXPECT_TRUE(skin.DefineId(L"CMD_NEXT", 32784));
    // A clash on either the name or the number is refused, and the table is unchanged.
    EXPECT_FALSE(skin.DefineId(L"CMD_EXIT", 32777));   // name known
    EXPECT_FALSE(skin.DefineId(L"OTHER", 32784));      // number known
    int32_t number = 0;
    ASSERT_TRUE(skin.idTable->FindId(L"CMD_EXIT", number));
    EXPECT_EQ(number, 32776);
    EXPECT_FALSE(skin.idTable->FindId(L"OTHER", number));

    ASSERT_TRUE(skin.LoadFromFolder(Instance(), host, folder.Folder().c_str(), L"skin.xml", L"ids.h",
                                    Settings96()))
        << skin.GetLastErrorText().GetString();
    ASSERT_NE(skin.GetControl(L"CMD_EXIT"), nullptr);
    ASSERT_NE(skin.GetControl(L"CMD_NEXT"), nullptr);
    EXPECT_EQ(skin.GetControl(L"CMD_EXIT")->id, 40000);
    // CMD_NEXT is absent from ids.h and keeps its predefined number, on a Static as well as on a
    // Button.
    EXPECT_EQ(skin.GetControl(L"CMD_NEXT")->id, 32784);
    EXPECT_STREQ(skin.GetControlText(40000).GetString(), L"Exit");
    EXPECT_STREQ(skin.GetControlText(32784).GetString(), L"Next");
    // An unknown number yields an empty text.
    EXPECT_STREQ(skin.GetControlText(12345).GetString(), L"");
    // SetControlText finds the control by name, GetControlText by number; both reach the same
    // control.
    skin.SetControlText(L"CMD_NEXT", L"Changed");
    EXPECT_STREQ(skin.GetControlText(32784).GetString(), L"Changed");
    skin.SetControlText(L"NONE", L"ignored");
    skin.Clear(false);
}

namespace {

// The menu's position and the skin's record, seen while the menu is open; then the keys.
struct MenuWatch {
    // Set before tracking so the window procedure can read the skin's popupOwner and popupCommand
    // while the menu is open.
    XXSkin* skin = nullptr;
    // The open menu's rectangle in screen coordinates.
    RECT menu{};
    HWND recordedOwner = nullptr;
    int32_t recordedCommand = 0;
    // WM_ENTERIDLE can arrive more than once while the menu waits; only the first is handled, so
    // the keys are posted once.
    bool seen = false;
    // Keys posted into the menu's loop; a 0 entry is skipped.
    UINT keys[2] = {VK_DOWN, VK_RETURN};
};
MenuWatch g_watch;

// WM_ENTERIDLE with MSGF_MENU reaches the owner while the popup menu's modal loop waits for input,
// so the menu window exists and the skin's popup fields are set.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU && !g_watch.seen) {
        g_watch.seen = true;
        // "#32768" is the system class of menu windows.
        if (HWND menu = FindWindowW(L"#32768", nullptr)) GetWindowRect(menu, &g_watch.menu);
        g_watch.recordedOwner = g_watch.skin->popupOwner;
        g_watch.recordedCommand = g_watch.skin->popupCommand;
        // The menu's loop takes the posted keys: VK_DOWN highlights the first item and VK_RETURN
        // picks it, while VK_ESCAPE closes the menu with no choice.
        for (UINT key : g_watch.keys)
            if (key) PostMessageW(window, WM_KEYDOWN, key, 0);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST(SkinHostCalls, LanguageMenuOpensUnderItsButton) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml",
                             Document("<Button ID=\"CMD_SELECT_LANG\" Align=\"fixed\" "
                                      "Left=\"20\" Top=\"30\" Width=\"50\" Height=\"20\"/>")));
    // chosen is what TrackLanguageMenu returns, 0 when cancelled; left is where the menu's left
    // edge should be.
    struct Case {
        const char* title;
        bool rightToLeft;
        UINT keys[2];
        int chosen;
        LONG left;   // of the menu, relative to the host's client area
    } cases[] = {
        {"pick the first", false, {VK_DOWN, VK_RETURN}, 1000, 20},
        {"cancel", false, {VK_ESCAPE, 0}, 0, 20},
        // Laid out at 130..180 from the right edge, shown mirrored at 20..70.
        {"right to left", true, {VK_DOWN, VK_RETURN}, 1000, 20},
    };
    for (const Case& c : cases) {
        // The host uses OwnerProc, so the menu's WM_ENTERIDLE reaches the watch.
        HWND host = CreateTestWindow(200, 100, true, OwnerProc, 100, 100);
        XXSkin skin;
        // Binding the button's name to XSKIN_LANGUAGE_BUTTON_ID is what lets TrackLanguageMenu
        // find the button.
        skin.DefineId(L"CMD_SELECT_LANG", XSKIN_LANGUAGE_BUTTON_ID);
        XSkinSettings settings = Settings96();
        settings.rightToLeft = c.rightToLeft;
        ASSERT_TRUE(skin.LoadFromFolder(Instance(), host, folder.Folder().c_str(), L"skin.xml", L"", settings))
            << skin.GetLastErrorText().GetString();
        // Lays the skin out so the button has its rectangle before the menu is placed.
        ASSERT_TRUE(skin.OnSize(200, 100));
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 1000, L"English");
        AppendMenuW(menu, MF_STRING | MF_CHECKED, 1001, L"Deutsch");
        // A fresh watch per case, so seen and the records start empty.
        g_watch = MenuWatch();
        g_watch.skin = &skin;
        g_watch.keys[0] = c.keys[0];
        g_watch.keys[1] = c.keys[1];
        EXPECT_EQ(skin.TrackLanguageMenu(host, menu), c.chosen) << c.title;
        EXPECT_TRUE(g_watch.seen) << c.title;
        EXPECT_EQ(g_watch.recordedOwner, host) << c.title;
        EXPECT_EQ(g_watch.recordedCommand, XSKIN_LANGUAGE_BUTTON_ID) << c.title;
        // Right to left, the button is laid out at 200 - 20 - 50 = 130, yet the menu still opens
        // at 20 in the mirrored window.
        EXPECT_EQ(skin.GetControl(L"CMD_SELECT_LANG")->rect.left, c.rightToLeft ? 130 : 20) << c.title;
        POINT origin{0, 0};
        ClientToScreen(host, &origin);
        EXPECT_EQ(g_watch.menu.left - origin.x, c.left) << c.title;
        // 50 is the button's top of 30 plus its height of 20, so the menu opens right under the
        // button.
        EXPECT_EQ(g_watch.menu.top - origin.y, 50) << c.title;
        // Both records are cleared once the menu has closed.
        EXPECT_EQ(skin.popupOwner, nullptr) << c.title;
        EXPECT_EQ(skin.popupCommand, 0) << c.title;
        DestroyMenu(menu);
        skin.Clear(false);
        DestroyWindow(host);
    }

    // Without the language button there is no menu.
    ASSERT_TRUE(folder.Write(L"plain.xml", Document("<Button ID=\"OTHER\"/>")));
    TestWindow host(200, 100);
    XXSkin skin;
    ASSERT_TRUE(skin.LoadFromFolder(Instance(), host, folder.Folder().c_str(), L"plain.xml", L"", Settings96()));
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1000, L"English");
    // Returns 0, the same as a cancelled menu.
    EXPECT_EQ(skin.TrackLanguageMenu(host, menu), 0);
    DestroyMenu(menu);
    skin.Clear(false);
}
