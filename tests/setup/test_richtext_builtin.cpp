// "LoadRTF@is": a rich-text file of the package streamed into the skin's RichEdit window, and
// the trace line of a file that cannot be read.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "setup/builtins.h"
#include "setup/hooks.h"
#include "skin/controls/nativewindow.h"
#include "skin/idtable.h"
#include "tests/setup/boxes.h"
#include "tests/setup/builtin_call.h"
#include "tests/setup/process_util.h"
#include "tests/setup/setup_window_util.h"
#include "tests/support/test_window.h"

namespace {

TEST(RichTextBuiltin, PackageFileIsStreamedIntoTheRichEditWindow) {
    // The real dispatcher is installed for this test; the previous one is restored at the end.
    const SetupBuiltinFunction previous = SetSetupBuiltinFunction(DispatchSetupBuiltin);
    BoxRecorder boxes;
    TestTempDir dir;
    SetupFolder folder = DefaultSetupFolder();
    // The skin holds one RichEdit20W child window, registered under the identifier LICENSE_TEXT,
    // which fills the client area.
    folder.files[L"skin.xml"] =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XSkin>\n<Head><WindowSize Width=\"300\" Height=\"200\"/></Head>\n"
        "<Body>\n<Window Name=\"LICENSE\" ID=\"LICENSE_TEXT\" WindowClass=\"RichEdit20W\" "
        "WindowStyle=\"WS_CHILD,WS_VISIBLE,ES_MULTILINE,ES_READONLY\" Align=\"client\"/>\n"
        "</Body>\n</XSkin>\n";
    CreateDirectoryW(dir.Path(L"texts").c_str(), nullptr);
    folder.files[L"texts\\license.rtf"] = "{\\rtf1\\ansi Hello {\\b bold} world\\par}";
    std::unique_ptr<CMainWnd> main = MakeFolderSetup(dir, folder);
    ASSERT_TRUE(main->Init());
    int32_t id = 0;
    // The identifier is resolved through the skin's id table. The control must be an XWindow with
    // a live handle, because the text is read from that handle.
    ASSERT_TRUE(main->skin.idTable && main->skin.idTable->Lookup(XString(L"LICENSE_TEXT"), id));
    auto* hosted = dynamic_cast<XWindow*>(main->skin.idTable->GetControl(id));
    ASSERT_TRUE(hosted && hosted->window);

    TraceLines trace;
    // The built-in takes the control identifier and a package-relative path with forward slashes.
    // It gives no value, and a successful load writes no trace line.
    auto outcome = CallBuiltin(*main, L"LoadRTF@is", {int(id), std::wstring(L"texts/license.rtf")});
    EXPECT_TRUE(outcome->handled);
    EXPECT_TRUE(outcome->IsUnset());
    wchar_t text[256] = {};
    GetWindowTextW(hosted->window, text, 256);
    // Only the first 16 characters are compared: the plain text of the RTF with its bold group
    // flattened. Whatever follows, such as the paragraph end, is ignored.
    EXPECT_EQ(std::wstring(text).substr(0, 16), L"Hello bold world");
    EXPECT_TRUE(trace.Starting(L"LoadRTF").empty());

    // No control of that identifier: nothing to fill, no failure.
    EXPECT_TRUE(CallBuiltin(*main, L"LoadRTF@is", {4242, std::wstring(L"texts/license.rtf")})->handled);
    EXPECT_TRUE(trace.Starting(L"LoadRTF").empty());

    // A file that cannot be read is still handled, but it leaves exactly one trace line, with the
    // path in backslash form and ==FALSE.
    EXPECT_TRUE(CallBuiltin(*main, L"LoadRTF@is", {int(id), std::wstring(L"texts/missing.rtf")})->handled);
    EXPECT_EQ(trace.Starting(L"LoadRTF"), std::vector<std::wstring>{L"LoadRTF(texts\\missing.rtf);==FALSE"});
    // The window is destroyed before the setup folder is left and the previous dispatcher is
    // restored.
    main.reset();
    LeaveSetupFolder();
    SetSetupBuiltinFunction(previous);
}

}  // namespace
