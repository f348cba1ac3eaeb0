// The checked handle table between the game modules and the parser's trees.
#include "core/text/parse_handles.h"

#include "core/common/common.h"
#include "core/files/files.h"
#include "core/text/parse_tree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Hands out numbers for parse trees and their nodes, and turns them back into pointers only after
// checking them. The table owns a parsed tree from adoptTree until destroyTree; groups, pairs and
// items get a slot only when a step or lookup first reaches them. The node calls resolve their
// handle through slotOf, read the node, and pass a neighbour or child to handleFor with the same
// owning tree. That owner lets a reset or delete find the handles to make stale, which happens
// before the tree itself is emptied or deleted. One static table holds all of this.
enum class NodeKind : std::uint8_t { Free, Tree, Group, Pair, Item };

// A handle is the slot index plus one in the low bits and the slot's generation above them, so a handle kept
// past a reset or delete never reaches the node that took its slot later.
constexpr int INDEX_BITS = 20;
constexpr std::int32_t INDEX_MASK = (1 << INDEX_BITS) - 1;
// The highest index is thus 1048573, and the 1048574 stored for it still fits in the 20 low bits.
constexpr std::int32_t MAX_SLOTS = INDEX_MASK - 1;
// Eleven bits above the twenty of the index make 31 in all, so a handle never turns negative. Slot
// 0 in generation 1 gives 1 * 2^20 + 1 = 1048577.
constexpr std::int32_t GENERATION_MASK = 0x7ff;

// In a Tree slot, node and tree are the same address. A free slot keeps nothing but its
// generation.
struct HandleSlot {
    const void* node;
    CParseTree* tree;
    NodeKind kind;
    std::int32_t generation;
};

struct HandleState {
    std::vector<HandleSlot> slots;
    std::vector<std::int32_t> freeSlots;
    // Besides one entry per used slot, this maps a tree's top group to the tree's handle, an entry
    // without a slot of its own.
    std::unordered_map<const void*, parseHandle_t> byNode;
    std::unordered_map<CParseTree*, std::vector<std::int32_t>> issued; // slot indices, per tree
};
HandleState handles;

parseHandle_t makeHandle(std::int32_t index) {
    return ((handles.slots[static_cast<std::size_t>(index)].generation & GENERATION_MASK) << INDEX_BITS) | (index + 1);
}

// The result points into the slots vector and is good only until claimSlot grows it, so the
// helpers below copy out what they need and do not pass it on.
const HandleSlot* slotOf(parseHandle_t handle) {
    const std::int32_t index = (handle & INDEX_MASK) - 1;
    if (handle <= 0 || index < 0 || index >= static_cast<std::int32_t>(handles.slots.size())) {
        return nullptr;
    }
    const HandleSlot& slot = handles.slots[static_cast<std::size_t>(index)];
    // Rebuilding the handle compares the generations: once slot 0 is released for the first time,
    // an old 1048577 no longer equals the slot's new 2097153.
    if (slot.kind == NodeKind::Free || makeHandle(index) != handle) {
        return nullptr;
    }
    return &slot;
}

// A free slot's index, reused before the table grows; -1 when the table is full.
std::int32_t claimSlot() {
    if (!handles.freeSlots.empty()) {
        // A reused slot keeps the generation that releaseSlot raised, which is what sets its new
        // handle apart from the old one.
        const std::int32_t index = handles.freeSlots.back();
        handles.freeSlots.pop_back();
        return index;
    }
    if (static_cast<std::int32_t>(handles.slots.size()) >= MAX_SLOTS) {
        return -1;
    }
    handles.slots.push_back({nullptr, nullptr, NodeKind::Free, 1});
    return static_cast<std::int32_t>(handles.slots.size()) - 1;
}

