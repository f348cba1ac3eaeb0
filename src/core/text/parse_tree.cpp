// The generic text parser: tokens, the text store, group bodies and the lookups.
#include "core/text/parse_tree.h"

#include "core/common/common.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <vector>

namespace {

constexpr int MAX_PARSE_TOKEN = 1024; // a token of this many bytes or more becomes empty

struct ParserState {
    char token[MAX_PARSE_TOKEN + 1];
};
ParserState parser;

enum class TokenMode { Plain, RestOfLine };

bool isBlank(char c) {
    return static_cast<signed char>(c) <= 32;
}

bool startsComment(const char* p) {
    return p[0] == '/' && (p[1] == '/' || p[1] == '*');
}

// Every read crosses lines. Leaves the token in parser.token; the cursor becomes null at the end of the text.
std::string_view readToken(const char** cursor, TokenMode mode) {
    parser.token[0] = '\0'; // the empty token, given back where none is read
    const char* p = *cursor;
    if (p == nullptr) {
        return parser.token;
    }
    for (;;) {
        while (isBlank(*p)) {
            if (*p == '\0') {
                *cursor = nullptr;
                return parser.token;
            }
            ++p;
        }
        if (p[0] == '/' && p[1] == '/') {
            while (*p != '\0' && *p != '\n') {
                ++p;
            }
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end != nullptr ? end + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }

    const char* start = p;
    std::size_t length = 0;
    if (*p == '"') {
        start = ++p;
        while (*p != '\0' && *p != '"') {
            ++p;
        }
        length = static_cast<std::size_t>(p - start);
        if (*p == '"') {
            ++p;
        }
    } else if (mode == TokenMode::RestOfLine) {
        while (*p != '\0' && *p != '\r' && *p != '\n' && !startsComment(p)) {
            ++p;
        }
        length = static_cast<std::size_t>(p - start);
        while (length > 0 && static_cast<signed char>(start[length - 1]) < 32) {
            --length;
        }
    } else {
        while (!isBlank(*p)) {
            ++p;
        }
        length = static_cast<std::size_t>(p - start);
    }
    *cursor = p;
    if (length >= MAX_PARSE_TOKEN) {
        return parser.token;
    }
    std::memcpy(parser.token, start, length);
    parser.token[length] = '\0';
    return {parser.token, length};
}

// An entry to sort: the first sixteen characters of its name packed into two integers that order as
// Str_ICompare does (a-z folded, bytes signed, the terminator above bytes 128..255), so that comparisons touch
// neither the names nor the scattered records unless two names share those sixteen characters.
template <typename Node>
struct SortKey {
    std::uint64_t high; // characters 0-7
    std::uint64_t low;  // characters 8-15
    const char* name;
    Node* node;
};

constexpr std::uint8_t ENDED = 128; // how the terminator, and every place after it, is packed

// Eight packed characters as an integer whose order is theirs (the first one highest).
std::uint64_t packed(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof(word));
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap64(word);
    }
    return word;
}

template <typename Node>
SortKey<Node> sortKey(Node* node) {
    std::uint8_t bytes[16];
    std::memset(bytes, ENDED, sizeof(bytes));
    for (int i = 0; i < 16 && node->name[i] != '\0'; ++i) {
        signed char c = static_cast<signed char>(node->name[i]);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<signed char>(c - ('a' - 'A'));
        }
        bytes[i] = static_cast<std::uint8_t>(c + 128);
    }
    return {packed(bytes), packed(bytes + 8), node->name, node};
}

template <typename Node>
bool before(const SortKey<Node>& a, const SortKey<Node>& b) {
    if (a.high != b.high) {
        return a.high < b.high;
    }
    if (a.low != b.low) {
        return a.low < b.low;
    }
    // Equal keys whose names end within them are equal names; only longer ones need the rest compared.
    return (a.low & 0xff) != ENDED && Str_ICompare(a.name, b.name) < 0;
}

// A stable sort: insertion sorts of short runs, then bottom-up merges through the scratch buffer. Ties keep
// their file order.
template <typename Node>
void stableSort(std::span<SortKey<Node>> keys, std::vector<SortKey<Node>>& scratch) {
    constexpr std::size_t RUN = 16;
    const std::size_t count = keys.size();
    for (std::size_t low = 0; low < count; low += RUN) {
        const std::size_t high = std::min(low + RUN, count);
        for (std::size_t i = low + 1; i < high; ++i) {
            const SortKey<Node> key = keys[i];
            std::size_t j = i;
            for (; j > low && before(key, keys[j - 1]); --j) {
                keys[j] = keys[j - 1];
            }
            keys[j] = key;
        }
    }
    if (count <= RUN) {
        return;
    }
    scratch.resize(count);
    SortKey<Node>* from = keys.data();
    SortKey<Node>* to = scratch.data();
    for (std::size_t width = RUN; width < count; width *= 2) {
        for (std::size_t low = 0; low < count; low += 2 * width) {
            const std::size_t middle = std::min(low + width, count);
            const std::size_t high = std::min(low + 2 * width, count);
            std::size_t a = low;
            std::size_t b = middle;
            for (std::size_t out = low; out < high; ++out) {
                to[out] = a < middle && (b >= high || !before(from[b], from[a])) ? from[a++] : from[b++];
            }
        }
        std::swap(from, to);
    }
    if (from != keys.data()) {
        std::copy(from, from + count, keys.data());
    }
}

