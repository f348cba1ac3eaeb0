// Bot movement: per-bot move states, the move towards a goal, moving along a free direction and the route
// queries that go with them (AI slots 56-67 of the library table).
#pragma once

#include <cstddef>
#include <cstdint>

#include "botlib/ai/bot_goal.h"
#include "botlib/botlib.h"
#include "core/common/mathlib.h"

// Move flags of a state; the setup record may carry the bits of MOVEFLAG_FROMSETUP.
enum botMoveFlags_t : std::int32_t {
    MOVEFLAG_BARRIERJUMP = 0x1,
    MOVEFLAG_ONGROUND = 0x2,
    MOVEFLAG_SWIMMING = 0x4,
    MOVEFLAG_AGAINSTLADDER = 0x8,
    MOVEFLAG_WATERJUMP = 0x10,
    MOVEFLAG_TELEPORTED = 0x20,
    MOVEFLAG_GRAPPLEPULL = 0x40,
    MOVEFLAG_ACTIVEGRAPPLE = 0x80,
    MOVEFLAG_GRAPPLERESET = 0x100,
    MOVEFLAG_WALK = 0x200,
};
inline constexpr std::int32_t MOVEFLAG_FROMSETUP =
    MOVEFLAG_ONGROUND | MOVEFLAG_WATERJUMP | MOVEFLAG_TELEPORTED | MOVEFLAG_GRAPPLEPULL | MOVEFLAG_WALK;

// Outcome types.
enum botOutcomeType_t : std::int32_t {
    OUTCOMETYPE_ELEVATORUP = 1,
    OUTCOMETYPE_WAITFUNCBOB = 2,
    OUTCOMETYPE_INSOLIDAREA = 8,
};

// Outcome flags.
enum botOutcomeFlags_t : std::int32_t {
    OUTCOMEFLAG_MOVEMENTVIEW = 0x1,    // the ideal view angles serve the movement
    OUTCOMEFLAG_SWIMVIEW = 0x2,        // the ideal view angles look along the swim
    OUTCOMEFLAG_WAITING = 0x4,         // waiting for a mover
    OUTCOMEFLAG_VIEWSET = 0x8,         // the view was already set through BotInput_View
    OUTCOMEFLAG_MOVEMENTWEAPON = 0x10, // select the outcome's weapon
    OUTCOMEFLAG_ONTOPOFOBSTACLE = 0x20,
    OUTCOMEFLAG_ONTOPOFFUNCBOB = 0x40,
    OUTCOMEFLAG_ONTOPOFELEVATOR = 0x80,
    OUTCOMEFLAG_AVOIDSPOT = 0x100, // a reachability was passed over because of an avoid spot
};

// Move types of BotMove_AlongDirection.
enum botMoveType_t : std::int32_t {
    MOVETYPE_WALK = 0,
    MOVETYPE_CROUCH = 0x2,
    MOVETYPE_JUMP = 0x4,
};

// Kinds of the inline models that bots can stand on.
enum botMoverKind_t : std::int32_t {
    MOVERKIND_OTHER = 0,
    MOVERKIND_FUNC_PLAT = 1,
    MOVERKIND_FUNC_BOB = 2,
    MOVERKIND_FUNC_DOOR = 3,
    MOVERKIND_FUNC_STATIC = 4,
};

// Avoid spot types: the type a spot reports when it lies on a reachability's way.
enum botAvoidSpotType_t : std::int32_t {
    AVOIDSPOT_CLEAR = 0, // pushing this type empties the list
    AVOIDSPOT_ALWAYS = 1,
};

// What the game module tells the movement about its bot every frame (68 bytes).
struct bot_move_setup_t {
    float3_t origin;
    float3_t velocity;   // units per second
    float3_t viewoffset; // eye above the origin
    std::int32_t entitynum;
    std::int32_t client;
    float thinktime;           // seconds per bot frame
    std::int32_t presencetype; // aas_presence_kind
    float3_t viewangles;       // degrees
    std::int32_t flags;        // only the MOVEFLAG_FROMSETUP bits are taken
};
static_assert(sizeof(bot_move_setup_t) == BOT_MOVE_SETUP_BYTES);
static_assert(offsetof(bot_move_setup_t, entitynum) == 36 && offsetof(bot_move_setup_t, thinktime) == 44);
static_assert(offsetof(bot_move_setup_t, viewangles) == 52 && offsetof(bot_move_setup_t, flags) == 64);

