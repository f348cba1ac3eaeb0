// The system event ring: every input reaches the engine through it, one event per Sys_NextEvent.
#include "platform/common/event_ring.h"

#include "core/common/common.h"
#include "core/memory/zone.h"
#include "core/net/bitmsg.h"
#include "core/net/netaddr.h"
#include "platform/common/os_layer.h"
#include "platform/net_sys.h"

#include <cstring>

sysEventRing_t sysEventRing{};
constinit sysPacketSource_t sysPacketSource{NET_GetPacket};

namespace {
constexpr std::uint32_t RING_MASK = SYS_EVENT_RING_SIZE - 1;
static_assert((SYS_EVENT_RING_SIZE & RING_MASK) == 0, "the ring indexes by mask");

// Takes the oldest event, or returns false when the ring is empty.
bool takeEvent(systemEvent_t* event) {
    std::lock_guard guard(sysEventRing.lock);
    if (sysEventRing.head == sysEventRing.tail) {
        return false;
    }
    *event = sysEventRing.slots[sysEventRing.tail & RING_MASK];
    ++sysEventRing.tail;
    return true;
}

void queueConsoleLine() {
    const char* line = Sys_ConsoleWindowInput();
    if (line == nullptr) {
        return;
    }
    const auto length = static_cast<std::int32_t>(std::strlen(line));
    auto* copy = static_cast<char*>(Z_Malloc(length + 1, TAG_EVENT));
    std::memcpy(copy, line, static_cast<std::size_t>(length) + 1);
    Sys_QueEvent(0, SYSEV_CONSOLE, 0, 0, length + 1, copy);
}

// The datagram buffer lives as long as the program: a packet is copied out of it once, into its event.
std::uint8_t packetBuffer[SYS_PACKET_BUFFER_BYTES];

void queuePacket() {
    bitmsg_t msg{};
    MSG_SetBuffer(&msg, packetBuffer, SYS_PACKET_BUFFER_BYTES);
    peeraddr_t from{};
    if (!sysPacketSource.getPacket(&from, &msg)) {
        return;
    }
    if (msg.curSize < 0 || msg.curSize > SYS_PACKET_BUFFER_BYTES || msg.readCount < 0 || msg.readCount > msg.curSize) {
        return; // a reader that broke its contract; nothing trustworthy to queue
    }
    // The event's data: the sender, then the payload behind any relay header.
    const std::int32_t payload = msg.curSize - msg.readCount;
    const std::int32_t blockSize = payload + SYS_PACKET_ADDRESS_BYTES;
    auto* block = static_cast<std::uint8_t*>(Z_Malloc(blockSize, TAG_EVENT, true));
    std::memcpy(block, &from, SYS_PACKET_ADDRESS_BYTES);
    std::memcpy(block + SYS_PACKET_ADDRESS_BYTES, packetBuffer + msg.readCount, static_cast<std::size_t>(payload));
    Sys_QueEvent(0, SYSEV_PACKET, 0, 0, blockSize, block);
}
static_assert(sizeof(peeraddr_t) == SYS_PACKET_ADDRESS_BYTES);

// A device thread overflowed the ring: the engine's thread prints and frees for it. Only the engine's thread
// queues events with data, so the table of owed frees does not fill; if it ever did, the block is left.
void deferOverflow(void* droppedData) {
    std::lock_guard guard(sysEventRing.lock);
    ++sysEventRing.deferredOverflows;
    if (droppedData != nullptr &&
        sysEventRing.deferredDataCount < static_cast<std::int32_t>(sysEventRing.deferredData.size())) {
        sysEventRing.deferredData[static_cast<std::size_t>(sysEventRing.deferredDataCount++)] = droppedData;
    }
}

void settleDeferredOverflows() {
    std::int32_t overflows = 0;
    std::array<void*, SYS_EVENT_RING_SIZE> data{};
    std::int32_t dataCount = 0;
    {
        std::lock_guard guard(sysEventRing.lock);
        sysEventRing.engineThread = std::this_thread::get_id();
        if (sysEventRing.deferredOverflows == 0) {
            return;
        }
        overflows = sysEventRing.deferredOverflows;
        data = sysEventRing.deferredData;
        dataCount = sysEventRing.deferredDataCount;
        sysEventRing.deferredOverflows = 0;
        sysEventRing.deferredDataCount = 0;
    }
    for (std::int32_t i = 0; i < overflows; ++i) {
        Com_Print("Sys_QueEvent: overflow\n");
    }
    for (std::int32_t i = 0; i < dataCount; ++i) {
        Z_Free(data[static_cast<std::size_t>(i)]);
    }
}
} // namespace

void Sys_AdoptEventThread() {
    std::lock_guard guard(sysEventRing.lock);
    sysEventRing.engineThread = std::this_thread::get_id();
}

void Sys_QueEvent(std::int32_t time, systemEventType_t type, std::int32_t value, std::int32_t value2,
                  std::int32_t dataLength, void* data) {
    // Stamp before taking the lock: the clock may latch its base on first use.
    const std::int32_t stamp = time != 0 ? time : Sys_TimeMsec(0);
    bool overflowed = false;
    void* droppedData = nullptr;
    {
        std::lock_guard guard(sysEventRing.lock);
        if (sysEventRing.head - sysEventRing.tail >= SYS_EVENT_RING_SIZE) {
            overflowed = true;
            droppedData = sysEventRing.slots[sysEventRing.tail & RING_MASK].data;
            ++sysEventRing.tail;
        }
        sysEventRing.slots[sysEventRing.head & RING_MASK] = {stamp, type, value, value2, dataLength, data};
        ++sysEventRing.head;
    }
    if (!overflowed) {
        return;
    }
    if (std::this_thread::get_id() != sysEventRing.engineThread) {
        deferOverflow(droppedData);
        return;
    }
    // Printing and freeing wait until the lock is released: both may reach code that queues events.
    Com_Print("Sys_QueEvent: overflow\n");
    Z_Free(droppedData);
}

systemEvent_t Sys_NextEvent() {
    settleDeferredOverflows();
    systemEvent_t event{};
    if (takeEvent(&event)) {
        return event;
    }
    Sys_PumpMessages();
    queueConsoleLine();
    queuePacket();
    if (takeEvent(&event)) {
        return event;
    }
    // The empty event carries the raw timer, not the engine clock: the event loop's callers subtract the two.
    return {static_cast<std::int32_t>(Sys_RawTimerMsec()), SYSEV_NONE, 0, 0, 0, nullptr};
}

void Sys_ResetEventRing(std::uint32_t count) {
    settleDeferredOverflows();
    std::lock_guard guard(sysEventRing.lock);
    for (; sysEventRing.tail != sysEventRing.head; ++sysEventRing.tail) {
        Z_Free(sysEventRing.slots[sysEventRing.tail & RING_MASK].data);
    }
    sysEventRing.head = sysEventRing.tail = count;
}
