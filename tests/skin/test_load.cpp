// Loading skin documents: the outline checks, the Head, the control factory with host tags,
// child skins, the control-ID file, scripts, and a corpus of malformed documents each of which
// must fail with its exact error line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/lang.h"
#include "skin/builtin_controls.h"
#include "skin/dump.h"
#include "skin/textpart.h"
#include "skin/skin.h"
#include "tests/common/zip_builder.h"
#include "tests/skin/skin_test_util.h"

namespace {

using Files = std::map<std::wstring, std::string>;

// A host control that counts the Data elements handed to it.
class HostList : public AControlBase {
public:
    explicit HostList(XSkinSettings* settings) : AControlBase(settings) {}
    // Only the count is kept, not the element's content. CheckTree expects 2 for the two Data
    // elements of the top-level list.
    void AddItem(const XXmlElement* element) override { ++items; }
    // Keeps every control reported to this host in the order it arrives. CheckTree reads the inner
    // list's single entry and checks that its parent was already set to this list.
    void AttachControl(AControlBase* control) override { attached.push_back(control); }
    // Number of Data elements seen by AddItem.
    int items = 0;
    // Controls handed to AttachControl. The skin's build step calls it, and the list does not
    // delete them.
    std::vector<AControlBase*> attached;
};

// Registered as the factory for MyList. The slot is the pointer given at registration. When it is
// non-null it is treated as an int counter and raised once per control made, so CheckTree sees 2:
// one list in the main document and one in the child document.
AControlBase* CreateHostList(void* slot, XSkinSettings* settings) {
    if (slot) ++*static_cast<int*>(slot);
    return new HostList(settings);
}

// Factory that makes nothing. The load must then fail with "Internal error" at the tag's line.
// Registering it under a name that is already taken must return false.
AControlBase* CreateNothing(void*, XSkinSettings*) { return nullptr; }

// One malformed skin: its files and the full text that Error() must return.
struct CorpusCase {
    // Printed with each failing expectation. The exact value "ID file missing" also picks the one
    // case that names an ID file.
    const char* title;
    // Relative path to file content. Each case is written into its own fresh folder.
    Files files;
    std::wstring expected;   // GetLastErrorText
};

// Documents are written with the lines: 1 "<XSkin>", 2 "<Head>...</Head>", 3 "<Body>",
// then the body from line 4.
std::vector<CorpusCase> Corpus() {
    return {
        {"root not XSkin", {{L"skin.xml", "<xskin><Head/><Body/></xskin>"}},
         L"Invalid root tag - top level tag must be <XSkin> Line:0 Col:0"},
        {"no Head", {{L"skin.xml", "<XSkin><Body/></XSkin>"}}, L"<Head> tag not found. Line:0 Col:0"},
        {"no Body", {{L"skin.xml", "<XSkin><Head/></XSkin>"}}, L"<Body> tag not found. Line:0 Col:0"},
        {"end tag mismatch", {{L"skin.xml", "<XSkin>\n<Head></Body>\n</XSkin>"}},
         L"XML parsing error(시작과 종료태그가 다름, line:2 col:13) Line:2 Col:13 (skin.xml)"},
        {"unclosed comment", {{L"skin.xml", "<XSkin>\n  <!-- open\n"}},
         L"XML parsing error(주석 블럭이 닫히지 않음, line:3 col:0) Line:3 Col:0 (skin.xml)"},
        {"no document", {{L"other.xml", "<XSkin/>"}}, L"Failed to open file Line:0 Col:0 (skin.xml)"},
        {"text in Body", {{L"skin.xml", SkinDocument("hello\n")}},
         L"There is a plain text element that is not a tag where a tag should be. Line:4 Col:6"},
        {"CDATA in a control", {{L"skin.xml", SkinDocument("<Static>\n<![CDATA[x]]></Static>\n")}},
         L"There is a plain text element that is not a tag where a tag should be. Line:5 Col:13"},
        {"unknown tag", {{L"skin.xml", SkinDocument("  <Foo Name=\"x\"/>\n")}},
         L"Invalid tag. Line:4 Col:3 (Foo)"},
        {"tag in another case", {{L"skin.xml", SkinDocument("<static/>\n")}},
         L"Invalid tag. Line:4 Col:1 (static)"},
        {"Align with a capital", {{L"skin.xml", SkinDocument("<Static Align=\"Top\"/>\n")}},
         L"The property value of the Align property is invalid. Line:4 Col:1 (skin.xml) (Top)"},
        {"WindowSize without Width",
         {{L"skin.xml", SkinDocument("", "<WindowSize Height=\"10\"/>")}},
         L"There is no Width property. The WindowSize tag must have a Width property. Line:2 Col:7 (WindowSize)"},
        {"WindowSize without Height",
         {{L"skin.xml", SkinDocument("", "<WindowSize Width=\"10\"/>")}},
         L"There is no Height property. The WindowSize tag must have a Height property. Line:2 Col:7 (WindowSize)"},
        {"TooltipStyle", {{L"skin.xml", SkinDocument("", "<Style TooltipStyle=\"Window\"/>")}},
         L"The property value of the TooltipStyle property is not valid. Line:2 Col:7 (TooltipStyle) (Window)"},
        {"TooltipPosition", {{L"skin.xml", SkinDocument("", "<Style TooltipPosition=\"Bottom\"/>")}},
         L"The property value of the TooltipPosition property is incorrect. Line:2 Col:7 (TooltipPosition) (Bottom)"},
        {"empty ID", {{L"skin.xml", SkinDocument("<Static ID=\"\"/>\n")}},
         L"ID attribute is invalid. The specified ID attribute value could not be found. Line:4 Col:1 (ID)"},
        {"empty Command", {{L"skin.xml", SkinDocument("<Static Command=\"\"/>\n")}},
         L"ID attribute is invalid. The specified ID attribute value could not be found. Line:4 Col:1 (Command)"},
        {"duplicate ID", {{L"skin.xml", SkinDocument("<Static ID=\"X\"/>\n<Button ID=\"X\"/>\n")}},
         L"A duplicate ID value was specified. Line:5 Col:1 (ID) (X)"},
        {"blend mode", {{L"skin.xml", SkinDocument("<Static BlendMode=\"shiny\"/>\n")}},
         L"Invalid property value. Line:4 Col:1 (BlendMode) (shiny)"},
        {"TopLevelItem", {{L"skin.xml", SkinDocument("<Static TopLevelItem=\"1\"/>\n")}},
         L"This attribute is deprecated and should not be used. Line:4 Col:1 (TopLevelItem) (1)"},
        {"ClearColor", {{L"skin.xml", SkinDocument("<Static>\n  <Button ClearColor=\"red\"/>\n</Static>\n")}},
         L"This attribute is deprecated and should not be used. Line:5 Col:3 (ClearColor) (red)"},
        {"ChildSkin without File", {{L"skin.xml", SkinDocument("<ChildSkin/>\n")}},
         L"0xbadb20d Line:4 Col:1"},
        {"ChildSkin file missing", {{L"skin.xml", SkinDocument("<ChildSkin File=\"gone.xml\"/>\n")}},
         L"Failed to open file Line:0 Col:0 (gone.xml)"},
        {"ChildSkin with a broken document",
         {{L"skin.xml", SkinDocument("<ChildSkin File=\"child.xml\"/>\n")},
          {L"child.xml", SkinDocument("<Static Align=\"middle\"/>\n")}},
         L"The property value of the Align property is invalid. Line:4 Col:1 (child.xml) (middle)"},
        {"ChildSkin of itself", {{L"skin.xml", SkinDocument("<ChildSkin File=\"SKIN.xml\"/>\n")}},
         L"Invalid property value. Line:4 Col:1 (File) (SKIN.xml)"},
        {"two documents naming each other",
         {{L"skin.xml", SkinDocument("<ChildSkin File=\"a.xml\"/>\n")},
          {L"a.xml", SkinDocument("<ChildSkin File=\"b.xml\"/>\n")},
          {L"b.xml", SkinDocument("<Static/>\n<ChildSkin File=\"a.xml\"/>\n")}},
         L"Invalid property value. Line:5 Col:1 (File) (a.xml)"},
        {"ChildSkin outside the folder",
         {{L"skin.xml", SkinDocument("<ChildSkin File=\"..\\other\\skin.xml\"/>\n")}},
         L"Invalid property value. Line:0 Col:0 (..\\other\\skin.xml)"},
        {"Cursor outside the folder", {{L"skin.xml", SkinDocument("<Static Cursor=\"../x.cur\"/>\n")}},
         L"Invalid property value. Line:4 Col:1 (Cursor) (../x.cur)"},
        {"script without src", {{L"skin.xml", "<XSkin><Head/><Body/>\n <script/></XSkin>"}},
         L"0xbadb210 Line:2 Col:2 (script)"},
        {"script source missing",
         {{L"skin.xml", "<XSkin><Head/><Body/>\n<script src=\"gone.xs\"/></XSkin>"}},
         L"Failed to open file Line:2 Col:1 (gone.xs)"},
        {"script source outside the folder",
         {{L"skin.xml", "<XSkin><Head/><Body/>\n<script src=\"C:\\x.xs\"/></XSkin>"}},
         L"Invalid property value. Line:2 Col:1 (C:\\x.xs)"},
        {"ID file missing", {{L"skin.xml", SkinDocument("")}},
         L"Cannot Open Control ID File. Line:0 Col:0"},
        {"script array of 51 GB",
         {{L"skin.xml", "<XSkin><Head/><Body/>\n<?script int a[2147483647]; ?></XSkin>"}},
         L"Error At Do XScript Line:1 Col:5 (ErrCode:0xbadd0305 ErrHint:'Err@Declare:a[2147483647], "
         L"51539607528 bytes over the limit of 268435456' Line:1 Col:5 Tok:a [int a[2147483647]; ] )"},
        {"script source with a count beyond 32 bits",
         {{L"skin.xml", "<XSkin><Head/><Body/>\n<script src=\"big.xs\"/></XSkin>"},
          {L"big.xs", "struct Q { int a; int b; };\nQ r[9999999999];\n"}},
         L"Error At Do XScript Line:2 Col:3 (ErrCode:0xbadd0305 ErrHint:'Err@Declare:r[], the count passes "
         L"32 bits' Line:2 Col:3 Tok:r [struct Q { int a; int b; };\nQ r[9999999999];\n] )"},
    };
}

// Each case gets a new folder and a new LoadedSkin, so no state carries from one case to the next.
TEST(SkinLoadCorpus, EachMalformedDocumentFailsWithItsLine) {
    for (const CorpusCase& c : Corpus()) {
        SkinFolder folder;
        // An ASSERT inside the loop stops the whole test at the first file that cannot be written,
        // not just that case.
        for (const auto& file : c.files) ASSERT_TRUE(folder.Write(file.first, file.second));
        LoadedSkin loaded;
        // Only this case passes an ID-file name, so a missing ids.h is reported. Every other case
        // passes an empty name and loads without an ID file.
        const bool needsIdFile = std::string(c.title) == "ID file missing";
        EXPECT_FALSE(loaded.Load(folder.Folder(), L"skin.xml", XSkinSettings(),
                                 needsIdFile ? L"ids.h" : L""))
            << c.title;
        // The whole text is compared, message, position and trailing parts, so any change in
        // wording or column numbering breaks the matching case.
        EXPECT_STREQ(loaded.Error(), c.expected.c_str()) << c.title;
    }
}

// Three ways the given path is refused before any document is read. Each error echoes the path
// given.
TEST(SkinLoadCorpus, LocationErrors) {
    SkinFolder folder;
    LoadedSkin missing;
    const std::wstring nowhere = folder.Path(L"nowhere");
    // With a single argument, Load takes a folder or an archive path and the default document
    // name.
    EXPECT_FALSE(missing.Load(nowhere));
    EXPECT_STREQ(missing.Error(), (L"The skin file does not exist. Line:0 Col:0 (" + nowhere + L")").c_str());

    // A file named like an archive whose content is not an archive gives the archive family's code
    // text with the path.
    ASSERT_TRUE(folder.Write(L"plain.zip", "this is no archive at all, just text"));
    LoadedSkin notZip;
    EXPECT_FALSE(notZip.Load(folder.Path(L"plain.zip")));
    EXPECT_STREQ(notZip.Error(), (L"0xbad50003 Line:0 Col:0 (" + folder.Path(L"plain.zip") + L")").c_str());

    // One byte more than XZIP_MAX_ARCHIVE_SIZE. The content is also not an archive, yet the size
    // message wins, so the size is checked before the content.
    ASSERT_TRUE(folder.Write(L"big.zip", std::string(XZIP_MAX_ARCHIVE_SIZE + 1, 'P')));
    LoadedSkin big;
    EXPECT_FALSE(big.Load(folder.Path(L"big.zip")));
    EXPECT_STREQ(big.Error(), (L"The size of the zip file exceeds the limit. Line:0 Col:0 (" +
                               folder.Path(L"big.zip") + L")").c_str());
}

// A member whose data would run past the end of the archive is refused by the archive's one
// locate step, with the archive family's code.
TEST(SkinLoadCorpus, ArchiveMemberOutsideTheArchive) {
    // Builds an archive whose central record claims a size of 0x7FFFFFF0 for a small document, so
    // the member's data would end far past the file.
    ZipTestArchive archive;
    ZipTestMember member;
    member.name = "skin.xml";
    member.data = SkinDocument("");
    member.overrideSize = true;
    member.centralSize = 0x7FFFFFF0;
    archive.members.push_back(member);
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.zip", archive.Build()));
    LoadedSkin loaded;
    EXPECT_FALSE(loaded.Load(folder.Path(L"skin.zip")));
    // The error names the member, not the archive path, unlike the checks in LocationErrors.
    EXPECT_STREQ(loaded.Error(), L"0xbad50001 Line:0 Col:0 (skin.xml)");
}

// A syntax error in an inline script fails the load, but only after the controls were built.
TEST(SkinLoadCorpus, ScriptErrorKeepsTheTextOfTheScript) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", "<XSkin><Head/><Body/>\n<?script int x = ; ?></XSkin>"));
    LoadedSkin loaded;
    EXPECT_FALSE(loaded.Load(folder.Folder()));
    // The script failure code, compared with the loader's lastError directly.
    EXPECT_EQ(loaded.skin.lastError.code, 0x0BADB400u);
    const XString text = loaded.Error();
    // Position 0: the text must begin with this prefix. Line and column here count inside the
    // script text, not the document.
    EXPECT_EQ(text.Find(L"Error At Do XScript Line:1 Col:7 (ErrCode:0x"), 0) << text.GetString();
    // The failing script text is appended in brackets after the hint.
    EXPECT_GE(text.Find(L" [int x = ; ] )"), 0) << text.GetString();
    EXPECT_TRUE(loaded.skin.loaded);   // failed in the scripts: the controls exist

