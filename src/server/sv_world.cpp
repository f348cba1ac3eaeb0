// World sectors: a four-level tree of the linked entities, for box queries, traces and point contents.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "interfaces/renderer_api.h"

#include <algorithm>
#include <cstring>

// An inner node holds the entities that reach across or touch its split, and a leaf those that fit
// into its part. Each linked entity is therefore in exactly one list.
struct worldSector_t {
    std::int32_t axis; // 0 x, 1 y, -1 leaf
    float dist;
    worldSector_t* children[2]; // 0 above the split, 1 below
    serverEntity_t* entities;
};

namespace {
// The tree needs 1 + 2 + 4 + 8 + 16 = 31 of these for a depth of 4; a greater depth must still
// fit.
constexpr int SECTOR_STORAGE = 64;
constexpr int SECTOR_DEPTH = 4;
constexpr std::int32_t CF_SOLID = 0x1;
constexpr std::int32_t CF_BODY = 0x100;
constexpr std::int32_t CF_TRANSLUCENT_DETAIL = 0x200000;
constexpr std::int32_t PLAYER_CLIP_MASK = 0x1181;

struct worldState_t {
    worldSector_t sectors[SECTOR_STORAGE];
    // Nodes handed out so far. Zero means that no tree has been built, which SV_ListAreaEntities
    // checks.
    int used;
};
worldState_t world;

float3_t toFloat3(const float* v) {
    return {{v[0], v[1], v[2]}};
}

// Nodes are taken in order of the calls, so the root is always sectors[0]. The longer of x and y
// is halved and z is never split. A world of 4096 by 2048 is cut across x first; its halves are
// square, and a tie goes to y.
worldSector_t* buildSector(int depth, float3_t mins, float3_t maxs) {
    worldSector_t* node = &world.sectors[world.used++];
    if (depth == SECTOR_DEPTH) {
        node->axis = -1;
        node->children[0] = node->children[1] = nullptr;
        return node;
    }
    node->axis = maxs[0] - mins[0] > maxs[1] - mins[1] ? 0 : 1;
    node->dist = 0.5f * (maxs[node->axis] + mins[node->axis]);
    float3_t upperMins = mins;
    float3_t lowerMaxs = maxs;
    upperMins[node->axis] = node->dist;
    lowerMaxs[node->axis] = node->dist;
    node->children[0] = buildSector(depth + 1, upperMins, maxs);
    node->children[1] = buildSector(depth + 1, mins, lowerMaxs);
    return node;
}

// The packed solid size the client predicts against: x, down and up extents of a box.
std::int32_t packedSolid(const gameEntityHeader_t& entity) {
    // This value is kept for brush models, whose shape the client takes from the model rather than
    // from packed extents.
    if (entity.r.brushModel != 0) {
        return 0xffffff;
    }
    if ((entity.r.contents & (CF_SOLID | CF_BODY)) == 0) {
        return 0;
    }
    // Clamped before the conversion: a module's bounds may be NaN or far past an int, which no conversion survives.
    const auto clampByte = [](float v) { return !(v >= 1.0f) ? 1 : v >= 255.0f ? 255 : static_cast<int>(v); };
    // For maxs x 15, mins z -24 and maxs z 40 the bytes are 15, 24 and 72, packed as 0x48180f.
    // Adding 32 lets a top below the origin, down to -31, still be told apart. The other
    // horizontal extents are not carried, so the client sees a square box.
    const int x = clampByte(entity.r.maxs[0]);
    const int zd = clampByte(-entity.r.mins[2]);
    const int zu = clampByte(entity.r.maxs[2] + 32);
    std::int32_t packed = (zu << 16) | (zd << 8) | x;
    // A box with all three bytes at 255 would read as a brush model, so its x gives up one unit.
    if (packed == 0xffffff) {
        packed = (zu << 16) | (zd << 8) | (x - 1);
    }
    return packed;
}

void setAbsoluteBox(gameEntityHeader_t& entity) {
    entityLinkInfo_t& r = entity.r;
    const bool rotated = r.currentAngles[0] != 0 || r.currentAngles[1] != 0 || r.currentAngles[2] != 0;
    // A turned brush model gets a box around the sphere that holds it at any angle. Other entities
    // keep their plain box, because traces do not turn them either.
    if (r.brushModel != 0 && rotated) {
        const float radius = Bounds_Radius(toFloat3(r.mins), toFloat3(r.maxs));
        for (int axis = 0; axis < 3; ++axis) {
            r.absMins[axis] = r.currentOrigin[axis] - radius;
            r.absMaxs[axis] = r.currentOrigin[axis] + radius;
        }
    } else {
        for (int axis = 0; axis < 3; ++axis) {
            r.absMins[axis] = r.currentOrigin[axis] + r.mins[axis];
            r.absMaxs[axis] = r.currentOrigin[axis] + r.maxs[axis];
        }
    }
    // One unit of margin on each side, so that entities which merely touch are still found by a
    // box query.
    for (int axis = 0; axis < 3; ++axis) {
        r.absMins[axis] -= 1;
        r.absMaxs[axis] += 1;
    }
}

// Areas and clusters of the leaves the entity touches; false when it touches none.
bool recordLeaves(gameEntityHeader_t& entity, serverEntity_t& server) {
    constexpr int MAX_TOTAL_ENT_LEAFS = 128;
    int leaves[MAX_TOTAL_ENT_LEAFS];
    int lastLeaf = 0;
    const int count = CM_CollectBoxLeaves(toFloat3(entity.r.absMins), toFloat3(entity.r.absMaxs), leaves,
                                          MAX_TOTAL_ENT_LEAFS, &lastLeaf);
    if (count == 0) {
        return false;
    }
    // Up to two areas are kept. With more, areanum stays the first and areanum2 is overwritten by
    // the latest that differs from it. Both must be -1 on entry, which SV_PlaceEntity sees to.
    for (int i = 0; i < count; ++i) {
        const int area = CM_LeafArea(leaves[i]);
        if (area == -1) {
            continue;
        }
        if (server.areanum == -1) {
            server.areanum = area;
        } else if (server.areanum != area) {
            if (server.areanum2 != -1 && server.areanum2 != area && sv.state == SRV_LOADING) {
                Com_DevPrint("Object %i touching 3 areas at %f %f %f\n", entity.s.number, entity.r.absMins[0],
                             entity.r.absMins[1], entity.r.absMins[2]);
            }
            server.areanum2 = area;
        }
    }
    // The index outlives the loop on purpose: stopping short of count shows that the slots ran
    // out. Leaves without a cluster use no slot and do not count as running out.
    int i = 0;
    for (; i < count; ++i) {
        const int cluster = CM_LeafCluster(leaves[i]);
        if (cluster == -1) {
            continue;
        }
        if (server.numClusters == MAX_ENT_CLUSTERS) {
            break;
        }
        server.clusters[server.numClusters++] = cluster;
    }
    if (i != count) {
        // Ends the range of clusters that potentiallyVisible tries in place of those that were not
        // stored.
        server.lastCluster = CM_LeafCluster(lastLeaf);
    }
    return true;
}

// One query shared by the whole descent; count is both the result so far and the next free place
// in list.
struct areaQuery_t {
    float3_t mins;
    float3_t maxs;
    int* list;
    int count;
    int maxCount;
};

// Boxes that share only a face count as overlapping, since both comparisons are strict.
bool outside(const entityLinkInfo_t& r, const float3_t& mins, const float3_t& maxs) {
    for (int axis = 0; axis < 3; ++axis) {
        if (r.absMins[axis] > maxs[axis] || r.absMaxs[axis] < mins[axis]) {
            return true;
        }
    }
    return false;
}

// Recurses into the upper child and loops on into the lower one. A node's own list is searched
// before descending, since entities across the split are kept there and not in the children.
void SV_AreaEntities(const worldSector_t* node, areaQuery_t& query) {
    for (; node != nullptr;) {
        for (const serverEntity_t* entity = node->entities; entity != nullptr; entity = entity->nextInSector) {
            const gameEntityHeader_t* game = SV_GameEntityOfServerEntity(entity);
            if (game == nullptr || outside(game->r, query.mins, query.maxs)) {
                continue;
            }
            // This leaves only the current branch. The callers carry on, but meet the same test
            // before storing anything, so the list is never overrun.
            if (query.count == query.maxCount) {
                Com_DevPrint("SV_AreaEntities: MAXCOUNT\n");
                return;
            }
            query.list[query.count++] = static_cast<int>(entity - sv.svEntities);
        }
        // A leaf has no split, so its dist and axis must not be used below.
        if (node->axis == -1) {
            return;
        }
        // Strict comparisons lose nothing: SV_PlaceEntity puts a box above the split only if it
        // lies wholly past dist, so a query that ends exactly at dist cannot touch it. The same
        // holds below.
        if (query.maxs[node->axis] > node->dist) {
            SV_AreaEntities(node->children[0], query);
        }
        node = query.mins[node->axis] < node->dist ? node->children[1] : nullptr;
    }
}

// The state of one trace. The mins and maxs are the moving box around its origin, boxMins and
// boxMaxs enclose the whole sweep, and trace is the nearest hit so far, which each entity may
// replace.
struct moveClip_t {
    float3_t boxMins;
    float3_t boxMaxs;
    float3_t mins;
    float3_t maxs;
    float3_t start;
    float3_t end;
    int passEntityNum;
    std::int32_t contentMask;
    int capsule;
    std::int32_t traceFlags;
    std::int32_t lod;
    traceResult_t trace;
};

int ownerOf(const gameEntityHeader_t* entity) {
    return entity != nullptr ? entity->r.ownerNum : ENTITYNUM_NONE;
}

// Whether a trace that passes through passEntity ignores the touched entity.
bool skipForPass(const gameEntityHeader_t& touch, int touchNumber, const gameEntityHeader_t* pass, int passNumber,
                 int passOwner, std::int32_t mask) {
    if (pass == nullptr) {
        return false;
    }
    if (touchNumber == passNumber) {
        return true;
    }
    // The flag narrows what ownership excuses. An entity owned by the passing one is ignored,
    // unless it carries the flag and the mask is exactly PLAYER_CLIP_MASK; the mask is compared as
    // a whole, not bit by bit.
    const bool touchRule = (touch.r.serverFlags & SVF_OWNER_CLIP_RULE) != 0;
    const bool passRule = (pass->r.serverFlags & SVF_OWNER_CLIP_RULE) != 0;
    if (touch.r.ownerNum == passNumber && (!touchRule || mask != PLAYER_CLIP_MASK)) {
        return true;
    }
    // Two entities with the same owner ignore each other when neither carries the flag.
    if (passOwner != -1 && touch.r.ownerNum == passOwner && !touchRule && !passRule) {
        return true;
    }
    // Reached with a shared owner only if one side has the flag. For this entity type the flag of
    // the passing entity does not matter, only that of the touched one.
    return touch.s.eType == ET_OWNER_SHARED && !touchRule && passOwner != -1 && touch.r.ownerNum == passOwner;
}

// A dedicated server loads no renderer, so it has no models to test; its traces stop at the boxes.
bool modelSystemPresent() {
    return svRendererHooks.table() != nullptr && Cvar_IntegerOf("dedicated") == 0;
}

// The model-system hit test of the entity that now stops the trace: its box only bounds its model, so the
// trace stops there only where the model itself is hit; otherwise it goes on as before the entity.
void SV_ClipToModel(moveClip_t& clip, const gameEntityHeader_t& entity, int number, const traceResult_t& before) {
    // Without a model to ask, the hit on the box stands.
    if (entity.r.modelInstance == 0 || !modelSystemPresent()) {
        return;
    }
    // Such an entity is tested against its model only when the trace asks for it; otherwise its
    // box counts.
    if ((clip.traceFlags & TRACE_MODEL_FLAGGED) == 0 && (entity.s.eFlags & EF_MODEL_HIT_OPTIONAL) != 0) {
        return;
    }
    // The model test sweeps a sphere rather than a box: half the x width, so 15 for a box from -15
    // to 15 and 0 for a point, unless the trace asks for at least 1.
    float radius = 0.5f * (clip.maxs[0] - clip.mins[0]);
    if ((clip.traceFlags & TRACE_MIN_RADIUS) != 0) {
        radius = std::max(radius, 1.0f);
    }
    // Models turn about the vertical axis only; a client's facing is its entity state's.
    const float yaw = number < MAX_CLIENTS ? entity.s.apos.trBase[1] : entity.r.currentAngles[1];
    const float3_t angles{{0, yaw, 0}};
    modelHitRecord_t records[MODEL_HIT_RECORDS] = {};
    // Zero is a valid entity number, so cleared records would look like hits on entity 0.
    for (modelHitRecord_t& record : records) {
        record.entityNum = -1;
    }
    SV_ModelCollision(records, entity.r.modelInstance, angles, toFloat3(entity.r.currentOrigin), sv.time, number,
                      clip.start, clip.end, entity.r.modelScale, clip.lod, radius);
    // The first record for this entity decides. It moves the end point and normal from the box to
    // the model, and puts the hit location into surfaceFlags if the trace asked for it.
    for (const modelHitRecord_t& record : records) {
        if (record.entityNum == number) {
            clip.trace.endPos = toFloat3(record.point);
            clip.trace.plane.normal = toFloat3(record.normal);
            if ((clip.traceFlags & TRACE_HIT_LOCATION) != 0) {
                clip.trace.surfaceFlags = record.location;
            }
            return;
        }
    }
    // The model was missed. The whole earlier result comes back, including its solid flags, so
    // that entities behind this one can still be hit.
    clip.trace = before;
}

void SV_ClipToEntities(moveClip_t& clip) {
    int touchList[MAX_GENTITIES];
    const int count = SV_ListAreaEntities(clip.boxMins, clip.boxMaxs, touchList, MAX_GENTITIES);
    const gameEntityHeader_t* pass =
        clip.passEntityNum != ENTITYNUM_NONE ? SV_GameEntityByNum(clip.passEntityNum) : nullptr;
    // Stays -1 when the passing entity has no owner; otherwise two unowned entities would seem to
    // share ENTITYNUM_NONE as their owner.
    int passOwner = -1;
    if (pass != nullptr && ownerOf(pass) != ENTITYNUM_NONE) {
        passOwner = ownerOf(pass);
    }
    // Once the trace is solid all the way no other entity can change the outcome, so the loop
    // ends.
    for (int i = 0; i < count && clip.trace.allSolid == 0; ++i) {
        const gameEntityHeader_t* touch = SV_GameEntityByNum(touchList[i]);
        if (touch == nullptr ||
            skipForPass(*touch, touchList[i], pass, clip.passEntityNum, passOwner, clip.contentMask)) {
            continue;
        }
        if ((touch->r.contents & clip.contentMask) == 0) {
            continue;
        }
        // Contents with this bit do not stop a trace made with exactly the player mask. A value
        // with its top bit set is negative and does not get this exemption.
        if (clip.contentMask == PLAYER_CLIP_MASK && touch->r.contents > 0 &&
            (touch->r.contents & CF_TRANSLUCENT_DETAIL) != 0) {
            continue;
        }
        const cmHandle_t model = SV_EntityClipHandle(touch);
        const float3_t angles = touch->r.brushModel != 0 ? toFloat3(touch->r.currentAngles) : float3_t{};
        traceResult_t trace{};
        CM_TraceBoxTransformed(&trace, clip.start, clip.end, &clip.mins, &clip.maxs, model, clip.contentMask,
                               toFloat3(touch->r.currentOrigin), angles, clip.capsule);
        // Copied before this entity changes anything, so that SV_ClipToModel can undo all of it,
        // the solid flags included.
        const traceResult_t before = clip.trace;
        // Solid at the start is the running result's to report, with the entity that holds the start.
        if (trace.allSolid != 0) {
            clip.trace.allSolid = 1;
            clip.trace.entityNum = touchList[i];
        } else if (trace.startSolid != 0) {
            clip.trace.startSolid = 1;
            clip.trace.entityNum = touchList[i];
        }
        // Only a strictly nearer hit replaces the result, so at equal fractions the world or the
        // earlier entity keeps it. The copy would lose a startSolid found earlier, hence the merge
        // after it.
        if (trace.fraction < clip.trace.fraction) {
            const std::int32_t startSolid = clip.trace.startSolid;
            clip.trace = trace;
            clip.trace.entityNum = touchList[i];
            clip.trace.startSolid |= startSolid;
        }
        // The model is asked only when this entity holds the result, whether by the nearest hit or
        // by a solid start.
        if ((clip.traceFlags & TRACE_MODEL_HIT) != 0 && clip.trace.entityNum == touchList[i]) {
            SV_ClipToModel(clip, *touch, touchList[i], before);
        }
    }
}
} // namespace

