// The server's records and the calls its files make of each other.
#pragma once

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "core/net/bitmsg.h"
#include "core/net/netaddr.h"
#include "core/net/netchan.h"
#include "core/net/protocol.h"
#include "core/vm/vm.h"
#include "interfaces/game_module.h"
#include "server/server.h"
#include "world/collision.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr int PACKET_MASK = PACKET_BACKUP - 1;
inline constexpr int MAX_CHALLENGES = 1024;
inline constexpr int MAX_SNAPSHOT_ENTITIES = 1024;
inline constexpr int MAX_ENT_CLUSTERS = 16;
inline constexpr int MAX_NAME_LENGTH = 32;
inline constexpr int DOWNLOAD_BLOCK = 2048;
inline constexpr int DOWNLOAD_WINDOW = 8;
inline constexpr int MIN_SNAPSHOT_RING = 2048; // at least two snapshots' worth of entities
inline constexpr int MAX_MASTERS = 5;
inline constexpr int HEARTBEAT_MSEC = 300000;
inline constexpr std::int32_t HEARTBEAT_NOW = -9999999;
inline constexpr const char* HEARTBEAT_GAME = "TolvaKolvat-1";

enum serverState_t : std::int32_t { SRV_DEAD = 0, SRV_LOADING = 1, SRV_GAME = 2 };
enum clientSlotState_t : std::int32_t { CS_FREE = 0, CS_ZOMBIE = 1, CS_CONNECTED = 2, CS_PRIMED = 3, CS_ACTIVE = 4 };

struct worldSector_t;

struct serverEntity_t {
    worldSector_t* sector;
    serverEntity_t* nextInSector;
    entstate_t baseline;
    std::int32_t numClusters;
    std::int32_t clusters[MAX_ENT_CLUSTERS];
    std::int32_t lastCluster;
    std::int32_t areanum;
    std::int32_t areanum2;
    std::int32_t snapshotCounter;
};

struct svSnapshotFrame_t {
    std::int32_t areaBytes;
    std::uint8_t areaMask[MAX_AREA_MASK_BYTES];
    plstate_t ps;
    std::int32_t numEntities;
    std::int32_t firstEntity; // running index into the snapshot-entity ring
    std::int32_t sentTime;
    std::int32_t ackedTime; // -1 until acknowledged
    std::int32_t messageSize;
};

struct svClient_t {
    clientSlotState_t state;
    char userinfo[MAX_STRING_CHARS];
    char reliableCommands[MAX_RELIABLE_COMMANDS][MAX_RELIABLE_COMMAND_TEXT];
    std::int32_t reliableSequence;    // last queued
    std::int32_t reliableAcknowledge; // last acknowledged by the client
    std::int32_t reliableSent;        // last written into a message
    std::int32_t messageAcknowledge;
    std::int32_t gamestateMessageNum; // -1 none
    std::int32_t challenge;
    inputcmd_t lastUsercmd;
    std::int32_t lastClientCommand;
    char lastClientCommandString[MAX_RELIABLE_COMMAND_TEXT];
    gameEntityHeader_t* gentity;
    char name[MAX_NAME_LENGTH];
    // Download.
    char downloadName[64];
    std::int32_t download; // file handle, 0 none
    std::int32_t downloadSize;
    std::int32_t downloadCount;
    std::int32_t downloadClientBlock;
    std::int32_t downloadCurrentBlock;
    std::int32_t downloadXmitBlock;
    std::int32_t downloadSentBlocks; // blocks sent at least once: a resend goes back behind this
    std::uint8_t* downloadBlocks[DOWNLOAD_WINDOW];
    std::int32_t downloadBlockSize[DOWNLOAD_WINDOW];
    std::int32_t downloadEOF;
    std::int32_t downloadSendTime;
    std::int32_t deltaMessage; // -1 none
    std::int32_t nextReliableTime;
    std::int32_t lastPacketTime;
    std::int32_t lastConnectTime;
    std::int32_t nextSnapshotTime;
    std::int32_t rateDelayed;
    std::int32_t timeoutCount;
    svSnapshotFrame_t frames[PACKET_BACKUP];
    std::int32_t ping;
    std::int32_t rate;
    std::int32_t snapshotMsec;
    std::int32_t pureAuthentic;
    seqchannel_t netchan;
    std::int32_t userinfoWindowEnd;
    std::int32_t userinfoChanges;
    std::int32_t mapTimeOffset;
    std::int32_t csUpdated[MAX_CONFIGSTRINGS + 1];
    std::int32_t gamestateThisMessage; // "donedl" was honoured in the message being run
    std::int32_t downloadAsked;        // a "download" came since the last game state "donedl" resent
    std::int32_t resendTime;           // server time of the last game state sent again ("donedl" or lost)
    std::int32_t gamestateOwed;        // a game state asked for again waits for the resend interval
    std::int32_t gameCommandWindowEnd; // server time the current second of counted game commands ends
    std::int32_t gameCommandCount;     // game commands received in it
};

