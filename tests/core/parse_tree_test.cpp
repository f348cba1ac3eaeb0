/*
 * Exercises the text parser that builds a tree of groups, pairs and value lists, first through the
 * tree class and then through integer handles. Nodes sit on two chains, one in file order and one
 * sorted by name, and the tests walk both. Storage is checked by the byte count of its memory tag,
 * so those tests compare against a baseline taken before the tree exists. Parsing either replaces
 * the old contents or adds to them, depending on the clean flag.
 */
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/text/parse_handles.h"
#include "core/text/parse_tree.h"
#include "support/core_environment.h"

#include "core/files/files.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

// The cursor is a local copy, so the caller's string is untouched. Many tests pass a temporary
// string and read the tree after it is gone, which relies on the tree holding its own copies of
// names and values.
bool parse(CParseTree& tree, const std::string& text, bool cleanFirst = true) {
    const char* cursor = text.c_str();
    return tree.ParseText(&cursor, cleanFirst, 0);
}

// The pair must not be null; a pair with an empty list gives an empty vector.
std::vector<std::string> values(const CParsePair* pair) {
    std::vector<std::string> out;
    for (const CParseListItem* item = pair->firstItem; item != nullptr; item = item->next) {
        out.emplace_back(item->text);
    }
    return out;
}

