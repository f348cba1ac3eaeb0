// Lines that a player's datagrams make the server print, bounded per slot and per kind.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {
constexpr std::int32_t LINE_BURST = 8;          // lines a slot may cause at once, per kind
constexpr std::int32_t LINE_REFILL_MSEC = 1000; // then one a second
constexpr int LINE_CHARS = 200;

// Whether the slot may cause a line of this kind now; counts it when it may, and the lines held back when not.
bool lineAllowed(svClient_t* client, slotLine_t kind) {
    slotLineAllowance_t& allowance = client->lineAllowance[kind];
    // A full allowance starts its clock with the first line spent; a clock that went back starts again.
    if (allowance.spent == 0 || svs.time < allowance.since) {
        allowance.since = svs.time;
    }
    const std::int32_t refills = (svs.time - allowance.since) / LINE_REFILL_MSEC;
    if (refills > 0) {
        allowance.spent = std::max(0, allowance.spent - refills);
        allowance.since += refills * LINE_REFILL_MSEC;
    }
    if (allowance.spent >= LINE_BURST) {
        ++allowance.held;
        return false;
    }
    ++allowance.spent;
    return true;
}

void printLine(svClient_t* client, slotLine_t kind, const char* format, va_list args) {
    if (!lineAllowed(client, kind)) {
        return;
    }
    char line[MAX_STRING_CHARS];
    Str_VFormat(line, sizeof(line), format, args);
    if (std::strlen(line) > LINE_CHARS) {
        line[LINE_CHARS - 1] = '\n';
        line[LINE_CHARS] = '\0';
    }
    slotLineAllowance_t& allowance = client->lineAllowance[kind];
    if (allowance.held != 0) {
        Com_Print("(%i lines like the next held back)\n", allowance.held);
        allowance.held = 0;
    }
    Com_Print("%s", line);
}
} // namespace

void SV_SlotPrint(svClient_t* client, slotLine_t kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    printLine(client, kind, format, args);
    va_end(args);
}

void SV_SlotDevPrint(svClient_t* client, slotLine_t kind, const char* format, ...) {
    if (Cvar_IntegerOf("developer") == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    printLine(client, kind, format, args);
    va_end(args);
}
