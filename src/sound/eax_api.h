// EAX 4.0 as the OpenAL path reaches it: the property sets and numbers, the records passed through "EAXSet"
// and "EAXGet", and the environment manager's table of operations ("EAXMan.dll", "EaxManagerCreate").
#pragma once

#include "platform/sys_call_convention.h"

#include <cstddef>
#include <cstdint>

// A COM identifier, laid out as Windows lays it out.
struct eaxGuid_t {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    friend constexpr bool operator==(const eaxGuid_t&, const eaxGuid_t&) = default;
};
static_assert(sizeof(eaxGuid_t) == 16);

inline constexpr eaxGuid_t EAXPROPERTYID_EAX40_Context = {
    0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
inline constexpr eaxGuid_t EAXPROPERTYID_EAX40_FXSlot0 = {
    0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
inline constexpr eaxGuid_t EAXPROPERTYID_EAX40_FXSlot1 = {
    0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}};
inline constexpr eaxGuid_t EAXPROPERTYID_EAX40_FXSlot2 = {
    0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}};
inline constexpr eaxGuid_t EAXPROPERTYID_EAX40_FXSlot3 = {
    0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}};
// The four effect slots in order, for the walks over all of them.
inline constexpr eaxGuid_t EAXPROPERTYID_EAX40_FXSlot[4] = {EAXPROPERTYID_EAX40_FXSlot0, EAXPROPERTYID_EAX40_FXSlot1,
                                                            EAXPROPERTYID_EAX40_FXSlot2, EAXPROPERTYID_EAX40_FXSlot3};
