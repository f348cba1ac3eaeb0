/*
 * Keeps the last reported state of each entity and links entities to the areas their boxes touch.
 * An update stores the new state in the entity's slot and, when position or shape changed, drops
 * the old links and walks the world's node tree with the widened box to make new ones. The links
 * come from one fixed heap, and each lies in two lists at once, one per entity and one per area,
 * so either side can be followed. All of this state sits in a single static struct. Updates need a
 * loaded world, the slot table and the per-area heads, while the link heap decides how many links
 * can exist.
 */
#include "botlib/aas/aas_entity.h"

#include <cstring>
#include <initializer_list>

#include "botlib/aas/aas_sample.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

namespace {

// What an update returns while no navigation world is loaded.
// The world's own entity number: it stands everywhere, so linking it would only fill the heap.
constexpr std::int32_t kWorldEntity = 1022;
// Entities with any other solid value keep the box and angles already stored, since takeShape
// handles just these two.
constexpr std::int32_t kSolidBox = 2;
constexpr std::int32_t kSolidBspModel = 3;
constexpr std::int32_t kEntityTypeMover = 4;
// Nodes the tree walk may hold at once.
constexpr std::int32_t kLinkStackSize = 128;
// Largest link heap: far more than any map needs, and its size in bytes stays an int.
constexpr float kMaxLinks = 1 << 20;

// The record outlives the update that wrote it, because the next update compares against it to
// decide whether new links are needed.
struct aas_entity_slot_t {
    aas_entity_record_t info;
    aas_area_link_t* areas; // the entity's area list
};

// Owns the slot table, the link heap and the area heads, which are allocated and freed separately.
// The slots' lists, the area heads and the free chain all point into the heap, so rebuilding or
// freeing it makes the pointers kept elsewhere void.
struct aasEntities_t {
    aas_entity_slot_t* slots = nullptr;
    std::int32_t count = 0;
    aas_area_link_t* heap = nullptr;
    std::int32_t heapSize = 0;
    aas_area_link_t* freeLinks = nullptr; // chained through next_area
    std::int32_t numFreeLinks = 0;
    aas_area_link_t** areaHeads = nullptr; // one entity list per area
    std::int32_t numAreaHeads = 0;
};

aasEntities_t entities;

bool validEntity(std::int32_t entnum) {
    return entnum >= 0 && entnum < entities.count;
}

// Exact comparison without a tolerance, so even the smallest movement counts as a change and leads
// to new links.
bool differs(const float3_t& a, const float3_t& b) {
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
}

// Needed because several leaves of the tree can lead to the same area; without this check an
// entity could be listed there twice.
bool areaHoldsEntity(std::int32_t areanum, std::int32_t entnum) {
    for (const aas_area_link_t* link = entities.areaHeads[areanum]; link != nullptr; link = link->next_ent) {
        if (link->entnum == entnum) {
            return true;
        }
    }
    return false;
}

// Takes a free link into the head of both lists; false when the heap is empty.
bool addLink(std::int32_t entnum, std::int32_t areanum, aas_area_link_t*& list) {
    // While a link is free, next_area is the free chain, so the chain's head must move on before
    // that field is reused for the entity's list.
    aas_area_link_t* link = entities.freeLinks;
    if (link == nullptr) {
        if (botlibGlobals.developer != 0) {
            BotLib_Print(BLPRINT_FATAL, "empty aas link heap\n");
        }
        return false;
    }
    entities.freeLinks = link->next_area;
    --entities.numFreeLinks;
    link->entnum = entnum;
    link->areanum = areanum;
    link->prev_area = nullptr;
    link->next_area = list;
    if (list != nullptr) {
        list->prev_area = link;
    }
    list = link;
    // A reference, so that the assignment below changes the table itself. A null prev_ent marks
    // the first link of an area, which AAS_ReleaseAreaLinks relies on.
    aas_area_link_t*& head = entities.areaHeads[areanum];
    link->prev_ent = nullptr;
    link->next_ent = head;
    if (head != nullptr) {
        head->prev_ent = link;
    }
    head = link;
    return true;
}

// The slot of a valid entity number; otherwise prints the caller's message (which takes the number).
aas_entity_slot_t* slotOf(std::int32_t entnum, const char* outOfRange) {
    // The message must hold exactly one %d, as the entity number is the only argument passed with
    // it.
    if (!validEntity(entnum)) {
        BotLib_Print(BLPRINT_FATAL, outOfRange, entnum);
        return nullptr;
    }
    return &entities.slots[entnum];
}

// The box of an entity as it stands now: BSP models ask the host for their model's bounds.
bool takeShape(aas_entity_record_t& info, const bot_entity_update_t& state, bool relink) {
    // Reads solid and modelindex from the record, so the caller must have stored them already. The
    // new angles go into the record before the host is asked, because the bounds are requested for
    // those angles.
    if (info.solid == kSolidBspModel) {
        if (differs(state.angles, info.angles)) {
            info.angles = state.angles;
            relink = true;
        }
        if (botlibGlobals.services.SV_BotModelBounds != nullptr) {
            float3_t origin{};
            botlibGlobals.services.SV_BotModelBounds(info.modelindex, &info.angles, &info.mins, &info.maxs, &origin);
        }
    } else if (info.solid == kSolidBox) {
        if (differs(state.mins, info.mins) || differs(state.maxs, info.maxs)) {
            info.mins = state.mins;
            info.maxs = state.maxs;
            relink = true;
        }
        // A box is not turned by its angles, so they are stored without asking for new links.
        info.angles = state.angles;
    }
    return relink;
}

} // namespace