TEST(ParseTree, GroupsPairsAndLists) {
    CParseTree tree;
    ASSERT_TRUE(parse(tree, "a 1\nb {\nc 2\n}\nlist [\nx y\nz\n]\n"));
    const CParseGroup* top = tree.TopGroup();
    EXPECT_STREQ(top->NameText(), "Top Level");
    EXPECT_STREQ(top->PairTextOr("a", "none"), "1");
    // Lookups ignore case: the group was written as a lower-case b.
    const CParseGroup* b = top->LookupSubGroup("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent, top);
    EXPECT_STREQ(b->PairTextOr("c", nullptr), "2");
    const CParsePair* list = top->LookupPair("list");
    ASSERT_NE(list, nullptr);
    // Inside a list a whole line is one value, so "x y" is not split at the blank.
    EXPECT_EQ(values(list), (std::vector<std::string>{"x y", "z"}));
    EXPECT_TRUE(list->HasSeveralValues());
    EXPECT_FALSE(top->LookupPair("a")->HasSeveralValues());
    EXPECT_STREQ(top->PairTextOr("missing", "fallback"), "fallback");
}

TEST(ParseTree, ValuesAreTheRestOfTheLine) {
    CParseTree tree;
    // A value of 1100 characters reads back as empty further down, yet the parse succeeds and the
    // name on the next line is still found.
    const std::string longLine = "long " + std::string(1100, 'v') + "\n";
    ASSERT_TRUE(parse(tree, "b { \n"                   // a blank after the brace: a value, not a group
                            "c 1 // comment\n"         // trailing blanks stay, the comment goes
                            "d \"quoted value\" e 5\n" // a quoted value ends at its quote
                            "lonely\n\n   next line\n" // a name alone on its line takes the next line
                            "tab\tx\t\n" +
                                longLine + "last"));
    const CParseGroup* top = tree.TopGroup();
    // The blank after the brace made it a value, so no group was opened and the text needs no
    // closing brace.
    EXPECT_EQ(top->firstGroup, nullptr);
    EXPECT_STREQ(top->PairTextOr("b", nullptr), "{ ");
    EXPECT_STREQ(top->PairTextOr("c", nullptr), "1 ");
    EXPECT_STREQ(top->PairTextOr("d", nullptr), "quoted value");
    // Because the quoted value ended at its quote, the rest of that line is read as a pair of its
    // own.
    EXPECT_STREQ(top->PairTextOr("e", nullptr), "5");
    EXPECT_STREQ(top->PairTextOr("lonely", nullptr), "next line");
    // A tab after the value is dropped here, while the trailing space of "1 " above is kept.
    EXPECT_STREQ(top->PairTextOr("tab", nullptr), "x");
    EXPECT_STREQ(top->PairTextOr("long", nullptr), "");
    EXPECT_STREQ(top->PairTextOr("last", nullptr), "");
}

TEST(ParseTree, LookupTriesAlternativesInTurn) {
    CParseTree tree;
    ASSERT_TRUE(parse(tree, "velocity 1\nspeed 2\n"));
    // The order of the alternatives decides, not the order in the file: velocity comes first in
    // the text, but speed is asked for first.
    EXPECT_STREQ(tree.TopGroup()->PairTextOr("speed||velocity", nullptr), "2");
    EXPECT_STREQ(tree.TopGroup()->PairTextOr("SPEEDY||VELOCITY", nullptr), "1");
    EXPECT_STREQ(tree.TopGroup()->PairTextOr("spee||veloc", "none"), "none"); // the whole name must match
    ASSERT_TRUE(parse(tree, "velocity 1\n"));
    EXPECT_STREQ(tree.TopGroup()->PairTextOr("speed||velocity", nullptr), "1");
}

// The name order as inserting one entry at a time builds it: before the first entry that compares greater.
std::vector<std::string> insertionOrder(const std::vector<std::string>& names) {
    std::vector<std::string> sorted;
    for (const std::string& name : names) {
        auto at = sorted.begin();
        // Stepping past equal names as well puts a newcomer after its ties, so "b", "a", "B"
        // becomes "a", "b", "B". Stopping at an equal name would reverse the ties.
        while (at != sorted.end() && Str_ICompare(at->c_str(), name.c_str()) <= 0) {
            ++at;
        }
        sorted.insert(at, name);
    }
    return sorted;
}

TEST(ParseTree, NameOrderMatchesOneByOneInsertion) {
    CParseTree tree;
    ASSERT_TRUE(parse(tree, "zeta 1\nAlpha 2\nbeta 3\n"));
    std::vector<std::string> sorted;
    for (const CParsePair* p = tree.TopGroup()->firstPairSorted; p != nullptr; p = p->sortedNext) {
        sorted.emplace_back(p->name);
    }
    EXPECT_EQ(sorted, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    // Sorting leaves the file order chain alone: zeta was read first and still heads it.
    EXPECT_STREQ(tree.TopGroup()->firstPair->name, "zeta");

    // Enough entries for the merge passes, names with many ties, each group holding pairs of its own, and the
    // second half parsed into the tree without cleaning it, so its entries join the first half's.
    std::mt19937 random(11);
    // The stems mix case variants, bytes above 127 and shared prefixes. The last three are 15, 16
    // and 18 characters long, so comparing just the first 16 characters could not separate the
    // final two.
    const std::array<const char*, 15> stems = {"a",
                                               "A",
                                               "b",
                                               "_x",
                                               "B2",
                                               "b2",
                                               "ab",
                                               "Ab",
                                               "a\xe9",
                                               "\xe9",
                                               "longname_x",
                                               "LONGNAME_",
                                               "sixteen_chars_a",
                                               "SIXTEEN_CHARS_AB",
                                               "sixteen_chars_ab_c"};
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> inner;
    std::string halves[2];
    for (int i = 0; i < 300; ++i) {
        names.emplace_back(stems[random() % stems.size()]);
        std::string& text = halves[i < 150 ? 0 : 1];
        // The value is the entry's position in the file, which later shows whether ties kept their
        // order. The pair and the group share a name, so one expected order serves both chains.
        text += "\"" + names.back() + "\" " + std::to_string(i) + "\n"; // quoted: bytes above 127 are blanks
        text += "\"" + names.back() + "\" {\n";
        inner.emplace_back();
        for (int p = 0; p < 3; ++p) {
            inner.back().emplace_back(stems[random() % stems.size()]);
            text += "\"" + inner.back().back() + "\" v\n";
        }
        text += "}\n";
    }
    ASSERT_TRUE(parse(tree, halves[0]));
    // Without cleaning, the second half has to merge into a chain that is already sorted, with its
    // ties placed after those of the first half.
    ASSERT_TRUE(parse(tree, halves[1], false));
    const std::vector<std::string> expected = insertionOrder(names);
    std::vector<std::string> pairs;
    std::vector<std::string> pairValues;
    const CParsePair* lastPair = nullptr;
    for (const CParsePair* p = tree.TopGroup()->firstPairSorted; p != nullptr; p = p->sortedNext) {
        // Back links are checked along the way; sorting that relinks just the forward chain would
        // leave them stale.
        EXPECT_EQ(p->sortedPrev, lastPair);
        lastPair = p;
        pairs.emplace_back(p->name);
        pairValues.emplace_back(p->TopText());
    }
    std::vector<std::string> groups;
    const CParseGroup* lastGroup = nullptr;
    for (const CParseGroup* g = tree.TopGroup()->firstGroupSorted; g != nullptr; g = g->sortedNext) {
        EXPECT_EQ(g->sortedPrev, lastGroup);
        lastGroup = g;
        groups.emplace_back(g->name);
    }
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(groups, expected);
    // Equal names keep file order: the values of each run of equal names ascend.
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        if (Str_ICompare(pairs[i - 1].c_str(), pairs[i].c_str()) == 0) {
            EXPECT_LT(std::stoi(pairValues[i - 1]), std::stoi(pairValues[i]));
        }
    }
    std::size_t index = 0;
    // The walk goes in file order, so the index lines up with the names recorded while the text
    // was built. The check after the loop catches groups that went missing.
    for (const CParseGroup* g = tree.TopGroup()->firstGroup; g != nullptr; g = g->next, ++index) {
        std::vector<std::string> own;
        for (const CParsePair* p = g->firstPairSorted; p != nullptr; p = p->sortedNext) {
            own.emplace_back(p->name);
        }
        ASSERT_LT(index, inner.size());
        EXPECT_EQ(own, insertionOrder(inner[index])) << "group " << index;
    }
    EXPECT_EQ(index, inner.size());
}

TEST(ParseTree, UnclosedGroupsListsAndDeepNestingFail) {
    CParseTree tree;
    EXPECT_FALSE(parse(tree, "a 1\nb {\nc 2\n"));
    EXPECT_STREQ(tree.TopGroup()->PairTextOr("a", nullptr), "1"); // what was built stays
    // A failed parse leaves the tree usable: the next cleaning parse succeeds on the same object.
    EXPECT_TRUE(parse(tree, "a 1\n"));
    EXPECT_FALSE(parse(tree, "l [\nx\n"));

    // Builds balanced nesting, so depth alone can make it fail: a depth of 2 gives two opening
    // lines followed by two closing ones.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += "g {\n";
        }
        for (int i = 0; i < depth; ++i) {
            text += "}\n";
        }
        return text;
    };
    EXPECT_TRUE(parse(tree, nested(MAX_PARSE_DEPTH)));
    EXPECT_FALSE(parse(tree, nested(MAX_PARSE_DEPTH + 1)));
    // Extreme depth has to be refused through the return value as well, without exhausting the
    // stack on the way.
    EXPECT_FALSE(parse(tree, nested(100000)));
}

