// Collision model handles: the world's inline models, the sub-BSPs' models and the temporary box.
#include "world/cm_local.h"

#include "core/common/common.h"

#include <cmath>
#include <cstring>

// The comparison has no tolerance: (0, 1, 0) gives 1, while a nearly axial (0, 0.9999, 0.01) gives
// 3.
std::uint8_t CM_PlaneTypeForNormal(const float3_t& normal) {
    // Only a component of exactly +1 makes a plane axial; -1 does not, and traces rely on that.
    for (std::uint8_t axis = 0; axis < 3; ++axis) {
        if (normal[axis] == 1.0f) {
            return axis;
        }
    }
    return 3;
}

// Bit k is set when component k is below zero, so (-1, 0, -0.5) gives binary 101, or 5. Zero
// leaves its bit clear.
std::uint8_t CM_SignbitsForNormal(const float3_t& normal) {
    std::uint8_t bits = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (normal[axis] < 0) {
            bits |= static_cast<std::uint8_t>(1 << axis);
        }
    }
    return bits;
}

// Runs on first use: CM_SetupTempBox and CM_ClipHandleToModel test tempWorld.brushes, so setting
// that pointer also marks this work as done. The plane distances stay zero until CM_SetupTempBox
// fills them.
void CM_InitTempBox() {
    cmWorld_t& box = cms.tempWorld;
    box.numShaders = 0;
    box.shaders = cms.tempShader;
    box.planes = cms.tempPlanes;
    box.brushSides = cms.tempSides;
    box.brushes = cms.tempBrush;
    box.leafBrushes = cms.tempLeafBrush;
    cms.tempLeafBrush[0] = 0;
    cmBrush_t& brush = cms.tempBrush[0];
    brush.numSides = 6;
    brush.sides = cms.tempSides;
    brush.contents = CF_BODY;
    brush.shaderNum = 0;
    cms.cmTempModel.leaf = {-1, -1, 0, 1, 0, 0};
    cms.cmTempModel.headNode = -1;
    for (int i = 0; i < 6; ++i) {
        const int axis = i >> 1;
        plane3_t& front = cms.tempPlanes[i * 2];
        plane3_t& back = cms.tempPlanes[i * 2 + 1];
        front = {};
        front.normal[axis] = 1.0f;
        front.type = static_cast<std::uint8_t>(axis);
        back = {};
        back.normal[axis] = -1.0f;
        back.type = static_cast<std::uint8_t>(3 + axis);
        back.signbits = CM_SignbitsForNormal(back.normal);
        // Each axis has four planes: the +axis and -axis pair of the upper face, then the same
        // pair for the lower one. Even sides take the first of these four and odd sides the last,
        // for example planes 0 and 3 for x, so all six sides face outward.
        cms.tempSides[i] = {&cms.tempPlanes[i * 2 + (i & 1)], 0};
    }
}

// There is a single temporary model, so each call replaces the shape that an earlier temporary
// handle stood for.
cmHandle_t CM_SetupTempBox(const float3_t& mins, const float3_t& maxs, int capsule) {
    if (cms.tempWorld.brushes == nullptr) {
        CM_InitTempBox();
    }
    cms.cmTempModel.mins = mins;
    cms.cmTempModel.maxs = maxs;
    if (capsule) {
        // The model's extents alone describe the capsule; the brush and its planes keep the values
        // of the last box.
        return TEMP_CAPSULE_HANDLE;
    }
    plane3_t* p = cms.tempPlanes;
    // With mins z -24 and maxs z 32, planes 8 to 11 get 32, -32, -24 and 24. Sides 4 and 5 use
    // planes 8 and 11.
    for (int axis = 0; axis < 3; ++axis) {
        p[axis * 4 + 0].dist = maxs[axis];
        p[axis * 4 + 1].dist = -maxs[axis];
        p[axis * 4 + 2].dist = mins[axis];
        p[axis * 4 + 3].dist = -mins[axis];
    }
    cms.tempBrush[0].mins = mins;
    cms.tempBrush[0].maxs = maxs;
    return TEMP_BOX_HANDLE;
}

