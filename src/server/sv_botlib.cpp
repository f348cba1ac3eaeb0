// The services the server lends the bot library, the library's attachment, and the debug lines and polygons it
// draws. The library reaches the server only through the table filled here.
#include "server/sv_local.h"

#include "botlib/botlib.h"
#include "core/common/common.h"
#include "core/common/reentry_guard.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "world/collision.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

namespace {
// The library's files. A route cache is only a head start that the library makes when asked to, so a map
// without one is the usual case and reads without a "Can't find" line.
std::int32_t BotOpenFile(const char* name, fshandle_t* handle, fileopenmode_t mode) {
    const std::string_view path(name);
    if (mode == FSM_READ && path.size() > 4 && Str_ICompare(name + path.size() - 4, ".rcd") == 0) {
        const FS_QuietMissing quiet;
        return FSH_FOpenFile(name, handle, mode);
    }
    return FSH_FOpenFile(name, handle, mode);
}

// One debug line or polygon, as the collision model's debug view draws it.
struct botDebugPolygon_t {
    std::int32_t inuse;
    std::int32_t colour;
    std::int32_t numPoints;
    float3_t points[128];
};

// The library may hold this many bytes of zone memory.
constexpr std::int32_t BOTLIB_ZONE_BUDGET = 0x800000;

struct botGlue_t {
    botlib_api_t* api = nullptr;
    bool enabled = false; // taken from bot_enable whenever the game module is created
    bool running = false; // started up and not yet shut down
    botDebugPolygon_t* polygons = nullptr;
    int polygonCount = 0;
};
botGlue_t glue;

// Held while a game module's call runs in the library. The module's answer to a bot's command may free a
// state the library is still using or shut the library down, so the commands wait for the call's end.
CReentryGuard libraryCall("the bot library");
struct pendingBotCommand_t {
    std::int32_t client;
    std::string text;
};
std::deque<pendingBotCommand_t> pendingCommands;

void RunBotCommand(std::int32_t client, const char* text) {
    if (client < 0 || client >= svs.clientCount) {
        return; // the library names clients it was given; anything else is no slot of ours
    }
    SV_RunClientCommandText(&svs.clients[client], text, true);
}

void convertTrace(const traceResult_t& from, bot_world_trace_t* to) {
    to->allsolid = from.allSolid;
    to->startsolid = from.startSolid;
    to->fraction = from.fraction;
    to->endpos = from.endPos;
    to->planeNormal = from.plane.normal;
    to->planeDist = from.plane.dist;
    to->planeType = from.plane.type;
    to->planeSignbits = from.plane.signbits;
    to->exp_dist = 0.0f;
    to->sidenum = 0;
    to->surfaceFlags = from.surfaceFlags;
    to->contents = 0;
    to->ent = from.entityNum;
}

void SV_BotPrint(std::int32_t kind, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    switch (kind) {
    case BLPRINT_MESSAGE: Com_Print("%s", text); break;
    case BLPRINT_WARNING: Com_Print("^3Warning: %s", text); break;
    case BLPRINT_ERROR: Com_Print("^1Error: %s", text); break;
    case BLPRINT_FATAL: Com_Print("^1Fatal: %s", text); break;
    case BLPRINT_EXIT: Com_RaiseError(ERRLVL_DROP, "^1Exit: %s", text); break;
    default: Com_Print("unknown print type\n"); break;
    }
}

void SV_BotTrace(bot_world_trace_t* trace, const float3_t* start, const float3_t* mins, const float3_t* maxs,
                 const float3_t* end, std::int32_t passent, std::int32_t mask) {
    traceResult_t result;
    SV_TraceMove(&result, *start, mins, maxs, *end, passent, mask, 0);
    convertTrace(result, trace);
}

void SV_BotEntityTrace(bot_world_trace_t* trace, const float3_t* start, const float3_t* mins, const float3_t* maxs,
                       const float3_t* end, std::int32_t entnum, std::int32_t mask) {
    traceResult_t result;
    SV_TraceAgainstEntity(&result, *start, *mins, *maxs, *end, entnum, mask, 0);
    convertTrace(result, trace);
}

std::int32_t SV_BotPointContents(const float3_t* point) {
    return SV_ContentsAtPoint(*point, -1);
}

std::int32_t SV_BotInPVS(const float3_t* a, const float3_t* b) {
    return SV_PointsMutuallyVisible(*a, *b);
}

const char* SV_BotEntityString() {
    return CM_GetWorldEntityText();
}

void SV_BotModelBounds(std::int32_t model, const float3_t* angles, float3_t* mins, float3_t* maxs, float3_t* origin) {
    float3_t low;
    float3_t high;
    CM_ModelExtents(CM_InlineModel(model), &low, &high);
    // A turned model may reach anywhere within its radius. A NaN angle compares unequal, so it counts as turned.
    if ((*angles)[0] != 0.0f || (*angles)[1] != 0.0f || (*angles)[2] != 0.0f) {
        const float r = Bounds_Radius(low, high);
        low = {{-r, -r, -r}};
        high = {{r, r, r}};
    }
    if (mins != nullptr) {
        *mins = low;
    }
    if (maxs != nullptr) {
        *maxs = high;
    }
    if (origin != nullptr) {
        *origin = VEC3_ZERO;
    }
}

void SV_BotRunClientCommand(std::int32_t client, const char* text) {
    if (libraryCall.Held()) {
        pendingCommands.push_back({client, text != nullptr ? text : ""});
        return;
    }
    RunBotCommand(client, text);
}

void* SV_BotZoneAlloc(std::int32_t size) {
    return Z_Malloc(size, TAG_BOTLIB, true, 4);
}

void SV_BotZoneFree(void* block) {
    Z_Free(block);
}

std::int32_t SV_BotMemoryLeft() {
    return BOTLIB_ZONE_BUDGET - Z_TagBytes(TAG_BOTLIB);
}

void* SV_Bot_HunkAlloc(std::int32_t size) {
    if (Hunk_MarkPlaced()) {
        Com_RaiseError(ERRLVL_DROP, "SV_Bot_HunkAlloc: Alloc with marks already set\n");
    }
    return Hunk_Grab(size);
}

botDebugPolygon_t* debugRecord(std::int32_t index) {
    if (glue.polygons == nullptr || index < 0 || index >= glue.polygonCount) {
        return nullptr;
    }
    return &glue.polygons[index];
}

std::int32_t SV_BotNewDebugLine() {
    return SV_BotNewDebugPolygon(0, 0, nullptr);
}

void SV_BotShowDebugLine(std::int32_t index, const float3_t* start, const float3_t* end, std::int32_t colour) {
    botDebugPolygon_t* polygon = debugRecord(index);
    if (polygon == nullptr) {
        return;
    }
    constexpr float3_t up = {{0.0f, 0.0f, 1.0f}};
    float3_t direction = *end - *start;
    Vec3_Normalize(direction);
    const float along = Vec3_Dot(direction, up);
    // A vertical line has no sideways direction of its own, so it is drawn as a strip along x.
    float3_t side = {{1.0f, 0.0f, 0.0f}};
    if (along <= 0.99f && along >= -0.99f) {
        side = {{direction[1] * up[2] - direction[2] * up[1], direction[2] * up[0] - direction[0] * up[2],
                 direction[0] * up[1] - direction[1] * up[0]}};
        Vec3_Normalize(side);
    }
    polygon->colour = colour;
    polygon->numPoints = 4;
    polygon->inuse = 1;
    polygon->points[0] = *start + 2.0f * side;
    polygon->points[1] = *start - 2.0f * side;
    polygon->points[2] = *end - 2.0f * side;
    polygon->points[3] = *end + 2.0f * side;
}

// Variables the library and the game module read by name.
struct botVariableRow_t {
    const char* name;
    const char* value;
    std::int32_t flags;
};
constexpr std::int32_t P = CVAR_CHEAT_PROTECTED;
constexpr botVariableRow_t botVariableTable[] = {
    {"bot_enable", "1", 0},
    {"bot_developer", "0", P},
    {"bot_debug", "0", P},
    {"bot_maxdebugpolys", "2", 0},
    {"bot_groundonly", "1", 0},
    {"bot_reachability", "0", 0},
    {"bot_visualizejumppads", "0", P},
    {"bot_forceclustering", "0", 0},
    {"bot_forcereachability", "0", 0},
    {"bot_forcewrite", "0", 0},
    {"bot_aasoptimize", "0", 0},
    {"bot_saveroutingcache", "0", 0},
    {"bot_thinktime", "100", P},
    {"bot_reloadcharacters", "0", 0},
    {"bot_testichat", "0", 0},
    {"bot_testrchat", "0", 0},
    {"bot_testsolid", "0", P},
    {"bot_testclusters", "0", P},
    {"bot_fastchat", "0", 0},
    {"bot_nochat", "0", 0},
    {"bot_pause", "0", P},
    {"bot_report", "0", P},
    {"bot_grapple", "0", 0},
    {"bot_rocketjump", "1", 0},
    {"bot_challenge", "0", 0},
    {"bot_minplayers", "0", 0},
    {"bot_interbreedchar", "", P},
    {"bot_interbreedbots", "10", P},
    {"bot_interbreedcycle", "20", P},
    {"bot_interbreedwrite", "", P},
};
} // namespace

