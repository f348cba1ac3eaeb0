// The library's entry, its table of functions and its life: attach, start-up, frames, map loads, shutdown.
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "botlib/aas/aas_api.h"
#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_main.h"
#include "botlib/ai/bot_characters.h"
#include "botlib/ai/bot_chat.h"
#include "botlib/ai/bot_goals.h"
#include "botlib/ai/bot_move.h"
#include "botlib/ai/bot_weapons.h"
#include "botlib/ai/elementary_actions.h"
#include "botlib/ai/fuzzy_weights.h"
#include "botlib/ai/genetic_selection.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"
#include "botlib/script/script_sources.h"

botlibGlobals_t botlibGlobals;

namespace {

// Largest accepted "maxclients" and "maxentities": the tables they size stay far below the memory budget's
// range, and the numbers convert to int safely.
constexpr float kMaxClientsLimit = 4096.0f;
constexpr float kMaxEntitiesLimit = 65536.0f;

// True means the caller must stop: the error naming the function has been printed and nothing else
// was done. The exported calls that depend on a finished start-up ask this first.
bool notSetUp(const char* function) {
    if (botlibGlobals.setup != 0) {
        return false;
    }
    BotLib_Print(BLPRINT_ERROR, "%s: bot library used before being setup\n", function);
    return true;
}

// Builds the log path from the library variables; false when it would not fit (a cut path could name another
// file than the log).
bool buildLogPath(char* path, std::size_t size) {
    // BotLibVar_String gives "" for an unknown variable, so the tests on the first character below
    // cover both an unset and an empty one.
    const char* homedir = BotLibVar_String("homedir");
    const char* gamedir = BotLibVar_String("gamedir");
    const char* basegame = BotLibVar_String("com_basegame");
    int written = 0;
    // Without a home directory the log goes to the current directory, whatever the two game
    // variables say.
    if (homedir[0] == '\0') {
        written = std::snprintf(path, size, "botlib.log");
    } else if (gamedir[0] != '\0') {
        // With homedir "/g" and gamedir "m" the path is "/g\m\botlib.log"; BotLog_Open turns the
        // backslashes round before it opens the file.
        written = std::snprintf(path, size, "%s%c%s%cbotlib.log", homedir, '\\', gamedir, '\\');
    } else if (basegame[0] != '\0') {
        written = std::snprintf(path, size, "%s%c%s%cbotlib.log", homedir, '\\', basegame, '\\');
    } else {
        written = std::snprintf(path, size, "%s%cbase%cbotlib.log", homedir, '\\', '\\');
    }
    // snprintf returns the length the whole text needs, so a result equal to size already means
    // the last character was cut.
    return written >= 0 && static_cast<std::size_t>(written) < size;
}

// A limit variable as an int, or -1 when it is out of range.
std::int32_t readLimit(const char* name, const char* defaultText, float limit) {
    // A missing variable is created here with the default, so it can be read back by name after
    // start-up.
    const float value = BotLibVar_ValueDefault(name, defaultText);
    // The range is tested before the conversion, and fractions are cut after it: "64.7" gives 64,
    // "0.5" gives -1. A text such as "-5" reads as 0 and is refused as well.
    if (!(value >= 1.0f && value <= limit)) { // NOLINT(readability-simplify-boolean-expr): NaN is out of range too
        return -1;
    }
    return static_cast<std::int32_t>(value);
}

// Frees what a set-up built, leaving the variables and global defines; also run before a second start-up that
// no shutdown preceded, so tables are rebuilt rather than kept dangling.
void releaseSetupTables() {
    BotMove_FreeAllStates();
    BotChat_Shutdown();
    BotGoal_Shutdown();
    BotWeap_Shutdown();
    BotWeight_Shutdown();
    BotChar_Shutdown();
    AAS_ShutdownWorld();
    BotInput_Shutdown();
}

// Reads the settings, drops the tables of an earlier set-up, then builds the world and the input
// part. The server has to set its variables before this call, because the limits are read once
// here and sized tables follow from them.
std::int32_t BotLibStartUp() {
    // truncated as an integer; values beyond its range stay switched on rather than overflowing
    const float developer = BotLibVar_Value("bot_developer");
    botlibGlobals.developer = developer >= 2147483647.0f ? INT32_MAX : static_cast<std::int32_t>(developer);
    // Cleared first and set again only at the very end, so every early return leaves the guarded
    // calls refusing. BotLibShutdown refuses too then; what a failed start-up built goes with the
    // release in the next one.
    botlibGlobals.setup = 0;
    botlibGlobals.maxentities = 0;
    botlibGlobals.maxclients = 0;
    releaseSetupTables();
    if (botlibGlobals.developer != 0) {
        char path[256];
        // A log that can't be opened does not stop the start-up; the library just runs without
        // one.
        if (buildLogPath(path, sizeof(path))) {
            BotLog_Open(path);
        } else {
            BotLib_Print(BLPRINT_ERROR, "log path too long, no log opened\n");
        }
    }
    // Both limits are read before either is checked, so the single message covers both and neither
    // global is set unless both are valid.
    const std::int32_t maxclients = readLimit("maxclients", "128", kMaxClientsLimit);
    const std::int32_t maxentities = readLimit("maxentities", "1024", kMaxEntitiesLimit);
    if (maxclients < 0 || maxentities < 0) {
        BotLib_Print(BLPRINT_ERROR, "maxclients must be 1..%d and maxentities 1..%d\n",
                     static_cast<int>(kMaxClientsLimit), static_cast<int>(kMaxEntitiesLimit));
        return BOTERR_LIBRARYNOTSETUP;
    }
    botlibGlobals.maxclients = maxclients;
    botlibGlobals.maxentities = maxentities;
    if (const std::int32_t error = AAS_SetupWorld(maxentities); error != BOTERR_NONE) {
        return error;
    }
    if (const std::int32_t error = BotInput_Setup(maxclients); error != BOTERR_NONE) {
        return error;
    }
    botlibGlobals.setup = 1;
    return BOTERR_NONE;
}

// Undoes a successful start-up. The variables are freed as well, so the server must set them again
// before it starts the library once more, or the defaults apply.
std::int32_t BotLibShutdown() {
    if (notSetUp("BotLibShutdown")) {
        return BOTERR_LIBRARYNOTSETUP;
    }
    releaseSetupTables();
    BotLibVar_FreeAll();
    BotLibGlobalDefinesClear();
    // Closed after the tables are released, so the log is still open for whatever that work
    // writes.
    BotLog_Close();
    botlibGlobals.setup = 0;
    Precomp_CheckOpenSources();
    return BOTERR_NONE;
}

// Has no set-up check, since start-up itself reads the variables stored here. A null name or value
// is ignored, and the result is 0 either way.
std::int32_t BotLibSetVariable(const char* name, const char* value) {
    if (name != nullptr && value != nullptr) {
        BotLibVar_Set(name, value);
    }
    return 0;
}

std::int32_t BotLibReadVariable(const char* name, char* buffer, std::int32_t size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    // An unknown variable and a null name both give empty text, and longer text is cut to size - 1
    // characters. The result is 0 in each case, so a caller can't tell them apart.
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", name != nullptr ? BotLibVar_String(name) : "");
    return 0;
}

std::int32_t BotStartFrame(float time) {
    if (notSetUp("BotStartFrame")) {
        return BOTERR_LIBRARYNOTSETUP;
    }
    // Stored before the world's frame begins, so code that reads the library time during that call
    // gets the new one.
    botlibGlobals.time = time;
    return AAS_BeginFrame(time);
}

std::int32_t BotLoadMap(const char* mapname) {
    if (notSetUp("BotLoadMap")) {
        return BOTERR_LIBRARYNOTSETUP;
    }
    BotLib_Print(BLPRINT_MESSAGE, "------------ Map Loading ------------\n");
    // A failed map load skips the movement and item set-up below, which therefore runs only after
    // AAS_BeginMap succeeded.
    if (const std::int32_t error = AAS_BeginMap(mapname); error != BOTERR_NONE) {
        return error;
    }
    BotMove_SetupMap();
    BotGoal_BuildLevelItems();
    BotLib_Print(BLPRINT_MESSAGE, "-------------------------------------\n");
    return BOTERR_NONE;
}

std::int32_t BotUpdateEntity(std::int32_t ent, const bot_entity_update_t* state) {
    if (notSetUp("BotUpdateEntity")) {
        return BOTERR_LIBRARYNOTSETUP;
    }
    // With maxentities at 1024, numbers 0 to 1023 pass. The limit is the one AAS_SetupWorld was
    // given.
    if (ent < 0 || ent >= botlibGlobals.maxentities) {
        BotLib_Print(BLPRINT_ERROR, "%s: invalid entity number %d, [0, %d]\n", "BotUpdateEntity", ent,
                     botlibGlobals.maxentities - 1);
        return BOTERR_INVALIDENTITYNUMBER;
    }
    return AAS_UpdateEntity(ent, state);
}

// Gives its slot a valid address; the arguments are ignored.
std::int32_t BotLibTest(std::int32_t, const char*, const float3_t*, const float3_t*) {
    return 0;
}

// Most of this file's control functions have no linkage outside it, so the table is the only way
// for the server to reach them.
void fillControlGroup(botlib_api_t& api) {
    api.BotLibStartUp = BotLibStartUp;
    api.BotLibShutdown = BotLibShutdown;
    api.BotLibSetVariable = BotLibSetVariable;
    api.BotLibReadVariable = BotLibReadVariable;
    api.BotLibGlobalDefineAdd = BotLibGlobalDefineAdd;
    api.BotLibSourceLoad = BotLibSourceLoad;
    api.BotLibSourceFree = BotLibSourceFree;
    api.BotLibSourceReadToken = BotLibSourceReadToken;
    api.BotLibSourceFileLine = BotLibSourceFileLine;
    api.BotLibGlobalDefinesLoad = BotLibGlobalDefinesLoad;
    api.BotLibGlobalDefinesClear = BotLibGlobalDefinesClear;
    api.BotStartFrame = BotStartFrame;
    api.BotLoadMap = BotLoadMap;
    api.BotUpdateEntity = BotUpdateEntity;
    api.BotLibTest = BotLibTest;
}

} // namespace

