// The records that the engine shares with the game modules, which read and write them in their own memory.
// Every field is one 32-bit word (inputcmd_t packs its last four bytes); the word order is the module
// interface and, through the delta tables, the order of the wire.
#pragma once

#include <cstddef>
#include <cstdint>

// A moving value: base and velocity under one of the game's trajectory kinds.
struct trajectory_t {
    std::int32_t trType;
    std::int32_t trTime;     // milliseconds
    std::int32_t trDuration; // milliseconds
    float trBase[3];
    float trDelta[3];
};
static_assert(sizeof(trajectory_t) == 36);

inline constexpr int ENTITYNUM_NONE = 1023; // `number` of no entity
inline constexpr int MAX_GENTITIES = 1024;

// The networked state of one entity, 54 words.
struct entstate_t {
    std::int32_t number; // 0..1023; 1023 none
    std::int32_t eType;
    std::int32_t eFlags;
    trajectory_t pos;
    trajectory_t apos;
    std::int32_t time;
    std::int32_t time2;
    float origin[3];
    float origin2[3];
    float angles[3];
    float angles2[3];
    std::int32_t otherEntityNum;
    std::int32_t otherEntityNum2;
    std::int32_t groundEntityNum;
    std::int32_t loopSound;
    std::int32_t mSoundSet;
    std::int32_t modelindex;
    std::int32_t modelindex2;
    std::int32_t clientNum;
    std::int32_t frame;
    std::int32_t solid;
    std::int32_t event;
    std::int32_t eventParm; // an integer that the wire codes as a float
    std::int32_t generic1;
    std::int32_t gametypeitems;
    std::int32_t weapon;
    std::int32_t legsAnim;
    std::int32_t torsoAnim;
    std::int32_t torsoTimer;
    std::int32_t leanOffset;
};
static_assert(sizeof(entstate_t) == 216);
static_assert(offsetof(entstate_t, pos) == 12 && offsetof(entstate_t, apos) == 48);
static_assert(offsetof(entstate_t, origin) == 92 && offsetof(entstate_t, angles2) == 128);
static_assert(offsetof(entstate_t, otherEntityNum) == 140 && offsetof(entstate_t, eventParm) == 184);
static_assert(offsetof(entstate_t, leanOffset) == 212);

inline constexpr int MAX_STATS = 16;
inline constexpr int MAX_PERSISTANT = 16;
inline constexpr int MAX_AMMO = 16;
inline constexpr int MAX_WEAPONS = 32;
inline constexpr int MAX_PS_EVENTS = 4;

// The networked state of one player, 217 words. `ping` and the `unsent*` words never travel: a receiver
// keeps what its base record holds there.
struct plstate_t {
    std::int32_t commandTime; // milliseconds
    std::int32_t pm_type;
    std::int32_t bobCycle;
    std::int32_t pm_flags;
    std::int32_t pm_debounce;
    std::int32_t pm_time;
    float origin[3];
    float velocity[3];
    std::int32_t weaponTime;
    std::int32_t weaponFireBurstCount;
    std::int32_t weaponAnimId;
    std::int32_t weaponAnimIdChoice;
    std::int32_t weaponAnimTime;
    std::int32_t weaponCallbackTime;
    std::int32_t weaponCallbackStep;
    std::int32_t gravity;
    std::int32_t speed;
    std::int32_t delta_angles[3];
    std::int32_t groundEntityNum;
    std::int32_t legsAnim;
    std::int32_t torsoTimer;
    std::int32_t torsoAnim;
    std::int32_t movementDir;
    std::int32_t eFlags;
    std::int32_t eventSequence;
    std::int32_t events[MAX_PS_EVENTS];
    std::int32_t eventParms[MAX_PS_EVENTS];
    std::int32_t externalEvent;
    std::int32_t externalEventParm;
    std::int32_t ping; // milliseconds, the server's measure of the client's round trip; not sent
    std::int32_t clientNum;
    std::int32_t weapon;
    std::int32_t weaponstate;
    float viewangles[3];
    std::int32_t viewheight;
    std::int32_t damageEvent;
    std::int32_t damageYaw;
    std::int32_t damagePitch;
    std::int32_t damageCount;
    std::int32_t unsentB[2];
    std::int32_t stats[MAX_STATS];
    std::int32_t persistant[MAX_PERSISTANT];
    std::int32_t ammo[MAX_AMMO];
    std::int32_t clip[MAX_WEAPONS];
    std::int32_t altclip[MAX_WEAPONS];
    std::int32_t firemode[MAX_WEAPONS];
    std::int32_t generic1;
    std::int32_t loopSound;
    std::int32_t inaccuracy;
    std::int32_t inaccuracyTime;
    std::int32_t kickPitch;
    std::int32_t unsentC[7];
    std::int32_t zoomTime;
    std::int32_t zoomFov;
    std::int32_t ladder;
    std::int32_t leanTime;
    std::int32_t grenadeTimer;
    std::int32_t respawnTimer;
};
static_assert(sizeof(plstate_t) == 868);
static_assert(offsetof(plstate_t, origin) == 24 && offsetof(plstate_t, delta_angles) == 84);
static_assert(offsetof(plstate_t, events) == 124 && offsetof(plstate_t, ping) == 164);
static_assert(offsetof(plstate_t, viewangles) == 180 && offsetof(plstate_t, unsentB) == 212);
static_assert(offsetof(plstate_t, stats) == 220 && offsetof(plstate_t, clip) == 412);
static_assert(offsetof(plstate_t, firemode) == 668 && offsetof(plstate_t, unsentC) == 816);
static_assert(offsetof(plstate_t, respawnTimer) == 864);

// One frame of a player's input.
struct inputcmd_t {
    std::int32_t serverTime; // milliseconds
    std::int32_t angles[3];  // 16 bits travel
    std::int32_t buttons;    // 16 bits travel
    std::uint8_t weapon;
    std::int8_t forwardmove;
    std::int8_t rightmove;
    std::int8_t upmove;
};
static_assert(sizeof(inputcmd_t) == 24);
static_assert(offsetof(inputcmd_t, buttons) == 16 && offsetof(inputcmd_t, weapon) == 20);
static_assert(offsetof(inputcmd_t, upmove) == 23);
