// The renderer module's interface: the one export "GetRefAPI", the table of engine services it receives and
// the table of 161 renderer functions it returns. Both tables are shared with a library built by another
// compiler, so the slot order is the interface; pointers have the platform's natural width.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::int32_t RENDERER_API_VERSION = 1; // the first argument of GetRefAPI
inline constexpr int RENDERER_SERVICE_COUNT = 68;
inline constexpr int RENDERER_SLOT_COUNT = 161;
// The zone tag of the image blocks that slots 154 and 157 hand to the engine, which frees them.
inline constexpr std::int32_t RENDERER_TAG_TEMP_IMAGE = 46;

// What the renderer reports at the start of registration. Only the fields named here are read by the engine;
// the rest of the record belongs to the renderer. A renderer built for another layout does not work.
struct videoConfig_t {
    char rendererText[1024]; // the renderer's own name, NUL-terminated
    char vendorText[1024];   // the driver's vendor, NUL-terminated
    std::uint8_t rendererPrivate[9216];
    std::int32_t maxTextureSize; // largest texture edge, pixels
    std::int32_t colorBits;      // bits per pixel of the frame buffer
    std::int32_t reserved0[3];
    std::int32_t vidWidth;  // pixels
    std::int32_t vidHeight; // pixels
    std::int32_t reserved1[2];
    std::int32_t stereoEnabled; // non-zero: two fields a frame
    std::uint8_t reserved2[80];
};
static_assert(sizeof(videoConfig_t) == 11384);
static_assert(offsetof(videoConfig_t, vendorText) == 1024 && offsetof(videoConfig_t, maxTextureSize) == 11264);
static_assert(offsetof(videoConfig_t, colorBits) == 11268 && offsetof(videoConfig_t, vidWidth) == 11284);
static_assert(offsetof(videoConfig_t, vidHeight) == 11288 && offsetof(videoConfig_t, stereoEnabled) == 11300);

// A service or renderer entry whose arguments the engine never builds itself: the module system calls forward
// their words to it unchanged, and the caller casts it to the slot's real type.
using rendererEntry_t = std::intptr_t (*)();
// The real type of the renderer's loose entries as the client's module calls reach them: fourteen words
// (integers, host addresses and float bit patterns), of which an entry reads the leading ones it takes.
using rendererWordEntry_t = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                              std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                              std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t);

