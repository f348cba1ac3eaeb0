#include "effects/fx_scheduler.h"

#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/strings/strings.h"
#include "core/text/parse_tree.h"
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_system.h"

#include <cmath>
#include <cstring>
#include <vector>

CFxScheduler fxScheduler;

namespace {

constexpr axis3_t IDENTITY_AXIS = {{{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}};

std::int32_t RoundToNearest(float x) {
    return FxSys_SaturateToInt(std::floor(x + 0.5f));
}

axis3_t AxisAlong(const float3_t& direction) {
    axis3_t axis{};
    axis[0] = direction;
    Vec3_MakeOrthoBasis(axis[0], axis[1], axis[2]);
    return axis;
}

// The number of copies one play makes of a template.
int DrawCopyCount(const CPrimitiveTemplate& primitive) {
    const float drawn = primitive.count.Draw();
    float scale = FxSys_CountScale();
    if (scale > 1.0f) {
        scale = 1.0f;
    }
    int copies = std::fabs(primitive.count.max - primitive.count.min) > 1.0f ? RoundToNearest(drawn * scale)
                                                                             : RoundToNearest(drawn);
    if (primitive.count.min >= 1.0f && copies < 1) {
        copies = 1;
    }
    if (copies < 0) {
        copies = 0;
    }
    // A hostile file may ask for millions; the active table could not hold them anyway.
    return copies > FX_MAX_COPIES_PER_TEMPLATE ? FX_MAX_COPIES_PER_TEMPLATE : copies;
}

} // namespace

CFxScheduler::CFxScheduler() = default;

CFxScheduler::~CFxScheduler() {
    for (const fxloop_t& loop : loops_) {
        if (loop.effect != 0 && loop.modelInstance != 0) {
            fxHost.services.releaseModelInstance(loop.modelInstance);
        }
    }
}

void CFxScheduler::ForgetModelInstances() {
    for (fxloop_t& loop : loops_) {
        loop.modelInstance = 0;
    }
}

const effectdef_t* CFxScheduler::Definition(effectid_t id) const {
    if (id <= 0 || id >= FX_MAX_EFFECTS || !effects_[static_cast<std::size_t>(id)].inUse) {
        return nullptr;
    }
    return &effects_[static_cast<std::size_t>(id)];
}

effectid_t CFxScheduler::Lookup(const char* registeredName) const {
    const auto found = names_.find(registeredName);
    return found != names_.end() ? found->second : 0;
}

effectdef_t* CFxScheduler::ClaimTemplateSlot(const char* name, effectid_t& id) {
    for (int i = 1; i < FX_MAX_EFFECTS; ++i) {
        effectdef_t& def = effects_[static_cast<std::size_t>(i)];
        if (def.inUse) {
            continue;
        }
        def = effectdef_t{};
        names_[name] = i;
        Jx_strncpyz(def.name, name, sizeof(def.name));
        def.inUse = true;
        def.repeatDelay = 300;
        id = i;
        return &def;
    }
    fxHost.DevPrint("FxScheduler:  Error--reached max effects\n");
    id = 0;
    return nullptr;
}

effectid_t CFxScheduler::LoadEffectFile(const char* name) {
    char registered[64];
    Path_RemoveExtension(name, registered, sizeof(registered));
    Str_ToLower(registered);
    fxHost.DevPrint("Registering effect : %s\n", registered);
    if (const effectid_t known = Lookup(registered); known != 0) {
        return known;
    }

    char path[256];
    const bool hasDot = std::strchr(name, '.') != nullptr;
    const bool underEffects = std::strncmp(name, "effects", 7) == 0;
    std::snprintf(path, sizeof(path), "%s%s%s", underEffects ? "" : "effects/", name, hasDot ? "" : ".efx");

    fshandle_t handle = 0;
    const std::int32_t length = FSH_FOpenFile(path, &handle, FSM_READ);
    if (length < 0 || handle == 0) {
        fxHost.DevPrint("Effect file load failed: %s\n", path);
        return 0;
    }
    if (length == 0) {
        fxHost.DevPrint("INVALID Effect file: %s\n", path);
        FS_CloseHandle(handle);
        return 0;
    }
    if (length >= FX_MAX_FILE_BYTES) {
        FS_CloseHandle(handle);
        return 0;
    }
    // On the heap: sub-effects load recursively while this one is being parsed.
    std::vector<char> text(static_cast<std::size_t>(length), '\0');
    const std::int32_t read = FS_Read(text.data(), length, handle);
    FS_CloseHandle(handle);
    return LoadEffectText(registered, std::string_view(text.data(), static_cast<std::size_t>(read > 0 ? read : 0)));
}

effectid_t CFxScheduler::LoadEffectText(const char* registeredName, std::string_view text) {
    // The parser reads up to a terminator; a zero byte inside the file ends the text there.
    const std::string terminated(text);
    CParseTree tree;
    const char* cursor = terminated.c_str();
    tree.ParseText(&cursor, true, 0);
    return LoadTemplateFromGroup(registeredName, *tree.TopGroup());
}

effectid_t CFxScheduler::LoadTemplateFromGroup(const char* name, const CParseGroup& top) {
    effectid_t id = 0;
    if (ClaimTemplateSlot(name, id) == nullptr) {
        return 0;
    }
    const CParsePair* first = top.FirstPair();
    if (first != nullptr && Str_ICompare(first->NameText(), "repeatDelay") == 0 && first->TopText() != nullptr) {
        effects_[static_cast<std::size_t>(id)].repeatDelay = Str_ToInt(first->TopText());
    }
    for (const CParseGroup* group = top.FirstSubGroup(); group != nullptr; group = group->next) {
        const primkind_t kind = FxTemplate_KindForName(group->NameText());
        if (kind == PRIM_NONE) {
            continue;
        }
        auto primitive = std::make_unique<CPrimitiveTemplate>();
        primitive->kind = kind;
        primitive->ParsePrimitive(*group);
        // Sub-effects loaded while parsing may have purged nothing, but re-read the entry: the array is fixed.
        effectdef_t& def = effects_[static_cast<std::size_t>(id)];
        if (def.primitiveCount < FX_MAX_EFFECT_COMPONENTS) {
            def.templates[static_cast<std::size_t>(def.primitiveCount++)] = std::move(primitive);
        } else {
            fxHost.DevPrint("FxScheduler:  Error--too many primitives in an effect\n");
        }
    }
    return id;
}

void CFxScheduler::PlayEffect(effectid_t id, const float3_t* origin, const axis3_t* axis, std::int32_t boltWord,
                              std::int32_t modelInstance, std::int32_t volume, std::int32_t radius, bool portal,
                              std::int32_t loopTime, bool relative) {
    effectdef_t* def = id > 0 && id < FX_MAX_EFFECTS ? &effects_[static_cast<std::size_t>(id)] : nullptr;
    if (def == nullptr || !def->inUse) {
        fxHost.DevPrint("CFxScheduler::PlayEffect called with invalid effect ID: %i\n", id);
        return;
    }
    // Effects that start effects (a runner naming its own file) end here instead of recursing for ever.
    if (playDepth_ >= FX_MAX_PLAY_DEPTH) {
        return;
    }
    const fxBusyScope_t busy;
    const budgetScope_t budget(*this);
    ++playDepth_;
    const bool bolted = boltWord > 0;
    const fxBoltWord_t boltData = fxBoltWord_t::Decode(boltWord);
    if (bolted && loopTime != 0) {
        AddLoopedEffect(id, boltWord, modelInstance, portal, loopTime, relative);
    }
    const float3_t where = origin != nullptr ? *origin : VEC3_ZERO;
    const axis3_t frame = axis != nullptr ? *axis : IDENTITY_AXIS;
    for (int i = 0; i < def->primitiveCount; ++i) {
        CPrimitiveTemplate& primitive = *def->templates[static_cast<std::size_t>(i)];
        primitive.soundVolume = volume;
        primitive.soundRadius = radius;
        ScheduleCopies(id, primitive, where, frame, bolted, boltData, modelInstance, portal, relative);
    }
    --playDepth_;
}

void CFxScheduler::ScheduleCopies(effectid_t, CPrimitiveTemplate& primitive, const float3_t& origin,
                                  const axis3_t& axis, bool bolted, const fxBoltWord_t& boltData,
                                  std::int32_t modelInstance, bool portal, bool relative) {
    const int copies = DrawCopyCount(primitive);
    const bool even = (primitive.spawnFlags & FXSF_EVEN_DISTRIBUTION) != 0;
    const float step = even && copies > 0 ? std::fabs(primitive.delay.max - primitive.delay.min) / copies : 0.0f;
    for (int j = 0; j < copies; ++j) {
        const float drawnDelay = even ? static_cast<float>(j) * step : primitive.delay.Draw();
        const std::int32_t delay = FxSys_SaturateToInt(std::trunc(drawnDelay));
        if (!TakeSpawn()) {
            return;
        }
        if (delay < 1 && !bolted && !portal) {
            SpawnPrimitives(primitive, origin, axis, -delay, 0, -1, -1, -1);
            continue;
        }
        if (static_cast<int>(pending_.size()) >= FX_MAX_PENDING) {
            return;
        }
        fxpending_t entry;
        entry.primitive = &primitive;
        entry.start = FxSys_AddMs(fxHost.Now(), delay);
        entry.portal = portal;
        entry.relative = relative;
        if (bolted) {
            entry.bolted = true;
            entry.model = boltData.model;
            entry.bolt = boltData.bolt;
            entry.entity = boltData.entity;
            entry.modelInstance = modelInstance;
            entry.start = FxSys_AddMs(entry.start, 1); // so that the bolt is read in a pass, after the model has moved
        } else {
            entry.origin = origin;
            entry.axis = axis;
        }
        pending_.push_back(entry);
    }
}

int CFxScheduler::AddLoopedEffect(effectid_t id, std::int32_t boltWord, std::int32_t modelInstance, bool portal,
                                  std::int32_t loopTime, bool relative) {
    int slot = -1;
    for (int i = 0; i < FX_MAX_LOOPED; ++i) {
        const fxloop_t& loop = loops_[static_cast<std::size_t>(i)];
        if (loop.effect == id && loop.boltWord == boltWord && loop.portal == portal) {
            slot = i;
            break;
        }
    }
    for (int i = 0; slot < 0 && i < FX_MAX_LOOPED; ++i) {
        if (loops_[static_cast<std::size_t>(i)].effect == 0) {
            slot = i;
        }
    }
    if (slot < 0) {
        fxHost.DevPrint("CFxScheduler::AddLoopedEffect- No Free Slots available for %d\n", id);
        return -1;
    }
    const effectdef_t* def = Definition(id);
    fxloop_t& loop = loops_[static_cast<std::size_t>(slot)];
    loop.effect = id;
    loop.boltWord = boltWord;
    loop.modelInstance = modelInstance;
    loop.portal = portal;
    loop.relative = relative;
    loop.nextPlay = FxSys_AddMs(fxHost.Now(), def != nullptr ? def->repeatDelay : 300);
    loop.stop = loopTime == 1 ? 0 : FxSys_AddMs(fxHost.Now(), loopTime);
    return slot;
}

void CFxScheduler::RunLoopedEffects() {
    const std::int32_t now = fxHost.Now();
    for (fxloop_t& loop : loops_) {
        if (loop.effect == 0 || loop.nextPlay >= now) {
            continue;
        }
        PlayEffect(loop.effect, nullptr, nullptr, loop.boltWord, loop.modelInstance, -1, -1, loop.portal, 0,
                   loop.relative);
        const effectdef_t* def = Definition(loop.effect);
        // A freed definition keeps its slot replaying (and reporting) until the stop time, at the default pace.
        loop.nextPlay = FxSys_AddMs(now, def != nullptr ? def->repeatDelay : 300);
        if (loop.stop != 0 && loop.stop < now) {
            loop = fxloop_t{};
        }
    }
}

void CFxScheduler::RunScheduledEffects(bool portal) {
    // A pass started from inside a pass (a module answering a trace) would erase list entries and delete
    // primitives that the outer pass still holds.
    if (!fxHost.Ready() || !FxSys_Admit("CFxScheduler::RunScheduledEffects")) {
        return;
    }
    const fxBusyScope_t busy;
    const budgetScope_t budget(*this);
    FxSys_SetPortalPass(portal);
    if (!portal) {
        RunLoopedEffects();
    }
    const std::int32_t now = fxHost.Now();
    bool haveBolt = false;
    std::int32_t lastModel = -1, lastEntity = -1, lastBolt = -1;
    float3_t boltOrigin{};
    axis3_t boltAxis{};
    bool boltFound = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->portal != portal || it->start > now) {
            ++it;
            continue;
        }
        const fxpending_t entry = *it;
        it = pending_.erase(it);
        if (!entry.bolted) {
            SpawnPrimitives(*entry.primitive, entry.origin, entry.axis, now - entry.start, 0, -1, -1, -1);
            continue;
        }
        if (!haveBolt || entry.model != lastModel || entry.entity != lastEntity || entry.bolt != lastBolt) {
            haveBolt = true;
            lastModel = entry.model;
            lastEntity = entry.entity;
            lastBolt = entry.bolt;
            boltFound = fxHost.BoltOrientation(&entry.modelInstance, entry.entity, entry.model, entry.bolt, boltOrigin,
                                               boltAxis) != 0;
        }
        if (!boltFound) {
            continue;
        }
        if (entry.relative) {
            SpawnPrimitives(*entry.primitive, boltOrigin, boltAxis, 0, entry.modelInstance, entry.entity, entry.model,
                            entry.bolt);
        } else {
            SpawnPrimitives(*entry.primitive, boltOrigin, boltAxis, now - entry.start, 0, -1, -1, -1);
        }
    }
    FxSys_TickActive(portal);
    FxSys_SetPortalPass(false);
}

