/*
 * Keeps a table of weapon states addressed by handle, each owning the weights loaded for it.
 * weaponState turns a handle into its state, and the functions that take a handle go through it: a
 * handle that is out of range or free gives null and a printed message. BotWeap_NewState fills a
 * slot, BotWeap_ReadWeights replaces the weights in it, and BotWeap_DropState frees both and
 * empties the slot.
 */
#include "botlib/ai/bot_weapons.h"

#include "botlib/ai/fuzzy_weights.h"
#include "botlib/botlib_local.h"

namespace {

struct bot_weapon_context_t {
    bot_weight_config_t* weaponweightconfig;
    std::int32_t* weaponweightindex; // weapon kind to weight number; never built, as no weapon configuration exists
};

// A null slot is a free handle. Handles index the array directly, so slot 0 stays unused.
struct weaponStates_t {
    bot_weapon_context_t* states[MAX_WEAPONSTATES + 1];
};

weaponStates_t weaponStates;

bot_weapon_context_t* weaponState(std::int32_t handle) {
    if (handle <= 0 || handle > MAX_WEAPONSTATES) {
        BotLib_Print(BLPRINT_FATAL, "weapon state handle %d out of range\n", handle);
        return nullptr;
    }
    if (weaponStates.states[handle] == nullptr) {
        BotLib_Print(BLPRINT_FATAL, "invalid weapon state %d\n", handle);
        return nullptr;
    }
    return weaponStates.states[handle];
}

// Both pointers end null, so the state never keeps an address of freed weights, even when the next
// load fails.
void releaseWeights(bot_weapon_context_t& state) {
    BotWeight_ReleaseConfig(state.weaponweightconfig);
    if (state.weaponweightindex != nullptr) {
        BotMem_Free(state.weaponweightindex);
    }
    state.weaponweightconfig = nullptr;
    state.weaponweightindex = nullptr;
}

} // namespace

std::int32_t BotWeap_PickFightWeapon(std::int32_t weaponstate, const std::int32_t*) {
    // The lookup serves only to report a bad handle; the result is 0 either way.
    weaponState(weaponstate);
    return 0;
}

void BotWeap_Describe(std::int32_t weaponstate, std::int32_t, bot_weaponinfo_t*) {
    // With a valid handle every weapon number is reported as out of range, and the info record is
    // left unwritten.
    if (weaponState(weaponstate) != nullptr) {
        BotLib_Print(BLPRINT_ERROR, "weapon number out of range\n");
    }
}

std::int32_t BotWeap_ReadWeights(std::int32_t weaponstate, const char* filename) {
    bot_weapon_context_t* state = weaponState(weaponstate);
    if (state == nullptr || filename == nullptr) {
        return BOTERR_WEAPONWEIGHTS;
    }
    // The old weights go before the load, so a failed load leaves the state with none instead of
    // the earlier ones.
    releaseWeights(*state);
    state->weaponweightconfig = BotWeight_LoadFile(filename);
    if (state->weaponweightconfig == nullptr) {
        BotLib_Print(BLPRINT_FATAL, "couldn't load weapon config %s\n", filename);
        return BOTERR_WEAPONWEIGHTS;
    }
    return BOTERR_NOWEAPONCONFIG;
}

// Hands out the lowest free handle, so a dropped number can come back for a new state. Returns 0
// when the table is full or the allocation fails.
std::int32_t BotWeap_NewState() {
    for (std::int32_t handle = 1; handle <= MAX_WEAPONSTATES; ++handle) {
        if (weaponStates.states[handle] == nullptr) {
            auto* state = static_cast<bot_weapon_context_t*>(BotMem_ZoneAllocCleared(sizeof(bot_weapon_context_t)));
            if (state == nullptr) {
                return 0;
            }
            weaponStates.states[handle] = state;
            return handle;
        }
    }
    return 0;
}

void BotWeap_DropState(std::int32_t weaponstate) {
    bot_weapon_context_t* state = weaponState(weaponstate);
    if (state == nullptr) {
        return;
    }
    releaseWeights(*state);
    BotMem_Free(state);
    weaponStates.states[weaponstate] = nullptr;
}

void BotWeap_ClearState(std::int32_t weaponstate) {
    weaponState(weaponstate);
}

void BotWeap_Shutdown() {
    for (std::int32_t handle = 1; handle <= MAX_WEAPONSTATES; ++handle) {
        // Free slots are skipped because BotWeap_DropState would print an error for them.
        if (weaponStates.states[handle] != nullptr) {
            BotWeap_DropState(handle);
        }
    }
}

void BotWeap_FillApi(botlib_api_t& api) {
    api.BotWeap_PickFightWeapon = BotWeap_PickFightWeapon;
    api.BotWeap_Describe = BotWeap_Describe;
    api.BotWeap_ReadWeights = BotWeap_ReadWeights;
    api.BotWeap_NewState = BotWeap_NewState;
    api.BotWeap_DropState = BotWeap_DropState;
    api.BotWeap_ClearState = BotWeap_ClearState;
}
