/*
 * Checks how string files become texts that are looked up by key, on two levels. The StringPackage
 * tests go through the SE_ functions with real files in a game folder or a pack, and so cover
 * finding files, changing language and raising errors. The StringFile tests hand text straight to
 * a CStringPackage: BeginLanguage opens a language, ParseFile adds one file and returns an error
 * text or an empty string, and Find reads the entries back. The path passed to ParseFile matters
 * even though no file is opened, as its folder gives the language and its file name the first part
 * of each key.
 */
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/text/string_package.h"
#include "support/core_environment.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Opening lines of a string file, which the parser accepts before the first REFERENCE. They are
// optional, as many texts below do without them; a VERSION line, if present, must say 1.
const std::string HEADER = "VERSION 1\nCONFIG W:\\bin\\striped.cfg\nFILENOTES \"x\"\n";

// A game folder of string files under a fresh base path.
class StringPackage : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"se_debug", "sp_leet"}) {
            Cvar_Get(name, "0", 0);
            // Cvar_Get leaves the value of an existing variable alone, so the assignment is what
            // undoes a change made by an earlier test.
            Cvar_Assign(name, "0");
        }
        Cvar_Get("se_language", "english", 0);
        Cvar_Assign("se_language", "english");
    }

    void write(const std::string& path, const std::string& text) { core.writeGameFile(path, text); }

    // The test framework builds a new fixture object for each test, so this environment is ready
    // before SetUp runs and is not shared between tests.
    testsupport::CoreEnvironment core;
};

TEST_F(StringPackage, LoadsALanguageAndLooksKeysUp) {
    // A key is the file's name, an underscore and the reference, so START_GAME in menus.str
    // becomes MENUS_START_GAME. The texts also cover a comment after the closing quote, which is
    // dropped, a // inside quotes, which stays, blank lines with carriage returns, and a written
    // \n that becomes a real newline.
    write("strings/english/menus.str", HEADER + "REFERENCE START_GAME\n"
                                                "LANG_ENGLISH \"Start the game\"   // the button\n"
                                                "REFERENCE lower\n"
                                                "LANG_ENGLISH \"never found\"\n"
                                                "REFERENCE TWO_LINES\r\n\r\n"
                                                "LANG_ENGLISH \"first\\nsecond // not a comment\"\n"
                                                "ENDMARKER\n");
    // The .ste file beside menus.str adds its entries under the same MENUS prefix.
    write("strings/english/menus.ste", HEADER + "REFERENCE EXTRA\nLANG_ENGLISH \"from the companion\"\nENDMARKER\n");
    write("strings/french/menus.str", HEADER + "REFERENCE START_GAME\nLANG_FRENCH \"Commencer\"\nENDMARKER\n");
    SE_Init();
    // The key is upper-cased before the search, so lower case finds the entry too.
    EXPECT_STREQ(SE_Lookup("menus_start_game"), "Start the game");
    EXPECT_STREQ(SE_LookupInFile("MENUS", "START_GAME"), "Start the game");
    EXPECT_STREQ(SE_Lookup("MENUS_TWO_LINES"), "first\nsecond // not a comment");
    EXPECT_STREQ(SE_Lookup("MENUS_EXTRA"), "from the companion");
    EXPECT_STREQ(SE_Lookup("MENUS_LOWER"), ""); // stored as written, looked up upper-cased
    EXPECT_STREQ(SE_Lookup("MENUS_MISSING"), "");
    // A key far longer than any real one must end as a plain miss, with an empty text.
    EXPECT_STREQ(SE_Lookup(std::string(1000, 'K').c_str()), "");

    Cvar_Assign("se_debug", "1");
    // The debug form is chosen at lookup, so switching se_debug needs no reload.
    EXPECT_STREQ(SE_Lookup("MENUS_START_GAME"), "[Start the game]");
    Cvar_Assign("se_debug", "0");

    Cvar_Assign("se_language", "french");
    // Assigning se_language alone loads nothing; this call notices the change and replaces the
    // texts.
    SE_ReloadOnLanguageChange();
    EXPECT_STREQ(SE_Lookup("MENUS_START_GAME"), "Commencer");
    // This reference exists just in the English companion. There is no fallback to the language
    // loaded before.
    EXPECT_STREQ(SE_Lookup("MENUS_EXTRA"), "");

    // A language without files is no error: it leaves an empty package, in which lookups give an
    // empty text.
    Cvar_Assign("se_language", "klingon");
    SE_ReloadOnLanguageChange();
    EXPECT_STREQ(SE_Lookup("MENUS_START_GAME"), "");

    EXPECT_EQ(SE_Languages().front(), "english");
}

