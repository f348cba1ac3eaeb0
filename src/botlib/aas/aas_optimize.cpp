/*
 * Reduces the loaded world's geometry to the faces flagged FACEFLAG_LADDER and the edges and
 * vertexes they use. AAS_OptimizeWorld allocates new arrays and old-to-new number maps, then walks
 * the areas; storing a face stores its edges, and storing an edge stores its vertexes, each on
 * first use. The reachabilities are renumbered through the maps before AAS_EndOptimize swaps the
 * arrays into aasworld. Up to that swap the old geometry is only read, so old numbers can still be
 * looked up. The arrays in use stay owned by the installed record until AAS_FreeOptimizedTables or
 * a later run.
 */
#include "botlib/aas/aas_optimize.h"

#include <cstdlib>

#include "botlib/aas/aas_world.h"
#include "botlib/botlib_local.h"

namespace {

// The new arrays, their fill counts and the maps from old numbers to new (0: not stored yet).
struct optimized_t {
    float3_t* vertexes = nullptr;
    aas_edge_t* edges = nullptr;
    std::int32_t* edgeindex = nullptr;
    aas_face_t* faces = nullptr;
    std::int32_t* faceindex = nullptr;
    aas_area_t* areas = nullptr;
    std::int32_t numvertexes = 0;
    // Edges and faces are numbered from 1, because 0 means "not stored" in the maps and could not
    // carry the sign that index entries use.
    std::int32_t numedges = 1;
    std::int32_t edgeindexsize = 0;
    std::int32_t numfaces = 1;
    std::int32_t faceindexsize = 0;
    std::int32_t* vertexoptimizeindex = nullptr;
    std::int32_t* edgeoptimizeindex = nullptr;
    std::int32_t* faceoptimizeindex = nullptr;
};

// The installed tables of the last run, owned here.
optimized_t installed;

// A count below 1 still allocates one element, so a null result means failure and not an empty
// table. The size is computed in 64 bits to be checked before it is narrowed. The maps depend on
// the memory being zeroed: that is their "not stored" state.
template <class T>
T* cleared(std::int32_t count) {
    const std::int64_t bytes = static_cast<std::int64_t>(count < 1 ? 1 : count) * static_cast<std::int64_t>(sizeof(T));
    return bytes > INT32_MAX - 64 ? nullptr
                                  : static_cast<T*>(BotMem_ZoneAllocCleared(static_cast<std::int32_t>(bytes)));
}

// Also runs on records that are partly filled or were never filled, so BotMem_Free may be handed
// null here. The pointers are nulled so that the record does not keep freed addresses.
void freeArrays(optimized_t& state) {
    BotMem_Free(state.vertexes);
    BotMem_Free(state.edges);
    BotMem_Free(state.edgeindex);
    BotMem_Free(state.faces);
    BotMem_Free(state.faceindex);
    BotMem_Free(state.areas);
    state.vertexes = nullptr;
    state.edges = nullptr;
    state.edgeindex = nullptr;
    state.faces = nullptr;
    state.faceindex = nullptr;
    state.areas = nullptr;
}

void freeMaps(optimized_t& state) {
    BotMem_Free(state.vertexoptimizeindex);
    BotMem_Free(state.edgeoptimizeindex);
    BotMem_Free(state.faceoptimizeindex);
    state.vertexoptimizeindex = nullptr;
    state.edgeoptimizeindex = nullptr;
    state.faceoptimizeindex = nullptr;
}

bool AAS_BeginOptimize(optimized_t& state) {
    // The first vertex stored gets number 0, which the map reads as "not stored": a later edge stores it
    // again, so the vertex array needs one entry more than the old one.
    state.vertexes = cleared<float3_t>(aasworld.vertexes.count + 1);
    // The old counts are the capacities, since a subset is copied. For edges and faces that
    // includes entry 0, which is left unused.
    state.edges = cleared<aas_edge_t>(aasworld.edges.count);
    state.edgeindex = cleared<std::int32_t>(aasworld.edgeindex.count);
    state.faces = cleared<aas_face_t>(aasworld.faces.count);
    state.faceindex = cleared<std::int32_t>(aasworld.faceindex.count);
    state.areas = cleared<aas_area_t>(aasworld.areas.count);
    state.vertexoptimizeindex = cleared<std::int32_t>(aasworld.vertexes.count);
    state.edgeoptimizeindex = cleared<std::int32_t>(aasworld.edges.count);
    state.faceoptimizeindex = cleared<std::int32_t>(aasworld.faces.count);
    const bool ok = state.vertexes != nullptr && state.edges != nullptr && state.edgeindex != nullptr &&
                    state.faces != nullptr && state.faceindex != nullptr && state.areas != nullptr &&
                    state.vertexoptimizeindex != nullptr && state.edgeoptimizeindex != nullptr &&
                    state.faceoptimizeindex != nullptr;
    // One failed allocation gives back all the others; aasworld has not been touched, so the world
    // goes on with its full tables.
    if (!ok) {
        freeArrays(state);
        freeMaps(state);
    }
    return ok;
}

// If the first edge uses vertexes 7 and 9, they become 0 and 1. The next edge using 7 finds 0 in
// the map and stores it again as 2, and from then on 7 maps to 2.
std::int32_t storedVertex(optimized_t& state, std::int32_t vertex) {
    if (state.vertexoptimizeindex[vertex] != 0) {
        return state.vertexoptimizeindex[vertex];
    }
    const std::int32_t number = state.numvertexes++;
    state.vertexes[number] = aasworld.vertexes[vertex];
    state.vertexoptimizeindex[vertex] = number;
    return number;
}

// The sign of an edge entry is set aside for the lookup and put back on the result: if edge 12 was
// stored as 3, then -12 gives -3. Number 0 and numbers past the table give 0, which storedFace
// leaves out.
std::int32_t AAS_OptimizeEdgeNumber(optimized_t& state, std::int32_t edgenum) {
    const std::int32_t old = std::abs(edgenum);
    if (old == 0 || old >= aasworld.edges.count) {
        return 0;
    }
    if (state.edgeoptimizeindex[old] == 0) {
        const std::int32_t number = state.numedges++;
        for (std::int32_t side = 0; side < 2; ++side) {
            state.edges[number].v[side] = storedVertex(state, aasworld.edges[old].v[side]);
        }
        state.edgeoptimizeindex[old] = number;
    }
    return edgenum < 0 ? -state.edgeoptimizeindex[old] : state.edgeoptimizeindex[old];
}

std::int32_t storedFace(optimized_t& state, std::int32_t face) {
    if (state.faceoptimizeindex[face] != 0) {
        return state.faceoptimizeindex[face];
    }
    const std::int32_t number = state.numfaces++;
    aas_face_t& copy = state.faces[number];
    copy = aasworld.faces[face];
    // The other fields keep their copied values; only the edge run is rebuilt. It starts at the
    // current fill of edgeindex and stays contiguous because AAS_OptimizeEdgeNumber adds nothing
    // to that array. The count is built anew, as dropped edges must not be included.
    copy.numedges = 0;
    copy.firstedge = state.edgeindexsize;
    const aas_face_t& original = aasworld.faces[face];
    for (std::int32_t i = 0; i < original.numedges; ++i) {
        const std::int32_t edge = AAS_OptimizeEdgeNumber(state, aasworld.edgeindex[original.firstedge + i]);
        if (edge != 0) {
            state.edgeindex[state.edgeindexsize++] = edge;
            ++copy.numedges;
        }
    }
    state.faceoptimizeindex[face] = number;
    return number;
}

// The area keeps its number and other fields but gets a new face run, which is empty when it has
// no ladder face. A face listed by two areas is stored once, and each area's entry keeps its own
// sign.
void AAS_OptimizeAreaFaces(optimized_t& state, std::int32_t areanum) {
    aas_area_t& area = state.areas[areanum];
    area = aasworld.areas[areanum];
    area.numfaces = 0;
    area.firstface = state.faceindexsize;
    const aas_area_t& original = aasworld.areas[areanum];
    for (std::int32_t i = 0; i < original.numfaces; ++i) {
        const std::int32_t entry = aasworld.faceindex[original.firstface + i];
        const std::int32_t face = std::abs(entry);
        if ((aasworld.faces[face].faceflags & FACEFLAG_LADDER) == 0) {
            continue;
        }
        const std::int32_t number = storedFace(state, face);
        state.faceindex[state.faceindexsize++] = entry < 0 ? -number : number;
        ++area.numfaces;
    }
}

// A face or edge that was not kept has 0 in its map, so a link that named it ends up with 0. The
// sign survives: with old face 40 stored as 6, -40 becomes -6.
std::int32_t mapped(const std::int32_t* map, std::int32_t count, std::int32_t number) {
    const std::int32_t old = std::abs(number);
    if (old >= count) {
        return 0;
    }
    return number < 0 ? -map[old] : map[old];
}

// Links of these kinds keep other values in their face and edge fields.
bool keepsOwnFields(std::int32_t traveltype) {
    // The mask removes the bits outside the travel kind, which would otherwise make these
    // comparisons fail.
    const std::int32_t kind = traveltype & TRAVELKIND_MASK;
    return kind == TRAVELKIND_ELEVATOR || kind == TRAVELKIND_JUMPPAD || kind == TRAVELKIND_FUNCBOB;
}

// Must run before AAS_EndOptimize, which frees the maps and replaces the old table counts that
// serve as bounds here. The links are changed in place.
void renumberReachabilities(const optimized_t& state) {
    for (std::int32_t i = 0; i < aasworld.reachability.count; ++i) {
        aas_reachability_t& reach = aasworld.reachability[i];
        if (keepsOwnFields(reach.traveltype)) {
            continue;
        }
        reach.facenum = mapped(state.faceoptimizeindex, aasworld.faces.count, reach.facenum);
        reach.edgenum = mapped(state.edgeoptimizeindex, aasworld.edges.count, reach.edgenum);
    }
}

void AAS_EndOptimize(optimized_t& state) {
    aasworld.vertexes = {state.vertexes, state.numvertexes};
    aasworld.edges = {state.edges, state.numedges};
    aasworld.edgeindex = {state.edgeindex, state.edgeindexsize};
    aasworld.faces = {state.faces, state.numfaces};
    aasworld.faceindex = {state.faceindex, state.faceindexsize};
    // The area count stays the same, so area numbers held elsewhere remain valid.
    aasworld.areas = {state.areas, aasworld.areas.count};
    freeMaps(state);
    // a second run replaces the first run's tables, which the world no longer uses
    freeArrays(installed);
    // Ownership passes by plain copy of the pointers. The maps were freed and nulled above, so
    // freeArrays is enough to release this record later.
    installed = state;
}

} // namespace

void AAS_OptimizeWorld() {
    if (aasworld.loaded == 0) {
        return;
    }
    optimized_t state;
    if (!AAS_BeginOptimize(state)) {
        BotLib_Print(BLPRINT_ERROR, "no memory to optimize the AAS data\n");
        return;
    }
    // Area 0 is skipped; its new entry stays as zeroed by the allocation.
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        AAS_OptimizeAreaFaces(state, area);
    }
    renumberReachabilities(state);
    AAS_EndOptimize(state);
    BotLib_Print(BLPRINT_MESSAGE, "AAS data optimized.\n");
}

// Resetting the record clears the fill counts along with the pointers, so the next run starts from
// an empty one.
void AAS_FreeOptimizedTables() {
    freeArrays(installed);
    installed = optimized_t{};
}