inline constexpr eaxGuid_t EAXPROPERTYID_EAX40_Source = {
    0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
inline constexpr eaxGuid_t EAX_REVERB_EFFECT = {
    0x0CF95C8F, 0xA3CC, 0x4849, {0xB0, 0xB6, 0x83, 0x2E, 0xCC, 0x18, 0x22, 0xDF}};
inline constexpr eaxGuid_t EAX_PrimaryFXSlotID = {
    0xF317866D, 0x924C, 0x450C, {0x86, 0x1B, 0xE6, 0xDA, 0xA2, 0x5E, 0x7C, 0x20}};
inline constexpr eaxGuid_t EAX_NULL_GUID = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Property numbers, by the set they belong to.
enum eaxContextProperty_t : std::uint32_t {
    EAXCONTEXT_PRIMARYFXSLOTID = 2,
};
enum eaxSlotProperty_t : std::uint32_t {
    EAXFXSLOT_ALLPARAMETERS = 0x10001,
    EAXFXSLOT_LOADEFFECT = 0x10002,
    EAXFXSLOT_VOLUME = 0x10003,
    EAXFXSLOT_FLAGS = 0x10005,
};
enum eaxReverbProperty_t : std::uint32_t {
    EAXREVERB_ALLPARAMETERS = 1,
    EAXREVERB_ENVIRONMENT = 2,
    EAXREVERB_ROOM = 5,
    EAXREVERB_REFLECTIONSPAN = 13,
    EAXREVERB_REVERBPAN = 16,
};
enum eaxSourceProperty_t : std::uint32_t {
    EAXSOURCE_OBSTRUCTIONPARAMETERS = 2,
    EAXSOURCE_OCCLUSIONPARAMETERS = 3,
    EAXSOURCE_EXCLUSION = 15,
    EAXSOURCE_FLAGS = 22,
    EAXSOURCE_ACTIVEFXSLOTID = 27,
};

inline constexpr std::int32_t EAX_ROOM_SILENT = -10000;
inline constexpr std::uint32_t EAX_ENVIRONMENT_UNDERWATER = 22;

// All parameters of an effect slot.
struct eaxSlotParameters_t {
    eaxGuid_t effect;
    std::int32_t volume; // millibels
    std::int32_t lock;
    std::uint32_t flags;
};
static_assert(sizeof(eaxSlotParameters_t) == 28);
static_assert(offsetof(eaxSlotParameters_t, flags) == 24);

// A reverb record, opaque to the sound system but for its air absorption.
struct eaxReverbProperties_t {
    std::uint8_t bytes[112];
};
inline constexpr std::size_t EAX_REVERB_AIR_ABSORPTION = 92; // a float

struct eaxObstruction_t {
    std::int32_t obstruction;
    float lfRatio;
};
static_assert(sizeof(eaxObstruction_t) == 8);

struct eaxOcclusion_t {
    std::int32_t occlusion;
    float lfRatio;
    float roomRatio;
    float directRatio;
};
static_assert(sizeof(eaxOcclusion_t) == 16);

struct eaxPan_t {
    float x, y, z;
};
static_assert(sizeof(eaxPan_t) == 12);

// "EAXSet" and "EAXGet": property set, property, source (0 for slots and the context), data, bytes; 0 is success.
using eaxAccess_t = std::int32_t (*)(const eaxGuid_t* propertySet, std::uint32_t property, std::uint32_t source,
                                     void* value, std::uint32_t size);

// A point in the manager's coordinates: the game's (x, z, y).
struct eaxPoint_t {
    float x, y, z;
};
static_assert(sizeof(eaxPoint_t) == 12);

struct eaxManager_t;
enum eaxLoadMode_t : std::uint32_t {
    EAXMAN_LOAD_FROM_PATH = 0,
    EAXMAN_LOAD_FROM_IMAGE = 2,
};
enum eaxZoneQueryMode_t : std::uint32_t {
    EAXMAN_QUERY_SOURCE = 0,
    EAXMAN_QUERY_LISTENER = 1,
};
inline constexpr std::int32_t EAXMAN_NO_ZONE = -1;

// The manager object's table, in slot order; every operation takes the object first. 0 is success unless
// noted.
struct eaxManagerOps_t {
    void* queryInterface;                                       // 0
    void* addRef;                                               // 1
    std::uint32_t(SYS_STDCALL* release)(eaxManager_t* manager); // 2
    void* unused3;                                              // 3
    // mode EAXMAN_LOAD_FROM_IMAGE: data is the file image; EAXMAN_LOAD_FROM_PATH: a path the manager reads.
    std::int32_t(SYS_STDCALL* loadDataSet)(eaxManager_t* manager, const void* data, std::uint32_t mode); // 4
    std::int32_t(SYS_STDCALL* freeDataSet)(eaxManager_t* manager, std::uint32_t reserved);               // 5
    void* unused6;                                                                                       // 6
    // Non-zero: no such tag.
    std::int32_t(SYS_STDCALL* getSourceID)(eaxManager_t* manager, const char* name, std::int32_t* id); // 7
    void* unused8;                                                                                     // 8
    std::int32_t(SYS_STDCALL* getSourceNumInstances)(eaxManager_t* manager, std::int32_t id,
                                                     std::int32_t* count); // 9
    std::int32_t(SYS_STDCALL* getSourceInstancePos)(eaxManager_t* manager, std::int32_t id, std::int32_t instance,
                                                    eaxPoint_t* position); // 10
    void* unused11;                                                        // 11
    std::int32_t(SYS_STDCALL* getEnvironmentAttributes)(eaxManager_t* manager, std::int32_t zone,
                                                        eaxReverbProperties_t* reverb); // 12
    void* unused13;                                                                     // 13
    void* unused14;                                                                     // 14
    void* unused15;                                                                     // 15
    // zone: EAXMAN_NO_ZONE outside every zone.
    std::int32_t(SYS_STDCALL* getListenerDynamicAttributes)(eaxManager_t* manager, std::int32_t reserved,
                                                            const eaxPoint_t* point, std::int32_t* zone,
                                                            std::uint32_t mode); // 16
    std::int32_t(SYS_STDCALL* getSourceDynamicAttributes)(eaxManager_t* manager, std::int32_t reserved,
                                                          const eaxPoint_t* point, std::int32_t* obstruction,
                                                          float* obstructionLF, std::int32_t* occlusion,
                                                          float* occlusionLF, float* occlusionRoom,
                                                          eaxPoint_t* pointOut, std::uint32_t flags); // 17
    std::int32_t(SYS_STDCALL* getEnvironmentName)(eaxManager_t* manager, std::int32_t zone, char* text,
                                                  std::int32_t size); // 18
};

struct eaxManager_t {
    const eaxManagerOps_t* ops;
};

// "EaxManagerCreate": fills the object; 0 is success.
using eaxManagerCreate_t = std::int32_t(SYS_STDCALL*)(eaxManager_t** manager);

// Where the EAX layer finds its entry points. The defaults ask OpenAL ("EAXSet", "EAXGet") and load the
// manager library; a test puts recording stand-ins here.
struct eaxServices_t {
    eaxAccess_t (*resolve)(const char* name);      // null when missing
    bool (*extensionPresent)(const char* name);    // OpenAL's extension list
    eaxManager_t* (*createManager)();              // null when there is none
    void (*releaseManager)(eaxManager_t* manager); // and its library
    void (*debugOutput)(const char* text);         // the platform's debugger output
};
// The services in force; they start as the defaults.
extern eaxServices_t eaxServices;
