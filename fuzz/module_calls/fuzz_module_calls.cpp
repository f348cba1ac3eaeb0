// Any bytes as a run of system calls from a bytecode client game or user interface: the first part of the input
// fills the module's scratch memory, the rest is a list of calls (which module, the number, fourteen words).
// Every call must end in a result or a drop error; nothing may read or write outside the module's image.
#include "../core_support/scratch_core.h"
#include "client/cgame.h"
#include "client/client.h"
#include "client/client_active.h"
#include "client/ui.h"
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/text/parse_handles.h"
#include "core/vm/vm.h"
#include "support/bytecode_assembler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t RELAY_COMMAND = 99;
constexpr std::int32_t BLOCK = 4;     // the call number, then fourteen words
constexpr std::int32_t SCRATCH = 256; // what the input fills
constexpr std::int32_t SCRATCH_BYTES = 4096;
constexpr std::size_t CALL_BYTES = 1 + 2 + 14 * 4;
constexpr int MAX_CALLS = 64;
// The numbers a call may have: every system call of the module and a few past the last.
constexpr std::int32_t CGAME_NUMBERS = static_cast<std::int32_t>(CgameTrap::ShowMenu) + 5;
constexpr std::int32_t UI_NUMBERS = static_cast<std::int32_t>(UiTrap::AnswerOne181) + 4;

// The calls whose result is a parser tree the module owns.
bool makesTree(bool cgame, std::int32_t number) {
    if (cgame) {
        const auto trap = static_cast<CgameTrap>(number);
        return trap == CgameTrap::ParserParseText || trap == CgameTrap::ParserParseFile;
    }
    const auto trap = static_cast<UiTrap>(number);
    return trap == UiTrap::ParserParseText || trap == UiTrap::ParserParseFile;
}

// A module that makes the system call in its block when sent RELAY_COMMAND and answers 0 to anything else.
std::string RelayText() {
    std::string text = "enter 72\nlocal 80 load4 const 99 ne @other\nconst 64\n";
    for (int k = 1; k <= 14; ++k) {
        text += "const " + std::to_string(BLOCK + 4 * k) + " load4 arg " + std::to_string(4 + 4 * k) + "\n";
    }
    text += "const -1 const 4 load4 sub call\nstore4\nconst 64 load4\nleave 72\nother:\nconst 0\nleave 72\n"
            ".data 0\n.bss 65536\n";
    return text;
}

struct Harness {
    vm_t* cgame = nullptr;
    vm_t* ui = nullptr;
};
Harness harness;

void StartOnce() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    const std::filesystem::path root = fuzzsupport::startScratchCore("0", "vm");
    Cvar_Get("developer", "0", 0);
    // without its ambient set file a game is not installed, and the call that parses the sets stops the program
    std::filesystem::create_directories(root / "base" / "sound");
    std::ofstream(root / "base" / "sound" / "sound.txt") << "type ambientSet\n";
    Hunk_StartupClear();
    VM_Startup();
    const assembledModule_t module = VM_Assemble(RelayText());
    for (const char* name : {"vuruvo_cgame", "vuruvo_ui"}) {
        std::ofstream out(root / "base" / "vm" / (std::string(name) + ".jxvm"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(module.file.data()), static_cast<std::streamsize>(module.file.size()));
    }
    harness.cgame = VM_Create("vuruvo_cgame", CL_DispatchCgameTrap, VMLOAD_INTERPRETED);
    harness.ui = VM_Create("vuruvo_ui", CL_DispatchUITrap, VMLOAD_INTERPRETED);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartOnce();
    fuzzsupport::quietErrors();
    const std::size_t fill = std::min<std::size_t>(size, SCRATCH_BYTES);
    for (vm_t* vm : {harness.cgame, harness.ui}) {
        std::memset(vm->dataBase + SCRATCH, 0, SCRATCH_BYTES);
        std::memcpy(vm->dataBase + SCRATCH, data, fill);
    }
    cl = {};
    cl.gameState.dataCount = 1;
    cls.cgameVm = harness.cgame;
    cls.uiVm = harness.ui;
    std::vector<parseHandle_t> trees;
    int calls = 0;
    for (std::size_t at = 0; at + CALL_BYTES <= size && calls < MAX_CALLS; at += CALL_BYTES, ++calls) {
        const bool cgame = (data[at] & 1) == 0;
        std::int32_t number = data[at + 1] | data[at + 2] << 8;
        number %= cgame ? CGAME_NUMBERS : UI_NUMBERS;
        vm_t* vm = cgame ? harness.cgame : harness.ui;
        std::memcpy(vm->dataBase + BLOCK, &number, 4);
        std::memcpy(vm->dataBase + BLOCK + 4, data + at + 3, 14 * 4);
        try {
            const auto result = static_cast<parseHandle_t>(VM_Call(vm, RELAY_COMMAND));
            // Trees the input parsed are deleted after it, as a module that keeps to the rules would.
            if (makesTree(cgame, number) && result != 0) {
                trees.push_back(result);
            }
        } catch (const ErrorUnwind&) {
        }
    }
    for (parseHandle_t tree : trees) {
        PTree_Delete(&tree);
    }
    cls.cgameVm = nullptr;
    cls.uiVm = nullptr;
    cls.cgameSharedBuffer = nullptr;
    Cbuf_Setup();
    return 0;
}