TEST(ParseTree, StoreChainsBlocksAndResetFreesThem) {
    // The baseline cancels out whatever else is allocated under this tag, so the later differences
    // belong to the trees of this test.
    const std::int32_t before = Z_TagBytes(TAG_TEXTPOOL);
    std::int32_t oneBlock = 0;
    {
        CParseTree fresh;
        ASSERT_TRUE(parse(fresh, "small 1\n"));
        oneBlock = Z_TagBytes(TAG_TEXTPOOL) - before;
        // One small pair already costs a whole block plus some overhead, which gives the size a
        // tree with a single block should have.
        EXPECT_GT(oneBlock, TEXT_STORE_BLOCK);
    }
    {
        CParseTree tree;
        std::string text;
        for (int i = 0; i < 3000; ++i) {
            // Value lengths cycle from 1 to 40, so entries do not line up evenly with the blocks.
            // Entry 2999 has 2999 % 40 + 1 = 40 characters, which is checked again after the
            // reparse.
            text += "key" + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 40 + 1), 'v') + "\n";
        }
        ASSERT_TRUE(parse(tree, text));
        EXPECT_GT(Z_TagBytes(TAG_TEXTPOOL) - before, 4 * TEXT_STORE_BLOCK);
        int count = 0;
        // Reading back the complete chain shows that names and values stay intact when the store
        // moves on to a new block.
        for (const CParsePair* p = tree.TopGroup()->firstPair; p != nullptr; p = p->next, ++count) {
            ASSERT_EQ(std::string(p->name), "key" + std::to_string(count));
            ASSERT_EQ(std::string(p->TopText()), std::string(static_cast<std::size_t>(count % 40 + 1), 'v'));
        }
        EXPECT_EQ(count, 3000);

        // Parsing again with cleaning takes the blocks it needs from the old contents and frees the rest: the
        // store then holds what a new tree's would.
        const std::int32_t full = Z_TagBytes(TAG_TEXTPOOL);
        ASSERT_TRUE(parse(tree, "small 1\n"));
        EXPECT_EQ(Z_TagBytes(TAG_TEXTPOOL) - before, oneBlock);
        ASSERT_TRUE(parse(tree, text));
        // The same text must cost the same again; a growing total would mean that blocks of the
        // earlier contents were kept.
        EXPECT_EQ(Z_TagBytes(TAG_TEXTPOOL), full);
        EXPECT_STREQ(tree.TopGroup()->PairTextOr("key2999", nullptr), std::string(40, 'v').c_str());

        ASSERT_TRUE(parse(tree, "more 1\n", false)); // without cleaning, the tree grows
        EXPECT_NE(tree.TopGroup()->LookupPair("key7"), nullptr);
        EXPECT_NE(tree.TopGroup()->LookupPair("more"), nullptr);
        tree.Reset();
        EXPECT_EQ(tree.TopGroup()->firstPair, nullptr);
        EXPECT_EQ(Z_TagBytes(TAG_TEXTPOOL), before);
        // A reset tree can be filled again. What is added here is released by the destructor at
        // the end of the scope, which the last check depends on.
        ASSERT_TRUE(parse(tree, "again 1\n", false));
    }
    EXPECT_EQ(Z_TagBytes(TAG_TEXTPOOL), before);
}

