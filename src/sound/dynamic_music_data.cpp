// The level descriptions of dynamic music in "ext_data/dms.dat": each level's explore, action and boss pieces,
// their entry markers and the exits that lead through transition pieces back to explore.
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/text/parse_tree.h"
#include "sound/dynamic_music.h"
#include "sound/snd_local.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Loading fills the shared state `dms`, and the lookups further down read it. Dms_IsLevelDynamic
// reduces a map name to a level name and calls Dms_Load, which reuses the pieces in memory or
// passes the file to Dms_LoadText to be tidied, parsed, resolved and checked. A step that cannot
// go on throws dmsError_t; Dms_LoadText catches it and leaves no pieces behind. Until a load has
// succeeded, Dms_TrackPath, Dms_FindExitNear and Dms_PickEntryMarker find no piece and return
// their empty results.
constexpr const char* DMS_FILE = "ext_data/dms.dat";
constexpr int NAME_CHARS = 64;
constexpr int MAX_EXITS = 4;
constexpr int MAX_USES = 10;
constexpr int LINE_CHARS = 1023;
constexpr float EXIT_TOLERANCE = 0.3f;

// Makes marker names that differ only in case one key, so an exit's mark finds its entry marker
// however the two are capitalised.
struct caseLess_t {
    bool operator()(const std::string& a, const std::string& b) const { return Str_ICompare(a.c_str(), b.c_str()) < 0; }
};

struct dmsExit_t {
    std::string nextFile;
    std::string nextMark;
};

struct dmsExitTime_t {
    float time;
    // Index into the exits of the same piece; several times may share it, since one exit can list
    // more than one time.
    int exit;
};

struct dmsPiece_t {
    std::string file;
    std::map<std::string, float, caseLess_t> markers;
    std::vector<dmsExit_t> exits;
    std::vector<dmsExitTime_t> exitTimes; // sorted by time once loaded
};

struct dmsState_t {
    std::map<std::string, dmsPiece_t> pieces; // "action", "boss", "death", "explore"
    std::string requestedLevel;
    std::string levelFolder;
    // Same as levelFolder unless a "useboss" pair names another level, whose folder then holds the
    // boss file.
    std::string bossFolder;
    int entryCounter;
    // Index of the marker chosen last, shared by the pieces; -1 matches no index, so the first
    // pick is not shifted.
    int lastEntry = -1;
};

dmsState_t dms;

// The values index PIECE_NAMES and the files array in LoadLevel, so the order must stay the same
// in all three.
enum pieceKind_t { PIECE_EXPLORE, PIECE_ACTION, PIECE_BOSS };
constexpr const char* PIECE_NAMES[] = {"explore", "action", "boss"};

bool Debugging() {
    return s_cvars.debugDynamic != nullptr && s_cvars.debugDynamic->integer != 0;
}

// Thrown by the loader's steps; reported once, then the level is not dynamic.
struct dmsError_t {
    // Empty when the thrower has dealt with the message itself; Dms_LoadText then skips
    // Dms_ReportError.
    std::string text;
};

[[noreturn]] void Fail(const char* format, const std::string& a = {}, const std::string& b = {}) {
    char text[512];
    Com_sprintf(text, sizeof(text), format, a.c_str(), b.c_str());
    throw dmsError_t{text};
}

void Dms_ReportError(const std::string& text) {
    if (Debugging()) {
        Com_Print("^1Error parsing music data ( in \"%s\" ):\n%s\n", DMS_FILE, text.c_str());
    }
    dms.pieces.clear();
}

std::string MusicPath(const std::string& folder, const std::string& file) {
    char path[MAX_OSPATH];
    Com_sprintf(path, sizeof(path), "music/%s/%s.mp3", folder.c_str(), file.c_str());
    return path;
}

// The death piece has one fixed path whatever the level. For the others, explore file "a" in
// folder "b" becomes "music/b/a.mp3".
std::string PiecePath(const std::string& name, const dmsPiece_t& piece) {
    if (name == "death") {
        return "music/death_music.mp3";
    }
    return MusicPath(name == "boss" ? dms.bossFolder : dms.levelFolder, piece.file);
}

std::string TransitionPath(const dmsExit_t& exit) {
    return MusicPath(dms.levelFolder, exit.nextFile);
}

// The pointer leads into dms.pieces, so it must not be kept across a load, which clears the map.
const dmsPiece_t* Piece(const char* name) {
    const auto found = dms.pieces.find(name);
    return found != dms.pieces.end() ? &found->second : nullptr;
}

