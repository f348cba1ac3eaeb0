// The contract between the server and its game module "vuruvo_game": the commands the engine sends, the
// numbers of the system calls the module may make, and the records the engine reads and writes in the
// module's memory. The module is built against this file, so every number here is part of the interface.
#pragma once

#include "interfaces/game_records.h"

#include <cstddef>
#include <cstdint>

// Commands of VM_Call to the game module; the arguments that follow are 32-bit words.
enum gameModuleCommand_t : std::int32_t {
    GMC_INIT = 0,          // server time (ms), seed (ms clock), restart flag
    GMC_SHUTDOWN = 1,      // restart flag
    GMC_CONNECT = 2,       // client, first-time flag, bot flag; 0 accepts, else the address of a refusal text
    GMC_BEGIN = 3,         // client
    GMC_USERINFO = 4,      // client
    GMC_DISCONNECT = 5,    // client
    GMC_CLIENT_CMD = 6,    // client; the tokens are read with the argument system calls
    GMC_THINK = 7,         // client: one new user command
    GMC_RUN_FRAME = 8,     // map time (ms)
    GMC_CONSOLE_CMD = 11,  // non-zero when the module handled the console command
    GMC_BOT_FRAME = 12,    // map time (ms)
    GMC_SPAWN_ENTITY = 13, // the entity text cursor points at one entity's text
};

// The groups of system-call numbers.
enum gameSystemCallGroup_t : std::int32_t {
    GSC_ENGINE = 0,           // 0..49
    GSC_MATH = 100,           // 100..115
    GSC_BOTLIB_CONTROL = 200, // 200..211
    GSC_BOTLIB_NAV = 300,     // 300..318 and 575..577
    GSC_BOTLIB_ACTION = 400,  // 400..425
    GSC_BOTLIB_AI = 500,      // 500..581
    GSC_MODEL = 584,          // 584..599, 630, 632
    GSC_PARSER = 600,         // 600..623
    GSC_VM_HEAP = 625,        // 625..629
};

// The engine system calls of the game module, by number. Arguments are 32-bit words; addresses are the
// module's own.
enum class GameTrap : std::int32_t {
    Print = 0,               // text
    Error = 1,               // text: a drop error
    Milliseconds = 2,        // -> platform clock
    CvarRegister = 3,        // moduleCvar_t, name, default, flags
    CvarUpdate = 4,          // moduleCvar_t
    CvarSet = 5,             // name, value
    CvarInteger = 6,         // name -> value
    CvarText = 7,            // name, buffer, size
    ArgCount = 8,            // -> count
    Arg = 9,                 // index, buffer, size
    FileOpen = 10,           // name, handle out, mode -> length
    FileRead = 11,           // buffer, length, handle
    FileWrite = 12,          // buffer, length, handle
    FileClose = 13,          // handle
    CommandText = 14,        // execWhen_t, text
    RegisterGameData = 15,   // entities, count, entity size, player states, player-state size
    WorldBounds = 16,        // mins, maxs
    BuildRandomMap = 17,     // with RMG set: generate the mission on the current terrain
    DropClient = 18,         // client, reason
    SendServerCommand = 19,  // client or -1, text
    SetConfigstring = 20,    // index, text
    GetConfigstring = 21,    // index, buffer, size
    GetUserinfo = 22,        // client, buffer, size
    SetUserinfo = 23,        // client, text
    GetServerinfo = 24,      // buffer, size
    SetBrushModel = 25,      // entity, name
    SelectSubBsp = 26,       // model handle, negative for none
    Trace = 27,              // result, start, mins, maxs, end, skip, mask, (unused), level of detail
    PointContents = 28,      // point, skip -> contents
    InPvs = 29,              // a, b -> 0/1
    InPvsIgnorePortals = 30, // a, b -> 0/1
    AdjustAreaPortal = 31,   // entity, open
    AreasConnected = 32,     // area, area -> 0/1
    LinkEntity = 33,         // entity
    UnlinkEntity = 34,       // entity
    EntitiesInBox = 35,      // mins, maxs, list, maximum -> count
    EntityContact = 36,      // mins, maxs, entity -> 0/1
    BotAllocateClient = 37,  // -> client or -1
    BotFreeClient = 38,      // client
    GetUsercmd = 39,         // client, inputcmd_t
    NextEntityToken = 40,    // buffer, size -> 0/1
    FileList = 41,           // folder, extension, buffer, size -> count
    DebugPolygonCreate = 44, // colour, point count, points -> index
    DebugPolygonDelete = 45, // index
    RealTime = 46,           // time record or null -> seconds
    SnapVector = 47,         // float3_t
    CapsuleTrace = 48,       // as Trace, argument 8 trace flags (traceFlags_t)
    EntityContactCapsule = 49,
    // Shared maths.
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
    // Bot library control.
    BotLibSetup = 200,
    BotLibShutdown = 201,
    BotLibVarSet = 202,
    BotLibVarGet = 203,
    BotLibDefine = 204,
    BotLibStartFrame = 205,
    BotLibLoadMap = 206,
    BotLibUpdateEntity = 207,
    BotLibTest = 208,
    BotGetSnapshotEntity = 209,
    BotGetServerCommand = 210,
    BotUserCommand = 211,