std::intptr_t SV_RunInBotLibrary(std::intptr_t (*call)(const vmArgs_t&), const vmArgs_t& args) {
    std::intptr_t result = 0;
    try {
        const CReentryHold inLibrary(libraryCall);
        result = call(args);
    } catch (...) {
        pendingCommands.clear(); // the call failed, and its bots' commands with it
        throw;
    }
    // In order; a command's answer may call the library again, whose own end runs what is left.
    while (!libraryCall.Held() && !pendingCommands.empty()) {
        pendingBotCommand_t command = std::move(pendingCommands.front());
        pendingCommands.pop_front();
        RunBotCommand(command.client, command.text.c_str());
    }
    return result;
}

std::int32_t SV_BotNewDebugPolygon(std::int32_t colour, std::int32_t count, const float3_t* points) {
    if (glue.polygons == nullptr || count < 0 || count > 128 || (count > 0 && points == nullptr)) {
        return 0;
    }
    // Index 0 means "none" to the library, so it is never handed out.
    for (int i = 1; i < glue.polygonCount; ++i) {
        botDebugPolygon_t& polygon = glue.polygons[i];
        if (polygon.inuse != 0) {
            continue;
        }
        polygon.inuse = 1;
        polygon.colour = colour;
        polygon.numPoints = count;
        if (count > 0) {
            std::memcpy(polygon.points, points, static_cast<std::size_t>(count) * sizeof(float3_t));
        }
        return i;
    }
    return 0;
}

