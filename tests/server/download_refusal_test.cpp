// What a client may fetch: only the packs the server uses, never asset packs and never a loose file (the
// server's configuration holds its remote-console password), whatever case or separators the name uses.
#include "server_fixture.h"

#include <fstream>
#include <memory>
#include <random>
#include <system_error>

namespace {
struct refusalCase_t {
    const char* name;    // what the client asks for
    bool allowDownload;  // sv_allowDownload
    bool pure;           // sv_pure
    const char* refusal; // the start of the text sent back; null when the file is sent
};

constexpr const char* UNREFERENCED = "File \"%s\" is not referenced and cannot be downloaded.";
constexpr const char* ASSET_PACK = "Cannot autodownload Brannt pk3 file \"%s\"";
constexpr const char* MISSION_PACK = "Cannot autodownload Team Kolvat file \"%s\"\nThe Team Kolvat mission pack";
constexpr const char* DISABLED_PURE = "Could not download \"%s\" because autodownloading is disabled on the "
                                      "server.\n\nYou will need to get this file elsewhere";
constexpr const char* DISABLED_OPEN = "Could not download \"%s\" because autodownloading is disabled on the "
                                      "server.\n\nThe server you are connecting to is not a pure server";
constexpr const char* NOT_FOUND = "File \"%s\" not found on server for autodownloading.\n";

class DownloadRefusalTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // The mission pack as the game folder, so that its asset packs are searched too; the module loader
        // looks in the game folder.
        const std::filesystem::path mission = core->gameFolder().parent_path() / "missionpack";
        std::filesystem::create_directories(mission / "mp");
        std::filesystem::copy_file(core->gameFolder() / "mp/vuruvo_gamex86.dll", mission / "mp/vuruvo_gamex86.dll");
        writePack(core->gameFolder() / "zz_extra.pk3", {{"extra/used.dat", "used by the game"}});
        writePack(core->gameFolder() / "zz_gone.pk3", {{"extra/gone.dat", "pack removed after loading"}});
        writePack(core->gameFolder() / "assets0.pk3", {{"extra/asset.dat", "an asset of the game"}});
        writePack(mission / "assets0.pk3", {{"extra/mission.dat", "an asset of the mission pack"}});
        std::ofstream(core->gameFolder() / "server.cfg") << "set rconPassword hidden\n";
        Cvar_Assign("fs_game", "missionpack");
        Cvar_Assign("sv_reconnectlimit", "0");
    }

    std::unique_ptr<LoopbackClient> lastClient; // the client of the last request

    // The first download block the server sends for the request.
    serverMessage_t::downloadBlock_t ask(const refusalCase_t& c) {
        Cvar_Assign("sv_allowDownload", c.allowDownload ? "1" : "0");
        Cvar_Assign("sv_pure", c.pure ? "1" : "0");
        startMap();
        for (const char* used : {"extra/used.dat", "extra/gone.dat", "extra/asset.dat", "extra/mission.dat"}) {
            void* contents = nullptr;
            EXPECT_GT(FS_ReadFile(used, &contents), 0) << used;
            FS_FreeFile(contents);
        }
        // Windows keeps a file the server holds open from being removed, so there the pack cannot go while the
        // server runs; the case is one of the POSIX host's.
        std::error_code kept;
        std::filesystem::remove(core->gameFolder() / "zz_gone.pk3", kept);
        lastClient = std::make_unique<LoopbackClient>();
        LoopbackClient& client = *lastClient;
        EXPECT_TRUE(client.connect("fetcher"));
        client.send({});
        client.command(std::string("download ") + c.name);
        for (int step = 0; step < 20; ++step) {
            client.send({});
            svs.time += 50;
            SV_AdvanceFrame(50);
            client.receive();
            for (const serverMessage_t& message : client.messages) {
                if (!message.downloads.empty()) {
                    return message.downloads.front();
                }
            }
        }
        ADD_FAILURE() << "no download block for " << c.name;
        return {};
    }
};

