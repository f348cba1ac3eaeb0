// The client's state of one level: user commands, view angles, mouse and joystick input, the server time.
#pragma once

#include "core/net/protocol.h"
#include "interfaces/game_module.h"
#include "interfaces/game_records.h"

#include <cstdint>

inline constexpr int CMD_BACKUP = 64; // user commands kept; a power of two
inline constexpr int JOYSTICK_AXES = 6;
// The entity ring. A delta base may lie up to PARSE_ENTITIES_BASE_LIMIT entries back and hold up to
// MAX_GENTITIES entities, and a snapshot writes up to MAX_GENTITIES more, so the ring is large enough that no
// snapshot overwrites the base it is still reading.
inline constexpr int MAX_PARSE_ENTITIES = 4096; // a power of two
inline constexpr int PARSE_ENTITIES_BASE_LIMIT = 1920;

// One snapshot as the client keeps it.
struct clientSnapshot_t {
    bool valid;              // completely rebuilt: its delta base was available
    std::int32_t snapFlags;  // the snapshot's flag byte
    std::int32_t serverTime; // ms
    std::int32_t messageNum; // the server message that carried it
    std::int32_t deltaNum;   // the message of its delta base, -1 without one
    std::int32_t ping;       // ms; 999 when no sent packet matched
    std::uint8_t areamask[MAX_AREA_MASK_BYTES];
    plstate_t ps;
    std::int32_t numEntities;
    std::int32_t parseEntitiesNum; // its first entity in cl.parseEntities (masked on use)
    std::int32_t serverCommandNum; // the server command sequence when it arrived
};

// The configstrings of a level: offsets into one text block, 0 naming the empty text at its start.
struct configStringBlock_t {
    std::int32_t stringOffsets[MAX_CONFIGSTRINGS];
    char stringData[MAX_GAMESTATE_CHARS];
    std::int32_t dataCount; // bytes used, at least 1
};

// What one client packet carried.
struct outPacket_t {
    std::int32_t packetCmdNumber;  // the newest user command when it was sent
    std::int32_t packetServerTime; // server time of its last user command, 0 when it carried none
    std::int32_t packetRealTime;   // cls.realTime when sent
};

// One level's client state; cleared at every game state and when the connection ends.
struct clientActive_t {
    std::int32_t timeoutCount;       // consecutive frames past cl_timeout
    std::int32_t serverTime;         // the client's estimate of the server's clock, ms
    std::int32_t oldServerTime;      // the previous serverTime: the clock never runs backwards
    std::int32_t oldFrameServerTime; // the snapshot server time of the previous frame
    std::int32_t serverTimeDelta;    // serverTime - realTime that the snapshots call for, ms
    bool extrapolatedSnapshot;       // the clock ran to within 5 ms of the latest snapshot
    std::int32_t timeDemoFrames;     // frames drawn in a timed demo
    std::int32_t timeDemoStart;      // platform ms of the timed demo's first frame
    std::int32_t timeDemoBaseTime;   // the first snapshot's server time
    clientSnapshot_t snap;           // the latest valid snapshot
    bool newSnapshots;               // set when a valid snapshot arrives
    configStringBlock_t gameState;
    std::int32_t parseEntitiesNum; // running index into parseEntities
    std::int32_t mouseDx[2];       // two accumulator sets used alternately
    std::int32_t mouseDy[2];
    std::int32_t mouseIndex; // the set being filled
    std::int32_t joystickAxis[JOYSTICK_AXES];
    std::int32_t cgameUserCmdValue;               // the weapon byte of user commands
    float cgameSensitivity;                       // the client game's factor on mouse sensitivity
    inputcmd_t cmds[CMD_BACKUP];                  // index = number & 63
    std::int32_t cmdNumber;                       // the newest user command
    outPacket_t outPackets[PACKET_BACKUP];        // index = channel outgoing sequence & 31
    float viewangles[3];                          // degrees: pitch, yaw, roll
    std::int32_t serverId;                        // the first word of every client packet
    clientSnapshot_t snapshots[PACKET_BACKUP];    // index = message number & 31
    entstate_t entityBaselines[MAX_GENTITIES];    // from the game state
    entstate_t parseEntities[MAX_PARSE_ENTITIES]; // index = number & (MAX_PARSE_ENTITIES - 1)
};

extern clientActive_t cl;