struct challengeSlot_t {
    peeraddr_t address;
    std::int32_t challenge;
    std::int32_t time;
    std::int32_t pingTime;
    std::int32_t firstTime;
    std::int32_t connected;
};

struct serverStatic_t {
    std::int32_t initialized;
    std::int32_t time;
    std::int32_t snapFlagServerBit;
    svClient_t* clients;
    std::int32_t clientCount; // slots allocated; every loop uses this, never the variable
    std::int32_t numSnapshotEntities;
    std::int32_t nextSnapshotEntities;
    entstate_t* snapshotEntities;
    std::int32_t nextHeartbeatTime;
    std::int32_t lastServerId;      // the newest map identifier handed out, across map loads
    std::int32_t lastServerIdFrame; // the core's frame time when it was handed out
    challengeSlot_t challenges[MAX_CHALLENGES];
    peeraddr_t redirectAddress;
};

struct serverMapState_t {
    serverState_t state;
    std::int32_t restarting;
    std::int32_t serverId;
    std::int32_t restartedServerId;
    std::int32_t checksumFeed;
    std::int32_t snapshotCounter;
    std::int32_t timeResidual;
    char* configstrings[MAX_CONFIGSTRINGS];
    serverEntity_t svEntities[MAX_GENTITIES];
    // The game data the module announced; every pointer checked against the module's image.
    std::uint8_t* gentities;
    std::int32_t gentitySize;
    std::int32_t numEntities;
    std::uint8_t* gameClients;
    std::int32_t gameClientSize;
    std::int32_t restartTime;
    std::int32_t time; // map time, ms
    std::int32_t subBspIndex;
    std::int32_t subBspModelOffset;
    const char* subBspEntityCursor;
};

extern serverStatic_t svs;
extern serverMapState_t sv;
extern vm_t* gvm;

// Variables read on hot paths.
struct configVar_t;
struct serverVariables_t {
    configVar_t* maxclients;
    configVar_t* privateClients;
    configVar_t* fps;
    configVar_t* timeout;
    configVar_t* zombietime;
    configVar_t* hostname;
    configVar_t* rconPassword;
    configVar_t* privatePassword;
    configVar_t* pure;
    configVar_t* maxRate;
    configVar_t* minPing;
    configVar_t* maxPing;
    configVar_t* floodProtect;
    configVar_t* allowDownload;
    configVar_t* reconnectLimit;
    configVar_t* padPackets;
    configVar_t* killserver;
    configVar_t* lanForceRate;
    configVar_t* gametype;
    configVar_t* masters[MAX_MASTERS];
};
extern serverVariables_t svVars;

// Start-up, map spawn and configstrings.
void SV_Startup();
void SV_SpawnMap(const char* mapName, std::int32_t dropBots, std::int32_t modelMode = 0);
// The renderer slots the server itself calls (through svRendererHooks; nothing without a renderer): the map
// start with the model mode (0, 1 "devmapmdl", 2 "devmapall"), the two level-memory slots, the dedicated
// server's slot and the model system's clock (server side).
void SV_RendererMapStart(const char* mapName, std::int32_t modelMode);
void SV_RendererLevelCleared();
void SV_RendererDedicated();
void SV_RendererMapTime(std::int32_t mapTime);
// A map identifier for a load or a restart: the core's frame time, or one above the newest identifier when the
// clock has not moved past it, so that no two game states of one server share an identifier.
std::int32_t SV_NextServerId();
void SV_FlushConfigstringUpdates(svClient_t* client);
void SV_SendConfigstringTo(svClient_t* client, int index);
int SV_ClientNumber(const svClient_t* client);
int SV_ConnectedSlotCount();

