// The string package: parsing string files into entries, and the lookups.
#include "core/text/string_package.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns string files into keyed texts and flags, one language at a time, and answers lookups by
// key. SE_LoadLanguage walks the "strings" folder and hands the files of the wanted language to
// SE_Load, which passes each file and its companion to ParseFile. There a REFERENCE line picks the
// current entry, and the FLAGS and LANG_ lines after it fill that entry, so line order matters.
// Keys and texts live in a pool that is rewound whenever a language load begins, so a pointer from
// SE_Lookup must not be kept past the next load.
constexpr std::int32_t STRING_FILE_VERSION = 1;
constexpr std::size_t MAX_FLAG_WORDS_CHARS = 1023;
constexpr int FLAG_BITS = 32;

// Takes a plain char, which may be negative for bytes above 127; std::isspace is undefined for
// such values.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Folds a-z only and ignores the locale, so bytes above 127 in file names and texts pass
// unchanged.
char upperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upperCase(x) == upperCase(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string upperCased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upperCase);
    return out;
}

std::string_view trimTrailingSpace(std::string_view text) {
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view skipBlanksAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// Cuts a "//" comment that does not stand inside double quotes.
std::string_view cutComment(std::string_view line) {
    // An odd count means the scan stands inside quotes. In "a//b" // c the first slashes are met
    // at count 1 and kept, the second at count 2, where the line is cut.
    int quotes = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == '"') {
            ++quotes;
        } else if (line[i] == '/' && line[i + 1] == '/' && quotes % 2 == 0) {
            return line.substr(0, i);
        }
    }
    return line;
}

// A value: blanks and tabs and one double quote off each end.
std::string_view valueOf(std::string_view text) {
    text = skipBlanksAndTabs(text);
    // Blanks outside the quotes go before the quote does, so blanks inside them survive. The
    // repeated empty tests matter for a lone quote, which the first removal already uses up.
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.back() == '"') {
        text.remove_suffix(1);
    }
    return text;
}

bool usesWesternCodePage(std::string_view language) {
    constexpr std::array<std::string_view, 7> WESTERN = {"ENGLISH", "FRENCH", "GERMAN", "ITALIAN",
                                                         "SPANISH", "POLISH", "RUSSIAN"};
    return std::any_of(WESTERN.begin(), WESTERN.end(),
                       [&](std::string_view l) { return equalsIgnoringCase(l, language); });
}

// The text of a LANG_ line into out: each backslash-n made a newline, then, for the languages of the western code
// page, its typographic bytes made plain ASCII, "?." made a question mark and a blank and tabs made blanks.
void languageText(std::string_view value, std::string_view language, std::string& out) {
    // The bytes that may change, for the western languages and for the others; runs of the rest are copied whole.
    static constexpr auto SPECIAL = [] {
        std::array<std::array<bool, 256>, 2> special{};
        // The bytes are read as unsigned char because they index a table of 256; a signed char
        // would give negative indexes.
        for (const unsigned char c : std::string_view("\x91\x92\x93\x94\x0b\x85\x96\x97")) {
            special[1][c] = true;
        }
        special[0]['\\'] = special[1]['\\'] = true;
        return special;
    }();
    const bool western = usesWesternCodePage(language);
    const std::array<bool, 256>& special = SPECIAL[western ? 1 : 0];
    out.clear();
    for (std::size_t i = 0; i < value.size();) {
        std::size_t run = i;
        while (run < value.size() && !special[static_cast<unsigned char>(value[run])]) {
            ++run;
        }
        out.append(value, i, run - i);
        if (run == value.size()) {
            break;
        }
        i = run + 1;
        switch (static_cast<unsigned char>(value[run])) {
        case '\\':
            // Only a backslash directly followed by n is an escape. Two backslashes and an n
            // therefore give one backslash and then a newline, and a backslash at the end of the
            // value stays.
            if (i < value.size() && value[i] == 'n') {
                out += '\n';
                ++i;
            } else {
                out += '\\';
            }
            break;
        case 0x91:
        case 0x92: out += '\''; break;
        case 0x93:
        case 0x94: out += '"'; break;
        case 0x0b: out += '.'; break;
        case 0x85: out += "..."; break;
        default: out += '-'; break; // 0x96 and 0x97
        }
    }
    if (!western) {
        return;
    }
    // After the bytes above, as a '.' they give may follow a '?'.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\t') {
            out[i] = ' ';
        } else if (out[i] == '?' && i + 1 < out.size() && out[i + 1] == '.') {
            // Stepping onto the changed character keeps it from being looked at again. A question
            // mark followed by byte 0x85 is "?..." by now and ends as "? ..".
            out[++i] = ' ';
        }
    }
}

