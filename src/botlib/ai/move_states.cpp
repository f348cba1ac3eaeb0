// Move states by handle, their set-up, avoid spots and the avoided reachability, the mover kinds of the map's
// inline models, and the movement settings.
#include <cstdio>
#include <cstring>

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/ai/bot_move_local.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"
#include "core/strings/strings.h"

// Keeps the data that movement shares: a table of states by handle, a mover kind for each inline
// model and a copy of the settings. BotMove_NewState hands out a handle, and the state functions
// reach the state through BotMove_StateOf, whose null result for a bad handle they check.
// BotMove_SetupMap must run when the map's entities can be read, as it fills both the settings and
// the mover kinds. BotMove_SetupState then copies a body's position, view and flags into its state
// before movement is asked for.
botMoveGlobals_t botMoveGlobals;

namespace {

void copyText(char (&to)[64], const char* text) {
    // Text longer than 63 characters is cut, and the result is always terminated.
    std::snprintf(to, sizeof(to), "%s", text);
}

// The number after the model text's first character ("*12" gives 12); 0 for an empty text.
std::int32_t modelNumberOf(const char* model) {
    if (model[0] == '\0') {
        return 0;
    }
    std::int32_t number = 0;
    for (const char* c = model + 1; *c >= '0' && *c <= '9'; ++c) {
        number = number * 10 + (*c - '0');
        // The number is returned above the limit, so the caller's range check rejects it. Reading
        // on could overflow it on a long run of digits.
        if (number > MAX_MOVERMODELS) {
            break; // out of range already; no need to read on
        }
    }
    // A minus sign ends the digit loop at once with 0, so -1 is returned to keep such a text from
    // passing as model 0.
    return model[1] == '-' ? -1 : number;
}

struct moverClass_t {
    const char* classname;
    std::int32_t kind;
};
constexpr moverClass_t kMoverClasses[] = {
    {"func_bobbing", MOVERKIND_FUNC_BOB},
    {"func_plat", MOVERKIND_FUNC_PLAT},
    {"func_door", MOVERKIND_FUNC_DOOR},
    {"func_static", MOVERKIND_FUNC_STATIC},
};

} // namespace

bool BotMove_ValidArea(std::int32_t areanum) {
    // Area 0 means no area. The number has to fit both tables, because it indexes areas and their
    // settings alike.
    return areanum > 0 && areanum < aasworld.areas.count && areanum < aasworld.areasettings.count;
}

bot_motion_state_t* BotMove_StateOf(std::int32_t handle) {
    // Handles run from 1 to MAX_MOVESTATES inclusive, which leaves 0 free to mean failure in
    // BotMove_NewState.
    if (handle <= 0 || handle > MAX_MOVESTATES) {
        BotLib_Print(BLPRINT_FATAL, "move state handle %d out of range\n", handle);
        return nullptr;
    }
    if (botMoveGlobals.states[handle] == nullptr) {
        BotLib_Print(BLPRINT_FATAL, "invalid move state %d\n", handle);
        return nullptr;
    }
    return botMoveGlobals.states[handle];
}

std::int32_t BotMove_MoverKindOfModel(std::int32_t modelnum) {
    return modelnum >= 0 && modelnum < MAX_MOVERMODELS ? botMoveGlobals.moverkinds[modelnum] : MOVERKIND_OTHER;
}

std::int32_t BotMove_NewState() {
    // The lowest free slot is taken, so a dropped handle can come back for another state and old
    // copies of it must not be kept. A full table or a failed allocation gives 0.
    for (std::int32_t handle = 1; handle <= MAX_MOVESTATES; ++handle) {
        if (botMoveGlobals.states[handle] == nullptr) {
            auto* state = static_cast<bot_motion_state_t*>(BotMem_ZoneAllocCleared(sizeof(bot_motion_state_t)));
            if (state == nullptr) {
                return 0;
            }
            botMoveGlobals.states[handle] = state;
            return handle;
        }
    }
    return 0;
}

void BotMove_DropState(std::int32_t handle) {
    if (BotMove_StateOf(handle) == nullptr) {
        return;
    }
    BotMem_Free(botMoveGlobals.states[handle]);
    // Without this the slot would keep a freed pointer that BotMove_StateOf hands out, and it
    // could not be used again.
    botMoveGlobals.states[handle] = nullptr;
}

void BotMove_FreeAllStates() {
    for (bot_motion_state_t*& state : botMoveGlobals.states) {
        BotMem_Free(state);
        state = nullptr;
    }
}

void BotMove_ClearState(std::int32_t handle) {
    // The reset also wipes what BotMove_SetupState filled in, so the set-up has to run again
    // before the next move.
    if (bot_motion_state_t* ms = BotMove_StateOf(handle)) {
        *ms = bot_motion_state_t{};
    }
}

void BotMove_SetupState(std::int32_t handle, const bot_move_setup_t* setup) {
    bot_motion_state_t* ms = BotMove_StateOf(handle);
    if (ms == nullptr || setup == nullptr) {
        return;
    }
    ms->origin = setup->origin;
    ms->velocity = setup->velocity;
    ms->viewoffset = setup->viewoffset;
    ms->entitynum = setup->entitynum;
    ms->client = setup->client;
    ms->thinktime = setup->thinktime;
    ms->presencetype = setup->presencetype;
    ms->viewangles = setup->viewangles;
    // Only the bits in MOVEFLAG_FROMSETUP follow the caller, and the rest survive from the last
    // think. With a mask of 0x0F, old flags 0x25 and new flags 0x12 give 0x22.
    ms->moveflags = (ms->moveflags & ~MOVEFLAG_FROMSETUP) | (setup->flags & MOVEFLAG_FROMSETUP);
}

