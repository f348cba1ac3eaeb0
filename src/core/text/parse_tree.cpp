// The generic text parser: tokens, the text store, group bodies and the lookups.
#include "core/text/parse_tree.h"

#include "core/common/common.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cstring>
#include <new>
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
const char* readToken(const char** cursor, TokenMode mode) {
    parser.token[0] = '\0';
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
    if (length < MAX_PARSE_TOKEN) {
        std::memcpy(parser.token, start, length);
        parser.token[length] = '\0';
    }
    return parser.token;
}

// An entry to sort: the first eight characters of its name packed into an integer that orders as Str_ICompare
// does (a-z folded, bytes signed, the terminator above bytes 128..255), so most comparisons touch neither the
// names nor the scattered records.
template <typename Node>
struct SortKey {
    std::uint64_t prefix;
    Node* node;
};

std::uint64_t namePrefix(const char* name) {
    std::uint64_t prefix = 0;
    bool ended = false;
    for (int i = 0; i < 8; ++i) {
        signed char c = ended ? 0 : static_cast<signed char>(name[i]);
        ended = ended || c == 0;
        if (c >= 'a' && c <= 'z') {
            c = static_cast<signed char>(c - ('a' - 'A'));
        }
        prefix = (prefix << 8) | static_cast<std::uint8_t>(c + 128);
    }
    return prefix;
}

template <typename Node>
bool before(const SortKey<Node>& a, const SortKey<Node>& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix;
    }
    return Str_ICompare(a.node->name, b.node->name) < 0;
}

// A stable bottom-up merge sort: ties keep their file order.
template <typename Node>
void mergeSort(std::vector<SortKey<Node>>& keys) {
    std::vector<SortKey<Node>> buffer(keys.size());
    for (std::size_t width = 1; width < keys.size(); width *= 2) {
        for (std::size_t low = 0; low < keys.size(); low += 2 * width) {
            const std::size_t middle = std::min(low + width, keys.size());
            const std::size_t high = std::min(low + 2 * width, keys.size());
            std::size_t a = low;
            std::size_t b = middle;
            for (std::size_t out = low; out < high; ++out) {
                buffer[out] = a < middle && (b >= high || !before(keys[b], keys[a])) ? keys[a++] : keys[b++];
            }
        }
        keys.swap(buffer);
    }
}

// Rebuilds a name-order list from the file-order list starting at first. A stable sort of the file order
// places each entry before the first one whose name compares greater, as inserting them one by one would,
// without the quadratic walk.
template <typename Node>
Node* relinkSorted(Node* first) {
    std::vector<SortKey<Node>> keys;
    for (Node* node = first; node != nullptr; node = node->next) {
        keys.push_back({namePrefix(node->name), node});
    }
    mergeSort(keys);
    Node* previous = nullptr;
    for (const SortKey<Node>& key : keys) {
        key.node->sortedPrev = previous;
        key.node->sortedNext = nullptr;
        if (previous != nullptr) {
            previous->sortedNext = key.node;
        }
        previous = key.node;
    }
    return keys.empty() ? nullptr : keys.front().node;
}

bool equalsIgnoringCase(const char* name, std::string_view wanted) {
    return std::strlen(name) == wanted.size() &&
           Str_ICompareN(name, wanted.data(), static_cast<int>(wanted.size())) == 0;
}

} // namespace

// The steps of a parse, with access to the tree's store.
struct CParseTree::Builder {
    CParseTree& tree;

    // Copies a text into the store, chaining a new block when the current one lacks room.
    char* storeText(const char* text) {
        const std::size_t length = std::strlen(text);
        char* copy = static_cast<char*>(allocate(length + 1, 1));
        std::memcpy(copy, text, length + 1);
        return copy;
    }