    // Only the first 500 characters of a long text are kept.
    const std::string longScript = "int y = ;" + std::string(800, ' ');
    SkinFolder folder2;
    // No newline between Body and the instruction, unlike the first document. The check below does
    // not depend on the line.
    ASSERT_TRUE(folder2.Write(L"skin.xml", "<XSkin><Head/><Body/><?script " + longScript + "?></XSkin>"));
    LoadedSkin loaded2;
    EXPECT_FALSE(loaded2.Load(folder2.Folder()));
    const XString value = loaded2.skin.lastError.value;
    const int open = value.Find(L" [");
    ASSERT_GE(open, 0);
    // Taking away the two characters of " [" and the two that close the bracket leaves only the
    // kept script text. It must be 500 of the 809 characters.
    EXPECT_EQ(value.GetLength() - open - 4, 500);
}

// Controls nest at most XSKIN_MAX_TREE_DEPTH deep, child skins included: two documents that
// each stay within the reader's own depth limit fail together instead of exhausting the stack.
TEST(SkinLoadCorpus, ControlsNestTooDeep) {
    // Each document alone nests 1500 Static levels. The child document's levels stack on top of
    // the 1500 levels of the ChildSkin's place in the parent, so together they pass
    // XSKIN_MAX_TREE_DEPTH.
    const int depth = 1500;
    auto nested = [depth](const std::string& inner) {
        std::string body;
        for (int i = 0; i < depth; ++i) body += "<Static>";
        body += inner;
        for (int i = 0; i < depth; ++i) body += "</Static>";
        return "<XSkin><Head/><Body>" + body + "</Body></XSkin>";
    };
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", nested("<ChildSkin File=\"inner.xml\"/>")));
    ASSERT_TRUE(folder.Write(L"inner.xml", nested("")));
    LoadedSkin loaded;
    EXPECT_FALSE(loaded.Load(folder.Folder()));
    // The depth failure code. The attribute names the tag that went one level too deep.
    EXPECT_EQ(loaded.skin.lastError.code, 0x0BADB500u);
    EXPECT_EQ(loaded.skin.lastError.attribute, L"Static");

    // Each alone loads.
    LoadedSkin inner;
    // The inner document loaded on its own stays under the limit, so the failure above comes only
    // from joining the two.
    EXPECT_TRUE(inner.Load(folder.Folder(), L"inner.xml")) << inner.Error().GetString();
}