// The game module.
void SV_CreateGameModule();
void SV_RestartGameModule();
std::intptr_t SV_DispatchGameTrap(std::intptr_t* args);
// The game entity of a number, or null outside the module's registry. Inline: snapshots ask for every entity.
inline gameEntityHeader_t* SV_GameEntityByNum(int number) {
    if (sv.gentities == nullptr || number < 0 || number >= MAX_GENTITIES || number >= sv.numEntities) {
        return nullptr;
    }
    return reinterpret_cast<gameEntityHeader_t*>(sv.gentities + static_cast<std::ptrdiff_t>(number) * sv.gentitySize);
}
plstate_t* SV_PlayerStateOfClient(int number);
// Builds the client's snapshot frame of this moment (its player state and the entities it sees) into the frame
// of its next outgoing message.
void SV_AssembleClientSnapshot(svClient_t* client);
serverEntity_t* SV_SvEntityForGentity(const gameEntityHeader_t* gentity);
gameEntityHeader_t* SV_GameEntityOfServerEntity(const serverEntity_t* entity);
void SV_RegisterGameData(std::uint8_t* entities, int count, int entitySize, std::uint8_t* clients, int clientSize);
int SV_PointsMutuallyVisible(const float3_t& a, const float3_t& b);
int SV_PointsInSamePVS(const float3_t& a, const float3_t& b);
void SV_SetEntityPortalState(gameEntityHeader_t* entity, int open);
void SV_SetBrushModel(gameEntityHeader_t* entity, const char* name);
int SV_EntityTouchesBox(const float3_t& mins, const float3_t& maxs, const gameEntityHeader_t* entity, int capsule);
// A refusal text of GMC_CONNECT, or null when the module accepted.
const char* SV_GameConnect(int client, int firstTime, int isBot);

// World sectors and traces.
void SV_ResetWorldSectors();
void SV_PlaceEntity(gameEntityHeader_t* entity);
void SV_UnlinkEntity(gameEntityHeader_t* entity);
int SV_ListAreaEntities(const float3_t& mins, const float3_t& maxs, int* list, int maxCount);
// traceFlags are traceFlags_t; lod is the level of detail of the model-system hit test.
void SV_TraceMove(traceResult_t* result, const float3_t& start, const float3_t* mins, const float3_t* maxs,
                  const float3_t& end, int passEntity, std::int32_t contentMask, int capsule,
                  std::int32_t traceFlags = 0, std::int32_t lod = 0);
void SV_TraceAgainstEntity(traceResult_t* result, const float3_t& start, const float3_t& mins, const float3_t& maxs,
                           const float3_t& end, int entity, std::int32_t contentMask, int capsule);
std::int32_t SV_ContentsAtPoint(const float3_t& point, int passEntity);
cmHandle_t SV_EntityClipHandle(const gameEntityHeader_t* entity);
void SV_CmdSectorList();

// Frame and packets.
void SV_ReadPackets(const peeraddr_t& from, bitmsg_t* msg);
void SV_FinalHeartbeat();
void SV_HeartbeatMasters();

// Out-of-band requests and the handshake.
void SV_DispatchOutOfBand(const peeraddr_t& from, bitmsg_t* msg);
void SVC_IssueChallenge(const peeraddr_t& from);
void SVC_DirectConnect(const peeraddr_t& from);
void SV_ResetRequestBuckets();
// A 32-bit number from the system's random source, for what a peer must not guess (challenges, the
// checksum feed): a generator seeded from the clock would give every later number away with the first.
std::int32_t SV_UnguessableNumber();
// 1 when a request from this address must be dropped: burst requests at once, then one per period (ms).
bool SV_AddressLimit(const peeraddr_t& from, int burst, int period);
// A secret of 128 bits, drawn from the system's random source.
struct serverSecret_t {
    std::uint64_t k0;
    std::uint64_t k1;
};
serverSecret_t SV_DrawSecret();
// SipHash-2-4 of the bytes under the secret: what a peer sees of it tells nothing of the secret, so it cannot
// choose inputs that collide or forge a value for an input of its own.
std::uint64_t SV_KeyedHash(const serverSecret_t& secret, std::span<const std::uint8_t> data);
// The chain (0..1023) of an address's request bucket: a hash keyed by a secret drawn at start, so that no
// sender can pick addresses that all fall into one chain.
std::int32_t SV_AddressHash(const peeraddr_t& address);

// Lines that a peer's packets make the server print, by what caused them: connectionless packets, and a
// connected player's datagrams under the slot's remote address. Anyone can send packets, from forged
// addresses too, so these lines are bounded per sender address and kind, per kind and in all: a flood writes
// a few lines to the console and the log, never more than a small steady trickle. The local player and bots
// are not peers and print freely.
enum peerLine_t : std::int32_t {
    PEERLINE_TRACE,   // developer traces of connectionless packets
    PEERLINE_QUERY,   // refused queries and remote commands
    PEERLINE_CONNECT, // the handshake: challenges, connects and their refusals
    PEERLINE_CHANNEL, // channel traffic of a slot: translated ports, sequences
    PEERLINE_MESSAGE, // what a slot's messages hold: bad command bytes, moves, commands
    PEERLINE_KINDS
};
// Whether a line of this kind, caused by this sender, may be printed now; counts it when it may.
bool SV_PeerLineAllowed(const peeraddr_t& from, peerLine_t kind);
// Com_Print of a peer-caused line when SV_PeerLineAllowed lets it through, cut to 200 characters. Lines
// held back are counted, and the next line printed says how many.
void SV_PeerPrint(const peeraddr_t& from, peerLine_t kind, const char* format, ...) VV_PRINTF(3, 4);
// The same, only while `developer` is set (a line not printed does not count).
void SV_PeerDevPrint(const peeraddr_t& from, peerLine_t kind, const char* format, ...) VV_PRINTF(3, 4);
// Forgets every sender and refills every allowance (server start-up, tests).
void SV_ResetPeerLines();