// The engine services handed to GetRefAPI, in slot order. The record lives only during the call; the renderer
// copies what it keeps. Variadic entries and those the engine only forwards are typed loosely.
struct rendererServices_t {
    void (*print)(std::int32_t level, const char* format, ...);      // 0 CL_RendererPrint
    void (*raiseError)(std::int32_t level, const char* format, ...); // 1 Com_RaiseError
    std::int32_t (*refTimeMsec)();                                   // 2 Sys_RefTimeMsec
    void* (*hunkGrabTemp)(std::int32_t size);                        // 3
    void (*freeTemp)(void* block);                                   // 4 Z_Free of a temporary block
    void* (*hunkGrab)(std::int32_t size);                            // 5
    std::int32_t (*hunkBytesLeft)();                                 // 6
    void* (*zoneMalloc)(std::int32_t size, std::int32_t tag, bool zeroed, std::int32_t alignment); // 7
    void (*zoneFree)(void* block);                                                                 // 8
    std::int32_t (*zoneTagBytes)(std::int32_t tag);                                                // 9
    void (*zoneMorphTag)(void* block, std::int32_t tag);                                           // 10
    void (*runCommandLine)(const char* text);                                                      // 11 Cmd_RunLine
    std::int32_t (*argCount)();                                                                    // 12
    const char* (*argAt)(std::int32_t n);                                                          // 13
    void (*argsJoinedInto)(char* buffer, std::int32_t size);                                       // 14
    void (*addCommand)(const char* name, void (*handler)());                                       // 15
    void (*dropCommand)(const char* name);                                                         // 16
    void (*cvarAssign)(const char* name, const char* value);                                       // 17
    void* (*cvarGet)(const char* name, const char* value, std::int32_t flags);                     // 18: a configVar_t
    void (*cvarTextOfInto)(const char* name, char* buffer, std::int32_t size);                     // 19
    const char* (*cvarTextOf)(const char* name);                                                   // 20
    float (*cvarNumberOf)(const char* name);                                                       // 21
    std::int32_t (*cvarIntegerOf)(const char* name);                                               // 22
    std::int32_t (*isLowMemory)();                                                                 // 23
    const char* (*stringLookup)(const char* reference);                                            // 24 SE_Lookup
    rendererEntry_t fsFreeFile;                                                                    // 25
    rendererEntry_t fsReleaseFileList;                                                             // 26
    rendererEntry_t fsRead;                                                                        // 27
    rendererEntry_t fsReadFile;                                                                    // 28
    rendererEntry_t fsCloseHandle;                                                                 // 29
    rendererEntry_t fsOpenFileRead;                                                                // 30
    rendererEntry_t fsOpenFileWrite;                                                               // 31
    rendererEntry_t fsOpenFileHandle;                                                              // 32 FSH_FOpenFile
    rendererEntry_t fsHomeFileExists;                                                              // 33
    rendererEntry_t fsPackHoldsFile;                                                               // 34
    rendererEntry_t fsCollectFiles;                                                                // 35
    rendererEntry_t fsWrite;                                                                       // 36
    rendererEntry_t fsWriteFile;                                                                   // 37
    rendererEntry_t cmTraceBox;                                                                    // 38
    rendererEntry_t cmDebugDrawPatchCollision;                                                     // 39
    rendererEntry_t cmBoxCulledByPlanes;                                                           // 40
    rendererEntry_t cmForEachTerrainPatch;                                                         // 41
    rendererEntry_t cmAcquireTerrain;                                                              // 42
    rendererEntry_t cmDropTerrainRef;                                                              // 43
    rendererEntry_t cmClusterVisRow;                                                               // 44
    rendererEntry_t cmLeafArea;                                                                    // 45
    rendererEntry_t cmLeafCluster;                                                                 // 46
    rendererEntry_t cmLeafAtPoint;                                                                 // 47
    rendererEntry_t cmContentsAtPoint;                                                             // 48
    rendererEntry_t vmCall;                                                                        // 49 VM_Call
    rendererEntry_t hunkMark2Current;                                                              // 50
    rendererEntry_t soundResumeBackgroundTrack;                                                    // 51
    rendererEntry_t soundLevelLoadEnd;                                                             // 52
    rendererEntry_t cinematicAdvanceVideo;                                                         // 53
    rendererEntry_t cinematicPlay;                                                                 // 54
    rendererEntry_t cinematicPushFrame;                                                            // 55
    rendererEntry_t aviAddVideoFrame;                                                              // 56
    void* (*cgameSharedBuffer)();                                                                  // 57
    void* (*cgameVm)();                                                                            // 58: a vm_t
    void* (*currentVm)();                                                                          // 59: a vm_t
    void* (*gameVm)();                                                                             // 60: a vm_t
    rendererEntry_t serverGetConfigstring;                                                         // 61
    rendererEntry_t serverSetConfigstring;                                                         // 62
    void* (*windowState)();                                                                        // 63
    void* (*bspBuffer)();                                                                          // 64
    void (*setBspBuffer)(void* buffer);                                                            // 65
    void (*setBspKeepFlag)(std::int32_t keep);                                                     // 66
    void* (*scratchBlock)(); // 67: a scratchBlock_t
};
static_assert(sizeof(rendererServices_t) == RENDERER_SERVICE_COUNT * sizeof(void*));
static_assert(offsetof(rendererServices_t, scratchBlock) == 67 * sizeof(void*));