// The count must be set before the slots are invalidated, since that loop runs up to it. Any
// earlier table is freed first.
bool AAS_AllocEntityTable(std::int32_t maxentities) {
    AAS_FreeEntityTable();
    const auto size = static_cast<std::int32_t>(sizeof(aas_entity_slot_t)) * maxentities;
    entities.slots = static_cast<aas_entity_slot_t*>(BotMem_ZoneAllocCleared(size));
    if (entities.slots == nullptr) {
        return false;
    }
    entities.count = maxentities;
    AAS_InvalidateAllEntities();
    return true;
}

void AAS_FreeEntityTable() {
    BotMem_Free(entities.slots);
    entities.slots = nullptr;
    entities.count = 0;
}

std::int32_t AAS_UpdateEntity(std::int32_t ent, const bot_entity_update_t* state) {
    if (aasworld.loaded == 0 || entities.areaHeads == nullptr) {
        BotLib_Print(BLPRINT_MESSAGE, "AAS_UpdateEntity: not loaded\n");
        return BOTERR_AASNOTLOADED;
    }
    if (!validEntity(ent)) {
        return BOTERR_INVALIDENTITYNUMBER;
    }
    aas_entity_slot_t& slot = entities.slots[ent];
    aas_entity_record_t& info = slot.info;
    // A null state only takes the entity out of the area lists; its record, including the valid
    // mark, stays as it was.
    if (state == nullptr) {
        AAS_ReleaseAreaLinks(slot.areas);
        slot.areas = nullptr;
        return BOTERR_NONE;
    }
    // Order matters here: the elapsed time needs the old ltime, and lastvisorigin needs the origin
    // before it is replaced further down. With ltime 10.0 and a world time of 10.1, update_time
    // becomes 0.1.
    const float now = aasworld.time;
    info.update_time = now - info.ltime;
    info.type = state->type;
    info.flags = state->flags;
    info.ltime = now;
    info.lastvisorigin = info.origin;
    info.old_origin = state->old_origin;
    info.solid = state->solid;
    info.groundent = state->groundent;
    info.modelindex = state->modelindex;
    std::memcpy(info.extra, state->extra, sizeof(info.extra));
    info.number = ent;
    info.valid = 1;
    // the first frame after set-up links every entity, moved or not
    bool relink = takeShape(info, *state, aasworld.frameCount == 1);
    if (differs(state->origin, info.origin)) {
        info.origin = state->origin;
        relink = true;
    }
    // The record is up to date by now even when no new links are made.
    if (!relink || ent == kWorldEntity) {
        return BOTERR_NONE;
    }
    // The old links must go first. Otherwise the walk would find the entity already listed in
    // areas it still touches and skip them, leaving them out of the new list.
    AAS_ReleaseAreaLinks(slot.areas);
    slot.areas = AAS_LinkEntityForPresence(info.origin + info.mins, info.origin + info.maxs, ent, PRESENCEKIND_NORMAL);
    return BOTERR_NONE;
}

