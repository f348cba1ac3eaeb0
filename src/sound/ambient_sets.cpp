// Ambient sound sets from "sound/sound.txt": a looping sound and random waves for the place the listener is
// in, cross-faded over a second when the place changes.
#include "sound/ambient_sets.h"

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "sound/sound.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* SET_FILE = "sound/sound.txt";
constexpr int SET_NAME_CHARS = 64;
constexpr int WORD_CHARS = 1024;
constexpr int MAX_SUB_WAVES = 8;
constexpr std::int32_t CROSS_FADE_MS = 1000;

// The values index SET_TYPE_WORDS and the rows of TYPE_TAKES, and AS_ParseSetText builds the types
// in this order, so the three must stay in step.
enum setType_t : int { SET_GENERAL, SET_LOCAL, SET_BMODEL, SET_TYPE_COUNT };
constexpr const char* SET_TYPE_WORDS[SET_TYPE_COUNT] = {"generalSet", "localSet", "bmodelSet"};

// KEY_NONE does double duty: it is the "no keyword" answer and, being last, the number of real
// keywords. A new keyword goes before it, at the same place in KEYWORDS and in each row of
// TYPE_TAKES.
enum setKeyword_t : int { KEY_TIME_BETWEEN_WAVES, KEY_SUB_WAVES, KEY_LOOPED_WAVE, KEY_VOL_RANGE, KEY_RADIUS, KEY_NONE };
constexpr const char* KEYWORDS[] = {"timeBetweenWaves", "subWaves", "loopedWave", "volRange", "radius"};

// Which keywords each set type's body takes.
constexpr bool TYPE_TAKES[SET_TYPE_COUNT][KEY_NONE] = {
    {true, true, true, true, false},    // general
    {true, true, true, true, true},     // local
    {false, true, false, false, false}, // bmodel
};

// One built set. What the file gives stays fixed after parsing, while fadeVolume and fadeStart are
// rewritten by AS_CrossFade as the listener moves between places.
struct ambset_t {
    char name[SET_NAME_CHARS];
    std::int32_t timeMin, timeMax;     // seconds between random waves
    std::int32_t volumeMin, volumeMax; // 0..255
    std::uint8_t subWaveCount;
    sndhandle_t subWaves[MAX_SUB_WAVES];
    sndhandle_t loopedWave;
    std::int32_t radius;
    std::int32_t fadeVolume; // 0..255
    std::int32_t setIndex;
    std::int32_t fadeStart; // ms
};

// The built sets, by set index and by name.
struct CAmbientSetTable {
    // Holds the records themselves, zone blocks that AS_ReleaseAll frees. Entries are not removed
    // one by one, so a setIndex stays good until then.
    std::vector<ambset_t*> sets; // by set index
    std::map<std::string, ambset_t*> byName;

    // A new record of that name with its defaults, at the next index; the name then refers to it.
    ambset_t* Add(const char* name);
};

struct ambientState_t {
    bool started;
    CAmbientSetTable table;
    std::map<std::string, bool> loadList;
    // Indices into table.sets, -1 for none. previous is set only while the old place is still
    // fading out.
    int current = -1;
    int previous = -1;
    // The wave times belong to the two slots, not to the sets, so a newly entered place goes on
    // with the wait of the one before it.
    std::int32_t currentWaveTime;
    std::int32_t previousWaveTime;
};

ambientState_t ambient;

// A cursor over the file text; every word is bounded by the word buffer.
struct setText_t {
    // Borrowed from the caller and bounded by length, so the text needs no terminator but must
    // outlive the parse.
    const char* text;
    std::int32_t length;
    std::int32_t position;
    char word[WORD_CHARS];
};

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The next word; crossLines lets it start on a later line. An over-long word is cut, and passed over whole.
const char* NextWord(setText_t& t, bool crossLines) {
    // Without crossLines the cursor stops at the line end and the word comes back empty. Callers
    // use that empty word as the sign that the line has no more to give.
    while (t.position < t.length && (IsBlank(t.text[t.position]) || (crossLines && IsLineEnd(t.text[t.position])))) {
        ++t.position;
    }
    int n = 0;
    while (t.position < t.length && !IsBlank(t.text[t.position]) && !IsLineEnd(t.text[t.position])) {
        if (n < WORD_CHARS - 1) {
            t.word[n++] = t.text[t.position];
        }
        ++t.position;
    }
    t.word[n] = '\0';
    // This is the cursor's own buffer, overwritten by the next call, so a caller that needs a word
    // for longer must copy it first.
    return t.word;
}

// Passes a single line-end character. A "\r\n" pair therefore leaves the cursor on "\n", which the
// callers see as one more empty line and step over.
void PastLineEnd(setText_t& t) {
    while (t.position < t.length && !IsLineEnd(t.text[t.position])) {
        ++t.position;
    }
    if (t.position < t.length) {
        ++t.position;
    }
}

