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

constexpr std::int32_t STRING_FILE_VERSION = 1;
constexpr std::size_t MAX_FLAG_WORDS_CHARS = 1023;
constexpr int FLAG_BITS = 32;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - ('a' - 'A'));
        }
    }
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

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Typographic bytes of the western code page become plain ASCII, for the languages that use it.
void normalise(std::string& text, std::string_view language) {
    constexpr std::array<std::string_view, 7> WESTERN = {"ENGLISH", "FRENCH", "GERMAN", "ITALIAN",
                                                         "SPANISH", "POLISH", "RUSSIAN"};
    if (std::none_of(WESTERN.begin(), WESTERN.end(),
                     [&](std::string_view l) { return equalsIgnoringCase(l, language); })) {
        return;
    }
    replaceAll(text, "\x92", "'");
    replaceAll(text, "\x93", "\"");
    replaceAll(text, "\x94", "\"");
    replaceAll(text, "\x0b", ".");
    replaceAll(text, "\x85", "...");
    replaceAll(text, "\x91", "'");
    replaceAll(text, "\x96", "-");
    replaceAll(text, "\x97", "-");
    replaceAll(text, "?.", "? ");
    replaceAll(text, "\t", " ");
}

// The letter-to-digit rendering of English texts, when sp_leet is 42.
std::string rendered(std::string text) {
    constexpr std::string_view PAIRS = "o0l1e3a4s5t7i!h#O0L1E3A4S5T7I!H#";
    if (Cvar_IntegerOf("sp_leet") != 42) {
        return text;
    }
    for (std::size_t i = 0; i + 1 < PAIRS.size(); i += 2) {
        std::replace(text.begin(), text.end(), PAIRS[i], PAIRS[i + 1]);
    }
    return text;
}

std::string unescapeNewlines(std::string_view text) {
    std::string out(text);
    replaceAll(out, "\\n", "\n");
    return out;
}

struct PackageState {
    CStringPackage package;
    std::vector<std::string> languages;
    bool languagesListed = false;
    configVar_t* language = nullptr;
    configVar_t* debug = nullptr;
};
PackageState strings;

std::string formatError(const char* format, std::string_view a, std::string_view b = {}) {
    char text[MAX_STRING_FILE_LINE + 256];
    const std::string first(a);
    const std::string second(b);
    std::snprintf(text, sizeof(text), format, first.c_str(), second.c_str());
    return text;
}

} // namespace

void CStringPackage::Clear() {
    BeginLanguage();
    flagNames.clear();
    flagBits.clear();
}

void CStringPackage::BeginLanguage() {
    entries.clear();
    endMarker = 0;
    currentReference.clear();
    lastEnglish.clear();
}

const CStringPackage::Entry* CStringPackage::Find(const std::string& key) const {
    const auto found = entries.find(key);
    return found != entries.end() ? &found->second : nullptr;
}

std::int32_t CStringPackage::FlagBit(const std::string& name) const {
    const auto found = flagBits.find(name);
    return found != flagBits.end() ? found->second : 0;
}

CStringPackage::Entry* CStringPackage::CurrentEntry() {
    const auto found = entries.find(currentFileKey + "_" + currentReference);
    return found != entries.end() ? &found->second : nullptr;
}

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

    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) {
            text.remove_prefix(1);
        }
        if (line.size() > static_cast<std::size_t>(MAX_STRING_FILE_LINE)) {
            line = line.substr(0, MAX_STRING_FILE_LINE);
        }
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
    const auto word =
        std::find_if(WORDS.begin(), WORDS.end(), [&](const Word& w) { return startsWithIgnoringCase(line, w.text); });
    if (word == WORDS.end()) {
        return formatError("Unknown keyword at linestart: \"%s\"\n", line);
    }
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
        currentReference = std::string(valueOf(argument));
        entries.try_emplace(currentFileKey + "_" + currentReference, Entry{{}, {}, 0});
        return {};
    case Keyword::Flags: return ParseFlags(argument);
    case Keyword::EndMarker: endMarker = 1; return {};
    case Keyword::Language: break;
    }
    return {};
}

