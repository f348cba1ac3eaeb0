/*
 * Collects what each bot wants to do in a frame into one input record per client. The slot
 * functions write movement, view, weapon and action flags into the record, BotInput_Fetch copies
 * it out, and BotInput_Reset prepares it for the next frame, remembering only whether a jump was
 * held. BotInput_Setup must have made the table first; without it the writes do nothing and a
 * fetch gives a zeroed record. Chat and console commands bypass the table and go straight to the
 * host.
 */
#include "botlib/ai/elementary_actions.h"

#include <algorithm>
#include <cstdio>

#include "botlib/botlib_local.h"

namespace {

// Action flag bits set by the slots below.
enum actionFlag_t : std::int32_t {
    ACTION_ATTACK = 0x1,
    ACTION_BIT1 = 0x2,
    ACTION_BIT3 = 0x8,
    ACTION_JUMP = 0x10,
    ACTION_MOVEUP = 0x20,
    ACTION_CROUCH = 0x80,
    ACTION_BIT8 = 0x100,
    ACTION_MOVEFORWARD = 0x200,
    ACTION_BIT11 = 0x800,
    ACTION_BIT12 = 0x1000,
    ACTION_BIT13 = 0x2000,
    ACTION_DELAYEDJUMP = 0x8000,
    ACTION_BIT16 = 0x10000,
    ACTION_BIT17 = 0x20000,
    ACTION_BIT19 = 0x80000,
    ACTION_BIT20 = 0x100000,
    ACTION_BIT21 = 0x200000,
    // Set by BotInput_Reset when the frame that ended held ACTION_JUMP, and read by jumpFlag.
    ACTION_JUMPEDLASTFRAME = 0x800000,
};

constexpr float kMaxSpeed = 400.0f;

// Owns the records; a null table goes with a count of 0.
struct inputTable_t {
    bot_action_input_t* inputs = nullptr;
    std::int32_t count = 0;
};

inputTable_t inputTable;

// The record of a client, or null for a number outside the table (or no table): such calls are ignored, so a
// module cannot write outside it.
bot_action_input_t* clientInput(std::int32_t client) {
    if (inputTable.inputs == nullptr || client < 0 || client >= inputTable.count) {
        return nullptr;
    }
    return &inputTable.inputs[client];
}

// Tests against the library's client limit, not the table's count, so commands do not depend on
// BotInput_Setup.
bool clientValid(std::int32_t client) {
    return client >= 0 && client < botlibGlobals.maxclients;
}

// The bit is a template argument so that each instance has the plain signature an API slot takes.
// Bits add up until BotInput_Reset.
template <std::int32_t Bit>
void setFlag(std::int32_t client) {
    if (bot_action_input_t* input = clientInput(client)) {
        input->actionflags |= Bit;
    }
}

// The format comes from the callers here and the text is only its argument, so percent signs in
// the text are copied as they are. Commands longer than 1023 characters are cut.
void sendCommand(std::int32_t client, const char* format, const char* text) {
    if (text == nullptr || !clientValid(client) || botlibGlobals.services.SV_BotRunClientCommand == nullptr) {
        return;
    }
    char command[1024];
    std::snprintf(command, sizeof(command), format, text);
    botlibGlobals.services.SV_BotRunClientCommand(client, command);
}

void BotInput_Say(std::int32_t client, const char* text) {
    sendCommand(client, "say %s", text);
}
void BotInput_SayTeam(std::int32_t client, const char* text) {
    sendCommand(client, "say_team %s", text);
}

// Returns 0 whether or not the client has a record.
std::int32_t BotInput_AddActionFlags(std::int32_t client, std::int32_t bits) {
    if (bot_action_input_t* input = clientInput(client)) {
        input->actionflags |= bits;
    }
    return 0;
}

void BotInput_SelectWeapon(std::int32_t client, std::int32_t weapon) {
    if (bot_action_input_t* input = clientInput(client)) {
        input->weapon = weapon;
    }
}

// A jump toggles off again when the bot jumped last frame, so holding it makes the player jump repeatedly.
template <std::int32_t Bit>
void jumpFlag(std::int32_t client) {
    if (bot_action_input_t* input = clientInput(client)) {
        // Holding jump gives, frame by frame: 0x10 is set and the reset leaves 0x800000; the next
        // call finds that mark and clears 0x10, so the reset leaves 0; the third call sets 0x10
        // again.
        if ((input->actionflags & ACTION_JUMPEDLASTFRAME) != 0) {
            input->actionflags &= ~Bit;
        } else {
            input->actionflags |= Bit;
        }
    }
}

void BotInput_Move(std::int32_t client, const float3_t* dir, float speed) {
    bot_action_input_t* input = clientInput(client);
    if (input == nullptr || dir == nullptr) {
        return;
    }
    input->dir = *dir;
    // Limits both directions: 900 becomes 400 and -900 becomes -400.
    input->speed = std::clamp(speed, -kMaxSpeed, kMaxSpeed);
}

void BotInput_View(std::int32_t client, const float3_t* viewangles) {
    if (bot_action_input_t* input = clientInput(client); input != nullptr && viewangles != nullptr) {
        input->viewangles = *viewangles;
    }
}

void NullOperation() {}

void BotInput_Fetch(std::int32_t client, float thinktime, bot_action_input_t* out) {
    if (out == nullptr) {
        return;
    }
    bot_action_input_t* input = clientInput(client);
    if (input == nullptr) {
        *out = {};
        return;
    }
    // The think time is stored in the record before the copy, so the caller's copy carries it. The
    // record itself is not cleared; that takes BotInput_Reset.
    input->thinktime = thinktime;
    *out = *input;
}

void BotInput_Reset(std::int32_t client) {
    bot_action_input_t* input = clientInput(client);
    if (input == nullptr) {
        return;
    }
    // the view and the weapon carry over to the next frame; what moves and acts starts again
    const bool jumped = (input->actionflags & ACTION_JUMP) != 0;
    input->thinktime = 0.0f;
    input->dir = {};
    input->speed = 0.0f;
    // Replaces all flags, so the mark lasts one frame unless ACTION_JUMP was set again.
    input->actionflags = jumped ? ACTION_JUMPEDLASTFRAME : 0;
}

} // namespace

