// The entities the game reports every frame, and the links of their boxes into the areas they touch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "botlib/aas/aas_world.h"
#include "botlib/botlib.h"

// What the library knows of one entity (140 bytes, handed to the game).
struct aas_entity_record_t {
    std::int32_t valid; // 1 once updated in the current frame
    std::int32_t type;
    std::int32_t flags;
    float ltime;       // library time of the last update, seconds
    float update_time; // seconds between the last two updates
    std::int32_t number;
    float3_t origin;
    float3_t angles;
    float3_t old_origin;
    float3_t lastvisorigin; // the origin held before the last update
    float3_t mins;
    float3_t maxs;
    std::int32_t groundent;
    std::int32_t solid;
    std::int32_t modelindex;
    std::int32_t extra[8]; // as the game sent them; extra[5] is the weapon
};
static_assert(sizeof(aas_entity_record_t) == AAS_ENTITY_RECORD_BYTES);
static_assert(offsetof(aas_entity_record_t, origin) == 24 && offsetof(aas_entity_record_t, groundent) == 96);

// One entity in one area: a member of the area's entity list and of the entity's area list, newest first.
struct aas_area_link_t {
    std::int32_t entnum;
    std::int32_t areanum;
    aas_area_link_t* next_ent;
    aas_area_link_t* prev_ent;
    aas_area_link_t* next_area;
    aas_area_link_t* prev_area;
};

// Plane sides of a box.
inline constexpr std::int32_t BOXSIDE_FRONT = 1;
inline constexpr std::int32_t BOXSIDE_BACK = 2;

// The entity table of maxentities records, all invalid with their own numbers; false when memory ran out.
bool AAS_AllocEntityTable(std::int32_t maxentities);
void AAS_FreeEntityTable();

// Takes the game's state of entity ent (0 .. maxentities - 1) and relinks its box when it moved or changed;
// null unlinks it. 0, or BOTERR_AASNOTLOADED with no world loaded.
std::int32_t AAS_UpdateEntity(std::int32_t ent, const bot_entity_update_t* state);
// Copies the record of an entity (zeros before the world is ready or for a bad number).
void AAS_EntityInfo(std::int32_t entnum, aas_entity_record_t* info);
std::int32_t AAS_EntityType(std::int32_t entnum);
std::int32_t AAS_EntityModelindex(std::int32_t entnum);
// The model index; 0 before the world is ready.
std::int32_t AAS_EntityModelNum(std::int32_t entnum);
// The next valid entity after entnum (negative starts at 0); 0 when none.
std::int32_t AAS_NextValidEntity(std::int32_t entnum);
// 1 and the origin of the first mover (entity type 4) of the model, valid or not; 0 when there is none.
std::int32_t AAS_MoverOriginByModel(std::int32_t modelnum, float3_t* origin);

// Links the absolute box into every area it touches for entity entnum; the new area list, which holds the
// areas found so far when the link heap or the tree walk ran out.
aas_area_link_t* AAS_LinkEntity(const float3_t& absmins, const float3_t& absmaxs, std::int32_t entnum);
// The same for the box grown by the presence kind's box.
aas_area_link_t* AAS_LinkEntityForPresence(const float3_t& absmins, const float3_t& absmaxs, std::int32_t entnum,
                                           std::int32_t presencetype);
// The entities linked into an area, newest first (chained through next_ent); null for a bad area.
const aas_area_link_t* AAS_AreaEntities(std::int32_t areanum);
// Returns every link of an area list to the heap.
void AAS_ReleaseAreaLinks(aas_area_link_t* areas);
// The areas an absolute box touches, at most maxareas of them; 0 for null arguments.
std::int32_t AAS_AreasTouchingBox(const float3_t* absmins, const float3_t* absmaxs, std::int32_t* areas,
                                  std::int32_t maxareas);
// BOXSIDE_FRONT when some corner is on or in front of the plane, BOXSIDE_BACK when some corner is behind it.
std::int32_t AAS_BoxPlaneSide(const float3_t& absmins, const float3_t& absmaxs, const aas_plane_t& plane);

// Frame step: releases the links of entities not updated since the last one, then marks every entity invalid.
void AAS_UnlinkStaleEntities();
void AAS_InvalidateAllEntities();
// Map load: forgets every entity's links before the heap is chained again.
void AAS_ClearEntityLinks();
// Allocates the link heap ("max_aaslinks" records) once and chains every record free; false without memory.
bool AAS_BuildLinkHeap();
void AAS_FreeLinkHeap();
// One empty entity list per area of the loaded world; false without memory.
bool AAS_BuildAreaLinkTable();
void AAS_FreeAreaLinkTable();
