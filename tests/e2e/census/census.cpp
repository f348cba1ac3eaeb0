// The census build of the program: the program itself, plus a console command "census" that lists every entry
// of the hook and service tables that still holds a default. The tables are those of docs/tables.md, through
// table_index.h, which the build makes from that page. A table's defaults are what it held before the program
// filled anything in (taken here before main), or what the expression of its index row gives. An entry holds a
// default when its pointer is null, is the default of any entry of any table, or is a renderer service that
// only answers a constant: so an entry filled with some other table's do-nothing function is still seen. Lines
// read "census: <table> <slot>"; census_e2e.py names the slots from the headers and checks them against its list.
#include "app/entry/engine_loop.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "table_index.h"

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

struct CensusTable {
    const char* name;
    std::vector<std::uintptr_t> defaults;
    std::vector<std::uintptr_t> (*current)();
};

// The tables with their defaults, taken during dynamic initialisation: that runs after every constant
// initialisation (which gives the "initial" tables their defaults) and before main fills anything.
std::vector<CensusTable>& censusTables() {
    static std::vector<CensusTable> tables = {
#define VV_INITIAL_ROW(object, type) {#type, slotsOf<type>(object), [] { return slotsOf<type>(object); }},
#define VV_DEFAULTED_ROW(object, type, ...) {#type, slotsOf<type>(__VA_ARGS__), [] { return slotsOf<type>(object); }},
#define VV_HANDED_ROW(expression, type) {#type, {}, [] { return slotsOf<type>(expression); }},
        VV_INITIAL_TABLES(VV_INITIAL_ROW) VV_DEFAULTED_TABLES(VV_DEFAULTED_ROW) VV_HANDED_TABLES(VV_HANDED_ROW)
#undef VV_INITIAL_ROW
#undef VV_DEFAULTED_ROW
#undef VV_HANDED_ROW
    };
    return tables;
}
const bool taken = !censusTables().empty();

// Every pointer that stands for "not filled": the defaults of every table and the renderer's constant services.
std::vector<std::uintptr_t> unfilledPointers() {
    std::vector<std::uintptr_t> pointers = CL_RendererConstantServices();
    for (const CensusTable& table : censusTables()) {
        pointers.insert(pointers.end(), table.defaults.begin(), table.defaults.end());
    }
    std::erase(pointers, std::uintptr_t{0});
    std::sort(pointers.begin(), pointers.end());
    return pointers;
}

void censusCommand() {
    const std::vector<std::uintptr_t> unfilled = unfilledPointers();
    for (const CensusTable& table : censusTables()) {
        const std::vector<std::uintptr_t> slots = table.current();
        Com_Print("census-table: %s %d\n", table.name, static_cast<int>(slots.size()));
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i] == 0 || std::binary_search(unfilled.begin(), unfilled.end(), slots[i])) {
                Com_Print("census: %s %d\n", table.name, static_cast<int>(i));
            }
        }
    }
    Com_Print("census: done\n");
}
} // namespace

void App_ProgramStarted() {
    static_cast<void>(taken);
    Cmd_AddCommand("census", censusCommand);
}
