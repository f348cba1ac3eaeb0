// The contract between the client and its user-interface module "vuruvo_ui": the commands the engine sends,
// the numbers of the system calls the module may make and the records it receives. The module is built
// against this file, so every number here is part of the interface.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::int32_t UI_API_VERSION = 6; // what UIC_GET_VERSION must answer

// Commands of VM_Call to the user-interface module; the arguments that follow are 32-bit words.
enum uiModuleCommand_t : std::int32_t {
    UIC_GET_VERSION = 0,   // -> UI_API_VERSION
    UIC_STARTUP = 1,       // in-game flag: 1 in the connection phases 2..8
    UIC_SHUTDOWN = 2,      //
    UIC_KEY = 3,           // key number (a character: code | UI_CHARACTER_BIT, down 1), down flag
    UIC_MOUSE_MOVE = 4,    // horizontal and vertical delta
    UIC_DRAW = 5,          // real time, ms
    UIC_COVERS_SCREEN = 6, // -> non-zero when the active menu covers the whole screen
    UIC_SHOW_MENU = 7,     // 0 none, 1 main menu, 2 in-game menu; the client game may pass others
    UIC_COMMAND = 8,       // real time; -> non-zero when the module handled the console command
    UIC_DRAW_LOADING = 9,  // 1: drawn over the game view
    UIC_AFTER_DRAW = 12,   //
};

inline constexpr std::int32_t UI_CHARACTER_BIT = 0x400; // marks a typed character in UIC_KEY

// The groups of system-call numbers (their first number; the ranges in the comments).
enum uiSystemCallGroup_t : std::int32_t {
    UIS_CORE = 0,          // 0..17
    UIS_RENDER = 18,       // 18..29, 55..60, 86
    UIS_SOUND = 31,        // 31, 32
    UIS_KEYS = 33,         // 33..41
    UIS_CLIPBOARD = 42,    // 42
    UIS_CLIENT_STATE = 43, // 43..45
    UIS_PING = 46,         // 46..49
    UIS_CVARS = 50,        // 50, 51
    UIS_MEMORY = 52,       // 52
    UIS_SCRIPT = 61,       // 61..67
    UIS_MISC = 68,         // 68..70
    UIS_SERVER_LISTS = 71, // 71..80, 88..91
    UIS_CINEMATIC = 81,    // 81..85
    UIS_MATH = 100,        // 100..115
    UIS_MODEL = 116,       // 116..132, 138..141
    UIS_PARSER = 133,      // 133..137, 142..159
    UIS_VM_MEMORY = 167,   // 167..171
};