TEST(ParseTree, FilesThroughTheFileSystem) {
    const testsupport::CoreEnvironment core;
    core.writeGameFile("good.txt", "a 1\ng {\n b 2\n}\n");
    core.writeGameFile("broken.txt", "g {\n");
    core.writeGameFile("empty.txt", "");

    CParseTree tree;
    EXPECT_TRUE(Com_ParseTextFileIntoTree("good.txt", tree, true));
    EXPECT_STREQ(tree.TopGroup()->LookupSubGroup("g")->PairTextOr("b", nullptr), "2");
    // The result here does not report syntax: a file with an unclosed group gives true, while an
    // empty or missing file gives false. The handle functions below treat these cases differently.
    EXPECT_TRUE(Com_ParseTextFileIntoTree("broken.txt", tree, true));
    EXPECT_FALSE(Com_ParseTextFileIntoTree("empty.txt", tree, true));
    EXPECT_FALSE(Com_ParseTextFileIntoTree("missing.txt", tree, true));
    Com_ReleaseParseTree(tree);

    parseHandle_t file = PTree_ParseFile("good.txt", true, 0);
    EXPECT_NE(PGroup_LookupSubGroup(file, "G"), 0);
    PTree_Delete(&file);
    parseHandle_t missing = PTree_ParseFile("missing.txt", true, 0);
    // A missing file still yields a handle, to a tree without entries, so the caller has to delete
    // it like any other. Text that does not parse yields 0 and leaves nothing to delete.
    EXPECT_NE(missing, 0);
    EXPECT_EQ(PNode_FirstItem(missing), 0);
    PTree_Delete(&missing);
    EXPECT_EQ(PTree_ParseFile("broken.txt", true, 0), 0);
    // a module that names no file stops the map, not the program
    EXPECT_THROW(PTree_ParseFile("", true, 0), ErrorUnwind);
    EXPECT_THROW(PTree_ParseFile(nullptr, true, 0), ErrorUnwind);
}

