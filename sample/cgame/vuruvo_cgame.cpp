// The smallest client game: it follows the snapshots, draws the scene from the player's eyes through the
// renderer with a radar of the other entities, plays a spark effect and a tone in front of the player now and
// then, runs an ambient set where the player stands and plays music. It answers the engine's queries through
// its shared argument buffer. It knows the engine only through src/interfaces.
#include "../module_export.h"
#include "interfaces/cgame_module.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using sample::Word;

constexpr std::int32_t EFFECT_INTERVAL_MSEC = 1500;
constexpr float EFFECT_DISTANCE = 120.0f;
constexpr std::int32_t WORLD_ENTITY = 1022;
constexpr std::int32_t SOUND_VOLUME = 127;
constexpr float RADAR_X = 540.0f, RADAR_Y = 20.0f, RADAR_SIZE = 80.0f, RADAR_RANGE = 1024.0f;
constexpr std::size_t VIEW_BYTES = 380;

// The view definition the renderer and the effects read.
struct viewDefinition_t {
    std::int32_t x, y, width, height;
    float fovX, fovY;
    float origin[3];
    float axis[3][3]; // forward, left, up
    // The known fields before this gap take 72 bytes (16 + 8 + 12 + 36) and the angles after it
    // take 12, so the gap is 296 bytes and the angles start at 72 + 296 = 368.
    std::uint8_t rest[VIEW_BYTES - 72 - 12];
    float angles[3];
};
// The view is handed over by address, so its size and offsets are a contract with the reader; a
// field added or resized here must be paid for out of the gap.
static_assert(sizeof(viewDefinition_t) == VIEW_BYTES && offsetof(viewDefinition_t, origin) == 24);
static_assert(offsetof(viewDefinition_t, axis) == 36 && offsetof(viewDefinition_t, angles) == 368);

// The traces, contents, origins and shakes the engine asks for, all in one buffer.
union sharedBuffer_t {
    // The members overlap, so the buffer holds one query at a time, and a handler must take its
    // arguments before anything else writes here.
    cgTraceArgs_t trace;
    cgPointContentsArgs_t contents;
    cgEntityOriginArgs_t origin;
    cgCameraShakeArgs_t shake;
    cgDecorationModelArgs_t decoration;
    std::uint8_t bytes[128];
};

// State that lasts from one vmMain call to the next. Shared, view and snapshot are passed to the
// engine by address, so the single instance is a global that never moves.
struct Cgame {
    sample::systemCall_t engine = nullptr;
    sharedBuffer_t shared{};
    viewDefinition_t view{};
    moduleSnapshot_t snapshot{};
    bool haveSnapshot = false;
    std::int32_t clientNum = 0;
    std::int32_t lastCommand = 0;
    std::int32_t white = 0;
    std::int32_t spark = 0;
    std::int32_t tone = 0;
    std::int32_t nextEffectTime = 0;
    float shake = 0.0f;
    std::int32_t decorations = 0;
};
Cgame cg;

template <class... A>
std::intptr_t Trap(CgameTrap number, A... args) {
    // Calls through the pointer dllEntry stored, so no trap may run before that. Each argument
    // becomes one word, whatever its type.
    return cg.engine(static_cast<std::intptr_t>(number), Word(args)...);
}

// The value of a key in an info string, into out (size bytes).
void InfoValue(const char* info, const char* key, char* out, std::size_t size) {
    // Emptied first, so a missing key or a malformed string yields "". Size must be at least 1.
    out[0] = '\0';
    const std::size_t keyLength = std::strlen(key);
    for (const char* s = info; *s == '\\';) {
        const char* k = s + 1;
        const char* v = std::strchr(k, '\\');
        if (v == nullptr) {
            return;
        }
        const char* end = std::strchr(v + 1, '\\');
        const std::size_t valueLength = end != nullptr ? static_cast<std::size_t>(end - v - 1) : std::strlen(v + 1);
        // The lengths are compared as well, so that a key "map" does not match "mapname".
        if (static_cast<std::size_t>(v - k) == keyLength && std::strncmp(k, key, keyLength) == 0) {
            // A value that is too long is cut to fit its terminator: a 64-byte out keeps at most
            // 63 characters.
            const std::size_t n = valueLength < size - 1 ? valueLength : size - 1;
            std::memcpy(out, v + 1, n);
            out[n] = '\0';
            return;
        }
        if (end == nullptr) {
            return;
        }
        s = end;
    }
}