// Fitting containers nested as deep as controls may nest (less the document's own levels),
// docked top and left in turn: the layout measures each level once per fitting level above
// it, so the skin loads and lays out at once. The innermost control keeps its size; a left
// band fills the height of each level around it, and the outermost is docked at the top.
TEST(SkinLoadCorpus, DeepFittingNestingLaysOut) {
    // Leaves room for the root skin and one more level below the deepest fitting container.
    const int depth = XSKIN_MAX_TREE_DEPTH - 2;
    const char* const kLevels[] = {
        "<Static Align=\"top\" Height=\"fit2child\">",
        "<Static Align=\"left\" Width=\"fit2child\" Height=\"fit2child\">",
    };
    std::string body;
    // Even levels dock at the top and fit their height to the children. Odd levels dock at the
    // left and fit both sizes. depth - 1 containers are opened here.
    for (int i = 0; i < depth - 1; ++i) body += kLevels[i % 2];
    // The leaf is the depth-th nested control and has a fixed size of 7 by 5.
    body += "<Static Name=\"leaf\" Align=\"left\" Width=\"7\" Height=\"5\"/>";
    for (int i = 0; i < depth - 1; ++i) body += "</Static>";
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", "<XSkin><Head/><Body>" + body + "</Body></XSkin>"));
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder())) << loaded.Error().GetString();
    // Lays out the whole tree at 300 by 200. The test relies on this finishing quickly despite the
    // depth.
    ASSERT_TRUE(loaded.skin.OnSize(300, 200));
    AControlBase* leaf = &loaded.skin;
    while (!leaf->children.empty()) leaf = leaf->children.front();
    ASSERT_EQ(leaf->name, L"leaf");
    // The leaf sits at its parent's origin with its own 7 by 5 size, unchanged by the fitting
    // levels above it.
    EXPECT_EQ(leaf->rect.left, 0);
    EXPECT_EQ(leaf->rect.top, 0);
    EXPECT_EQ(leaf->rect.right, 7);
    EXPECT_EQ(leaf->rect.bottom, 5);
    AControlBase* outer = loaded.skin.children.front();
    // The outermost top-docked container spans the full 300 width, and its bottom reaches the full
    // 200 height given to OnSize.
    EXPECT_EQ(outer->rect.right, 300);
    EXPECT_EQ(outer->rect.bottom, 200);
}