std::int32_t SV_BotDebugPolygonCount() {
    return glue.polygons == nullptr ? 0 : glue.polygonCount;
}

void SV_BotRemoveDebugPolygon(std::int32_t index) {
    if (botDebugPolygon_t* polygon = debugRecord(index)) {
        polygon->inuse = 0;
    }
}

void SV_RegisterBotCvars() {
    for (const botVariableRow_t& row : botVariableTable) {
        Cvar_Get(row.name, row.value, row.flags);
    }
}

void SV_BotInitBotLib() {
    if (glue.polygons != nullptr) {
        Z_Free(glue.polygons);
        glue.polygons = nullptr;
        glue.polygonCount = 0;
    }
    const int count = Cvar_Get("bot_maxdebugpolys", "2", 0)->integer;
    if (count > 0) {
        glue.polygons = static_cast<botDebugPolygon_t*>(
            Z_Malloc(static_cast<std::int32_t>(sizeof(botDebugPolygon_t)) * count, TAG_BOTLIB, true));
        glue.polygonCount = count;
    }
    botlibServices_t services{};
    services.SV_BotPrint = SV_BotPrint;
    services.SV_BotTrace = SV_BotTrace;
    services.SV_BotEntityTrace = SV_BotEntityTrace;
    services.SV_BotPointContents = SV_BotPointContents;
    services.SV_BotInPVS = SV_BotInPVS;
    services.SV_BotEntityString = SV_BotEntityString;
    services.SV_BotModelBounds = SV_BotModelBounds;
    services.SV_BotRunClientCommand = SV_BotRunClientCommand;
    services.SV_BotZoneAlloc = SV_BotZoneAlloc;
    services.SV_BotZoneFree = SV_BotZoneFree;
    services.SV_BotMemoryLeft = SV_BotMemoryLeft;
    services.SV_Bot_HunkAlloc = SV_Bot_HunkAlloc;
    services.FSH_FOpenFile = BotOpenFile;
    services.FS_ReadStreamed = FS_ReadStreamed;
    services.FS_Write = FS_Write;
    services.FS_CloseHandle = FS_CloseHandle;
    services.FS_Seek = FS_Seek;
    services.SV_BotNewDebugLine = SV_BotNewDebugLine;
    services.SV_BotDeleteDebugLine = SV_BotRemoveDebugPolygon;
    services.SV_BotShowDebugLine = SV_BotShowDebugLine;
    services.SV_BotNewDebugPolygon = SV_BotNewDebugPolygon;
    services.SV_BotRemoveDebugPolygon = SV_BotRemoveDebugPolygon;
    services.FS_FOpenFileReplace = FS_FOpenFileReplace;
    services.FS_CloseWrittenFile = FS_CloseWrittenFile;
    glue.api = BotLibAttach(BOTLIB_API_VERSION, &services);
}