// The play folder keeps its texts in folders of a pack. Packs written without entries for their folders (as
// ours are) and packs with them (as common zip tools write) give the same texts, under their language.
TEST_F(StringPackage, TextsInFoldersOfAPackLoadWithOrWithoutFolderEntries) {
    struct Pack {
        const char* name;
        std::vector<std::string> folders;
    };
    // The second pack lists its folders as entries whose names end in a slash, the zip convention
    // for a folder. The first has none, so there the folders can be known only from the paths of
    // the files.
    const Pack packs[] = {{"bare.pk3", {}}, {"zipped.pk3", {"strings/", "strings/english/", "strings/french/"}}};
    for (const Pack& pack : packs) {
        const std::string path = (core.gameFolder() / pack.name).string();
        zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        const auto add = [&](const std::string& name, const std::string& bytes) {
            zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0);
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
            zipCloseFileInZip(zip);
        };
        for (const std::string& folder : pack.folders) {
            add(folder, "");
        }
        add("strings/english/mp_svgame.str",
            HEADER +
                "REFERENCE SAY\nLANG_ENGLISH \"Say:\"\nREFERENCE CONNECTING\nLANG_ENGLISH \"Client %i\"\nENDMARKER\n");
        add("strings/french/mp_svgame.str", HEADER + "REFERENCE SAY\nLANG_FRENCH \"Dire :\"\nENDMARKER\n");
        // Closing writes the directory at the end of the zip, without which the pack can't be
        // read. It has to happen before the file system starts again.
        zipClose(zip, nullptr);
        // The pack was added after the file system came up, so a restart is needed for its files
        // to be found.
        FS_Teardown();
        FS_Startup("base");
        // The previous round left the language at French.
        Cvar_Assign("se_language", "english");
        SE_Init();
        EXPECT_STREQ(SE_LookupInFile("MP_SVGAME", "SAY"), "Say:") << pack.name;
        // Format directives stay as written; filling them in is left to whoever uses the text.
        EXPECT_STREQ(SE_LookupInFile("MP_SVGAME", "CONNECTING"), "Client %i") << pack.name;
        Cvar_Assign("se_language", "french");
        SE_ReloadOnLanguageChange();
        EXPECT_STREQ(SE_LookupInFile("MP_SVGAME", "SAY"), "Dire :") << pack.name;
        // Removes the pack, so that the next round can't find its texts in the wrong one.
        std::filesystem::remove(path);
    }
}

TEST_F(StringPackage, MissingAndBrokenFilesAreDropErrors) {
    write("strings/english/bad.str", HEADER + "BOGUS line\nENDMARKER\n");
    // A file that does not exist and one with an unknown keyword both raise a drop, and so does
    // the full path of the broken file.
    EXPECT_THROW(SE_Load("nothere"), ErrorUnwind);
    EXPECT_THROW(SE_Load("bad"), ErrorUnwind);
    EXPECT_THROW(SE_Load("strings/english/bad.str"), ErrorUnwind);

    // A drop in the middle of a language load leaves no file list behind.
    const std::int32_t lists = Z_TagBlocks(TAG_FILESYS) + Z_TagBlocks(TAG_LISTFILES);
    // The subfolder gives the language load a nested folder to go through besides the broken file.
    write("strings/english/sub/good.str", HEADER + "ENDMARKER\n");
    EXPECT_THROW(SE_LoadLanguage("english"), ErrorUnwind);
    EXPECT_EQ(Z_TagBlocks(TAG_FILESYS) + Z_TagBlocks(TAG_LISTFILES), lists);
}