    AasEnableRoutingArea = 300,
    AasAreasTouchingBox = 301,
    AasAreaInfo = 302,
    AasEntityInfo = 303,
    AasWorldReady = 304,
    AasPresenceTypeBoundingBox = 305,
    AasCurrentTime = 306,
    AasPointAreaNum = 307,
    AasTraceAreas = 308,
    AasContentsAtPoint = 309,
    AasBspEntityAfter = 310,
    AasBspEntityKeyString = 311,
    AasBspEntityKeyVector = 312,
    AasBspEntityKeyFloat = 313,
    AasBspEntityKeyInt = 314,
    AasAreaReachability = 315,
    AasGoalAreaTravelTime = 316,
    AasOriginInLiquid = 317,
    AasPredictMovementNoHitBox = 318,

    BotInputSay = 400,
    BotInputSayTeam = 401,
    BotInputCommand = 402,
    BotInputAddActionFlags = 403,
    BotInputFlagBit17 = 404,
    BotInputFlagBit16 = 405,
    BotInputAttack = 406,
    BotInputFlagBit21 = 407,
    BotInputFlagBit20 = 408,
    BotInputFlagBit1 = 409,
    BotInputFlagBit3 = 410,
    BotInputCrouch = 411,
    BotInputMoveUp = 412,
    BotInputFlagBit8 = 413,
    BotInputMoveForward = 414,
    BotInputFlagBit11 = 415,
    BotInputFlagBit12 = 416,
    BotInputFlagBit13 = 417,
    BotInputSelectWeapon = 418,
    BotInputJump = 419,
    BotInputDelayedJump = 420,
    BotInputMove = 421,
    BotInputView = 422,
    BotNoOperation423 = 423,
    BotInputFetch = 424,
    BotInputReset = 425,

    BotCharLoad = 500,
    BotCharRelease = 501,
    BotCharFloat = 502,
    BotCharFloatInRange = 503,
    BotCharInt = 504,
    BotCharIntInRange = 505,
    BotCharString = 506,
    BotChatNewState = 507,
    BotChatDropState = 508,
    BotChatQueueConsoleLine = 509,
    BotChatRemoveConsoleLine = 510,
    BotChatPeekConsoleLine = 511,
    BotChatConsoleLineCount = 512,
    BotChatComposeIChat = 513,
    BotChatComposeRChat = 514,
    BotChatMessageLength = 515,
    BotChatSend = 516,
    BotChatFindText = 517,
    BotChatMatchTemplates = 518,
    BotMatchVariable = 519,
    BotChatNormalizeSpaces = 520,
    BotChatSubstituteSynonyms = 521,
    BotChatLoadFile = 522,
    BotChatAssignGender = 523,
    BotChatAssignName = 524,
    BotGoalClearState = 525,
    BotGoalClearAvoidList = 526,
    BotGoalPush = 527,
    BotGoalPop = 528,
    BotGoalClearStack = 529,
    BotGoalLogAvoidList = 530,
    BotGoalLogStack = 531,
    BotGoalItemName = 532,
    BotGoalTop = 533,
    BotGoalBelowTop = 534,
    BotGoalPickLongTermItem = 535,
    BotGoalPickNearbyItem = 536,
    BotGoalTouches = 537,
    BotGoalVisibleButMissing = 538,
    BotGoalLevelItemByName = 539,
    BotGoalAvoidTimeLeft = 540,
    BotGoalBuildLevelItems = 541,
    BotGoalTrackEntityItems = 542,
    BotGoalReadItemWeights = 543,
    BotGoalReleaseItemWeights = 544,
    BotNoOperation545 = 545,
    BotGoalNewState = 546,
    BotGoalDropState = 547,
    BotMoveClearState = 548,
    BotMoveTowardsGoal = 549,
    BotMoveAlongDirection = 550,
    BotMoveClearAvoidReach = 551,
    BotMoveClearLastAvoidReach = 552,
    BotMoveStandingReachArea = 553,
    BotMoveLookTarget = 554,
    BotMoveNewState = 555,
    BotMoveDropState = 556,
    BotMoveSetupState = 557,
    BotWeapPickFightWeapon = 558,
    BotWeapDescribe = 559,
    BotWeapReadWeights = 560,
    BotWeapNewState = 561,
    BotWeapDropState = 562,
    BotWeapClearState = 563,
    GeneticParentsAndChildSelection = 564,
    BotGoalCrossItemWeights = 565,
    BotGoalMutateItemWeights = 566,
    BotGoalCampSpotAt = 567,
    BotGoalMapLocationByName = 568,
    BotChatIChatLineCount = 569,
    BotChatTakeMessage = 570,
    BotGoalUnAvoid = 571,
    BotMoveForecastVisiblePos = 572,
    BotGoalAvoidFor = 573,
    BotMovePushAvoidSpot = 574,