// The letter-to-digit rendering of English texts (sp_leet 42), in place.
void renderLetters(std::string& text) {
    // Letter and replacement alternate. No replacement is itself a letter of the table, so the
    // passes cannot feed each other: "hello" becomes "#3110".
    constexpr std::string_view PAIRS = "o0l1e3a4s5t7i!h#O0L1E3A4S5T7I!H#";
    for (std::size_t i = 0; i + 1 < PAIRS.size(); i += 2) {
        std::replace(text.begin(), text.end(), PAIRS[i], PAIRS[i + 1]);
    }
}

// A view of a literal rather than a default view, so data() of an entry without a text is a
// terminated string and not null when SE_Lookup returns it.
constexpr std::string_view NO_TEXT = "";
constexpr std::size_t TEXT_POOL_BLOCK = 64 * 1024;

// The one package behind the SE_ functions, with the cached language list and the settings. Both
// setting pointers stay null until SE_Init, which is why later users test them.
struct PackageState {
    CStringPackage package;
    std::vector<std::string> languages;
    bool languagesListed = false;
    configVar_t* language = nullptr;
    configVar_t* debug = nullptr;
};
PackageState strings;

// The views are copied to strings first because "%s" needs a terminator. The format may use one or
// two "%s"; the buffer leaves 256 bytes beyond a full line for the wording, and longer results are
// cut.
std::string formatError(const char* format, std::string_view a, std::string_view b = {}) {
    char text[MAX_STRING_FILE_LINE + 256];
    const std::string first(a);
    const std::string second(b);
    std::snprintf(text, sizeof(text), format, first.c_str(), second.c_str());
    return text;
}

} // namespace

// Copies the text with a terminator and returns a view of the copy without it, so data() also
// serves as a C string. The view stays valid while blocks is growing, because only the owning
// pointers move, not the bytes.
std::string_view CTextPool::Add(std::string_view text) {
    const std::size_t bytes = text.size() + 1;
    // A block too full for this text is left for good until Reset, even if a shorter text would
    // still fit, so the search never starts over.
    while (current < blocks.size() && blocks[current].size - blocks[current].used < bytes) {
        ++current;
    }
    if (current == blocks.size()) {
        // A text longer than the usual block gets a block of exactly its own size.
        const std::size_t size = std::max(TEXT_POOL_BLOCK, bytes);
        blocks.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
    }
    Block& block = blocks[current];
    char* copy = block.bytes.get() + block.used;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    block.used += bytes;
    return {copy, text.size()};
}

// Keeps the blocks for reuse. Views handed out earlier then point at bytes that the next Add calls
// overwrite, so their holders must be dropped together with the pool's contents.
void CTextPool::Reset() {
    for (Block& block : blocks) {
        block.used = 0;
    }
    current = 0;
}

// Also forgets the flag names, which BeginLanguage leaves alone so that a flag keeps its bit from
// one language to the next.
void CStringPackage::Clear() {
    BeginLanguage();
    flagNames.clear();
    flagBits.clear();
}

// Entries, index and pool must be emptied together: the index holds positions in entries, and the
// entries' keys and texts are views into the pool. The index keeps its size, so a language of
// similar length need not grow it again.
void CStringPackage::BeginLanguage() {
    entries.clear();
    std::fill(index.begin(), index.end(), -1);
    pool.Reset();
    current = -1;
    endMarker = 0;
    currentReference.clear();
    lastEnglish.clear();
}

// Returns the entry's position or -1. On a miss, place receives the free slot where the key
// belongs, except with an empty index, where it is left untouched; MakeCurrentEntry then grows the
// index and asks again.
std::int32_t CStringPackage::Lookup(std::string_view wanted, std::size_t* place) const {
    if (index.empty()) {
        return -1;
    }
    const std::size_t mask = index.size() - 1;
    // Linear probing that wraps by the mask, which needs a power-of-two size. The loop ends
    // because MakeCurrentEntry keeps at least half of the slots at -1.
    for (std::size_t at = std::hash<std::string_view>{}(wanted)&mask;; at = (at + 1) & mask) {
        const std::int32_t found = index[at];
        if (found < 0) {
            if (place != nullptr) {
                *place = at;
            }
            return -1;
        }
        if (entries[static_cast<std::size_t>(found)].key == wanted) {
            return found;
        }
    }
}