// Configstring index of the game state block: the offsets of every string, then their characters.
const char* Configstring(const std::uint8_t* gameState, int index) {
    // Each offset is a 4-byte word counted from the end of the offset table. The result points
    // into the block and lives only as long as it does; index must be below MODULE_CONFIGSTRINGS.
    std::int32_t offset = 0;
    std::memcpy(&offset, gameState + index * 4, 4);
    return reinterpret_cast<const char*>(gameState + MODULE_CONFIGSTRINGS * 4 + offset);
}

// Scatters the decoration models over the game's terrain, which come back one by one as
// CGC_ADD_DECORATION_MODEL while the call runs. Only a terrain that names its decoration ("miscentDef") has any.
void DecorateTerrain(const char* terrainInfo) {
    static constexpr char KEY[] = "\\miscentDef\\";
    const char* named = std::strstr(terrainInfo, KEY);
    // The key is 12 characters and its array 13 with the terminator, so index 12 is the value's
    // first character. A terminator or another backslash there means an empty value.
    const char value = named != nullptr ? named[sizeof(KEY) - 1] : '\0';
    if (value == '\0' || value == '\\') {
        return;
    }
    Trap(CgameTrap::RegisterTerrain, terrainInfo);
    // Must be cleared before the next trap: the engine calls back into vmMain during it, and each
    // callback adds one.
    cg.decorations = 0;
    Trap(CgameTrap::PopulateTerrain, 0, terrainInfo);
    char line[80];
    std::snprintf(line, sizeof(line), "vuruvo_cgame: %i decoration models on the terrain\n",
                  static_cast<int>(cg.decorations));
    Trap(CgameTrap::Print, line);
}

void Startup(std::int32_t clientNum) {
    cg.clientNum = clientNum;
    Trap(CgameTrap::RegisterSharedBuffer, &cg.shared);
    // Static, so the block takes no stack space and the strings pointed to inside it stay valid.
    static std::uint8_t gameState[CONFIGSTRING_BLOCK_BYTES];
    Trap(CgameTrap::GameState, gameState);
    const char* serverInfo = Configstring(gameState, 0);
    char mapName[64], path[80];
    InfoValue(serverInfo, "mapname", mapName, sizeof(mapName));
    if (mapName[0] != '\0') {
        // At most 5 + 63 + 4 characters and a terminator, 73 bytes, so the path fits its 80.
        std::snprintf(path, sizeof(path), "maps/%s.bsp", mapName);
        Trap(CgameTrap::LoadMap, path, 0);
    }
    cg.white = static_cast<std::int32_t>(Trap(CgameTrap::RegisterShader, "white"));
    cg.spark = static_cast<std::int32_t>(Trap(CgameTrap::EffectRegister, "sample/spark"));
    cg.tone = static_cast<std::int32_t>(Trap(CgameTrap::RegisterSound, "sound/sample/tone.wav"));
    Trap(CgameTrap::AmbientMarkSet, "sample_hum");
    Trap(CgameTrap::AmbientParseSets);
    Trap(CgameTrap::StartBackgroundTrack, "music/sample/theme.wav", "music/sample/theme.wav", 0);
    cg.view.fovX = 90.0f;
    // Matches 90 degrees across at 640 by 480: 2 * atan(480 / 640 * tan(45)) is about 73.74.
    cg.view.fovY = 73.74f;
    cg.view.width = 640;
    cg.view.height = 480;
    Trap(CgameTrap::EffectStartup, &cg.view);
    DecorateTerrain(Configstring(gameState, sample::CONFIGSTRING_TERRAIN));
}