const botlib_api_t* SV_BotLibrary() {
    return glue.api;
}

botlib_api_t* SV_BotReplaceLibrary(botlib_api_t* api) {
    botlib_api_t* previous = glue.api;
    glue.api = api;
    return previous;
}

void SV_BotTakeSwitch() {
    glue.enabled = Cvar_IntegerOf("bot_enable") != 0;
}

int SV_BotLibSetup() {
    if (!glue.enabled) {
        return 0;
    }
    if (glue.api == nullptr) {
        Com_Print("^1Error: SV_BotLibSetup without SV_BotInitBotLib\n");
        return -1;
    }
    const int result = glue.api->BotLibStartUp();
    glue.running = glue.running || result == BOTERR_NONE;
    return result;
}

int SV_BotLibClose() {
    if (glue.api == nullptr) {
        return -1;
    }
    glue.running = false;
    return glue.api->BotLibShutdown();
}

void SV_BotLibCloseAfterGame() {
    // The library keeps its map in level memory, so it must not outlive the module that started it.
    if (glue.running) {
        SV_BotLibClose();
    }
}

void SV_BotRunFrame(int time) {
    if (glue.enabled && gvm != nullptr) {
        VM_Call(gvm, GMC_BOT_FRAME, time);
    }
}

void SV_BotDebugDraw(void (*draw)(int colour, int count, const float3_t* points)) {
    if (glue.polygons == nullptr) {
        return;
    }
    if (glue.enabled && glue.api != nullptr && Cvar_IntegerOf("bot_debug") != 0 && svs.clientCount > 0) {
        glue.api->BotLibSetVariable("bot_highlightarea", Cvar_Get("bot_highlightarea", "0", 0)->value);
        const svClient_t& viewer = svs.clients[0];
        const std::int32_t flags = (viewer.lastUsercmd.buttons & 1) +
                                   (Cvar_IntegerOf("bot_reachability") != 0 ? 2 : 0) +
                                   (Cvar_IntegerOf("bot_groundonly") != 0 ? 4 : 0);
        if (const gameEntityHeader_t* entity = viewer.gentity) {
            const float3_t origin = {
                {entity->r.currentOrigin[0], entity->r.currentOrigin[1], entity->r.currentOrigin[2]}};
            const float3_t angles = {
                {entity->r.currentAngles[0], entity->r.currentAngles[1], entity->r.currentAngles[2]}};
            glue.api->BotLibTest(flags, nullptr, &origin, &angles);
        }
    }
    for (int i = 0; i < glue.polygonCount; ++i) {
        const botDebugPolygon_t& polygon = glue.polygons[i];
        if (polygon.inuse != 0) {
            draw(polygon.colour, polygon.numPoints, polygon.points);
        }
    }
}