void BotMove_PushAvoidSpot(std::int32_t handle, const float3_t* origin, float radius, std::int32_t type) {
    bot_motion_state_t* ms = BotMove_StateOf(handle);
    if (ms == nullptr) {
        return;
    }
    // Clearing comes before the origin check, so it works with a null origin.
    if (type == AVOIDSPOT_CLEAR) {
        ms->numavoidspots = 0;
        return;
    }
    // Once the list is full, further spots are dropped without a message.
    if (origin == nullptr || ms->numavoidspots >= MAX_AVOIDSPOTS) {
        return;
    }
    ms->avoidspots[ms->numavoidspots++] = {*origin, radius, type};
}

void BotMove_ClearAvoidReach(std::int32_t handle) {
    if (bot_motion_state_t* ms = BotMove_StateOf(handle)) {
        ms->avoidreach = 0;
        ms->avoidreachtime = 0.0f;
        ms->avoidreachtries = 0;
    }
}

void BotMove_ClearLastAvoidReach(std::int32_t handle) {
    bot_motion_state_t* ms = BotMove_StateOf(handle);
    // A cleared time means there is nothing to take back, so calling twice lowers the tries only
    // once. The reachability number itself stays.
    if (ms == nullptr || !(ms->avoidreachtime > 0.0f)) {
        return;
    }
    ms->avoidreachtime = 0.0f;
    if (ms->avoidreachtries > 0) {
        ms->avoidreachtries--;
    }
}

void BotMove_SetMoverKinds() {
    // Kinds from the previous map must go, since the same model number can belong to another class
    // now.
    std::memset(botMoveGlobals.moverkinds, 0, sizeof(botMoveGlobals.moverkinds));
    for (std::int32_t ent = AAS_BspEntityAfter(0); ent != 0; ent = AAS_BspEntityAfter(ent)) {
        char classname[128];
        char model[128];
        if (AAS_BspEntityKeyString(ent, "classname", classname, sizeof(classname)) == 0 ||
            AAS_BspEntityKeyString(ent, "model", model, sizeof(model)) == 0) {
            continue;
        }
        const std::int32_t modelnum = modelNumberOf(model);
        // This check keeps the write below inside the table. Entities lacking a classname or model
        // never get this far.
        if (modelnum < 0 || modelnum >= MAX_MOVERMODELS) {
            BotLib_Print(BLPRINT_MESSAGE, "entity %s model number out of range\n", classname);
            continue;
        }
        for (const moverClass_t& mover : kMoverClasses) {
            if (Str_ICompare(classname, mover.classname) == 0) {
                // If several entities share a model, the last matching one decides its kind.
                botMoveGlobals.moverkinds[modelnum] = mover.kind;
            }
        }
    }
}

void BotMove_SetupMap() {
    bot_move_settings_t& s = botMoveGlobals.settings;
    // The settings are copies, so a variable changed later has no effect until this runs again.
    s.stepheight = BotLibVar_ValueDefault("phys_maxstep", "19");
    s.barrierheight = BotLibVar_ValueDefault("phys_maxbarrier", "33");
    s.gravity = BotLibVar_ValueDefault("phys_gravity", "800");
    s.rocketjumpweapon = static_cast<std::int32_t>(BotLibVar_ValueDefault("move_rocketjumpweapon", "0"));
    s.altjumpweapon = static_cast<std::int32_t>(BotLibVar_ValueDefault("move_altjumpweapon", "0"));
    s.grappleweapon = static_cast<std::int32_t>(BotLibVar_ValueDefault("move_grappleweapon", "0"));
    s.missiletype = static_cast<std::int32_t>(BotLibVar_ValueDefault("move_missiletype", "3"));
    s.offhandgrapple = static_cast<std::int32_t>(BotLibVar_ValueDefault("move_offhandgrapple", "0"));
    // Both variables are created with their defaults before their texts are read below.
    BotLibVar_Create("move_grappleon", "+grapple");
    BotLibVar_Create("move_grappleoff", "-grapple");
    copyText(s.grappleon, BotLibVar_String("move_grappleon"));
    copyText(s.grappleoff, BotLibVar_String("move_grappleoff"));
    BotMove_SetMoverKinds();
}

// BotMove_SetupMap and BotMove_FreeAllStates are not put in the table here, so callers that go
// through it can't reach them.
void BotMove_FillApi(botlib_api_t& api) {
    api.BotMove_ClearState = BotMove_ClearState;
    api.BotMove_TowardsGoal = BotMove_TowardsGoal;
    api.BotMove_AlongDirection = BotMove_AlongDirection;
    api.BotMove_ClearAvoidReach = BotMove_ClearAvoidReach;
    api.BotMove_ClearLastAvoidReach = BotMove_ClearLastAvoidReach;
    api.BotMove_StandingReachArea = BotMove_StandingReachArea;
    api.BotMove_LookTarget = BotMove_LookTarget;
    api.BotMove_ForecastVisiblePos = BotMove_ForecastVisiblePos;
    api.BotMove_NewState = BotMove_NewState;
    api.BotMove_DropState = BotMove_DropState;
    api.BotMove_SetupState = BotMove_SetupState;
    api.BotMove_PushAvoidSpot = BotMove_PushAvoidSpot;
}