void CFxScheduler::PlayEffectAlongDirection(effectid_t id, const float3_t& origin, const float3_t& direction,
                                            std::int32_t volume, std::int32_t radius, bool portal) {
    const axis3_t axis = AxisAlong(direction);
    PlayEffect(id, &origin, &axis, 0, 0, volume, radius, portal, 0, false);
}

void CFxScheduler::PlayEffectByName(const char* name, const float3_t& origin, const float3_t& direction,
                                    std::int32_t volume, std::int32_t radius) {
    char stripped[64];
    Path_RemoveExtension(name, stripped, sizeof(stripped));
    PlayEffectAlongDirection(Lookup(stripped), origin, direction, volume, radius, false);
}

void CFxScheduler::Purge(bool freeDefinitions) {
    pending_.clear();
    if (!freeDefinitions) {
        return;
    }
    // A loop names its effect by number and its bolt by the module's instance handle: with the definitions
    // freed (the client game is going), a number would come back for another effect of the next module and the
    // handle would name an instance that module never had. The instances are the module's, so they are not
    // released here.
    loops_.fill(fxloop_t{});
    for (effectdef_t& def : effects_) {
        def = effectdef_t{};
    }
    names_.clear();
}

bool CFxScheduler::AddScreenSprite(float x, float y, float width, float height, const float color[4],
                                   std::int32_t shader) {
    if (spriteCount_ >= FX_MAX_SCREEN_SPRITES) {
        return false;
    }
    fxsprite_t& sprite = sprites_[static_cast<std::size_t>(spriteCount_++)];
    sprite.x = x;
    sprite.y = y;
    sprite.width = width * 10.0f;
    sprite.height = height * 10.0f;
    std::memcpy(sprite.color, color, sizeof(sprite.color));
    sprite.shader = shader;
    return true;
}

void CFxScheduler::DrawScreenSprites(float xs, float ys) {
    for (int i = 0; i < spriteCount_; ++i) {
        const fxsprite_t& s = sprites_[static_cast<std::size_t>(i)];
        // The colour is sent so that screen flashes fade; reset afterwards so later pictures are not tinted.
        fxHost.services.setColor(s.color);
        fxHost.services.drawStretchPic(s.x * xs - s.width * xs / 2.0f, s.y * ys - s.height * ys / 2.0f, s.width * xs,
                                       s.height * ys, 0, 0, 1, 1, s.shader);
    }
    if (spriteCount_ > 0) {
        fxHost.services.setColor(nullptr);
    }
    spriteCount_ = 0;
}