// Takes the markers from the "entry" subgroup and then one exit from each "exit" subgroup, in file
// order, because an exit's position later becomes its transition number. Explore and action pieces
// need at least one marker and one exit with a nextfile; a boss piece may have no exits.
void Dms_ParseFileEntry(const CParseGroup& musicFiles, const std::string& file, pieceKind_t kind) {
    const CParseGroup* group = musicFiles.LookupSubGroup(file.c_str());
    if (group == nullptr) {
        Fail("Unable to find musicfiles entry \"%s\"\n", file);
    }
    dmsPiece_t piece;
    piece.file = file;
    if (const CParseGroup* entry = group->LookupSubGroup("entry")) {
        for (const CParsePair* pair = entry->FirstPair(); pair != nullptr; pair = pair->next) {
            const char* value = pair->TopText();
            piece.markers[pair->NameText()] = value != nullptr ? Str_ToFloat(value) : 0.0f;
        }
    }
    bool anyNextFile = false;
    for (const CParseGroup* exit = group->FirstSubGroup(); exit != nullptr; exit = exit->next) {
        if (Str_ICompare(exit->NameText(), "exit") != 0) {
            continue;
        }
        const char* nextFile = exit->PairTextOr("nextfile", nullptr);
        // One exit with a nextfile satisfies the check after the loop. An exit without it keeps an
        // empty name, from which CheckPieces still builds a path to look for.
        anyNextFile |= exit->LookupPair("nextfile") != nullptr;
        const char* nextMark = exit->PairTextOr("nextmark", nullptr);
        for (const CParsePair* pair = exit->FirstPair(); pair != nullptr; pair = pair->next) {
            // Four letters decide, so "time", "time1" and "time2" each add an exit time. The exit
            // is pushed after this loop, so the present size of exits is the index it is about to
            // get, 0 for the first.
            if (Str_ICompareN(pair->NameText(), "time", 4) == 0 && pair->TopText() != nullptr) {
                piece.exitTimes.push_back({Str_ToFloat(pair->TopText()), static_cast<int>(piece.exits.size())});
            }
        }
        piece.exits.push_back({nextFile != nullptr ? nextFile : "", nextMark != nullptr ? nextMark : ""});
        if (kind == PIECE_BOSS) {
            dms.pieces[PIECE_NAMES[kind]] = piece;
            Fail("\"%s\" has %s transitions defined, this is not allowed!\n", file, PIECE_NAMES[kind]);
        }
        // Four exits pass and the fifth fails, matching the four transition states Dms_TrackPath
        // accepts for each piece.
        if (piece.exits.size() > MAX_EXITS) {
            char text[256];
            Com_sprintf(text, sizeof(text), "\"%s\" has > %d %s transitions defined!\n", file.c_str(), MAX_EXITS,
                        PIECE_NAMES[kind]);
            throw dmsError_t{text};
        }
    }
    if (kind != PIECE_BOSS) {
        if (piece.markers.empty()) {
            Fail("Unable to find subgroup \"%s\" in group \"%s\"\n", "entry", file);
        }
        if (!anyNextFile) {
            Fail("Unable to find subgroup \"%s\" in group \"%s\"\n", "exit", file);
        }
    }
    dms.pieces[PIECE_NAMES[kind]] = std::move(piece);
}

// The level group after following at most nine "uses"; null when there is none.
const CParseGroup* FollowUses(const CParseGroup& levels, const std::string& level) {
    std::string name = level;
    const CParseGroup* found = nullptr;
    for (int uses = 0; !name.empty(); ++uses) {
        // Ten groups may be visited, so a chain that loops, such as "a" using "b" and "b" using
        // "a", ends in null.
        if (uses >= MAX_USES) {
            return nullptr;
        }
        // Set on every step, so both folders end up naming the last group of the chain: if "a"
        // uses "b" and "b" uses "c", they become "c".
        dms.levelFolder = dms.bossFolder = name;
        found = levels.LookupSubGroup(name.c_str());
        if (found == nullptr) {
            return nullptr;
        }
        const char* next = found->PairTextOr("uses", nullptr);
        name = next != nullptr ? next : "";
    }
    return found;
}

