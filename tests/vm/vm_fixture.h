// A game folder in a temporary directory, module files written into it, and a recording trap handler.
#pragma once

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/vm/vm.h"
#include "support/bytecode_assembler.h"
#include "support/core_environment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

class VmTest : public ::testing::Test {
protected:
    // The handler that modules of the fixture call; tests replace `onTrap`.
    static inline std::function<std::intptr_t(std::intptr_t*)> onTrap;
    static std::intptr_t trap(std::intptr_t* args) { return onTrap ? onTrap(args) : 0; }

    void SetUp() override {
        core.emplace();
        Hunk_StartupClear(); // level memory under its tag from here on, so that releaseAll frees it
        root = core->gameFolder().parent_path();
        std::filesystem::create_directories(root / "base" / "vm");
        Cvar_Assign("developer", "0");
        Cvar_Assign("vmdebug", "1");
        VM_Startup();
        VM_SetBranchBudget(0);
        onTrap = nullptr;
    }
    // What Hunk_Reset does for the modules: stop them, then free level memory.
    static void releaseAll() {
        VM_ReleaseAll();
        Hunk_Reset();
    }

    void TearDown() override {
        releaseAll();
        onTrap = nullptr;
        core.reset();
    }

    void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(root / "base" / path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void writeText(const std::string& path, const std::string& text) {
        writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // Writes the module file and loads it.
    vm_t* load(const assembledModule_t& module, std::int32_t mode = VMLOAD_INTERPRETED,
               const std::string& name = "test") {
        writeFile("vm/" + name + ".jxvm", module.file);
        return VM_Create(name.c_str(), trap, mode);
    }
    vm_t* load(std::string_view source, std::int32_t mode = VMLOAD_INTERPRETED, const std::string& name = "test") {
        return load(VM_Assemble(source), mode, name);
    }

    // An image word of a module.
    static std::int32_t word(const vm_t* vm, std::uint32_t address) {
        std::int32_t value;
        std::memcpy(&value, vm->dataBase + address, 4);
        return value;
    }

    std::optional<testsupport::CoreEnvironment> core;
    std::filesystem::path root;
};

// Calls with the command and arguments as words.
template <class... Args>
std::intptr_t callVm(vm_t* vm, std::intptr_t command, Args... args) {
    return VM_Call(vm, command, static_cast<std::intptr_t>(args)...);
}
