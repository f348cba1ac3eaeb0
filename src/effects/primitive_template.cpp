/*
 * Fills a template from one parsed group of an effect file and draws random values from ranges.
 * ParsePrimitive hands the group's pairs to ParsePair, then its sub groups to ParseSubGroup; both
 * write straight into the members, so a range whose key is absent or unreadable keeps its earlier
 * value, at first the constructor's default. Media are registered and further effect files loaded
 * during parsing, so fxHost.services and fxScheduler must be usable by then. Both parsers share
 * one flag word and only add bits to it. Drawing leaves the template unchanged, so one template
 * can serve many copies.
 */
#include "effects/primitive_template.h"

#include "core/strings/strings.h"
#include "core/text/parse_tree.h"
#include "effects/fx_host.h"
#include "effects/fx_scheduler.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

namespace {

// A file keyword and the bits it adds. One word may stand for several bits, as vessk2Collision
// does, and several words may share one.
struct namedBits_t {
    const char* word;
    std::uint32_t bits;
};

constexpr std::array<namedBits_t, 16> flagWords = {{
    {"paperPhysics", FXF_SCREEN_SPACE},
    {"localizedFlash", FXF_SCREEN_SPACE},
    {"playerView", FXF_SCREEN_SPACE},
    {"vessk2Decals", FXF_VESSK2_DECALS},
    {"vessk2Collision", FXF_VESSK2_COLLISION},
    {"depthHack", FXF_DEPTH_HACK},
    {"relative", FXF_RELATIVE},
    {"setShaderTime", FXF_SET_SHADER_TIME},
    {"expensivePhysics", FXF_EXPENSIVE_PHYSICS},
    {"useModel", FXF_USE_MODEL},
    {"usePhysics", FXF_USE_PHYSICS},
    {"useBBox", FXF_USE_BBOX},
    {"useAlpha", FXF_USE_ALPHA},
    {"emitFx", FXF_EMIT_FX},
    {"deathFx", FXF_DEATH_FX},
    {"impactKills", FXF_IMPACT_KILLS},
}};
// Kept outside flagWords; ParsePair tests for it next to the table lookup.
constexpr namedBits_t impactFxWord = {"impactFx", FXF_IMPACT_FX};

constexpr std::array<namedBits_t, 14> spawnFlagWords = {{
    {"orgOnSphere", FXSF_ORG_ON_SPHERE},
    {"axisFromSphere", FXSF_AXIS_FROM_SPHERE},
    {"orgOnCylinder", FXSF_ORG_ON_CYLINDER},
    {"org2fromTrace", FXSF_ORG2_FROM_TRACE},
    {"traceImpactFx", FXSF_TRACE_IMPACT_FX},
    {"org2isOffset", FXSF_ORG2_IS_OFFSET},
    {"cheapOrgCalc", FXSF_CHEAP_ORG_CALC},
    {"cheapOrg2Calc", FXSF_CHEAP_ORG2_CALC},
    {"absoluteVel", FXSF_ABSOLUTE_VEL},
    {"absoluteAccel", FXSF_ABSOLUTE_ACCEL},
    {"randrotaroundfwd", FXSF_RAND_ROT_AROUND_FWD},
    {"evenDistribution", FXSF_EVEN_DISTRIBUTION},
    {"rgbComponentInterpolation", FXSF_RGB_COMPONENT_INTERP},
    {"affectedByWind", FXSF_AFFECTED_BY_WIND},
}};

// The words of one line are ORed together, so "nonlinear wave" gives 0x4 | 0x8 = 0xc, the same
// mode as "clamp".
constexpr std::array<namedBits_t, 5> interpWords = {{
    {"linear", INTERP_LINEAR},
    {"random", INTERP_RANDOM},
    {"nonlinear", INTERP_NONLINEAR},
    {"wave", INTERP_WAVE},
    {"clamp", INTERP_CLAMP},
}};

// The index is the primkind_t value, so the order must follow that enum. Entry 0 stands for
// PRIM_NONE and is not searched.
constexpr std::array<const char*, 14> kindNames = {
    "",      "particle",         "line",        "tail",     "cylinder", "emitter",     "sound",
    "decal", "orientedparticle", "electricity", "fxrunner", "light",    "cameraShake", "flash",
};

bool Is(const char* a, const char* b) {
    return Str_ICompare(a, b) == 0;
}

// Up to maxWords whitespace-separated words of at most 31 characters each.
struct fxWords_t {
    // Seven rows is the largest maxWords passed to SplitWords; a bigger limit would write past the
    // array. Each row holds 31 characters and the terminator.
    char text[7][32];
    int count = 0;
};

// Cuts a line into words at blanks. A null line gives no words, and words after the first maxWords
// are ignored.
fxWords_t SplitWords(const char* line, int maxWords) {
    fxWords_t words{};
    if (line == nullptr) {
        return words;
    }
    const char* p = line;
    while (words.count < maxWords) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        int length = 0;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            // The tail of an overlong word is stepped over but not stored, so it does not turn up
            // as the next word.
            if (length < 31) {
                words.text[words.count][length++] = *p;
            }
            ++p;
        }
        words.text[words.count][length] = '\0';
        ++words.count;
    }
    return words;
}