// The output is cleared before any check, so a caller gets an all-zero record when the world is
// not initialised or the number is out of range.
void AAS_EntityInfo(std::int32_t entnum, aas_entity_record_t* info) {
    if (info == nullptr) {
        return;
    }
    *info = aas_entity_record_t{};
    if (aasworld.initialised == 0) {
        BotLib_Print(BLPRINT_FATAL, "AAS_EntityInfo: aasworld not initialized\n");
        return;
    }
    if (const aas_entity_slot_t* slot = slotOf(entnum, "AAS_EntityInfo: entnum %d out of range\n")) {
        *info = slot->info;
    }
}

std::int32_t AAS_EntityType(std::int32_t entnum) {
    if (aasworld.initialised == 0) {
        return 0;
    }
    const aas_entity_slot_t* slot = slotOf(entnum, "AAS_EntityType: entnum %d out of range\n");
    return slot != nullptr ? slot->info.type : 0;
}

std::int32_t AAS_EntityModelindex(std::int32_t entnum) {
    const aas_entity_slot_t* slot = slotOf(entnum, "AAS_EntityModelindex: entnum %d out of range\n");
    return slot != nullptr ? slot->info.modelindex : 0;
}

// Gives the same value as AAS_EntityModelindex, but returns 0 silently while the world is not
// initialised.
std::int32_t AAS_EntityModelNum(std::int32_t entnum) {
    if (aasworld.initialised == 0) {
        return 0;
    }
    const aas_entity_slot_t* slot = slotOf(entnum, "AAS_EntityModelNum: entnum %d out of range\n");
    return slot != nullptr ? slot->info.modelindex : 0;
}

// A negative number starts the scan at slot 0, any other just after itself; 0 is returned when the
// scan runs out.
std::int32_t AAS_NextValidEntity(std::int32_t entnum) {
    if (aasworld.loaded == 0) {
        return 0;
    }
    for (std::int32_t i = entnum < 0 ? 0 : entnum + 1; i < entities.count; ++i) {
        if (entities.slots[i].info.valid != 0) {
            return i;
        }
    }
    return 0;
}

// Scans the slots in order and takes the first mover with this model. The origin is the one from
// its last update, and a null pointer merely asks whether there is one.
std::int32_t AAS_MoverOriginByModel(std::int32_t modelnum, float3_t* origin) {
    for (std::int32_t i = 0; i < entities.count; ++i) {
        const aas_entity_record_t& info = entities.slots[i].info;
        if (info.type == kEntityTypeMover && info.modelindex == modelnum) {
            if (origin != nullptr) {
                *origin = info.origin;
            }
            return 1;
        }
    }
    return 0;
}

// Tests only the corners farthest along and against the normal, which bound all the others. With
// normal (1,0,0) and dist 10, a box from x 5 to 20 gives 10 and -5, so both sides; one from 10 to
// 20 gives 10 and 0, so front only.
std::int32_t AAS_BoxPlaneSide(const float3_t& absmins, const float3_t& absmaxs, const aas_plane_t& plane) {
    float3_t far{};
    float3_t near{};
    for (int axis = 0; axis < 3; ++axis) {
        const bool positive = plane.normal[axis] >= 0.0f;
        far[axis] = positive ? absmaxs[axis] : absmins[axis];
        near[axis] = positive ? absmins[axis] : absmaxs[axis];
    }
    std::int32_t sides = 0;
    if (Vec3_Dot(plane.normal, far) - plane.dist >= 0.0f) {
        sides |= BOXSIDE_FRONT;
    }
    if (Vec3_Dot(plane.normal, near) - plane.dist < 0.0f) {
        sides |= BOXSIDE_BACK;
    }
    return sides;
}

