// Downloads block by block as a server sends them: the file arrives byte for byte under its local name, and
// refusals, repeats, short files and hostile names are handled.
#include "client_fixture.h"

#include "client/client_main.h"
#include "client/client_parse.h"
#include "client/download.h"
#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/net/bitmsg.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using clienttest::ClientTest;

namespace {

class DownloadTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Cvar_Get("cl_running", "1", 0);
        clDownload = {};
        cls.state = CP_CONNECTED;
    }
    void TearDown() override {
        CL_AbortDownload();
        ClientTest::TearDown();
    }

    // One svc_download block in a server message.
    void block(int number, const std::vector<std::uint8_t>& data, std::int32_t size = -2) {
        static std::uint8_t buffer[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, buffer, sizeof(buffer));
        MSG_PutLong(&msg, clConn.reliableSequence);
        MSG_PutByte(&msg, svc_download);
        MSG_PutShort(&msg, number);
        if (size != -2) {
            MSG_PutLong(&msg, size);
        }
        MSG_PutShort(&msg, static_cast<int>(data.size()));
        MSG_PutBlock(&msg, data.data(), static_cast<int>(data.size()));
        MSG_PutByte(&msg, svc_end);
        MSG_StartRawRead(&msg);
        CL_ParseServerMessage(&msg);
    }
    std::string lastCommand() const {
        return clConn.reliableCommands[clConn.reliableSequence & (MAX_RELIABLE_COMMANDS - 1)];
    }
    std::filesystem::path homeFile(const char* name) const { return environment.gameFolder().parent_path() / name; }
};

std::vector<std::uint8_t> Pattern(std::size_t size, int seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + seed) >> 13);
    }
    return bytes;
}

TEST_F(DownloadTest, APackArrivesByteForByteUnderItsLocalName) {
    std::strcpy(clDownload.downloadList, "@base/remote.pk3@base/local.pk3");
    CL_NextDownload();
    EXPECT_EQ(lastCommand(), "download base/remote.pk3");
    EXPECT_STREQ(Cvar_TextOf("cl_downloadName"), "base/remote.pk3");

    const std::vector<std::uint8_t> whole = Pattern(100000, 3);
    const std::vector<std::uint8_t> first(whole.begin(), whole.begin() + 40000);
    const std::vector<std::uint8_t> second(whole.begin() + 40000, whole.begin() + 80000);
    const std::vector<std::uint8_t> third(whole.begin() + 80000, whole.end());
    block(0, first, static_cast<std::int32_t>(whole.size()));
    EXPECT_EQ(lastCommand(), "nextdl 0");
    block(0, first, static_cast<std::int32_t>(whole.size())); // repeated after a lost acknowledgement
    EXPECT_EQ(lastCommand(), "nextdl 0");
    block(1, second);
    block(3, third); // out of order: ignored
    EXPECT_EQ(lastCommand(), "nextdl 1");
    block(2, third);
    EXPECT_STREQ(Cvar_TextOf("cl_downloadCount"), "100000");
    EXPECT_FALSE(std::filesystem::exists(homeFile("base/local.pk3")));
    block(3, {});
    // The last, empty block is acknowledged before the rename; then the file system is rebuilt.
    EXPECT_EQ(std::string(clConn.reliableCommands[(clConn.reliableSequence - 1) & (MAX_RELIABLE_COMMANDS - 1)]),
              "nextdl 3");
    EXPECT_EQ(lastCommand(), "donedl");
    std::ifstream in(homeFile("base/local.pk3"), std::ios::binary);
    const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, whole);
    EXPECT_FALSE(std::filesystem::exists(homeFile("base/local.pk3.tmp")));
    EXPECT_STREQ(Cvar_TextOf("cl_downloadName"), "");
}