// The renderer's functions, in slot order. The slots the engine calls itself carry their types; the others
// are reached only through the module system calls, which forward their words. Slots 65 to 153 form the
// model system. Every slot is non-null in the engine's table.
struct rendererApi_t {
    void (*shutdown)(std::int32_t destroyWindow);     // 0: 0 keeps the window
    void (*beginRegistration)(videoConfig_t* config); // 1: fills the configuration
    std::int32_t (*registerModel)(const char* name);  // 2: a model handle
    rendererEntry_t entry3;
    rendererEntry_t registerSkin; // 4
    rendererEntry_t entry5;
    std::int32_t (*registerShader)(const char* name);      // 6: a shader handle
    std::int32_t (*registerShaderNoMip)(const char* name); // 7: a 2D shader handle
    rendererEntry_t entry8;
    rendererEntry_t loadWorld; // 9
    rendererEntry_t entry10;
    void (*levelLoaded)();                        // 11: the client game has loaded the level
    rendererEntry_t clearScene;                   // 12
    rendererEntry_t clearDecals;                  // 13
    rendererEntry_t addModuleEntity;              // 14
    void (*addEntityToScene)(const void* entity); // 15: a render-entity record
    rendererEntry_t addPolygons;                  // 16
    rendererEntry_t addDecal;                     // 17
    rendererEntry_t lightAtPoint;                 // 18
    rendererEntry_t addLight;                     // 19
    rendererEntry_t addAdditiveLight;             // 20
    rendererEntry_t renderScene;                  // 21
    void (*setColor)(const float* rgba);          // 22: null is white
    void (*drawStretchPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                           std::int32_t shader); // 23: screen pixels, texture coordinates 0..1
    rendererEntry_t drawRotatedPic;              // 24
    rendererEntry_t drawRotatedPicAround;        // 25
    void (*drawRawImage)(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t columns,
                         std::int32_t rows, const std::uint8_t* pixels, std::int32_t client,
                         std::int32_t dirty); // 26: a cinematic frame on screen
    void (*uploadCinematic)(std::int32_t columns, std::int32_t rows, const std::uint8_t* pixels, std::int32_t client,
                            std::int32_t dirty);                             // 27: a cinematic frame into its texture
    void (*beginFrame)(std::int32_t stereoField);                            // 28: 0 mono, 1 left, 2 right
    void (*endFrame)(std::int32_t* frontEndMsec, std::int32_t* backEndMsec); // 29: either may be null
    rendererEntry_t markFragments;                                           // 30
    rendererEntry_t fontTextWidth;                                           // 31
    rendererEntry_t modelLerpTag;                                            // 32
    void (*modelBounds)(const void* entity, float* mins, float* maxs);       // 33
    rendererEntry_t registerFont;                                            // 34
    rendererEntry_t fontStringPixels;                                        // 35
    rendererEntry_t entry36;
    rendererEntry_t fontHeight;   // 37
    rendererEntry_t drawFontText; // 38
    rendererEntry_t entry39;
    rendererEntry_t remapShader;          // 40
    rendererEntry_t entityVisible;        // 41
    rendererEntry_t inPvs;                // 42
    rendererEntry_t worldEffect;          // 43
    rendererEntry_t worldEffectParameter; // 44
    rendererEntry_t entry45;
    rendererEntry_t entry46;
    rendererEntry_t entry47;
    rendererEntry_t entry48;
    rendererEntry_t entry49;
    rendererEntry_t entry50;
    rendererEntry_t entry51;
    rendererEntry_t entry52;
    rendererEntry_t entry53;
    rendererEntry_t terrainEntry;                                      // 54
    void (*serverMapStart)(const char* mapName, std::int32_t preload); // 55
    void (*firstSnapshot)();                                           // 56
    std::int32_t (*mediaLevelCounter)();                               // 57: levels whose media it registered
    std::int32_t (*freeMemory)();                                      // 58: non-zero when memory was freed
    std::int32_t (*freeMoreMemory)(std::int32_t level);                // 59: the zone passes 1; the same answer
    // 60: the current frame for the AVI capture, width x height pixels, read into captureBuffer and encoded
    // (Motion-JPEG when motionJpeg is set, else bottom-up 24-bit rows padded to 4 bytes) into encodeBuffer,
    // then handed back through service 56.
    void (*takeVideoFrame)(std::int32_t width, std::int32_t height, std::uint8_t* captureBuffer,
                           std::uint8_t* encodeBuffer, std::int32_t motionJpeg);
    rendererEntry_t serverMapSpawn;                                  // 61
    rendererEntry_t serverDedicated1;                                // 62
    rendererEntry_t serverDedicated2;                                // 63
    void (*hunkClear)();                                             // 64
    rendererEntry_t modelSystem[79];                                 // 65..143: forwarded by module system calls
    void (*modelSystemTime)(std::int32_t time, std::int32_t client); // 144: client 1, server 0
    rendererEntry_t modelSystemTail[9];                              // 145..153
    // 154: a terrain image (a heightmap or a density map) by name, one byte a pixel in a zone block that the
    // caller frees; pixels stay null when there is no such image.
    void (*terrainImageLoad)(const char* name, std::uint8_t** pixels, std::int32_t* width, std::int32_t* height);
    // 155: converts width x height bytes in place; mode 1 for terrain heights and densities.
    void (*terrainImageConvert)(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t mode);
    // 156: resamples width x height bytes into columns x rows bytes; mode 1 as for 155.
    void (*terrainImageResample)(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::uint8_t* out,
                                 std::int32_t columns, std::int32_t rows, std::int32_t mode);
    std::int32_t (*imageLoad)(const char* name, std::uint8_t** pixels, std::int32_t* width,
                              std::int32_t* height); // 157: RGBA pixels, 4 bytes each, in a zone block, or 0
    rendererEntry_t entry158;
    rendererEntry_t entry159;
    void* (*modelSystemInterface)(); // 160: the model-system object
};
static_assert(sizeof(rendererApi_t) == RENDERER_SLOT_COUNT * sizeof(void*));
static_assert(offsetof(rendererApi_t, hunkClear) == 64 * sizeof(void*));
static_assert(offsetof(rendererApi_t, modelSystemTime) == 144 * sizeof(void*));
static_assert(offsetof(rendererApi_t, terrainImageLoad) == 154 * sizeof(void*));
static_assert(offsetof(rendererApi_t, modelSystemInterface) == 160 * sizeof(void*));

