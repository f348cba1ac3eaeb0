// Cheap questions of the world map: the leaf, cluster and area of a point, the leaves of a box, the contents of
// a point and the visibility rows.
#include "world/cm_local.h"
#include "world/terrain.h"

#include "core/common/common.h"

namespace {
// Working state of one box walk, passed by reference through the recursion. The list is the
// caller's array, and bounds holds mins, then maxs.
struct cmLeafList_t {
    int count;
    int maxCount;
    int overflowed;
    int* list;
    float3_t bounds[2];
    int lastLeaf;
};

// A negative child link encodes a leaf as -1 - leaf, so -1 is leaf 0 and -6 is leaf 5.
void storeLeaf(cmLeafList_t& ll, int nodeNum) {
    const int leaf = -1 - nodeNum;
    // This comes before the capacity check, so lastLeaf stays right even for a leaf that a full
    // list cannot take. A leaf with cluster -1 never becomes lastLeaf.
    if (cms.cmg.leafs[leaf].cluster != -1) {
        ll.lastLeaf = leaf;
    }
    if (ll.count >= ll.maxCount) {
        ll.overflowed = 1;
        return;
    }
    ll.list[ll.count++] = leaf;
}

void boxLeafs_r(cmLeafList_t& ll, int nodeNum) {
    // Recursion happens only where the box straddles a plane; a box wholly on one side just loops
    // down, which keeps the stack shallow.
    while (nodeNum >= 0) {
        const cmNode_t& node = cms.cmg.nodes[nodeNum];
        const int s = Plane_ClassifyBox(ll.bounds[0], ll.bounds[1], *node.plane);
        if (s == 1) {
            nodeNum = node.children[0];
        } else if (s == 2) {
            nodeNum = node.children[1];
        } else {
            boxLeafs_r(ll, node.children[0]);
            nodeNum = node.children[1];
        }
    }
    storeLeaf(ll, nodeNum);
}

bool pointInBrush(const float3_t& p, const cmBrush_t& brush) {
    // The side planes face outwards, so one plane with the point in front rules the brush out. A
    // point exactly on a plane counts as inside.
    for (int i = 0; i < brush.numSides; ++i) {
        const plane3_t& plane = *brush.sides[i].plane;
        if (Vec3_Dot(p, plane.normal) > plane.dist) {
            return false;
        }
    }
    return true;
}
} // namespace

int CM_PointLeafnum_r(const cmWorld_t& world, const float3_t& point, int num) {
    while (num >= 0) {
        const cmNode_t& node = world.nodes[num];
        const plane3_t& plane = *node.plane;
        // Plane types 0 to 2 name the axis the normal lies along, so one coordinate replaces the
        // dot product.
        const float d = plane.type < 3 ? point[plane.type] : Vec3_Dot(plane.normal, point);
        // A point exactly on the plane goes to child 0, the front side.
        num = node.children[d - plane.dist >= 0 ? 0 : 1];
    }
    ++cmCounters.pointLeafDescents;
    return -1 - num;
}

int CM_LeafAtPoint(const float3_t& point) {
    // The descent reads node 0 first, so a map without nodes has to be answered here.
    if (cms.cmg.numNodes == 0) {
        return 0;
    }
    return CM_PointLeafnum_r(cms.cmg, point, 0);
}

int CM_LeafCluster(int leaf) {
    if (leaf < 0 || leaf >= cms.cmg.numLeafs) {
        Com_RaiseError(ERRLVL_DROP, "CM_LeafCluster: bad number");
    }
    return cms.cmg.leafs[leaf].cluster;
}

int CM_LeafArea(int leaf) {
    if (leaf < 0 || leaf >= cms.cmg.numLeafs) {
        Com_RaiseError(ERRLVL_DROP, "CM_LeafArea: bad number");
    }
    return cms.cmg.leafs[leaf].area;
}

// The result counts stored leaves only. Leaves beyond capacity are dropped, so a result equal to
// capacity can mean an exact fit or a cut list.
int CM_CollectBoxLeaves(const float3_t& mins, const float3_t& maxs, int* list, int capacity, int* lastLeaf) {
    ++cms.cmg.checkcount;
    cmLeafList_t ll{0, capacity, 0, list, {mins, maxs}, 0};
    if (cms.cmg.numNodes > 0) {
        boxLeafs_r(ll, 0);
    }
    if (lastLeaf) {
        *lastLeaf = ll.lastLeaf;
    }
    return ll.count;
}