// A new game state in the middle of a download (the server changed its map) starts the pack again from its
// first block: what came before is thrown away, not kept in front of it.
TEST_F(DownloadTest, ADownloadBegunAgainStartsAFreshFile) {
    const std::vector<std::uint8_t> whole = Pattern(60000, 5);
    const std::vector<std::uint8_t> first(whole.begin(), whole.begin() + 30000);
    const std::vector<std::uint8_t> second(whole.begin() + 30000, whole.end());
    std::strcpy(clDownload.downloadList, "@base/remote.pk3@base/local.pk3");
    CL_NextDownload();
    block(0, first, static_cast<std::int32_t>(whole.size()));
    std::strcpy(clDownload.downloadList, "@base/remote.pk3@base/local.pk3");
    CL_NextDownload();
    EXPECT_EQ(lastCommand(), "download base/remote.pk3");
    block(0, first, static_cast<std::int32_t>(whole.size()));
    block(1, second);
    block(2, {});
    EXPECT_EQ(lastCommand(), "donedl");
    std::ifstream in(homeFile("base/local.pk3"), std::ios::binary);
    const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, whole);
}

TEST_F(DownloadTest, AShortFileIsDeletedAndNeverTakesThePacksName) {
    std::strcpy(clDownload.downloadList, "@base/a.pk3@base/a.pk3");
    CL_NextDownload();
    block(0, Pattern(1000, 1), 5000);
    EXPECT_THROW(block(1, {}), ErrorUnwind);
    EXPECT_FALSE(std::filesystem::exists(homeFile("base/a.pk3")));
    EXPECT_FALSE(std::filesystem::exists(homeFile("base/a.pk3.tmp")));
}

TEST_F(DownloadTest, RefusalsAndHostileNamesEndTheConnection) {
    std::strcpy(clDownload.downloadList, "@base/a.pk3@base/a.pk3");
    CL_NextDownload();
    static std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    MSG_PutLong(&msg, clConn.reliableSequence);
    MSG_PutByte(&msg, svc_download);
    MSG_PutShort(&msg, 0);
    MSG_PutLong(&msg, -1);
    MSG_WriteString(&msg, "File not found");
    MSG_StartRawRead(&msg);
    EXPECT_THROW(CL_ParseServerMessage(&msg), ErrorUnwind);
    CL_AbortDownload();

    // A block larger than any server sends.
    std::strcpy(clDownload.downloadList, "@base/b.pk3@base/b.pk3");
    CL_NextDownload();
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    MSG_PutLong(&msg, clConn.reliableSequence);
    MSG_PutByte(&msg, svc_download);
    MSG_PutShort(&msg, 0);
    MSG_PutLong(&msg, 100000);
    MSG_PutShort(&msg, 50000);
    MSG_StartRawRead(&msg);
    EXPECT_THROW(CL_ParseServerMessage(&msg), ErrorUnwind);
    CL_AbortDownload();

    // Names that leave the home folder, are no pack, or are one of the game's own packs under another
    // spelling, which start-up would trust with its configuration.
    const std::string tooLong = "@mod/x.pk3@mod/" + std::string(246, 'x') + ".pk3"; // no room for ".tmp"
    for (const std::string list :
         {"@base/x.pk3@../../evil.pk3", "@base/x.pk3@base/game.dll", "@a@b@base/c.pk3", "@base/x.pk3@c:evil.pk3",
          "@base/x.pk3@base\\..\\x.pk3", "@./base/assets0.pk3@./base/assets0.pk3", "@mod/x.pk3@base//assets0.pk3",
          "@mod/x.pk3@base/./assets0.pk3", "@mod/x.pk3@BASE\\ASSETS1.PK3.", "@mod/x.pk3@missionpack/assets0.pk3 ",
          "@mod/x.pk3@mod/aux.pk3", tooLong.c_str()}) {
        std::strcpy(clDownload.downloadList, list.c_str());
        EXPECT_THROW(CL_NextDownload(), ErrorUnwind) << list;
        EXPECT_FALSE(cls.downloading) << list;
        CL_AbortDownload();
    }
    // Any other spelling is taken as the name it really is.
    std::strcpy(clDownload.downloadList, "@./mod//x.pk3@mod\\x.pk3.");
    CL_NextDownload();
    EXPECT_EQ(lastCommand(), "download mod/x.pk3");
    EXPECT_STREQ(clDownload.downloadName, "mod/x.pk3");
    EXPECT_STREQ(clDownload.downloadTempName, "mod/x.pk3.tmp");
}

