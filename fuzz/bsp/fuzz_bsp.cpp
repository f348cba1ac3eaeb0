// Loads the input as a map through the file system, then as a sub-BSP; a refused map must end in a drop, a loaded
// one must answer traces and queries without reading outside what it owns. The corpus starts from a built map
// with a door model, a curved patch, areas and visibility, so that mutations reach the model lists.
#include "../core_support/scratch_core.h"
#include "world/cm_local.h"
#include "world/collision.h"

#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
void askQuestions() {
    const float3_t points[] = {{{0, 0, 0}}, {{100, -50, 20}}, {{-3000, 2000, 64}}, {{1e6f, 0, 0}}};
    const float3_t mins{{-15, -15, -24}}, maxs{{15, 15, 32}};
    traceResult_t tr;
    for (const float3_t& a : points) {
        for (const float3_t& b : points) {
            CM_TraceBox(&tr, a, b, nullptr, nullptr, 0, -1, 0);
            CM_TraceBox(&tr, a, b, &mins, &maxs, 0, -1, 0);
            CM_TraceBox(&tr, a, b, &mins, &maxs, 0, -1, 1);
        }
        const int leaf = CM_LeafAtPoint(a);
        CM_LeafArea(leaf);
        CM_ClusterVisRow(CM_LeafCluster(leaf));
        CM_ContentsAtPoint(a, 0);
    }
    for (cmHandle_t model = 1; model < CM_WorldModelCount() && model < 8; ++model) {
        CM_TraceBoxTransformed(&tr, points[0], points[1], &mins, &maxs, model, -1, points[1], {{0, 45, 10}}, 0);
        CM_CombinedModelContents(model, -1);
    }
    int leaves[64];
    int last = 0;
    CM_CollectBoxLeaves(mins, maxs, leaves, 64, &last);
    std::uint8_t mask[32] = {};
    for (int area = 0; area < CM_NumAreas() && area < 4; ++area) {
        CM_ChangeAreaPortalState(area, 0, 1);
        CM_AreasJoined(area, 0);
        CM_FillAreaMask(mask, area);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string root = fuzzsupport::startScratchCore("1", "maps");
    std::FILE* f = std::fopen((root + "/base/maps/fuzz.bsp").c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        std::int32_t checksum = 0;
        CM_LoadWorldMap("maps/fuzz.bsp", 0, &checksum);
        askQuestions();
        // The same file as a sub-BSP copies model 0's lists too, and its models trace through them.
        const cmHandle_t base = CM_LoadSubBSP("maps/fuzz.bsp", 0);
        traceResult_t tr;
        for (cmHandle_t model = base; model < cms.cmTotalInlineModels && model < base + 4; ++model) {
            CM_TraceBox(&tr, {{-64, 0, 16}}, {{64, 0, 16}}, nullptr, nullptr, model, -1, 0);
            CM_CombinedModelContents(model, 0);
        }
    } catch (const ErrorUnwind&) {
    }
    CM_ReleaseWorld();
    return 0;
}