// Client slots.
// What keeps a received client message from being run: nothing, or the first fault found in it.
enum clientMessageFault_t : std::int32_t {
    CMF_NONE,
    CMF_SHORT,          // it ends inside a field
    CMF_BAD_OPERATION,  // an operation byte that is none of the client's
    CMF_NO_USERCMDS,    // a move of no user commands
    CMF_MANY_USERCMDS,  // a move of more than MAX_PACKET_USERCMDS
    CMF_TRAILING_BYTES, // something follows its end
};
// Reads a client message through, from its read position to its end, without running anything or moving its
// cursors. A message unscrambled with the wrong key reads as noise, which rarely makes a whole message.
clientMessageFault_t SV_CheckClientMessage(const bitmsg_t& msg);
// Runs a client message that passed SV_CheckClientMessage. Without `keyed` (no byte of it lay under the
// scrambler, so anyone could have sent it) its reliable commands are not run, its acknowledgements only move
// forward, and a player in the world is not sent its game state again; its moves count, since a player's
// program sends a short move in the clear too.
void SV_RunClientMessage(svClient_t* client, bitmsg_t* msg, bool keyed = true);
void SV_RunClientCommandText(svClient_t* client, const char* text, bool allowed);
void SV_RunUserMove(svClient_t* client, const inputcmd_t* cmd);
void SV_EnterWorld(svClient_t* client, const inputcmd_t* cmd);
void SV_QueueServerCommand(svClient_t* client, const char* text);
void SV_SendServerText(svClient_t* client, const char* format, ...) VV_PRINTF(2, 3);
void SV_EvictClient(svClient_t* client, const char* reason);
void SV_ApplyUserinfo(svClient_t* client);
// Whether the slot's connect was answered and nothing came on its channel since. A player's program speaks
// at once, so such a slot holds no player yet.
bool SV_SilentSinceConnect(const svClient_t& client);
// Takes control bytes (line breaks, terminal escapes) out of a peer's "name", which the server and the game
// print to the console and the log and show to every player.
void SV_CleanPeerName(char* userinfo);
void SV_GetUserinfo(int slot, char* buffer, int size);
void SV_SetUserinfo(int slot, const char* text);

// Server messages, game state and downloads.
void SV_SendClientGameState(svClient_t* client);
// Whether a game state may be sent again now, at the client's word (it says it lost one, or finished its
// downloads): at most once a second, as a game state is many times the size of the message that asks.
// Marks the time when it may.
bool SV_MayResendGameState(svClient_t* client);
// Sends a game state the client asked for again, now when the interval allows, else once it passes.
void SV_ResendGameState(svClient_t* client);
// Sends the game states that waited for the interval and may go now; every server frame.
void SV_SendOwedGameStates();
void SV_SendMapChange(svClient_t* client);
void SV_SendMapChangeToAll();
void SV_WritePendingCommands(svClient_t* client, bitmsg_t* msg);
void SV_WriteDownloadBlocks(svClient_t* client, bitmsg_t* msg);
void SV_TransmitToClient(svClient_t* client, bitmsg_t* msg);
void SV_CloseDownload(svClient_t* client);
void SV_DownloadCmd(svClient_t* client);
void SV_NextdlCmd(svClient_t* client);
void SV_StopdlCmd(svClient_t* client);
void SV_DonedlCmd(svClient_t* client);
void SV_CpCmd(svClient_t* client);
void SV_VdrCmd(svClient_t* client);
// Whether clients must prove their packs: `sv_pure` is set and this map published a pack list. A server
// without packs has nothing to check a proof against, and its clients were told no pure list.
bool SV_PureChecksApply();

// Snapshots.
void SV_DeliverSnapshots();
void SV_SendSnapshotMessage(svClient_t* client);
void SV_FinishClientMessage(bitmsg_t* msg, svClient_t* client);
std::int32_t SV_RateDelay(const svClient_t* client, int messageSize);
std::int32_t SV_EffectiveRate(const svClient_t* client);