// Takes its size from inline model 0, so the map must be loaded first. It empties the sector lists
// but does not touch the sector pointers that the entities hold.
void SV_ResetWorldSectors() {
    std::memset(&world, 0, sizeof(world));
    float3_t mins;
    float3_t maxs;
    CM_ModelExtents(CM_InlineModel(0), &mins, &maxs);
    buildSector(0, mins, maxs);
}

void SV_UnlinkEntity(gameEntityHeader_t* entity) {
    serverEntity_t* server = SV_SvEntityForGentity(entity);
    // Cleared before the early return, so an entity that is in no sector also ends up unlinked.
    entity->r.linked = 0;
    worldSector_t* node = server->sector;
    if (node == nullptr) {
        return;
    }
    server->sector = nullptr;
    // Walks the addresses of the links rather than the entities, so removing the first one needs
    // no special case.
    for (serverEntity_t** link = &node->entities; *link != nullptr; link = &(*link)->nextInSector) {
        if (*link == server) {
            *link = server->nextInSector;
            server->nextInSector = nullptr;
            return;
        }
    }
    Com_Print("WARNING: SV_UnlinkEntity: not found in worldSector\n");
}

// Links an entity at its current place. The order matters: it leaves its old sector first, then
// gets its absolute box, which both the leaf search and the descent read. It must be called again
// after a move, or queries go on using the old box.
void SV_PlaceEntity(gameEntityHeader_t* entity) {
    serverEntity_t* server = SV_SvEntityForGentity(entity);
    if (server->sector != nullptr) {
        SV_UnlinkEntity(entity);
    }
    entity->s.solid = packedSolid(*entity);
    setAbsoluteBox(*entity);
    // recordLeaves appends clusters and takes -1 as an unset area, so the values of the last
    // placement have to go.
    server->numClusters = 0;
    server->lastCluster = 0;
    server->areanum = -1;
    server->areanum2 = -1;
    // The box touches no leaf, so the entity stays out of the tree and box queries do not find it.
    if (!recordLeaves(*entity, *server)) {
        return;
    }
    entity->r.linkCount++;
    worldSector_t* node = &world.sectors[0];
    // Goes down while the box lies wholly on one side. With a split at x = 0, a box from 10 to 40
    // goes to the upper child, while one from -5 to 20 stays at this node.
    while (node->axis != -1) {
        if (entity->r.absMins[node->axis] > node->dist) {
            node = node->children[0];
        } else if (entity->r.absMaxs[node->axis] < node->dist) {
            node = node->children[1];
        } else {
            break;
        }
    }
    server->sector = node;
    server->nextInSector = node->entities;
    node->entities = server;
    entity->r.linked = 1;
}