void CStringPackage::GrowIndex() {
    // Sizes run 64, 128, 256 and so on, which keeps them powers of two for the mask.
    index.assign(std::max<std::size_t>(64, index.size() * 2), -1);
    const std::size_t mask = index.size() - 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t at = std::hash<std::string_view>{}(entries[i].key) & mask;
        // No key comparison is needed here, since entries holds each key once; the first free slot
        // will do.
        while (index[at] >= 0) {
            at = (at + 1) & mask;
        }
        index[at] = static_cast<std::int32_t>(i);
    }
}

// Selects the entry for the current file and reference, adding it if new. File key MENUS and
// reference QUIT give "MENUS_QUIT". An existing entry is kept as it is, so a later file with the
// same key adds flags to it and replaces its texts.
void CStringPackage::MakeCurrentEntry() {
    key.assign(currentFileKey).append("_").append(currentReference);
    std::size_t place = 0;
    current = Lookup(key, &place);
    if (current >= 0) {
        return;
    }
    // With 64 slots, the 33rd entry gives 66 > 64 and doubles the index.
    if ((entries.size() + 1) * 2 > index.size()) { // at most half full, so probes stay short
        GrowIndex();
        // The slot found before belongs to the old layout, so it is looked up again.
        Lookup(key, &place);
    }
    current = static_cast<std::int32_t>(entries.size());
    // The key is copied into the pool because the key member is scratch that later lines
    // overwrite.
    entries.push_back({pool.Add(key), Entry{NO_TEXT, NO_TEXT, 0}});
    index[place] = current;
}

// Like MakeCurrentEntry but adds nothing: current becomes -1 when the file has no such entry yet.
void CStringPackage::FindCurrentEntry() {
    key.assign(currentFileKey).append("_").append(currentReference);
    current = Lookup(key, nullptr);
}

// The pointer leads into the entries vector, so adding an entry or starting a language invalidates
// it. The key must match byte for byte.
const CStringPackage::Entry* CStringPackage::Find(std::string_view wanted) const {
    const std::int32_t found = Lookup(wanted, nullptr);
    return found >= 0 ? &entries[static_cast<std::size_t>(found)].entry : nullptr;
}

// Names are stored in capitals, so the name must be passed that way; an unknown one gives 0.
std::int32_t CStringPackage::FlagBit(const std::string& name) const {
    const auto found = flagBits.find(name);
    return found != flagBits.end() ? found->second : 0;
}

// Returns an empty string on success or the first error, which stops the parse and leaves the
// entries made so far. For "strings/english/menus.str" the file key is MENUS and the language is
// "english"; a path without a slash has an empty language.
std::string CStringPackage::ParseFile(std::string_view path, std::string_view text) {
    // The file's context: its key is the base name upper-cased, its language the folder that holds it.
    const std::size_t slash = path.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = base.find_last_of('.'); dot != std::string_view::npos) {
        base = base.substr(0, dot);
    }
    currentFileKey = upperCased(base);
    const std::string_view folders = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
    const std::size_t parent = folders.find_last_of('/');
    currentLanguage = std::string(parent == std::string_view::npos ? folders : folders.substr(parent + 1));
    englishFile = equalsIgnoringCase(currentLanguage, "english");
    debugTexts = 1;
    leet = Cvar_IntegerOf("sp_leet") == 42;
    FindCurrentEntry(); // a reference of an earlier file names another entry under this file's key

    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        // Takes a whole run of line ends at once, which skips blank lines and guarantees progress
        // when the text starts with one.
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) {
            text.remove_prefix(1);
        }
        if (line.size() > static_cast<std::size_t>(MAX_STRING_FILE_LINE)) {
            line = line.substr(0, MAX_STRING_FILE_LINE);
        }
        // The second trim removes the blanks that stood between the content and a comment that was
        // cut.
        line = trimTrailingSpace(cutComment(trimTrailingSpace(line)));
        if (line.empty()) {
            continue;
        }
        if (std::string error = ParseLine(line); !error.empty()) {
            return error;
        }
    }
    if (endMarker == 0) {
        return formatError("Truncated file, failed to find \"%s\" at file end!", "ENDMARKER");
    }
    return {};
}