// The caller owns the returned list and must hand it to AAS_ReleaseAreaLinks. When the heap or the
// stack runs out, the list holds the areas found so far and needs releasing just the same.
aas_area_link_t* AAS_LinkEntity(const float3_t& absmins, const float3_t& absmaxs, std::int32_t entnum) {
    if (aasworld.loaded == 0 || entities.areaHeads == nullptr) {
        BotLib_Print(BLPRINT_ERROR, "AAS_LinkEntity: aas not loaded\n");
        return nullptr;
    }
    aas_area_link_t* list = nullptr;
    if (aasworld.nodes.count <= 1) {
        return list;
    }
    std::int32_t stack[kLinkStackSize];
    std::int32_t depth = 0;
    // The walk starts at node 1, which is why a world with one node or none yields an empty list.
    // A positive child is another node, a negative one is an area (-7 means area 7), and 0 leads
    // nowhere.
    stack[depth++] = 1;
    while (depth > 0) {
        const std::int32_t child = stack[--depth];
        if (child < 0) {
            const std::int32_t areanum = -child;
            if (!areaHoldsEntity(areanum, entnum) && !addLink(entnum, areanum, list)) {
                return list;
            }
            continue;
        }
        if (child == 0) {
            continue;
        }
        const aas_node_t& node = aasworld.nodes[child];
        const std::int32_t sides = AAS_BoxPlaneSide(absmins, absmaxs, aasworld.planes[node.planenum]);
        // A box that straddles the plane has both bits set and follows both children.
        for (const std::int32_t side : {0, 1}) {
            if ((sides & (side == 0 ? BOXSIDE_FRONT : BOXSIDE_BACK)) == 0) {
                continue;
            }
            if (depth + 1 >= kLinkStackSize) {
                BotLib_Print(BLPRINT_ERROR, "AAS_LinkEntity: stack overflow\n");
                return list;
            }
            stack[depth++] = node.children[side];
        }
    }
    return list;
}

// For a presence box from -15 to 15 on an axis, an entity spanning 100 to 110 is linked as 85 to
// 125.
aas_area_link_t* AAS_LinkEntityForPresence(const float3_t& absmins, const float3_t& absmaxs, std::int32_t entnum,
                                           std::int32_t presencetype) {
    float3_t presenceMins{};
    float3_t presenceMaxs{};
    AAS_PresenceTypeBoundingBox(presencetype, &presenceMins, &presenceMaxs);
    // every origin from which a box of that presence would overlap the entity's box
    return AAS_LinkEntity(absmins - presenceMaxs, absmaxs - presenceMins, entnum);
}

// Follow the result through next_ent. It stays valid only until links are next made or released in
// that area.
const aas_area_link_t* AAS_AreaEntities(std::int32_t areanum) {
    if (areanum < 0 || areanum >= entities.numAreaHeads) {
        return nullptr;
    }
    return entities.areaHeads[areanum];
}

// Expects the head of a list, as every link from there on returns to the heap. The caller's
// pointer is stale afterwards and must be cleared or replaced.
void AAS_ReleaseAreaLinks(aas_area_link_t* areas) {
    for (aas_area_link_t* link = areas; link != nullptr;) {
        // Must be read before next_area is overwritten with the free chain.
        aas_area_link_t* next = link->next_area;
        if (link->prev_ent != nullptr) {
            link->prev_ent->next_ent = link->next_ent;
        } else {
            entities.areaHeads[link->areanum] = link->next_ent;
        }
        if (link->next_ent != nullptr) {
            link->next_ent->prev_ent = link->prev_ent;
        }
        link->next_ent = nullptr;
        link->prev_ent = nullptr;
        link->prev_area = nullptr;
        link->next_area = entities.freeLinks;
        entities.freeLinks = link;
        ++entities.numFreeLinks;
        link = next;
    }
}