// The host's factory that makes nothing, a refused init script and a second load all give a
// reason instead of "No error".
TEST(SkinLoad, FailuresAlwaysCarryAReason) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Static/>\n<MyNull/>\n")));
    LoadedSkin nullFactory;
    nullFactory.skin.RegisterControlFactory(L"MyNull", CreateNothing, nullptr);
    EXPECT_FALSE(nullFactory.Load(folder.Folder()));
    // The null result is reported as "Internal error" with the tag name, not as success or "No
    // error".
    EXPECT_STREQ(nullFactory.Error(), L"Internal error Line:5 Col:1 (MyNull)");

    SkinFolder plain;
    ASSERT_TRUE(plain.Write(L"skin.xml", SkinDocument("<Static/>\n")));
    RecordingCallback refuse;
    // The recording callback answers the init question with a refusal.
    refuse.allowInit = false;
    XSkinSettings settings;
    settings.callback = &refuse;
    LoadedSkin refused;
    EXPECT_FALSE(refused.Load(plain.Folder(), L"skin.xml", settings));
    // A refused init fails the load at Line:0 Col:0 with no document named, yet the skin stays
    // loaded with its controls built.
    EXPECT_STREQ(refused.Error(), L"Error At XScript caller Line:0 Col:0");
    EXPECT_TRUE(refused.skin.loaded);
    EXPECT_EQ(refused.skin.children.size(), 2u);   // the Static and the tooltip's static

    LoadedSkin twice;
    ASSERT_TRUE(twice.Load(plain.Folder()));
    // A successful load leaves this text, not an empty string.
    EXPECT_STREQ(twice.Error(), L"No error Line:0 Col:0");
    EXPECT_FALSE(twice.Load(plain.Folder()));
    // Loading into a skin that already holds a document is refused and names the document.
    // Clear(false) below makes the same skin loadable again.
    EXPECT_STREQ(twice.Error(), L"Invalid parameter Line:0 Col:0 (skin.xml)");
    twice.skin.Clear(false);
    EXPECT_TRUE(twice.Load(plain.Folder()));
}

const wchar_t* const kTreeDocument = L"skin.xml";

// The main document refers to "panel/panel.xml" with a forward slash, while the file is written as
// "panel\\panel.xml", so both separators must reach the same file. The child reuses the ID name
// LIST, which is allowed because it has its own name table. The Static with MAC="1" is left out
// together with its unknown Foo child and raises no error. The one with MAC="true" is kept.
Files TreeFiles() {
    return {
        {L"skin.xml",
         SkinDocument("<Static Name=\"title\" ID=\"TITLE\" Command=\"CMD_HIDE\">\n"
                      "  <Button Name=\"close\" ID=\"IDCLOSE\"/>\n"
                      "</Static>\n"
                      "<MyList Name=\"list\" ID=\"LIST\">\n"
                      "  <Data Text=\"one\"/><Data Text=\"two\"/>\n"
                      "</MyList>\n"
                      "<ChildSkin Name=\"panel\" ID=\"PANEL\" File=\"panel/panel.xml\">\n"
                      "  <Static Name=\"under\"/>\n"
                      "</ChildSkin>\n"
                      "<Static Name=\"mac\" MAC=\"1\"><Foo/></Static>\n"
                      "<Static Name=\"notmac\" MAC=\"true\"/>\n")},
        {L"panel\\panel.xml",
         SkinDocument("<GroupBox Name=\"box\" ID=\"BOX\">\n"
                      "  <MyList Name=\"inner\" ID=\"LIST\"><Static Name=\"item\"/></MyList>\n"
                      "</GroupBox>\n")},
    };
}

// One line per control in document order: depth, tag, name and a number. Controls written inside
// the ChildSkin tag (under) follow the child document's own controls. mac is absent, and the
// tooltip's static comes last.
const std::vector<std::wstring> kExpectedTree = {
    L"0 XSkin ROOT 0",
    L"1 Static title 63001",
    L"2 Button close 8",
    L"1 MyList list 63003",
    L"1 ChildSkin panel 63003",
    L"2 GroupBox box 63001",
    L"3 MyList inner 63002",
    L"4 Static item 0",
    L"2 Static under 0",
    L"1 Static notmac 0",
    L"1 Static ToolTip -1",
};

// Shared checks for the tree built by TreeFiles, whether it comes from a folder or an archive.
// factoryCalls is the counter that CreateHostList raised.
void CheckTree(XXSkin& skin, int factoryCalls) {
    EXPECT_EQ(TreeLines(&skin), kExpectedTree);
    EXPECT_EQ(factoryCalls, 2);
    // Looked up in the main skin's names, so this is the top-level list with its two Data
    // elements.
    AControlBase* list = skin.GetControl(L"LIST");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<HostList*>(list)->items, 2);
    EXPECT_EQ(list->parent, &skin);
    EXPECT_EQ(skin.GetControl(L"IDCLOSE")->parent, skin.GetControl(L"TITLE"));
    AControlBase* panel = skin.GetControl(L"PANEL");
    ASSERT_NE(panel, nullptr);
    // The ChildSkin control is itself a skin object.
    auto* child = static_cast<XXSkin*>(panel);
    EXPECT_TRUE(child->isChildSkin);
    EXPECT_EQ(child->parentSkin, &skin);
    // A child skin links to its parent skin through parentSkin and keeps a null parent.
    EXPECT_EQ(child->parent, nullptr);
    // The child's names are its own: its LIST is not the parent's.
    ASSERT_NE(child->GetControl(L"LIST"), nullptr);
    EXPECT_NE(child->GetControl(L"LIST"), list);
    // A parent is told of every control built inside it.
    const auto* inner = static_cast<HostList*>(child->GetControl(L"LIST"));
    ASSERT_EQ(inner->attached.size(), 1u);
    EXPECT_EQ(inner->attached[0]->name, L"item");
    EXPECT_EQ(inner->attached[0]->parent, inner);
    EXPECT_EQ(child->GetControl(L"BOX")->parent, child);
    // Names defined only in the child document cannot be found from the parent skin.
    EXPECT_EQ(skin.GetControl(L"BOX"), nullptr);
    // The root has no command. TITLE's Command name CMD_HIDE got its own generated number, one
    // after the number given to TITLE.
    EXPECT_EQ(skin.command, 0);
    EXPECT_EQ(skin.GetControl(L"TITLE")->command, 63002);
    // Every built control holds one reference for its parent and one for its layout node.
    EXPECT_EQ(list->refCount.load(), 2);
    // The layout node points back at the control it places.
    EXPECT_EQ(list->alignNode->target, list);
}

// The same documents loaded from a folder and from an archive must produce identical trees.
TEST(SkinLoad, FolderAndArchiveGiveTheSameTree) {
    SkinFolder folder;
    for (const auto& file : TreeFiles()) ASSERT_TRUE(folder.Write(file.first, file.second));
    int calls = 0;
    LoadedSkin fromFolder;
    fromFolder.skin.RegisterControlFactory(L"MyList", CreateHostList, &calls);
    ASSERT_TRUE(fromFolder.Load(folder.Folder())) << fromFolder.Error().GetString();
    CheckTree(fromFolder.skin, calls);

    SkinFolder archiveFolder;
    // The archive stores the child document as "Panel/Panel.XML", while the main document asks for
    // "panel/panel.xml". The tree must still match, so member lookup ignores letter case. Each
    // call to TreeFiles builds a fresh map, and operator[] reads from it.
    ASSERT_TRUE(archiveFolder.WriteZip(L"skin.zip", {{"skin.xml", TreeFiles()[L"skin.xml"]},
                                                     {"Panel/Panel.XML", TreeFiles()[L"panel\\panel.xml"]}}));
    // Reset so CheckTree again counts exactly the factory calls of this load.
    calls = 0;
    LoadedSkin fromZip;
    fromZip.skin.RegisterControlFactory(L"MyList", CreateHostList, &calls);
    ASSERT_TRUE(fromZip.Load(archiveFolder.Path(L"skin.zip"))) << fromZip.Error().GetString();
    CheckTree(fromZip.skin, calls);
    EXPECT_EQ(fromZip.skin.fileMan->isArchive, 1);
    // The archive view stays open after a load unless the settings say otherwise, as
    // ArchiveClosedAfterLoadWhenAsked shows.
    EXPECT_NE(fromZip.skin.fileMan->zip.view, nullptr);   // kept open by default
}