// Handles one trimmed line and returns an empty string or the error. Leading blanks are not
// skipped, so a keyword must start the line.
std::string CStringPackage::ParseLine(std::string_view line) {
    enum class Keyword { Version, Ignored, Reference, Flags, EndMarker, Language };
    struct Word {
        std::string_view text;
        Keyword keyword;
    };
    constexpr std::array<Word, 8> WORDS = {{
        {"VERSION", Keyword::Version},
        {"CONFIG", Keyword::Ignored},
        {"FILENOTES", Keyword::Ignored},
        {"NOTES", Keyword::Ignored},
        {"REFERENCE", Keyword::Reference},
        {"FLAGS", Keyword::Flags},
        {"ENDMARKER", Keyword::EndMarker},
        {"LANG_", Keyword::Language},
    }};
    // The first letter picks out the candidates before a whole keyword is compared.
    const char first = line.empty() ? '\0' : upperCase(line.front());
    // Only a prefix is compared, but no keyword is the beginning of another, so the order of the
    // table does not affect the match.
    const auto word = std::find_if(WORDS.begin(), WORDS.end(), [&](const Word& w) {
        return w.text.front() == first && startsWithIgnoringCase(line, w.text);
    });
    if (word == WORDS.end()) {
        return formatError("Unknown keyword at linestart: \"%s\"\n", line);
    }
    // The language name follows LANG_ directly, so this is handled before blanks are skipped for
    // an argument.
    if (word->keyword == Keyword::Language) {
        return ParseLanguageLine(line.substr(word->text.size()));
    }
    const std::string_view argument = skipBlanksAndTabs(line.substr(word->text.size()));
    switch (word->keyword) {
    case Keyword::Version: {
        const std::string number(argument);
        const int version = Str_ToInt(number.c_str());
        if (version != STRING_FILE_VERSION) {
            char text[128];
            std::snprintf(text, sizeof(text), "Unexpected version number %d, expecting %d!\n", version,
                          STRING_FILE_VERSION);
            return text;
        }
        return {};
    }
    case Keyword::Ignored: return {};
    case Keyword::Reference:
        currentReference.assign(valueOf(argument));
        MakeCurrentEntry();
        return {};
    case Keyword::Flags: return ParseFlags(argument);
    case Keyword::EndMarker: endMarker = 1; return {};
    case Keyword::Language: break;
    }
    return {};
}

// Adds the named flags to those the current entry already has, so several FLAGS lines add up.
// Without a current entry the names still receive their bits.
std::string CStringPackage::ParseFlags(std::string_view words) {
    if (currentReference.empty()) {
        return "Error parsing file: Unexpected \"FLAGS\"\n";
    }
    words = words.substr(0, std::min(words.size(), MAX_FLAG_WORDS_CHARS));
    Entry* entry = current >= 0 ? &entries[static_cast<std::size_t>(current)].entry : nullptr;
    while (!(words = skipBlanksAndTabs(words)).empty()) {
        const std::size_t end = std::min(words.find_first_of(" \t"), words.size());
        const std::string name = upperCased(words.substr(0, end));
        words.remove_prefix(end);
        auto [bit, added] = flagBits.try_emplace(name, 0);
        if (added) {
            // Bits follow the order of first appearance: the third new name finds two names listed
            // and gets 1 << 2 = 4. The modulo keeps the shift below 32, so the 33rd name shares
            // the first one's bit.
            bit->second = static_cast<std::int32_t>(1u << (flagNames.size() % FLAG_BITS));
            flagNames.push_back(name);
        }
        if (entry != nullptr) {
            entry->flags |= bit->second;
        }
    }
    return {};
}

