// The server: what the rest of the program calls. Everything else lives in sv_local.h.
#pragma once

#include <cstdint>

struct bitmsg_t;
struct peeraddr_t;

// Registers the server's variables and operator commands; once at program start.
void SV_InitSubsystem();
// One server frame of msec milliseconds of engine time.
void SV_AdvanceFrame(std::int32_t msec);
// One received server-side datagram, read in place: msg's buffer holds MAX_MSGLEN bytes, so the channel can put a
// fragmented message back together there. Nothing while no map runs.
void SV_PacketEvent(const peeraddr_t& from, bitmsg_t* msg);
// Stops a running server, telling every client the message.
void SV_StopServer(const char* finalMessage);
// Offers the current console command to the game module; true when it handled it.
bool SV_GameHandlesCommand();
// Replaces configstring index (0..1399; text null: empty) and tells the clients; a bad index is a drop error.
void SV_SetConfigstring(int index, const char* text);
// Copies configstring index into buffer of size bytes, "" when unset; a bad index or size is a drop error.
void SV_GetConfigstring(int index, char* buffer, int size);
struct vm_t;
// The running game module, or null.
vm_t* SV_GameModule();
// Hunk_Reset's way to stop the game module.
void SV_UnloadGameModule();

// The name text the game module keeps for an entity (the module address at byte 484 of its game entity), for
// the network trace of cl_shownet; null without a loaded map, a name, or a name inside the module's memory.
const char* SV_GameEntityName(int number);

struct botlib_api_t;
// The bot library's table while it is attached, or null (its script reader also serves the client's modules).
const botlib_api_t* SV_BotLibrary();
struct float3_t;
// Draws the bot library's debug lines and polygons through the routine (colour, point count, points); the
// collision model's debug drawing hands over to it.
void SV_BotDebugDraw(void (*draw)(int colour, int count, const float3_t* points));

// What the game module's skeletal-model calls need of the renderer, which the client loads and owns. The
// defaults stand for no renderer at all: every model call then gives 0.
struct rendererApi_t;
struct svRendererHooks_t {
    rendererApi_t* (*table)(); // the engine's renderer table, or null
    void* (*scratchBlock)();   // the shared scratch block that the collision test of call 630 works in
    // The address of element index of the model list of a model-instance handle, or null.
    void* (*modelListElement)(std::int32_t handle, std::int32_t index);
};
extern svRendererHooks_t svRendererHooks;