// Runs once all pieces are in place, because exits of one piece refer to markers of another. The
// first missing file or marker throws and so rejects the whole level.
void CheckPieces() {
    const dmsPiece_t* explore = Piece("explore");
    for (auto& [name, piece] : dms.pieces) {
        // Dms_FindExitNear does a binary search on these times and needs them ascending. Each time
        // carries its exit index, so sorting keeps the link to the exit.
        std::sort(piece.exitTimes.begin(), piece.exitTimes.end(),
                  [](const dmsExitTime_t& a, const dmsExitTime_t& b) { return a.time < b.time; });
        const std::string path = PiecePath(name, piece);
        if (!S_FileExists(path.c_str())) {
            Fail("Music file \"%s\" not found!\n", path);
        }
        for (const dmsExit_t& exit : piece.exits) {
            const std::string transition = TransitionPath(exit);
            if (!S_FileExists(transition.c_str())) {
                Fail("Transition file \"%s\" (entry \"%s\" ) not found!\n", transition, exit.nextFile);
            }
            if (exit.nextMark.empty()) {
                continue;
            }
            if (explore == nullptr) {
                Fail("Unable to find %s piece to match \"%s\"\n", "explore", piece.file);
            }
            if (explore->markers.count(exit.nextMark) == 0) {
                Fail("Unable to find entry point \"%s\" in description for \"%s\"\n", exit.nextMark, explore->file);
            }
        }
    }
}

void LoadLevel(const CParseGroup& top, const std::string& level) {
    const CParseGroup* musicFiles = top.LookupSubGroup("musicfiles");
    if (musicFiles == nullptr) {
        Fail("Unable to find subgroup \"%s\"\n", "musicfiles");
    }
    const CParseGroup* levels = top.LookupSubGroup("levelmusic");
    if (levels == nullptr) {
        Fail("Unable to find subgroup \"%s\"\n", "levelmusic");
    }
    const CParseGroup* group = FollowUses(*levels, level);
    if (group == nullptr || level.empty()) {
        if (Debugging()) {
            Com_Print("^3Unable to find entry for \"%s\" in \"%s\"\n", level.c_str(), DMS_FILE);
        }
        throw dmsError_t{};
    }
    // Indexed by pieceKind_t. An empty name means the level lacks that piece, which is no error
    // here, though Dms_IsLevelDynamic still asks for explore and action.
    std::string files[3];
    bool sharedBoss = false; // a "useboss" level's boss file wins over the level's own, wherever each stands
    for (const CParsePair* pair = group->FirstPair(); pair != nullptr; pair = pair->next) {
        const char* value = pair->TopText();
        if (value == nullptr || Str_ICompare(value, "placeholder") == 0) {
            continue;
        }
        for (int kind = 0; kind < 3; ++kind) {
            if (Str_ICompare(pair->NameText(), PIECE_NAMES[kind]) == 0 && !(kind == PIECE_BOSS && sharedBoss)) {
                files[kind] = value;
            }
        }
        if (Str_ICompare(pair->NameText(), "useboss") == 0) {
            const CParseGroup* boss = levels->LookupSubGroup(value);
            if (boss == nullptr) {
                Fail("Unable to find 'useboss' entry \"%s\"\n", value);
            }
            const char* bossFile = boss->PairTextOr("boss", nullptr);
            if (bossFile == nullptr) {
                Fail("'useboss' \"%s\" has no \"boss\" entry!\n", value);
            }
            files[PIECE_BOSS] = bossFile;
            dms.bossFolder = value;
            sharedBoss = true;
        }
    }
    for (int kind = 0; kind < 3; ++kind) {
        if (!files[kind].empty()) {
            Dms_ParseFileEntry(*musicFiles, files[kind], static_cast<pieceKind_t>(kind));
        }
    }
    // Added for every level, so a successful load leaves at least one piece; Dms_Load relies on
    // that when it takes a non-empty map as a loaded level.
    dms.pieces["death"] = dmsPiece_t{"death_music", {}, {}, {}};
    CheckPieces();
}

} // namespace

