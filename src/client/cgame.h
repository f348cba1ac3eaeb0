// The engine side of the client-game module "vuruvo_cgame": its start and stop, the clock it runs on, and
// what it reads of the connection (server commands, configstrings, snapshots, user commands, baselines).
#pragma once

#include "interfaces/cgame_module.h"

#include <cstdint>
#include <span>
#include <string_view>

// Shared-buffer bytes a module must register (the trace layout is the largest).
inline constexpr std::int32_t CGAME_SHARED_BUFFER_BYTES = 112;
inline constexpr int BIG_CONFIGSTRING_BYTES = 8192; // BIG_INFO_STRING: a configstring sent in pieces

// Loads the module once the game state is complete and every download is done; drops when it cannot.
void CL_StartCgameModule();
// Shuts the module down and forgets it; nothing when none is loaded.
void CL_StopCGameModule();
// Once a client frame: keeps the client's server clock in step with the snapshots.
void CL_SetCGameTime();
// Draws the game view through the module (stereo field 0 mono, 1 left, 2 right).
void CL_DrawCGameView(std::int32_t stereoField);
// Offers the current console command to the module; 0 when it is not loaded or did not take it.
std::int32_t CL_CGameConsoleCommand();
// Tells the module that the server changes map.
void CL_CGameMapChange();

// What the system calls hand the module. Each result is 0 or 1 as described per call.
std::int32_t CL_GetServerCommand(std::int32_t number);
std::int32_t CL_GetSnapshot(std::int32_t number, moduleSnapshot_t* out);
std::int32_t CL_GetUserCmd(std::int32_t number, inputcmd_t* out);
std::int32_t CL_GetBaseline(std::int32_t number, entstate_t* out);
// Applies the tokenized "cs <index> <text...>" to the game state.
void CL_ConfigstringModified();

// The dispatcher of the module's system calls (one argument record: the number, then up to 14 words).
std::intptr_t CL_DispatchCgameTrap(std::intptr_t* args);

// The shared argument buffer as the engine's services see it: empty while the module has registered none.
std::span<std::byte> CL_CGameSharedBuffer();
// Queues a binding or a typed command, followed by a line feed. While the module has registered its shared
// buffer, the text is first copied into it (cut to fit), where the module finds the latest command; the text is
// queued whole even when its copy was cut. Empty text queues nothing.
void CL_QueueCommandThroughCGame(std::string_view text);
// Runs a shared-buffer command of the module (contents, origin, trace, camera shake, decoration); 0 without one.
std::intptr_t CL_CGameSharedCall(std::int32_t command);

// Services above the client that the module's calls reach: the random map's client side and the bot
// library's script reader. The program fills them; the defaults do nothing and give 0.
struct clModuleServices_t {
    // System call 19: builds the mission when no local server did and places the client decoration.
    void (*populateTerrain)(std::int32_t unused, const char* info);
    // The script reader (bot library entries 127..133).
    std::int32_t (*scriptAddGlobalDefine)(const char* text);
    std::int32_t (*scriptLoadSource)(const char* fileName);
    std::int32_t (*scriptFreeSource)(std::int32_t handle);
    std::int32_t (*scriptReadToken)(std::int32_t handle, void* token);                      // a 1040-byte token record
    std::int32_t (*scriptFileAndLine)(std::int32_t handle, char* name, std::int32_t* line); // name: 64 bytes
    std::int32_t (*scriptLoadGlobalDefines)(const char* fileName);
    std::int32_t (*scriptClearGlobalDefines)();
};
inline constexpr std::int32_t SCRIPT_TOKEN_BYTES = 1040;
inline constexpr std::int32_t SCRIPT_FILE_NAME_BYTES = 64;
clModuleServices_t CL_DefaultModuleServices();
extern clModuleServices_t clModuleServices;