// Handles number the world's models first, then those of each sub-BSP in array order. With 3 world
// models and sub-BSPs of 2 and 4, handle 4 is model 1 of the first sub-BSP and handle 5 is model 0
// of the second. owner may be null; otherwise it receives the world whose arrays the model's leaf
// indexes into.
inlineModel_t* CM_ClipHandleToModel(cmHandle_t handle, cmWorld_t** owner) {
    cmWorld_t* unused = nullptr;
    cmWorld_t*& out = owner ? *owner : unused;
    if (handle < 0) {
        Com_RaiseError(ERRLVL_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
    }
    // The temporary handles come first: a world of 511 or 512 models must not shadow them.
    if (handle == TEMP_BOX_HANDLE || handle == TEMP_CAPSULE_HANDLE) {
        if (cms.tempWorld.brushes == nullptr) {
            CM_InitTempBox();
        }
        out = &cms.tempWorld;
        return &cms.cmTempModel;
    }
    if (handle < cms.cmg.numSubModels) {
        out = &cms.cmg;
        return &cms.cmg.cmodels[handle];
    }
    int base = cms.cmg.numSubModels;
    for (int i = 0; i < cms.cmSubBspCount; ++i) {
        cmWorld_t& sub = cms.cmSubBsps[i];
        if (handle < base + sub.numSubModels) {
            out = &sub;
            return &sub.cmodels[handle - base];
        }
        base += sub.numSubModels;
    }
    if (handle < MAX_SUBMODELS) {
        Com_RaiseError(ERRLVL_DROP, "CM_ClipHandleToModel: bad handle %i < %i < %i", cms.cmg.numSubModels, handle,
                       MAX_SUBMODELS);
    }
    Com_RaiseError(ERRLVL_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
}

cmHandle_t CM_InlineModel(int number) {
    if (number < 0 || number >= cms.cmTotalInlineModels) {
        Com_RaiseError(ERRLVL_DROP, "CM_InlineModel: bad number: %d > %d", number, cms.cmTotalInlineModels);
    }
    return number;
}

int CM_WorldModelCount() {
    return cms.cmg.numSubModels;
}

void CM_ModelExtents(cmHandle_t model, float3_t* mins, float3_t* maxs) {
    const inlineModel_t* m = CM_ClipHandleToModel(model, nullptr);
    *mins = m->mins;
    *maxs = m->maxs;
}

std::int32_t CM_CombinedModelContents(cmHandle_t model, int) {
    cmWorld_t* owner = nullptr;
    const inlineModel_t* m = CM_ClipHandleToModel(model, &owner);
    std::int32_t contents = 0;
    for (int k = 0; k < m->leaf.numLeafBrushes; ++k) {
        contents |= owner->brushes[owner->leafBrushes[m->leaf.firstLeafBrush + k]].contents;
    }
    for (int k = 0; k < m->leaf.numLeafSurfaces; ++k) {
        // A null entry is a surface without patch collision and adds nothing.
        if (const cmPatch_t* patch = owner->surfaces[owner->leafSurfaces[m->leaf.firstLeafSurface + k]]) {
            contents |= patch->contents;
        }
    }
    return contents;
}

// Walks the same numbering as CM_ClipHandleToModel, so the two must change together. A world model
// and a handle past the last sub-BSP both give -1.
int CM_SubBspIndexOfHandle(cmHandle_t model) {
    int base = cms.cmg.numSubModels;
    if (model < base) {
        return -1;
    }
    for (int i = 0; i < cms.cmSubBspCount; ++i) {
        base += cms.cmSubBsps[i].numSubModels;
        if (model < base) {
            return i;
        }
    }
    return -1;
}

const char* CM_GetWorldEntityText() {
    return cms.cmg.entityString ? cms.cmg.entityString : "";
}

const char* CM_GetSubBspEntityText(int subBspIndex) {
    // -1 (the world's handle) and any other index that names no loaded sub-BSP select nothing.
    if (subBspIndex < 0 || subBspIndex >= cms.cmSubBspCount || cms.cmSubBsps[subBspIndex].entityString == nullptr) {
        return "";
    }
    return cms.cmSubBsps[subBspIndex].entityString;
}
