// The bound on what peers can make the server print: connectionless packets and a connected player's
// datagrams alike. Every line a packet causes passes three leaky allowances: its sender address's for its
// kind, its kind's and one for all. With the figures below a flood of any size, from one address or from
// forged ones, from outside or from a slot, adds at most a burst and then one line every ten seconds to the
// console and the log: under 2 MB a day however long it lasts. A sender's own allowance refills faster, so
// that a player's lines still show after a burst of them, while their kind has room.
#include "server/sv_local.h"

#include "core/console/cvar.h"
#include "platform/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr int PEER_LINE_CHARS = 200;
constexpr int ADDRESS_SLOTS = 256; // senders remembered; a new one takes over the slot of its hash

// Burst lines at once, then one per period (ms).
struct allowance_t {
    std::int32_t lastTime;
    std::int32_t used;
};

struct allowanceRule_t {
    int burst;
    int period;
};
constexpr allowanceRule_t PER_SENDER{8, 1000}; // and kind
constexpr allowanceRule_t PER_KIND{20, 10000};
constexpr allowanceRule_t IN_ALL{50, 10000};

struct addressSlot_t {
    peeraddr_t address; // the port is not part of the key
    allowance_t kinds[PEERLINE_KINDS];
};

struct peerLineState_t {
    addressSlot_t senders[ADDRESS_SLOTS];
    allowance_t kinds[PEERLINE_KINDS];
    allowance_t all;
    int heldBack; // lines refused since the last one printed
};
peerLineState_t lines;

// Drains what the time since the last line allows and says whether one more fits.
bool hasRoom(allowance_t& allowance, const allowanceRule_t& rule, std::int32_t now) {
    const std::int32_t age = now - allowance.lastTime;
    const std::int32_t drained = age < 0 ? rule.burst : age / rule.period;
    if (allowance.used <= drained) {
        allowance.used = 0;
        allowance.lastTime = now;
    } else {
        allowance.used -= drained;
        allowance.lastTime = now - age % rule.period;
    }
    return allowance.used < rule.burst;
}

allowance_t& senderAllowance(const peeraddr_t& from, peerLine_t kind) {
    addressSlot_t& slot = lines.senders[SV_AddressHash(from) & (ADDRESS_SLOTS - 1)];
    if (NET_CompareBaseAdr(slot.address, from) == 0) {
        slot = addressSlot_t{};
        slot.address = from;
    }
    return slot.kinds[kind];
}

// Not peers: the local player, bots, and the server's own lines.
bool unbounded(const peeraddr_t& from) {
    return from.type != ADR_IP && from.type != ADR_IPX;
}

void printLine(const char* format, va_list args) {
    char text[PEER_LINE_CHARS + 2];
    const int length = std::vsnprintf(text, PEER_LINE_CHARS + 1, format, args);
    if (length < 0) {
        text[0] = '\0';
    } else if (length > PEER_LINE_CHARS && text[PEER_LINE_CHARS - 1] != '\n') {
        std::strcpy(text + PEER_LINE_CHARS - 1, "\n");
    }
    if (lines.heldBack > 0) {
        Com_Print("(%i lines from peers held back)\n", lines.heldBack);
        lines.heldBack = 0;
    }
    Com_Print("%s", text);
}
} // namespace

bool SV_PeerLineAllowed(const peeraddr_t& from, peerLine_t kind) {
    if (unbounded(from)) {
        return true;
    }
    const std::int32_t now = Sys_TimeMsec(0);
    allowance_t& sender = senderAllowance(from, kind);
    allowance_t& ofKind = lines.kinds[kind];
    if (!hasRoom(sender, PER_SENDER, now) || !hasRoom(ofKind, PER_KIND, now) || !hasRoom(lines.all, IN_ALL, now)) {
        ++lines.heldBack;
        return false;
    }
    ++sender.used;
    ++ofKind.used;
    ++lines.all.used;
    return true;
}

void SV_PeerPrint(const peeraddr_t& from, peerLine_t kind, const char* format, ...) {
    if (!SV_PeerLineAllowed(from, kind)) {
        return;
    }
    va_list args;
    va_start(args, format);
    printLine(format, args);
    va_end(args);
}

void SV_PeerDevPrint(const peeraddr_t& from, peerLine_t kind, const char* format, ...) {
    if (Cvar_IntegerOf("developer") == 0 || !SV_PeerLineAllowed(from, kind)) {
        return;
    }
    va_list args;
    va_start(args, format);
    printLine(format, args);
    va_end(args);
}

void SV_ResetPeerLines() {
    lines = peerLineState_t{};
}