// Scrambling.
void SV_ScrambleServerMessage(svClient_t* client, bitmsg_t* msg);
// Unscrambles a received client message; true when any of its bytes lay under the key (a message of 12
// bytes or less after the channel header is sent in the clear).
bool SV_UnscrambleClientMessage(svClient_t* client, bitmsg_t* msg);

// Operator commands.
void SV_RegisterOperatorCommands();

// The bot library: its services, attachment and debug drawing; bot client slots and their commands.
struct botlib_api_t;
void SV_RegisterBotCvars();
// Attaches the library, replacing the debug-polygon table with one of bot_maxdebugpolys records.
void SV_BotInitBotLib();
// The library's function table, or null when it refused the interface version.
const botlib_api_t* SV_BotLibrary();
// Puts another table in the library's place (a recording one, for tests); returns the one it replaced.
botlib_api_t* SV_BotReplaceLibrary(botlib_api_t* api);
// Takes the bot switch from bot_enable; done whenever the game module is created.
void SV_BotTakeSwitch();
int SV_BotLibSetup(); // 0 with the switch off, -1 without the library, else the library's start-up result
int SV_BotLibClose(); // -1 without the library, else its shutdown result
// Shuts the library down when the game module that is going away left it running.
void SV_BotLibCloseAfterGame();
void SV_BotRunFrame(int time);
int SV_BotTakeClientSlot();
void SV_BotFreeClient(int client);
// Copies the bot's next queued server command into buffer: 1 when there was one.
int SV_BotNextServerCommand(int client, char* buffer, int size);
// The entity number of the index'th entity of the bot's current snapshot, or -1.
int SV_BotSnapshotEntityNumber(int client, int index);
// Stores a debug polygon of count (0..128) points: its index, or 0 when the table is missing or full.
std::int32_t SV_BotNewDebugPolygon(std::int32_t colour, std::int32_t count, const float3_t* points);
void SV_BotRemoveDebugPolygon(std::int32_t index);
// Records in the debug-polygon table (bot_maxdebugpolys), 0 without one; index 0 is never handed out.
std::int32_t SV_BotDebugPolygonCount();
// The game module's calls into the bot library, and the bot-client calls beside them. A bot's command that the
// library issues during one (a chat line, a grapple) runs once the call has returned, so that the game module
// answering it never finds the library on the stack.
class vmArgs_t;
std::intptr_t SV_BotLibraryTrap(const vmArgs_t& args);
// Runs one such call; the bots' commands it issued run after it.
std::intptr_t SV_RunInBotLibrary(std::intptr_t (*call)(const vmArgs_t&), const vmArgs_t& args);
// The skeletal-model calls (584-599, 630, 632), forwarded to the renderer.
std::intptr_t SV_ModelTrap(const vmArgs_t& args);
// The renderer's model-system collision test (slot 78) of one entity's model instance: fills the records,
// which the caller cleared; does nothing without a renderer. Times in ms, radius in world units.
struct modelHitRecord_t;
void SV_ModelCollision(modelHitRecord_t* records, std::int32_t instance, const float3_t& angles, const float3_t& origin,
                       std::int32_t time, std::int32_t entity, const float3_t& start, const float3_t& end,
                       const float* scale, std::int32_t lod, float radius);
// The parser calls and the terrain registry (600-623).
std::intptr_t SV_ParserTrap(const vmArgs_t& args);
// Deletes the parse trees the game module made and left; when the module stops.
void SV_ReleaseModuleParseTrees();
// A reference that the client looks up in its own string package: "@@@" and the key.
std::string SV_StringRef(std::string_view key);
// A command as the console shows it: every line break as a backslash and "n"; at most 1021 characters.
std::string SV_PrintableCommand(std::string_view text);
// Has the game module spawn one entity from its text (the random map's buildings).
void SV_SpawnEntityFromText(const char* text);
// Gives the random map generator the world trace that drops its buildings onto the ground and the game
// module's spawn of their entities; at server start-up.
void SV_InstallRandomMapServices();
// Game call 17: with RMG set, generates the mission on the current terrain.
void SV_BuildRandomMap();
// Writes the random-map block of the game state: the compressed grids, the seed and the automap symbols, or
// an empty block when no generator exists. Drops the client's message with a drop error when a grid does not
// fit its 15000-byte limit.
void SV_WriteRandomMapBlock(bitmsg_t* msg);
// Draws every debug line and polygon in use through draw (colour, point count, points).
void SV_BotDebugDraw(void (*draw)(int colour, int count, const float3_t* points));