// The renderer slots that the module system calls reach by number, forwarding the module's words to them
// (CL_RendererSlot); those of the model system, 65 to 153, have no field of their own above.
enum rendererSlot_t : std::int32_t {
    RSL_REGISTER_SKIN = 4,
    RSL_LOAD_WORLD = 9,
    RSL_CLEAR_SCENE = 12,
    RSL_CLEAR_DECALS = 13,
    RSL_ADD_MODULE_ENTITY = 14,
    RSL_ADD_POLYGONS = 16,
    RSL_ADD_DECAL = 17,
    RSL_LIGHT_AT_POINT = 18,
    RSL_ADD_LIGHT = 19,
    RSL_ADD_ADDITIVE_LIGHT = 20,
    RSL_RENDER_SCENE = 21,
    RSL_DRAW_ROTATED_PIC = 24,
    RSL_DRAW_ROTATED_PIC_AROUND = 25,
    RSL_MARK_FRAGMENTS = 30,
    RSL_FONT_TEXT_WIDTH = 31,
    RSL_MODEL_LERP_TAG = 32,
    RSL_REGISTER_FONT = 34,
    RSL_FONT_STRING_PIXELS = 35,
    RSL_FONT_HEIGHT = 37,
    RSL_DRAW_FONT_TEXT = 38,
    RSL_REMAP_SHADER = 40,
    RSL_ENTITY_VISIBLE = 41,
    RSL_IN_PVS = 42,
    RSL_WORLD_EFFECT = 43,
    RSL_WORLD_EFFECT_PARAMETER = 44,
    RSL_TERRAIN = 54,
    // The model system.
    RSL_MODEL_ADD_INSTANCE = 65,
    RSL_MODEL_EFFECT_BOLT = 69,
    RSL_MODEL_SET_BONE_ANGLES = 70,
    RSL_MODEL_LIST_MODELS = 76,
    RSL_MODEL_COLLISION_DETECT = 78,
    RSL_MODEL_ATTACH_BOLT = 80,
    RSL_MODEL_ATTACH_BOLT_TO_SURFACE = 81,
    RSL_MODEL_REMOVE_BONE = 82,
    RSL_MODEL_DETACH_BOLTS = 84,
    RSL_MODEL_SKELETON_NAME = 86,
    RSL_MODEL_BOLT_MATRIX = 89,
    RSL_MODEL_HAS_SKIN = 92,
    RSL_MODEL_NAME = 93,
    RSL_MODEL_INSTANCE_VALID = 104,
    RSL_MODEL_INITIALISE = 106,
    RSL_MODEL_REMOVE_INSTANCE = 108,
    RSL_MODEL_CLEAN_INSTANCE = 109,
    RSL_MODEL_SET_BONE_ANGLES_ELEMENT = 120,
    RSL_MODEL_CHECK_ANIMATION = 122,
    RSL_MODEL_SET_SKIN = 127,
    RSL_MODEL_SET_BONE_ANIM = 128,
    RSL_MODEL_SET_BONE_ANIM_FULL = 132,
    RSL_MODEL_SET_SCALE = 135,
    RSL_MODEL_SET_SURFACE_VISIBLE = 136,
    RSL_MODEL_SET_SURFACE_ON_OFF = 138,
    RSL_MODEL_ADD_BOLT_TO_SURFACE = 140,
    RSL_MODEL_SET_BONE_ANGLES_INDEX = 142,
    RSL_MODEL_ADD_BOLT = 143,
    RSL_MODEL_SET_NEW_ORIGIN = 150,
    RSL_MODEL_KEEP_INSTANCE = 152,
    RSL_MODEL_RELEASE_INSTANCE = 153,
};
static_assert(offsetof(rendererApi_t, registerSkin) == RSL_REGISTER_SKIN * sizeof(void*));
static_assert(offsetof(rendererApi_t, loadWorld) == RSL_LOAD_WORLD * sizeof(void*));
static_assert(offsetof(rendererApi_t, clearScene) == RSL_CLEAR_SCENE * sizeof(void*));
static_assert(offsetof(rendererApi_t, clearDecals) == RSL_CLEAR_DECALS * sizeof(void*));
static_assert(offsetof(rendererApi_t, addModuleEntity) == RSL_ADD_MODULE_ENTITY * sizeof(void*));
static_assert(offsetof(rendererApi_t, addPolygons) == RSL_ADD_POLYGONS * sizeof(void*));
static_assert(offsetof(rendererApi_t, addDecal) == RSL_ADD_DECAL * sizeof(void*));
static_assert(offsetof(rendererApi_t, lightAtPoint) == RSL_LIGHT_AT_POINT * sizeof(void*));
static_assert(offsetof(rendererApi_t, addLight) == RSL_ADD_LIGHT * sizeof(void*));
static_assert(offsetof(rendererApi_t, addAdditiveLight) == RSL_ADD_ADDITIVE_LIGHT * sizeof(void*));
static_assert(offsetof(rendererApi_t, renderScene) == RSL_RENDER_SCENE * sizeof(void*));
static_assert(offsetof(rendererApi_t, drawRotatedPic) == RSL_DRAW_ROTATED_PIC * sizeof(void*));
static_assert(offsetof(rendererApi_t, drawRotatedPicAround) == RSL_DRAW_ROTATED_PIC_AROUND * sizeof(void*));
static_assert(offsetof(rendererApi_t, markFragments) == RSL_MARK_FRAGMENTS * sizeof(void*));
static_assert(offsetof(rendererApi_t, fontTextWidth) == RSL_FONT_TEXT_WIDTH * sizeof(void*));
static_assert(offsetof(rendererApi_t, modelLerpTag) == RSL_MODEL_LERP_TAG * sizeof(void*));
static_assert(offsetof(rendererApi_t, registerFont) == RSL_REGISTER_FONT * sizeof(void*));
static_assert(offsetof(rendererApi_t, fontStringPixels) == RSL_FONT_STRING_PIXELS * sizeof(void*));
static_assert(offsetof(rendererApi_t, fontHeight) == RSL_FONT_HEIGHT * sizeof(void*));
static_assert(offsetof(rendererApi_t, drawFontText) == RSL_DRAW_FONT_TEXT * sizeof(void*));
static_assert(offsetof(rendererApi_t, remapShader) == RSL_REMAP_SHADER * sizeof(void*));
static_assert(offsetof(rendererApi_t, entityVisible) == RSL_ENTITY_VISIBLE * sizeof(void*));
static_assert(offsetof(rendererApi_t, inPvs) == RSL_IN_PVS * sizeof(void*));
static_assert(offsetof(rendererApi_t, worldEffect) == RSL_WORLD_EFFECT * sizeof(void*));
static_assert(offsetof(rendererApi_t, worldEffectParameter) == RSL_WORLD_EFFECT_PARAMETER * sizeof(void*));
static_assert(offsetof(rendererApi_t, terrainEntry) == RSL_TERRAIN * sizeof(void*));