// The handle of a node, issued on first use; 0 for a null node or a full table.
parseHandle_t handleFor(const void* node, NodeKind kind, CParseTree* tree) {
    if (node == nullptr) {
        return 0;
    }
    // An address has one handle, whatever kind is asked for. This is also how a top group comes
    // back as its tree's handle.
    if (const auto found = handles.byNode.find(node); found != handles.byNode.end()) {
        return found->second;
    }
    const std::int32_t index = claimSlot();
    if (index < 0) {
        Com_DevPrint("Parse: out of node handles\n");
        return 0;
    }
    HandleSlot& slot = handles.slots[static_cast<std::size_t>(index)];
    slot.node = node;
    slot.tree = tree;
    slot.kind = kind;
    const parseHandle_t handle = makeHandle(index);
    handles.byNode.emplace(node, handle);
    // Must be recorded under the owning tree, or releaseNodes would leave this handle live after
    // the node is gone.
    handles.issued[tree].push_back(index);
    return handle;
}

void releaseSlot(std::int32_t index) {
    HandleSlot& slot = handles.slots[static_cast<std::size_t>(index)];
    // Done while the slot still names its node. A leftover entry would give the dead handle to a
    // later node placed at the same address.
    handles.byNode.erase(slot.node);
    slot = {nullptr, nullptr, NodeKind::Free, (slot.generation + 1) & GENERATION_MASK};
    // After 2047 the count wraps to 0 and moves on to 1, so generations run from 1 to 2047 and a
    // small number such as 1 is never a live handle.
    if (slot.generation == 0) {
        slot.generation = 1;
    }
    handles.freeSlots.push_back(index);
}

// Makes the handles of a tree's nodes stale; the tree's own handle stays unless withTree.
void releaseNodes(CParseTree* tree, bool withTree) {
    const auto found = handles.issued.find(tree);
    if (found == handles.issued.end()) {
        return;
    }
    std::vector<std::int32_t> kept;
    for (const std::int32_t index : found->second) {
        if (!withTree && handles.slots[static_cast<std::size_t>(index)].kind == NodeKind::Tree) {
            kept.push_back(index);
        } else {
            releaseSlot(index);
        }
    }
    // After a reset the list holds just the tree's own index, so a later delete still finds and
    // releases it.
    found->second = std::move(kept);
    if (withTree) {
        handles.issued.erase(found);
    }
}

CParseTree* treeOf(parseHandle_t handle) {
    const HandleSlot* slot = slotOf(handle);
    return slot != nullptr && slot->kind == NodeKind::Tree ? slot->tree : nullptr;
}

// A tree's handle is accepted here as its top group, so a caller that must tell the two apart has
// to ask treeOf first.
CParseGroup* groupOf(parseHandle_t handle) {
    const HandleSlot* slot = slotOf(handle);
    if (slot == nullptr) {
        return nullptr;
    }
    if (slot->kind == NodeKind::Tree) {
        return slot->tree->TopGroup();
    }
    return slot->kind == NodeKind::Group ? static_cast<CParseGroup*>(const_cast<void*>(slot->node)) : nullptr;
}

CParsePair* pairOf(parseHandle_t handle) {
    const HandleSlot* slot = slotOf(handle);
    return slot != nullptr && slot->kind == NodeKind::Pair ? static_cast<CParsePair*>(const_cast<void*>(slot->node))
                                                           : nullptr;
}

CParseListItem* itemOf(parseHandle_t handle) {
    const HandleSlot* slot = slotOf(handle);
    return slot != nullptr && slot->kind == NodeKind::Item ? static_cast<CParseListItem*>(const_cast<void*>(slot->node))
                                                           : nullptr;
}

// Works for a live handle of any kind; new handles reached from a node are issued under this same
// tree.
CParseTree* ownerOf(parseHandle_t handle) {
    const HandleSlot* slot = slotOf(handle);
    return slot != nullptr ? slot->tree : nullptr;
}

parseHandle_t groupHandle(CParseGroup* group, CParseTree* tree) {
    return handleFor(group, NodeKind::Group, tree);
}
parseHandle_t pairHandle(CParsePair* pair, CParseTree* tree) {
    return handleFor(pair, NodeKind::Pair, tree);
}

// text must not be null; the callers pass "" instead. One byte is kept for the terminator, so
// "hello" into 4 bytes leaves "hel".
void copyInto(std::span<char> buffer, const char* text) {
    if (buffer.empty()) {
        return;
    }
    const std::size_t length = std::min(std::strlen(text), buffer.size() - 1);
    // a module's fallback text may lie in the very buffer it asks to be filled
    std::memmove(buffer.data(), text, length);
    buffer[length] = '\0';
}