TEST(ParseHandles, WalkTheTreeByHandle) {
    const std::string text = "zeta 1\nAlpha 2\nempty [\n]\nlist [\none\ntwo\n]\ng {\ninner x\n}\nf {\n}\n";
    const char* cursor = text.c_str();
    parseHandle_t tree = PTree_ParseText(&cursor, true, 3);
    ASSERT_NE(tree, 0);
    // The cursor is set to null once the text is used up.
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(PTree_TopGroup(tree), tree);

    std::array<char, 64> buffer{};
    EXPECT_TRUE(PNode_NameInto(tree, buffer));
    EXPECT_STREQ(buffer.data(), "Top Level");

    std::vector<std::string> fileOrder;
    // Handle 0 marks the end of a chain. The walk from the tree yields its pairs; subgroups have a
    // chain of their own, so g and f do not appear.
    for (parseHandle_t pair = PNode_FirstItem(tree); pair != 0; pair = PNode_Next(pair)) {
        PNode_NameInto(pair, buffer);
        fileOrder.emplace_back(buffer.data());
    }
    EXPECT_EQ(fileOrder, (std::vector<std::string>{"zeta", "Alpha", "empty", "list"}));
    std::vector<std::string> nameOrder;
    for (parseHandle_t pair = PGroup_SortedPairs(tree); pair != 0; pair = PNode_SortedNext(pair)) {
        PNode_NameInto(pair, buffer);
        nameOrder.emplace_back(buffer.data());
    }
    EXPECT_EQ(nameOrder, (std::vector<std::string>{"Alpha", "empty", "list", "zeta"}));

    const parseHandle_t list = PGroup_LookupPair(tree, "LIST");
    EXPECT_TRUE(PPair_HasSeveralValues(list));
    const parseHandle_t second = PNode_Next(PNode_FirstItem(list));
    PNode_NameInto(second, buffer);
    EXPECT_STREQ(buffer.data(), "two");
    EXPECT_EQ(PNode_Next(second), 0);

    std::array<char, 8> small{};
    // The filler shows whether a call wrote to the buffer at all.
    small.fill('#');
    EXPECT_FALSE(PPair_TopText(PGroup_LookupPair(tree, "empty"), small)); // no value: the buffer stays
    EXPECT_EQ(small[0], '#');
    EXPECT_TRUE(PPair_TopText(PGroup_LookupPair(tree, "zeta"), small));
    EXPECT_STREQ(small.data(), "1");
    EXPECT_TRUE(PGroup_PairTextInto(tree, "nope", "dflt", small));
    EXPECT_STREQ(small.data(), "dflt");
    // The pair exists but has no value, so the result is empty text; the default is for names that
    // are not found or a handle of 0.
    EXPECT_TRUE(PGroup_PairTextInto(tree, "empty", "dflt", small));
    EXPECT_STREQ(small.data(), "");
    EXPECT_TRUE(PGroup_PairTextInto(0, "zeta", "none", small));
    EXPECT_STREQ(small.data(), "none");
    // Three characters of room hold two letters and the terminator, so "one" is cut to "on".
    EXPECT_TRUE(PGroup_PairTextInto(tree, "list", nullptr, std::span<char>(small).first(3)));
    EXPECT_STREQ(small.data(), "on"); // cut to the buffer

    const parseHandle_t g = PGroup_LookupSubGroup(tree, "g");
    EXPECT_EQ(PGroup_FirstSubGroup(tree), g);
    // The name order starts with f, although g comes first in the file.
    EXPECT_EQ(PGroup_SortedSubGroups(tree), PGroup_LookupSubGroup(tree, "f"));
    EXPECT_EQ(PNode_SortedPrev(g), PGroup_LookupSubGroup(tree, "F"));
    EXPECT_EQ(PGroup_LookupPair(g, "inner"), PNode_FirstItem(g));

    // Handles of the wrong kind, made up or stale, give nothing.
    EXPECT_EQ(PGroup_LookupPair(list, "one"), 0);
    EXPECT_FALSE(PPair_HasSeveralValues(g));
    EXPECT_EQ(PNode_FirstItem(0x12345), 0);
    EXPECT_EQ(PNode_FirstItem(-1), 0);
    EXPECT_FALSE(PNode_NameInto(0x7fffffff, buffer));
    // A failed name lookup empties the buffer, unlike the failed value lookup above, which left it
    // as it was.
    EXPECT_STREQ(buffer.data(), "");
    PTree_Reset(list); // not a tree: ignored
    EXPECT_TRUE(PPair_HasSeveralValues(list));

    // Resetting makes the handles to nodes inside the tree stale, and they must then answer as if
    // nothing were there.
    PTree_Reset(tree);
    EXPECT_FALSE(PPair_HasSeveralValues(list));
    EXPECT_EQ(PNode_FirstItem(g), 0);
    EXPECT_EQ(PNode_FirstItem(tree), 0);
    // Deleting zeroes the caller's variable, so a copy is needed to show that the old handle
    // number no longer resolves.
    const parseHandle_t kept = tree;
    PTree_Delete(&tree);
    EXPECT_EQ(tree, 0);
    EXPECT_EQ(PTree_TopGroup(kept), 0);

    const char* broken = "g {\n";
    EXPECT_EQ(PTree_ParseText(&broken, true, 0), 0);
}

} // namespace
