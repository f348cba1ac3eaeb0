// The smallest game that exercises the server: players spawn, walk, jump, fall and collide with the world
// and with each other; a door opens for a player near it and opens its area portal with it; "say" chats;
// "addbot" adds a bot that the bot library walks through the map (game_bots.cpp); the buildings of a random
// map stand where the engine places them.
// It knows the engine only through src/interfaces.
#include "game_local.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs the game side of a module the engine drives through two exports: dllEntry stores the
// engine's entry point, and vmMain turns each command into a call on the functions above it. All
// of them share the global game state, and their requests go back through call(), so dllEntry has
// to run before any command. GMC_INIT clears that state, registers its arrays and spawns the map's
// entities. Connect and begin then fill a client slot, think moves that player by its command, and
// the run frame moves the doors.
sample::systemCall_t engine = nullptr;
gameState_t game;

// Formats into a fixed buffer, so text past 1023 characters is cut off before it reaches the
// engine.
void print(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    call(GameTrap::Print, text);
}

namespace {
constexpr std::int32_t CONTENTS_SOLID = 0x1;
constexpr std::int32_t CONTENTS_BODY = 0x100;
constexpr std::int32_t PLAYER_MASK = CONTENTS_SOLID | CONTENTS_BODY;
constexpr float GRAVITY = 800.0f;
constexpr float WALK_SPEED = 320.0f;
constexpr float JUMP_SPEED = 270.0f;
constexpr float DOOR_REACH = 128.0f;
constexpr float DOOR_TRAVEL = 120.0f;
constexpr int DOOR_MSEC = 1000;

// The engine fills this through the pointer that trace() passes, so field order and sizes are a
// binary contract: nine 4-byte words up to planeNormal, planeDist, four single bytes and three
// more words make the 56 bytes asserted below.
struct trace_t {
    std::int32_t allSolid;
    std::int32_t startSolid;
    float fraction;
    float endPos[3];
    float planeNormal[3];
    float planeDist;
    std::uint8_t planeType;
    std::uint8_t planeSignbits;
    std::uint8_t planePad[2];
    std::int32_t surfaceFlags;
    std::int32_t contents;
    std::int32_t entityNum;
};
static_assert(sizeof(trace_t) == 56);

// The skip argument is an entity number; think() passes the moving player's own, since its body
// carries CONTENTS_BODY, which PLAYER_MASK includes, and the trace would otherwise start inside
// it.
void trace(trace_t* result, const float* start, const float* mins, const float* maxs, const float* end, int skip,
           std::int32_t mask) {
    call(GameTrap::Trace, result, start, mins, maxs, end, skip, mask, 0, 0);
}

// Up to three numbers of an entity's "x y z" text; the rest keep their value once one is missing.
void readVector(const char* text, float (&vector)[3]) {
    for (float& axis : vector) {
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        // strtof leaves end at the start of its input when it finds no number. For "10 20" the
        // third pass stops here, so x and y are replaced and z keeps the caller's value.
        if (end == text) {
            return;
        }
        axis = value;
        text = end;
    }
}

// Cuts text that is too long and always terminates the result. The size must be at least 1,
// because size - 1 is unsigned and would wrap at 0.
void copyText(char* out, std::size_t size, const char* text) {
    const std::size_t length = std::min(size - 1, std::strlen(text));
    std::memcpy(out, text, length);
    out[length] = '\0';
}

void link(gameEntity_t& entity) {
    call(GameTrap::LinkEntity, &entity.header);
}

// One entity of the text the engine's token call walks: what the sample game reads of it.
struct entityFields_t {
    char classname[64] = "";
    char model[64] = "";
    char bspModel[64] = "";
    float origin[3] = {0, 0, 0};
    float angles[3] = {0, 0, 0};
    char info[1024] = ""; // every key but the class name, as an info string (a terrain's definition)
};

// Reads the next entity through the token call, skipping up to its opening brace; false at the end.
bool readEntity(entityFields_t& fields) {
    char token[1024];
    char key[1024];
    do {
        if (call(GameTrap::NextEntityToken, token, sizeof(token)) == 0) {
            return false;
        }
    } while (std::strcmp(token, "{") != 0);
    // Cleared only after an opening brace is found, so no key of the previous entity leaks into
    // this one, and at the end of the text the caller's fields stay as they were.
    fields = {};
    while (call(GameTrap::NextEntityToken, key, sizeof(key)) != 0 && std::strcmp(key, "}") != 0) {
        call(GameTrap::NextEntityToken, token, sizeof(token));
        // The 3 counts two backslashes and the terminator. A pair that does not fit is left out
        // whole rather than cut, and a shorter one after it may still be added. Keys that also
        // have a field of their own, such as origin, are stored in both places.
        if (std::strcmp(key, "classname") != 0 &&
            std::strlen(fields.info) + std::strlen(key) + std::strlen(token) + 3 < sizeof(fields.info)) {
            std::strcat(fields.info, "\\");
            std::strcat(fields.info, key);
            std::strcat(fields.info, "\\");
            std::strcat(fields.info, token);
        }
        if (std::strcmp(key, "classname") == 0) {
            copyText(fields.classname, sizeof(fields.classname), token);
        } else if (std::strcmp(key, "model") == 0) {
            copyText(fields.model, sizeof(fields.model), token);
        } else if (std::strcmp(key, "bspmodel") == 0) {
            copyText(fields.bspModel, sizeof(fields.bspModel), token);
        } else if (std::strcmp(key, "origin") == 0) {
            readVector(token, fields.origin);
        } else if (std::strcmp(key, "angles") == 0) {
            readVector(token, fields.angles);
        }
    }
    return true;
}

// Reads the map's entity text: a player start, doors and a heightmap terrain. True when the terrain's ground is
// synthesised ("random_" heightmaps), which asks for a random map.
bool spawnMapEntities() {
    entityFields_t fields;
    bool randomMap = false;
    while (readEntity(fields)) {
        if (std::strcmp(fields.classname, "terrain") == 0) {
            call(GameTrap::RegisterTerrain, fields.info);
            call(GameTrap::SetConfigstring, sample::CONFIGSTRING_TERRAIN, fields.info);
            // Matches inside the info string built by readEntity(), so the key's spelling and case
            // count: "\heightMap\random_valley" matches, "\heightMap\gfx/terrain/vuruvo_hills"
            // does not.
            randomMap = std::strstr(fields.info, "\\heightMap\\random_") != nullptr;
        } else if (std::strcmp(fields.classname, "info_player_start") == 0) {
            std::memcpy(game.spawnPoint, fields.origin, sizeof(fields.origin));
        } else if (std::strcmp(fields.classname, "func_door") == 0 && game.entityCount < ENTITY_COUNT) {
            gameEntity_t& door = game.entities[game.entityCount];
            // The entity's number must equal its array index. The reference above is taken before
            // the count grows, so both mean the same slot.
            door.header.s.number = game.entityCount++;
            door.kind = EntityKind::Door;
            // The engine reads this pointer later, so the text must outlive the call; a string
            // literal does.
            door.name = "door";
            door.header.r.ownerNum = 1023;
            call(GameTrap::SetBrushModel, &door.header, fields.model);
            link(door);
        }
    }
    return randomMap;
}

bool fileExists(const char* path) {
    constexpr std::int32_t READ_MODE = 0;
    std::int32_t handle = 0;
    const auto length = call(GameTrap::FileOpen, path, &handle, READ_MODE);
    if (handle != 0) {
        call(GameTrap::FileClose, handle);
    }
    // An empty file counts as existing. The handle starts at 0 so that an open that leaves it
    // untouched reads as a failure and is not closed.
    return handle != 0 && length >= 0;
}

// An entity that the engine hands over during the level (a random map's buildings): a misc_bsp stands where
// its text says, solid with its own BSP when the game folder has maps/<bspmodel>.bsp.
void spawnEngineEntity() {
    entityFields_t fields;
    if (!readEntity(fields) || std::strcmp(fields.classname, "misc_bsp") != 0 || game.entityCount >= ENTITY_COUNT) {
        return;
    }
    gameEntity_t& building = game.entities[game.entityCount];
    building.header.s.number = game.entityCount++;
    building.kind = EntityKind::Building;
    building.name = "misc_bsp";
    building.header.r.ownerNum = 1023;
    char path[96];
    // The bspModel field holds at most 63 characters, so the path needs at most 5 + 63 + 4 + 1 =
    // 73 bytes and the "#" form below at most 65; neither is cut.
    std::snprintf(path, sizeof(path), "maps/%s.bsp", fields.bspModel);
    if (fields.bspModel[0] != '\0' && fileExists(path)) {
        char model[72];
        std::snprintf(model, sizeof(model), "#%s", fields.bspModel);
        call(GameTrap::SetBrushModel, &building.header, model);
    }
    // Position and angles are each kept in three header fields. They must agree, and must be set
    // before link() hands the header to the engine.
    std::memcpy(building.header.r.currentOrigin, fields.origin, sizeof(fields.origin));
    std::memcpy(building.header.s.origin, fields.origin, sizeof(fields.origin));
    std::memcpy(building.header.s.pos.trBase, fields.origin, sizeof(fields.origin));
    std::memcpy(building.header.r.currentAngles, fields.angles, sizeof(fields.angles));
    std::memcpy(building.header.s.angles, fields.angles, sizeof(fields.angles));
    std::memcpy(building.header.s.apos.trBase, fields.angles, sizeof(fields.angles));
    link(building);
    print("vuruvo_game: misc_bsp %s at (%.1f %.1f %.1f)\n", fields.bspModel, static_cast<double>(fields.origin[0]),
          static_cast<double>(fields.origin[1]), static_cast<double>(fields.origin[2]));
}

// Called once a run frame, after levelTime is set. The height is worked out afresh from the time
// since the last change of state, not added up frame by frame, so it does not depend on the frame
// rate.
void moveDoors() {
    for (int i = MAX_PLAYERS; i < game.entityCount; ++i) {
        gameEntity_t& door = game.entities[i];
        if (door.kind != EntityKind::Door) {
            continue;
        }
        bool near = false;
        for (int c = 0; c < MAX_PLAYERS; ++c) {
            if (game.entities[c].kind != EntityKind::Player) {
                continue;
            }
            // Only x and y count, measured from the closed position, so neither the door's lift
            // nor a player's height changes the distance.
            const float* p = game.entities[c].header.r.currentOrigin;
            const float dx = p[0] - door.closedOrigin[0];
            const float dy = p[1] - door.closedOrigin[1];
            near = near || dx * dx + dy * dy < DOOR_REACH * DOOR_REACH;
        }
        // True only in the frame where the state flips, so the move's start time is stamped once
        // and not renewed while a player stays near.
        if (near != (door.doorOpen != 0)) {
            door.doorOpen = near ? 1 : 0;
            door.doorMoveStart = game.levelTime;
            // The portal opens with the door, and closes only once it is shut again.
            if (near) {
                call(GameTrap::AdjustAreaPortal, &door.header, 1);
            }
        }
        // A door that began opening at 5000 has progress 0.25 at 5250 and stands 120 x 0.25 = 30
        // units up; 250 ms into closing it stands at 90. The cap at 1 holds it at either end.
        const float progress = std::fmin(1.0f, static_cast<float>(game.levelTime - door.doorMoveStart) / DOOR_MSEC);
        const float lift = door.doorOpen != 0 ? progress * DOOR_TRAVEL : (1.0f - progress) * DOOR_TRAVEL;
        // A door that has never moved has start time 0 and would look as if it were closing since
        // then: at level time 400 the lift would be 72. This keeps it shut.
        const float height = door.doorMoveStart == 0 && door.doorOpen == 0 ? 0.0f : lift;
        // Has to come before the origin is written below, as it compares the height left by the
        // previous frame. That height differs only in the frame that completes the closing, so the
        // call is made once and not in every frame the door is shut.
        if (door.doorOpen == 0 && progress >= 1.0f && door.header.r.currentOrigin[2] != door.closedOrigin[2]) {
            call(GameTrap::AdjustAreaPortal, &door.header, 0);
        }
        door.header.r.currentOrigin[2] = door.closedOrigin[2] + height;
        door.header.s.origin[2] = door.header.r.currentOrigin[2];
        door.header.s.pos.trBase[2] = door.header.r.currentOrigin[2];
        link(door);
    }
}

// Reads isBot, so Game_ClientConnect() must have run for the slot. The same function serves a
// first entry and a later one, as it rebuilds the header and player state from zero.
void spawnPlayer(int client) {
    gameEntity_t& player = game.entities[client];
    gameClient_t& gc = game.clients[client];
    // Clears the engine's header alone; whatever the header needs must be set again below, before
    // link().
    std::memset(&player.header, 0, sizeof(player.header));
    player.kind = EntityKind::Player;
    player.name = "player";
    player.header.s.number = client;
    player.header.s.eType = 1;
    player.header.s.clientNum = client;
    player.header.r.ownerNum = 1023;
    player.header.r.contents = CONTENTS_BODY;
    player.header.r.serverFlags = gc.isBot != 0 ? SVF_BOT : 0;
    const float mins[3] = {-15, -15, -24};
    const float maxs[3] = {15, 15, 32};
    std::memcpy(player.header.r.mins, mins, sizeof(mins));
    // The box is 30 units wide and reaches 24 below the origin, so neighbours on the 48-unit grid
    // start 18 units apart.
    std::memcpy(player.header.r.maxs, maxs, sizeof(maxs));
    // Eight rows of eight, 48 units apart, the first player on the spawn point and no slot outside the west
    // room: steps of 0, 1, 2, 3, -4, -3, -2 and -1.
    const auto step = [](int k) { return 48.0f * static_cast<float>((k + 4) % 8 - 4); };
    // Client 12 gets step(4) = -192 on x and step(1) = 48 on y.
    const float offsets[3] = {step(client % 8), step(client / 8 % 8), 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        player.header.r.currentOrigin[axis] = game.spawnPoint[axis] + offsets[axis];
    }
    std::memset(&gc.ps, 0, sizeof(gc.ps));
    gc.ps.clientNum = client;
    gc.ps.viewheight = 26;
    // 1023 stands for no ground here, so a new player counts as falling until think() finds a
    // floor under it.
    gc.ps.groundEntityNum = 1023;
    std::memcpy(gc.ps.origin, player.header.r.currentOrigin, sizeof(gc.ps.origin));
    std::memcpy(player.header.s.origin, gc.ps.origin, sizeof(gc.ps.origin));
    std::memcpy(player.header.s.pos.trBase, gc.ps.origin, sizeof(gc.ps.origin));
    link(player);
}

// One user command: walk on the ground, jump from it, fall otherwise, slide along what blocks the move.
void think(int client) {
    inputcmd_t cmd{};
    call(GameTrap::GetUsercmd, client, &cmd);
    gameClient_t& gc = game.clients[client];
    gameEntity_t& player = game.entities[client];
    // A slot that has not begun, or has disconnected, has no body to move.
    if (player.kind != EntityKind::Player) {
        return;
    }
    // Both times come from the client's command: their difference may not fit 32 bits.
    float msec = static_cast<float>(static_cast<std::int64_t>(cmd.serverTime) - gc.ps.commandTime);
    gc.ps.commandTime = cmd.serverTime;
    if (msec <= 0) {
        return;
    }
    // Bounds the distance one command can cover: after a pause of a second the player walks 320 x
    // 0.2 = 64 units, not 320. It also bounds the first command after a spawn, when commandTime is
    // still 0.
    msec = std::fmin(msec, 200.0f);
    const float seconds = msec / 1000.0f;
    // Angles are 16-bit fractions of a turn: 16384 is 90 degrees, and the mask turns -16384 into
    // 49152, or 270 degrees. The last factors convert to radians for the sine and cosine below.
    const float yaw = static_cast<float>(cmd.angles[1] & 0xffff) * (360.0f / 65536.0f) * 3.14159265f / 180.0f;
    const float forward = static_cast<float>(cmd.forwardmove) / 127.0f;
    const float right = static_cast<float>(cmd.rightmove) / 127.0f;
    const bool onGround = gc.ps.groundEntityNum != 1023;
    // Move keys set the velocity only here. In the air the sideways speed from the last ground
    // step is kept, and only gravity and collisions change it.
    if (onGround) {
        gc.ps.velocity[0] = (std::cos(yaw) * forward + std::sin(yaw) * right) * WALK_SPEED;
        gc.ps.velocity[1] = (std::sin(yaw) * forward - std::cos(yaw) * right) * WALK_SPEED;
        gc.ps.velocity[2] = cmd.upmove > 0 ? JUMP_SPEED : 0.0f;
    }
    // A jump's first step already feels gravity: with 50 ms it leaves at 270 - 40 = 230. Walking
    // skips it, so the player is not pressed into the floor.
    if (!onGround || cmd.upmove > 0) {
        gc.ps.velocity[2] -= GRAVITY * seconds;
    }
    const float* mins = player.header.r.mins;
    const float* maxs = player.header.r.maxs;
    float remaining = seconds;
    // Each pass moves to the first obstacle and spends the time left along it. The limit of four
    // ends the move in a corner where the planes keep turning the player back; the rest of the
    // time is dropped.
    for (int bump = 0; bump < 4 && remaining > 0; ++bump) {
        float end[3];
        for (int axis = 0; axis < 3; ++axis) {
            end[axis] = gc.ps.origin[axis] + gc.ps.velocity[axis] * remaining;
        }
        trace_t tr{};
        trace(&tr, gc.ps.origin, mins, maxs, end, client, PLAYER_MASK);
        // The box is stuck for the whole trace, so the position stays, and dropping the vertical
        // speed keeps it from building up over later commands.
        if (tr.allSolid != 0) {
            gc.ps.velocity[2] = 0;
            break;
        }
        std::memcpy(gc.ps.origin, tr.endPos, sizeof(gc.ps.origin));
        if (tr.fraction >= 1.0f) {
            break;
        }
        // A hit at fraction 0.25 of 0.1 s leaves 0.075 s for the next pass.
        remaining *= 1.0f - tr.fraction;
        const float into = gc.ps.velocity[0] * tr.planeNormal[0] + gc.ps.velocity[1] * tr.planeNormal[1] +
                           gc.ps.velocity[2] * tr.planeNormal[2];
        // Takes away the part of the velocity that points into the plane. Moving at (320, 100, 0)
        // into a wall with normal (-1, 0, 0), into is -320 and (0, 100, 0) remains, a slide along
        // the wall. This relies on a normal of length 1.
        for (int axis = 0; axis < 3; ++axis) {
            gc.ps.velocity[axis] -= into * tr.planeNormal[axis];
        }
    }
    // Ground: something solid within a quarter unit below.
    float below[3] = {gc.ps.origin[0], gc.ps.origin[1], gc.ps.origin[2] - 0.25f};
    trace_t ground{};
    trace(&ground, gc.ps.origin, mins, maxs, below, client, PLAYER_MASK);
    // A normal with z above 0.7 is a slope of less than about 45 degrees. On anything steeper the
    // player counts as falling, so the next command applies gravity and ignores the move keys. The
    // ground may also be a door or another player.
    gc.ps.groundEntityNum = ground.fraction < 1.0f && ground.planeNormal[2] > 0.7f ? ground.entityNum : 1023;
    if (gc.ps.groundEntityNum != 1023 && gc.ps.velocity[2] < 0) {
        gc.ps.velocity[2] = 0;
    }
    for (int axis = 0; axis < 3; ++axis) {
        gc.ps.viewangles[axis] = static_cast<float>(cmd.angles[axis] & 0xffff) * (360.0f / 65536.0f);
    }
    // The player state is what the move worked on; the entity's copies must follow it before
    // link(), since doors and the engine look at the entity.
    std::memcpy(player.header.r.currentOrigin, gc.ps.origin, sizeof(gc.ps.origin));
    std::memcpy(player.header.s.origin, gc.ps.origin, sizeof(gc.ps.origin));
    std::memcpy(player.header.s.pos.trBase, gc.ps.origin, sizeof(gc.ps.origin));
    std::memcpy(player.header.s.apos.trBase, gc.ps.viewangles, sizeof(gc.ps.viewangles));
    link(player);
}

void clientCommand(int client) {
    char command[64];
    call(GameTrap::Arg, 0, command, sizeof(command));
    if (std::strcmp(command, "say") != 0) {
        call(GameTrap::SendServerCommand, client, "print \"unknown command\n\"");
        return;
    }
    char userinfo[1024];
    call(GameTrap::GetUserinfo, client, userinfo, sizeof(userinfo));
    const char* name = std::strstr(userinfo, "\\name\\");
    char playerName[36] = "player";
    if (name != nullptr) {
        // Skips the six characters of "\name\" and reads up to the next backslash, at most 35
        // characters plus the terminator. An empty name matches nothing and leaves "player".
        std::sscanf(name + 6, "%35[^\\]", playerName);
    }
    char text[900] = "";
    const int count = static_cast<int>(call(GameTrap::ArgCount));
    // Argument 0 is the command itself, so the message starts at 1.
    for (int i = 1; i < count; ++i) {
        char word[256];
        call(GameTrap::Arg, i, word, sizeof(word));
        std::strncat(text, word, sizeof(text) - std::strlen(text) - 2);
        if (i + 1 < count) {
            std::strncat(text, " ", sizeof(text) - std::strlen(text) - 1);
        }
    }
    char line[1000];
    std::snprintf(line, sizeof(line), "chat \"%s: %s\n\"", playerName, text);
    call(GameTrap::SendServerCommand, -1, line);
}

void initGame(int levelTime) {
    std::memset(&game, 0, sizeof(game));
    game.levelTime = levelTime;
    // The first MAX_PLAYERS slots are reserved so that a client's number is also its entity's
    // index; map entities start at 64.
    game.entityCount = MAX_PLAYERS;
    game.spawnPoint[2] = 40;
    for (gameEntity_t& entity : game.entities) {
        // The clearing above left 0, which is client 0's number; 1023 lies beyond the entity array
        // and names no one.
        entity.header.r.ownerNum = 1023;
    }
    // Passes each array's start and stride, so the engine can step through structures whose game
    // fields it does not know. It must come before the map's entities are spawned, as those calls
    // already pass entity headers.
    call(GameTrap::RegisterGameData, game.entities, ENTITY_COUNT, sizeof(gameEntity_t), &game.clients[0].ps,
         sizeof(gameClient_t));
    // The generator spawns the mission's buildings through the entity text, so it runs once the map's own
    // entities are read; it builds only while the server's RMG variable is set.
    if (spawnMapEntities()) {
        call(GameTrap::BuildRandomMap);
    }
    // Records where each entity rests, after its model is set and before the first moveDoors(),
    // which measures distance and lift from here.
    for (int i = MAX_PLAYERS; i < game.entityCount; ++i) {
        std::memcpy(game.entities[i].closedOrigin, game.entities[i].header.r.currentOrigin, sizeof(float) * 3);
    }
    call(GameTrap::SetConfigstring, 2, "vuruvo sample");
    print("vuruvo_game: %i entities from the map\n", game.entityCount - MAX_PLAYERS);
}
} // namespace