// What one frame of movement asks of the bot (52 bytes).
struct bot_move_outcome_t {
    std::int32_t failure; // 1 when no way towards the goal was found
    std::int32_t type;    // botOutcomeType_t or 0
    std::int32_t blocked; // 1 when something stands in the way
    std::int32_t blockentity;
    std::int32_t traveltype; // travel type word of the reachability in use
    std::int32_t flags;      // botOutcomeFlags_t
    std::int32_t weapon;     // weapon the movement needs
    float3_t movedir;
    float3_t ideal_viewangles;
};
static_assert(sizeof(bot_move_outcome_t) == BOT_MOVE_OUTCOME_BYTES);
static_assert(offsetof(bot_move_outcome_t, traveltype) == 16 && offsetof(bot_move_outcome_t, movedir) == 28);
static_assert(offsetof(bot_move_outcome_t, ideal_viewangles) == 40);

inline constexpr std::int32_t MAX_AVOIDSPOTS = 32;
inline constexpr std::int32_t MAX_MOVESTATES = 64; // handles 1..64

struct bot_avoid_spot_t {
    float3_t origin;
    float radius;
    std::int32_t type;
};

// One bot's movement memory, carried from frame to frame.
struct bot_motion_state_t {
    float3_t origin;
    float3_t velocity;
    float3_t viewoffset;
    std::int32_t entitynum;
    std::int32_t client;
    float thinktime;
    std::int32_t presencetype;
    float3_t viewangles;
    std::int32_t areanum;         // reachability area found this frame
    std::int32_t lastareanum;     // area in which the current reachability was chosen or confirmed
    std::int32_t lastgoalareanum; // goal area of the last move
    std::int32_t lastreachnum;    // reachability being executed, 0 none
    float3_t lastorigin;          // origin at the end of the last move
    std::int32_t reachareanum;    // area in which the current reachability was chosen
    std::int32_t moveflags;       // botMoveFlags_t
    std::int32_t jumpreach;       // reachability whose jump has been started, 0 none
    float grapplevisible_time;    // library time the grapple was last known to work
    float lastgrappledist;        // horizontal distance to the grapple end at the last step
    float reachability_time;      // library time by which the current reachability must be done
    std::int32_t avoidreach;      // the one avoided reachability
    float avoidreachtime;         // library time until which it is avoided
    std::int32_t avoidreachtries; // how often it was entered while still avoided
    bot_avoid_spot_t avoidspots[MAX_AVOIDSPOTS];
    std::int32_t numavoidspots; // 0..32
};

// The AI slots 56-67 of the table.
void BotMove_FillApi(botlib_api_t& api);

// Map load: reads the movement settings from the library variables and rebuilds the mover kinds of the
// inline models from the map's entities.
void BotMove_SetupMap();
void BotMove_SetMoverKinds();
// Library shutdown: frees every move state.
void BotMove_FreeAllStates();

// The slot operations (handles 1..64; a bad handle prints and does nothing, giving 0).
void BotMove_ClearState(std::int32_t handle);
void BotMove_TowardsGoal(bot_move_outcome_t* outcome, std::int32_t handle, const bot_goal_spec_t* goal,
                         std::int32_t travelflags);
std::int32_t BotMove_AlongDirection(std::int32_t handle, const float3_t* dir, float speed, std::int32_t type);
void BotMove_ClearAvoidReach(std::int32_t handle);
void BotMove_ClearLastAvoidReach(std::int32_t handle);
std::int32_t BotMove_StandingReachArea(const float3_t* origin, std::int32_t passent);
std::int32_t BotMove_LookTarget(std::int32_t handle, const bot_goal_spec_t* goal, std::int32_t travelflags,
                                float lookahead, float3_t* target);
std::int32_t BotMove_ForecastVisiblePos(const float3_t* origin, std::int32_t areanum, const bot_goal_spec_t* goal,
                                        std::int32_t travelflags, float3_t* target);
std::int32_t BotMove_NewState();
void BotMove_DropState(std::int32_t handle);
void BotMove_SetupState(std::int32_t handle, const bot_move_setup_t* setup);
void BotMove_PushAvoidSpot(std::int32_t handle, const float3_t* origin, float radius, std::int32_t type);
