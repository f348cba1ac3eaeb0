/*
 * Feeds made-up system events to Com_EventLoop and checks which handler gets them, in what order,
 * and which are dropped. Events arrive by two routes: Com_PushEvent fills the engine's own bounded
 * queue, and world.platformEvents plays the platform's queue, which is read after it. The handlers
 * set before each test add a short string to `seen`. Console lines go to the command buffer
 * instead, so their effect shows after Cbuf_RunPending. Event data lives in zone blocks that are
 * handed over with the event, and the tests do not free them afterwards.
 */
#include "console_fixture.h"

#include "core/common/events.h"
#include "core/memory/zone.h"
#include "core/net/bitmsg.h"

#include <cstring>
#include <string>
#include <vector>

using testcore::ConsoleTest;
using testcore::world;

namespace {
std::vector<std::string> seen;

systemEvent_t keyEvent(std::int32_t key, std::int32_t time = 0) {
    systemEvent_t event{};
    event.time = time;
    event.type = SYSEV_KEY;
    event.value = key;
    event.value2 = 1;
    return event;
}

systemEvent_t withData(systemEventType_t type, const void* bytes, std::int32_t length) {
    systemEvent_t event{};
    event.type = type;
    event.dataLength = length;
    // The bytes are copied into a block of the event's own, so the caller's buffer may go away at
    // once, as the local vector in packet() does.
    event.data = Z_Malloc(length, TAG_EVENT);
    std::memcpy(event.data, bytes, static_cast<std::size_t>(length));
    return event;
}

systemEvent_t consoleLine(const char* text) {
    // The length counts the terminator, so the text ends inside its block.
    return withData(SYSEV_CONSOLE, text, static_cast<std::int32_t>(std::strlen(text)) + 1);
}

systemEvent_t packet(std::uint8_t first, std::int32_t payloadLength) {
    // Address and payload are filled with the same byte, so a handler can check that both came
    // from one packet. The payload length leaves out the address: packet(1, 10) is seen as
    // "client1:10".
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(SYS_PACKET_ADDRESS_BYTES + payloadLength), first);
    return withData(SYSEV_PACKET, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// A handler's view of a packet: the address's first byte and the length. The payload carries the same byte, in a
// buffer the reader may rebuild a whole message in; "!" marks a packet that broke either.
std::string describe(const char* handler, const peeraddr_t& from, const bitmsg_t& msg) {
    const auto mark = static_cast<std::uint8_t>(from.type);
    // An empty message has no first byte to compare, so its size is tested before its data is
    // read.
    const bool whole = msg.maxSize == MAX_MSGLEN && (msg.curSize == 0 || msg.data[0] == mark);
    return handler + std::to_string(mark) + ":" + std::to_string(msg.curSize) + (whole ? "" : "!");
}

class EventLoopTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        seen.clear();
        coreHooks.keyEvent = [](std::int32_t key, std::int32_t, std::int32_t) {
            seen.push_back("key" + std::to_string(key));
        };
        coreHooks.clientPacket = [](const peeraddr_t& from, bitmsg_t* msg) {
            seen.push_back(describe("client", from, *msg));
        };
        coreHooks.serverPacket = [](const peeraddr_t& from, bitmsg_t* msg) {
            seen.push_back(describe("server", from, *msg));
        };
    }
};
} // namespace

TEST_F(EventLoopTest, PushedEventsComeFirstInTheirOrder) {
    // Queued before the two pushes and still delivered last, so the result shows priority and not
    // order of arrival.
    world.platformEvents.push_back(keyEvent(3));
    const systemEvent_t first = keyEvent(1);
    const systemEvent_t second = keyEvent(2);
    Com_PushEvent(&first);
    Com_PushEvent(&second);
    EXPECT_EQ(Com_EventLoop(), world.clock);
    EXPECT_EQ(seen, (std::vector<std::string>{"key1", "key2", "key3"}));
}