parseHandle_t adoptTree(std::unique_ptr<CParseTree> tree) {
    CParseTree* raw = tree.get();
    const parseHandle_t handle = handleFor(raw, NodeKind::Tree, raw);
    // With the table full, the unique_ptr still owns the tree and destroys it on return.
    if (handle == 0) {
        return 0;
    }
    // The table owns the tree from here, and its top group answers to the tree's handle.
    handles.byNode.emplace(tree.release()->TopGroup(), handle);
    return handle;
}

void destroyTree(CParseTree* tree) {
    // The top group's entry is not among the issued slots, so releaseNodes would miss it, and
    // TopGroup can only be asked while the tree exists.
    handles.byNode.erase(tree->TopGroup());
    releaseNodes(tree, true);
    delete tree;
}

} // namespace

parseHandle_t PTree_ParseText(const char** cursor, bool cleanFirst, int flag) {
    auto tree = std::make_unique<CParseTree>();
    // No handle exists until the parse has succeeded, so a failure just lets the unique_ptr delete
    // the tree.
    if (!tree->ParseText(cursor, cleanFirst, flag)) {
        return 0;
    }
    return adoptTree(std::move(tree));
}

parseHandle_t PTree_ParseFile(const char* path, bool cleanFirst, int flag) {
    // The file system takes a file of no name for the engine's own mistake and stops the program; a module
    // that names none only stops the map.
    if (path == nullptr || path[0] == '\0') {
        Com_RaiseError(ERRLVL_DROP, "PTree_ParseFile: no file name");
    }
    auto tree = std::make_unique<CParseTree>();
    void* data = nullptr;
    FS_ReadFile(path, &data);
    if (data != nullptr) {
        const char* cursor = static_cast<const char*>(data);
        const bool parsed = tree->ParseText(&cursor, cleanFirst, flag);
        // Freed before the result is looked at, so both outcomes release the file data.
        FS_FreeFile(data);
        if (!parsed) {
            return 0;
        }
    }
    return adoptTree(std::move(tree));
}

void PTree_Reset(parseHandle_t handle) {
    if (CParseTree* tree = treeOf(handle)) {
        // Handles go stale before the nodes go, so that no handle or byNode entry is left naming a
        // node the reset removes.
        releaseNodes(tree, false);
        tree->Reset();
    }
}

void PTree_Delete(parseHandle_t* handle) {
    if (handle == nullptr) {
        return;
    }
    // Only a tree's handle destroys anything; a stale one, or that of a group, is merely set to 0.
    if (CParseTree* tree = treeOf(*handle)) {
        destroyTree(tree);
    }
    *handle = 0;
}

// No second handle is needed, since groupOf resolves a tree's handle to its top group.
parseHandle_t PTree_TopGroup(parseHandle_t handle) {
    return treeOf(handle) != nullptr ? handle : 0;
}

bool PNode_NameInto(parseHandle_t node, std::span<char> buffer) {
    const char* text = nullptr;
    // Asking for a group first covers a tree's handle too, which gives the name of its top group.
    if (const CParseGroup* group = groupOf(node)) {
        text = group->name;
    } else if (const CParsePair* pair = pairOf(node)) {
        text = pair->name;
    } else if (const CParseListItem* item = itemOf(node)) {
        text = item->text;
    }
    copyInto(buffer, text != nullptr ? text : "");
    return text != nullptr;
}

parseHandle_t PNode_Next(parseHandle_t node) {
    CParseTree* tree = ownerOf(node);
    // Has to come before groupOf, which would take the tree for its top group and follow that
    // group's next.
    if (treeOf(node) != nullptr) {
        return 0; // the top level has no siblings
    }
    if (CParseGroup* group = groupOf(node)) {
        return groupHandle(group->next, tree);
    }
    if (CParsePair* pair = pairOf(node)) {
        return pairHandle(pair->next, tree);
    }
    if (CParseListItem* item = itemOf(node)) {
        return handleFor(item->next, NodeKind::Item, tree);
    }
    return 0;
}

