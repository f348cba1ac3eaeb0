// Loading native modules and renderer libraries: where they may come from and what they must export.
#include "platform/sys.h"

#include "core/console/cvar.h"

#include <gtest/gtest.h>

namespace {
std::intptr_t doubling(std::intptr_t number, ...) {
    return number * 2;
}

class NativeModule : public ::testing::Test {
protected:
    // The test modules are built into base/mp/ under the test's working folder.
    void SetUp() override {
        Cvar_Assign("fs_basepath", Sys_CurrentDirPath());
        Cvar_Assign("fs_game", "");
    }
};
} // namespace

TEST_F(NativeModule, LoadsWithBothExportsAndHandsOverTheSystemCall) {
    sysModuleEntry_t entry = nullptr;
    sysLibrary_t library = Sys_LoadNativeModule("vvtest_complete_", &entry, doubling);
    ASSERT_NE(library, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(21), 43); // vmMain answers through the entry dllEntry received
    Sys_UnloadDll(library);
}

TEST_F(NativeModule, RefusesAModuleWithoutVmMainOrWithoutAFile) {
    sysModuleEntry_t entry = nullptr;
    EXPECT_EQ(Sys_LoadNativeModule("vvtest_entryonly_", &entry, doubling), nullptr);
    EXPECT_EQ(Sys_LoadNativeModule("vvtest_absent_", &entry, doubling), nullptr);
    EXPECT_EQ(Sys_LoadNativeModule(std::string(80, 'n').c_str(), &entry, doubling), nullptr);
    EXPECT_EQ(entry, nullptr);
    Sys_UnloadDll(nullptr);
}

TEST_F(NativeModule, ARendererNameNamesAFileAndNothingElse) {
    for (const char* name : {"../vvtest_complete_x86.dll", "mp/vvtest_complete_x86.dll", "mp\\vvtest_complete_x86.dll",
                             "c:vvtest_complete_x86.dll", "..", ""}) {
        EXPECT_EQ(Sys_LoadLibraryFromPaths(name, true), nullptr) << name;
    }
    // The same library by a plain name, found under fs_basepath joined with the game folder.
    Cvar_Assign("fs_game", "base/mp");
    sysLibrary_t library = Sys_LoadLibraryFromPaths("vvtest_complete_x86.dll", false);
    EXPECT_NE(library, nullptr);
    Sys_UnloadDll(library);
}
