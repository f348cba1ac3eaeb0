// The generic parser as the game modules see it: trees, groups, pairs and list items reach a module only as
// handles from a checked table, never as addresses. Every operation takes any handle: 0, a stale handle or one
// of the wrong kind gives 0, false or an empty text.
#pragma once

#include <cstdint>
#include <span>

// A tree, group, pair or list item; 0 is none. A tree's handle is also the handle of its top group.
using parseHandle_t = std::int32_t;

// Parses the text at *cursor into a new tree (the cursor moves past what was read); 0 when the text did not
// parse (the tree is then destroyed).
parseHandle_t PTree_ParseText(const char** cursor, bool cleanFirst, int flag);
// The same for a whole file; a missing file gives an empty tree, an empty or null name a drop error.
parseHandle_t PTree_ParseFile(const char* path, bool cleanFirst, int flag);
// Empties the tree; its nodes' handles become stale.
void PTree_Reset(parseHandle_t tree);
// Destroys the tree and sets the handle to 0.
void PTree_Delete(parseHandle_t* tree);
// The tree's top group: the same handle.
parseHandle_t PTree_TopGroup(parseHandle_t tree);
// Copies the name of a group or pair, or the text of an item (cut to the buffer); false and an empty buffer
// for none.
bool PNode_NameInto(parseHandle_t node, std::span<char> buffer);
// The next group, pair or item in file order.
parseHandle_t PNode_Next(parseHandle_t node);
// The next or previous group or pair in name order.
parseHandle_t PNode_SortedNext(parseHandle_t node);
parseHandle_t PNode_SortedPrev(parseHandle_t node);
// A group's first pair, or a pair's first value item.
parseHandle_t PNode_FirstItem(parseHandle_t node);
// A group's first pair in name order, first sub-group in file order and in name order.
parseHandle_t PGroup_SortedPairs(parseHandle_t group);
parseHandle_t PGroup_FirstSubGroup(parseHandle_t group);
parseHandle_t PGroup_SortedSubGroups(parseHandle_t group);
// CParseGroup::LookupSubGroup and CParseGroup::LookupPair.
parseHandle_t PGroup_LookupSubGroup(parseHandle_t group, const char* name);
parseHandle_t PGroup_LookupPair(parseHandle_t group, const char* name);
// Copies the named pair's first value, or fallback when the group or pair is missing (an empty text when the
// pair has no value). Always true.
bool PGroup_PairTextInto(parseHandle_t group, const char* name, const char* fallback, std::span<char> buffer);
// True when the pair holds more than one value.
bool PPair_HasSeveralValues(parseHandle_t pair);
// Copies the pair's first value when it has one (an empty text for none; the buffer stays as it was when the
// pair has no value). True when something was copied.
bool PPair_TopText(parseHandle_t pair, std::span<char> buffer);