TEST(SkinLoad, ClearBringsBackTheStandardIdsAndDropsFactories) {
    // A skin that has never loaded already knows the six standard names below.
    XXSkin fresh;
    const struct {
        const wchar_t* name;
        int32_t number;
    } standard[] = {{L"IDOK", 1}, {L"IDCANCEL", 2}, {L"IDYES", 6}, {L"IDNO", 7}, {L"IDCLOSE", 8}, {L"IDRETRY", 4}};
    for (const auto& s : standard) {
        int32_t number = 0;
        EXPECT_TRUE(fresh.idTable->FindId(s.name, number));
        EXPECT_EQ(number, s.number);
    }
    EXPECT_EQ(fresh.idTable->names.size(), 6u);

    SkinFolder folder;
    for (const auto& file : TreeFiles()) ASSERT_TRUE(folder.Write(file.first, file.second));
    LoadedSkin loaded;
    // The first registration of a tag succeeds.
    EXPECT_TRUE(loaded.skin.RegisterControlFactory(L"MyList", CreateHostList, nullptr));
    // A second registration under the same tag returns false and leaves CreateHostList in place,
    // so the load below still builds HostList controls.
    EXPECT_FALSE(loaded.skin.RegisterControlFactory(L"MyList", CreateNothing, nullptr));
    ASSERT_TRUE(loaded.Load(folder.Folder()));
    // Names that the document uses without an ID file are added to the table during the load.
    EXPECT_GT(loaded.skin.idTable->names.size(), 6u);
    loaded.skin.Clear(false);
    // After Clear, only the six standard names remain, with their numbers.
    EXPECT_EQ(loaded.skin.idTable->names.size(), 6u);
    int32_t number = 0;
    EXPECT_TRUE(loaded.skin.idTable->FindId(L"IDRETRY", number));
    EXPECT_EQ(number, 4);
    EXPECT_TRUE(loaded.skin.children.empty());
    EXPECT_EQ(loaded.skin.messageWindow, nullptr);
    EXPECT_FALSE(loaded.skin.loaded);
    EXPECT_EQ(loaded.skin.GetControl(L"TITLE"), nullptr);
    // The factories went with the clear: the host tag is unknown now.
    EXPECT_FALSE(loaded.Load(folder.Folder()));
    // With the factory gone, MyList is an unknown tag. The code and the attribute identify it.
    EXPECT_EQ(loaded.skin.lastError.code, 0x0BADB203u);
    EXPECT_EQ(loaded.skin.lastError.attribute, L"MyList");
}

TEST(SkinLoad, FileNameSubFolders) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Static Name=\"top\"/>\n")));
    ASSERT_TRUE(folder.Write(L"sub\\skin.xml", SkinDocument("<Static Name=\"sub\"/>\n")));
    const struct {
        const wchar_t* file;
        const wchar_t* name;
    } cases[] = {{L"sub\\skin.xml", L"sub"}, {L"a/skin.xml", L"top"}, {L"a|skin.xml", L"top"},
                 {L"skin.xml", L"top"}};
    for (const auto& c : cases) {
        LoadedSkin loaded;
        ASSERT_TRUE(loaded.Load(folder.Folder(), c.file)) << loaded.Error().GetString();
        // A loaded skin has the body's controls plus the tooltip's static, here one of each.
        ASSERT_EQ(loaded.skin.children.size(), 2u);   // and the tooltip's static
        EXPECT_EQ(loaded.skin.children[0]->name, c.name) << c.file;
    }
}

TEST(SkinLoad, HeadWindowSizeAndFitToChildren) {
    SkinFolder folder;
    // Head settings: a fixed width with a fitted height, tooltip options, alpha transition, a
    // debug flag and the default font.
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Static Align=\"top\" Height=\"48\"/>\n<Static/>\n",
                                                       "<WindowSize Width=\"200\" Height=\"fit2child\"/>"
                                                       "<Style TooltipStyle=\"hide\" TooltipPosition=\"left\" "
                                                       "TooltipColor=\"#102030\" AlphaTransition=\"0\" "
                                                       "AlphaTransitionSpeed=\"64\" Debug=\"true\"/>"
                                                       "<DefaultFont FontFace=\"Liberation Sans\" FontSize=\"11.5\" "
                                                       "FontWeight=\"bold\" FontColor=\"red\"/>")));
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder())) << loaded.Error().GetString();
    RECT window{};
    GetWindowRect(loaded.host, &window);
    EXPECT_EQ(window.right - window.left, 200);
    // The window height fits the body: 48 is the height of the top-docked Static, and the second
    // Static adds nothing.
    EXPECT_EQ(window.bottom - window.top, 48);
    EXPECT_TRUE(loaded.skin.fitToChildren);
    EXPECT_EQ(loaded.skin.headWidth, 200);
    // The stored head height is 100, not the fitted 48 used for the window.
    EXPECT_EQ(loaded.skin.headHeight, 100);
    EXPECT_EQ(loaded.skin.tooltipOptions.style, 2);
    EXPECT_EQ(loaded.skin.tooltipOptions.position, 2);
    // "#102030" is stored with its bytes reversed, so red is in the low byte: 0x302010.
    EXPECT_EQ(loaded.skin.tooltipOptions.colour, 0x302010u);
    EXPECT_EQ(loaded.skin.skinSettings.alphaTransition, 0);
    EXPECT_EQ(loaded.skin.skinSettings.alphaTransitionSpeed, 64);
    EXPECT_EQ(loaded.skin.debugFlag, 1);
    EXPECT_STREQ(loaded.skin.defaultFont.face, L"Liberation Sans");
    EXPECT_FLOAT_EQ(loaded.skin.defaultFont.size, 11.5f);
    EXPECT_EQ(loaded.skin.defaultFont.bold, 1);
    // The colour name "red" gives 0xFF, the same low-byte red as above.
    EXPECT_EQ(loaded.skin.defaultFont.colour, 0xFFu);

    SkinFolder sized;
    ASSERT_TRUE(sized.Write(L"skin.xml", SkinDocument("", "<WindowSize Width=\"100\" Height=\"60\"/>"
                                                          "<DefaultFont FontFace=\"Other\"/>")));
    LoadedSkin at144;
    XSkinSettings settings;
    // 144 dpi scales head sizes by 144 / 96 = 1.5.
    settings.dpi = 144;
    ASSERT_TRUE(at144.Load(sized.Folder(), L"skin.xml", settings));
    GetWindowRect(at144.host, &window);
    // 100 by 60 at 1.5 gives a 150 by 90 window.
    EXPECT_EQ(window.right - window.left, 150);
    EXPECT_EQ(window.bottom - window.top, 90);
    // No FontSize is given, and the expected default at this dpi is 9.0.
    EXPECT_FLOAT_EQ(at144.skin.defaultFont.size, 9.0f);
    // A numeric Height does not set fitting to the children.
    EXPECT_FALSE(at144.skin.fitToChildren);
}

