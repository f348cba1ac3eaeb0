// A hostile game module: any bytes become a run of up to 32 system calls that a bytecode module makes on the
// running sample map. Each argument word is built by a selector byte: a raw word, an address inside the
// module's scratch memory, the result of an earlier call of the run (a file handle, a parser tree, a bot slot)
// or a small number, so calls reach past their first checks and into each other's state. Every call must end
// in a result or a drop error; nothing may touch memory outside the module's image, and once the module is
// unloaded it holds no file handle.
#include "../server_support/fuzz_game_module.h"
#include "../server_support/fuzz_server.h"

#include "core/files/fs_local.h"
#include "core/text/parse_handles.h"
#include "interfaces/game_module.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
constexpr std::int32_t RELAY_COMMAND = 99;
constexpr std::int32_t BLOCK = 4; // the call number, then fourteen words
constexpr std::int32_t SCRATCH = 256;
constexpr std::int32_t SCRATCH_BYTES = 4096;
constexpr std::size_t WORD_BYTES = 5; // a selector, then four bytes of value
constexpr std::size_t CALL_BYTES = 2 + 14 * WORD_BYTES;
constexpr int MAX_CALLS = 32;
constexpr int NUMBERS = 640; // every call number and some beyond the last

// Calls that would end the harness rather than test a call: console text may quit or change the map, and a
// variable set may turn off the server under the run.
bool excluded(int number) {
    return number == static_cast<int>(GameTrap::CvarSet) || number == static_cast<int>(GameTrap::CommandText);
}

// A module that makes the call in its block when sent RELAY_COMMAND and answers 0 to anything else.
std::string relayText() {
    std::string text = "enter 72\nlocal 80 load4 const 99 ne @other\n";
    for (int k = 1; k <= 14; ++k) {
        text += "const " + std::to_string(BLOCK + 4 * k) + " load4 arg " + std::to_string(4 + 4 * k) + "\n";
    }
    text += "const -1 const 4 load4 sub call\nleave 72\nother:\nconst 0\nleave 72\n.data 0\n.bss 65536\n";
    return text;
}

vm_t* loadModule() {
    static const std::string text = relayText();
    return fuzzsupport::loadGameModule("fuzzsequence", text);
}

std::int32_t argumentWord(const std::uint8_t* at, const std::vector<std::int32_t>& results) {
    std::int32_t value;
    std::memcpy(&value, at + 1, 4);
    const auto unsignedValue = static_cast<std::uint32_t>(value);
    switch (at[0] & 3) {
    case 0: return value;
    case 1: return SCRATCH + static_cast<std::int32_t>(unsignedValue % SCRATCH_BYTES);
    case 2: return results.empty() ? value : results[unsignedValue % results.size()];
    default: return static_cast<std::int32_t>(unsignedValue % 64) - 1;
    }
}

// Gives back what a call handed the module that outlives it: trees and bot slots and debug polygons are the
// server's, so a module that keeps to the rules frees them.
void release(int number, std::int32_t result) {
    switch (static_cast<GameTrap>(number)) {
    case GameTrap::ParserParseText:
    case GameTrap::ParserParseFile: {
        auto tree = static_cast<parseHandle_t>(result);
        PTree_Delete(&tree);
        break;
    }
    case GameTrap::DebugPolygonCreate: SV_BotRemoveDebugPolygon(result); break;
    case GameTrap::BotAllocateClient:
        if (result >= 0) {
            SV_BotFreeClient(result);
        }
        break;
    default: break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::ensureMap();
    // A refused call drops the game, which in the program stops the server and loads the map again. That
    // reload is the map loader's own business and would take nearly all of the run; the server keeps its map,
    // since the module whose call was refused is the relay, not the game the map runs.
    coreHooks.serverStop = [](const char*) {};
    vm_t* vm = loadModule();
    if (vm == nullptr) {
        std::abort();
    }
    const std::size_t fill = std::min<std::size_t>(size, 512);
    std::memset(vm->dataBase + SCRATCH, 0, SCRATCH_BYTES);
    std::memcpy(vm->dataBase + SCRATCH, data, fill);

    std::vector<std::int32_t> results;
    std::vector<std::pair<int, std::int32_t>> handedOut;
    int calls = 0;
    for (std::size_t at = fill; at + CALL_BYTES <= size && calls < MAX_CALLS; at += CALL_BYTES, ++calls) {
        const int number = (data[at] | data[at + 1] << 8) % NUMBERS;
        if (excluded(number)) {
            continue;
        }
        const std::int32_t code = number;
        std::memcpy(vm->dataBase + BLOCK, &code, 4);
        for (int k = 0; k < 14; ++k) {
            const std::int32_t word = argumentWord(data + at + 2 + WORD_BYTES * k, results);
            std::memcpy(vm->dataBase + BLOCK + 4 + 4 * k, &word, 4);
        }
        try {
            const auto result = static_cast<std::int32_t>(VM_Call(vm, RELAY_COMMAND));
            results.push_back(result);
            handedOut.emplace_back(number, result);
        } catch (const ErrorUnwind&) {
            // A refusal; the run goes on with the next call, as a module that ignored it would.
        }
    }
    for (const auto& [number, result] : handedOut) {
        try {
            release(number, result);
        } catch (const ErrorUnwind&) {
        }
    }
    VM_Destroy(vm);
    for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
        if (FS_OpenRecord(handle) != nullptr && fs.handles[handle].owner == vm) {
            std::fprintf(stderr, "handle %d outlived the module that opened it\n", handle);
            std::abort();
        }
    }
    Cbuf_Setup();
    return 0;
}