// List items have no name order, so an item gives 0 here although PNode_Next would step on from
// it.
parseHandle_t PNode_SortedNext(parseHandle_t node) {
    CParseTree* tree = ownerOf(node);
    if (treeOf(node) != nullptr) {
        return 0;
    }
    if (CParseGroup* group = groupOf(node)) {
        return groupHandle(group->sortedNext, tree);
    }
    if (CParsePair* pair = pairOf(node)) {
        return pairHandle(pair->sortedNext, tree);
    }
    return 0;
}

parseHandle_t PNode_SortedPrev(parseHandle_t node) {
    CParseTree* tree = ownerOf(node);
    if (treeOf(node) != nullptr) {
        return 0;
    }
    if (CParseGroup* group = groupOf(node)) {
        return groupHandle(group->sortedPrev, tree);
    }
    if (CParsePair* pair = pairOf(node)) {
        return pairHandle(pair->sortedPrev, tree);
    }
    return 0;
}

parseHandle_t PNode_FirstItem(parseHandle_t node) {
    CParseTree* tree = ownerOf(node);
    // For a tree's handle this is the first pair of the top group. An item has nothing below it
    // and gives 0.
    if (CParseGroup* group = groupOf(node)) {
        return pairHandle(group->firstPair, tree);
    }
    if (CParsePair* pair = pairOf(node)) {
        return handleFor(pair->firstItem, NodeKind::Item, tree);
    }
    return 0;
}

parseHandle_t PGroup_SortedPairs(parseHandle_t handle) {
    CParseGroup* group = groupOf(handle);
    return group != nullptr ? pairHandle(group->firstPairSorted, ownerOf(handle)) : 0;
}

parseHandle_t PGroup_FirstSubGroup(parseHandle_t handle) {
    CParseGroup* group = groupOf(handle);
    return group != nullptr ? groupHandle(group->firstGroup, ownerOf(handle)) : 0;
}

parseHandle_t PGroup_SortedSubGroups(parseHandle_t handle) {
    CParseGroup* group = groupOf(handle);
    return group != nullptr ? groupHandle(group->firstGroupSorted, ownerOf(handle)) : 0;
}

parseHandle_t PGroup_LookupSubGroup(parseHandle_t handle, const char* name) {
    CParseGroup* group = groupOf(handle);
    // A null name is answered with 0 here and never reaches the lookup.
    return group != nullptr && name != nullptr ? groupHandle(group->LookupSubGroup(name), ownerOf(handle)) : 0;
}

parseHandle_t PGroup_LookupPair(parseHandle_t handle, const char* name) {
    CParseGroup* group = groupOf(handle);
    return group != nullptr && name != nullptr ? pairHandle(group->LookupPair(name), ownerOf(handle)) : 0;
}

bool PGroup_PairTextInto(parseHandle_t handle, const char* name, const char* fallback, std::span<char> buffer) {
    const CParseGroup* group = groupOf(handle);
    const CParsePair* pair = group != nullptr && name != nullptr ? group->LookupPair(name) : nullptr;
    // fallback stands in for a missing pair only: a pair that exists without a value gives a null
    // text and so an empty buffer.
    const char* text = pair != nullptr ? pair->TopText() : fallback;
    copyInto(buffer, text != nullptr ? text : "");
    return true;
}

bool PPair_HasSeveralValues(parseHandle_t handle) {
    const CParsePair* pair = pairOf(handle);
    return pair != nullptr && pair->HasSeveralValues();
}

bool PPair_TopText(parseHandle_t handle, std::span<char> buffer) {
    const CParsePair* pair = pairOf(handle);
    if (pair == nullptr) {
        copyInto(buffer, "");
        return false;
    }
    // Leaves the buffer untouched, unlike the missing pair above, so a caller can fill in a
    // default beforehand and keep it when the pair has no value.
    if (pair->TopText() == nullptr) {
        return false;
    }
    copyInto(buffer, pair->TopText());
    return true;
}