// In dark mode an attribute with a D suffix takes the place of the plain one. Controls without the
// D variant keep their plain value.
TEST(SkinLoad, DarkModeReadsTheDarkVariantFirst) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Static Name=\"light\" NameD=\"dark\"/>\n"
                                                       "<Static Name=\"only\"/>\n"
                                                       "<Static Align=\"fixed\" AlignD=\"client\"/>\n")));
    XSkinSettings dark;
    dark.darkMode = true;
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", dark));
    EXPECT_EQ(loaded.skin.children[0]->name, L"dark");
    EXPECT_EQ(loaded.skin.children[1]->name, L"only");
    EXPECT_EQ(loaded.skin.children[2]->alignNode->spec.mode, XALIGN_CLIENT);

    LoadedSkin light;
    ASSERT_TRUE(light.Load(folder.Folder()));
    EXPECT_EQ(light.skin.children[0]->name, L"light");
    EXPECT_EQ(light.skin.children[2]->alignNode->spec.mode, XALIGN_FIXED);
}

TEST(SkinLoad, ControlIdFileFromTheSkinAndFromDisk) {
    SkinFolder folder;
    // One "#define NAME number" per line, with CRLF line ends here. ScriptsRunWithTheControlNames
    // uses LF.
    ASSERT_TRUE(folder.Write(L"ids.h", "#define OK_BUTTON 1001\r\n#define HIDE 1002\r\n"));
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Button ID=\"OK_BUTTON\" Command=\"HIDE\" "
                                                       "CommandR=\"CMD_MENU\" Link=\"OK_BUTTON\"/>\n")));
    // The ID file is named both relative to the skin folder and by a full disk path. Each form
    // must give the same result.
    for (const std::wstring& idFile : std::vector<std::wstring>{L"ids.h", folder.Path(L"ids.h")}) {
        LoadedSkin loaded;
        ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", XSkinSettings(), idFile))
            << loaded.Error().GetString();
        AControlBase* button = loaded.skin.GetControl(L"OK_BUTTON");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->id, 1001);
        EXPECT_EQ(button->command, 1002);
        // CMD_MENU is not in ids.h, so it is given a generated number. It is the first such name,
        // so it gets 63001.
        EXPECT_EQ(button->commandR, 63001);
        // Link is resolved through the same names as ID, so it gives 1001.
        EXPECT_EQ(button->link, 1001);
        // FindName maps a number back to its name and is dereferenced for the text.
        EXPECT_STREQ(*loaded.skin.idTable->FindName(63001), L"CMD_MENU");
    }
}

// The init question is asked once for every document loaded, child skins included, after
// the document's scripts ran.
TEST(SkinLoad, InitQuestionPerDocument) {
    SkinFolder folder;
    // The same child document is named twice, so two child skins are loaded.
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<ChildSkin File=\"c.xml\"/><ChildSkin File=\"c.xml\"/>\n")));
    ASSERT_TRUE(folder.Write(L"c.xml", SkinDocument("<Static/>\n")));
    RecordingCallback callback;
    XSkinSettings settings;
    settings.callback = &callback;
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", settings));
    // One question for the main document and one for each of the two child skins.
    EXPECT_EQ(callback.initQuestions, 3);
}

TEST(SkinLoad, ArchiveClosedAfterLoadWhenAsked) {
    SkinFolder folder;
    ASSERT_TRUE(folder.WriteZip(L"skin.zip", {{"skin.xml", SkinDocument("<ChildSkin File=\"c.xml\"/>\n")},
                                              {"c.xml", SkinDocument("<Static/>\n")}}));
    XSkinSettings settings;
    // Asks for the archive to be closed once loading ends.
    settings.keepArchiveOpen = 0;
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Path(L"skin.zip"), L"skin.xml", settings)) << loaded.Error().GetString();
    // The view is gone after loading, even though a child document was read from the archive
    // during the load.
    EXPECT_EQ(loaded.skin.fileMan->zip.view, nullptr);
    EXPECT_EQ(loaded.skin.fileMan->isArchive, 1);
    XBuffer bytes;
    // With the view closed, members can no longer be read, although the file manager still marks
    // the source as an archive.
    EXPECT_FALSE(loaded.skin.fileMan->ReadFile(L"c.xml", bytes, 0));
}

TEST(SkinLoad, LanguageTextsAndKeys) {
    // Language data in one SKIN section. The TIP value holds a backslash n escape.
    static const char kLanguage[] = "[SKIN]\n$TITLE=Hello\nOK_BUTTON=Okay\n$TIP=Line one\\nLine two\n";
    // Loads into the process-wide language manager, so the cache must be cleared before the test
    // ends.
    ASSERT_EQ(XLangManager::Instance().Load(kLanguage, sizeof kLanguage - 1, "", 0), 1);
    SkinFolder folder;
    // "$KEY" looks up KEY. A lone "$" looks up the control's ID name. Text that does not begin
    // with "$" is taken as written.
    ASSERT_TRUE(folder.Write(L"skin.xml",
                             SkinDocument("<Static Name=\"a\" Text=\"$TITLE\"/>\n"
                                          "<Static Name=\"b\" ID=\"OK_BUTTON\" Text=\"$\"/>\n"
                                          "<Static Name=\"c\" Text=\"$\"/>\n"
                                          "<Static Name=\"d\" ID=\"NOKEY\" Text=\"$\"/>\n"
                                          "<Static Name=\"e\" Text=\"plain $TITLE\"/>\n"
                                          "<Static Name=\"f\" Tooltip=\"$TIP\"/>\n"
                                          "<Static Name=\"g\" Tooltip=\"a\\nb\"/>\n")));
    LoadedSkin loaded;
    const bool ok = loaded.Load(folder.Folder());
    std::vector<std::wstring> texts;
    // Texts are collected before the cache is cleared, so ClearCache runs even when the load fails
    // and the ASSERT below stops the test.
    if (ok)
        for (AControlBase* control : loaded.skin.children)
            texts.push_back(control->GetText().ToStd() + L"|" + control->tooltip.ToStd());
    XLangManager::Instance().ClearCache();
    ASSERT_TRUE(ok) << loaded.Error().GetString();
    const std::vector<std::wstring> expected = {
        L"Hello|", L"Okay|", L"|", L"$|", L"plain $TITLE|", L"|Line one\nLine two", L"|a\nb",
        L"tooltip|",   // the tooltip's static
    };
    EXPECT_EQ(texts, expected);
}