// Borrows links from the shared heap, so a nearly empty heap can shorten the answer. The number -1
// matches no entity slot, and the whole list is released even when maxareas cuts the copy short.
std::int32_t AAS_AreasTouchingBox(const float3_t* absmins, const float3_t* absmaxs, std::int32_t* areas,
                                  std::int32_t maxareas) {
    if (absmins == nullptr || absmaxs == nullptr || areas == nullptr || maxareas <= 0) {
        return 0;
    }
    aas_area_link_t* list = AAS_LinkEntity(*absmins, *absmaxs, -1);
    std::int32_t count = 0;
    for (const aas_area_link_t* link = list; link != nullptr && count < maxareas; link = link->next_area) {
        areas[count++] = link->areanum;
    }
    AAS_ReleaseAreaLinks(list);
    return count;
}

// Works together with AAS_InvalidateAllEntities: after all marks are cleared, each update sets its
// entity's mark again, and entities still unmarked lose their links here.
void AAS_UnlinkStaleEntities() {
    for (std::int32_t i = 0; i < entities.count; ++i) {
        aas_entity_slot_t& slot = entities.slots[i];
        if (slot.info.valid == 0) {
            AAS_ReleaseAreaLinks(slot.areas);
            slot.areas = nullptr;
        }
    }
}

void AAS_InvalidateAllEntities() {
    for (std::int32_t i = 0; i < entities.count; ++i) {
        entities.slots[i].info.valid = 0;
        entities.slots[i].info.number = i;
    }
}

// Forgets the lists without returning their links, which suits a heap that is rebuilt as a whole;
// elsewhere those links would be lost to the free chain.
void AAS_ClearEntityLinks() {
    for (std::int32_t i = 0; i < entities.count; ++i) {
        entities.slots[i].areas = nullptr;
    }
}

bool AAS_BuildLinkHeap() {
    // The variable is read only when no heap exists. Later calls keep the size and merely rechain
    // the links, so a new value takes effect after AAS_FreeLinkHeap.
    if (entities.heap == nullptr) {
        const float wanted = BotLibVar_ValueDefault("max_aaslinks", "6144");
        const auto size = static_cast<std::int32_t>(wanted <= 0.0f ? 0.0f : wanted < kMaxLinks ? wanted : kMaxLinks);
        if (size == 0) {
            return true; // every link then finds the heap empty
        }
        entities.heap = static_cast<aas_area_link_t*>(
            BotMem_ZoneAllocCleared(size * static_cast<std::int32_t>(sizeof(aas_area_link_t))));
        if (entities.heap == nullptr) {
            return false;
        }
        entities.heapSize = size;
    }
    entities.freeLinks = nullptr;
    // Chained from the last link down, so that links are handed out from index 0 upwards. Every
    // link becomes free, including those still held in slot or area lists, so these must be reset
    // too.
    for (std::int32_t i = entities.heapSize - 1; i >= 0; --i) {
        entities.heap[i] = aas_area_link_t{};
        entities.heap[i].next_area = entities.freeLinks;
        entities.freeLinks = &entities.heap[i];
    }
    entities.numFreeLinks = entities.heapSize;
    return true;
}

void AAS_FreeLinkHeap() {
    BotMem_Free(entities.heap);
    entities.heap = nullptr;
    entities.heapSize = 0;
    entities.freeLinks = nullptr;
    entities.numFreeLinks = 0;
}

// Sized by the world's current area count. The new heads are all null, so no earlier link can be
// reached by area any more.
bool AAS_BuildAreaLinkTable() {
    AAS_FreeAreaLinkTable();
    const std::int32_t count = aasworld.areas.count;
    entities.areaHeads = static_cast<aas_area_link_t**>(
        BotMem_ZoneAllocCleared(count * static_cast<std::int32_t>(sizeof(aas_area_link_t*))));
    entities.numAreaHeads = entities.areaHeads != nullptr ? count : 0;
    return entities.areaHeads != nullptr;
}

void AAS_FreeAreaLinkTable() {
    BotMem_Free(static_cast<void*>(entities.areaHeads));
    entities.areaHeads = nullptr;
    entities.numAreaHeads = 0;
}