    AasMidRangeDetourGoals = 575,
    AasForecastRoute = 576,
    AasReachAreaIndexAtPoint = 577,

    BotLibSourceLoad = 578,
    BotLibSourceFree = 579,
    BotLibSourceReadToken = 580,
    BotLibSourceFileLine = 581,
    // The skeletal-model system inside the renderer module (renderer entry in brackets).
    ModelRemoveInstance = 584,      // [108] the module's handle variable, index
    ModelCleanInstance = 585,       // [109] handle
    ModelInstanceValid = 586,       // [104] handle
    ModelSetScale = 587,            // [135] handle, scale, ...
    ModelBoltMatrix = 588,          // [89]
    ModelInitialise = 589,          // [106]
    ModelAddInstance = 590,         // [65]
    ModelSetSkin = 591,             // [127]
    ModelSetBoneAnim = 592,         // [128]
    ModelSetBoneAnimFull = 593,     // [132] two float arguments (7, 9)
    ModelGetName = 594,             // [93] the text is copied to argument 3
    ModelAttachBolt = 595,          // [80]
    ModelAttachBoltToSurface = 596, // [81]
    ModelDetachBolts = 597,         // [84]
    ModelCheckAnimation = 598,      // [122]
    ModelListModels = 599,          // [76]
    // The generic parser: trees, groups, pairs and list items as handles.
    ParserParseText = 600,           // the module's text-cursor variable, clean first, writable
    ParserParseFile = 601,           // path, clean first, writable
    ParserReset = 602,               // tree
    ParserDelete = 603,              // the module's tree-handle variable, set to 0
    ParserTopGroup = 604,            // tree
    ParserGroupName = 605,           // group, buffer
    ParserNextGroup = 606,           // group
    ParserSortedNextGroup = 607,     // group
    ParserSortedPrevGroup = 608,     // group
    ParserFirstPair = 609,           // group
    ParserSortedFirstPair = 610,     // group
    ParserFirstSubGroup = 611,       // group
    ParserSortedFirstSubGroup = 612, // group
    ParserFindSubGroup = 613,        // group, name
    ParserFindPair = 614,            // group, name
    ParserPairText = 615,            // group, key, default, buffer
    ParserPairName = 616,            // pair, buffer
    ParserNextPair = 617,            // pair
    ParserSortedNextPair = 618,      // pair
    ParserSortedPrevPair = 619,      // pair
    ParserPairHasList = 620,         // pair
    ParserPairTopText = 621,         // pair, buffer (left as it was when the pair has no value)
    ParserFirstListItem = 622,       // pair
    RegisterTerrain = 623,           // terrain info string; the terrain's identifier
    // The module heap.
    LocalAlloc = 625,
    LocalAllocUnaligned = 626,
    LocalTempAlloc = 627,
    LocalTempFree = 628,
    LocalStringAlloc = 629,
    ModelCollisionDetect = 630,    // [78] with the shared scratch block and a float (12)
    ModelSetBoneAnglesIndex = 632, // [142] on an element of a handle's model list
    // Answered 0 without doing anything; above the last of them no number is served.
    SilentFirst = 634,
    SilentLast = 637,
};