TEST(SkinObject, SmallOperations) {
    // B has an empty value in SKIN and a non-empty one in EXTRA.
    static const char kLanguage[] = "[SKIN]\nA=from skin\nB=\n[EXTRA]\nB=from extra\n";
    ASSERT_EQ(XLangManager::Instance().Load(kLanguage, sizeof kLanguage - 1, "", 0), 1);
    XXSkin skin;
    // Without a second section, the empty B in SKIN gives an empty text.
    const XString a = skin.GetLangText(L"A"), b = skin.GetLangText(L"B");
    skin.skinSettings.secondSection = L"EXTRA";
    // With EXTRA as the second section, the empty B in SKIN falls through to EXTRA's value.
    const XString b2 = skin.GetLangText(L"B");
    XLangManager::Instance().ClearCache();
    EXPECT_EQ(a, L"from skin");
    EXPECT_EQ(b, L"");
    EXPECT_EQ(b2, L"from extra");
    // IDOK is a standard name, but no control carries it, so the lookup gives null.
    EXPECT_EQ(skin.GetControl(L"IDOK"), nullptr);   // a name without a control

    SkinFolder folder;
    // A Data element directly in Body builds no control. Only the Static and the tooltip's static
    // result.
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Data/>\n<Static ID=\"S\" Text=\"t\"/>\n")));
    XSkinSettings settings;
    settings.fontEngine = 1;
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", settings)) << loaded.Error().GetString();
    // The requested font engine 1 is stored as 0 after the load.
    EXPECT_EQ(loaded.skin.skinSettings.fontEngine, 0);
    EXPECT_EQ(loaded.skin.children.size(), 2u);   // and the tooltip's static
    AControlBase* control = loaded.skin.GetControl(L"S");
    ASSERT_NE(control, nullptr);
    loaded.skin.EnableControl(L"S", false);
    EXPECT_EQ(control->enabled, 0);
    // An unknown name is ignored. The test only requires that nothing fails.
    loaded.skin.EnableControl(L"nobody", false);
    // Takes the control's number, not its name, and writes the colour into the text part's
    // description.
    loaded.skin.SetTextHoverColor(control->id, 0x123456);
    EXPECT_EQ(control->text->desc.colour, 0x123456u);
    // The cached answer must be stable across calls.
    EXPECT_EQ(IsWindows10Cached(), IsWindows10Cached());
}

// at() throws on a missing child instead of reading past the list, so a short tree fails the test
// cleanly.
const XAlignSpec& SpecOf(LoadedSkin& loaded, size_t i) { return loaded.skin.children.at(i)->alignNode->spec; }

TEST(SkinLayoutAttributes, ReadIntoTheDescription) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument(
        "<Static/>\n"
        "<Static Align=\"left\" Width=\"fit2text\" Height=\"fit2child\" Margin=\"1,2,3,4\"/>\n"
        "<Static Align=\"righttop\" Width=\"50%\" Height=\"fit2parent\" MinWidth=\"10\" MaxHeight=\"-20\" "
        "Padding=\"4,3,2,1\" Show=\"0\" HideWhenSmall=\"true\" FixedSize=\"1\"/>\n"
        "<Static Align=\"fixed\" Position=\"10,20,30\" Left=\"7\"/>\n"
        "<Static Align=\"stack\" Width=\"12.7\" Height=\"-10\" TextMargin=\"1,1,1,1\" TextPadding=\"2\"/>\n")));
    XSkinSettings settings;
    // All lengths below are scaled by 144 / 96 = 1.5, except percentages and the default maximum.
    settings.dpi = 144;
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", settings)) << loaded.Error().GetString();

    const XAlignSpec& plain = SpecOf(loaded, 0);
    EXPECT_EQ(plain.mode, XALIGN_TOP);
    // A Static with no Align gets the top mode. Its unset sizes and offsets read as 0.
    EXPECT_EQ(plain.width, 0.0f);   // unset sizes and offsets become 0 once built
    EXPECT_EQ(plain.left, 0.0f);
    // The default maximum stays 65535 even at 1.5 scale.
    EXPECT_EQ(plain.maxWidth, 65535.0f);

    const XAlignSpec& fitted = SpecOf(loaded, 1);
    EXPECT_EQ(fitted.mode, XALIGN_LEFT);
    EXPECT_TRUE(fitted.fitTextWidth);
    EXPECT_TRUE(fitted.fitChildHeight);
    // Margin "1,2,3,4" is read as top, right, bottom, left: 1 becomes 1.5 at the top, 2 becomes 3
    // on the right, 3 becomes 4.5 at the bottom and 4 becomes 6 on the left.
    EXPECT_FLOAT_EQ(fitted.margin.top, 1.5f);
    EXPECT_FLOAT_EQ(fitted.margin.right, 3.0f);
    EXPECT_FLOAT_EQ(fitted.margin.bottom, 4.5f);
    EXPECT_FLOAT_EQ(fitted.margin.left, 6.0f);

    const XAlignSpec& corner = SpecOf(loaded, 2);
    EXPECT_EQ(corner.mode, XALIGN_RIGHTTOP);
    EXPECT_TRUE(corner.widthPercent);
    EXPECT_FLOAT_EQ(corner.width, 50.0f);   // percentages are not scaled
    EXPECT_TRUE(corner.fitParentHeight);
    EXPECT_FLOAT_EQ(corner.minWidth, 15.0f);
    // Negative limits are scaled too: -20 becomes -30.
    EXPECT_FLOAT_EQ(corner.maxHeight, -30.0f);
    // Padding "4,3,2,1" in the same order: the left value 1 gives 1.5 and the top value 4 gives 6.
    EXPECT_FLOAT_EQ(corner.padding.left, 1.5f);
    EXPECT_FLOAT_EQ(corner.padding.top, 6.0f);
    EXPECT_EQ(corner.show, 0);
    EXPECT_EQ(corner.hideWhenSmall, 1);
    EXPECT_EQ(corner.fixedSize, 1);

    // Position after Left: its three numbers replace Left, Top and Width; Height keeps -1 scaled.
    const XAlignSpec& fixed = SpecOf(loaded, 3);
    EXPECT_EQ(fixed.mode, XALIGN_FIXED);
    // Position "10,20,30" gives left 15, top 30 and width 45. The Left="7" that came before it is
    // overwritten.
    EXPECT_FLOAT_EQ(fixed.left, 15.0f);
    EXPECT_FLOAT_EQ(fixed.top, 30.0f);
    EXPECT_FLOAT_EQ(fixed.width, 45.0f);
    EXPECT_FLOAT_EQ(fixed.height, -1.5f);

    const XAlignSpec& stacked = SpecOf(loaded, 4);
    EXPECT_EQ(stacked.mode, XALIGN_STACK);
    // "12.7" keeps 12, and 12 times 1.5 gives 18.
    EXPECT_FLOAT_EQ(stacked.width, 18.0f);   // the integer part, scaled
    EXPECT_FLOAT_EQ(stacked.height, -15.0f);
    EXPECT_FLOAT_EQ(stacked.textMargin.left, 1.5f);
    // A single TextPadding number fills only the top: 2 becomes 3, and the right stays 0.
    EXPECT_FLOAT_EQ(stacked.textPadding.top, 3.0f);
    EXPECT_FLOAT_EQ(stacked.textPadding.right, 0.0f);
}

