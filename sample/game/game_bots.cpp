// The sample game's bots: "addbot <name>" takes a bot client slot, and each bot frame the bot library gets the
// world's entities and moves every bot towards a goal, a random reachable area of the map. The library's
// elementary actions of the frame become the bot's input record, which the engine runs as that client's move.
// The records below are the library's, as the bot system calls pass them.
#include "game_local.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One entity as the library's entity table takes it (system call 207).
struct botEntityUpdate_t {
    std::int32_t type;
    std::int32_t flags;
    float origin[3];
    float angles[3];
    float oldOrigin[3];
    float mins[3];
    float maxs[3];
    std::int32_t groundEntity;
    std::int32_t solid;
    std::int32_t modelIndex;
    std::int32_t extra[8];
};
static_assert(sizeof(botEntityUpdate_t) == 112 && offsetof(botEntityUpdate_t, groundEntity) == 68);

// A place to go: its origin, its navigation area, a box around it and what it stands for.
struct botGoal_t {
    float origin[3];
    std::int32_t area;
    float mins[3];
    float maxs[3];
    std::int32_t entity;
    std::int32_t number;
    std::int32_t flags;
    std::int32_t itemInfo;
};
static_assert(sizeof(botGoal_t) == 56 && offsetof(botGoal_t, entity) == 40);

// What the movement is told about its bot each frame.
struct botMoveSetup_t {
    float origin[3];
    float velocity[3];   // units per second
    float viewOffset[3]; // eye above the origin
    std::int32_t entity;
    std::int32_t client;
    float thinkTime; // seconds
    std::int32_t presence;
    float viewAngles[3]; // degrees
    std::int32_t flags;
};
static_assert(sizeof(botMoveSetup_t) == 68 && offsetof(botMoveSetup_t, viewAngles) == 52);

// What one frame of movement asks of the bot.
struct botMoveOutcome_t {
    std::int32_t failure;
    std::int32_t type;
    std::int32_t blocked;
    std::int32_t blockEntity;
    std::int32_t travelType;
    std::int32_t flags;
    std::int32_t weapon;
    float moveDir[3];
    float idealViewAngles[3];
};
static_assert(sizeof(botMoveOutcome_t) == 52 && offsetof(botMoveOutcome_t, idealViewAngles) == 40);

// The elementary actions of one frame, as the library hands them out (system call 424).
struct botInput_t {
    float thinkTime;
    float dir[3];
    float speed; // -400..400
    float viewAngles[3];
    std::int32_t actionFlags;
    std::int32_t weapon;
};
static_assert(sizeof(botInput_t) == 40 && offsetof(botInput_t, actionFlags) == 32);

// A navigation area's summary (system call 302).
struct areaSummary_t {
    std::int32_t contents;
    std::int32_t flags;
    std::int32_t presence;
    std::int32_t cluster;
    float mins[3];
    float maxs[3];
    float center[3];
};
static_assert(sizeof(areaSummary_t) == 52);

constexpr std::int32_t BOTLIB_NOT_SET_UP = 1;
constexpr std::int32_t SOLID_BOX = 2;
constexpr std::int32_t SOLID_BRUSH_MODEL = 3;
constexpr std::int32_t PRESENCE_NORMAL = 2;
constexpr std::int32_t AREA_GROUNDED = 0x1;
constexpr std::int32_t MOVE_ON_GROUND = 0x2;
constexpr std::int32_t MOVE_WALK = 0;
constexpr std::int32_t OUTCOME_MOVEMENT_VIEW = 0x1;
constexpr std::int32_t OUTCOME_SWIM_VIEW = 0x2;
constexpr std::int32_t OUTCOME_VIEW_SET = 0x8;
constexpr std::int32_t ACTION_ATTACK = 0x1;
constexpr std::int32_t ACTION_JUMP = 0x10;
constexpr std::int32_t ACTION_MOVE_UP = 0x20;
constexpr std::int32_t ACTION_CROUCH = 0x80;
constexpr std::int32_t ACTION_DELAYED_JUMP = 0x8000;
// What the sample's players can do: walk, crouch, jump (also over barriers), walk off ledges and swim,
// through air and water.
constexpr std::int32_t TRAVEL_FLAGS = 0x2 | 0x4 | 0x8 | 0x10 | 0x80 | 0x100 | 0x80000 | 0x100000;
constexpr int MAX_GOAL_AREAS = 1024;
constexpr float ARRIVED_DISTANCE = 48.0f;
constexpr float STUCK_DISTANCE = 32.0f; // a bot that moved less in STUCK_MSEC gives its goal up
constexpr int STUCK_MSEC = 3000;
constexpr int DODGE_MSEC = 400;
constexpr float PI = 3.14159265f;

