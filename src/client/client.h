// The client's own state: the connection phase, who holds the keys, the clocks and what the renderer reported.
// The rest of the client (keys, console line, renderer table) reads and writes it here.
#pragma once

#include "core/net/netchan.h"
#include "core/net/protocol.h"
#include "interfaces/cgame_module.h"
#include "interfaces/renderer_api.h"
#include "interfaces/ui_module.h"

#include <cstdint>

struct vm_t;

// The phases of a connection; the numbers are read by the platform layer and the user-interface module.
enum connectionPhase_t : std::int32_t {
    CP_UNSET = 0,
    CP_DISCONNECTED = 1,
    CP_AUTHORIZING = 2,
    CP_REQUESTING_CHALLENGE = 3,
    CP_SENDING_CONNECT = 4,
    CP_CONNECTED = 5,
    CP_LOADING = 6,
    CP_AWAITING_SNAPSHOT = 7,
    CP_IN_GAME = 8,
    CP_CINEMATIC = 9,
};

// Bits of cls.keyCatchers: who receives key input.
enum catcherFlags_t : std::int32_t {
    CATCH_CONSOLE = 1,
    CATCH_UI = 2,
    CATCH_CHAT = 4,
    CATCH_CGAME = 8,
};

// A bump allocator lent to modules and the renderer for one frame; shared with the renderer.
struct scratchBlock_t {
    std::uint8_t* base;
    std::uint8_t* current;
    std::int32_t size; // bytes
};

inline constexpr int SCRATCH_BLOCK_SIZE = 256 * 1024;

// The client's static state: lives for the program, survives connections.
struct clientStatic_t {
    std::int32_t state;         // connectionPhase_t
    std::int32_t keyCatchers;   // catcherFlags_t
    std::int32_t realTime;      // ms since client start
    std::int32_t frameTime;     // ms of the last frame
    std::int32_t realFrameTime; // ms of the last frame before time scaling
    std::int32_t frameCount;    // client frames run
    char serverName[256];       // as given to "connect"
    bool rendererStarted;       // the renderer's registration is done
    bool demoPlaying;
    bool demoWaiting; // a recording waits for a full snapshot
    bool downloading; // a file is being downloaded
    bool demoRecording;
    bool spDemoRecording;    // a recording of a single-player game shows no indicator
    char demoName[64];       // without folder and extension
    std::int32_t demoFile;   // file handle of the recording, 0 none
    std::int32_t serverTime; // the client game's clock, ms
    videoConfig_t videoConfig;
    std::int32_t charSetShader;
    std::int32_t whiteShader;
    std::int32_t consoleShader;
    vm_t* cgameVm;                      // the client-game module, or null
    vm_t* uiVm;                         // the user-interface module, or null
    char* cgameSharedBuffer;            // the client game's shared argument buffer (in its memory), or null
    std::int32_t cgameSharedBufferSize; // bytes; 0 without one
    bool cgameStarted;                  // the client-game module is wanted for this level
    bool uiStarted;                     // the user-interface module has been started
    bool soundStarted;                  // the sound system has been started
    bool soundRegistered;               // the level's sound registration is open
    char mapFileName[64];               // "maps/<mapname>.bsp" of the level the client game loads
};

extern clientStatic_t cls;

// Sums and differences of the numbers a server or a demo sends (sequences, server times), wrapping as the
// wire's 32-bit counters do rather than overflowing, whatever values arrive.
constexpr std::int32_t CL_WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t CL_WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The connection to one server; cleared when it ends.
struct clientConnection_t {
    seqchannel_t netchan;
    std::int32_t clientNum;             // this client's slot on the server
    std::int32_t lastPacketTime;        // cls.realTime of the last packet from the server
    peeraddr_t serverAddress;           // the server being connected to
    std::int32_t connectTime;           // cls.realTime of the last getchallenge or connect; -99999 sends at once
    std::int32_t connectPacketCount;    // handshake packets sent in this phase
    char serverMessage[1024];           // the last "print" text from the server
    std::int32_t challenge;             // the number of "challengeResponse"; part of the scrambling key
    std::int32_t checksumFeed;          // the game state's key for user commands
    std::int32_t serverMessageSequence; // sequence of the last server message parsed
    std::int32_t serverCommandSequence; // number of the last reliable server command received
    std::int32_t lastPacketSentTime;    // cls.realTime; -9999 forces a packet out
    char serverCommands[MAX_RELIABLE_COMMANDS][MAX_RELIABLE_COMMAND_TEXT]; // index = number & 127
    std::int32_t reliableSequence;                                         // last reliable command queued
    std::int32_t reliableAcknowledge;                                      // last one the server acknowledged
    char reliableCommands[MAX_RELIABLE_COMMANDS][MAX_RELIABLE_COMMAND_TEXT];
    std::int32_t lastExecutedServerCommand; // the newest server command the client game has taken
    bool firstDemoFrameSkipped;             // demo playback: the first frame after the game state is spent
};

extern clientConnection_t clConn;

// What the system info of the current server dictates; cleared when the connection ends.
extern std::int32_t serverPure;   // the local sv_pure once the system info applied it
extern std::int32_t serverVmGame; // the module load modes the server asks for
extern std::int32_t serverVmCgame;
extern std::int32_t serverVmUi;
extern std::int32_t serverCheats; // sv_cheats of the system info

// Queues a reliable command for the server (at most 1023 characters); a full ring is a drop error.
void CL_AddReliableCommand(const char* text);
// Sends a command to a loaded module under the foreign-call guard; nothing when the module is not loaded.
void CL_SendModuleCommand(vm_t* vm, std::int32_t command, std::int32_t a = 0, std::int32_t b = 0);
