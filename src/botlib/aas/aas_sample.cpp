#include "botlib/aas/aas_sample.h"

#include "botlib/aas/aas_world.h"
#include "botlib/botlib_local.h"

std::int32_t AAS_PointAreaNum(const float3_t* point) {
    if (aasworld.loaded == 0) {
        BotLib_Print(BLPRINT_ERROR, "AAS_PointAreaNum: aas not loaded\n");
        return 0;
    }
    if (point == nullptr) {
        return 0;
    }
    // The loader checked that the tree has no cycle, so the walk visits each node at most once.
    std::int32_t nodenum = 1;
    while (nodenum > 0) {
        const aas_node_t& node = aasworld.nodes[nodenum];
        const aas_plane_t& plane = aasworld.planes[node.planenum];
        const float d = Vec3_Dot(*point, plane.normal) - plane.dist;
        nodenum = d > 0.0f ? node.children[0] : node.children[1];
    }
    return -nodenum;
}
