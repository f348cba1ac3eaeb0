// Loading native modules and renderer libraries: where they may come from and what they must export.
#include "platform/sys.h"

#include "core/console/cvar.h"
#include "support/core_environment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
std::intptr_t doubling(std::intptr_t number, ...) {
    return number * 2;
}

// A file system over a scratch folder whose game folder holds the test modules, which the build puts into
// base/mp/ under the test's working folder: as mp/<name>x86.dll, and the complete one also loose in base/.
class NativeModule : public ::testing::Test {
protected:
    testsupport::CoreEnvironment environment;
    void SetUp() override {
        const std::filesystem::path built = std::filesystem::current_path() / "base" / "mp";
        std::filesystem::create_directories(environment.gameFolder() / "mp");
        for (const char* name : {"vvtest_complete_x86.dll", "vvtest_entryonly_x86.dll"}) {
            std::filesystem::copy_file(built / name, environment.gameFolder() / "mp" / name);
        }
        std::filesystem::copy_file(built / "vvtest_complete_x86.dll",
                                   environment.gameFolder() / "vvtest_complete_x86.dll");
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
    sysLibrary_t library = Sys_LoadLibraryFromPaths("vvtest_complete_x86.dll", false);
    EXPECT_NE(library, nullptr);
    Sys_UnloadDll(library);
}