TEST_F(EventLoopTest, EventClockPushesRealEventsForLater) {
    world.platformEvents.push_back(keyEvent(7));
    world.clockStep = 42;
    // Reading the clock takes the waiting event from the platform but does not run its handler.
    // The event moves to the pushed queue, where the next loop finds it.
    EXPECT_EQ(Com_EventClock(), world.clock);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Com_PushedEventCount(), 1);
    Com_EventLoop();
    EXPECT_EQ(seen, std::vector<std::string>{"key7"});
}

TEST_F(EventLoopTest, FullQueueDropsTheOldestAndWarnsOncePerEpisode) {
    // Fills the queue exactly to its limit, which is not yet an overflow. Counting from 1 lets the
    // echoed number name the event.
    for (int i = 1; i <= MAX_PUSHED_EVENTS; ++i) {
        const systemEvent_t event = consoleLine(("echo " + std::to_string(i)).c_str());
        Com_PushEvent(&event);
    }
    EXPECT_EQ(output(), "");
    // Each of these pushes out the oldest event, first 1 and then 2, but the two overflows share
    // one warning.
    for (int i = 0; i < 2; ++i) {
        const systemEvent_t event = consoleLine("echo late");
        Com_PushEvent(&event);
    }
    EXPECT_EQ(output(), "WARNING: Com_PushEvent overflow\n");
    EXPECT_EQ(Com_PushedEventCount(), MAX_PUSHED_EVENTS);
    Com_EventLoop();
    Cbuf_RunPending();
    // output() gives what was printed since its last call, so the warning checked above is not in
    // this text.
    const std::string printed = output();
    EXPECT_EQ(printed.substr(0, 4), "3\n4\n") << "events 1 and 2 were dropped";
    EXPECT_EQ(printed.substr(printed.size() - 10), "late\nlate\n");

    // Room again ends the episode: the next overflow warns again.
    for (int i = 0; i <= MAX_PUSHED_EVENTS; ++i) {
        // The loop runs to the limit inclusive, one event more than fits, so only the last push
        // overflows.
        const systemEvent_t event = keyEvent(i);
        Com_PushEvent(&event);
    }
    EXPECT_EQ(output(), "WARNING: Com_PushEvent overflow\n");
    // The queue is still full of key events here; they are thrown away without being dispatched.
    Com_ClearPushedEvents();
}

TEST_F(EventLoopTest, ConsoleLinesLoseOneLeadingSlash) {
    // The second line starts with a real backslash, not a tab: both kinds of slash are stripped.
    for (const char* line : {"/t x", "\\t x", "t x"}) {
        world.platformEvents.push_back(consoleLine(line));
    }
    Com_EventLoop();
    static std::vector<std::string> lines;
    lines.clear();
    // The command is added after the loop has run and still sees all three lines, because the loop
    // only queues their text and Cbuf_RunPending executes it.
    Cmd_AddCommand("t", [] { lines.emplace_back(Cmd_WholeLine()); });
    Cbuf_RunPending();
    EXPECT_EQ(lines, (std::vector<std::string>{"t x", "t x", "t x"}));

    // Text that does not end inside its block is cut there.
    systemEvent_t unterminated = withData(SYSEV_CONSOLE, "t yz", 4);
    // The block holds the four bytes "t yz" with no terminator. The last byte gives way to one, so
    // the command that runs is "t y".
    world.platformEvents.push_back(unterminated);
    Com_EventLoop();
    Cbuf_RunPending();
    EXPECT_EQ(lines.back(), "t y");
}

TEST_F(EventLoopTest, PacketsGoToTheServerWhileItRunsElseToTheClient) {
    world.platformEvents.push_back(packet(1, 10));
    Com_EventLoop();
    Cvar_Get("sv_running", "1", 0);
    world.platformEvents.push_back(packet(2, MAX_MSGLEN));
    // One byte over the largest message is refused with a print, while the packet just before it,
    // exactly at the limit, gets through.
    world.platformEvents.push_back(packet(3, MAX_MSGLEN + 1));
    Com_EventLoop();
    EXPECT_EQ(seen, (std::vector<std::string>{"client1:10", "server2:" + std::to_string(MAX_MSGLEN)}));
    EXPECT_EQ(output(), "Com_EventLoop: oversize packet\n");

    systemEvent_t runt = withData(SYSEV_PACKET, "short", 5);
    world.platformEvents.push_back(runt);
    Com_EventLoop();
    EXPECT_EQ(seen.size(), 2u) << "a packet without a whole address is dropped";
}