// On a miss the output is left untouched, so callers set it to 0 first.
template <std::size_t N>
bool LookupBits(const std::array<namedBits_t, N>& table, const char* word, std::uint32_t& bits) {
    for (const namedBits_t& entry : table) {
        if (Is(entry.word, word)) {
            bits = entry.bits;
            return true;
        }
    }
    return false;
}

// Reads up to values.size() numbers, blanks between them, stopping at the first text that is not one; the
// count read. A number beyond the float range reads as an infinity.
int ReadFloats(const char* text, std::span<float> values) {
    int count = 0;
    for (float& value : values) {
        char* end = nullptr;
        const float number = std::strtof(text, &end);
        // strtof skips leading blanks itself and leaves end at text when it converts nothing,
        // which covers both the end of the string and a word.
        if (end == text) {
            break;
        }
        value = number;
        ++count;
        text = end;
    }
    return count;
}

// "%f %f": one number sets both ends, two set each, none leaves the range.
void ReadRange(const char* text, fxRange_t& range) {
    if (text == nullptr) {
        return;
    }
    float ends[2] = {};
    // At most two numbers are read and they are not sorted: "5 2" gives min 5 and max 2, and a
    // third number is ignored.
    const int read = ReadFloats(text, ends);
    if (read == 1) {
        range = {ends[0], ends[0]};
    } else if (read == 2) {
        range = {ends[0], ends[1]};
    }
}

// Three numbers give min = max; six give the minimum then the maximum vector; others change nothing.
void ReadVectorRange(const char* text, fxVecRange_t& range) {
    if (text == nullptr) {
        return;
    }
    float v[6] = {};
    const int read = ReadFloats(text, v);
    if (read == 3) {
        range = {{v[0], v[0]}, {v[1], v[1]}, {v[2], v[2]}};
    } else if (read == 6) {
        // The numbers come as two whole vectors but are stored per axis: "1 2 3 4 5 6" gives x
        // 1..4, y 2..5 and z 3..6.
        range = {{v[0], v[3]}, {v[1], v[4]}, {v[2], v[5]}};
    }
}

// The six-number form into one vector: the last three win.
void ReadBoxCorner(const char* text, float3_t& corner) {
    // Seeded with the present corner, so text that holds neither three nor six numbers hands the
    // same corner back. With three numbers min equals max, and taking max gives the number itself.
    fxVecRange_t range{{corner[0], corner[0]}, {corner[1], corner[1]}, {corner[2], corner[2]}};
    ReadVectorRange(text, range);
    corner = {{range.x.max, range.y.max, range.z.max}};
}

// These wrappers share one signature so that ParseMedia can take any of them as its registerName
// argument.
std::int32_t RegisterShader(const char* name) {
    return fxHost.services.registerShader(name);
}
std::int32_t RegisterModel(const char* name) {
    return fxHost.services.registerModel(name);
}
std::int32_t RegisterSound(const char* name) {
    // An empty sound name would stop the sound system; it gets the default sound.
    return name[0] != '\0' ? fxHost.services.registerSound(name) : 0;
}

} // namespace