// Writes each line without trailing blanks and with a single line feed, cutting it at LINE_CHARS,
// into a zero-terminated zone block that the caller must free. Runs of line ends collapse into
// one.
char* Dms_CleanText(const char* text, std::int32_t length) {
    // Every line end is paid for by the character it replaces, save one a cut line and one at the end; a text
    // whose bound passes 32 bits is taken as empty.
    const std::int64_t bound = static_cast<std::int64_t>(std::max(length, 0)) + length / LINE_CHARS + 2;
    // For 2046 characters without a line end the bound is 2046 + 2 + 2 = 2050, while two cut lines
    // and the terminator write 2049.
    if (bound > std::numeric_limits<std::int32_t>::max()) {
        length = 0;
    }
    auto* out = static_cast<char*>(Z_Malloc(static_cast<std::int32_t>(length <= 0 ? 2 : bound), TAG_TEMP_WORKSPACE));
    std::int32_t written = 0;
    std::int32_t at = 0;
    while (at < length) {
        std::int32_t end = at;
        while (end < length && text[end] != '\r' && end - at < LINE_CHARS) {
            ++end;
        }
        std::int32_t cut = end;
        // A line feed alone also ends a line.
        for (std::int32_t i = at; i < end; ++i) {
            if (text[i] == '\n') {
                cut = end = i;
                break;
            }
        }
        while (cut > at && (text[cut - 1] == ' ' || text[cut - 1] == '\t')) {
            --cut;
        }
        std::memcpy(out + written, text + at, static_cast<std::size_t>(cut - at));
        written += cut - at;
        out[written++] = '\n';
        at = end;
        // An empty line has end equal to at, and only this loop then moves past its line end, so
        // the outer loop depends on it to finish.
        while (at < length && (text[at] == '\r' || text[at] == '\n')) {
            ++at;
        }
    }
    out[written] = '\0';
    return out;
}

int Dms_LoadText(const char* level, const char* text, std::int32_t length) {
    dms.pieces.clear();
    dms.requestedLevel = dms.levelFolder = dms.bossFolder = level;
    char* clean = Dms_CleanText(text, length);
    CParseTree tree;
    const char* cursor = clean;
    const bool parsed = tree.ParseText(&cursor, true, 0);
    Z_Free(clean);
    try {
        if (!parsed) {
            Fail("Error using GP to parse file\n");
        }
        LoadLevel(*tree.TopGroup(), level);
    } catch (const dmsError_t& error) {
        if (!error.text.empty()) {
            Dms_ReportError(error.text);
        }
        // Needed for errors without text, where Dms_ReportError and its own clearing are skipped.
        dms.pieces.clear();
        return 0;
    }
    return 1;
}

int Dms_Load(const char* level) {
    // A failed load leaves no pieces, so asking for the same level again reads the file again.
    if (!dms.pieces.empty() && Str_ICompare(level, dms.requestedLevel.c_str()) == 0) {
        return 1;
    }
    void* file = nullptr;
    const std::int32_t length = FS_ReadFile(DMS_FILE, &file);
    if (file == nullptr) {
        dms.pieces.clear();
        dms.requestedLevel = level;
        Dms_ReportError("Unable to even read main file\n");
        return 0;
    }
    const int loaded = Dms_LoadText(level, static_cast<const char*>(file), length);
    FS_FreeFile(file);
    return loaded;
}

int Dms_IsLevelDynamic(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    char level[NAME_CHARS];
    Jx_strncpyz(level, Path_SkipDirectories(name), sizeof(level));
    Str_ToLower(level);
    return Dms_Load(level) && Piece("explore") != nullptr && Piece("action") != nullptr ? 1 : 0;
}

std::string Dms_TrackPath(int state) {
    // The state itself is the index into NAMES, so these four states must be numbered from 0 in
    // this order.
    if (state >= MUSIC_EXPLORE && state <= MUSIC_DEATH) {
        static constexpr const char* NAMES[] = {"explore", "action", "boss", "death"};
        const dmsPiece_t* piece = Piece(NAMES[state]);
        return piece != nullptr ? PiecePath(NAMES[state], *piece) : std::string();
    }
    const bool action = state >= MUSIC_ACTION_TR0 && state <= MUSIC_ACTION_TR0 + 3;
    const bool explore = state >= MUSIC_EXPLORE_TR0 && state <= MUSIC_EXPLORE_TR0 + 3;
    if (!action && !explore) {
        return {};
    }
    const dmsPiece_t* piece = Piece(action ? "action" : "explore");
    // Transition states count from their base, so MUSIC_ACTION_TR0 + 2 asks for the third action
    // exit; a piece with fewer exits gives an empty path.
    const std::size_t exit = static_cast<std::size_t>(state - (action ? MUSIC_ACTION_TR0 : MUSIC_EXPLORE_TR0));
    if (piece == nullptr || exit >= piece->exits.size()) {
        return {};
    }
    return TransitionPath(piece->exits[exit]);
}