setKeyword_t KeywordOf(const char* word) {
    for (int k = 0; k < KEY_NONE; ++k) {
        if (Str_ICompare(word, KEYWORDS[k]) == 0) {
            return static_cast<setKeyword_t>(k);
        }
    }
    return KEY_NONE;
}

// Reads two numbers from the current line and puts them in order, so "30 10" gives low 10 and high
// 30.
void ReadRange(setText_t& t, std::int32_t* low, std::int32_t* high) {
    *low = Str_ToInt(NextWord(t, false));
    *high = Str_ToInt(NextWord(t, false));
    if (*high < *low) {
        std::swap(*low, *high);
    }
}

// With directory "wind" and wave "gust1" the path is "sound/wind/gust1.wav"; a null directory
// gives "sound/gust1.wav".
sndhandle_t RegisterWave(const char* directory, const char* wave) {
    char path[WORD_CHARS];
    if (directory != nullptr) {
        Com_sprintf(path, sizeof(path), "sound/%s/%s.wav", directory, wave);
    } else {
        Com_sprintf(path, sizeof(path), "sound/%s.wav", wave);
    }
    return S_RegisterSfxName(path);
}

void AS_ReadSubWaves(setText_t& t, ambset_t& set) {
    char directory[WORD_CHARS];
    // Copied because the wave names that follow are read into the same word buffer.
    Jx_strncpyz(directory, NextWord(t, false), sizeof(directory));
    for (;;) {
        const char* wave = NextWord(t, false);
        if (wave[0] == '\0') {
            break;
        }
        // Waves past the eighth are read but not registered. The count runs on across lines, so a
        // second subWaves line in the same body adds to the first.
        if (set.subWaveCount < MAX_SUB_WAVES) {
            set.subWaves[set.subWaveCount++] = RegisterWave(directory, wave);
        }
    }
}

void ReadBody(setText_t& t, ambset_t& set, setType_t type) {
    for (;;) {
        const std::int32_t lineStart = t.position;
        const setKeyword_t keyword = KeywordOf(NextWord(t, true));
        // KEY_NONE must be tested first, since it is one past the last column of TYPE_TAKES. A
        // keyword the type does not take ends the body as well: "radius" in a general set stops it
        // there.
        if (keyword == KEY_NONE || !TYPE_TAKES[type][keyword]) {
            // The line that ended the body may be the next set's header, so it is handed back
            // unread for AS_BuildSetsOfType to look at.
            t.position = lineStart;
            return;
        }
        switch (keyword) {
        case KEY_TIME_BETWEEN_WAVES: ReadRange(t, &set.timeMin, &set.timeMax); break;
        case KEY_SUB_WAVES: AS_ReadSubWaves(t, set); break;
        case KEY_LOOPED_WAVE: set.loopedWave = RegisterWave(nullptr, NextWord(t, false)); break;
        case KEY_VOL_RANGE:
            ReadRange(t, &set.volumeMin, &set.volumeMax);
            // Keeps both ends within a byte, which the scaling in AS_PlaySet relies on.
            set.volumeMin = std::clamp(set.volumeMin, 0, 255);
            set.volumeMax = std::clamp(set.volumeMax, 0, 255);
            break;
        case KEY_RADIUS: set.radius = Str_ToInt(NextWord(t, false)); break;
        case KEY_NONE: break;
        }
        PastLineEnd(t);
    }
}

// A new set record with the defaults, at the next set index. A set built again is a new record too, and its
// name then names the newest: a place whose set was rebuilt cross-fades from the old record to the new one.
ambset_t* CAmbientSetTable::Add(const char* name) {
    auto* set = static_cast<ambset_t*>(Z_Malloc(sizeof(ambset_t), TAG_AMBIENTSET, true));
    Jx_strncpyz(set->name, name, sizeof(set->name));
    // These hold for whatever the body leaves out. A bmodel set takes only subWaves, so it always
    // keeps them.
    set->timeMin = 10;
    set->timeMax = 25;
    set->volumeMin = set->volumeMax = 255;
    set->radius = 250;
    set->fadeVolume = 255;
    // Taken before the push, so it equals the slot the record is about to fill.
    set->setIndex = static_cast<std::int32_t>(sets.size());
    sets.push_back(set);
    byName[name] = set;
    return set;
}

// Checks only the first line that starts with "type", and a text without one passes. The cursor's
// place afterwards does not matter, as each build pass starts again from the top.
void AS_ParseHeader(setText_t& t) {
    t.position = 0;
    while (t.position < t.length) {
        const std::int32_t lineStart = t.position;
        if (Str_ICompare(NextWord(t, false), "type") == 0) {
            const char* kind = NextWord(t, false);
            if (Str_ICompare(kind, "ambientSet") != 0) {
                Com_RaiseError(ERRLVL_DROP, "AS_ParseHeader: Set type \"%s\" is not a valid set type!\n", kind);
            }
            return;
        }
        t.position = lineStart;
        PastLineEnd(t);
    }
}

