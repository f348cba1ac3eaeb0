/*
 * Checks the info string functions, which keep key and value pairs in one flat text of the form
 * \key\value. A long random run applies the same operations to the engine and to a simple list
 * model and compares the whole text and a lookup after each step. The shorter tests fix what the
 * model leaves out: printed messages, null arguments, reuse of result buffers, oversize input and
 * cut-off pairs.
 */
#include "core/common/common.h"
#include "core/strings/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// An info string kept as a list of pairs, with the rules written out plainly.
struct InfoModel {
    std::vector<std::pair<std::string, std::string>> pairs;
    bool big = false;

    std::string text() const {
        std::string out;
        for (const auto& [key, value] : pairs) {
            out += "\\" + key + "\\" + value;
        }
        return out;
    }
    void set(const std::string& key, const std::string& value) {
        // A forbidden character in either part refuses the whole call, so a pair already stored
        // under the key stays as it was.
        if ((key + value).find_first_of("\\;\"") != std::string::npos) {
            return;
        }
        // Removal compares case exactly, while value() below ignores case. "name" and "Name" can
        // therefore both be stored, and a lookup finds whichever comes first.
        const auto exact = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
        if (exact != pairs.end()) {
            pairs.erase(exact);
        }
        const std::size_t limit = big ? BIG_INFO_STRING : INFO_STRING_CHARS;
        // The 2 counts the backslashes before key and value, and >= leaves room for the
        // terminator. The old pair is already gone at this point, so a value that does not fit
        // removes the key and does not keep its old value.
        if (value.empty() || key.size() + value.size() + 2 + text().size() >= limit) {
            return;
        }
        if (big) {
            // Big strings grow at the end and normal ones at the front. The order matters for
            // lookups, as the first key that matches without regard to case wins.
            pairs.emplace_back(key, value);
        } else {
            pairs.emplace(pairs.begin(), key, value);
        }
    }
    std::string value(const std::string& key) const {
        for (const auto& [k, v] : pairs) {
            if (std::equal(k.begin(), k.end(), key.begin(), key.end(),
                           [](char a, char b) { return std::toupper(a) == std::toupper(b); })) {
                return v;
            }
        }
        return "";
    }
};

TEST(Info, SetAndReadAgainstAModel) {
    const std::vector<std::string> keys = {"name", "Name", "NAME", "rate", "snaps", "model", "x"};
    for (const bool big : {false, true}) {
        std::mt19937 random(big ? 7 : 3);
        InfoModel model;
        model.big = big;
        // The buffer has exactly the capacity the functions assume. It is compared through c_str()
        // below, because the string object itself keeps its full length of zero bytes.
        std::string info(big ? BIG_INFO_STRING : INFO_STRING_CHARS, '\0');
        // Refused values print a message, and capturing keeps thousands of steps from flooding the
        // test output.
        testing::internal::CaptureStdout();
        for (int step = 0; step < 3000; ++step) {
            const std::string& key = keys[random() % keys.size()];
            // About one value in five is empty, which removes the key. The others have 1 to 120
            // characters, or 1 to 900 for big strings.
            std::string value(random() % 5 == 0 ? 0 : random() % (big ? 900 : 120) + 1, 'a' + random() % 26);
            if (random() % 50 == 0) {
                value += ";";
            }
            model.set(key, value);
            if (big) {
                Info_SetValueInBigString(info.data(), key.c_str(), value.c_str());
            } else {
                Info_SetValueForKey(info.data(), key.c_str(), value.c_str());
            }
            ASSERT_EQ(std::string(info.c_str()), model.text()) << "step " << step;
            const std::string& asked = keys[random() % keys.size()];
            ASSERT_EQ(Info_ValueForKey(info.c_str(), asked.c_str()), model.value(asked));
        }
        testing::internal::GetCapturedStdout();
    }
}