float fxRange_t::Draw() const {
    return min == max ? min : Random_FloatRange(min, max);
}

std::int32_t MediaList_PickRandom(const std::vector<std::int32_t>& list) {
    if (list.empty()) {
        return 0;
    }
    // The bounds are the first and last index, 0..2 for three handles. Without the empty test
    // above, the upper bound would be -1.
    return list[static_cast<std::size_t>(Random_IntRange(0, static_cast<std::int32_t>(list.size()) - 1))];
}

// The position in kindNames becomes the kind: "tail" is found at 3, which is PRIM_TAIL.
primkind_t FxTemplate_KindForName(const char* name) {
    for (std::size_t i = 1; i < kindNames.size(); ++i) {
        if (Is(kindNames[i], name)) {
            return static_cast<primkind_t>(i);
        }
    }
    return PRIM_NONE;
}

// These values apply to whatever the effect file leaves out: one copy, no delay, a life of 50 ms,
// full white, alpha and size 1, and no motion. The count and the scale-like ranges must not start
// at 0, or a group that omits them would get nothing.
CPrimitiveTemplate::CPrimitiveTemplate()
    : name{}, kind(PRIM_NONE), delay{0, 0}, count{1, 1}, life{50, 50}, flags(0), spawnFlags(0), materialImpact(0),
      boxMin(VEC3_ZERO), boxMax(VEC3_ZERO), origin{}, origin2{}, radius{10, 10}, height{10, 10}, wind{1, 1},
      rotation{0, 0}, rotationDelta{0, 0}, angles{}, angleDelta{}, velocity{}, acceleration{}, gravity{0, 0},
      density{10, 10}, variance{1, 1}, rgbStart{{1, 1}, {1, 1}, {1, 1}}, rgbEnd{{1, 1}, {1, 1}, {1, 1}}, rgbParm{0, 0},
      alphaStart{1, 1}, alphaEnd{1, 1}, alphaParm{0, 0}, sizeStart{1, 1}, sizeEnd{1, 1}, sizeParm{0, 0},
      size2Start{1, 1}, size2End{1, 1}, size2Parm{0, 0}, lengthStart{1, 1}, lengthEnd{1, 1}, lengthParm{0, 0},
      elasticity{0.1f, 0.1f}, soundVolume(-1), soundRadius(-1) {}

void CPrimitiveTemplate::PickStartEndRGB(float3_t& start, float3_t& end) const {
    const fxRange_t* s[3] = {&rgbStart.x, &rgbStart.y, &rgbStart.z};
    const fxRange_t* e[3] = {&rgbEnd.x, &rgbEnd.y, &rgbEnd.z};
    if ((spawnFlags & FXSF_RGB_COMPONENT_INTERP) != 0) {
        // One fraction serves all six components, so the colour stays on the straight line between
        // the minimum and maximum colours. With start from (0, 0, 0) to (1, 0.5, 0) and f = 0.5,
        // the start is (0.5, 0.25, 0).
        const float f = Random_FloatRange(0.0f, 1.0f);
        for (int i = 0; i < 3; ++i) {
            // Equal ends are used as they are. Two infinite ends, which ReadFloats can deliver,
            // would otherwise subtract to NaN.
            start[i] = s[i]->min == s[i]->max ? s[i]->min : (s[i]->max - s[i]->min) * f + s[i]->min;
            end[i] = e[i]->min == e[i]->max ? e[i]->min : (e[i]->max - e[i]->min) * f + e[i]->min;
        }
        return;
    }
    // Without the flag each component is drawn on its own, so the mix of red, green and blue can
    // vary within the ranges.
    for (int i = 0; i < 3; ++i) {
        start[i] = s[i]->Draw();
    }
    for (int i = 0; i < 3; ++i) {
        end[i] = e[i]->Draw();
    }
}

// Pairs and sub groups have separate name spaces: "height" as a pair sets the height range, while
// a sub group called "height" sets the length channel. When a range key is repeated, the later
// readable one wins.
void CPrimitiveTemplate::ParsePrimitive(const CParseGroup& group) {
    for (const CParsePair* pair = group.FirstPair(); pair != nullptr; pair = pair->next) {
        ParsePair(*pair);
    }
    for (const CParseGroup* sub = group.FirstSubGroup(); sub != nullptr; sub = sub->next) {
        ParseSubGroup(*sub);
    }
}