int SV_ListAreaEntities(const float3_t& mins, const float3_t& maxs, int* list, int maxCount) {
    if (list == nullptr || maxCount <= 0 || world.used == 0) {
        return 0;
    }
    areaQuery_t query{mins, maxs, list, 0, maxCount};
    SV_AreaEntities(&world.sectors[0], query);
    return query.count;
}

// A brush model is found by its modelindex; anything else gets a temporary box, or a capsule if
// flagged, made from its current bounds.
cmHandle_t SV_EntityClipHandle(const gameEntityHeader_t* entity) {
    if (entity->r.brushModel != 0) {
        return CM_InlineModel(entity->s.modelindex);
    }
    return CM_SetupTempBox(toFloat3(entity->r.mins), toFloat3(entity->r.maxs),
                           (entity->r.serverFlags & SVF_CAPSULE) != 0 ? 1 : 0);
}

// Traces the world first and then the entities, which can only shorten the result. Null mins or
// maxs count as zero, which makes the trace a line.
void SV_TraceMove(traceResult_t* result, const float3_t& start, const float3_t* mins, const float3_t* maxs,
                  const float3_t& end, int passEntity, std::int32_t contentMask, int capsule, std::int32_t traceFlags,
                  std::int32_t lod) {
    moveClip_t clip{};
    clip.mins = mins != nullptr ? *mins : float3_t{};
    clip.maxs = maxs != nullptr ? *maxs : float3_t{};
    CM_TraceBox(&clip.trace, start, end, &clip.mins, &clip.maxs, 0, contentMask, capsule);
    clip.trace.entityNum = clip.trace.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
    // A trace that the world stops at its very start cannot be stopped any sooner, so the entities
    // are skipped.
    if (clip.trace.fraction != 0.0f) {
        clip.contentMask = contentMask;
        clip.start = start;
        clip.end = end;
        clip.passEntityNum = passEntity;
        clip.capsule = capsule;
        clip.traceFlags = traceFlags;
        clip.lod = lod;
        for (int axis = 0; axis < 3; ++axis) {
            // Encloses the whole path, not just the part up to the world hit. From x 0 to 100 with
            // a box of -15 to 15 this gives -16 to 116, the extra unit being margin.
            clip.boxMins[axis] = std::min(start[axis], end[axis]) + clip.mins[axis] - 1;
            clip.boxMaxs[axis] = std::max(start[axis], end[axis]) + clip.maxs[axis] + 1;
        }
        SV_ClipToEntities(clip);
    }
    *result = clip.trace;
}