// One pass over the whole text for each type. Only sets on the load list are built; the body lines
// of the others are passed over like any line that is not a header.
void AS_BuildSetsOfType(setText_t& t, setType_t type) {
    const char* typeWord = SET_TYPE_WORDS[type];
    const auto typeLength = static_cast<std::int32_t>(std::strlen(typeWord));
    t.position = 0;
    while (t.position < t.length) {
        const std::int32_t lineStart = t.position;
        // A header must start in the line's first column with its exact case, unlike the keywords.
        // The strict length test leaves room for the separator that the next step skips.
        if (t.length - lineStart > typeLength && std::strncmp(t.text + lineStart, typeWord, typeLength) == 0) {
            t.position = lineStart + typeLength + 1;
            char name[SET_NAME_CHARS];
            Jx_strncpyz(name, NextWord(t, false), sizeof(name));
            PastLineEnd(t);
            // A header without a name names no set.
            if (name[0] != '\0' && ambient.loadList.count(name) != 0) {
                ReadBody(t, *ambient.table.Add(name), type);
            }
            continue;
        }
        PastLineEnd(t);
    }
}

ambset_t* SetNamed(const char* name) {
    if (name == nullptr || !ambient.started) {
        return nullptr;
    }
    auto found = ambient.table.byName.find(name);
    return found != ambient.table.byName.end() ? found->second : nullptr;
}

bool ValidIndex(int index) {
    return index >= 0 && index < static_cast<int>(ambient.table.sets.size());
}

// How far a fade has come, on the 0..255 scale: 500 ms gives 127 and 1200 ms gives 306, so callers
// must bound the result. The subtraction is done in double so that it cannot overflow.
std::int32_t FadeAmount(std::int32_t now, std::int32_t start) {
    const double elapsed = static_cast<double>(now) - start;
    return static_cast<std::int32_t>(elapsed / CROSS_FADE_MS * 255);
}

// Makes index the current set and moves both fades on to now. Halfway through, at 500 ms, the
// incoming set is at 127 and the outgoing one at 128.
void AS_CrossFade(int index, std::int32_t now) {
    if (index != ambient.current) {
        ambient.previous = ambient.current;
        ambient.current = index;
        if (!ValidIndex(index)) {
            return;
        }
        // On the first place entered there is no previous set, and the new one simply fades in
        // from silence.
        if (ValidIndex(ambient.previous)) {
            ambient.table.sets[ambient.previous]->fadeVolume = 255;
            ambient.table.sets[ambient.previous]->fadeStart = now;
        }
        ambient.table.sets[index]->fadeVolume = 0;
        ambient.table.sets[index]->fadeStart = now;
    }
    if (ValidIndex(ambient.current)) {
        ambset_t& set = *ambient.table.sets[ambient.current];
        if (set.fadeVolume < 255) {
            set.fadeVolume = std::clamp(FadeAmount(now, set.fadeStart), 0, 255);
        }
    }
    if (ambient.previous != -1 && ValidIndex(ambient.previous)) {
        ambset_t& set = *ambient.table.sets[ambient.previous];
        if (set.fadeVolume > 0) {
            set.fadeVolume = 255 - FadeAmount(now, set.fadeStart);
            if (set.fadeVolume <= 0) {
                set.fadeVolume = 0;
                // Dropping the index here, before AS_RunSet plays the sets, keeps a fully faded
                // set from queueing its loop again.
                ambient.previous = -1;
            }
        }
    }
}

// Queues the loop on each call, then starts a random wave if the drawn wait has passed since
// lastWaveTime.
void AS_PlaySet(const float3_t& origin, ambset_t& set, std::int32_t* lastWaveTime, std::int32_t now) {
    if (set.loopedWave != 0) {
        S_QueueAmbientLoop(origin, static_cast<std::uint8_t>(set.fadeVolume), set.loopedWave);
    }
    // The wait is drawn anew every frame, so a wave comes sooner than the longest wait on average. The file's
    // seconds and volumes may be any integers: the products are taken wide.
    const std::int64_t wait = static_cast<std::int64_t>(Random_IntRange(set.timeMin, set.timeMax)) * 1000;
    if (static_cast<std::int64_t>(now) - *lastWaveTime < wait) {
        return;
    }
    *lastWaveTime = now;
    // The volume range shrinks with the fade: at fadeVolume 128 a range of 100 to 200 becomes 50
    // to 100.
    const double scale = static_cast<double>(set.fadeVolume) / 255.0;
    const auto scaled = [scale](std::int32_t volume) { return static_cast<std::int32_t>(volume * scale); };
    const std::int32_t drawn = Random_IntRange(scaled(set.volumeMin), scaled(set.volumeMax));
    const auto volume = static_cast<std::uint8_t>(std::min(drawn & 0xFF, set.fadeVolume));
    if (set.subWaveCount > 0) {
        const std::int32_t pick = Random_IntRange(0, set.subWaveCount - 1);
        S_StartAmbientSound(&origin, 0, volume, set.subWaves[pick]);
    }
}

} // namespace

