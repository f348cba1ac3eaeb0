// What the engine core calls outside itself. The core sits below the server, the client, the collision model and
// the platform's event source, and some core services it uses (random numbers, the file system's start-up, the
// string package, the network channel, the virtual machine) are linked in by the program, not by this library.
// So the core calls them through this one table: every entry has a harmless default, src/app fills in the real
// functions, and tests fill in fakes. Entries are never null.
#pragma once

#include "core/common/events.h"

#include <cstdint>

struct CoreHooks {
    // Platform.
    systemEvent_t (*nextPlatformEvent)(); // the next platform event; default: empty, at timeMsec
    std::int32_t (*timeMsec)();           // the engine clock, ms; default: Sys_TimeMsec
    std::int32_t (*rawTimeMsec)();        // the raw millisecond timer; default: Sys_TimeMsec
    void (*platformInit)();               // platform start-up, once the core's variables exist
    void (*showConsole)(std::int32_t visibility, bool quitOnClose); // the platform console window
    [[noreturn]] void (*shutdownAndExit)();                         // frees memory, exits with code 0

    // Core services linked in by the program.
    void (*zoneSetup)();                             // the zone's counters and commands
    void (*hunkStartupClear)();                      // level memory cleared once at start-up
    void (*setRandomSeed)(std::int32_t seed);        // the shared random generator
    float (*unitRandomFromSeed)(std::int32_t* seed); // [0, 1) from a caller's own seed; default: 0.5
    void (*stringPackagesInit)();                    // the localised string packages
    void (*fsFirstInit)();                           // the file system at program launch
    bool (*fsIsReady)();                             // true once a search path exists; default: true
    void (*fsForceFlush)(std::int32_t handle);       // makes a handle unbuffered
    void (*fsTeardown)();                            // the file system down, every handle closed
    void (*fsClearServerPacks)();                    // empties the pure-server pack lists
    void (*netchanStartup)(std::int32_t port);       // the network channel, with a port word
    void (*vmStartup)();                             // the virtual machine
    // Wildcard match of a name (case-insensitive); default: '*' and '?' globbing.
    bool (*matchPattern)(const char* pattern, const char* name);
    // Sets a pair in an info string of the given capacity (1024 normal, 8192 big); default: does nothing.
    void (*infoSetValue)(char* info, std::int32_t capacity, const char* key, const char* value);

    // Server.
    void (*serverInit)();                    // the server subsystem's variables and commands
    void (*serverFrame)(std::int32_t msec);  // one server frame
    void (*serverStop)(const char* message); // stops a running map, telling the clients why
    bool (*serverGameCommand)();             // offers the current command to the server game
    // A received datagram for the server: the 20-byte sender address and the payload.
    void (*serverPacket)(const std::uint8_t* address, const std::uint8_t* payload, std::int32_t length);

    // Client.
    void (*clientInit)();                   // the client subsystem
    void (*clientStartSubsystems)();        // renderer, sound and user interface
    void (*clientFrame)(std::int32_t msec); // one client frame (sound and screen included)
    void (*clientDropConnection)(std::int32_t quiet);
    void (*clientClearLevelMemory)();
    void (*clientShutdown)();
    void (*clientPacket)(const std::uint8_t* address, const std::uint8_t* payload, std::int32_t length);
    void (*keyEvent)(std::int32_t key, std::int32_t down, std::int32_t time);
    void (*charEvent)(std::int32_t character);
    void (*mouseEvent)(std::int32_t dx, std::int32_t dy, std::int32_t time);
    void (*joystickEvent)(std::int32_t axis, std::int32_t position, std::int32_t time);
    bool (*cgameCommand)();                    // offers the current command to the client game
    bool (*uiCommand)();                       // offers the current command to the user interface
    void (*forwardToServer)();                 // sends the current command to the connected server
    void (*consolePrint)(const char* text);    // the client console
    void (*registerBindCommands)();            // bind, unbind, ...
    void (*saveBindings)(std::int32_t handle); // "unbindall" and one bind line per bound key

    // Loopback queues: the next waiting packet of a side (0 client, 1 server) copied out, its length, or -1 when
    // none waits. The address is 20 bytes; the payload holds at most capacity bytes.
    std::int32_t (*nextLoopbackPacket)(std::int32_t side, std::uint8_t* address, std::uint8_t* payload,
                                       std::int32_t capacity);

    // Collision model.
    void (*releaseWorld)();
    // The trace counters (traces, brush traces, patch traces, point-contents queries), then cleared.
    void (*takeTraceCounters)(std::int32_t counters[4]);
};

// The table the core calls through; starts with the defaults.
extern CoreHooks coreHooks;
// The table of defaults, to restore after a test.
CoreHooks Com_DefaultHooks();