TEST(StringFile, ErrorsNameTheirCause) {
    struct Case {
        const char* path;
        std::string text;
        std::string error;
    };
    // An empty error means success. FLAGS and LANG_ lines need a reference before them, keywords
    // match in either case, and a file in the french folder accepts no German line. The last case
    // shows that an overlong line is cut to MAX_STRING_FILE_LINE characters, since the message
    // quotes just that many.
    const Case cases[] = {
        {"strings/english/a.str", "VERSION 2\nENDMARKER\n", "Unexpected version number 2, expecting 1!\n"},
        {"strings/english/a.str", "VERSION 1\nwhat is this\n", "Unknown keyword at linestart: \"what is this\"\n"},
        {"strings/english/a.str", "FLAGS X\n", "Error parsing file: Unexpected \"FLAGS\"\n"},
        {"strings/english/a.str", "LANG_ENGLISH x\n", "Error parsing file: Unexpected \"LANG_\"\n"},
        {"strings/french/a.str", "REFERENCE R\nLANG_GERMAN \"Hallo\"\nENDMARKER\n",
         "Language \"GERMAN\" found when expecting \"french\"!\n"},
        {"strings/english/a.str", "REFERENCE R\nLANG_ENGLISH x\n",
         "Truncated file, failed to find \"ENDMARKER\" at file end!"},
        {"strings/english/a.str", "  // only a comment\n\n\nversion 1\nreference R\nendmarker\n", ""},
        {"strings/english/a.str", "ENDMARKERS and more\n", ""}, // keywords are prefixes of the line
        {"strings/english/a.str", std::string(20000, 'Q') + "\nENDMARKER\n",
         "Unknown keyword at linestart: \"" + std::string(MAX_STRING_FILE_LINE, 'Q') + "\"\n"},
    };
    for (const Case& c : cases) {
        // Each case gets its own package, because the current reference and the end marker outlive
        // a file and would change the result of the next case.
        CStringPackage package;
        package.BeginLanguage();
        EXPECT_EQ(package.ParseFile(c.path, c.text), c.error) << c.text.substr(0, 60);
    }
}

TEST(StringFile, EndMarkerStaysSetForTheRestOfTheLanguage) {
    CStringPackage package;
    package.BeginLanguage();
    const std::string truncated = "REFERENCE R\nLANG_ENGLISH x\n";
    EXPECT_EQ(package.ParseFile("strings/english/complete.str", "ENDMARKER\n"), "");
    // The text has no end marker of its own and passes because the file before it had one. After
    // BeginLanguage clears that state, the same text fails.
    EXPECT_EQ(package.ParseFile("strings/english/truncated.str", truncated), "");
    package.BeginLanguage();
    EXPECT_NE(package.ParseFile("strings/english/truncated.str", truncated), "");
}

TEST(StringFile, ForeignFilesTakeEnglishAndTheirOwnLanguage) {
    CStringPackage package;
    package.BeginLanguage();
    // The English line comes first and fills both texts; the line in the file's own language then
    // replaces the shown one. "#same", in either case, means that the English text is kept.
    const std::string text = "REFERENCE KEPT\nLANG_ENGLISH \"Hello\"\nLANG_FRENCH \"Bonjour\"\n"
                             "REFERENCE SAME\nLANG_ENGLISH \"Yes\"\nLANG_french \"#SAME\"\nENDMARKER\n";
    ASSERT_EQ(package.ParseFile("strings/french/x.str", text), "");
    EXPECT_EQ(package.Find("X_KEPT")->text, "Bonjour");
    // The debug form holds the English text, so a translated entry can still be traced to its
    // source.
    EXPECT_EQ(package.Find("X_KEPT")->debugText, "[Hello]");
    EXPECT_EQ(package.Find("X_SAME")->text, "Yes");
    // For such an entry the debug form shows the marker itself, in lower case however it was
    // written.
    EXPECT_EQ(package.Find("X_SAME")->debugText, "[#same]");

    // In an English file every LANG_ line is English, whatever it says, and "#same" is a plain text.
    package.BeginLanguage();
    ASSERT_EQ(package.ParseFile("strings/english/y.str", "REFERENCE R\nLANG_GERMAN \"#same\"\nENDMARKER\n"), "");
    EXPECT_EQ(package.Find("Y_R")->text, "#same");
}