// The entries of the groups being parsed, waiting to be put in name order when their group closes. Each open
// group owns the run of keys from where it started; a key is taken while its record is freshly written, so
// closing a group of thousands of entries walks no list of scattered records. A stable sort of the file
// order places each entry before the first one whose name compares greater, as inserting them one by one
// would, without the quadratic walk.
template <typename Node>
struct NameOrder {
    std::vector<SortKey<Node>> keys;
    std::vector<SortKey<Node>> scratch;

    void add(Node* node) { keys.push_back(sortKey(node)); }

    // Links the run from start in name order and drops it; the head of the name order, or null.
    Node* link(std::size_t start) {
        const std::span<SortKey<Node>> run(keys.data() + start, keys.size() - start);
        stableSort(run, scratch);
        Node* previous = nullptr;
        for (const SortKey<Node>& key : run) {
            key.node->sortedPrev = previous;
            key.node->sortedNext = nullptr;
            if (previous != nullptr) {
                previous->sortedNext = key.node;
            }
            previous = key.node;
        }
        Node* const head = run.empty() ? nullptr : run.front().node;
        keys.resize(start);
        return head;
    }
};

void freeBlocks(CTextStore* block) {
    while (block != nullptr) {
        CTextStore* next = block->next;
        Z_Free(block->buffer);
        Z_Free(block);
        block = next;
    }
}

bool equalsIgnoringCase(const char* name, std::string_view wanted) {
    return std::strlen(name) == wanted.size() &&
           Str_ICompareN(name, wanted.data(), static_cast<int>(wanted.size())) == 0;
}

} // namespace

// The steps of a parse, with access to the tree's store.
struct CParseTree::Builder {
    CParseTree& tree;
    // The blocks of the contents a clean-first parse deleted, taken again before any new one is allocated and
    // freed when the parse ends: a tree parsed again and again does not hand its memory back and forth to the
    // heap (which, when the blocks lie at its top, gives the pages back to the system to fault them in again).
    CTextStore* spare;
    NameOrder<CParsePair> pairOrder;
    NameOrder<CParseGroup> groupOrder;

    ~Builder() { freeBlocks(spare); }

    // Copies a text into the store, chaining a new block when the current one lacks room.
    char* storeText(std::string_view text) {
        const std::int32_t bytes = static_cast<std::int32_t>(text.size() + 1);
        CTextStore* block = tree.store;
        if (block == nullptr || block->used + bytes >= block->textStart) {
            block = newBlock(block != nullptr ? block->size : TEXT_STORE_BLOCK);
        }
        block->textStart -= bytes;
        char* copy = block->buffer + block->textStart;
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        return copy;
    }

    // Records live in the store as well, so a tree is freed block by block, not node by node.
    void* allocate(std::size_t bytes, std::size_t alignment) {
        CTextStore* block = tree.store;
        if (block != nullptr) {
            const std::size_t offset = (static_cast<std::size_t>(block->used) + alignment - 1) & ~(alignment - 1);
            if (offset + bytes < static_cast<std::size_t>(block->textStart)) {
                block->used = static_cast<std::int32_t>(offset + bytes);
                return block->buffer + offset;
            }
        }
        block = newBlock(block != nullptr ? block->size : TEXT_STORE_BLOCK);
        block->used = static_cast<std::int32_t>(bytes);
        return block->buffer;
    }

    // A block taken again is not zeroed: every record is value-initialised where it is made, and texts carry
    // their terminator.
    CTextStore* newBlock(std::int32_t size) {
        CTextStore* block = spare;
        if (block != nullptr && block->size == size) {
            spare = block->next;
        } else {
            block = static_cast<CTextStore*>(Z_Malloc(sizeof(CTextStore), TAG_TEXTPOOL, true));
            block->buffer = static_cast<char*>(Z_Malloc(size, TAG_TEXTPOOL, true));
            block->size = size;
        }
        block->used = 0;
        block->textStart = size;
        block->next = tree.store;
        tree.store = block;
        return block;
    }

    template <typename Node>
    Node* newNode() {
        return new (allocate(sizeof(Node), alignof(Node))) Node{};
    }

    CParseGroup* addGroup(CParseGroup& parent, std::string_view name) {
        auto* group = newNode<CParseGroup>();
        group->name = storeText(name);
        group->parent = &parent;
        group->flag = tree.flag;
        (parent.lastGroup != nullptr ? parent.lastGroup->next : parent.firstGroup) = group;
        parent.lastGroup = group;
        groupOrder.add(group);
        return group;
    }

    CParsePair* addPair(CParseGroup& parent, std::string_view name) {
        auto* pair = newNode<CParsePair>();
        pair->name = storeText(name);
        (parent.lastPair != nullptr ? parent.lastPair->next : parent.firstPair) = pair;
        parent.lastPair = pair;
        pairOrder.add(pair);
        return pair;
    }

