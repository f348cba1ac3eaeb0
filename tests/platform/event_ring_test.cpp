// The event ring: order, overflow, stamping, the empty event's time base, the counters' wrap and a second
// thread feeding it.
#include "platform/common/event_ring.h"
#include "platform/common/os_layer.h"

#include "core/memory/zone.h"
#include "core/net/bitmsg.h"
#include "core/net/netaddr.h"
#include "support/table_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {
// Atomic, so that a device thread may read the clock while a test changes it.
std::atomic<std::uint32_t> fakeNow{0};
std::uint32_t fakeTimer() {
    return fakeNow.load();
}

class EventRing : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow = 5000;
        // The source has to be in place before the bases are dropped, because the next clock read
        // latches a new base from it.
        Sys_SetTimeSource(fakeTimer);
        Sys_UnlatchClocks();
        Sys_TimeMsec(0); // the engine clock's base is 5000 from here on
        Sys_ResetEventRing(0);
    }
    // Puts the default source back and drops the latched base, so a later test does not inherit
    // 5000.
    void TearDown() override {
        Sys_ResetEventRing(0);
        Sys_SetTimeSource(nullptr);
        Sys_UnlatchClocks();
    }
};

// Both counters are read under the lock to get a matching pair. The unsigned difference stays
// right across the wrap: head 0x10 and tail 0xfffffff0 give 0x20.
std::uint32_t pendingEvents() {
    std::lock_guard guard(sysEventRing.lock);
    return sysEventRing.head - sysEventRing.tail;
}

// The copy includes the terminator, so "first" takes 6 bytes, the data length passed with it. The
// event tag lets a test see through Z_TagBytes whether the block has been freed.
char* zoneText(const char* text) {
    const auto length = static_cast<std::int32_t>(std::strlen(text)) + 1;
    auto* copy = static_cast<char*>(Z_Malloc(length, TAG_EVENT));
    std::memcpy(copy, text, static_cast<std::size_t>(length));
    return copy;
}
} // namespace

TEST_F(EventRing, OverflowDropsTheOldestAndSaysSoOnce) {
    testing::internal::CaptureStdout();
    // One event more than the ring holds, so event 1, the one with data, is pushed out. Counting
    // from 1 also keeps the time nonzero, as zero would be replaced by the current time.
    for (int i = 1; i <= SYS_EVENT_RING_SIZE + 1; ++i) {
        Sys_QueEvent(i, SYSEV_KEY, i, 1, i == 1 ? 6 : 0, i == 1 ? zoneText("first") : nullptr);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Sys_QueEvent: overflow\n");
    for (int i = 2; i <= SYS_EVENT_RING_SIZE + 1; ++i) {
        const systemEvent_t event = Sys_NextEvent();
        ASSERT_EQ(event.type, SYSEV_KEY);
        ASSERT_EQ(event.value, i);
        ASSERT_EQ(event.time, i);
    }
    EXPECT_EQ(Sys_NextEvent().type, SYSEV_NONE);
}

TEST_F(EventRing, ADeviceThreadsOverflowIsReportedAndFreedByTheEngineThread) {
    Sys_QueEvent(1, SYSEV_CONSOLE, 0, 0, 6, zoneText("first"));
    // Measured after the console line was allocated, so an unchanged figure later means that block
    // still exists.
    const std::int32_t zoneBefore = Z_TagBytes(TAG_EVENT);
    testing::internal::CaptureStdout();
    std::thread device([] {
        // With the console line already queued, this makes SYS_EVENT_RING_SIZE + 3 events, so
        // three are pushed out.
        for (int i = 0; i < SYS_EVENT_RING_SIZE + 2; ++i) {
            Sys_QueEvent(2, SYSEV_KEY, i, 1, 0, nullptr);
        }
    });
    device.join();
    const std::string onTheDeviceThread = testing::internal::GetCapturedStdout();
    EXPECT_EQ(onTheDeviceThread, "") << "a device thread neither prints nor frees";
    EXPECT_EQ(Z_TagBytes(TAG_EVENT), zoneBefore) << "the dropped console line waits for the engine's thread";
    testing::internal::CaptureStdout();
    // Taking an event on the engine's thread also prints the reports left waiting and frees the
    // dropped data.
    const systemEvent_t event = Sys_NextEvent();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sys_QueEvent: overflow\nSys_QueEvent: overflow\n"
                                                      "Sys_QueEvent: overflow\n");
    EXPECT_LT(Z_TagBytes(TAG_EVENT), zoneBefore);
    EXPECT_EQ(event.value, 2); // the three oldest went: the console line and keys 0 and 1
}

TEST_F(EventRing, TimeZeroMeansNowAndOtherTimesStay) {
    fakeNow = 5250;
    Sys_QueEvent(0, SYSEV_CHAR, 'a', 0, 0, nullptr);
    // Time 77 lies before the 250 already queued, yet this event comes out second: the ring keeps
    // queueing order and does not sort by time.
    Sys_QueEvent(77, SYSEV_CHAR, 'b', 0, 0, nullptr);
    EXPECT_EQ(Sys_NextEvent().time, 250);
    EXPECT_EQ(Sys_NextEvent().time, 77);
}

TEST_F(EventRing, TheEmptyEventCarriesTheRawTimer) {
    fakeNow = 123456;
    const systemEvent_t none = Sys_NextEvent();
    EXPECT_EQ(none.type, SYSEV_NONE);
    EXPECT_EQ(none.time, 123456);
    // The engine clock subtracts its base, giving 118456, while the empty event carries 123456.
    EXPECT_EQ(Sys_TimeMsec(0), 123456 - 5000);
    EXPECT_EQ(none.value | none.value2 | none.dataLength, 0);
    EXPECT_EQ(none.data, nullptr);
}

