// What the engine core calls outside itself, in one table. The core sits below the server, the client, the key
// system and the collision model, so it reaches them only through these entries: their defaults do nothing (or
// the least a lone core needs), and src/app fills in the real functions. The platform's services and the core's
// own neighbours (zone, random numbers, file system, network channel, virtual machine) are the defaults of their
// entries; they pass through the table so that tests can stand in for them (a scripted clock and event source).
// Entries are never null. docs/tables.md lists this table with the others.
#pragma once

#include "core/common/events.h"
#include "core/net/netaddr.h"

#include <cstdint>

struct coreHooks_t {
    // Platform.
    // Sys_NextEvent: the next platform event; an empty one carries the time.
    systemEvent_t (*nextPlatformEvent)();
    // Sys_TimeMsec: the engine clock, ms.
    std::int32_t (*timeMsec)();
    // Sys_TimeMsec with its raw flag.
    std::int32_t (*rawTimeMsec)();
    // Sys_PlatformInit, once the core's variables exist.
    void (*platformInit)();
    // Sys_ShowConsole: the platform console window.
    void (*showConsole)(std::int32_t visibility, bool quitOnClose);
    // Sys_ShutdownAndExit: frees memory, exits with code 0.
    void (*shutdownAndExit)();

    // The core's own services.
    // Z_Setup: the zone's counters and commands.
    void (*zoneSetup)();
    // Hunk_StartupClear: level memory cleared once at start-up.
    void (*hunkStartupClear)();
    // Random_SetSeed: the shared random generator.
    void (*setRandomSeed)(std::int32_t seed);
    // Random_UnitFromSeed: [0, 1) from a caller's seed.
    float (*unitRandomFromSeed)(std::int32_t* seed);
    // SE_Init: the localised string packages.
    void (*stringPackagesInit)();
    // FS_FirstInit: the file system at program launch.
    void (*fsFirstInit)();
    // FS_IsReady: true once a search path exists.
    bool (*fsIsReady)();
    // FS_Teardown: the file system down, every handle closed.
    void (*fsTeardown)();
    // FS_SetServerPacks with two empty lists.
    void (*fsClearServerPacks)();
    // Netchan_Startup with a port word.
    void (*netchanStartup)(std::int32_t port);
    // VM_Startup.
    void (*vmStartup)();
    // Com_MatchPattern, case-insensitive: '*' and '?' globbing.
    bool (*matchPattern)(const char* pattern, const char* name);
    // Info_SetValueForKey (capacity 1024) or Info_SetValueInBigString (8192).
    void (*infoSetValue)(char* info, std::int32_t capacity, const char* key, const char* value);

    // Server.
    // SV_InitSubsystem.
    void (*serverInit)();
    // SV_AdvanceFrame: one server frame of msec.
    void (*serverFrame)(std::int32_t msec);
    // SV_StopServer: stops a running map, telling the clients why.
    void (*serverStop)(const char* message);
    // SV_GameHandlesCommand: offers the current command to the server game.
    bool (*serverGameCommand)();
    // SV_PacketEvent: a received datagram and its sender. The handler reads and may rewrite msg in place, in
    // its buffer of MAX_MSGLEN bytes.
    void (*serverPacket)(const peeraddr_t& from, bitmsg_t* msg);

    // Client.
    // CL_InitializeClient.
    void (*clientInit)();
    // CL_StartClientSubsystems: renderer, sound, user interface.
    void (*clientStartSubsystems)();
    // CL_RunClientFrame: one client frame (sound and screen too).
    void (*clientFrame)(std::int32_t msec);
    // CL_DropConnection.
    void (*clientDropConnection)(std::int32_t quiet);
    // CL_ClearLevelMemory.
    void (*clientClearLevelMemory)();
    // CL_BeginLocalServerLoad, then CL_StopAllSubsystems(0): a listen server starts a map.
    void (*clientBeginLocalServerLoad)();
    // CL_Shutdown.
    void (*clientShutdown)();
    // CL_HandlePacketEvent: the same for the client.
    void (*clientPacket)(const peeraddr_t& from, bitmsg_t* msg);
    // CL_HandleKeyEvent.
    void (*keyEvent)(std::int32_t key, std::int32_t down, std::int32_t time);
    // CL_HandleCharEvent.
    void (*charEvent)(std::int32_t character);
    // CL_HandleMouseDelta.
    void (*mouseEvent)(std::int32_t dx, std::int32_t dy, std::int32_t time);
    // CL_JoystickEvent.
    void (*joystickEvent)(std::int32_t axis, std::int32_t position, std::int32_t time);
    // CL_CGameConsoleCommand: offers the current command to the client game.
    bool (*cgameCommand)();
    // CL_UIConsoleCommand: offers the current command to the user interface.
    bool (*uiCommand)();
    // CL_PassCommandToServer; default: "Unknown command".
    void (*forwardToServer)();
    // Con_PrintToBuffer: the client console.
    void (*consolePrint)(const char* text);
    // Key_RegisterBindCommands.
    void (*registerBindCommands)();
    // Key_SaveBindings; default: "unbindall" alone.
    void (*saveBindings)(std::int32_t handle);

    // NET_TakeLoopbackPacket: the next waiting packet of a side's loopback queue into msg, and its sender; 1
    // when one was taken.
    int (*nextLoopbackPacket)(netside_t side, peeraddr_t* from, bitmsg_t* msg);

    // Collision model.
    // CM_ReleaseWorld.
    void (*releaseWorld)();
    // The trace counters (traces, brush traces, patch traces, point-contents queries), then cleared.
    void (*takeTraceCounters)(std::int32_t counters[4]);
};

// The table the core calls through; starts with the defaults.
extern coreHooks_t coreHooks;
// The table of defaults, which the program starts from when it fills the table.
coreHooks_t Com_DefaultHooks();
