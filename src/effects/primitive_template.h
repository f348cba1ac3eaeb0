// A primitive template: one group of an effect file, as ranges from which every spawned copy draws its values.
#pragma once

#include "core/common/mathlib.h"

#include <cstdint>
#include <vector>

struct CParseGroup;
struct CParsePair;

// The kind of a template, from its group's name.
enum primkind_t : std::int32_t {
    PRIM_NONE = 0,
    PRIM_PARTICLE = 1,
    PRIM_LINE = 2,
    PRIM_TAIL = 3,
    PRIM_CYLINDER = 4,
    PRIM_EMITTER = 5,
    PRIM_SOUND = 6,
    PRIM_DECAL = 7,
    PRIM_ORIENTED_PARTICLE = 8,
    PRIM_ELECTRICITY = 9,
    PRIM_FX_RUNNER = 10,
    PRIM_LIGHT = 11,
    PRIM_CAMERA_SHAKE = 12,
    PRIM_FLASH = 13,
};

// One interpolated channel's mode, four bits per channel in the flag word.
enum interpflags_t : std::uint32_t {
    INTERP_LINEAR = 0x1,
    INTERP_RANDOM = 0x2,
    INTERP_NONLINEAR = 0x4,
    INTERP_WAVE = 0x8,
    INTERP_CLAMP = 0xc,
    INTERP_MODE_MASK = 0xc,
};

// Where each channel's interpflags_t sits in the flag word.
enum interpShift_t : std::uint32_t {
    INTERP_SHIFT_ALPHA = 0,
    INTERP_SHIFT_RGB = 4,
    INTERP_SHIFT_SIZE = 8,
    INTERP_SHIFT_LENGTH = 12,
    INTERP_SHIFT_SIZE2 = 16,
};

// The keyword bits of a template's flag word. The low three share bits with the size2 channel's field.
enum primflags_t : std::uint32_t {
    FXF_SCREEN_SPACE = 0x10000, // "paperPhysics", "localizedFlash", "playerView"
    FXF_START_SOLID_IMPACT = 0x20000,
    FXF_VESSK2_DECALS = 0x40000,
    FXF_DEPTH_HACK = 0x100000,
    FXF_RELATIVE = 0x200000,
    FXF_SET_SHADER_TIME = 0x400000,
    FXF_EXPENSIVE_PHYSICS = 0x800000,
    FXF_USE_MODEL = 0x1000000,
    FXF_USE_PHYSICS = 0x2000000,
    FXF_USE_BBOX = 0x4000000,
    FXF_USE_ALPHA = 0x8000000,
    FXF_EMIT_FX = 0x10000000,
    FXF_DEATH_FX = 0x20000000,
    FXF_IMPACT_KILLS = 0x40000000,
    FXF_IMPACT_FX = 0x80000000,
    FXF_VESSK2_COLLISION = FXF_START_SOLID_IMPACT | FXF_EXPENSIVE_PHYSICS | FXF_USE_PHYSICS,
};

// The spawn-flag word.
enum primspawnflags_t : std::uint32_t {
    FXSF_ORG_ON_SPHERE = 0x1,
    FXSF_AXIS_FROM_SPHERE = 0x2,
    FXSF_ORG_ON_CYLINDER = 0x4,
    FXSF_ORG2_FROM_TRACE = 0x10,
    FXSF_TRACE_IMPACT_FX = 0x20,
    FXSF_ORG2_IS_OFFSET = 0x40,
    FXSF_CHEAP_ORG_CALC = 0x100,
    FXSF_CHEAP_ORG2_CALC = 0x200,
    FXSF_ABSOLUTE_VEL = 0x400,
    FXSF_ABSOLUTE_ACCEL = 0x800,
    FXSF_RAND_ROT_AROUND_FWD = 0x1000,
    FXSF_EVEN_DISTRIBUTION = 0x2000,
    FXSF_RGB_COMPONENT_INTERP = 0x4000,
    FXSF_AFFECTED_BY_WIND = 0x10000,
};

// A closed range of floats.
struct fxRange_t {
    float min;
    float max;

    // The minimum when both ends agree, else a random value between them.
    float Draw() const;
};

// Three ranges, one per axis.
struct fxVecRange_t {
    fxRange_t x, y, z;
};

// An effect number: 1..255 an index into the definition table, 0 none.
using effectid_t = std::int32_t;

// Picks one handle of a list: 0 for an empty list, else a random element.
std::int32_t MediaList_PickRandom(const std::vector<std::int32_t>& list);

// The five lists of a template hold handles (media) or effect numbers.
class CPrimitiveTemplate {
public:
    CPrimitiveTemplate();
    ~CPrimitiveTemplate() = default;

    // Fills the template from one primitive group; problems are printed and skipped.
    void ParsePrimitive(const CParseGroup& group);
    // Start and end colours of one copy.
    void PickStartEndRGB(float3_t& start, float3_t& end) const;

    char name[32];
    primkind_t kind;
    fxRange_t delay;
    fxRange_t count;
    fxRange_t life;
    std::vector<std::int32_t> media;
    std::vector<effectid_t> impactEffects;
    std::vector<effectid_t> deathEffects;
    std::vector<effectid_t> emittedEffects;
    std::vector<effectid_t> playedEffects;
    std::uint32_t flags;      // primflags_t and the channels' interpflags_t
    std::uint32_t spawnFlags; // primspawnflags_t
    std::int32_t materialImpact;
    float3_t boxMin, boxMax;
    fxVecRange_t origin;
    fxVecRange_t origin2;
    fxRange_t radius;
    fxRange_t height;
    fxRange_t wind;
    fxRange_t rotation;
    fxRange_t rotationDelta;
    fxVecRange_t angles;
    fxVecRange_t angleDelta;
    fxVecRange_t velocity;
    fxVecRange_t acceleration;
    fxRange_t gravity;
    fxRange_t density;
    fxRange_t variance;
    fxVecRange_t rgbStart, rgbEnd;
    fxRange_t rgbParm;
    fxRange_t alphaStart, alphaEnd, alphaParm;
    fxRange_t sizeStart, sizeEnd, sizeParm;
    fxRange_t size2Start, size2End, size2Parm;
    fxRange_t lengthStart, lengthEnd, lengthParm;
    fxRange_t elasticity;
    std::int32_t soundVolume; // set by each play; -1 the sound system's default
    std::int32_t soundRadius; // set by each play; carried only

private:
    void ParsePair(const CParsePair& pair);
    void ParseSubGroup(const CParseGroup& group);
    void ParseMedia(const CParsePair& pair, std::int32_t (*registerName)(const char*), const char* emptyMessage);
    void ParseEffects(const CParsePair& pair, std::vector<effectid_t>& list, const char* missingMessage,
                      const char* emptyMessage, std::uint32_t setFlags);
};

// The kind named by a group, PRIM_NONE for any other name (case ignored).
primkind_t FxTemplate_KindForName(const char* name);