    void addItem(CParsePair& pair, std::string_view text) {
        auto* item = newNode<CParseListItem>();
        item->text = storeText(text);
        if (pair.firstItem == nullptr) {
            pair.firstItem = item;
        } else {
            pair.firstItem->last->next = item;
        }
        pair.firstItem->last = item;
    }

    // The items of a list pair, up to the closing "]".
    bool parseList(const char** cursor, CParsePair& pair) {
        for (;;) {
            const std::string_view item = readToken(cursor, TokenMode::RestOfLine);
            if (*cursor == nullptr && item.empty()) {
                return false;
            }
            if (item == "]") {
                return true;
            }
            addItem(pair, item);
        }
    }

    // Pairs and sub-groups up to the group's "}" (or the end of the text, for the top level).
    bool parseBody(const char** cursor, CParseGroup& group, int depth) {
        const std::size_t pairsStart = pairOrder.keys.size();
        const std::size_t groupsStart = groupOrder.keys.size();
        // Only the top level of a tree parsed again without cleaning already holds entries.
        for (CParsePair* pair = group.firstPair; pair != nullptr; pair = pair->next) {
            pairOrder.add(pair);
        }
        for (CParseGroup* sub = group.firstGroup; sub != nullptr; sub = sub->next) {
            groupOrder.add(sub);
        }
        const bool ok = parseEntries(cursor, group, depth);
        group.firstPairSorted = pairOrder.link(pairsStart);
        group.firstGroupSorted = groupOrder.link(groupsStart);
        return ok;
    }

    bool parseEntries(const char** cursor, CParseGroup& group, int depth) {
        char name[MAX_PARSE_TOKEN];
        for (;;) {
            const std::string_view token = readToken(cursor, TokenMode::Plain);
            if (token.empty()) {
                return group.parent == nullptr;
            }
            if (token == "}") {
                return true;
            }
            // The rest of the line is read into the same token buffer, so the name is kept aside first.
            std::memcpy(name, token.data(), token.size());
            const std::string_view kept(name, token.size());
            const std::string_view rest = readToken(cursor, TokenMode::RestOfLine);
            if (rest == "{") {
                if (depth >= MAX_PARSE_DEPTH) {
                    Com_DevPrint("Parse: groups nested deeper than %d\n", MAX_PARSE_DEPTH);
                    return false;
                }
                if (!parseBody(cursor, *addGroup(group, kept), depth + 1)) {
                    return false;
                }
            } else if (rest == "[") {
                if (!parseList(cursor, *addPair(group, kept))) {
                    return false;
                }
            } else {
                addItem(*addPair(group, kept), rest);
            }
        }
    }
};

CParseTree::CParseTree() : top{}, store(nullptr), flag(0) {
    top.name = "Top Level";
}

CParseTree::~CParseTree() {
    Reset();
}

void CParseTree::Reset() {
    freeBlocks(store);
    store = nullptr;
    top = CParseGroup{};
    top.name = "Top Level";
    top.flag = flag;
}

bool CParseTree::ParseText(const char** cursor, bool cleanFirst, int newFlag) {
    Builder builder{*this, nullptr, {}, {}};
    if (cleanFirst) {
        builder.spare = store;
        store = nullptr;
        Reset();
    }
    if (store == nullptr) {
        builder.newBlock(TEXT_STORE_BLOCK);
    }
    flag = static_cast<std::uint8_t>(newFlag);
    top.flag = flag;
    return builder.parseBody(cursor, top, 0);
}

CParsePair* CParseGroup::LookupPair(const char* wanted) const {
    std::string_view alternatives = wanted;
    for (;;) {
        const std::size_t split = alternatives.find("||");
        const std::string_view alternative = alternatives.substr(0, split);
        for (CParsePair* pair = firstPair; pair != nullptr; pair = pair->next) {
            if (equalsIgnoringCase(pair->name, alternative)) {
                return pair;
            }
        }
        if (split == std::string_view::npos) {
            return nullptr;
        }
        alternatives.remove_prefix(split + 2);
    }
}

const char* CParseGroup::PairTextOr(const char* wanted, const char* fallback) const {
    const CParsePair* pair = LookupPair(wanted);
    return pair != nullptr ? pair->TopText() : fallback;
}

CParseGroup* CParseGroup::LookupSubGroup(const char* wanted) const {
    for (CParseGroup* group = firstGroup; group != nullptr; group = group->next) {
        if (Str_ICompare(group->name, wanted) == 0) {
            return group;
        }
    }
    return nullptr;
}

bool Com_ParseTextFileIntoTree(const char* path, CParseTree& tree, bool cleanFirst) {
    void* data = nullptr;
    const std::int32_t length = FS_ReadFile(path, &data);
    if (length <= 0 || data == nullptr) {
        if (data != nullptr) {
            FS_FreeFile(data);
        }
        return false;
    }
    const char* cursor = static_cast<const char*>(data);
    tree.ParseText(&cursor, cleanFirst, 0);
    FS_FreeFile(data);
    return true;
}

void Com_ReleaseParseTree(CParseTree& tree) {
    tree.Reset();
}