std::string CStringPackage::ParseFlags(std::string_view words) {
    if (currentReference.empty()) {
        return "Error parsing file: Unexpected \"FLAGS\"\n";
    }
    words = words.substr(0, std::min(words.size(), MAX_FLAG_WORDS_CHARS));
    Entry* entry = CurrentEntry();
    while (!(words = skipBlanksAndTabs(words)).empty()) {
        const std::size_t end = std::min(words.find_first_of(" \t"), words.size());
        const std::string name = upperCased(words.substr(0, end));
        words.remove_prefix(end);
        auto [bit, added] = flagBits.try_emplace(name, 0);
        if (added) {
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
    std::string text = unescapeNewlines(valueOf(rest.substr(end)));
    normalise(text, language);

    const bool english = englishFile || equalsIgnoringCase(language, "english");
    if (!englishFile && !english && !equalsIgnoringCase(language, currentLanguage)) {
        return formatError("Language \"%s\" found when expecting \"%s\"!\n", language, currentLanguage);
    }
    Entry* entry = CurrentEntry();
    if (entry == nullptr) {
        return {};
    }
    if (english) {
        entry->text = rendered(text);
        if (debugTexts != 0) {
            entry->debugText = "[" + text + "]";
        }
        lastEnglish = std::move(text);
    } else if (equalsIgnoringCase(text, "#same")) {
        entry->text = lastEnglish;
        if (debugTexts != 0) {
            entry->debugText = "[#same]";
        }
    } else {
        entry->text = std::move(text);
    }
    return {};
}

namespace {

// One file; "" or the error. A missing or empty optional file is no error.
std::string loadOneFile(const std::string& path, bool optional) {
    void* data = nullptr;
    const std::int32_t length = FS_ReadFile(path.c_str(), &data);
    if (length <= 0 || data == nullptr) {
        if (data != nullptr) {
            FS_FreeFile(data);
        }
        return optional ? std::string{} : formatError("Unable to load \"%s\"!", path);
    }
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
    if (const FileList subFolders{FS_CollectFiles(folder.c_str(), "/", &count)}; subFolders.names != nullptr) {
        for (char** name = subFolders.names; *name != nullptr; ++name) {
            const std::string path = folder + "/" + *name;
            if ((*name)[0] != '.' && path.size() < static_cast<std::size_t>(MAX_JXPATH)) {
                walkStringFiles(path, visit);
            }
        }
    }
    if (const FileList files{FS_CollectFiles(folder.c_str(), ".str", &count)}; files.names != nullptr) {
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
        strings.language->modified = 0;
    }
}

void SE_LoadLanguage(const char* language) {
    if (language == nullptr || language[0] == '\0') {
        return;
    }
    strings.package.BeginLanguage();
    walkStringFiles("strings", [language](const std::string& path, const std::string& folder) {
        if (Str_ICompare(folder.c_str(), language) == 0) {
            SE_Load(path.c_str());
        }
    });
}

void SE_Load(const char* name) {
    char path[MAX_JXPATH * 4];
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
        error = loadOneFile(companion, true);
    }
    if (!error.empty()) {
        Com_RaiseError(ERRLVL_DROP, "SE_Load(): Couldn't load \"%s\"!\n\nError: \"%s\"\n", path, error.c_str());
    }
}

const char* SE_Lookup(const char* key) {
    char upper[MAX_STRING_KEY + 1];
    Jx_strncpyz(upper, key, sizeof(upper));
    Str_ToUpper(upper);
    const CStringPackage::Entry* entry = strings.package.Find(upper);
    if (entry == nullptr) {
        return "";
    }
    const bool debug = strings.debug != nullptr && strings.debug->integer != 0;
    return debug && strings.package.DebugTextsBuilt() ? entry->debugText.c_str() : entry->text.c_str();
}

const char* SE_LookupInFile(const char* fileKey, const char* reference) {
    char key[MAX_STRING_KEY + 1];
    std::snprintf(key, sizeof(key), "%s_%s", fileKey, reference);
    return SE_Lookup(key);
}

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
            std::rotate(strings.languages.begin(), english, english + 1);
        }
    }
    return strings.languages;
}