TEST(StringFile, NormalisingAndFlags) {
    CStringPackage package;
    package.BeginLanguage();
    // Bytes 93 and 94 become double quotes, 92 an apostrophe, 85 three dots and 97 a hyphen. "?."
    // turns into "? " and the tab into a blank, which gives the two blanks after "what?".
    const std::string text = "REFERENCE N\nLANG_FRENCH \"\x93quoted\x94 it\x92s\x85 what?.\tyes\x97\"\n"
                             "FLAGS hud  Menu\tHUD\nREFERENCE M\nFLAGS other menu\nENDMARKER\n";
    ASSERT_EQ(package.ParseFile("strings/french/n.str", text), "");
    EXPECT_EQ(package.Find("N_N")->text, "\"quoted\" it's... what?  yes-");
    // Flag names get bits in the order they first appear, regardless of case: HUD 1, MENU 2, OTHER
    // 4. N names HUD twice and still has 1 + 2 = 3, and M has 4 + 2 = 6.
    EXPECT_EQ(package.FlagBit("HUD"), 1);
    EXPECT_EQ(package.FlagBit("MENU"), 2);
    EXPECT_EQ(package.FlagBit("OTHER"), 4);
    EXPECT_EQ(package.Find("N_N")->flags, 3);
    EXPECT_EQ(package.Find("N_M")->flags, 6);

    package.BeginLanguage();
    ASSERT_EQ(package.ParseFile("strings/japanese/j.str", "REFERENCE J\nLANG_JAPANESE \"a\x92\tb\"\nENDMARKER\n"), "");
    EXPECT_EQ(package.Find("J_J")->text, "a\x92\tb"); // other languages stay as written

    std::string many = "REFERENCE F\nFLAGS";
    for (int i = 0; i < 40; ++i) {
        many += " F" + std::to_string(i);
    }
    CStringPackage fresh; // flag names outlive a language change, so count from a new package
    fresh.BeginLanguage();
    ASSERT_EQ(fresh.ParseFile("strings/japanese/f.str", many + "\nENDMARKER\n"), "");
    // F31 is the 32nd name and takes the top bit, which makes the signed value negative.
    EXPECT_EQ(fresh.FlagBit("F31"), static_cast<std::int32_t>(0x80000000u));
    EXPECT_EQ(fresh.FlagBit("F32"), 1); // the 33rd name starts again at bit 1
}