void BotInput_Command(std::int32_t client, const char* command) {
    sendCommand(client, "%s", command);
}

std::int32_t BotInput_Setup(std::int32_t maxclients) {
    // Frees an earlier table, so a repeated setup does not leak it. A setup that fails afterwards
    // leaves no table at all.
    BotInput_Shutdown();
    // The upper bound keeps the size computed below within 32 bits.
    if (maxclients <= 0 || maxclients > INT32_MAX / static_cast<std::int32_t>(sizeof(bot_action_input_t))) {
        return BOTERR_LIBRARYNOTSETUP;
    }
    // Zone memory the library owns and frees itself: a hunk table would dangle after a map spawn that the
    // module did not precede with a shutdown.
    auto* table = static_cast<bot_action_input_t*>(
        BotMem_ZoneAllocCleared(maxclients * static_cast<std::int32_t>(sizeof(bot_action_input_t))));
    if (table == nullptr) {
        return BOTERR_LIBRARYNOTSETUP;
    }
    inputTable.inputs = table;
    inputTable.count = maxclients;
    return BOTERR_NONE;
}

void BotInput_Shutdown() {
    BotMem_Free(inputTable.inputs);
    // Clearing pointer and count makes clientInput return null, so later calls are ignored instead
    // of reaching freed memory.
    inputTable = {};
}

// A named function for this bit, which BotInput_FillApi does not put in a slot.
void BotInput_FlagBit19(std::int32_t client) {
    setFlag<ACTION_BIT19>(client);
}

// Fills only the input slots and leaves the other members of the API as they are.
void BotInput_FillApi(botlib_api_t& api) {
    api.BotInput_Command = BotInput_Command;
    api.BotInput_Say = BotInput_Say;
    api.BotInput_SayTeam = BotInput_SayTeam;
    api.BotInput_AddActionFlags = BotInput_AddActionFlags;
    api.BotInput_FlagBit17 = setFlag<ACTION_BIT17>;
    api.BotInput_FlagBit16 = setFlag<ACTION_BIT16>;
    api.BotInput_Attack = setFlag<ACTION_ATTACK>;
    api.BotInput_FlagBit1 = setFlag<ACTION_BIT1>;
    api.BotInput_FlagBit3 = setFlag<ACTION_BIT3>;
    api.BotInput_MoveUp = setFlag<ACTION_MOVEUP>;
    api.BotInput_FlagBit8 = setFlag<ACTION_BIT8>;
    api.BotInput_MoveForward = setFlag<ACTION_MOVEFORWARD>;
    api.BotInput_FlagBit11 = setFlag<ACTION_BIT11>;
    api.BotInput_FlagBit12 = setFlag<ACTION_BIT12>;
    api.BotInput_FlagBit13 = setFlag<ACTION_BIT13>;
    api.BotInput_Crouch = setFlag<ACTION_CROUCH>;
    api.BotInput_FlagBit21 = setFlag<ACTION_BIT21>;
    api.BotInput_FlagBit20 = setFlag<ACTION_BIT20>;
    api.BotInput_SelectWeapon = BotInput_SelectWeapon;
    api.BotInput_Jump = jumpFlag<ACTION_JUMP>;
    api.BotInput_DelayedJump = jumpFlag<ACTION_DELAYEDJUMP>;
    api.BotInput_Move = BotInput_Move;
    api.BotInput_View = BotInput_View;
    api.NullOperation45 = NullOperation;
    api.BotInput_Fetch = BotInput_Fetch;
    api.BotInput_Reset = BotInput_Reset;
}
