// The game module's system calls with hostile arguments, made from a bytecode module on the running sample
// map. The input is the call number (2 bytes), thirteen argument words and then the module's memory, so
// addresses land on bytes the input chose. Every outcome but a result or a drop error is a fault, and the
// resources a call hands the module (parser trees, a file handle, debug polygons, bot slots) go back after
// it: zone bytes and handles then stand where they stood before the input.
#include "../server_support/fuzz_game_module.h"
#include "../server_support/fuzz_server.h"

#include "core/text/parse_handles.h"
#include "core/vm/vm_args.h"
#include "interfaces/game_module.h"

#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {
constexpr int ARGUMENT_WORDS = 13;
constexpr std::int32_t IMAGE_BYTES = 4096;

// Calls that run console text, set variables or replace the module are what the module is allowed to do and
// would stop the harness: they stay out.
const std::set<int> excluded = {
    static_cast<int>(GameTrap::CvarSet),
    static_cast<int>(GameTrap::CommandText),
};

// Calls after which the server rightly keeps something (variables, configstrings, client data, the library's
// state, the game data registry): zone bytes are not compared for them.
bool keepsState(int number) {
    return number == static_cast<int>(GameTrap::CvarRegister) || number == 15 || (number >= 18 && number <= 26) ||
           number == 31 || number == 33 || number == 34 || number == 37 || number == 38 ||
           (number >= 200 && number <= 599) || number == 623 || number == 630 || number == 632;
}

// Word 0 of the image holds the call's code, words 1..13 its arguments; the module pushes and calls them.
std::string moduleText() {
    std::string code = "enter 64\n";
    for (int i = 1; i <= ARGUMENT_WORDS; ++i) {
        code += "const " + std::to_string(4 * i) + "\nload4\narg " + std::to_string(4 + 4 * i) + "\n";
    }
    code += "const 0\nload4\ncall\nleave 64\n.bss " + std::to_string(IMAGE_BYTES) + "\n";
    return code;
}

vm_t* loadModule() {
    static const std::string text = moduleText();
    return fuzzsupport::loadGameModule("fuzzcalls", text);
}

std::int32_t wordAt(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    std::int32_t value = 0;
    if (offset + 4 <= size) {
        std::memcpy(&value, data + offset, 4);
    }
    return value;
}

// Gives back what the call handed the module.
void releaseResult(int number, std::intptr_t result, const std::uint8_t* image, std::int32_t handleAddress,
                   std::uint32_t mask) {
    switch (static_cast<GameTrap>(number)) {
    case GameTrap::ParserParseText:
    case GameTrap::ParserParseFile: {
        auto tree = static_cast<parseHandle_t>(result);
        PTree_Delete(&tree);
        break;
    }
    case GameTrap::FileOpen: {
        fshandle_t handle = 0;
        if (handleAddress != 0) {
            std::memcpy(&handle, image + ((static_cast<std::uint32_t>(handleAddress) & mask) & ~3u), 4);
        }
        if (handle > 0 && handle < MAX_FILE_HANDLES) {
            FS_CloseHandle(handle);
        }
        break;
    }
    case GameTrap::DebugPolygonCreate: SV_BotRemoveDebugPolygon(static_cast<std::int32_t>(result)); break;
    case GameTrap::BotAllocateClient:
        if (result >= 0) {
            SV_BotFreeClient(static_cast<int>(result));
        }
        break;
    default: break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::ensureMap();
    if (size < 2 + 4 * ARGUMENT_WORDS) {
        return 0;
    }
    const int number = (data[0] | (data[1] << 8)) % 640;
    if (excluded.count(number) != 0) {
        return 0;
    }
    vm_t* vm = loadModule();
    if (vm == nullptr) {
        std::abort();
    }
    std::uint8_t* image = vm->dataBase;
    std::memset(image, 0, IMAGE_BYTES);
    const auto mask = static_cast<std::uint32_t>(vm->dataMask);
    const std::int32_t code = -(number + 1);
    std::memcpy(image, &code, 4);
    for (int i = 1; i <= ARGUMENT_WORDS; ++i) {
        const std::int32_t word = wordAt(data, size, 2 + 4 * static_cast<std::size_t>(i - 1));
        std::memcpy(image + 4 * i, &word, 4);
    }
    const std::size_t rest = std::min<std::size_t>(size - (2 + 4 * ARGUMENT_WORDS), IMAGE_BYTES - 64);
    std::memcpy(image + 64, data + 2 + 4 * ARGUMENT_WORDS, rest);

    const std::int32_t bytesBefore = Z_BytesInUse();
    const std::int32_t handleArgument = wordAt(data, size, 2 + 4);
    bool refused = false;
    try {
        const std::intptr_t result = VM_Call(vm, 0);
        releaseResult(number, result, image, handleArgument, mask);
    } catch (const ErrorUnwind&) {
        // A drop error: the refusal of a bad argument. It keeps its text and may stop the server, which the
        // next input loads again.
        refused = true;
    }
    VM_Destroy(vm);
    if (!refused && !keepsState(number) && Z_BytesInUse() != bytesBefore) {
        std::fprintf(stderr, "system call %d left %d zone bytes behind\n", number, Z_BytesInUse() - bytesBefore);
        std::abort();
    }
    return 0;
}