// The normalisation as a series of replacements over the whole text, each done before the next begins.
std::string replacedInTurn(std::string text) {
    // The order matters, because a step sees what earlier ones made. Byte 0b after a question mark
    // first becomes a full stop, and the pair is then caught by "?."; in the same way "?" and byte
    // 85 become "?..." and end as "? ..".
    const std::pair<std::string_view, std::string_view> steps[] = {
        {"\\n", "\n"}, {"\x92", "'"}, {"\x93", "\""}, {"\x94", "\""}, {"\x0b", "."}, {"\x85", "..."},
        {"\x91", "'"}, {"\x96", "-"}, {"\x97", "-"},  {"?.", "? "},   {"\t", " "},
    };
    for (const auto& [from, to] : steps) {
        // The search goes on behind the inserted text, so a step never works on its own output and
        // must come to an end.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

TEST(StringFile, NormalisingMatchesReplacementsInTurn) {
    // Contains the characters of each step above, with a backslash and an n that can meet to form
    // the newline escape, so random strings often hit overlapping cases.
    constexpr std::string_view ALPHABET = "\x92\x93\x94\x0b\x85\x91\x96\x97?.\t\\na";
    // A fixed seed gives the same strings on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::string text;
    std::vector<std::string> written;
    for (int r = 0; r < 400; ++r) {
        std::string value = "x";
        for (int i = static_cast<int>(random() % 12); i > 0; --i) {
            value += ALPHABET[random() % ALPHABET.size()];
        }
        written.push_back(value + "x"); // letters at both ends: the line's blanks and quotes are trimmed
        text += "REFERENCE R" + std::to_string(r) + "\nLANG_ENGLISH " + written.back() + "\n";
    }
    CStringPackage package;
    package.BeginLanguage();
    ASSERT_EQ(package.ParseFile("strings/english/n.str", text + "ENDMARKER\n"), "");
    for (int r = 0; r < 400; ++r) {
        const CStringPackage::Entry* entry = package.Find("N_R" + std::to_string(r));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text, replacedInTurn(written[r])) << r;
        // The text is a view into the package's storage. The zero behind its end lets data() be
        // used as a C string.
        EXPECT_EQ(entry->text.data()[entry->text.size()], '\0');
    }
}

TEST(StringFile, ManyEntriesAndTheNextLanguage) {
    // Length and letter depend on r, the letter on the language too, so leftovers of the first
    // language would show. For r = 1 the first language has seven times b and then 1, the second
    // seven times c and then 1.
    auto textOf = [](int language, int r) {
        return std::string(static_cast<std::size_t>(r * 7 % 300), static_cast<char>('a' + (r + language) % 26)) +
               std::to_string(r);
    };
    CStringPackage package;
    for (int language = 0; language < 2; ++language) {
        const int count = language == 0 ? 3000 : 700; // the second language reuses the first one's storage
        std::string text;
        for (int r = 0; r < count; ++r) {
            text += "REFERENCE ITEM_" + std::to_string(r) + "\nLANG_ENGLISH \"" + textOf(language, r) + "\"\n";
        }
        // "LANG_ENGLISH " has 13 characters, so this line is exactly as long as a line may be and
        // must come through uncut.
        text += "REFERENCE LONGEST\nLANG_ENGLISH " + std::string(MAX_STRING_FILE_LINE - 13, 'L') + "\n";
        text += "REFERENCE ITEM_1\nFLAGS HUD\nLANG_ENGLISH again\nENDMARKER\n"; // a reference made a second time
        package.BeginLanguage();
        ASSERT_EQ(package.ParseFile("strings/english/long_shared_prefix_menus.str", text), "");
        // A LANG_ line before any REFERENCE of a file uses the earlier reference under this file's key, which
        // names no entry: nothing changes.
        ASSERT_EQ(package.ParseFile("strings/english/other.str", "LANG_ENGLISH lost\nENDMARKER\n"), "");
        // All numbered items and LONGEST. The second ITEM_1 replaces the text and flags of the
        // first and adds no entry.
        EXPECT_EQ(package.EntryCount(), static_cast<std::size_t>(count + 1));
        // Goes up to 3000 for both languages, so the second round also checks that items 700 and
        // above are gone.
        for (int r = 0; r < 3000; ++r) {
            const CStringPackage::Entry* entry = package.Find("LONG_SHARED_PREFIX_MENUS_ITEM_" + std::to_string(r));
            if (r >= count) {
                EXPECT_EQ(entry, nullptr) << r;
                continue;
            }
            ASSERT_NE(entry, nullptr) << r;
            EXPECT_EQ(entry->text, r == 1 ? "again" : textOf(language, r));
            EXPECT_EQ(entry->debugText, "[" + std::string(entry->text) + "]");
            EXPECT_EQ(entry->flags, r == 1 ? 1 : 0);
        }
        EXPECT_EQ(package.Find("LONG_SHARED_PREFIX_MENUS_LONGEST")->text.size(), MAX_STRING_FILE_LINE - 13);
        EXPECT_EQ(package.Find("OTHER_ITEM_1"), nullptr);
    }
}

TEST(StringFile, LeetRenderingOfEnglishTexts) {
    Cvar_Get("sp_leet", "0", CVAR_ROM);
    Cvar_Assign("sp_leet", "42");
    CStringPackage package;
    package.BeginLanguage();
    ASSERT_EQ(package.ParseFile("strings/english/l.str", "REFERENCE H\nLANG_ENGLISH Hello\nENDMARKER\n"), "");
    // The rendering was done while parsing, so the stored text keeps it after the variable is back
    // at 0. The debug form keeps the plain text.
    Cvar_Assign("sp_leet", "0");
    EXPECT_EQ(package.Find("L_H")->text, "#3110");
    EXPECT_EQ(package.Find("L_H")->debugText, "[Hello]");
}

} // namespace
