// The game module's calls into the generic parser and the terrain registry. Trees, groups, pairs and items
// reach the module only as handles from the parser's checked table; texts come back through a copy the size
// of what was found, so a buffer that the call does not size can never be overrun past the module's image.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/text/parse_handles.h"
#include "core/vm/vm.h"
#include "core/vm/vm_args.h"
#include "world/terrain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace {
// The trees the game module was handed and has not deleted: they go with the module.
std::vector<parseHandle_t> moduleTrees;

parseHandle_t keepTree(parseHandle_t tree) {
    if (tree != 0) {
        moduleTrees.push_back(tree);
    }
    return tree;
}

void deleteTree(parseHandle_t* tree) {
    if (tree != nullptr) {
        std::erase(moduleTrees, *tree);
    }
    PTree_Delete(tree);
}

// The longest name or value the module is handed; longer ones arrive cut.
constexpr std::size_t PARSER_TEXT_BYTES = 8192;

// Copies a found text, with its terminator, into the module's buffer at argument n.
void copyOut(const vmArgs_t& args, int n, const char* text) {
    const std::size_t length = std::strlen(text) + 1;
    const std::span<char> target = args.textBuffer(n, static_cast<std::int32_t>(length));
    if (!target.empty()) {
        std::memcpy(target.data(), text, length);
    }
}

enum class CopyWhen { Always, Found };

// Runs a parser query that fills a text, then hands the module what it found (an empty text for nothing, unless
// the module's buffer is to stay as it was).
template <class Query>
std::intptr_t textCall(const vmArgs_t& args, int n, CopyWhen when, Query query) {
    static std::array<char, PARSER_TEXT_BYTES> found;
    found[0] = '\0';
    const bool result = query(std::span<char>(found));
    if (result || when == CopyWhen::Always) {
        copyOut(args, n, found.data());
    }
    return result ? 1 : 0;
}

// Call 600: the module's variable at argument 1 holds the address of its text; it moves past what was parsed.
// For bytecode the variable is a 32-bit image address, for a native module a pointer of the host's size.
std::intptr_t parseModuleText(const vmArgs_t& args, bool cleanFirst, int flag) {
    const vm_t* vm = VM_GetActive();
    if (vm != nullptr && vm->dataBase != nullptr) {
        auto* variable = args.record<std::int32_t>(1);
        if (variable == nullptr) {
            return 0;
        }
        const std::intptr_t textWords[2] = {args.number(), *variable};
        const char* start = vmArgs_t(textWords).string(1);
        const char* cursor = start;
        const parseHandle_t tree = PTree_ParseText(&cursor, cleanFirst, flag);
        // The parser leaves the cursor null at the end of the text: the module's variable becomes 0 then.
        *variable = cursor == nullptr ? 0 : *variable + static_cast<std::int32_t>(cursor - start);
        return tree;
    }
    const std::span<std::byte> variable = args.buffer(1, sizeof(const char*));
    if (variable.empty()) {
        return 0;
    }
    const char* cursor = nullptr;
    std::memcpy(static_cast<void*>(&cursor), variable.data(), sizeof(cursor));
    if (cursor == nullptr) {
        return 0;
    }
    const parseHandle_t tree = PTree_ParseText(&cursor, cleanFirst, flag);
    std::memcpy(variable.data(), static_cast<const void*>(&cursor), sizeof(cursor));
    return tree;
}

std::intptr_t registerTerrain(const vmArgs_t& args) {
    const CCollisionTerrain* terrain = CM_AcquireTerrain(args.string(1), 1);
    return terrain != nullptr ? terrain->number : 0;
}
} // namespace

std::intptr_t SV_ParserTrap(const vmArgs_t& args) {
    const bool cleanFirst = args.integer(2) != 0;
    const int flag = args.integer(3) != 0 ? 1 : 0;
    switch (static_cast<GameTrap>(args.number())) {
    case GameTrap::ParserParseText: return keepTree(parseModuleText(args, cleanFirst, flag));
    case GameTrap::ParserParseFile: return keepTree(PTree_ParseFile(args.string(1), cleanFirst, flag));
    case GameTrap::ParserReset: PTree_Reset(args.integer(1)); return 0;
    case GameTrap::ParserDelete: deleteTree(args.record<parseHandle_t>(1)); return 0;
    case GameTrap::ParserTopGroup: return PTree_TopGroup(args.integer(1));
    case GameTrap::ParserGroupName:
    case GameTrap::ParserPairName:
        return textCall(args, 2, CopyWhen::Always,
                        [&](std::span<char> text) { return PNode_NameInto(args.integer(1), text); });
    case GameTrap::ParserNextGroup:
    case GameTrap::ParserNextPair: return PNode_Next(args.integer(1));
    case GameTrap::ParserSortedNextGroup:
    case GameTrap::ParserSortedNextPair: return PNode_SortedNext(args.integer(1));
    case GameTrap::ParserSortedPrevGroup:
    case GameTrap::ParserSortedPrevPair: return PNode_SortedPrev(args.integer(1));
    case GameTrap::ParserFirstPair:
    case GameTrap::ParserFirstListItem: return PNode_FirstItem(args.integer(1));
    case GameTrap::ParserSortedFirstPair: return PGroup_SortedPairs(args.integer(1));
    case GameTrap::ParserFirstSubGroup: return PGroup_FirstSubGroup(args.integer(1));
    case GameTrap::ParserSortedFirstSubGroup: return PGroup_SortedSubGroups(args.integer(1));
    case GameTrap::ParserFindSubGroup: return PGroup_LookupSubGroup(args.integer(1), args.string(2));
    case GameTrap::ParserFindPair: return PGroup_LookupPair(args.integer(1), args.string(2));
    case GameTrap::ParserPairText: {
        const char* key = args.string(2);
        const char* fallback = args.string(3);
        return textCall(args, 4, CopyWhen::Always, [&](std::span<char> text) {
            return PGroup_PairTextInto(args.integer(1), key, fallback, text);
        });
    }
    case GameTrap::ParserPairHasList: return PPair_HasSeveralValues(args.integer(1)) ? 1 : 0;
    case GameTrap::ParserPairTopText:
        textCall(args, 2, CopyWhen::Found, [&](std::span<char> text) { return PPair_TopText(args.integer(1), text); });
        return 0;
    case GameTrap::RegisterTerrain: return registerTerrain(args);
    default: break;
    }
    Com_Print("Bad game system trap: %i", args.number());
    return -1;
}

void SV_ReleaseModuleParseTrees() {
    for (parseHandle_t& tree : moduleTrees) {
        PTree_Delete(&tree);
    }
    moduleTrees.clear();
}