struct bot_t {
    bool active;
    std::int32_t moveState; // 0: none free, the bot stands
    bool hasGoal;
    botGoal_t goal;
    float checkOrigin[3]; // where the bot was at checkTime
    int checkTime;
    int lastFrameTime;
    float lastInArea[3]; // the last origin inside a navigation area
    bool knowsArea;
    float dodge[2]; // sideways, while stepping out of another player's way
    int dodgeUntil;
};

struct bots_t {
    bool libraryUp; // set up by this game (or, after a restart, by the instance before it)
    unsigned random;
    std::int32_t goalAreas[MAX_GOAL_AREAS]; // grounded areas with a way out, found once the world is ready
    int goalAreaCount;
    bool areasCollected;
    bot_t bots[MAX_PLAYERS];
    float lastOrigin[ENTITY_COUNT][3]; // where each entity was at the last update
    bool updated[ENTITY_COUNT];
};
bots_t bots;

unsigned nextRandom() {
    bots.random = bots.random * 1103515245u + 12345u;
    return (bots.random >> 16) & 0x7fff;
}

bool sameWord(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if ((*a | 0x20) != (*b | 0x20)) {
            return false;
        }
    }
    return *a == *b;
}

void copy3(float* to, const float* from) {
    std::memcpy(to, from, sizeof(float) * 3);
}

float horizontalDistance(const float* a, const float* b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

void collectGoalAreas() {
    bots.areasCollected = true;
    float mins[3];
    float maxs[3];
    call(GameTrap::WorldBounds, mins, maxs);
    std::int32_t areas[MAX_GOAL_AREAS];
    const auto count = static_cast<int>(call(GameTrap::AasAreasTouchingBox, mins, maxs, areas, MAX_GOAL_AREAS));
    bots.goalAreaCount = 0;
    for (int i = 0; i < count; ++i) {
        areaSummary_t summary{};
        if (call(GameTrap::AasAreaInfo, areas[i], &summary) != 0 && (summary.flags & AREA_GROUNDED) != 0 &&
            call(GameTrap::AasAreaReachability, areas[i]) > 0) {
            bots.goalAreas[bots.goalAreaCount++] = areas[i];
        }
    }
    print("vuruvo_game: bots roam %i areas\n", bots.goalAreaCount);
}

// A random area other than the bot's own that the bot can reach from where it stands; its middle on the floor.
bool chooseGoal(bot_t& bot, const float* origin, std::int32_t area) {
    for (int attempt = 0; attempt < 8 && bots.goalAreaCount > 0; ++attempt) {
        const std::int32_t candidate = bots.goalAreas[nextRandom() % static_cast<unsigned>(bots.goalAreaCount)];
        if (candidate == area || call(GameTrap::AasGoalAreaTravelTime, area, origin, candidate, TRAVEL_FLAGS) <= 0) {
            continue;
        }
        areaSummary_t summary{};
        call(GameTrap::AasAreaInfo, candidate, &summary);
        bot.goal = botGoal_t{};
        bot.goal.origin[0] = summary.center[0];
        bot.goal.origin[1] = summary.center[1];
        bot.goal.origin[2] = summary.mins[2]; // a standing player's origin on the area's floor
        bot.goal.area = candidate;
        for (int axis = 0; axis < 3; ++axis) {
            bot.goal.mins[axis] = -8.0f;
            bot.goal.maxs[axis] = 8.0f;
        }
        bot.goal.number = candidate;
        bot.hasGoal = true;
        return true;
    }
    return false;
}

// Players and doors, each frame: an entity the library is not told about again is taken out of its table.
void updateEntities() {
    for (int number = 0; number < game.entityCount; ++number) {
        const gameEntity_t& entity = game.entities[number];
        if (entity.kind == EntityKind::Free || entity.header.r.linked == 0) {
            bots.updated[number] = false;
            continue;
        }
        botEntityUpdate_t update{};
        update.type = entity.header.s.eType;
        update.flags = entity.header.s.eFlags;
        copy3(update.origin, entity.header.r.currentOrigin);
        copy3(update.angles, entity.header.r.currentAngles);
        copy3(update.oldOrigin, bots.updated[number] ? bots.lastOrigin[number] : entity.header.r.currentOrigin);
        copy3(update.mins, entity.header.r.mins);
        copy3(update.maxs, entity.header.r.maxs);
        const bool player = entity.kind == EntityKind::Player;
        update.groundEntity = player ? game.clients[number].ps.groundEntityNum : ENTITYNUM_NONE;
        update.solid = player ? SOLID_BOX : SOLID_BRUSH_MODEL;
        update.modelIndex = entity.header.s.modelindex;
        call(GameTrap::BotLibUpdateEntity, number, &update);
        copy3(bots.lastOrigin[number], entity.header.r.currentOrigin);
        bots.updated[number] = true;
    }
}

void anglesOf(const float* dir, float* angles) {
    angles[0] = 0.0f;
    angles[1] = dir[0] == 0.0f && dir[1] == 0.0f ? angles[1] : std::atan2(dir[1], dir[0]) * 180.0f / PI;
    angles[2] = 0.0f;
}

std::int32_t angleToShort(float degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * 65536.0f / 360.0f)) & 0xffff;
}