TEST_F(DownloadRefusalTest, EachRequestGetsItsRefusalOrTheFile) {
    const refusalCase_t cases[] = {
        {"base/server.cfg", false, false, UNREFERENCED},
        {"base/assets1.pk3", true, false, UNREFERENCED}, // an asset pack the server does not use
        {"missionpack/assets0.pk3", true, false, MISSION_PACK},
        {"base/assets0.pk3", true, false, ASSET_PACK},
        // The game's own pack under other spellings is the game's own pack.
        {"./base/assets0.pk3", true, false, ASSET_PACK},
        {"/base/assets0.pk3.", true, false, ASSET_PACK},
        {"base/./ASSETS0.PK3.", true, false, ASSET_PACK},
        {"base/assets0.pk3:stream", true, false, UNREFERENCED},
        {"base/zz_extra.pk3", false, true, DISABLED_PURE},
        {"base/zz_extra.pk3", false, false, DISABLED_OPEN},
        {"base/zz_gone.pk3", true, false, NOT_FOUND},
        // Downloads allowed: nothing but the packs in use leaves the server, however the name is written.
        {"base/server.cfg", true, false, UNREFERENCED},
        {"base\\server.cfg", true, false, UNREFERENCED},
        {"BASE/SERVER.CFG", true, false, UNREFERENCED},
        {"./base/server.cfg", true, false, UNREFERENCED},
        {"../base/server.cfg", true, false, UNREFERENCED},
        {"base/zz_extra.pk3/../server.cfg", true, false, UNREFERENCED},
        {"base/../base/zz_extra.pk3", true, false, UNREFERENCED},
        {"base/vuruvo_gamex86.dll", true, false, UNREFERENCED},
        {"base/zz_extra.pk3", true, false, nullptr},
        {"BASE\\ZZ_EXTRA.PK3", true, false, nullptr},
        {"./base/./zz_extra.pk3.", true, false, nullptr},
    };
    for (const refusalCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        const serverMessage_t::downloadBlock_t block = ask(c);
        if (c.refusal == NOT_FOUND && std::filesystem::exists(core->gameFolder() / "zz_gone.pk3")) {
            SV_StopServer("next case"); // Windows: the pack is still there (see ask)
            continue;
        }
        if (c.refusal == nullptr) {
            EXPECT_TRUE(block.refusal.empty()) << block.refusal;
            EXPECT_EQ(block.number, 0);
            EXPECT_EQ(block.size,
                      static_cast<std::int32_t>(std::filesystem::file_size(core->gameFolder() / "zz_extra.pk3")));
        } else {
            EXPECT_EQ(block.size, -1);
            EXPECT_EQ(block.refusal.rfind(Str_FormatTemp(c.refusal, c.name), 0), 0u) << block.refusal;
            EXPECT_EQ(svs.clients[0].download, 0) << "a refusal leaves no file open";
        }
        SV_StopServer("next case");
        writePack(core->gameFolder() / "zz_gone.pk3", {{"extra/gone.dat", "pack removed after loading"}});
    }
}

// A pack that cannot be read to its end ends with the end block where the reading stopped: the client, short
// of the size block 0 announced, throws its partial file away, and stays connected.
TEST_F(DownloadRefusalTest, AReadErrorEndsTheFileWithTheEndBlock) {
    const std::filesystem::path pack = core->gameFolder() / "zz_extra.pk3";
    std::mt19937 random(7);
    std::string padding(40000, '\0');
    for (char& c : padding) {
        c = static_cast<char>(random()); // beyond compression, so that the pack is as large
    }
    writePack(pack, {{"extra/used.dat", "used by the game"}, {"extra/padding.dat", padding}});
    const std::int32_t size = static_cast<std::int32_t>(std::filesystem::file_size(pack));
    const serverMessage_t::downloadBlock_t first = ask({"base/zz_extra.pk3", true, false, nullptr});
    ASSERT_EQ(first.size, size);
    // The server has read ahead a window of blocks; the rest of the file is gone.
    std::filesystem::resize_file(pack, 8 * 2048);

    LoopbackClient& client = *lastClient;
    std::vector<int> sizes; // of the blocks, in order, each acknowledged once
    for (int step = 0; step < 200 && (sizes.empty() || sizes.back() != 0); ++step) {
        for (const serverMessage_t& message : client.messages) {
            for (const serverMessage_t::downloadBlock_t& block : message.downloads) {
                if (block.number == static_cast<int>(sizes.size())) {
                    sizes.push_back(static_cast<int>(block.data.size()));
                    client.command("nextdl " + std::to_string(block.number));
                }
            }
        }
        client.messages.clear();
        client.send({});
        svs.time += 50;
        SV_AdvanceFrame(50);
        client.receive();
    }
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), 0) << "no end block";
    int sent = 0;
    for (const int s : sizes) {
        sent += s;
    }
    EXPECT_LT(sent, size);
    EXPECT_GE(svs.clients[0].state, CS_CONNECTED) << "the client was dropped";
}
// Acknowledgements that come from no honest client: one that skips a block, and one of a block not yet sent,
// drop the client; those of every block sent keep it.
TEST_F(DownloadRefusalTest, OnlyBlocksSentAreAcknowledgedAndInOrder) {
    std::mt19937 random(11);
    std::string padding(40000, '\0');
    for (char& c : padding) {
        c = static_cast<char>(random());
    }
    writePack(core->gameFolder() / "zz_extra.pk3",
              {{"extra/used.dat", "used by the game"}, {"extra/padding.dat", padding}});
    struct ackCase_t {
        const char* name;
        int skip;  // a block left out of the acknowledgements, or -1
        int extra; // acknowledgements past the blocks sent
        bool kept;
    };
    for (const ackCase_t& c : {ackCase_t{"every block sent", -1, 0, true}, ackCase_t{"a block skipped", 1, 0, false},
                               ackCase_t{"a block not sent", -1, 1, false}}) {
        ASSERT_EQ(ask({"base/zz_extra.pk3", true, false, nullptr}).number, 0) << c.name;
        LoopbackClient& client = *lastClient;
        int sent = 0;
        for (const serverMessage_t& message : client.messages) {
            sent += static_cast<int>(message.downloads.size());
        }
        ASSERT_GE(sent, 3) << c.name;
        for (int block = 0; block < sent + c.extra; ++block) {
            if (block != c.skip) {
                client.command("nextdl " + std::to_string(block));
            }
        }
        client.send({});
        EXPECT_EQ(svs.clients[0].state != CS_ZOMBIE, c.kept) << c.name;
        SV_StopServer("next case");
        writePack(core->gameFolder() / "zz_gone.pk3", {{"extra/gone.dat", "pack removed after loading"}});
    }
}
} // namespace