std::string Dms_DescribeLevel() {
    if (Str_ICompare(dms.requestedLevel.c_str(), dms.levelFolder.c_str()) != 0) {
        char text[2 * MAX_JXPATH + 8];
        Com_sprintf(text, sizeof(text), "%s -> %s", dms.requestedLevel.c_str(), dms.levelFolder.c_str());
        return text;
    }
    return dms.levelFolder;
}

// The order of the tests sets the ranking. Death may start from any state and nothing else follows
// it; boss comes next and gives way only to death or silence; action may otherwise start at once,
// even during a transition.
int Dms_ChangeAllowed(int current, int requested) {
    if (requested == MUSIC_DEATH) {
        return 1;
    }
    if (current == MUSIC_DEATH) {
        return 0;
    }
    if (requested == MUSIC_BOSS) {
        return 1;
    }
    if (current == MUSIC_BOSS) {
        return requested == MUSIC_SILENCE ? 1 : 0;
    }
    if (requested == MUSIC_ACTION) {
        return 1;
    }
    // The remaining requests, explore and silence among them, are refused while a transition runs.
    // One range covers both sets, so the action transitions must be numbered before the explore
    // ones.
    return current >= MUSIC_ACTION_TR0 && current <= MUSIC_EXPLORE_TR0 + 3 ? 0 : 1;
}

dmsExitFound_t Dms_FindExitNear(float position, int pieceState) {
    dmsExitFound_t none{};
    if (pieceState != MUSIC_EXPLORE && pieceState != MUSIC_ACTION) {
        return none;
    }
    const dmsPiece_t* piece = Piece(pieceState == MUSIC_EXPLORE ? "explore" : "action");
    if (piece == nullptr || piece->exitTimes.empty()) {
        return none;
    }
    const auto& times = piece->exitTimes;
    // The run of times equal to the position, widened by one on each side.
    auto first = std::lower_bound(times.begin(), times.end(), position,
                                  [](const dmsExitTime_t& e, float p) { return e.time < p; });
    auto last = std::upper_bound(times.begin(), times.end(), position,
                                 [](float p, const dmsExitTime_t& e) { return p < e.time; });
    // If the nearest time on each side is out of tolerance, those further off are too, so one step
    // each way is enough. With times 10.0, 10.2 and 20.0 and position 10.1, both bounds point at
    // 10.2; widened, the range holds 10.0 and 10.2, and the first of them is taken.
    if (first != times.begin()) {
        --first;
    }
    if (last != times.end()) {
        ++last;
    }
    const auto hit = std::find_if(
        first, last, [position](const dmsExitTime_t& e) { return std::abs(e.time - position) <= EXIT_TOLERANCE; });
    if (hit == last || static_cast<std::size_t>(hit->exit) >= piece->exits.size()) {
        return none;
    }
    const dmsExit_t& exit = piece->exits[static_cast<std::size_t>(hit->exit)];
    if (pieceState == MUSIC_EXPLORE) {
        return {true, MUSIC_EXPLORE_TR0 + hit->exit, 0.0f};
    }
    if (exit.nextMark.empty()) {
        return {true, MUSIC_ACTION_TR0, 0.0f};
    }
    const dmsPiece_t* explore = Piece("explore");
    if (explore == nullptr || explore->markers.count(exit.nextMark) == 0) {
        return none;
    }
    return {true, MUSIC_ACTION_TR0 + hit->exit, explore->markers.at(exit.nextMark)};
}

// Picks a marker at random, but not the last index again when there is a choice. With 3 markers, a
// random 7 and a counter of 5 give 12 % 3 = 0; if 0 was also the last index, the pick moves to 1.
// A piece without markers starts at 0.
float Dms_PickEntryMarker(int pieceState) {
    static constexpr const char* NAMES[] = {"explore", "action", "boss", "death"};
    if (pieceState < MUSIC_EXPLORE || pieceState > MUSIC_DEATH) {
        return 0;
    }
    const dmsPiece_t* piece = Piece(NAMES[pieceState]);
    if (piece == nullptr || piece->markers.empty()) {
        return 0;
    }
    const int count = static_cast<int>(piece->markers.size());
    ++dms.entryCounter;
    int n = (Random_IntRange(0, 0x7FFF) + dms.entryCounter) % count;
    if (n == dms.lastEntry && count > 1) {
        n = (n + 1) % count;
    }
    dms.lastEntry = n;
    auto marker = piece->markers.begin();
    std::advance(marker, n);
    return marker->second;
}