    // Records live in the store as well, so a tree is freed block by block, not node by node.
    void* allocate(std::size_t bytes, std::size_t alignment) {
        CTextStore* block = tree.store;
        if (block != nullptr) {
            const std::size_t offset = (static_cast<std::size_t>(block->used) + alignment - 1) & ~(alignment - 1);
            if (offset + bytes < static_cast<std::size_t>(block->size)) {
                block->used = static_cast<std::int32_t>(offset + bytes);
                return block->buffer + offset;
            }
        }
        block = newBlock(block != nullptr ? block->size : TEXT_STORE_BLOCK);
        block->used = static_cast<std::int32_t>(bytes);
        return block->buffer;
    }

    CTextStore* newBlock(std::int32_t size) {
        auto* block = static_cast<CTextStore*>(Z_Malloc(sizeof(CTextStore), TAG_TEXTPOOL, true));
        block->buffer = static_cast<char*>(Z_Malloc(size, TAG_TEXTPOOL, true));
        block->size = size;
        block->used = 0;
        block->next = tree.store;
        tree.store = block;
        return block;
    }

    template <typename Node>
    Node* newNode() {
        return new (allocate(sizeof(Node), alignof(Node))) Node{};
    }

    CParseGroup* addGroup(CParseGroup& parent, const char* name) {
        auto* group = newNode<CParseGroup>();
        group->name = storeText(name);
        group->parent = &parent;
        group->flag = tree.flag;
        (parent.lastGroup != nullptr ? parent.lastGroup->next : parent.firstGroup) = group;
        parent.lastGroup = group;
        return group;
    }

    CParsePair* addPair(CParseGroup& parent, const char* name) {
        auto* pair = newNode<CParsePair>();
        pair->name = storeText(name);
        (parent.lastPair != nullptr ? parent.lastPair->next : parent.firstPair) = pair;
        parent.lastPair = pair;
        return pair;
    }

    void addItem(CParsePair& pair, const char* text) {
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
            const char* item = readToken(cursor, TokenMode::RestOfLine);
            if (*cursor == nullptr && item[0] == '\0') {
                return false;
            }
            if (std::strcmp(item, "]") == 0) {
                return true;
            }
            addItem(pair, item);
        }
    }

    // Pairs and sub-groups up to the group's "}" (or the end of the text, for the top level).
    bool parseBody(const char** cursor, CParseGroup& group, int depth) {
        const bool ok = parseEntries(cursor, group, depth);
        group.firstPairSorted = relinkSorted(group.firstPair);
        group.firstGroupSorted = relinkSorted(group.firstGroup);
        return ok;
    }

    bool parseEntries(const char** cursor, CParseGroup& group, int depth) {
        char name[MAX_PARSE_TOKEN];
        for (;;) {
            const char* token = readToken(cursor, TokenMode::Plain);
            if (token[0] == '\0') {
                return group.parent == nullptr;
            }
            if (Str_ICompare(token, "}") == 0) {
                return true;
            }
            Jx_strncpyz(name, token, sizeof(name));
            const char* rest = readToken(cursor, TokenMode::RestOfLine);
            if (std::strcmp(rest, "{") == 0) {
                if (depth >= MAX_PARSE_DEPTH) {
                    Com_DevPrint("Parse: groups nested deeper than %d\n", MAX_PARSE_DEPTH);
                    return false;
                }
                if (!parseBody(cursor, *addGroup(group, name), depth + 1)) {
                    return false;
                }
            } else if (std::strcmp(rest, "[") == 0) {
                if (!parseList(cursor, *addPair(group, name))) {
                    return false;
                }
            } else {
                CParsePair* pair = addPair(group, name);
                addItem(*pair, rest);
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
    while (store != nullptr) {
        CTextStore* next = store->next;
        Z_Free(store->buffer);
        Z_Free(store);
        store = next;
    }
    top = CParseGroup{};
    top.name = "Top Level";
    top.flag = flag;
}

bool CParseTree::ParseText(const char** cursor, bool cleanFirst, int newFlag) {
    if (cleanFirst) {
        Reset();
    }
    Builder builder{*this};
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
