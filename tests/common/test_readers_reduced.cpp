// The uninstaller's reduced build of the readers: its texts live under [INSTALLER] and the setup
// engine's options take effect.
#include "common/lang.h"
#include "common/xml.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The same key appears in two sections so that each test can tell which section was read.
constexpr const char* kSetupTexts =
    "[INSTALLER]\r\n"
    "TEXT_WELCOME = Welcome to ${APPNAME} ${APPVERSION}[br]Click ${str1}.\r\n"
    "[TEXT]\r\n"
    "TEXT_WELCOME = launcher text\r\n";

struct ManagerScope {
    ManagerScope() { Reset(); }
    ~ManagerScope() { Reset(); }
    // The manager is a shared singleton, so fonts and options are reset before and after each test
    // to keep settings from leaking between tests.
    static void Reset() {
        XLangManager::Instance().FreeFonts();
        XLangManager::Instance().options = XLangOptions();
    }
};

}  // namespace

TEST(ReducedLang, TextWithArgumentReadsTheInstallerSection) {
    ManagerScope scope;
    XLangManager& m = XLangManager::Instance();
    m.options.replaceBr = 1;
    m.options.appName = L"Tovikdock";
    m.options.appVersion = L"1.0.0.0";
    ASSERT_EQ(m.Load(kSetupTexts, strlen(kSetupTexts), nullptr, 0), 1);
    // With the options set, the name and version placeholders are filled in, [br] becomes a
    // newline, and ${str1} takes the argument.
    EXPECT_EQ(GetTextWithArg(L"TEXT_WELCOME", L"Next"), L"Welcome to Tovikdock 1.0.0.0\nClick Next.");
    EXPECT_STREQ(m.GetText(L"TEXT_WELCOME", L"TEXT"), L"launcher text");
}

TEST(ReducedLang, OptionsOffLeavePlaceholders) {
    ManagerScope scope;
    XLangManager& m = XLangManager::Instance();
    ASSERT_EQ(m.Load(nullptr, 0, kSetupTexts, strlen(kSetupTexts)), 1);
    // With default options, the name, version and [br] placeholders stay as written, but ${str1}
    // is still replaced by the argument.
    EXPECT_EQ(GetTextWithArg(L"TEXT_WELCOME", L"Next"), L"Welcome to ${APPNAME} ${APPVERSION}[br]Click Next.");
}

TEST(ReducedXml, SameReader) {
    XXmlDocument doc;
    ASSERT_EQ(doc.ParseText(L"<setup><page id='1'/></setup>"), 1);
    EXPECT_EQ(doc.children.size(), 1u);
    // A mismatched end tag makes ParseText return 0 and sets the matching error code.
    EXPECT_EQ(doc.ParseText(L"<a></b>"), 0);
    EXPECT_EQ(doc.error.errorCode, uint32_t(XML_ERR_END_TAG_MISMATCH));
}