std::string CStringPackage::ParseLanguageLine(std::string_view rest) {
    if (currentReference.empty()) {
        return "Error parsing file: Unexpected \"LANG_\"\n";
    }
    const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    const std::string_view language = rest.substr(0, end);
    // The converted text goes into work, which the branches below only read; a file of another
    // language may hold lines for English and for its own folder's language.
    languageText(valueOf(rest.substr(end)), language, work);

    const bool english = englishFile || equalsIgnoringCase(language, "english");
    if (!englishFile && !english && !equalsIgnoringCase(language, currentLanguage)) {
        return formatError("Language \"%s\" found when expecting \"%s\"!\n", language, currentLanguage);
    }
    // The reference can be left over from an earlier file while this one has no entry under it;
    // such lines are checked and then dropped.
    if (current < 0) {
        return {};
    }
    Entry& entry = entries[static_cast<std::size_t>(current)].entry;
    if (english) {
        if (leet) {
            // The key member serves as scratch here; the entry is already chosen by current, so
            // its old content is no longer needed.
            key.assign(work);
            renderLetters(key);
            entry.text = pool.Add(key);
        } else {
            entry.text = pool.Add(work);
        }
        if (debugTexts != 0) {
            key.assign("[").append(work).append("]");
            entry.debugText = pool.Add(key);
        }
        // Keeps the text as it was before renderLetters, for a "#same" line that follows.
        lastEnglish.assign(work);
    } else if (equalsIgnoringCase(work, "#same")) {
        // "#same" repeats the latest English text, so the English line must come before it in the
        // file.
        entry.text = pool.Add(lastEnglish);
        if (debugTexts != 0) {
            entry.debugText = "[#same]";
        }
    } else {
        entry.text = pool.Add(work);
    }
    return {};
}

namespace {

// One file; "" or the error. A missing or empty optional file is no error.
std::string loadOneFile(const std::string& path, bool optional) {
    void* data = nullptr;
    const std::int32_t length = optional ? FS_ReadOptionalFile(path.c_str(), &data) : FS_ReadFile(path.c_str(), &data);
    if (length <= 0 || data == nullptr) {
        if (data != nullptr) {
            FS_FreeFile(data);
        }
        return optional ? std::string{} : formatError("Unable to load \"%s\"!", path);
    }
    // ParseFile reads the buffer through views but copies what it keeps, so the buffer can be
    // freed once it returns, and not earlier.
    std::string error = strings.package.ParseFile(
        path, std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(length)));
    FS_FreeFile(data);
    return error;
}

// A file list that is released however the walk ends (a broken file raises a drop error mid-walk).
struct FileList {
    char** names;
    ~FileList() {
        if (names != nullptr) {
            FS_ReleaseFileList(names);
        }
    }
};

// The ".str" files under a folder, its sub-folders first; paths longer than a game path are skipped.
template <typename Visit>
void walkStringFiles(const std::string& folder, Visit&& visit) {
    std::int32_t count = 0;
    // The list lives as long as this if statement, so it is released before the files are
    // collected, though each level of recursion holds its own.
    if (const FileList subFolders{FS_CollectFiles(folder.c_str(), "/", &count)}; subFolders.names != nullptr) {
        for (char** name = subFolders.names; *name != nullptr; ++name) {
            const std::string path = folder + "/" + *name;
            // Skipping names that begin with a dot also skips "." and "..", which would lead the
            // walk back into folders it came from.
            if ((*name)[0] != '.' && path.size() < static_cast<std::size_t>(MAX_JXPATH)) {
                walkStringFiles(path, visit);
            }
        }
    }
    if (const FileList files{FS_CollectFiles(folder.c_str(), ".str", &count)}; files.names != nullptr) {
        // The language is the last folder name only: files under "strings/german" give "german",
        // while files in "strings" itself give "strings".
        const std::size_t slash = folder.find_last_of('/');
        const std::string language = slash == std::string::npos ? folder : folder.substr(slash + 1);
        for (char** name = files.names; *name != nullptr; ++name) {
            const std::string path = folder + "/" + *name;
            if (path.size() < static_cast<std::size_t>(MAX_JXPATH)) {
                visit(path, language);
            }
        }
    }
}

} // namespace

// The settings are registered before any load, because SE_Load and ParseFile read them. When every
// language is loaded in turn, each load discards the one before, so the chosen language must come
// last to remain.
void SE_Init() {
    strings.package.Clear();
    strings.language = Cvar_Get("se_language", "english", CVAR_ARCHIVE | CVAR_SURVIVES_RESTART);
    strings.debug = Cvar_Get("se_debug", "0", 0);
    Cvar_Get("sp_leet", "0", CVAR_ROM);
    if (Cvar_IntegerOf("com_buildScript") == 2) {
        for (const std::string& language : SE_Languages()) {
            Com_Print("com_buildScript(2): Loading language \"%s\"...\n", language.c_str());
            SE_LoadLanguage(language.c_str());
        }
    }
    SE_LoadLanguage(strings.language->value);
}