// Server flags of an entity (entityLinkInfo_t::serverFlags).
enum serverEntityFlags_t : std::int32_t {
    SVF_NEVER_SENT = 0x1,
    SVF_BOT = 0x8,
    SVF_SEND_TO_ALL = 0x20,
    SVF_PORTAL = 0x40,
    SVF_SINGLE_CLIENT = 0x100,
    SVF_NO_SERVERINFO = 0x200,
    SVF_CAPSULE = 0x400,
    SVF_EXCEPT_SINGLE_CLIENT = 0x800,
    SVF_OWNER_CLIP_RULE = 0x1000,
};

// Entity-state flag that keeps an entity out of every snapshot.
inline constexpr std::int32_t EF_NOT_IN_SNAPSHOTS = 0x4000;
// Entity-state flag of an entity whose model the model-system hit test skips unless TRACE_MODEL_FLAGGED asks.
inline constexpr std::int32_t EF_MODEL_HIT_OPTIONAL = 0x1;

// Trace flags of the capsule trace (game call 48).
enum traceFlags_t : std::int32_t {
    TRACE_MODEL_HIT = 0x1,     // an entity with a model-system instance is hit only where its model is
    TRACE_MODEL_FLAGGED = 0x2, // the model test also for entities carrying EF_MODEL_HIT_OPTIONAL
    TRACE_HIT_LOCATION = 0x4,  // the hit record's location value goes into the result's surface flags
    TRACE_MIN_RADIUS = 0x8,    // the model test's radius is at least 1
};
// Entity type whose owner-sharing entities do not clip against each other (see the trace rules).
inline constexpr std::int32_t ET_OWNER_SHARED = 3;

// What the engine keeps in each game entity after its entity state: 140 bytes, words little-endian. The
// engine writes only the fields marked (engine).
struct entityLinkInfo_t {
    std::int32_t reserved0;
    std::int32_t reserved1;
    std::int32_t modelInstance; // model-system instance handle, 0 none
    std::int32_t reserved2;
    float modelScale[3];
    std::int32_t linked;    // 1 while in the world (engine)
    std::int32_t linkCount; // increased at every link (engine)
    std::int32_t serverFlags;
    std::int32_t singleClient; // for SVF_SINGLE_CLIENT and SVF_EXCEPT_SINGLE_CLIENT
    std::int32_t brushModel;   // 1 for an inline or sub-BSP model (engine)
    float mins[3];             // relative to the origin (engine for brush models)
    float maxs[3];
    std::int32_t contents; // contentFlags_t (engine for brush models)
    float absMins[3];      // world space (engine, at link)
    float absMaxs[3];
    float currentOrigin[3];
    float currentAngles[3]; // degrees
    std::int32_t reserved3;
    std::int32_t ownerNum;       // entity number of the owner, 1023 none
    std::uint32_t sendToMask[2]; // bit n: always send to client n (0..63)
};
static_assert(sizeof(entityLinkInfo_t) == 140);
static_assert(offsetof(entityLinkInfo_t, modelInstance) == 8 && offsetof(entityLinkInfo_t, linked) == 28);
static_assert(offsetof(entityLinkInfo_t, serverFlags) == 36 && offsetof(entityLinkInfo_t, mins) == 48);
static_assert(offsetof(entityLinkInfo_t, contents) == 72 && offsetof(entityLinkInfo_t, absMins) == 76);
static_assert(offsetof(entityLinkInfo_t, currentOrigin) == 100 && offsetof(entityLinkInfo_t, ownerNum) == 128);
static_assert(offsetof(entityLinkInfo_t, sendToMask) == 132);

// The first 356 bytes of every game entity.
struct gameEntityHeader_t {
    entstate_t s;
    entityLinkInfo_t r;
};
static_assert(sizeof(gameEntityHeader_t) == 356);
static_assert(offsetof(gameEntityHeader_t, r) == 216);

// Byte offset in a game entity of the module address of its name text.
inline constexpr std::int32_t GAME_ENTITY_NAME_OFFSET = 484;
// The score of a player is its persistant[0]; its portal range is the entity state's generic1.
inline constexpr int PERSISTANT_SCORE = 0;

inline constexpr int MAX_CONFIGSTRINGS = 1400;
inline constexpr int MAX_CLIENTS = 64;

// Configstring indexes the engine itself fills.
enum configstringIndex_t : std::int32_t {
    CSI_SERVERINFO = 0,
    CSI_SYSTEMINFO = 1,
    CSI_RESTART_TIME = 69,
};