// The system calls of the user-interface module, by number. Numbers without a name here are not served.
enum class UiTrap : std::int32_t {
    Error = 0,
    Print = 1,
    Milliseconds = 2,
    CvarSet = 3,
    CvarNumber = 4,
    CvarText = 5,
    CvarSetNumber = 6,
    CvarReset = 7,
    CvarCreate = 8,
    CvarInfoString = 9,
    ArgCount = 10,
    Arg = 11,
    CommandText = 12,
    FileOpen = 13,
    FileRead = 14,
    FileWrite = 15,
    FileClose = 16,
    FileList = 17,
    RegisterModel = 18,
    RegisterSkin = 19,
    RegisterShaderNoMip = 20,
    ClearScene = 21,
    AddRefEntity = 22,
    AddPolygons = 23,
    AddLight = 24,
    RenderScene = 25,
    SetColor = 26,
    DrawStretchPic = 27,
    UpdateScreen = 28,
    FontTextWidth = 29,
    RegisterSound = 31,
    StartLocalSound = 32,
    KeyName = 33,
    KeyBinding = 34,
    KeySetBinding = 35,
    KeyIsDown = 36,
    KeyOverstrike = 37,
    KeySetOverstrike = 38,
    KeyReleaseAll = 39,
    GetKeyCatchers = 40,
    SetKeyCatchers = 41,
    ClipboardText = 42,
    VideoConfig = 43,
    ClientInfo = 44,
    Configstring = 45,
    PingCount = 46,
    PingClear = 47,
    PingAddress = 48,
    PingInfo = 49,
    CvarRegister = 50,
    CvarUpdate = 51,
    MemoryLeft = 52,
    RegisterFont = 55,
    FontStringPixels = 56,
    FontHeight = 57,
    DrawFontText = 58,
    DrawFontTextCursor = 59,
    ModelLerpTag = 60,
    ScriptAddGlobalDefine = 61,
    ScriptLoadSource = 62,
    ScriptFreeSource = 63,
    ScriptReadToken = 64,
    ScriptFileAndLine = 65,
    ScriptLoadGlobalDefines = 66,
    ScriptClearGlobalDefines = 67,
    StopBackgroundTrack = 68,
    StartBackgroundTrack = 69,
    RealTime = 70,
    ServerCount = 71,
    ServerAddress = 72,
    ServerInfo = 73,
    ServerSetVisible = 74,
    ServerUpdateVisiblePings = 75,
    ServerResetPings = 76,
    ServerCacheLoad = 77,
    ServerCacheSave = 78,
    ServerAdd = 79,
    ServerRemove = 80,
    CinematicPlay = 81,
    CinematicStop = 82,
    CinematicRun = 83,
    CinematicDraw = 84,
    CinematicSetExtents = 85,
    RemapShader = 86,
    ServerStatus = 88,
    ServerPing = 89,
    ServerIsVisible = 90,
    ServerCompare = 91,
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
    ModelRemoveInstance = 116,
    ModelCleanInstance = 117,
    ModelAddInstance = 118,
    ModelSetBoneAnglesElement = 119,
    ModelSetBoneAngles = 120,
    ModelInstanceValid = 121,
    ModelSetScale = 122,
    ModelBoltMatrix = 123,
    ModelInitialise = 124,
    ModelListModels = 125,
    ModelSetBoneAnim = 126,
    ModelSetBoneAnimFull = 127,
    ModelGetName = 128,
    ModelAttachBolt = 129,
    ModelAttachBoltToSurface = 130,
    ModelDetachBolts = 131,
    ModelCheckAnimation = 132,
    ParserParseText = 133,
    ParserParseFile = 134,
    ParserReset = 135,
    ParserDelete = 136,
    ParserTopGroup = 137,
    ModelAddBolt = 138,
    ModelGetBoneIndex = 139,
    ModelSetBoneAnglesIndex = 140,
    ModelGetSkeletonName = 141,
    ParserGroupName = 142,
    ParserNextGroup = 143,
    ParserSortedNextGroup = 144,
    ParserSortedPrevGroup = 145,
    ParserFirstPair = 146,
    ParserSortedFirstPair = 147,
    ParserFirstSubGroup = 148,
    ParserSortedFirstSubGroup = 149,
    ParserFindSubGroup = 150,
    ParserFindPair = 151,
    ParserPairTextWithDefault = 152,
    ParserPairName = 153,
    ParserNextPair = 154,
    ParserSortedNextPair = 155,
    ParserSortedPrevPair = 156,
    ParserPairHasSeveralValues = 157,
    ParserPairText = 158,
    ParserFirstListItem = 159,
    LocalAlloc = 167,
    LocalAllocUnaligned = 168,
    LocalTempAlloc = 169,
    LocalTempFree = 170,
    LocalStringAlloc = 171,
    AnswerOne172 = 172,
    Silent177 = 177,
    Silent178 = 178,
    Silent179 = 179,
    AnswerOne180 = 180,
    AnswerOne181 = 181,
};

// What system call 44 writes: the connection as the menus show it.
struct uiClientInfo_t {
    std::int32_t connState;      // connectionPhase_t
    std::int32_t connectPackets; // handshake packets sent
    std::int32_t clientNum;      // from the current snapshot's player state
    char serverName[1024];       // always terminated
    char updateInfoString[1024]; //
    char messageString[1024];    // the last server message
};
static_assert(sizeof(uiClientInfo_t) == 3084);
static_assert(offsetof(uiClientInfo_t, serverName) == 12 && offsetof(uiClientInfo_t, messageString) == 2060);
