// The contract between the client and its client-game module "vuruvo_cgame": the commands the engine sends,
// the numbers of the system calls the module may make, the layouts of the shared argument buffer and the
// records the engine copies into the module's memory. The module is built against this file, so every
// number here is part of the interface.
#pragma once

#include "interfaces/game_records.h"

#include <cstddef>
#include <cstdint>

// Commands of VM_Call to the client-game module; the arguments that follow are 32-bit words.
enum cgameModuleCommand_t : std::int32_t {
    CGC_STARTUP = 0,               // game-state message sequence, last executed server command, own client number
    CGC_SHUTDOWN = 1,              //
    CGC_COMMAND = 2,               // the tokenized console line; non-zero when the module handled it
    CGC_DRAW = 3,                  // client server time, stereo field (0 mono, 1, 2), demo-playback flag
    CGC_MESSAGEMODE3_TARGET = 4,   // -> the client number 0..63 that messagemode3 addresses
    CGC_MESSAGEMODE4_TARGET = 5,   // -> the client number 0..63 that messagemode4 addresses
    CGC_KEY = 6,                   // key number, down flag
    CGC_MOUSE_MOVE = 7,            // horizontal and vertical delta
    CGC_CATCHER_NOTICE = 8,        // 0: Escape took the key catcher away
    CGC_POINT_CONTENTS = 9,        // shared buffer: cgPointContentsArgs_t -> contents bits
    CGC_ENTITY_ORIGIN = 10,        // shared buffer: cgEntityOriginArgs_t
    CGC_TRACE = 16,                // shared buffer: cgTraceArgs_t
    CGC_CAMERA_SHAKE = 21,         // shared buffer: cgCameraShakeArgs_t
    CGC_ADD_DECORATION_MODEL = 22, // shared buffer: cgDecorationModelArgs_t
    CGC_MAP_CHANGE = 23,           // the server announced a map change
};

// The groups of system-call numbers (their first number; the ranges in the comments).
enum cgameSystemCallGroup_t : std::int32_t {
    CGS_CORE = 0,          // 0..19
    CGS_COLLISION = 20,    // 20..28, 133..135
    CGS_MARKS = 29,        // 29
    CGS_SOUND = 30,        // 30..38, 131, 132
    CGS_AMBIENT = 39,      // 39..41, 43
    CGS_RENDER = 44,       // 44..65, 77, 79, 121, 127..129, 136..139
    CGS_CLIENT_STATE = 66, // 66..74
    CGS_MEMORY = 78,       // 78
    CGS_KEYS = 80,         // 80..83
    CGS_SCRIPT = 84,       // 84..90
    CGS_MATH = 100,        // 100..115
    CGS_TEXT = 116,        // 116
    CGS_MISC = 117,        // 117..120
    CGS_CINEMATIC = 122,   // 122..126
    CGS_EFFECTS = 130,     // 130, 140..153
    CGS_MODEL = 154,       // 154..189
    CGS_PARSER = 204,      // 204..226
    CGS_TERRAIN = 227,     // 227..229
    CGS_VM_MEMORY = 230,   // 230..234
    CGS_SHOW_MENU = 235,   // 235
};

