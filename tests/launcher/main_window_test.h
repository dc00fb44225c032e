// The common fixture of the main-window tests (launcher_tests only: it needs the English texts
// and the built skin that target is given): the suite prepared once, the dark-mode module on its
// recording fakes in the light look, the default skin copied into the test's folder; the system's
// dark-mode functions back after each test.
#pragma once
#include <gtest/gtest.h>

#include "launcher_test_util.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_files.h"

class MainWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PrepareLauncherTests(TOVIK_LAUNCHER_ENGLISH)); }
    void SetUp() override {
        Fakes().systemDark = false;
        UseFakes();
        ASSERT_TRUE(CopyLauncherSkin(dir, TOVIK_LAUNCHER_SKIN_ZIP));
    }
    void TearDown() override { UseSystem(); }

    TestTempDir dir;
};
