// The census build of the program: the program itself, plus a console command "census" that lists every entry
// of the hook and service tables that still holds its default, and every renderer service that only answers a
// constant. A table's defaults are what it held before the program filled anything in (taken here before
// main), or for the tables filled later (the bot library's, the effects host's, the renderer's) what their
// subsystem gives when nothing is filled. Lines read "census: <table> <slot>"; census_e2e.py names the slots
// from the headers and checks them against its list.
#include "app/entry/engine_loop.h"

#include "botlib/botlib_local.h"
#include "client/cgame.h"
#include "client/renderer.h"
#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/net/delta.h"
#include "effects/fx_host.h"
#include "platform/console_field_hooks.h"
#include "platform/game_window_hooks.h"
#include "server/server.h"
#include "sound/eax_api.h"
#include "sound/sound.h"
#include "world/patch_collide.h"
#include "world/randommap/automap.h"
#include "world/randommap/rm_instance.h"
#include "world/randommap/rm_mission_plan.h"
#include "world/randommap/terrain_decoration.h"
#include "world/terrain.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// A table read as its pointer-sized slots.
template <typename Table>
std::vector<std::uintptr_t> slotsOf(const Table& table) {
    static_assert(sizeof(Table) % sizeof(std::uintptr_t) == 0, "a table holds only pointers");
    std::vector<std::uintptr_t> slots(sizeof(Table) / sizeof(std::uintptr_t));
    std::memcpy(slots.data(), &table, sizeof(Table));
    return slots;
}

struct TableSnapshot {
    const char* name;
    std::vector<std::uintptr_t> defaults;
    std::vector<std::uintptr_t> (*current)();
};

template <typename Table, const Table& (*live)()>
TableSnapshot snapshot(const char* name) {
    return {name, slotsOf(live()), [] { return slotsOf(live()); }};
}

template <typename Table, Table* global>
const Table& globalTable() {
    return *global;
}

const deltaHooks_t& liveDeltaHooks() {
    return MSG_DeltaHooks();
}

// The constant-initialised tables the program fills at start-up, as they are before it does (dynamic
// initialisation runs after every constant initialisation and before main).
std::vector<TableSnapshot>& startupTables() {
    static std::vector<TableSnapshot> tables = {
        snapshot<zoneServices_t, Z_Services>("zoneServices_t"),
        snapshot<fsHooks_t, globalTable<fsHooks_t, &fs_hooks>>("fsHooks_t"),
        snapshot<deltaHooks_t, liveDeltaHooks>("deltaHooks_t"),
        snapshot<soundHooks_t, S_Hooks>("soundHooks_t"),
        snapshot<svRendererHooks_t, globalTable<svRendererHooks_t, &svRendererHooks>>("svRendererHooks_t"),
        snapshot<cmTerrainServices_t, globalTable<cmTerrainServices_t, &cmTerrainServices>>("cmTerrainServices_t"),
        snapshot<cmDebugServices_t, globalTable<cmDebugServices_t, &cmDebugServices>>("cmDebugServices_t"),
        snapshot<rmServerServices_t, globalTable<rmServerServices_t, &rmServerServices>>("rmServerServices_t"),
        snapshot<rmClientServices_t, globalTable<rmClientServices_t, &rmClientServices>>("rmClientServices_t"),
        snapshot<rmAutomapServices_t, globalTable<rmAutomapServices_t, &rmAutomapServices>>("rmAutomapServices_t"),
        snapshot<rmDecorationServices_t, globalTable<rmDecorationServices_t, &rmDecorationServices>>(
            "rmDecorationServices_t"),
        snapshot<eaxServices_t, S_EAXServices>("eaxServices_t"),
        snapshot<sysConsoleFieldHooks_t, globalTable<sysConsoleFieldHooks_t, &sysConsoleFieldHooks>>(
            "sysConsoleFieldHooks_t"),
        snapshot<sysGameWindowHooks_t, globalTable<sysGameWindowHooks_t, &sysGameWindowHooks>>("sysGameWindowHooks_t"),
    };
    return tables;
}
const bool taken = !startupTables().empty();

void report(const char* table, const std::vector<std::uintptr_t>& slots, auto isDefault) {
    Com_Print("census-table: %s %d\n", table, static_cast<int>(slots.size()));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (isDefault(i, slots[i])) {
            Com_Print("census: %s %d\n", table, static_cast<int>(i));
        }
    }
}

void censusCommand() {
    for (const TableSnapshot& table : startupTables()) {
        report(table.name, table.current(),
               [&](std::size_t i, std::uintptr_t slot) { return slot == table.defaults[i]; });
    }
    // Tables whose subsystem gives their defaults: the core's, the client modules', and the effects host's
    // (filled when the effects system meets a client game); the bot library's are null until it is attached.
    const auto against = [](const char* name, const std::vector<std::uintptr_t>& live,
                            const std::vector<std::uintptr_t>& defaults) {
        report(name, live, [&](std::size_t i, std::uintptr_t slot) { return slot == defaults[i]; });
    };
    against("CoreHooks", slotsOf(coreHooks), slotsOf(Com_DefaultHooks()));
    against("clModuleServices_t", slotsOf(clModuleServices), slotsOf(CL_DefaultModuleServices()));
    report("botlibServices_t", slotsOf(botlibGlobals.services),
           [](std::size_t, std::uintptr_t slot) { return slot == 0; });
    // A dedicated server runs no client game and loads no renderer, so it never fills these two.
    if (Cvar_IntegerOf("dedicated") != 0) {
        Com_Print("census-skipped: fxHostServices_t rendererServices_t\n");
    } else {
        against("fxHostServices_t", slotsOf(fxHost.services), slotsOf(FxHost_DefaultServices()));
        const std::vector<std::uintptr_t> constants = CL_RendererConstantServices();
        report("rendererServices_t", slotsOf(CL_RendererServices()), [&](std::size_t, std::uintptr_t slot) {
            return slot == 0 || std::find(constants.begin(), constants.end(), slot) != constants.end();
        });
    }
    Com_Print("census: done\n");
}
} // namespace

void App_ProgramStarted() {
    static_cast<void>(taken);
    Cmd_AddCommand("census", censusCommand);
}