// The system calls of the client-game module, by number. Arguments are 32-bit words; addresses are the
// module's own; floats travel as their bit patterns. Numbers without a name here are not served.
enum class CgameTrap : std::int32_t {
    Print = 0,
    Error = 1,
    Milliseconds = 2,
    CvarRegister = 3,
    CvarUpdate = 4,
    CvarSet = 5,
    CvarText = 6,
    ArgCount = 7,
    Arg = 8,
    Args = 9,
    FileOpen = 10,
    FileRead = 11,
    FileWrite = 12,
    FileClose = 13,
    FileList = 14,
    CommandText = 15,
    AddCommand = 16,
    SendClientCommand = 17,
    UpdateScreen = 18,
    PopulateTerrain = 19,
    LoadMap = 20,
    InlineModelCount = 21,
    InlineModel = 22,
    TempBoxModel = 24,
    PointContents = 25,
    TransformedPointContents = 26,
    BoxTrace = 27,
    TransformedBoxTrace = 28,
    MarkFragments = 29,
    StartSound = 30,
    StopAllSounds = 31,
    StartLocalSound = 32,
    ClearLoopingSounds = 33,
    AddLoopingSound = 34,
    UpdateEntitySoundPosition = 35,
    PlaceListener = 36,
    RegisterSound = 37,
    StartBackgroundTrack = 38,
    AmbientMarkSet = 39,
    AmbientParseSets = 40,
    AmbientRunSet = 41,
    AmbientReserved = 42,
    AmbientSetWave = 43,
    LoadWorldMap = 44,
    RegisterModel = 45,
    RegisterSkin = 46,
    RegisterShader = 47,
    ClearScene = 48,
    ClearDecals = 49,
    AddRefEntity = 50,
    AddPolygons = 51,
    AddDecal = 52,
    AddLight = 53,
    RenderScene = 54,
    SetColor = 56,
    DrawStretchPic = 57,
    ModelLerpTag = 58,
    FontTextWidth = 59,
    DrawRotatedPic = 60,
    DrawRotatedPicAround = 61,
    DrawFontText = 62,
    DrawFontTextCursor = 63,
    FontStringPixels = 64,
    FontHeight = 65,
    VideoConfig = 66,
    GameState = 67,
    CurrentSnapshotNumber = 68,
    Snapshot = 69,
    EntityBaseline = 70,
    ServerCommand = 71,
    CurrentCommandNumber = 72,
    UserCommand = 73,
    SetCommandValues = 74,
    Silent76 = 76,
    RegisterShaderNoMip = 77,
    MemoryLeft = 78,
    RegisterFont = 79,
    KeyIsDown = 80,
    GetKeyCatchers = 81,
    SetKeyCatchers = 82,
    KeyForBinding = 83,
    ScriptAddGlobalDefine = 84,
    ScriptLoadSource = 85,
    ScriptFreeSource = 86,
    ScriptReadToken = 87,
    ScriptFileAndLine = 88,
    ScriptLoadGlobalDefines = 89,
    ScriptClearGlobalDefines = 90,
    Memset = 100,
    Memcpy = 101,
    Strncpy = 102,
    Sin = 103,
    Cos = 104,
    Atan2 = 105,
    Sqrt = 106,
    MatrixMultiply = 107,
    AngleVectors = 108,
    PerpendicularVector = 109,
    Floor = 110,
    Ceil = 111,
    MathReserved1 = 112,
    MathReserved2 = 113,
    Acos = 114,
    Asin = 115,
    LocalizedText = 116,
    StopBackgroundTrack = 117,
    RealTime = 118,
    SnapVector = 119,
    RemoveCommand = 120,
    LightAtPoint = 121,
    CinematicPlay = 122,
    CinematicStop = 123,
    CinematicRun = 124,
    CinematicDraw = 125,
    CinematicSetExtents = 126,
    RemapShader = 127,
    WorldEffect = 128,
    WorldEffectParameter = 129,
    EffectAddLine = 130,
    AddLoopingSoundAlias = 131,
    RemoveEntityLoops = 132,
    TempCapsuleModel = 133,
    CapsuleTrace = 134,
    TransformedCapsuleTrace = 135,
    AddAdditiveLight = 136,
    EntityVisible = 137,
    AddPolygonsCounted = 138,
    InPvs = 139,
    EffectRegister = 140,
    EffectPlayByName = 142,
    EffectReserved = 143,
    ParserSortedNextGroupAlias = 144,
    EffectPlayAlongDirection = 145,
    EffectPlayWithAxis = 146,
    EffectPlayBolted = 147,
    EffectRunScheduled = 148,
    EffectStartup = 149,
    EffectShutdown = 150,
    EffectAdvanceTime = 151,
    EffectDrawScreenSprites = 152,
    EffectReleaseAll = 153,
    // The skeletal-model system inside the renderer.
    ModelRemoveInstance = 154,
    ModelCleanInstance = 155,
    ModelAddInstance = 156,
    ModelSetSkin = 157,
    ModelSetBoneAngles = 159,
    ModelRemoveBone = 160,
    ModelInstanceValid = 161,
    ModelSetScale = 162,
    ModelBoltMatrix = 163,
    ModelInitialise = 164,
    ModelListModels = 165,
    ModelSetBoneAnim = 166,
    ModelSetBoneAnimFull = 167,
    ModelAddBolt = 169,
    ModelAddBoltToSurface = 170,
    ModelSetSurfaceOnOff = 171,
    ModelGetName = 172,
    ModelAttachBolt = 173,
    ModelAttachBoltToSurface = 174,
    ModelDetachBolts = 175,
    ModelCheckAnimation = 176,
    ModelKeepInstance = 177,
    ModelReleaseInstance = 178,
    ModelSetSurfaceVisible = 181,
    ModelHasSkin = 182,
    ModelGetSkeletonName = 184,
    ModelSetNewOrigin = 186,
    ModelGetBoneIndex = 187,
    ModelSetBoneAnglesIndex = 188,
    ModelCollisionDetect = 189,
    ModelSilentFirst = 190,
    ModelSilentLast = 197,
    // The generic parser; handles are ids of the engine's id table.
    ParserParseText = 204,
    ParserParseFile = 205,
    ParserReset = 206,
    ParserDelete = 207,
    ParserTopGroup = 208,
    ParserGroupName = 209,
    ParserNextGroup = 210,
    ParserSortedNextGroup = 211,
    ParserSortedPrevGroup = 212,
    ParserFirstPair = 213,
    ParserSortedFirstPair = 214,
    ParserFirstSubGroup = 215,
    ParserSortedFirstSubGroup = 216,
    ParserFindSubGroup = 217,
    ParserFindPair = 218,
    ParserPairTextWithDefault = 219,
    ParserPairName = 220,
    ParserNextPair = 221,
    ParserSortedNextPair = 222,
    ParserSortedPrevPair = 223,
    ParserPairHasSeveralValues = 224,
    ParserPairText = 225,
    ParserFirstListItem = 226,
    RegisterTerrain = 227,
    RendererTerrain = 228,
    RegisterSharedBuffer = 229,
    LocalAlloc = 230,
    LocalAllocUnaligned = 231,
    LocalTempAlloc = 232,
    LocalTempFree = 233,
    LocalStringAlloc = 234,
    ShowMenu = 235,
};

