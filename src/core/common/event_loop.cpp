// The event loop: every input of the program is dispatched here, and the empty event that ends a loop gives the
// engine its clock.
#include "core/common/common.h"
#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/net/bitmsg.h"

#include <array>
#include <cstring>
#include <span>

namespace {
// The counters run freely and wrap; their difference is the fill, and the slot is the counter's low bits, so
// the ring stays right across the wrap.
struct PushedEvents {
    systemEvent_t ring[MAX_PUSHED_EVENTS];
    std::uint32_t head; // next slot to write
    std::uint32_t tail; // next slot to read
    bool warned;        // one overflow line per overflow episode
};
PushedEvents pushed;
static_assert((MAX_PUSHED_EVENTS & (MAX_PUSHED_EVENTS - 1)) == 0);

std::int32_t dropSeed; // packet drop simulation, kept for the program's life

systemEvent_t& slotOf(std::uint32_t counter) {
    return pushed.ring[counter & (MAX_PUSHED_EVENTS - 1)];
}

systemEvent_t nextEvent() {
    if (pushed.head != pushed.tail) {
        return slotOf(pushed.tail++);
    }
    return Com_FetchRealEvent();
}

void runConsoleLine(systemEvent_t& event) {
    if (event.data == nullptr || event.dataLength <= 0) {
        return;
    }
    // The text must end inside its block, whatever a damaged journal says.
    char* text = static_cast<char*>(event.data);
    text[event.dataLength - 1] = '\0';
    if (text[0] == '\\' || text[0] == '/') {
        ++text;
    }
    if (Com_IsQuitLine(text)) {
        Com_RequestQuit();
        return;
    }
    Cbuf_AddText(text);
    Cbuf_AddText("\n");
}

// The one copy of a datagram on its way to the server or the client: out of its event, into the buffer that
// its reader reads in place (the channel puts a fragmented message back together there).
void receivePacket(const systemEvent_t& event, std::span<std::uint8_t, MAX_MSGLEN> buffer) {
    if (const float dropsim = Cvar_NumberOf("com_dropsim"); dropsim > 0.0f) {
        if (dropsim > coreHooks.unitRandomFromSeed(&dropSeed)) {
            return;
        }
    }
    if (event.data == nullptr || event.dataLength < SYS_PACKET_ADDRESS_BYTES) {
        return;
    }
    const std::int32_t length = event.dataLength - SYS_PACKET_ADDRESS_BYTES;
    if (length > MAX_MSGLEN) {
        Com_Print("Com_EventLoop: oversize packet\n");
        return;
    }
    const auto* data = static_cast<const std::uint8_t*>(event.data);
    peeraddr_t from;
    std::memcpy(&from, data, sizeof(from));
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer.data(), MAX_MSGLEN);
    std::memcpy(buffer.data(), data + SYS_PACKET_ADDRESS_BYTES, static_cast<std::size_t>(length));
    msg.curSize = length;
    if (Cvar_IntegerOf("sv_running") != 0) {
        Com_TimedServerPacket(from, &msg);
    } else {
        coreHooks.clientPacket(from, &msg);
    }
}

void dispatch(systemEvent_t& event, std::span<std::uint8_t, MAX_MSGLEN> packetBuffer) {
    switch (event.type) {
    case SYSEV_KEY: coreHooks.keyEvent(event.value, event.value2, event.time); break;
    case SYSEV_CHAR: coreHooks.charEvent(event.value); break;
    case SYSEV_MOUSE: coreHooks.mouseEvent(event.value, event.value2, event.time); break;
    case SYSEV_JOYSTICK_AXIS: coreHooks.joystickEvent(event.value, event.value2, event.time); break;
    case SYSEV_CONSOLE: runConsoleLine(event); break;
    case SYSEV_PACKET: receivePacket(event, packetBuffer); break;
    default: Com_RaiseError(ERRLVL_FATAL, "Com_EventLoop: bad event type %i", event.type);
    }
}

// The packets of a listen server and its local client, which never touch a socket: each is copied once, out
// of its queue slot into the buffer its reader reads.
void drainLoopback(std::span<std::uint8_t, MAX_MSGLEN> buffer) {
    peeraddr_t from;
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer.data(), MAX_MSGLEN);
    while (coreHooks.nextLoopbackPacket(SIDE_CLIENT, &from, &msg) != 0) {
        coreHooks.clientPacket(from, &msg);
        MSG_SetBuffer(&msg, buffer.data(), MAX_MSGLEN);
    }
    while (coreHooks.nextLoopbackPacket(SIDE_SERVER, &from, &msg) != 0) {
        if (Cvar_IntegerOf("sv_running") != 0) {
            Com_TimedServerPacket(from, &msg);
        }
        MSG_SetBuffer(&msg, buffer.data(), MAX_MSGLEN);
    }
}
} // namespace

std::int32_t Com_EventLoop() {
    // Every packet of this call is read here. A loop run from inside a packet's handler (the client's, before a
    // level loads) has a buffer of its own, so the message being read outside stays whole.
    std::array<std::uint8_t, MAX_MSGLEN> packetBuffer;
    for (;;) {
        systemEvent_t event = nextEvent();
        if (event.type == SYSEV_NONE) {
            Z_Free(event.data);
            drainLoopback(packetBuffer);
            return event.time;
        }
        // The event owns its data, whatever its handler does, and an error must not leak it.
        struct Release {
            void* data;
            ~Release() { Z_Free(data); }
        } release{event.data};
        dispatch(event, packetBuffer);
    }
}

void Com_PushEvent(const systemEvent_t* event) {
    if (pushed.head - pushed.tail >= MAX_PUSHED_EVENTS) {
        if (!pushed.warned) {
            Com_Print("WARNING: Com_PushEvent overflow\n");
            pushed.warned = true;
        }
        Z_Free(slotOf(pushed.tail).data);
        ++pushed.tail;
    } else {
        pushed.warned = false;
    }
    slotOf(pushed.head++) = *event;
}

std::int32_t Com_EventClock() {
    for (;;) {
        systemEvent_t event = Com_FetchRealEvent();
        if (event.type == SYSEV_NONE) {
            Z_Free(event.data);
            return event.time;
        }
        Com_PushEvent(&event);
    }
}

void Com_ClearPushedEvents() {
    while (pushed.head != pushed.tail) {
        Z_Free(slotOf(pushed.tail++).data);
    }
    pushed = PushedEvents{};
}

std::int32_t Com_PushedEventCount() {
    return static_cast<std::int32_t>(pushed.head - pushed.tail);
}

void Com_TimedServerPacket(const peeraddr_t& from, bitmsg_t* msg) {
    const std::int32_t speeds = Cvar_IntegerOf("com_speeds");
    const std::int32_t before = speeds != 0 ? coreHooks.timeMsec() : 0;
    coreHooks.serverPacket(from, msg);
    if (speeds == 3) {
        Com_Print("SV_PacketEvent time: %i\n", coreHooks.timeMsec() - before);
    }
}