// Returns null when the client is accepted. It only marks the slot; the body appears in
// Game_ClientBegin(). The bot flag is stored before the bot code is called and is read again at
// spawn.
const char* Game_ClientConnect(int client, bool isBot) {
    if (client < 0 || client >= MAX_PLAYERS) {
        return "no room";
    }
    game.clients[client].connected = 1;
    game.clients[client].isBot = isBot ? 1 : 0;
    if (isBot) {
        Bots_Connect(client);
    }
    return nullptr;
}

void Game_ClientBegin(int client) {
    if (client >= 0 && client < MAX_PLAYERS) {
        spawnPlayer(client);
    }
}

VV_EXPORT void dllEntry(sample::systemCall_t systemCall) {
    engine = systemCall;
}

VV_EXPORT std::intptr_t vmMain(std::intptr_t command, ...) {
    va_list args;
    va_start(args, command);
    // Three words are read whatever the command is, so a caller must pass at least three after it.
    // The meaning of each depends on the command: a0 is a time for GMC_INIT and a client number
    // for GMC_CONNECT.
    const auto a0 = static_cast<int>(va_arg(args, std::intptr_t));
    const auto a1 = static_cast<int>(va_arg(args, std::intptr_t));
    const auto a2 = static_cast<int>(va_arg(args, std::intptr_t));
    va_end(args);
    const int client = a0;
    switch (static_cast<gameModuleCommand_t>(command)) {
    case GMC_INIT:
        // Must come first, because it clears the client slots and loads the map's entities before
        // the bots' side starts.
        initGame(a0);
        Bots_StartMap(a1, a2 != 0);
        return 0;
    case GMC_SHUTDOWN: Bots_EndMap(a0 != 0); return 0;
    case GMC_CONNECT: {
        const char* refusal = Game_ClientConnect(client, a2 != 0);
        return refusal != nullptr ? sample::Word(refusal) : 0;
    }
    case GMC_BEGIN: Game_ClientBegin(client); return 0;
    case GMC_USERINFO: return 0;
    case GMC_DISCONNECT:
        if (client >= 0 && client < MAX_PLAYERS) {
            // Tested before the flag is cleared below, or the bot's side would never hear that its
            // slot is gone.
            if (game.clients[client].isBot != 0) {
                Bots_Disconnect(client);
            }
            game.clients[client].connected = 0;
            game.clients[client].isBot = 0;
            call(GameTrap::UnlinkEntity, &game.entities[client].header);
            // From here think() ignores the slot and moveDoors() no longer counts it as a player
            // near a door.
            game.entities[client].kind = EntityKind::Free;
        }
        return 0;
    case GMC_CLIENT_CMD: clientCommand(client); return 0;
    case GMC_THINK:
        if (client >= 0 && client < MAX_PLAYERS) {
            think(client);
        }
        return 0;
    case GMC_RUN_FRAME:
        // Set before the doors move, as they time their travel by it.
        game.levelTime = a0;
        moveDoors();
        return 0;
    case GMC_CONSOLE_CMD: return Bots_ConsoleCommand() ? 1 : 0;
    case GMC_BOT_FRAME: Bots_Frame(a0); return 0;
    case GMC_SPAWN_ENTITY: spawnEngineEntity(); return 0;
    default: return 0;
    }
}