void AS_Startup() {
    ambient.started = true;
}

// Names are kept only once AS_Startup has run, and must be marked before the parse that should
// build them. "#clear" empties the list.
void AS_MarkSetForLoad(const char* name) {
    if (!ambient.started || name == nullptr) {
        return;
    }
    if (Str_ICompare(name, "#clear") == 0) {
        ambient.loadList.clear();
        return;
    }
    char bounded[SET_NAME_CHARS];
    // Cut to the same length as the names in the file's headers, so an over-long name still
    // matches its set.
    Jx_strncpyz(bounded, name, sizeof(bounded));
    ambient.loadList[bounded] = true;
}

void AS_ParseSetText(const char* text, std::int32_t length) {
    // One static cursor serves every call, so a parse must not start inside another.
    static setText_t parse;
    parse.text = text;
    parse.length = length;
    parse.position = 0;
    AS_ParseHeader(parse);
    for (int type = 0; type < SET_TYPE_COUNT; ++type) {
        AS_BuildSetsOfType(parse, static_cast<setType_t>(type));
    }
    int missing = 0;
    for (const auto& entry : ambient.loadList) {
        // Sets built by an earlier parse count as found too. Every missing name is printed before
        // the single error is raised.
        if (ambient.table.byName.count(entry.first) == 0) {
            Com_Print("^1ERROR: AS_ParseSets: Unable to find ambient soundset \"%s\"!\n", entry.first.c_str());
            ++missing;
        }
    }
    if (missing > 0) {
        Com_RaiseError(ERRLVL_DROP, "....%d missing sound sets! (see above)\n", missing);
    }
}

namespace {

// The whole set file, or a fatal error when it is missing or empty; the caller frees it.
std::int32_t AS_ReadSetFile(void** file) {
    const std::int32_t length = FS_ReadFile(SET_FILE, file);
    if (*file == nullptr || length <= 0) {
        // An empty file can still have a buffer, which must go back before the error because the
        // guard in AS_ParseSets does not exist yet.
        if (*file != nullptr) {
            FS_FreeFile(*file);
        }
        Com_RaiseError(ERRLVL_FATAL, "^1ERROR: Couldn't load ambient sound sets from %s", SET_FILE);
    }
    return length;
}

} // namespace

void AS_ParseSets() {
    AS_Startup();
    void* file = nullptr;
    const std::int32_t length = AS_ReadSetFile(&file);
    // The file goes back however the parse ends (a missing set drops the connection).
    struct fileGuard_t {
        void* file;
        ~fileGuard_t() { FS_FreeFile(file); }
    } guard{file};
    AS_ParseSetText(static_cast<const char*>(file), length);
}

// Meant to run each frame, since the fades advance and the loops are queued only here. An unknown
// name returns before the cross-fade and leaves the state as it was.
void AS_RunSet(const char* name, const float3_t& origin) {
    ambset_t* set = SetNamed(name);
    if (set == nullptr) {
        return;
    }
    const std::int32_t now = soundHooks.realTime();
    AS_CrossFade(set->setIndex, now);
    if (ValidIndex(ambient.current)) {
        AS_PlaySet(origin, *ambient.table.sets[ambient.current], &ambient.currentWaveTime, now);
    }
    if (ValidIndex(ambient.previous)) {
        AS_PlaySet(origin, *ambient.table.sets[ambient.previous], &ambient.previousWaveTime, now);
    }
}

// Gives -1 for an unknown set or a wave number outside the registered ones.
sndhandle_t AS_BModelSetWave(const char* name, int wave) {
    const ambset_t* set = SetNamed(name);
    if (set == nullptr || wave < 0 || wave >= set->subWaveCount) {
        return -1;
    }
    return set->subWaves[wave];
}

void AS_ReleaseAll() {
    for (ambset_t* set : ambient.table.sets) {
        Z_Free(set);
    }
    // Also clears started, so names are neither marked nor looked up until AS_Startup runs again.
    ambient = ambientState_t{};
}

// Gives -1 for an unknown set, which keeps it apart from 0, a set that is silent.
int AS_FadeVolumeOf(const char* name) {
    const ambset_t* set = SetNamed(name);
    return set != nullptr ? set->fadeVolume : -1;
}
