// The string package: every user-visible text of the current language, read from "strings/<language>/*.str"
// (with optional ".ste" companions) and found by the key "<FILE>_<REFERENCE>".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The longest line of a string file; the rest of a longer line is dropped.
inline constexpr int MAX_STRING_FILE_LINE = 16383;
// Lookup keys are cut to this many characters.
inline constexpr int MAX_STRING_KEY = 255;

class CStringPackage {
public:
    struct Entry {
        std::string text;
        std::string debugText;
        std::int32_t flags;
    };

    // Forgets everything, the flag names and bits included (start-up).
    void Clear();
    // Forgets the entries of the previous language (the flag names and bits stay).
    void BeginLanguage();
    // Sets the file context from the path and parses the file's text; "" or the first error.
    std::string ParseFile(std::string_view path, std::string_view text);
    // The entry of an exact key, or null.
    const Entry* Find(const std::string& key) const;
    // The bit of a flag name (upper case), or 0 when it was never seen.
    std::int32_t FlagBit(const std::string& name) const;
    bool DebugTextsBuilt() const { return debugTexts != 0; }
    std::size_t EntryCount() const { return entries.size(); }

private:
    std::string ParseLine(std::string_view line);
    std::string ParseFlags(std::string_view words);
    std::string ParseLanguageLine(std::string_view rest);
    Entry* CurrentEntry();

    std::int32_t endMarker = 0;
    std::string currentReference;
    std::string lastEnglish;
    std::string currentFileKey;
    std::string currentLanguage;
    bool englishFile = false;
    // Hashed, so that a file of n references costs n lookups of constant cost: the keys of one file share a
    // long prefix, which an ordered map compares again at each of its log n steps.
    std::unordered_map<std::string, Entry> entries;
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