// Tests this one entity only, without the world, the sector tree or the owner rules.
void SV_TraceAgainstEntity(traceResult_t* result, const float3_t& start, const float3_t& mins, const float3_t& maxs,
                           const float3_t& end, int entityNumber, std::int32_t contentMask, int capsule) {
    *result = traceResult_t{};
    const gameEntityHeader_t* entity = SV_GameEntityByNum(entityNumber);
    if (entity == nullptr || (entity->r.contents & contentMask) == 0) {
        // A zeroed result would read as blocked at the start, so a miss has to be set explicitly.
        result->fraction = 1.0f;
        return;
    }
    const float3_t angles = entity->r.brushModel != 0 ? toFloat3(entity->r.currentAngles) : float3_t{};
    CM_TraceBoxTransformed(result, start, end, &mins, &maxs, SV_EntityClipHandle(entity), contentMask,
                           toFloat3(entity->r.currentOrigin), angles, capsule);
    if (result->fraction < 1.0f) {
        result->entityNum = entityNumber;
    }
}

// Joins the contents of the world with those of each entity at the point. The query returns
// candidates by their boxes, which are a unit larger than the entities, so each still gets an
// exact test against its shape.
std::int32_t SV_ContentsAtPoint(const float3_t& point, int passEntity) {
    std::int32_t contents = CM_ContentsAtPoint(point, 0);
    int touch[MAX_GENTITIES];
    const int count = SV_ListAreaEntities(point, point, touch, MAX_GENTITIES);
    for (int i = 0; i < count; ++i) {
        if (touch[i] == passEntity) {
            continue;
        }
        const gameEntityHeader_t* entity = SV_GameEntityByNum(touch[i]);
        if (entity == nullptr) {
            continue;
        }
        // The entity state's placement, as the client predicts it.
        contents |= CM_ContentsAtPointTransformed(point, SV_EntityClipHandle(entity), toFloat3(entity->s.origin),
                                                  toFloat3(entity->s.angles));
    }
    return contents;
}

void SV_CmdSectorList() {
    // Lists all 64 places; those the tree does not use show 0. A high count at an early sector
    // means many entities lie across the upper splits, and nearly every query has to look at
    // those.
    for (int i = 0; i < SECTOR_STORAGE; ++i) {
        int count = 0;
        for (const serverEntity_t* entity = world.sectors[i].entities; entity != nullptr;
             entity = entity->nextInSector) {
            ++count;
        }
        Com_Print("sector %i: %i entities\n", i, count);
    }
}