std::int8_t moveAmount(float amount) {
    return static_cast<std::int8_t>(std::lround(std::fmax(-127.0f, std::fmin(127.0f, amount * 127.0f))));
}

// The elementary actions as a player's input: the move direction split along the view's yaw into forward and
// sideways parts (the game's walking turns them back), jumps and crouching as the up move.
inputcmd_t inputToCommand(const botInput_t& input, int serverTime) {
    inputcmd_t cmd{};
    cmd.serverTime = serverTime;
    for (int axis = 0; axis < 3; ++axis) {
        cmd.angles[axis] = angleToShort(input.viewAngles[axis]);
    }
    const float yaw = input.viewAngles[1] * PI / 180.0f;
    const float scale = std::fmax(-400.0f, std::fmin(400.0f, input.speed)) / 400.0f;
    const float forward = (input.dir[0] * std::cos(yaw) + input.dir[1] * std::sin(yaw)) * scale;
    const float right = (input.dir[0] * std::sin(yaw) - input.dir[1] * std::cos(yaw)) * scale;
    cmd.forwardmove = moveAmount(forward);
    cmd.rightmove = moveAmount(right);
    if ((input.actionFlags & (ACTION_JUMP | ACTION_DELAYED_JUMP | ACTION_MOVE_UP)) != 0) {
        cmd.upmove = 127;
    } else if ((input.actionFlags & ACTION_CROUCH) != 0) {
        cmd.upmove = -127;
    }
    cmd.buttons = (input.actionFlags & ACTION_ATTACK) != 0 ? 1 : 0;
    cmd.weapon = static_cast<std::uint8_t>(input.weapon);
    return cmd;
}

// A goal is done when the bot stands near it, when the way there fails, or when the bot hardly moved for a while.
bool goalDone(bot_t& bot, const float* origin, int time) {
    if (!bot.hasGoal || horizontalDistance(origin, bot.goal.origin) < ARRIVED_DISTANCE) {
        return true;
    }
    if (time - bot.checkTime < STUCK_MSEC) {
        return false;
    }
    const bool stuck = horizontalDistance(origin, bot.checkOrigin) < STUCK_DISTANCE;
    copy3(bot.checkOrigin, origin);
    bot.checkTime = time;
    return stuck;
}

// Tells the movement where the bot is, how it moves and where it looks.
void setUpMovement(const bot_t& bot, int client, float thinkTime) {
    const plstate_t& ps = game.clients[client].ps;
    botMoveSetup_t setup{};
    copy3(setup.origin, ps.origin);
    copy3(setup.velocity, ps.velocity);
    setup.viewOffset[2] = static_cast<float>(ps.viewheight);
    setup.entity = client;
    setup.client = client;
    setup.thinkTime = thinkTime;
    setup.presence = PRESENCE_NORMAL;
    copy3(setup.viewAngles, ps.viewangles);
    setup.flags = ps.groundEntityNum != ENTITYNUM_NONE ? MOVE_ON_GROUND : 0;
    call(GameTrap::BotMoveSetupState, bot.moveState, &setup);
}