TEST(SkinLayoutAttributes, RightToLeftMirrors) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument(
        "<Static Align=\"left\" Margin=\"1,2,3,4\"/>\n"
        "<Static Align=\"left\" AlignRTL=\"lefttop\"/>\n"
        "<Static AlignRTL=\"left\"/>\n"
        "<Static Align=\"client\" AlignRTL=\"bogus\"/>\n")));
    // Right-to-left at the default dpi, so no scaling applies.
    XSkinSettings rtl;
    rtl.rightToLeft = true;
    LoadedSkin loaded;
    EXPECT_FALSE(loaded.Load(folder.Folder(), L"skin.xml", rtl));
    EXPECT_STREQ(loaded.Error(), L"The property value of the Align property is invalid. Line:7 Col:1 (skin.xml) (bogus)");
    ASSERT_EQ(loaded.skin.children.size(), 3u);
    // Left becomes right. The margins "1,2,3,4" swap their sides: the right value 2 moves to the
    // left and the left value 4 moves to the right.
    EXPECT_EQ(SpecOf(loaded, 0).mode, XALIGN_RIGHT);
    EXPECT_FLOAT_EQ(SpecOf(loaded, 0).margin.left, 2.0f);
    EXPECT_FLOAT_EQ(SpecOf(loaded, 0).margin.right, 4.0f);
    // When AlignRTL is present alongside Align, it is used and mirrored too: lefttop gives
    // righttop.
    EXPECT_EQ(SpecOf(loaded, 1).mode, XALIGN_RIGHTTOP);
    // With no Align, AlignRTL alone leaves the default top mode.
    EXPECT_EQ(SpecOf(loaded, 2).mode, XALIGN_TOP);
}

TEST(SkinLoad, FramelessHostWindow) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("")));
    XSkinSettings settings;
    settings.frameless = 1;
    LoadedSkin loaded;
    // Adds styles to the host before the load, to show which ones survive it.
    SetWindowLongW(loaded.host, GWL_STYLE, GetWindowLongW(loaded.host, GWL_STYLE) | WS_CLIPCHILDREN | WS_BORDER);
    ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", settings));
    const LONG style = GetWindowLongW(loaded.host, GWL_STYLE);
    // Frameless loading must set all four of these style bits on the host.
    EXPECT_EQ(style & (WS_POPUP | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              LONG(WS_POPUP | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(style & WS_CLIPCHILDREN);   // kept from the window
}

TEST(SkinLoad, CommandNameWithoutIdFile) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Button Command=\"CMD_HIDE\"/>\n")));
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder()));
    const int32_t command = loaded.skin.children[0]->command;
    // With no ID file, CMD_HIDE is the first generated name and gets 63001.
    EXPECT_EQ(command, 63001);
    EXPECT_STREQ(*loaded.skin.idTable->FindName(command), L"CMD_HIDE");
}

TEST(SkinLoad, ScriptsRunWithTheControlNames) {
    SkinFolder folder;
    // Run as a script file. It must see OK_BUTTON from ids.h, so fromFile is 1001 + 1 = 1002.
    ASSERT_TRUE(folder.Write(L"init.xs", "int fromFile = OK_BUTTON + 1;"));
    ASSERT_TRUE(folder.Write(L"ids.h", "#define OK_BUTTON 1001\n"));
    ASSERT_TRUE(folder.Write(L"skin.xml",
                             "<XSkin><Head/><Body><Button ID=\"OK_BUTTON\"/></Body>\n"
                             "<script src=\"init.xs\"/>\n"
                             "<?script int viaInstruction = IDOK + TRUE + SKINEVENT_ONINIT; ?>\n"
                             "</XSkin>"));
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", XSkinSettings(), L"ids.h"))
        << loaded.Error().GetString();
    // The processing instruction ran first; both see the names.
    EXPECT_TRUE(loaded.skin.DoScript(L"if (fromFile != 1002) { undefinedCall(); }"));
    EXPECT_TRUE(loaded.skin.DoScript(L"if (viaInstruction != 4) { undefinedCall(); }"));
    // An undefined call fails DoScript and sets the script error code.
    EXPECT_FALSE(loaded.skin.DoScript(L"undefinedCall();"));
    EXPECT_EQ(loaded.skin.lastError.code, 0x0BADB400u);
}

}  // namespace

TEST(SkinLayoutAttributes, HugeTextMarginsSaturateInFittingAndPainting) {
    struct Case {
        const char* attributes;
        float width, height;   // of the fitted size value; 0 where the size is not fitted
    } cases[] = {
        {"Width=\"fit2text\" Height=\"fit2text\" TextMargin=\"3e9,3e9,3e9,3e9\"", 1073741824.0f, 1073741824.0f},
        {"Width=\"fit2text\" TextMargin=\"-3e9,-3e9,-3e9,-3e9\" TextPadding=\"-3e9\"", -1073741824.0f, 0.0f},
        {"Width=\"3e9\" Height=\"fit2text\" TextPadding=\"1e30\"", 0.0f, 0.0f},
        {"Width=\"3e9\" Height=\"fit2text\" TextMargin=\"nan\"", 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SkinFolder folder;
        ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument(std::string("<Static Text=\"t\" ") + c.attributes + "/>\n")));
        LoadedSkin loaded;
        XSkinSettings settings;
        ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", settings)) << loaded.Error().GetString();
        loaded.skin.UpdateLayout();   // no trap on any of them, laid out or painted
        loaded.skin.RedrawAll();
        const XAlignSpec& spec = SpecOf(loaded, 0);
        // A 0 entry skips the check. The saturated values are exact powers of two, so an exact
        // float comparison is safe.
        if (c.width != 0.0f) {
            EXPECT_EQ(spec.width, c.width) << c.attributes;
        }
        if (c.height != 0.0f) {
            EXPECT_EQ(spec.height, c.height) << c.attributes;
        }
    }
}