// CGC_TRACE's arguments in the shared buffer; the module writes the result at the start.
struct cgTraceArgs_t {
    std::uint8_t result[56]; // traceResult_t
    float start[3];
    float mins[3]; // a zero vector when the caller has none
    float maxs[3];
    float end[3];
    std::int32_t skipNumber; // -1: none
    std::int32_t contentMask;
};
static_assert(sizeof(cgTraceArgs_t) == 112);
static_assert(offsetof(cgTraceArgs_t, start) == 56 && offsetof(cgTraceArgs_t, mins) == 68);
static_assert(offsetof(cgTraceArgs_t, maxs) == 80 && offsetof(cgTraceArgs_t, end) == 92);
static_assert(offsetof(cgTraceArgs_t, skipNumber) == 104 && offsetof(cgTraceArgs_t, contentMask) == 108);

// CGC_POINT_CONTENTS's arguments.
struct cgPointContentsArgs_t {
    float point[3];
    std::int32_t passEntity; // 1022: the world, no entity skipped
};
static_assert(sizeof(cgPointContentsArgs_t) == 16 && offsetof(cgPointContentsArgs_t, passEntity) == 12);

// CGC_ENTITY_ORIGIN's arguments: the caller writes the number, the module the origin.
struct cgEntityOriginArgs_t {
    std::int32_t entity;
    float origin[3];
};
static_assert(sizeof(cgEntityOriginArgs_t) == 16 && offsetof(cgEntityOriginArgs_t, origin) == 4);

// CGC_CAMERA_SHAKE's arguments.
struct cgCameraShakeArgs_t {
    float origin[3];
    float intensity;       // drawn from the primitive's range
    std::int32_t radius;   // the primitive's first integer parameter
    std::int32_t duration; // its second, ms
};
static_assert(sizeof(cgCameraShakeArgs_t) == 24 && offsetof(cgCameraShakeArgs_t, radius) == 16);

// CGC_ADD_DECORATION_MODEL's arguments.
struct cgDecorationModelArgs_t {
    char name[64]; // NUL-terminated
    float origin[3];
    float angles[3];
    float scale[3];
};
static_assert(sizeof(cgDecorationModelArgs_t) == 100);
static_assert(offsetof(cgDecorationModelArgs_t, origin) == 64 && offsetof(cgDecorationModelArgs_t, scale) == 88);

inline constexpr int MAX_SNAPSHOT_ENTITIES = 256; // entities a module snapshot holds

// A snapshot as the module receives it (system call 69).
struct moduleSnapshot_t {
    std::int32_t snapFlags;  // snapshotFlags_t
    std::int32_t ping;       // ms
    std::int32_t serverTime; // ms
    std::uint8_t areamask[32];
    plstate_t ps;
    std::int32_t numEntities; // 0..256
    entstate_t entities[MAX_SNAPSHOT_ENTITIES];
    std::int32_t moduleWord;            // not written by the engine
    std::int32_t serverCommandSequence; // the last server command received when this snapshot arrived
};
static_assert(sizeof(moduleSnapshot_t) == 56220);
static_assert(offsetof(moduleSnapshot_t, areamask) == 12 && offsetof(moduleSnapshot_t, ps) == 44);
static_assert(offsetof(moduleSnapshot_t, numEntities) == 912 && offsetof(moduleSnapshot_t, entities) == 916);
static_assert(offsetof(moduleSnapshot_t, moduleWord) == 56212);
static_assert(offsetof(moduleSnapshot_t, serverCommandSequence) == 56216);

inline constexpr std::int32_t SNAPFLAG_NOT_ACTIVE = 2; // the client is not yet active on the server

// The client's configstrings as system call 67 copies them: offsets into one text area (0 the empty text).
inline constexpr int MODULE_CONFIGSTRINGS = 1400;
inline constexpr int MODULE_GAMESTATE_CHARS = 16000;
inline constexpr std::size_t CONFIGSTRING_BLOCK_BYTES = 21604;