// Shaders, models and sounds all go into the one media list, and a repeated key appends to it
// instead of replacing it.
void CPrimitiveTemplate::ParseMedia(const CParsePair& pair, std::int32_t (*registerName)(const char*),
                                    const char* emptyMessage) {
    if (pair.firstItem == nullptr) {
        fxHost.DevPrint("%s", emptyMessage);
        return;
    }
    for (const CParseListItem* item = pair.firstItem; item != nullptr; item = item->next) {
        // Each item adds one entry, whatever handle comes back. An item without text is registered
        // under the empty name.
        media.push_back(registerName(item->text != nullptr ? item->text : ""));
    }
}

// Loads each named effect and adds setFlags only when none of them fails. For a list of a good, a
// missing and a good name, the first stays in the list, the third is not tried and the flags are
// not added.
void CPrimitiveTemplate::ParseEffects(const CParsePair& pair, std::vector<effectid_t>& list, const char* missingMessage,
                                      const char* emptyMessage, std::uint32_t setFlags) {
    if (pair.firstItem == nullptr) {
        fxHost.DevPrint("%s", emptyMessage);
        flags |= setFlags; // nothing failed to load
        return;
    }
    for (const CParseListItem* item = pair.firstItem; item != nullptr; item = item->next) {
        const effectid_t id = fxScheduler.LoadEffectFile(item->text != nullptr ? item->text : "");
        if (id == 0) {
            fxHost.DevPrint("%s", missingMessage);
            return;
        }
        list.push_back(id);
    }
    flags |= setFlags;
}

