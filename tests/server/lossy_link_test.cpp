// A session over a link that loses, copies and delays datagrams both ways, across a new map and a restart:
// every reliable command still arrives once and in order, a long configstring is rebuilt from its pieces,
// the moves behind them still decode, and every snapshot shows the state the module had when it left.
#include "server_fixture.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <random>

namespace {
// Walks forward while turning, so that every snapshot's state is new.
inputcmd_t wander(std::int32_t time) {
    inputcmd_t cmd{};
    cmd.serverTime = time;
    cmd.forwardmove = 127;
    cmd.angles[1] = (time * 37) & 0xffff;
    return cmd;
}

// Drops a fifth of the datagrams, sends some twice and holds some back for the next batch, so that they
// arrive after later ones.
class BadLink {
public:
    BadLink(unsigned seed, int* dropped) : rng(seed), dropped(dropped) {}

    void operator()(std::vector<std::vector<std::uint8_t>>& packets) {
        std::vector<std::vector<std::uint8_t>> out;
        for (std::vector<std::uint8_t>& packet : packets) {
            const unsigned roll = rng() % 100;
            if (roll < 20) {
                ++*dropped;
                continue;
            }
            if (roll < 35) {
                out.push_back(packet);
            }
            if (roll < 50) {
                late.push_back(std::move(packet));
                continue;
            }
            out.push_back(std::move(packet));
        }
        // What was held back from the batch before arrives behind this batch.
        for (std::vector<std::uint8_t>& packet : held) {
            out.push_back(std::move(packet));
        }
        held = std::move(late);
        late.clear();
        packets = std::move(out);
    }

private:
    std::mt19937 rng;
    int* dropped;
    std::vector<std::vector<std::uint8_t>> late;
    std::vector<std::vector<std::uint8_t>> held;
};

// The chat lines a client heard, in the order of their command numbers.
std::vector<std::string> heardLines(const LoopbackClient& client) {
    std::vector<std::string> lines;
    std::int32_t last = 0;
    for (const serverMessage_t& message : client.messages) {
        for (const auto& [number, text] : message.commands) {
            EXPECT_GT(number, last) << "a command number came twice or backwards";
            last = number;
            const std::size_t at = text.find("talker: line ");
            if (at != std::string::npos) {
                lines.push_back(text.substr(at, text.find_first_of("\"\n", at) - at));
            }
        }
    }
    return lines;
}

constexpr int LONG_INDEX = 700;

// A configstring too long for one command: it travels in pieces.
std::string longText() {
    std::string text;
    for (int i = 0; text.size() < 2600; ++i) {
        text += "piece" + std::to_string(i) + "/";
    }
    return text;
}

// The configstring as the client joins its pieces: "bcs0" starts it, "bcs1" continues, "bcs2" ends it.
std::string rebuiltConfigstring(const LoopbackClient& client, int index) {
    std::string joined;
    std::string result;
    const std::string tail = " " + std::to_string(index) + " \"";
    for (const serverMessage_t& message : client.messages) {
        for (const auto& [number, text] : message.commands) {
            for (const char* piece : {"bcs0", "bcs1", "bcs2"}) {
                const std::string head = piece + tail;
                if (text.rfind(head, 0) != 0) {
                    continue;
                }
                const std::string body = text.substr(head.size(), text.rfind('"') - head.size());
                joined = std::string(piece) == "bcs0" ? body : joined + body;
                if (std::string(piece) == "bcs2") {
                    result = joined;
                }
            }
        }
    }
    return result;
}

int countGamestates(const LoopbackClient& client) {
    return static_cast<int>(std::count_if(client.messages.begin(), client.messages.end(),
                                          [](const serverMessage_t& message) { return message.gamestate; }));
}

TEST_F(ServerTest, CommandsAndSnapshotsSurviveABadLink) {
    // One chat line a frame is faster than flood protection lets through.
    Cvar_Assign("sv_floodProtect", "0");
    startMap();
    LoopbackClient client;
    ASSERT_TRUE(client.connect("talker"));
    std::int32_t time = sv.time;
    // The module's player state as each snapshot left, by map load and the snapshot's time (the map clock
    // starts again with each load); and the first message of each load.
    std::map<std::pair<int, std::int32_t>, plstate_t> sent;
    std::vector<std::size_t> loadStarts = {0};
    const auto newLoad = [&] { loadStarts.push_back(client.messages.size()); };
    const auto step = [&](bool withCommand, int line) {
        if (withCommand) {
            client.command("say line " + std::to_string(line) + " at 50% speed");
        }
        time += 50;
        client.send({wander(time)});
        svs.time += 50;
        SV_AdvanceFrame(50);
        if (const plstate_t* ps = SV_PlayerStateOfClient(0)) {
            sent[{static_cast<int>(loadStarts.size()), sv.time}] = *ps;
        }
        client.receive();
    };
    // Join over a clean link.
    client.send({});
    for (int i = 0; i < 5; ++i) {
        step(false, 0);
    }
    ASSERT_EQ(svs.clients[0].state, CS_ACTIVE);

    int dropped = 0;
    for (const unsigned seed : {1u, 2u, 3u}) {
        client.toServer = BadLink(seed, &dropped);
        client.toClient = BadLink(seed + 100, &dropped);
        const int first = static_cast<int>(seed - 1) * 20 + 1;
        for (int line = first; line < first + 20; ++line) {
            step(true, line);
            if (seed == 3 && line == first + 5) {
                SV_SetConfigstring(LONG_INDEX, longText().c_str());
            }
        }
        // Over a clean link again, whatever is still unacknowledged goes through.
        client.toServer = nullptr;
        client.toClient = nullptr;
        for (int i = 0; i < 10; ++i) {
            step(false, 0);
        }
        ASSERT_EQ(svs.clients[0].state, CS_ACTIVE) << "seed " << seed;
        if (seed == 1) {
            // A new map: the client hears of the change, asks again and receives the new game state.
            const int gamestates = countGamestates(client);
            Cmd_RunLine("map vuruvo_arena");
            newLoad();
            for (int i = 0; i < 10; ++i) {
                step(false, 0);
            }
            ASSERT_EQ(svs.clients[0].state, CS_ACTIVE) << "after the new map";
            EXPECT_EQ(countGamestates(client), gamestates + 1);
        }
        if (seed == 2) {
            // The restart keeps the connection, its command numbers and its rings.
            Cmd_RunLine("map_restart 0");
            newLoad();
            for (int i = 0; i < 10; ++i) {
                step(false, 0);
            }
            ASSERT_EQ(svs.clients[0].state, CS_ACTIVE) << "after the restart";
        }
    }
    std::vector<std::string> expected;
    for (int line = 1; line <= 60; ++line) {
        expected.push_back("talker: line " + std::to_string(line) + " at 50. speed");
    }
    EXPECT_GE(dropped, 10) << "the link must really lose datagrams";
    EXPECT_EQ(heardLines(client), expected);
    EXPECT_EQ(client.commandAcknowledge, client.commandSequence);
    EXPECT_EQ(rebuiltConfigstring(client, LONG_INDEX), longText());
    // The moves decoded throughout: the last one is the server's.
    EXPECT_EQ(svs.clients[0].lastUsercmd.serverTime, time);

    // Every snapshot that arrived shows the state the module had when it left.
    int compared = 0;
    for (std::size_t i = 0; i < client.messages.size(); ++i) {
        const serverMessage_t& message = client.messages[i];
        if (!message.snapshot) {
            continue;
        }
        const int load =
            static_cast<int>(std::upper_bound(loadStarts.begin(), loadStarts.end(), i) - loadStarts.begin());
        const auto found = sent.find({load, message.snapshotTime});
        if (found == sent.end()) {
            continue;
        }
        ++compared;
        const plstate_t& want = found->second;
        EXPECT_EQ(message.ps.commandTime, want.commandTime);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(message.ps.origin[axis], want.origin[axis]) << message.snapshotTime;
            EXPECT_EQ(message.ps.velocity[axis], want.velocity[axis]) << message.snapshotTime;
        }
    }
    EXPECT_GT(compared, 50);
}
} // namespace

