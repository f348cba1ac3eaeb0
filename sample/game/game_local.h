// What the sample game's files share: the way to the engine, the game's entities and players, and the bots'
// entry points. Everything here knows the engine only through src/interfaces.
#pragma once

#include "../module_export.h"
#include "interfaces/game_module.h"

#include <cstddef>
#include <cstdint>

inline constexpr int MAX_PLAYERS = 64;
inline constexpr int ENTITY_COUNT = 256;

enum class EntityKind : std::int32_t { Free, Player, Door, Building };

// A game entity: the engine's header, then the game's own fields. The engine reads the word at byte 484 as
// the module address of the entity's name.
struct gameEntity_t {
    gameEntityHeader_t header;
    EntityKind kind;
    float closedOrigin[3];
    std::int32_t doorOpen;
    std::int32_t doorMoveStart;
    std::uint8_t padding[484 - 356 - 24];
    const char* name; // byte 484 in the 32-bit product
};
static_assert(offsetof(gameEntity_t, padding) + sizeof(gameEntity_t::padding) == GAME_ENTITY_NAME_OFFSET);

struct gameClient_t {
    plstate_t ps;
    std::int32_t connected;
    std::int32_t isBot; // driven by the bot library rather than by a connection
};

struct gameState_t {
    gameEntity_t entities[ENTITY_COUNT];
    gameClient_t clients[MAX_PLAYERS];
    int entityCount;
    int levelTime;
    float spawnPoint[3];
};
extern gameState_t game;
extern sample::systemCall_t engine;

template <class... A>
std::intptr_t call(GameTrap trap, A... args) {
    return engine(static_cast<std::intptr_t>(trap), sample::Word(args)...);
}

void print(const char* format, ...);

// A client joins (the refusal text, or null) and enters the world at its spawn point.
const char* Game_ClientConnect(int client, bool isBot);
void Game_ClientBegin(int client);

// Bots. The library is set up and given the map's navigation when a map starts (not when it restarts: the
// library keeps its map in level memory, which only a new map frees).
void Bots_StartMap(int seed, bool restart);
void Bots_EndMap(bool restart);
// Runs "addbot <name>" when it is the command; false for any other command.
bool Bots_ConsoleCommand();
// A bot slot joins the game: the slot was just taken, or a map (re)start brings its bot back.
void Bots_Connect(int client);
void Bots_Disconnect(int client);
// One frame of the library and of every bot; time in milliseconds of map time.
void Bots_Frame(int time);