void ReadSnapshot() {
    std::int32_t number = 0, time = 0;
    Trap(CgameTrap::CurrentSnapshotNumber, &number, &time);
    cg.haveSnapshot = Trap(CgameTrap::Snapshot, number, &cg.snapshot) != 0;
    if (!cg.haveSnapshot) {
        return;
    }
    // Server commands are taken in order; the engine applies configstrings itself.
    while (cg.lastCommand < cg.snapshot.serverCommandSequence) {
        // Counts up before asking: with 5 taken and a sequence of 7, it fetches 6 and then 7.
        Trap(CgameTrap::ServerCommand, ++cg.lastCommand);
    }
}

void PlaceView() {
    const plstate_t& ps = cg.snapshot.ps;
    cg.view.origin[0] = ps.origin[0];
    cg.view.origin[1] = ps.origin[1];
    cg.view.origin[2] = ps.origin[2] + static_cast<float>(ps.viewheight) + cg.shake;
    std::memcpy(cg.view.angles, ps.viewangles, sizeof(cg.view.angles));
    float right[3];
    // The trap gives forward, right and up, while the view wants left as its second axis, hence
    // the negation below.
    Trap(CgameTrap::AngleVectors, cg.view.angles, cg.view.axis[0], right, cg.view.axis[2]);
    for (int i = 0; i < 3; ++i) {
        cg.view.axis[1][i] = -right[i];
    }
    // Fades by drawn frame, not by time: a shake of 8 lifts the eye by 8, 4, 2, then 1 units.
    cg.shake *= 0.5f;
}

void PlayNow(std::int32_t serverTime) {
    if (serverTime < cg.nextEffectTime) {
        return;
    }
    // Counted from the frame that played, so a late frame delays the next one: played at 2000, it
    // is due again from 3500.
    cg.nextEffectTime = serverTime + EFFECT_INTERVAL_MSEC;
    float point[3], back[3];
    for (int i = 0; i < 3; ++i) {
        // Relies on PlaceView having run this frame, since the point lies along the view's forward
        // axis.
        point[i] = cg.view.origin[i] + cg.view.axis[0][i] * EFFECT_DISTANCE;
        back[i] = -cg.view.axis[0][i];
    }
    Trap(CgameTrap::EffectPlayAlongDirection, cg.spark, point, back, SOUND_VOLUME, 0);
    Trap(CgameTrap::StartSound, point, WORLD_ENTITY, 0, cg.tone, SOUND_VOLUME);
}

void Picture(float x, float y, float w, float h, const float* colour) {
    Trap(CgameTrap::SetColor, colour);
    Trap(CgameTrap::DrawStretchPic, x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f, 0, cg.white);
}

void DrawRadar() {
    static constexpr float frame[4] = {0.1f, 0.3f, 0.1f, 1.0f};
    static constexpr float dot[4] = {1.0f, 1.0f, 0.3f, 1.0f};
    static constexpr float self[4] = {0.3f, 1.0f, 0.3f, 1.0f};
    Picture(RADAR_X, RADAR_Y, RADAR_SIZE, RADAR_SIZE, frame);
    const float half = RADAR_SIZE / 2.0f;
    for (std::int32_t i = 0; i < cg.snapshot.numEntities; ++i) {
        const entstate_t& e = cg.snapshot.entities[i];
        // Scales world units to pixels from the centre: 512 units is 512 / 1024 * 40 = 20 pixels.
        // The radar does not turn with the view.
        const float dx = (e.pos.trBase[0] - cg.view.origin[0]) / RADAR_RANGE * half;
        const float dy = (e.pos.trBase[1] - cg.view.origin[1]) / RADAR_RANGE * half;
        if (std::fabs(dx) < half && std::fabs(dy) < half) {
            // World y grows upward on the radar but screen y grows downward, so dy is subtracted.
            // The -1 centres the 3-pixel dot.
            Picture(RADAR_X + half + dx - 1, RADAR_Y + half - dy - 1, 3, 3, dot);
        }
    }
    Picture(RADAR_X + half - 1, RADAR_Y + half - 1, 3, 3, self);
    // The colour outlives the picture it was set for, so it is cleared last. The cast makes the
    // argument a float pointer instead of a nullptr_t.
    Trap(CgameTrap::SetColor, static_cast<const float*>(nullptr));
}