namespace {
// Bytes no compressor or sum can fake.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 rng(2004);
    for (char& b : bytes) {
        b = static_cast<char>(rng());
    }
    return bytes;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How a download's link behaves: it may drop datagrams, and the client may hold its acknowledgements back
// for a while (a stalled program) after the blocks have started to come.
struct downloadLink_t {
    const char* name;
    bool lossy;
    int silentFrom; // the step from which the client sends nothing, or -1
    int silentSteps;
};

class PackDownload : public ServerTest, public ::testing::WithParamInterface<downloadLink_t> {};

TEST_P(PackDownload, ArrivesByteForByte) {
    const downloadLink_t& link = GetParam();
    Cvar_Assign("sv_allowDownload", "1");
    // Five blocks and a short one, so that the window of eight is exercised along with the end.
    writePack(core->gameFolder() / "zz_extra.pk3", {{"extra/noise.dat", noise(5 * DOWNLOAD_BLOCK + 500)}});
    const std::vector<std::uint8_t> pack = fileBytes(core->gameFolder() / "zz_extra.pk3");
    ASSERT_GT(pack.size(), 5u * DOWNLOAD_BLOCK);
    startMap();
    // The server reads from the pack, so the pack is one a client must have, and may fetch.
    void* contents = nullptr;
    ASSERT_GT(FS_ReadFile("extra/noise.dat", &contents), 0);
    FS_FreeFile(contents);
    LoopbackClient client;
    ASSERT_TRUE(client.connect("fetcher"));
    client.send({});
    int dropped = 0;
    if (link.lossy) {
        client.toServer = BadLink(7, &dropped);
        client.toClient = BadLink(8, &dropped);
    }
    client.command("download base/zz_extra.pk3");

    std::map<int, std::vector<std::uint8_t>> blocks;
    std::int32_t announced = -2;
    int next = 0;
    bool done = false;
    std::size_t seen = 0;
    // Until the server has the acknowledgement of the end block too.
    for (int step = 0; step < 400 && !(done && svs.clients[0].downloadName[0] == '\0'); ++step) {
        const bool silent = step >= link.silentFrom && step < link.silentFrom + link.silentSteps;
        if (!silent) {
            client.send({});
        }
        svs.time += 50;
        SV_AdvanceFrame(50);
        client.receive();
        // Blocks arrive in order as the client acknowledges them; a resent block is taken once.
        for (; seen < client.messages.size(); ++seen) {
            for (const serverMessage_t::downloadBlock_t& block : client.messages[seen].downloads) {
                ASSERT_TRUE(block.refusal.empty()) << block.refusal;
                if (block.number != next) {
                    continue;
                }
                if (block.number == 0) {
                    announced = block.size;
                }
                blocks[block.number] = block.data;
                client.command("nextdl " + std::to_string(block.number));
                ++next;
                if (block.data.empty()) {
                    client.command("donedl");
                    done = true;
                }
            }
        }
        ASSERT_NE(svs.clients[0].state, CS_ZOMBIE) << "dropped at step " << step;
    }
    ASSERT_TRUE(done) << "the download did not finish";
    ASSERT_EQ(svs.clients[0].downloadName[0], '\0') << "the server did not take the last acknowledgement";
    client.toServer = nullptr;
    client.toClient = nullptr;
    for (int i = 0; i < 10; ++i) {
        client.send({});
        svs.time += 50;
        SV_AdvanceFrame(50);
        client.receive();
    }
    EXPECT_EQ(dropped > 0, link.lossy);
    EXPECT_EQ(announced, static_cast<std::int32_t>(pack.size()));
    std::vector<std::uint8_t> joined;
    for (const auto& [number, data] : blocks) {
        joined.insert(joined.end(), data.begin(), data.end());
    }
    EXPECT_EQ(joined, pack);
    EXPECT_EQ(svs.clients[0].download, 0) << "the server closed the file";
    EXPECT_EQ(svs.clients[0].downloadName[0], '\0');
    EXPECT_GE(svs.clients[0].state, CS_PRIMED) << "done: the game state came again";
}

// Held for 1.5 s from the third message: the server sends the oldest unacknowledged block again before the
// acknowledgements of the blocks the client already has come in, all at once.
INSTANTIATE_TEST_SUITE_P(Links, PackDownload,
                         ::testing::Values(downloadLink_t{"BadLink", true, -1, 0},
                                           downloadLink_t{"AcknowledgementsHeldPastTheResend", false, 3, 30}),
                         [](const ::testing::TestParamInfo<downloadLink_t>& info) { return info.param.name; });
} // namespace