// The text is formatted here into a fixed buffer, and anything past 2047 characters is cut.
void BotLib_Print(std::int32_t kind, const char* format, ...) {
    if (botlibGlobals.services.SV_BotPrint == nullptr) {
        return;
    }
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it, such as one in a file name, is
    // not read as a format again.
    botlibGlobals.services.SV_BotPrint(kind, "%s", text);
}

// Every attach fills and returns the same table, so a pointer from an earlier attach sees the
// change too. After a version mismatch that table is left empty.
botlib_api_t* BotLibAttach(std::int32_t version, const botlibServices_t* services) {
    // Copied before the version check because the mismatch message needs the print service. Null
    // services become an all-null set, and printing then does nothing.
    botlibGlobals.services = services != nullptr ? *services : botlibServices_t{};
    botlibGlobals.api = {};
    if (version != BOTLIB_API_VERSION) {
        BotLib_Print(BLPRINT_ERROR, "Mismatched BOTLIB_API_VERSION: expected %i, got %i\n", BOTLIB_API_VERSION,
                     version);
        return nullptr;
    }
    AAS_FillApi(botlibGlobals.api);
    BotInput_FillApi(botlibGlobals.api);
    botlibGlobals.api.NullOperation100 = [] {}; // a slot the table keeps for its order
    BotMove_FillApi(botlibGlobals.api);
    BotChar_FillApi(botlibGlobals.api);
    BotChat_FillApi(botlibGlobals.api);
    BotGoal_FillApi(botlibGlobals.api);
    BotWeap_FillApi(botlibGlobals.api);
    BotGenetic_FillApi(botlibGlobals.api);
    fillControlGroup(botlibGlobals.api);
    return &botlibGlobals.api;
}
