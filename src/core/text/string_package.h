// The string package: every user-visible text of the current language, read from "strings/<language>/*.str"
// (with optional ".ste" companions) and found by the key "<FILE>_<REFERENCE>".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The longest line of a string file; the rest of a longer line is dropped.
inline constexpr int MAX_STRING_FILE_LINE = 16383;
// Lookup keys are cut to this many characters.
inline constexpr int MAX_STRING_KEY = 255;

// Texts packed into large blocks that are kept from one language to the next, so that loading a language again
// allocates nothing once the blocks have grown to its size.
class CTextPool {
public:
    // A copy of the text, followed by a terminator.
    std::string_view Add(std::string_view text);
    // Forgets every text; the blocks stay for the next ones.
    void Reset();

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Block> blocks;
    std::size_t current = 0;
};

class CStringPackage {
public:
    // The texts lie in the package's text pool, each followed by a terminator, until the next language.
    struct Entry {
        std::string_view text;
        std::string_view debugText;
        std::int32_t flags;
    };

    // Forgets everything, the flag names and bits included (start-up).
    void Clear();
    // Forgets the entries of the previous language (the flag names and bits stay).
    void BeginLanguage();
    // Sets the file context from the path and parses the file's text; "" or the first error.
    std::string ParseFile(std::string_view path, std::string_view text);
    // The entry of an exact key, or null; valid until the next entry is made or the next language begins.
    const Entry* Find(std::string_view key) const;
    // The bit of a flag name (upper case), or 0 when it was never seen.
    std::int32_t FlagBit(const std::string& name) const;
    bool DebugTextsBuilt() const { return debugTexts != 0; }
    std::size_t EntryCount() const { return entries.size(); }

private:
    struct Keyed {
        std::string_view key;
        Entry entry;
    };

    std::string ParseLine(std::string_view line);
    std::string ParseFlags(std::string_view words);
    std::string ParseLanguageLine(std::string_view rest);
    // The index of the entry of a key in entries, or -1; the place it has or would have in the index table.
    std::int32_t Lookup(std::string_view key, std::size_t* place) const;
    // The entry of the current file's key and the current reference, made when absent.
    void MakeCurrentEntry();
    // Finds the current entry again after the file key changed.
    void FindCurrentEntry();
    void GrowIndex();

    std::int32_t endMarker = 0;
    std::string currentReference;
    std::string lastEnglish;
    std::string currentFileKey;
    std::string currentLanguage;
    bool englishFile = false;
    bool leet = false; // sp_leet is 42 for the current file
    // The entries in the order they were made, found through an open-addressed table of their indices
    // (hashed: the keys of one file share a long prefix). Keys and texts are copied into the pool, so a load
    // of n references makes no allocation of its own per reference.
    std::vector<Keyed> entries;
    std::vector<std::int32_t> index; // -1 marks a free place; the size is a power of two, or 0
    CTextPool pool;
    std::int32_t current = -1; // the entry of the current reference in the current file, or -1
    std::string key;           // a key being looked up, or a text being put together
    std::string work;          // the text of the current LANG_ line
    // (both kept as members so that their capacity carries over from line to line)
    std::int32_t debugTexts = 0;
    std::vector<std::string> flagNames;
    std::map<std::string, std::int32_t> flagBits;
};

// Clears the package, registers se_language, se_debug and sp_leet, and loads the language of se_language
// (every language first when com_buildScript is 2).
void SE_Init();
// Loads the language of se_language when it changed (every client frame).
void SE_ReloadOnLanguageChange();
// Loads every string file of a language; an empty name does nothing, an absent language gives an empty table.
void SE_LoadLanguage(const char* language);
// Loads one string file and its companion; any error is a drop error naming the path.
void SE_Load(const char* name);
// The text of a key (upper-cased, at most 255 characters), or "".
const char* SE_Lookup(const char* key);
// SE_Lookup of "<fileKey>_<reference>".
const char* SE_LookupInFile(const char* fileKey, const char* reference);
// The languages present: folders that directly hold ".str" files, "english" first. Built on first use.
const std::vector<std::string>& SE_Languages();