// One frame of the move towards the goal; the movement leaves its elementary actions for the frame.
void moveTowardsGoal(bot_t& bot, int client, int time) {
    const plstate_t& ps = game.clients[client].ps;
    botMoveOutcome_t outcome{};
    call(GameTrap::BotMoveTowardsGoal, &outcome, bot.moveState, &bot.goal, TRAVEL_FLAGS);
    bot.hasGoal = outcome.failure == 0;
    // Two players that meet would push against each other for ever: the bot steps aside for a moment, to a side
    // drawn at random so that two bots that both give way do not block each other again. A door opens by
    // itself, so it is pushed on.
    const bool blockedByPlayer = outcome.blocked != 0 && outcome.blockEntity >= 0 && outcome.blockEntity < MAX_PLAYERS;
    if (blockedByPlayer && time >= bot.dodgeUntil) {
        const float side = nextRandom() % 2 == 0 ? 1.0f : -1.0f;
        bot.dodge[0] = outcome.moveDir[1] * side;
        bot.dodge[1] = -outcome.moveDir[0] * side;
        bot.dodgeUntil = time + DODGE_MSEC;
    }
    if (time < bot.dodgeUntil) {
        const float dodge[3] = {bot.dodge[0], bot.dodge[1], 0.0f};
        call(GameTrap::BotMoveAlongDirection, bot.moveState, dodge, 400.0f, MOVE_WALK);
    }
    if ((outcome.flags & OUTCOME_VIEW_SET) != 0) {
        return;
    }
    float view[3];
    copy3(view, ps.viewangles);
    if ((outcome.flags & (OUTCOME_MOVEMENT_VIEW | OUTCOME_SWIM_VIEW)) != 0) {
        copy3(view, outcome.idealViewAngles);
    } else {
        anglesOf(outcome.moveDir, view);
    }
    call(GameTrap::BotInputView, client, view);
}

void runBot(int client, int time) {
    bot_t& bot = bots.bots[client];
    const plstate_t& ps = game.clients[client].ps;
    if (game.entities[client].kind != EntityKind::Player || time <= bot.lastFrameTime) {
        return;
    }
    const float thinkTime = static_cast<float>(time - bot.lastFrameTime) / 1000.0f;
    bot.lastFrameTime = time;
    if (bot.moveState != 0) {
        setUpMovement(bot, client, thinkTime);
        const auto area = static_cast<std::int32_t>(call(GameTrap::AasPointAreaNum, ps.origin));
        if (area > 0) {
            copy3(bot.lastInArea, ps.origin);
            bot.knowsArea = true;
        }
        if (goalDone(bot, ps.origin, time)) {
            bot.hasGoal = false;
            if (area > 0 && chooseGoal(bot, ps.origin, area)) {
                copy3(bot.checkOrigin, ps.origin);
                bot.checkTime = time;
            }
        }
        if (bot.hasGoal) {
            moveTowardsGoal(bot, client, time);
        } else if (area == 0 && bot.knowsArea) {
            // Off the navigation areas (the ramp has none): straight back to where the bot last was in one.
            const float dx = bot.lastInArea[0] - ps.origin[0];
            const float dy = bot.lastInArea[1] - ps.origin[1];
            const float length = std::fmax(std::hypot(dx, dy), 0.001f);
            const float back[3] = {dx / length, dy / length, 0.0f};
            call(GameTrap::BotMoveAlongDirection, bot.moveState, back, 400.0f, MOVE_WALK);
        }
    }
    botInput_t input{};
    call(GameTrap::BotInputFetch, client, thinkTime, &input);
    call(GameTrap::BotInputReset, client);
    if (bot.moveState == 0 || !bot.hasGoal) {
        copy3(input.viewAngles, ps.viewangles); // standing, looking where it looked
    }
    inputcmd_t cmd = inputToCommand(input, time);
    call(GameTrap::BotUserCommand, client, &cmd);
}

// A bot reads the server's reliable commands as a player would: unread ones would overflow its queue, and
// reading them is also what tells the server the bot is still there.
void readServerCommands(int client) {
    char command[1024];
    while (call(GameTrap::BotGetServerCommand, client, command, sizeof(command)) != 0) {
    }
}

// The server's bot settings that the library reads under names of its own; a game hands them over before the
// library starts and loads its map.
struct librarySetting_t {
    const char* cvar;
    const char* variable;
};
constexpr librarySetting_t LIBRARY_SETTINGS[] = {
    {"bot_developer", "bot_developer"},
    {"bot_forceclustering", "forceclustering"},
    {"bot_forcereachability", "forcereachability"},
    {"bot_forcewrite", "forcewrite"},
    {"bot_aasoptimize", "aasoptimize"},
    {"bot_reloadcharacters", "bot_reloadcharacters"},
    {"bot_visualizejumppads", "bot_visualizejumppads"},
    {"bot_testichat", "bot_testichat"},
    {"bot_testrchat", "bot_testrchat"},
};

void passSettings() {
    for (const librarySetting_t& setting : LIBRARY_SETTINGS) {
        char value[64] = "";
        call(GameTrap::CvarText, setting.cvar, value, sizeof(value));
        call(GameTrap::BotLibVarSet, setting.variable, value);
    }
}

