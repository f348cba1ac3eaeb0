// The server against a driven clock: heartbeats to a master on the loopback, and clients that stop talking.
#include "server_fixture.h"

#include <algorithm>

namespace {
int countHeartbeats(const std::vector<std::string>& texts) {
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.rfind("heartbeat TolvaKolvat-1\n", 0) == 0;
    }));
}

// Runs whole server frames until the server clock has moved on by msec.
void runFor(std::int32_t msec) {
    const std::int32_t end = svs.time + msec;
    while (svs.time < end) {
        SV_AdvanceFrame(50);
    }
}

TEST_F(ServerTest, HeartbeatsGoEveryFiveMinutesAndTwiceAtTheEnd) {
    Cvar_Assign("dedicated", "2");
    Cvar_Assign("sv_master1", "localhost");
    startMap();
    takeTexts();
    SV_AdvanceFrame(50);
    EXPECT_EQ(countHeartbeats(takeTexts()), 1) << "the first frame of a map announces it";
    runFor(299000);
    EXPECT_EQ(countHeartbeats(takeTexts()), 0);
    runFor(1100);
    EXPECT_EQ(countHeartbeats(takeTexts()), 1) << "five minutes after the last";
    SV_StopServer("going down");
    EXPECT_EQ(countHeartbeats(takeTexts()), 2) << "the final pair, so that the master forgets the server";
    Cvar_Assign("dedicated", "1");
}

TEST_F(ServerTest, AnInternetServerOnlyAnnouncesItself) {
    Cvar_Assign("sv_master1", "localhost");
    startMap();
    runFor(1000);
    SV_StopServer("going down");
    EXPECT_EQ(countHeartbeats(takeTexts()), 0) << "dedicated 1 is a local server";
}

TEST_F(ServerTest, SilentClientsTimeOutAndZombiesFree) {
    Cvar_Assign("sv_timeout", "2");
    Cvar_Assign("sv_zombietime", "1");
    startMap();
    LoopbackClient quiet;
    ASSERT_TRUE(quiet.connect("quiet"));
    quiet.send({});
    ASSERT_EQ(svs.clients[0].state, CS_PRIMED);
    runFor(1900);
    EXPECT_EQ(svs.clients[0].state, CS_PRIMED) << "still inside its two seconds";
    // Past the limit the server waits five more frames before it gives up on the client.
    runFor(200);
    EXPECT_EQ(svs.clients[0].state, CS_PRIMED);
    runFor(400);
    EXPECT_EQ(svs.clients[0].state, CS_FREE);

    // A client that leaves is a zombie for sv_zombietime, then its slot is free.
    Cvar_Assign("sv_reconnectlimit", "0");
    LoopbackClient leaving;
    ASSERT_TRUE(leaving.connect("leaving"));
    leaving.send({});
    leaving.command("disconnect");
    leaving.send({});
    ASSERT_EQ(svs.clients[0].state, CS_ZOMBIE);
    runFor(900);
    EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
    runFor(300);
    EXPECT_EQ(svs.clients[0].state, CS_FREE);
}
} // namespace