// The client runs the loop from inside the parse of a packet (before a level loads): the packet that loop reads
// must leave the outer one whole.
TEST_F(EventLoopTest, ALoopInsideAHandlerReadsIntoABufferOfItsOwn) {
    static std::vector<std::uint8_t> outerAfter;
    outerAfter.clear();
    coreHooks.clientPacket = [](const peeraddr_t& from, bitmsg_t* msg) {
        seen.push_back(describe("client", from, *msg));
        // Only the outer packet starts a nested loop; the inner one, marked 2, would otherwise
        // nest again.
        if (static_cast<std::uint8_t>(from.type) == 1) {
            world.platformEvents.push_back(packet(2, 64));
            Com_EventLoop();
            // Copied after the inner loop has returned. With one shared buffer, the 64 bytes of
            // value 2 would have overwritten all 32 bytes of value 1.
            outerAfter.assign(msg->data, msg->data + msg->curSize);
        }
    };
    world.platformEvents.push_back(packet(1, 32));
    Com_EventLoop();
    EXPECT_EQ(seen, (std::vector<std::string>{"client1:32", "client2:64"}));
    EXPECT_EQ(outerAfter, std::vector<std::uint8_t>(32, 1));
}

TEST_F(EventLoopTest, DropSimulationDropsWhatFallsBelowTheRate) {
    // Ten evenly spaced draws make the count exact. At a rate of 0.3 the draws 0.0, 0.1 and 0.2
    // fall below it and 7 packets remain; at 0 nothing falls below, and at 1 even 0.9 does.
    static float draws[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    static int next;
    next = 0;
    coreHooks.unitRandomFromSeed = [](std::int32_t*) { return draws[next++ % 10]; };
    for (const char* rate : {"0.3", "0", "1"}) {
        Cvar_Assign("com_dropsim", rate);
        seen.clear();
        for (int i = 0; i < 10; ++i) {
            world.platformEvents.push_back(packet(1, 4));
        }
        Com_EventLoop();
        const std::size_t expected = std::string(rate) == "0.3" ? 7 : std::string(rate) == "0" ? 10 : 0;
        EXPECT_EQ(seen.size(), expected) << rate;
    }
}

TEST_F(EventLoopTest, LoopbackQueuesDrainAfterTheEvents) {
    static int waiting[2];
    waiting[0] = 2;
    waiting[1] = 1;
    coreHooks.nextLoopbackPacket = [](netside_t side, peeraddr_t* from, bitmsg_t* msg) {
        // Returning 0 tells the loop that this side's queue is empty, which ends the draining.
        if (waiting[side] == 0) {
            return 0;
        }
        --waiting[side];
        const char mark = side == SIDE_CLIENT ? 'c' : 's';
        *from = {};
        // The mark doubles as address type and payload, as describe() expects; 'c' is 99 in ASCII,
        // hence "client99:3".
        from->type = static_cast<peeraddrtype_t>(mark);
        std::memset(msg->data, mark, 3);
        msg->curSize = 3;
        return 1;
    };
    Com_EventLoop();
    EXPECT_EQ(seen, (std::vector<std::string>{"client99:3", "client99:3"})) << "no server: its packet is discarded";
    // The server's packet is taken off its queue even though no server runs, so it cannot wait
    // there for a later one.
    EXPECT_EQ(waiting[1], 0);
}

TEST_F(EventLoopTest, UnknownEventTypeIsFatal) {
    systemEvent_t bad{};
    // A value outside the known types ends the process, and the message names the number.
    bad.type = static_cast<systemEventType_t>(7);
    world.platformEvents.push_back(bad);
    EXPECT_EXIT(Com_EventLoop(), testcore::fatalExit, "Com_EventLoop: bad event type 7");
}