// A request to save the route caches (from the command line or during the level). The library writes them at its
// next frame once routing is ready, and drops a request made before that, so it is handed over only then, and
// taken back: one request, one file.
void passRouteCacheRequest() {
    if (call(GameTrap::CvarInteger, "bot_saveroutingcache") != 0) {
        call(GameTrap::BotLibVarSet, "saveroutingcache", "1");
        call(GameTrap::CvarSet, "bot_saveroutingcache", "0");
    }
}

} // namespace

void Bots_StartMap(int seed, bool restart) {
    bots = bots_t{};
    bots.random = static_cast<unsigned>(seed);
    if (call(GameTrap::CvarInteger, "bot_enable") == 0) {
        return;
    }
    if (restart) {
        bots.libraryUp = true; // kept by the game before the restart, with its map
        return;
    }
    call(GameTrap::BotLibVarSet, "maxclients", "64");
    call(GameTrap::BotLibVarSet, "maxentities", "1024");
    // The navigation file names the digest of the map it was made for.
    char checksum[32] = "";
    call(GameTrap::CvarText, "sv_mapChecksum", checksum, sizeof(checksum));
    call(GameTrap::BotLibVarSet, "sv_mapChecksum", checksum);
    passSettings();
    if (call(GameTrap::BotLibSetup) != 0) {
        print("vuruvo_game: the bot library did not start; no bots can play\n");
        return;
    }
    bots.libraryUp = true;
    char map[64] = "";
    call(GameTrap::CvarText, "mapname", map, sizeof(map));
    if (call(GameTrap::BotLibLoadMap, map) != 0) {
        print("vuruvo_game: no navigation for %s; bots will stand still\n", map);
    }
}

void Bots_EndMap(bool restart) {
    for (int client = 0; client < MAX_PLAYERS; ++client) {
        if (bots.bots[client].active) {
            Bots_Disconnect(client);
        }
    }
    if (!restart && bots.libraryUp) {
        call(GameTrap::BotLibShutdown);
    }
    bots.libraryUp = false;
}

bool Bots_ConsoleCommand() {
    char command[64];
    call(GameTrap::Arg, 0, command, sizeof(command));
    if (!sameWord(command, "addbot")) {
        return false;
    }
    char name[64] = "";
    call(GameTrap::Arg, 1, name, sizeof(name));
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > 31 || std::strpbrk(name, "\\\";") != nullptr) {
        print("usage: addbot <name>: a name of 1 to 31 characters without \\, \" or ;\n");
        return true;
    }
    if (!bots.libraryUp) {
        print("addbot: the bot library is not running (bot_enable is 0)\n");
        return true;
    }
    const auto client = static_cast<int>(call(GameTrap::BotAllocateClient));
    if (client < 0 || client >= MAX_PLAYERS) {
        if (client >= 0) {
            call(GameTrap::BotFreeClient, client);
        }
        print("addbot: no free client slot\n");
        return true;
    }
    char userinfo[96];
    std::snprintf(userinfo, sizeof(userinfo), "\\name\\%s", name);
    call(GameTrap::SetUserinfo, client, userinfo);
    Game_ClientConnect(client, true);
    Game_ClientBegin(client);
    print("addbot: %s plays in slot %i\n", name, client);
    return true;
}

void Bots_Connect(int client) {
    bot_t& bot = bots.bots[client];
    bot = bot_t{};
    bot.active = true;
    bot.moveState = bots.libraryUp ? static_cast<std::int32_t>(call(GameTrap::BotMoveNewState)) : 0;
    bot.lastFrameTime = game.levelTime;
}

void Bots_Disconnect(int client) {
    bot_t& bot = bots.bots[client];
    if (bot.moveState != 0) {
        call(GameTrap::BotMoveDropState, bot.moveState);
    }
    bot = bot_t{};
}

void Bots_Frame(int time) {
    for (int client = 0; client < MAX_PLAYERS; ++client) {
        if (bots.bots[client].active) {
            readServerCommands(client);
        }
    }
    if (!bots.libraryUp) {
        return;
    }
    if (call(GameTrap::BotLibStartFrame, static_cast<float>(time) / 1000.0f) == BOTLIB_NOT_SET_UP) {
        bots.libraryUp = false;
        return;
    }
    if (call(GameTrap::AasWorldReady) == 0) {
        return;
    }
    passRouteCacheRequest();
    if (!bots.areasCollected) {
        collectGoalAreas();
    }
    updateEntities();
    for (int client = 0; client < MAX_PLAYERS; ++client) {
        if (bots.bots[client].active) {
            runBot(client, time);
        }
    }
}
