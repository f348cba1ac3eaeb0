// The generic text parser: named groups in braces holding pairs (a name and the rest of its line, or a list
// in brackets) and further groups, kept in file order and in name order.
#pragma once

#include <cstddef>
#include <cstdint>

// Nesting deeper than this fails the parse instead of exhausting the stack.
inline constexpr int MAX_PARSE_DEPTH = 128;
// The size of a tree's text-store blocks.
inline constexpr std::int32_t TEXT_STORE_BLOCK = 10240;

struct CParseListItem {
    const char* text;
    CParseListItem* next;
    CParseListItem* last; // kept up to date in the first item only
};

struct CParsePair {
    const char* name;
    CParsePair* next;       // file order
    CParsePair* sortedNext; // name order
    CParsePair* sortedPrev;
    CParseListItem* firstItem;

    const char* NameText() const { return name; }
    // The first value's text, or null when the pair has none.
    const char* TopText() const { return firstItem != nullptr ? firstItem->text : nullptr; }
    // True when the pair holds more than one value.
    bool HasSeveralValues() const { return firstItem != nullptr && firstItem->next != nullptr; }
};

struct CParseGroup {
    const char* name;
    CParseGroup* next; // the parent's groups in file order
    CParseGroup* sortedNext;
    CParseGroup* sortedPrev;
    CParsePair* firstPair;
    CParsePair* firstPairSorted;
    CParsePair* lastPair;
    CParseGroup* firstGroup;
    CParseGroup* firstGroupSorted;
    CParseGroup* lastGroup;
    CParseGroup* parent; // null for the top level
    std::uint8_t flag;

    const char* NameText() const { return name; }
    CParsePair* FirstPair() const { return firstPair; }
    CParseGroup* FirstSubGroup() const { return firstGroup; }
    // The pair of that name (ignoring case), or null. "a||b" tries a first, then b.
    CParsePair* LookupPair(const char* name) const;
    // The named pair's first value; fallback when the pair is missing; null when it has no value.
    const char* PairTextOr(const char* name, const char* fallback) const;
    // The first sub-group in file order of that name (ignoring case), or null.
    CParseGroup* LookupSubGroup(const char* name) const;
};

// One block of a tree's text store (zone memory, TAG_TEXTPOOL). Records fill it from the front and texts from
// the back, so that texts need no padding to keep the records aligned; the free bytes lie between.
struct CTextStore {
    char* buffer;
    CTextStore* next;
    std::int32_t size;
    std::int32_t used;      // bytes of records from the front
    std::int32_t textStart; // where the texts at the back begin (size when there are none)
};

class CParseTree {
public:
    CParseTree();
    ~CParseTree();
    CParseTree(const CParseTree&) = delete;
    CParseTree& operator=(const CParseTree&) = delete;

    // Parses the text at *cursor into the tree (after emptying it with cleanFirst); the flag is copied into
    // every group. False for an unclosed group or list, or nesting beyond MAX_PARSE_DEPTH; what was built stays.
    bool ParseText(const char** cursor, bool cleanFirst, int flag);
    // Deletes every group, pair and item and frees the text store.
    void Reset();

    CParseGroup* TopGroup() { return &top; }
    const CParseGroup* TopGroup() const { return &top; }

    // The parser's own steps; public only to its implementation file.
    struct Builder;

private:
    CParseGroup top;
    CTextStore* store; // the newest block first
    std::uint8_t flag;
};

// Reads the whole file and parses it into the tree (flag 0). False when the file cannot be opened or is
// empty; true otherwise, also when the text did not parse.
bool Com_ParseTextFileIntoTree(const char* path, CParseTree& tree, bool cleanFirst);
// CParseTree::Reset.
void Com_ReleaseParseTree(CParseTree& tree);
