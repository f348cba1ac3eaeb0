// The game module's skeletal-model calls: each goes to one renderer entry with the module's words, addresses
// translated. The renderer's records are its own, so an address is only checked to start inside a bytecode
// module's image; texts the renderer gives back are copied out at their own length.
#include "server/server.h"
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/vm/vm_args.h"
#include "core/vm/vm_guard.h"
#include "interfaces/renderer_api.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace {
constexpr std::size_t FIRST_MODEL_ENTRY = offsetof(rendererApi_t, modelSystem) / sizeof(rendererEntry_t);

// One argument as the renderer receives it: an integer or float word as it stands, an address translated.
struct word_t {
    std::intptr_t value;
};

word_t integerWord(const vmArgs_t& args, int n) {
    return {args.integer(n)};
}

// Floats travel as their 32-bit patterns.
word_t floatWord(const vmArgs_t& args, int n) {
    return {static_cast<std::intptr_t>(static_cast<std::uint32_t>(args.integer(n)))};
}

word_t addressWord(const vmArgs_t& args, int n) {
    return {reinterpret_cast<std::intptr_t>(args.buffer(n, 1).data())};
}

template <class... Words>
std::intptr_t callEntry(rendererSlot_t entry, Words... words) {
    rendererApi_t* table = svRendererHooks.table();
    if (table == nullptr) {
        return 0;
    }
    using entry_t = std::intptr_t (*)(std::conditional_t<true, std::intptr_t, Words>...);
    const rendererEntry_t slot = table->modelSystem[entry - FIRST_MODEL_ENTRY];
    if (slot == nullptr) {
        return 0;
    }
    // The slot's real type is the renderer's; void (*)() is the generic function pointer the cast goes through.
    const auto function = reinterpret_cast<entry_t>(reinterpret_cast<void (*)()>(slot));
    return VM_ForeignCall([&] { return function(words.value...); });
}

// The renderer's text for a model, copied with its terminator into the buffer at argument 3.
void modelName(const vmArgs_t& args) {
    const std::intptr_t result = callEntry(RSL_MODEL_NAME, integerWord(args, 1), integerWord(args, 2));
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the entry's result word is the renderer's pointer to the text
    const auto* text = reinterpret_cast<const char*>(result);
    if (text == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(text) + 1;
    const std::span<char> target = args.textBuffer(3, static_cast<std::int32_t>(length));
    if (!target.empty()) {
        std::memcpy(target.data(), text, length);
    }
}
word_t pointerWord(const void* address) {
    return {reinterpret_cast<std::intptr_t>(address)};
}
} // namespace

void SV_ModelCollision(modelHitRecord_t* records, std::int32_t instance, const float3_t& angles, const float3_t& origin,
                       std::int32_t time, std::int32_t entity, const float3_t& start, const float3_t& end,
                       const float* scale, std::int32_t lod, float radius) {
    const word_t scratch = pointerWord(svRendererHooks.scratchBlock());
    const word_t radiusWord{static_cast<std::intptr_t>(std::bit_cast<std::uint32_t>(radius))};
    callEntry(RSL_MODEL_COLLISION_DETECT, pointerWord(records), word_t{instance}, pointerWord(&angles),
              pointerWord(&origin), word_t{time}, word_t{entity}, pointerWord(&start), pointerWord(&end),
              pointerWord(scale), scratch, word_t{0}, word_t{lod}, radiusWord);
}

std::intptr_t SV_ModelTrap(const vmArgs_t& args) {
    const auto i = [&](int n) { return integerWord(args, n); };
    const auto p = [&](int n) { return addressWord(args, n); };
    const auto f = [&](int n) { return floatWord(args, n); };
    switch (static_cast<GameTrap>(args.number())) {
    case GameTrap::ModelRemoveInstance: callEntry(RSL_MODEL_REMOVE_INSTANCE, p(1), i(2)); return 0;
    case GameTrap::ModelCleanInstance: callEntry(RSL_MODEL_CLEAN_INSTANCE, i(1)); return 0;
    case GameTrap::ModelInstanceValid: return callEntry(RSL_MODEL_INSTANCE_VALID, i(1));
    case GameTrap::ModelSetScale: callEntry(RSL_MODEL_SET_SCALE, i(1), p(2), p(3)); return 0;
    case GameTrap::ModelBoltMatrix:
        return callEntry(RSL_MODEL_BOLT_MATRIX, i(1), i(2), i(3), p(4), p(5), p(6), i(7), p(8), p(9));
    case GameTrap::ModelInitialise: return callEntry(RSL_MODEL_INITIALISE, p(1), p(2), i(3), i(4), i(5), i(6), i(7));
    case GameTrap::ModelAddInstance: return callEntry(RSL_MODEL_ADD_INSTANCE, i(1), i(2), p(3));
    case GameTrap::ModelSetSkin: callEntry(RSL_MODEL_SET_SKIN, i(1), i(2), i(3)); return 0;
    case GameTrap::ModelSetBoneAnim:
        return callEntry(RSL_MODEL_SET_BONE_ANIM, i(1), i(2), p(3), p(4), i(5), i(6), i(7), i(8), p(9), i(10), i(11));
    case GameTrap::ModelSetBoneAnimFull:
        return callEntry(RSL_MODEL_SET_BONE_ANIM_FULL, i(1), i(2), p(3), i(4), i(5), i(6), f(7), i(8), f(9), i(10));
    case GameTrap::ModelGetName: modelName(args); return 0;
    case GameTrap::ModelAttachBolt: return callEntry(RSL_MODEL_ATTACH_BOLT, i(1), i(2), i(3));
    case GameTrap::ModelAttachBoltToSurface:
        callEntry(RSL_MODEL_ATTACH_BOLT_TO_SURFACE, i(1), i(2), i(3), i(4));
        return 0;
    case GameTrap::ModelDetachBolts: callEntry(RSL_MODEL_DETACH_BOLTS, i(1), p(2)); return 0;
    case GameTrap::ModelCheckAnimation: return callEntry(RSL_MODEL_CHECK_ANIMATION, p(1), i(2));
    case GameTrap::ModelListModels: callEntry(RSL_MODEL_LIST_MODELS, p(1)); return 0;
    case GameTrap::ModelCollisionDetect: {
        const word_t scratch{reinterpret_cast<std::intptr_t>(svRendererHooks.scratchBlock())};
        callEntry(RSL_MODEL_COLLISION_DETECT, p(1), i(2), p(3), p(4), i(5), i(6), p(7), p(8), p(9), scratch, i(10),
                  i(11), f(12));
        return 0;
    }
    case GameTrap::ModelSetBoneAnglesIndex: {
        const word_t element{
            reinterpret_cast<std::intptr_t>(svRendererHooks.modelListElement(args.integer(1), args.integer(2)))};
        return callEntry(RSL_MODEL_SET_BONE_ANGLES_INDEX, element, i(3), i(4));
    }
    default: break;
    }
    Com_Print("Bad game system trap: %i", args.number());
    return -1;
}