void SE_ReloadOnLanguageChange() {
    if (strings.language != nullptr && strings.language->modified != 0) {
        SE_LoadLanguage(strings.language->value);
        // Cleared only after the load has returned; while it is set, each call loads the language
        // again.
        strings.language->modified = 0;
    }
}

// A null or empty name leaves the loaded texts in place; any other name discards them first, even
// if no folder matches it.
void SE_LoadLanguage(const char* language) {
    if (language == nullptr || language[0] == '\0') {
        return;
    }
    strings.package.BeginLanguage();
    walkStringFiles("strings", [language](const std::string& path, const std::string& folder) {
        // The walk visits the files of all languages, and only those whose own folder has the
        // wanted name, ignoring case, are loaded.
        if (Str_ICompare(folder.c_str(), language) == 0) {
            SE_Load(path.c_str());
        }
    });
}

void SE_Load(const char* name) {
    char path[MAX_JXPATH * 4];
    // A name with a slash is used as a path, as SE_LoadLanguage passes it; a bare "menus" is
    // placed in the folder of the se_language setting.
    if (std::strchr(name, '/') != nullptr) {
        Jx_strncpyz(path, name, sizeof(path));
    } else {
        Com_sprintf(path, sizeof(path), "strings/%s/%s", Cvar_TextOf("se_language"), name);
    }
    Path_AddDefaultExtension(path, sizeof(path), ".str");

    std::string error = loadOneFile(path, false);
    if (error.empty()) {
        // The companion: the path within a game path's length, its four-character extension made ".ste".
        std::string companion(path, strnlen(path, MAX_JXPATH - 1));
        const std::size_t dot = companion.find_last_of('.');
        if (dot != std::string::npos && companion.size() - dot == 4 && companion.find('/', dot) == std::string::npos) {
            companion.replace(dot, 4, ".ste");
        }
        // Parsed second and under the same base name, so its entries share their keys with the
        // main file's and its texts replace them.
        error = loadOneFile(companion, true);
    }
    if (!error.empty()) {
        Com_RaiseError(ERRLVL_DROP, "SE_Load(): Couldn't load \"%s\"!\n\nError: \"%s\"\n", path, error.c_str());
    }
}

// An unknown key gives an empty string, never null. The key is upper-cased in a local copy,
// leaving the caller's text alone, and is cut to MAX_STRING_KEY characters.
const char* SE_Lookup(const char* key) {
    char upper[MAX_STRING_KEY + 1];
    Jx_strncpyz(upper, key, sizeof(upper));
    Str_ToUpper(upper);
    const CStringPackage::Entry* entry = strings.package.Find(upper);
    if (entry == nullptr) {
        return "";
    }
    const bool debug = strings.debug != nullptr && strings.debug->integer != 0;
    return debug && strings.package.DebugTextsBuilt() ? entry->debugText.data() : entry->text.data();
}

// "menus" and "quit" become "menus_quit", which SE_Lookup turns into MENUS_QUIT.
const char* SE_LookupInFile(const char* fileKey, const char* reference) {
    char key[MAX_STRING_KEY + 1];
    std::snprintf(key, sizeof(key), "%s_%s", fileKey, reference);
    return SE_Lookup(key);
}

// Walks the folders on the first call only; later calls return the same list, so folders added
// afterwards do not appear.
const std::vector<std::string>& SE_Languages() {
    if (!strings.languagesListed) {
        strings.languagesListed = true;
        walkStringFiles("strings", [](const std::string&, const std::string& folder) {
            if (std::none_of(strings.languages.begin(), strings.languages.end(),
                             [&](const std::string& l) { return l == folder; })) {
                strings.languages.push_back(folder);
            }
        });
        const auto english = std::find_if(strings.languages.begin(), strings.languages.end(),
                                          [](const std::string& l) { return equalsIgnoringCase(l, "english"); });
        if (english != strings.languages.end()) {
            // Moves English to the front and keeps the order of the others: french, german,
            // english becomes english, french, german.
            std::rotate(strings.languages.begin(), english, english + 1);
        }
    }
    return strings.languages;
}
