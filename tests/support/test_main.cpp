// Entry point of every test executable. A crash must end the process with a failure code at
// once: no error boxes, no debugger dialogs, no abort message boxes.
#include <windows.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
