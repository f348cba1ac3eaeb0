// Feeds arbitrary text to the generic parser, then walks the tree as a module would, by handle.
#include "core/text/parse_handles.h"
#include "core/text/parse_tree.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Visits every node below a group, asking each operation once; bounded by the tree's own size.
void walk(parseHandle_t group, int depth) {
    std::array<char, 1024> buffer{};
    PNode_NameInto(group, buffer);
    PGroup_PairTextInto(group, "a||b", "fallback", buffer);
    // The name looked up is the text the call above left in the buffer, so the input can steer
    // this search too.
    PGroup_LookupSubGroup(group, buffer.data());
    for (parseHandle_t pair = PNode_FirstItem(group); pair != 0; pair = PNode_Next(pair)) {
        PNode_NameInto(pair, buffer);
        PPair_TopText(pair, buffer);
        PPair_HasSeveralValues(pair);
        PNode_SortedPrev(pair);
        for (parseHandle_t item = PNode_FirstItem(pair); item != 0; item = PNode_Next(item)) {
            PNode_NameInto(item, buffer);
        }
    }
    // The empty body is deliberate: following the sorted links to a zero handle is the whole
    // exercise, and a cycle would show as a hang.
    for (parseHandle_t pair = PGroup_SortedPairs(group); pair != 0; pair = PNode_SortedNext(pair)) {
    }
    for (parseHandle_t sub = PGroup_SortedSubGroups(group); sub != 0; sub = PNode_SortedNext(sub)) {
    }
    // The top group has depth 0. Groups at MAX_PARSE_DEPTH are still visited but not entered
    // further, which bounds the recursion and its 1024-byte buffer per level.
    if (depth < MAX_PARSE_DEPTH) {
        for (parseHandle_t sub = PGroup_FirstSubGroup(group); sub != 0; sub = PNode_Next(sub)) {
            walk(sub, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    CParseTree tree;
    const char* cursor = text.c_str();
    if (tree.ParseText(&cursor, true, 0)) {
        tree.TopGroup()->PairTextOr("x||y", nullptr);
    }

    // The first parse was given the cursor's address and may have moved it, so the second starts
    // from the beginning again.
    cursor = text.c_str();
    parseHandle_t handle = PTree_ParseText(&cursor, true, 1);
    if (handle != 0) {
        walk(handle, 0);
        // The same handle is walked again after the reset, so it must still lead to sound links
        // until it is deleted.
        PTree_Reset(handle);
        walk(handle, 0);
        PTree_Delete(&handle);
    }
    return 0;
}
