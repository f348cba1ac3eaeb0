// The client's state of one level: user commands, view angles, mouse and joystick input, the server time.
#pragma once

#include "interfaces/game_records.h"

#include <cstdint>

inline constexpr int CMD_BACKUP = 64; // user commands kept; a power of two
inline constexpr int JOYSTICK_AXES = 6;
inline constexpr int PACKET_BACKUP = 32; // client packets remembered; a power of two

// What one client packet carried.
struct outPacket_t {
    std::int32_t packetCmdNumber;  // the newest user command when it was sent
    std::int32_t packetServerTime; // server time of its last user command, 0 when it carried none
    std::int32_t packetRealTime;   // cls.realTime when sent
};

// One level's client state; cleared at every game state and when the connection ends.
struct clientActive_t {
    std::int32_t serverTime;   // the client's estimate of the server's clock, ms
    plstate_t snapPlayerState; // the player state of the latest valid snapshot
    std::int32_t mouseDx[2];   // two accumulator sets used alternately
    std::int32_t mouseDy[2];
    std::int32_t mouseIndex; // the set being filled
    std::int32_t joystickAxis[JOYSTICK_AXES];
    std::int32_t cgameUserCmdValue;        // the weapon byte of user commands
    float cgameSensitivity;                // the client game's factor on mouse sensitivity
    inputcmd_t cmds[CMD_BACKUP];           // index = number & 63
    std::int32_t cmdNumber;                // the newest user command
    outPacket_t outPackets[PACKET_BACKUP]; // index = channel outgoing sequence & 31
    float viewangles[3];                   // degrees: pitch, yaw, roll
    std::int32_t serverId;                 // the first word of every client packet
    bool snapValid;                        // the latest snapshot can be a delta base
    std::int32_t snapMessageNum;           // its message number
};

extern clientActive_t cl;