TEST(Info, PairOrderCaseAndRefusals) {
    char info[INFO_STRING_CHARS] = "\\a\\1";
    Info_SetValueForKey(info, "b", "2");
    EXPECT_STREQ(info, "\\b\\2\\a\\1");
    char big[BIG_INFO_STRING] = "\\a\\1";
    Info_SetValueInBigString(big, "b", "2");
    EXPECT_STREQ(big, "\\a\\1\\b\\2");

    char names[INFO_STRING_CHARS] = "\\name\\old";
    Info_SetValueForKey(names, "Name", "new"); // removal is case-sensitive, so both stay
    EXPECT_STREQ(names, "\\Name\\new\\name\\old");
    // Both spellings match "NAME", and the newer pair stands first in a normal string, so its
    // value is returned.
    EXPECT_STREQ(Info_ValueForKey(names, "NAME"), "new");

    testing::internal::CaptureStdout();
    Info_SetValueForKey(info, "c", "x;y");
    Info_SetValueForKey(info, "c\\", "x");
    Info_SetValueForKey(info, "c", "\"");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(info, "\\b\\2\\a\\1");
    EXPECT_EQ(printed, "Can't use keys or values with a semicolon\nCan't use keys or values with a \\\n"
                       "Can't use keys or values with a \"\n");

    Info_SetValueForKey(info, "b", "");
    EXPECT_STREQ(info, "\\a\\1");
    // A null value acts like an empty one: it removes the key if present and adds nothing.
    Info_SetValueForKey(info, "z", nullptr);
    EXPECT_STREQ(info, "\\a\\1");
    // A key with a backslash could not be a single key in this format, so the call leaves the
    // string alone.
    Info_RemoveKey(info, "a\\");
    EXPECT_STREQ(info, "\\a\\1");
}

TEST(Info, ValueBuffersAlternate) {
    const char* info = "\\a\\1\\b\\2\\c\\3";
    const char* first = Info_ValueForKey(info, "a");
    const char* second = Info_ValueForKey(info, "b");
    EXPECT_STREQ(first, "1");
    EXPECT_STREQ(second, "2");
    // Results rotate through two static buffers, so this third call overwrites the first result. A
    // caller can hold two values at once and must copy them to keep more.
    Info_ValueForKey(info, "c");
    EXPECT_STREQ(first, "3");
    EXPECT_STREQ(Info_ValueForKey(nullptr, "a"), "");
    EXPECT_STREQ(Info_ValueForKey("a\\1", "A"), "1"); // without the leading backslash
    EXPECT_STREQ(Info_ValueForKey(info, "missing"), "");
}

TEST(Info, OversizeStringsAreDropErrors) {
    // A length equal to the limit is already too long, since no room is left for the terminator.
    std::string huge(BIG_INFO_STRING, 'k');
    EXPECT_THROW(Info_ValueForKey(huge.c_str(), "k"), ErrorUnwind);
    EXPECT_THROW(Info_RemoveKey_Big(huge.data(), "k"), ErrorUnwind);
    std::string normal(INFO_STRING_CHARS, 'k');
    EXPECT_THROW(Info_RemoveKey(normal.data(), "k"), ErrorUnwind);
    EXPECT_THROW(Info_SetValueForKey(normal.data(), "k", "v"), ErrorUnwind);
}

TEST(Info, ReadingPairsIsBoundedByTheCallersBuffers) {
    const std::string info = "\\" + std::string(3000, 'k') + "\\short\\last";
    const char* cursor = info.c_str();
    char key[16];
    char value[8];
    // The key is cut to 15 characters and a terminator, but the cursor still moves past all 3000.
    // Stopping at the cut would make the rest of the key pass for the value.
    Info_ReadPair(&cursor, key, sizeof(key), value, sizeof(value));
    EXPECT_EQ(std::string(key), std::string(15, 'k'));
    EXPECT_STREQ(value, "short");
    EXPECT_EQ(*cursor, '\\');
    Info_ReadPair(&cursor, key, sizeof(key), value, sizeof(value));
    EXPECT_STREQ(key, "last");
    EXPECT_STREQ(value, "");
    EXPECT_EQ(*cursor, '\0');
}

TEST(Info, PrintingPadsKeysAndStopsAtAMissingValue) {
    testing::internal::CaptureStdout();
    // Keys are padded to 20 columns, so "name" is followed by 16 spaces. The 600-character key is
    // cut to 511 and gets no padding, and "dangling" ends the string without a value.
    Info_PrintPairs(("\\name\\Player\\" + std::string(600, 'v') + "\\x\\dangling").c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "name                Player\n" + std::string(511, 'v') + "x\n" + "dangling            MISSING VALUE\n");
}

} // namespace