TEST_F(EventRing, CountersWrapWithoutLosingOrder) {
    // Start just below the wrap of both 32-bit counters, and fill the ring across it.
    Sys_ResetEventRing(0xffffff80u);
    testing::internal::CaptureStdout();
    for (int i = 0; i < SYS_EVENT_RING_SIZE + 10; ++i) {
        Sys_QueEvent(1, SYSEV_MOUSE, i, -i, 0, nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 10 * std::strlen("Sys_QueEvent: overflow\n"));
    // The ten oldest events were dropped, so reading starts at value 10.
    for (int i = 10; i < SYS_EVENT_RING_SIZE + 10; ++i) {
        const systemEvent_t event = Sys_NextEvent();
        ASSERT_EQ(event.type, SYSEV_MOUSE);
        ASSERT_EQ(event.value, i);
        ASSERT_EQ(event.value2, -i);
    }
    EXPECT_EQ(Sys_NextEvent().type, SYSEV_NONE);
    EXPECT_LT(sysEventRing.head, 0x100u); // it did wrap
}

TEST_F(EventRing, LosesNothingWhenASecondThreadFeedsIt) {
    // Being constexpr, it can be used in the feeder's lambda without a capture.
    constexpr int COUNT = 20000;
    std::thread feeder([] {
        for (int i = 0; i < COUNT; ++i) {
            // Stay below overflow, as a device thread that is slower than the frame would.
            while (pendingEvents() > SYS_EVENT_RING_SIZE / 2) {
                std::this_thread::yield();
            }
            Sys_QueEvent(1, SYSEV_KEY, i, 1, 0, nullptr);
        }
    });
    int next = 0;
    while (next < COUNT) {
        const systemEvent_t event = Sys_NextEvent();
        // The reader can outrun the feeder, so an empty ring here only means trying again.
        if (event.type == SYSEV_NONE) {
            continue;
        }
        // Demanding the exact next number catches a lost, repeated or reordered event.
        ASSERT_EQ(event.value, next);
        ++next;
    }
    feeder.join();
    EXPECT_EQ(Sys_NextEvent().type, SYSEV_NONE);
}

TEST_F(EventRing, APacketEventHoldsTheSenderThenThePayloadPastTheRelayHeader) {
    const TableGuard tables;
    sysPacketSource.getPacket = [](peeraddr_t* from, bitmsg_t* msg) -> int {
        static bool sent = false;
        // Hands out a single packet, and only if its 15 bytes fit the message buffer. Returning 0
        // means no packet is waiting, which lets the poll end.
        if (sent || msg->maxSize < 15) {
            return 0;
        }
        sent = true;
        *from = {};
        from->type = ADR_IP;
        from->ip[0] = 127;
        from->port = 0x7c4e;
        std::memcpy(msg->data, "RELAYHEAD!hello", 15); // a 10-byte relay header, then the payload
        msg->curSize = 15;
        // Marks the header as already read, leaving 15 - 10 = 5 payload bytes to follow the
        // sender's address in the event.
        msg->readCount = 10;
        return 1;
    };
    const systemEvent_t packet = Sys_NextEvent();
    ASSERT_EQ(packet.type, SYSEV_PACKET);
    ASSERT_EQ(packet.dataLength, SYS_PACKET_ADDRESS_BYTES + 5);
    peeraddr_t sender{};
    std::memcpy(&sender, packet.data, sizeof(sender));
    EXPECT_EQ(sender.type, ADR_IP);
    EXPECT_EQ(sender.ip[0], 127);
    EXPECT_EQ(sender.port, 0x7c4e);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(packet.data) + SYS_PACKET_ADDRESS_BYTES, "hello", 5), 0);
    // The data of an event that was taken belongs to the caller, who has to free it.
    Z_Free(packet.data);
}

// Runs without the fixture, so it installs the fake timer itself and undoes that at the end.
TEST(Clocks, EachLatchesItsOwnBaseAndSurvivesTheWrap) {
    fakeNow = 0xfffffff0u; // 16 ms before the system timer wraps
    Sys_SetTimeSource(fakeTimer);
    Sys_UnlatchClocks();
    EXPECT_EQ(Sys_TimeMsec(0), 0);
    EXPECT_EQ(Sys_TimeMsec(0x100), 0); // a zero low byte asks for the engine clock
    fakeNow = 0x00000010u;
    // 0x10 - 0xfffffff0 is 0x20 in 32-bit unsigned arithmetic, so the wrap does not disturb the
    // elapsed time.
    EXPECT_EQ(Sys_TimeMsec(0), 32);
    EXPECT_EQ(Sys_TimeMsec(1), 0x10); // the raw timer
    EXPECT_EQ(Sys_RefTimeMsec(), 0);  // its own base, latched only now
    fakeNow += 1000;
    EXPECT_EQ(Sys_RefTimeMsec(), 1000);
    EXPECT_EQ(Sys_TimeMsec(0), 1032);

    // 24.8 days on, the engine clock passes INT32_MAX; differences of its values stay right.
    fakeNow = 0xfffffff0u + 0x7ffffff0u;
    // The timer reads 0x7fffffe0 here; less the base 0xfffffff0 that is 0x7ffffff0, 15 below
    // INT32_MAX. Adding 0x20 gives 0x80000010, which is negative as a signed value.
    const std::int32_t before = Sys_TimeMsec(0);
    fakeNow += 0x20;
    const std::int32_t after = Sys_TimeMsec(0);
    EXPECT_LT(after, before);
    // Subtracted as unsigned values, because the signed difference would overflow.
    EXPECT_EQ(static_cast<std::uint32_t>(after) - static_cast<std::uint32_t>(before), 0x20u);
    Sys_SetTimeSource(nullptr);
    Sys_UnlatchClocks();
}
