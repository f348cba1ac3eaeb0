// The effect scheduler: loaded effect definitions, plays that expand into spawned or scheduled copies,
// looped bolt effects and the screen-sprite queue.
#pragma once

#include "core/common/mathlib.h"
#include "effects/primitive_template.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// Definition-table entries (entry 0 is never used).
inline constexpr int FX_MAX_EFFECTS = 256;
// Templates of one definition.
inline constexpr int FX_MAX_EFFECT_COMPONENTS = 24;
// Looped bolt slots.
inline constexpr int FX_MAX_LOOPED = 32;
// Screen sprites queued in one frame.
inline constexpr int FX_MAX_SCREEN_SPRITES = 64;
// Effects may start effects (impacts, deaths, runners); deeper chains than this play nothing.
inline constexpr int FX_MAX_PLAY_DEPTH = 8;
// Copies one template may make in one play.
inline constexpr int FX_MAX_COPIES_PER_TEMPLATE = 1800;
// Copies one outermost play or pass may make, sub-effects included: effects that start themselves on every
// death or impact would otherwise multiply without end.
inline constexpr int FX_MAX_SPAWNS_PER_PLAY = 2 * 1800;
// Copies waiting in the scheduled list.
inline constexpr int FX_MAX_PENDING = 4096;
// Effect file sizes from this on are refused.
inline constexpr std::int32_t FX_MAX_FILE_BYTES = 65535;

struct effectdef_t {
    bool inUse = false;
    char name[64] = {};
    std::int32_t primitiveCount = 0;
    std::int32_t repeatDelay = 300; // ms
    std::array<std::unique_ptr<CPrimitiveTemplate>, FX_MAX_EFFECT_COMPONENTS> templates;
};

// A bolt word: bits 0-9 bolt, 10-19 model, 20-31 entity; 0 or less is no bolt.
struct fxBoltWord_t {
    std::int32_t bolt;
    std::int32_t model;
    std::int32_t entity;

    static fxBoltWord_t Decode(std::int32_t word) { return {word & 0x3ff, (word >> 10) & 0x3ff, (word >> 20) & 0xfff}; }
};

struct fxloop_t {
    effectid_t effect = 0; // 0: free
    std::int32_t boltWord = 0;
    std::int32_t modelInstance = 0;
    std::int32_t nextPlay = 0; // ms
    std::int32_t stop = 0;     // ms, 0 never
    bool portal = false;
    bool relative = false;
};

struct fxpending_t {
    const CPrimitiveTemplate* primitive = nullptr;
    std::int32_t start = 0; // ms
    bool bolted = false;
    std::int32_t model = 0;
    std::int32_t bolt = 0;
    std::int32_t entity = 1023;
    bool portal = false;
    bool relative = false;
    std::int32_t modelInstance = 0;
    float3_t origin{};
    axis3_t axis{};
};

struct fxsprite_t {
    float x = 0, y = 0;          // centre, 640x480 units
    float width = 0, height = 0; // 640x480 units
    float color[4] = {1, 1, 1, 1};
    std::int32_t shader = 0;
};

class CFxScheduler {
public:
    CFxScheduler();
    ~CFxScheduler();

    // Registers an effect file (once per name); 0 on failure.
    effectid_t LoadEffectFile(const char* name);
    // Builds a definition from an effect file's text under its registered name; 0 on failure.
    effectid_t LoadEffectText(const char* registeredName, std::string_view text);
    // A fresh definition for a name, or null (with id 0) when the table is full.
    effectdef_t* ClaimTemplateSlot(const char* name, effectid_t& id);

    // Plays an effect. Origin and axis may be null (zero and identity); boltWord > 0 makes the play bolted.
    void PlayEffect(effectid_t id, const float3_t* origin, const axis3_t* axis, std::int32_t boltWord,
                    std::int32_t modelInstance, std::int32_t volume, std::int32_t radius, bool portal,
                    std::int32_t loopTime, bool relative);
    void PlayEffectAlongDirection(effectid_t id, const float3_t& origin, const float3_t& direction, std::int32_t volume,
                                  std::int32_t radius, bool portal);
    void PlayEffectByName(const char* name, const float3_t& origin, const float3_t& direction, std::int32_t volume,
                          std::int32_t radius);
    // Slot index of the loop, or -1 when every slot is taken.
    int AddLoopedEffect(effectid_t id, std::int32_t boltWord, std::int32_t modelInstance, bool portal,
                        std::int32_t loopTime, bool relative);
    void RunLoopedEffects();
    void RunScheduledEffects(bool portal);

    // Spawns one copy of a template; lateness in ms.
    void SpawnPrimitives(const CPrimitiveTemplate& primitive, const float3_t& origin, const axis3_t& axis,
                         std::int32_t lateness, std::int32_t modelInstance, std::int32_t entity, std::int32_t model,
                         std::int32_t bolt);

    // Drops every scheduled copy; with freeDefinitions also every definition, the name map and the looped slots
    // (without releasing their model instances).
    void Purge(bool freeDefinitions);

    // Queues a screen sprite (size x 10); false when the queue is full.
    bool AddScreenSprite(float x, float y, float width, float height, const float color[4], std::int32_t shader);
    void DrawScreenSprites(float xScale, float yScale);

    // The renderer is going away, and the model instances it issued with it: the looped slots let go of theirs
    // without releasing them.
    void ForgetModelInstances();

    const effectdef_t* Definition(effectid_t id) const;
    effectid_t Lookup(const char* registeredName) const;
    std::int32_t ScheduledCount() const { return static_cast<std::int32_t>(pending_.size()); }
    const fxloop_t& Loop(int slot) const { return loops_[static_cast<std::size_t>(slot)]; }

private:
    effectid_t LoadTemplateFromGroup(const char* name, const struct CParseGroup& top);
    void ScheduleCopies(effectid_t id, CPrimitiveTemplate& primitive, const float3_t& origin, const axis3_t& axis,
                        bool bolted, const fxBoltWord_t& boltData, std::int32_t modelInstance, bool portal,
                        bool relative);

    std::array<effectdef_t, FX_MAX_EFFECTS> effects_;
    std::map<std::string, effectid_t> names_;
    std::array<fxloop_t, FX_MAX_LOOPED> loops_;
    std::list<fxpending_t> pending_;
    std::array<fxsprite_t, FX_MAX_SCREEN_SPRITES> sprites_;
    int spriteCount_ = 0;
    int playDepth_ = 0;
    int outerDepth_ = 0; // plays and passes on the stack; the spawn budget refills when it leaves 0
    int spawnBudget_ = 0;
    // Refills the spawn budget on entry to the outermost play or pass.
    struct budgetScope_t {
        explicit budgetScope_t(CFxScheduler& owner) : scheduler(owner) {
            if (scheduler.outerDepth_++ == 0) {
                scheduler.spawnBudget_ = FX_MAX_SPAWNS_PER_PLAY;
            }
        }
        ~budgetScope_t() { --scheduler.outerDepth_; }
        budgetScope_t(const budgetScope_t&) = delete;
        budgetScope_t& operator=(const budgetScope_t&) = delete;
        CFxScheduler& scheduler;
    };
    // Takes one copy from the budget; false when it is spent.
    bool TakeSpawn() {
        if (spawnBudget_ <= 0) {
            return false;
        }
        --spawnBudget_;
        return true;
    }
};

extern CFxScheduler fxScheduler;