// Tries the plain ranges, then the vector ranges, then the keys that need their own handling.
// Names match without regard to case, and an unknown key is printed and skipped.
void CPrimitiveTemplate::ParsePair(const CParsePair& pair) {
    const char* key = pair.NameText();
    const char* value = pair.TopText();
    struct rangeKey_t {
        const char* key;
        // A member pointer lets one loop fill any field; a new range key needs only a new row.
        fxRange_t CPrimitiveTemplate::* field;
        std::uint32_t setFlags;
    };
    static constexpr rangeKey_t rangeKeys[] = {
        {"count", &CPrimitiveTemplate::count, 0},
        {"life", &CPrimitiveTemplate::life, 0},
        {"delay", &CPrimitiveTemplate::delay, 0},
        {"radius", &CPrimitiveTemplate::radius, 0},
        {"height", &CPrimitiveTemplate::height, 0},
        {"wind", &CPrimitiveTemplate::wind, 0},
        {"rotation", &CPrimitiveTemplate::rotation, 0},
        {"rotationDelta", &CPrimitiveTemplate::rotationDelta, 0},
        {"gravity", &CPrimitiveTemplate::gravity, 0},
        {"density", &CPrimitiveTemplate::density, 0},
        {"variance", &CPrimitiveTemplate::variance, 0},
        {"bounce", &CPrimitiveTemplate::elasticity, FXF_USE_PHYSICS},
        {"intensity", &CPrimitiveTemplate::elasticity, FXF_USE_PHYSICS},
    };
    for (const rangeKey_t& entry : rangeKeys) {
        if (Is(key, entry.key)) {
            ReadRange(value, this->*entry.field);
            // The flags are added even when the value could not be read and the range kept its old
            // ends.
            flags |= entry.setFlags;
            return;
        }
    }
    struct vectorKey_t {
        const char* key;
        fxVecRange_t CPrimitiveTemplate::* field;
    };
    // Short and long spellings share a field, so "vel" after "velocity" overwrites it.
    static constexpr vectorKey_t vectorKeys[] = {
        {"origin", &CPrimitiveTemplate::origin},
        {"origin2", &CPrimitiveTemplate::origin2},
        {"velocity", &CPrimitiveTemplate::velocity},
        {"vel", &CPrimitiveTemplate::velocity},
        {"acceleration", &CPrimitiveTemplate::acceleration},
        {"accel", &CPrimitiveTemplate::acceleration},
        {"angle", &CPrimitiveTemplate::angles},
        {"angles", &CPrimitiveTemplate::angles},
        {"angleDelta", &CPrimitiveTemplate::angleDelta},
    };
    for (const vectorKey_t& entry : vectorKeys) {
        if (Is(key, entry.key)) {
            ReadVectorRange(value, this->*entry.field);
            return;
        }
    }
    if (Is(key, "min") || Is(key, "max")) {
        ReadBoxCorner(value, Is(key, "min") ? boxMin : boxMax);
        // Either corner alone turns on the box and physics; a corner that is not given stays at
        // zero.
        flags |= FXF_USE_BBOX | FXF_USE_PHYSICS;
    } else if (Is(key, "flags") || Is(key, "flag")) {
        // An eighth word is dropped and unknown words pass without a message. Several flags lines
        // add up, since bits are only ORed in.
        const fxWords_t words = SplitWords(value, 7);
        for (int i = 0; i < words.count; ++i) {
            std::uint32_t bits = 0;
            if (LookupBits(flagWords, words.text[i], bits) || Is(words.text[i], impactFxWord.word)) {
                flags |= Is(words.text[i], impactFxWord.word) ? impactFxWord.bits : bits;
            }
        }
    } else if (Is(key, "spawnFlags") || Is(key, "spawnFlag")) {
        const fxWords_t words = SplitWords(value, 7);
        for (int i = 0; i < words.count; ++i) {
            std::uint32_t bits = 0;
            if (LookupBits(spawnFlagWords, words.text[i], bits)) {
                spawnFlags |= bits;
            }
        }
    } else if (Is(key, "shader") || Is(key, "shaders")) {
        ParseMedia(pair, RegisterShader, "CPrimitiveTemplate::ParseShaders called with an empty list!\n");
    } else if (Is(key, "model") || Is(key, "models")) {
        // Set before the list is looked at, so the flag stands even when the list is empty.
        flags |= FXF_USE_MODEL;
        ParseMedia(pair, RegisterModel, "CPrimitiveTemplate::ParseModels called with an empty list!\n");
    } else if (Is(key, "sound") || Is(key, "sounds")) {
        ParseMedia(pair, RegisterSound, "CPrimitiveTemplate::ParseSounds called with an empty list!\n");
    } else if (Is(key, "impactfx")) {
        // Impact effects also switch on physics, unlike the death, emit and play lists below.
        ParseEffects(pair, impactEffects, "FxTemplate: Impact effect file not found.\n",
                     "CPrimitiveTemplate::ParseImpactFxStrings called with an empty list!\n",
                     FXF_IMPACT_FX | FXF_USE_PHYSICS);
    } else if (Is(key, "deathfx")) {
        ParseEffects(pair, deathEffects, "FxTemplate: Death effect file not found.\n",
                     "CPrimitiveTemplate::ParseDeathFxStrings called with an empty list!\n", FXF_DEATH_FX);
    } else if (Is(key, "emitfx")) {
        ParseEffects(pair, emittedEffects, "FxTemplate: Emitter effect file not found.\n",
                     "CPrimitiveTemplate::ParseEmitterFxStrings called with an empty list!\n", FXF_EMIT_FX);
    } else if (Is(key, "playfx")) {
        ParseEffects(pair, playedEffects, "FxTemplate: Effect file not found.\n",
                     "CPrimitiveTemplate::ParsePlayFxStrings called with an empty list!\n", 0);
    } else if (Is(key, "materialImpact")) {
        // The null test must come first, as the value is compared next. Any other value puts the
        // field back to 0.
        if (value != nullptr && Is(value, "shellsound")) {
            materialImpact = 1;
        } else {
            materialImpact = 0;
            fxHost.DevPrint("CPrimitiveTemplate::ParseMaterialImpact -- unknown materialImpact type!\n");
        }
    } else if (Is(key, "name")) {
        Jx_strncpyz(name, value != nullptr ? value : "", sizeof(name));
    } else if (Is(key, "cullrange")) {
        // Accepted for old files; nothing reads it.
    } else {
        fxHost.DevPrint("Unknown key parsing an effect primitive: %s\n", key);
    }
}

