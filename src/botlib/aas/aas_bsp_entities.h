// The map's entity definitions, parsed from the server's entity text at every map load, and their key lookups
// (navigation slots 10-14).
#pragma once

#include <cstdint>

#include "core/common/mathlib.h"

// Entities are numbered from 1 in text order; at most this many slots, the placeholder 0 included.
inline constexpr std::int32_t MAX_BSPENTITIES = 2048;

// Replaces the table from the host's entity text; always 0.
std::int32_t AAS_LoadBspEntities();
void AAS_FreeBspEntities();
// The entity after ent (0 starts the walk), 0 at the end.
std::int32_t AAS_BspEntityAfter(std::int32_t ent);
// 1 and the value cut to size - 1 characters; 0 and "" when the key is missing. size <= 0 writes nothing.
std::int32_t AAS_BspEntityKeyString(std::int32_t ent, const char* key, char* value, std::int32_t size);
// 1 and up to three numbers (missing ones 0); 0 and the zero vector when the key is missing.
std::int32_t AAS_BspEntityKeyVector(std::int32_t ent, const char* key, float3_t* v);
std::int32_t AAS_BspEntityKeyFloat(std::int32_t ent, const char* key, float* value);
std::int32_t AAS_BspEntityKeyInt(std::int32_t ent, const char* key, std::int32_t* value);