std::int32_t CM_ContentsAtPoint(const float3_t& point, cmHandle_t model) {
    if (cms.cmg.numNodes == 0) {
        return 0;
    }
    const cmLeaf_t* leaf = nullptr;
    const cmWorld_t* owner = &cms.cmg;
    if (model == 0) {
        leaf = &cms.cmg.leafs[CM_PointLeafnum_r(cms.cmg, point, 0)];
    } else {
        cmWorld_t* found = nullptr;
        const inlineModel_t* cmod = CM_ClipHandleToModel(model, &found);
        owner = found;
        // A model with headNode -1 carries its own leaf; otherwise the tree of the world it was
        // found in is descended from node 0. The leaf's brush numbers index that world's arrays,
        // which is why owner changes together with leaf.
        leaf = cmod->headNode == -1 ? &cmod->leaf : &found->leafs[CM_PointLeafnum_r(*found, point, 0)];
    }
    std::int32_t contents = 0;
    for (int k = 0; k < leaf->numLeafBrushes; ++k) {
        const cmBrush_t& brush = owner->brushes[owner->leafBrushes[leaf->firstLeafBrush + k]];
        if (pointInBrush(point, brush)) {
            contents |= brush.contents;
            const auto* terrain = static_cast<const CCollisionTerrain*>(cms.cmg.terrain);
            // The test reads the contents gathered so far, so the water is added once a terrain
            // brush has been hit and the point lies below the water level.
            if (terrain && (contents & CF_TERRAIN) && point[2] < terrain->WaterLevel()) {
                contents |= terrain->WaterContents();
            }
        }
    }
    return contents;
}

std::int32_t CM_ContentsAtPointTransformed(const float3_t& point, cmHandle_t model, const float3_t& origin,
                                           const float3_t& angles) {
    float3_t p = point - origin;
    if (model != TEMP_BOX_HANDLE && (angles[0] != 0 || angles[1] != 0 || angles[2] != 0)) {
        float3_t forward, left, up;
        CM_AnglesToBasis(angles, &forward, &left, &up);
        // The offset from the origin is projected on the model's axes, which undoes its rotation.
        // The subtraction has to come first, as the model turns about its origin.
        p = {{Vec3_Dot(p, forward), Vec3_Dot(p, left), Vec3_Dot(p, up)}};
    }
    return CM_ContentsAtPoint(p, model);
}

const std::uint8_t* CM_ClusterVisRow(int cluster) {
    const cmWorld_t& world = cms.cmg;
    if (world.visibility == nullptr) {
        static const std::uint8_t nothing[1] = {0};
        return nothing;
    }
    if (world.vised && cluster >= 0 && cluster < world.numClusters) {
        // Rows lie back to back: with 16 bytes a row, cluster 3 starts at byte 48. The pointer
        // leads into the map's own data, so the caller must not free it.
        return world.visibility + static_cast<std::ptrdiff_t>(cluster) * world.clusterBytes;
    }
    return world.visibility;
}

int CM_ClusterVisRowBytes() {
    return cms.cmg.clusterBytes;
}

int CM_NumClusters() {
    return cms.cmg.numClusters;
}

// Returns 1 only when a single plane has all eight corners behind or on it. A box that is outside
// through several planes together is kept, so 0 does not prove it visible.
int CM_BoxCulledByPlanes(const plane3_t planes[4], const float3_t& mins, const float3_t& maxs) {
    for (int i = 0; i < 4; ++i) {
        bool allBehind = true;
        for (int corner = 0; corner < 8 && allBehind; ++corner) {
            // The bits of corner choose mins or maxs per axis: corner 5 is maxs x, mins y, maxs z.
            const float3_t p{
                {(corner & 1) ? maxs[0] : mins[0], (corner & 2) ? maxs[1] : mins[1], (corner & 4) ? maxs[2] : mins[2]}};
            allBehind = Vec3_Dot(p, planes[i].normal) <= planes[i].dist;
        }
        if (allBehind) {
            return 1;
        }
    }
    return 0;
}