// Matches the group to one channel by either of its names, then reads that channel's start, end,
// parm and mode. An unknown group is printed and skipped whole.
void CPrimitiveTemplate::ParseSubGroup(const CParseGroup& group) {
    struct channel_t {
        // A channel with a single name repeats it, so both entries can be compared without a null
        // test.
        const char* names[2];
        interpShift_t shift;
        fxRange_t CPrimitiveTemplate::* start; // null for rgb, whose ends are vectors
        fxRange_t CPrimitiveTemplate::* end;
        fxRange_t CPrimitiveTemplate::* parm;
        // Used as a format string with the key as its argument, so it must hold exactly one %s.
        const char* unknownMessage;
    };
    static constexpr channel_t channels[] = {
        {{"rgb", "rgb"},
         INTERP_SHIFT_RGB,
         nullptr,
         nullptr,
         &CPrimitiveTemplate::rgbParm,
         "Unknown key parsing an RGB group: %s\n"},
        {{"alpha", "alpha"},
         INTERP_SHIFT_ALPHA,
         &CPrimitiveTemplate::alphaStart,
         &CPrimitiveTemplate::alphaEnd,
         &CPrimitiveTemplate::alphaParm,
         "Unknown key parsing an Alpha group: %s\n"},
        {{"size", "width"},
         INTERP_SHIFT_SIZE,
         &CPrimitiveTemplate::sizeStart,
         &CPrimitiveTemplate::sizeEnd,
         &CPrimitiveTemplate::sizeParm,
         "Unknown key parsing a Size group: %s\n"},
        {{"size2", "width2"},
         INTERP_SHIFT_SIZE2,
         &CPrimitiveTemplate::size2Start,
         &CPrimitiveTemplate::size2End,
         &CPrimitiveTemplate::size2Parm,
         "Unknown key parsing a Size2 group: %s\n"},
        {{"length", "height"},
         INTERP_SHIFT_LENGTH,
         &CPrimitiveTemplate::lengthStart,
         &CPrimitiveTemplate::lengthEnd,
         &CPrimitiveTemplate::lengthParm,
         "Unknown key parsing a Length group: %s\n"},
    };
    const channel_t* channel = nullptr;
    for (const channel_t& candidate : channels) {
        if (Is(group.NameText(), candidate.names[0]) || Is(group.NameText(), candidate.names[1])) {
            channel = &candidate;
            break;
        }
    }
    if (channel == nullptr) {
        fxHost.DevPrint("Unknown group key parsing a particle: %s\n", group.NameText());
        return;
    }
    for (const CParsePair* pair = group.FirstPair(); pair != nullptr; pair = pair->next) {
        const char* key = pair->NameText();
        const char* value = pair->TopText();
        if (Is(key, "start") || Is(key, "end")) {
            const bool start = Is(key, "start");
            // A null start marks the rgb channel; testing it here keeps the null member pointers
            // from being used below.
            if (channel->start == nullptr) {
                ReadVectorRange(value, start ? rgbStart : rgbEnd);
            } else {
                ReadRange(value, this->*(start ? channel->start : channel->end));
            }
        } else if (Is(key, "parm") || Is(key, "parms")) {
            ReadRange(value, this->*channel->parm);
        } else if (Is(key, "flags") || Is(key, "flag")) {
            const fxWords_t words = SplitWords(value, 4);
            std::uint32_t mode = 0;
            bool spoiled = false;
            for (int i = 0; i < words.count; ++i) {
                std::uint32_t bits = 0;
                if (LookupBits(interpWords, words.text[i], bits)) {
                    mode |= bits;
                } else if (words.count == 4) {
                    spoiled = true;
                }
            }
            if (!spoiled) {
                // Moves the mode into this channel's four bits: "wave" in a size group is 0x8 << 8
                // = 0x800. A second flags line adds to the first rather than replacing it.
                flags |= mode << channel->shift;
            }
        } else {
            fxHost.DevPrint(channel->unknownMessage, key);
        }
    }
}