// The one export of a renderer library: version RENDERER_API_VERSION and the services; null refuses.
using getRefApi_t = rendererApi_t* (*)(std::int32_t version, const rendererServices_t* services);

// The model system's object, which renderer slot 160 returns. The engine calls its second, third and fifth
// operations.
class IModelSystem {
public:
    virtual void Reserved0() = 0;
    // Lets go of a model-instance handle (one the effects system held to the end).
    virtual void ReleaseInstance(std::int32_t handle) = 0;
    // Whether a model-instance handle names a live instance.
    virtual bool InstanceValid(std::int32_t handle) = 0;
    virtual void Reserved3() = 0;
    // The first record of a model-instance handle's model list, or null for a handle without one.
    virtual std::uint8_t* ModelListBase(std::int32_t handle) = 0;

protected:
    ~IModelSystem() = default;
};

// Bytes of one record of a model list.
inline constexpr std::int32_t MODEL_LIST_ELEMENT_BYTES = 188;

// One hit of the model system's collision test (renderer slot 78, game call 630): the caller clears 16 of
// them to entity -1, and the renderer fills one per hit, leaving -1 after the last. Beyond these fields the
// record is the renderer's.
struct modelHitRecord_t {
    std::int32_t entityNum;
    std::int32_t location; // the renderer's value for the part of the model that was hit
    float point[3];        // world space
    float normal[3];
    std::int32_t rendererData[8];
};
static_assert(sizeof(modelHitRecord_t) == 64);
static_assert(offsetof(modelHitRecord_t, point) == 8 && offsetof(modelHitRecord_t, normal) == 20);
inline constexpr int MODEL_HIT_RECORDS = 16;