// The order matters: the view needs the snapshot, the effects need the view and a cleared scene,
// and the sprites and radar go over the finished scene. Without a snapshot nothing is drawn.
void Draw(std::int32_t serverTime) {
    ReadSnapshot();
    if (!cg.haveSnapshot) {
        return;
    }
    PlaceView();
    Trap(CgameTrap::PlaceListener, cg.clientNum, cg.view.origin, cg.view.axis, 0);
    Trap(CgameTrap::AmbientRunSet, "sample_hum", cg.view.origin);
    Trap(CgameTrap::ClearScene);
    Trap(CgameTrap::EffectAdvanceTime, serverTime);
    PlayNow(serverTime);
    Trap(CgameTrap::EffectRunScheduled);
    Trap(CgameTrap::RenderScene, &cg.view);
    Trap(CgameTrap::EffectDrawScreenSprites, 1.0f, 1.0f);
    DrawRadar();
}

// ---- The engine's queries through the shared buffer ----

std::intptr_t PointContents() {
    return Trap(CgameTrap::PointContents, cg.shared.contents.point, 0);
}

void Trace() {
    cgTraceArgs_t& t = cg.shared.trace;
    Trap(CgameTrap::BoxTrace, t.result, t.start, t.end, t.mins, t.maxs, 0, t.contentMask);
}

void EntityOrigin() {
    cgEntityOriginArgs_t& request = cg.shared.origin;
    for (std::int32_t i = 0; i < cg.snapshot.numEntities; ++i) {
        // An entity's place in the snapshot is not its number, so the list is searched. One that
        // is not in the snapshot gets a zero origin.
        if (cg.snapshot.entities[i].number == request.entity) {
            std::memcpy(request.origin, cg.snapshot.entities[i].pos.trBase, sizeof(request.origin));
            return;
        }
    }
    std::memset(request.origin, 0, sizeof(request.origin));
}

void CameraShake() {
    // Added, not assigned, so shakes arriving between two frames sum up until PlaceView applies
    // them.
    cg.shake += cg.shared.shake.intensity;
}

} // namespace

VV_EXPORT void dllEntry(sample::systemCall_t systemCall) {
    cg.engine = systemCall;
}

VV_EXPORT std::intptr_t vmMain(std::intptr_t command, ...) {
    va_list args;
    va_start(args, command);
    // Three words are read whatever the command, so the caller must pass at least three. They are
    // narrowed to 32 bits, and separate statements keep them in order.
    const auto a0 = static_cast<std::int32_t>(va_arg(args, std::intptr_t));
    const auto a1 = static_cast<std::int32_t>(va_arg(args, std::intptr_t));
    const auto a2 = static_cast<std::int32_t>(va_arg(args, std::intptr_t));
    va_end(args);
    switch (static_cast<cgameModuleCommand_t>(command)) {
    case CGC_STARTUP:
        // Commands up to this number count as taken, so ReadSnapshot starts with the one after it.
        cg.lastCommand = a1;
        Startup(a2);
        return 0;
    case CGC_SHUTDOWN:
        Trap(CgameTrap::EffectShutdown);
        Trap(CgameTrap::StopBackgroundTrack);
        return 0;
    case CGC_DRAW: Draw(a0); return 0;
    case CGC_POINT_CONTENTS: return PointContents();
    case CGC_TRACE: Trace(); return 0;
    case CGC_ENTITY_ORIGIN: EntityOrigin(); return 0;
    case CGC_CAMERA_SHAKE: CameraShake(); return 0;
    // Arrives while DecorateTerrain is still inside its trap; the model is only counted, not kept.
    case CGC_ADD_DECORATION_MODEL: ++cg.decorations; return 0;
    case CGC_MESSAGEMODE3_TARGET:
    case CGC_MESSAGEMODE4_TARGET: return cg.clientNum;
    default: return 0;
    }
}