// What a server announces is checked before anything is written: one file against cl_maxDownloadSize, all
// files of the connection against cl_maxDownloadTotal, and the number of files, which a server could
// otherwise make endless by naming another pack in every game state.
TEST_F(DownloadTest, AnnouncedSizesAndTheNumberOfFilesAreBoundedPerConnection) {
    Cvar_Assign("cl_maxDownloadSize", "5000");
    Cvar_Assign("cl_maxDownloadTotal", "8000");
    std::strcpy(clDownload.downloadList, "@base/big.pk3@base/big.pk3");
    CL_NextDownload();
    EXPECT_THROW(block(0, Pattern(1000, 1), 5001), ErrorUnwind);
    EXPECT_EQ(lastCommand(), "stopdl");
    EXPECT_FALSE(std::filesystem::exists(homeFile("base/big.pk3.tmp")));
    EXPECT_FALSE(std::filesystem::exists(homeFile("base/big.pk3")));

    // Two files of 4000 bytes fit the total; a third does not, though it fits the one-file cap.
    clDownload = {};
    for (const char* name : {"one", "two", "three"}) {
        SCOPED_TRACE(name);
        Com_sprintf(clDownload.downloadList, sizeof clDownload.downloadList, "@base/%s.pk3@base/%s.pk3", name, name);
        CL_NextDownload();
        const std::vector<std::uint8_t> data = Pattern(4000, 2);
        if (std::string(name) == "three") {
            EXPECT_THROW(block(0, data, 4000), ErrorUnwind);
            EXPECT_FALSE(std::filesystem::exists(homeFile("base/three.pk3.tmp")));
            break;
        }
        block(0, data, 4000);
        block(1, {});
        EXPECT_TRUE(std::filesystem::exists(homeFile((std::string("base/") + name + ".pk3").c_str())));
    }

    // A server that names one more tiny pack in every game state meets the bound on the count.
    const std::int32_t totalBefore = static_cast<std::int32_t>(clDownload.announcedTotal);
    EXPECT_EQ(totalBefore, 8000);
    clDownload = {};
    Cvar_Assign("cl_maxDownloadTotal", "536870912");
    bool bounded = false;
    for (int file = 0; file < 1000 && !bounded; ++file) {
        Com_sprintf(clDownload.downloadList, sizeof clDownload.downloadList, "@mod/p%d.pk3@mod/p%d.pk3", file, file);
        try {
            CL_NextDownload();
        } catch (const ErrorUnwind&) {
            bounded = true;
            EXPECT_GT(file, 16) << "the bound stops a server with a few real packs";
            break;
        }
        block(0, {1}, 1);
        block(1, {});
        clDownload.downloadRestart = false; // the server's next game state names the next pack
    }
    EXPECT_TRUE(bounded);
}

// Before the level loads, the packets that came meanwhile are handled: one may hold a newer game state, whose
// packs must come first, and the level then waits for it.
TEST_F(DownloadTest, TheLevelWaitsForAGameStateThatArrivedMeanwhile) {
    static int handled;
    handled = 0;
    coreHooks.clientPacket = [](const peeraddr_t&, bitmsg_t*) {
        ++handled;
        cls.state = CP_CONNECTED; // what a game state naming a missing pack does
    };
    systemEvent_t event{};
    event.type = SYSEV_PACKET;
    event.dataLength = SYS_PACKET_ADDRESS_BYTES + 4;
    event.data = Z_Malloc(event.dataLength, TAG_EVENT, true);
    Com_PushEvent(&event);
    CL_DownloadsComplete();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(cls.state, CP_CONNECTED);
    EXPECT_FALSE(cls.cgameStarted);

    // With nothing new the level loads.
    CL_DownloadsComplete();
    EXPECT_TRUE(cls.cgameStarted);
    EXPECT_GE(cls.state, CP_LOADING);
}

TEST_F(DownloadTest, DataNobodyAskedForIsStopped) {
    block(0, Pattern(10, 0), 10);
    EXPECT_EQ(lastCommand(), "stopdl");
}

} // namespace
