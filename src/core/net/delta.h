// Delta compression of the records that cross the network every frame: entities and player states against
// a base the receiver holds, input commands keyed by the connection.
#pragma once

#include "interfaces/game_records.h"

#include <cstdint>

struct bitmsg_t;

// One row of a delta table: the field's name (for traces), the offset of its 32-bit word, and its coding:
// 0 a float, n an unsigned n-bit integer, -n a signed one. A table's order is the order of transmission.
struct deltafield_t {
    const char* name;
    std::int32_t offset;
    std::int32_t bits;
};

inline constexpr int ENTITY_DELTA_FIELDS = 53;
inline constexpr int PLAYER_DELTA_FIELDS = 63;
extern const deltafield_t entityDeltaFields[ENTITY_DELTA_FIELDS];
extern const deltafield_t playerDeltaFields[PLAYER_DELTA_FIELDS];

// Writes `to` against `from`. A null `to` removes `from`'s entity; an unchanged entity is written only with
// `force`. A `to` number outside 0..1023 is fatal.
void MSG_WriteDeltaEntity(bitmsg_t* msg, const entstate_t* from, const entstate_t* to, bool force);
// Reads the delta of entity `number` (already read, 10 bits) against `from` into `to`. A bad number or a
// field count above the table is a drop error.
void MSG_GetDeltaEntity(bitmsg_t* msg, const entstate_t* from, entstate_t* to, int number);
// Writes `to` against `from` (null: all zero).
void MSG_WritePlayerStateDelta(bitmsg_t* msg, const plstate_t* from, const plstate_t* to);
// Reads into `to` against `from` (null: all zero). A field count above the table is a drop error.
void MSG_GetPlayerStateDelta(bitmsg_t* msg, const plstate_t* from, plstate_t* to);
// Writes `to` against `from`, its moves scrambled with the connection's 32-bit key.
void MSG_WriteInputCmdDelta(bitmsg_t* msg, std::int32_t key, const inputcmd_t* from, const inputcmd_t* to);
// Reads into `to` against `from` with the same key.
void MSG_GetInputCmdDelta(bitmsg_t* msg, std::int32_t key, const inputcmd_t* from, inputcmd_t* to);

// What the delta readers ask of the layers above them; app fills it.
struct deltaHooks_t {
    // The name text a live server entity carries, or null when no server map is loaded.
    const char* (*entityName)(int number);
};
// The hooks in force; they start as the defaults.
extern deltaHooks_t deltaHooks;
