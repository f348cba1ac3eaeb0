// The user interface as a bytecode module sees it: its start with the version check, its renderer calls, and
// the server lists and their cache file.
#include "client_fixture.h"
#include "module_probe.h"
#include "support/number_runs.h"

#include "client/server_lists.h"
#include "client/ui.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace {

using namespace moduletest;
using testsupport::numberRun_t;
using testsupport::NumbersOf;

class UiTrapTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Hunk_StartupClear();
        VM_Startup();
        browser = {};
        probe.emplace(environment.gameFolder(), "vuruvo_ui", CL_DispatchUITrap);
        ASSERT_NE(probe->vm, nullptr);
        cls.uiVm = probe->vm;
    }
    void TearDown() override {
        cls.uiVm = nullptr;
        probe.reset();
        VM_ReleaseAll();
        Hunk_Reset();
        ClientTest::TearDown();
    }
    std::string printing(const std::function<void()>& body) {
        clienttest::printed.clear();
        char buffer[4096];
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
        body();
        return clienttest::printed;
    }
    std::string text(std::int32_t address) const { return reinterpret_cast<const char*>(probe->at(address)); }

    RecordingRenderer renderer;
    std::optional<ProbeModule> probe;
};

constexpr forwardCase_t UI_FORWARDS[] = {
    {18, "p", 2, "1", true},
    {19, "p", 4, "1 c0 c0", true},
    {20, "p", 7, "1", true},
    {21, "", 12, "", false},
    {22, "p", 14, "1", false},
    {23, "i i p", 16, "1 2 3 c1", false},
    {24, "p f f f f", 19, "1 2 3 4 5", false},
    {25, "p", 21, "1", false},
    {26, "p", 22, "1", false},
    {27, "f f f f f f f f i i", 23, "1 2 3 4 5 6 7 8 10", false},
    {29, "p i i i f p", 31, "1 2 3 4 5 6", false},
    {55, "p", 34, "1", true},
    {56, "p i f", 35, "1 2 3", true},
    {57, "i i f", 37, "2 3", true},
    {58, "i i i f p p i i", 38, "1 2 3 4 5 6 7 8 c0 c0", false},
    {59, "i i i f p p i i i i", 38, "1 2 3 4 5 6 7 8 9 b10", false},
    {60, "i p p", 32, "1 2 3", false},
    {86, "p p p", 40, "1 2 3", false},
    {116, "i i", 108, "1 2", false},
    {117, "i", 109, "1", false},
    {118, "i i p", 65, "1 2 3", true},
    {120, "i i i i i", 70, "1 2 3 4 5", true},
    {122, "i p p", 135, "1 2 3", false},
    {123, "i i i p p p i p p", 89, "1 2 3 4 5 6 7 8 9", true},
    {124, "h p i i i i i", 106, "1 2 3 4 5 6 7", true},
    {126, "i i p p i i i i p i i", 128, "1 2 3 4 5 6 7 8 9 10 11", true},
    {127, "i i p i i i f i f i", 132, "1 2 3 4 5 6 7 8 9 10", true},
    {129, "i i i", 80, "1 2 3", true},
    {130, "i i i i", 81, "1 2 3 4", false},
    {131, "i h", 84, "1 2", false},
    {132, "h i", 122, "1 2", true},
    {138, "i i p i", 143, "1 2 3 4", true},
    {139, "p i p", 4, "1 2 3", true},
};

TEST_F(UiTrapTest, RendererCallsReachTheirSlotWithTheirWordsInOrder) {
    IssueHandle(*probe, 124);
    for (const forwardCase_t& row : UI_FORWARDS) {
        SCOPED_TRACE(row.number);
        rendererCalls.clear();
        probe->next = PROBE_SCRATCH;
        const std::vector<word_t> words = WordsFor(*probe, row.kinds);
        const std::intptr_t result = probe->call(row.number, words);
        ASSERT_EQ(rendererCalls.size(), 1u);
        EXPECT_EQ(rendererCalls[0].slot, row.slot);
        EXPECT_EQ(rendererCalls[0].words, Expected(*probe, words, row.forwarded));
        EXPECT_EQ(result, row.result ? 1000 + row.slot : 0);
    }
}

TEST_F(UiTrapTest, AModelHandleTheRendererDidNotIssueGivesZeroAndReachesNoEntry) {
    for (const forwardCase_t& row : UI_FORWARDS) {
        if (row.number < 116 || row.number == 139) {
            continue;
        }
        SCOPED_TRACE(row.number);
        probe->next = PROBE_SCRATCH;
        EXPECT_EQ(probe->call(row.number, WordsFor(*probe, row.kinds)), 0);
    }
    // The calls through the handle's model list, and the name the renderer would hand out.
    for (const std::int32_t number : {119, 128, 140, 141}) {
        EXPECT_EQ(probe->call(number, {Int(101), Int(2), Int(0)}), 0) << number;
    }
    EXPECT_TRUE(rendererCalls.empty());
}

TEST_F(UiTrapTest, UnservedNumbersSayBadTrapWithoutALineFeed) {
    // Every number the call list leaves out; 53, 54 and 87 have no row in it either.
    constexpr numberRun_t UNSERVED[] = {{30, 30}, {53, 54}, {87, 87}, {92, 99}, {160, 166}, {173, 176}, {182, 1100}};
    for (const std::int32_t number : NumbersOf(UNSERVED)) {
        EXPECT_EQ(printing([&] { EXPECT_EQ(probe->call(number), 0); }),
                  "Bad UI system trap: " + std::to_string(number));
    }
    for (const std::int32_t number : {172, 180, 181}) {
        EXPECT_EQ(printing([&] { EXPECT_EQ(probe->call(number), 1); }), "") << number;
    }
    for (const std::int32_t number : {112, 113, 177, 178, 179}) {
        EXPECT_EQ(printing([&] { EXPECT_EQ(probe->call(number), 0); }), "") << number;
    }
}

TEST_F(UiTrapTest, AFullScreenUpdateDrawsTheMenusIntoAFrameOfTheirOwn) {
    probe->call(28, {Int(1)});
    EXPECT_EQ(probe->word(PROBE_LAST_COMMAND), UIC_AFTER_DRAW);
    ASSERT_EQ(rendererCalls.size(), 2u);
    EXPECT_EQ(rendererCalls[0].slot, 28);
    EXPECT_EQ(rendererCalls[0].words[0], 0);
    EXPECT_EQ(rendererCalls[1].slot, 29);
    EXPECT_EQ(rendererCalls[1].words[0], 0);
    EXPECT_EQ(rendererCalls[1].words[1], 0);
}

TEST_F(UiTrapTest, ConfigstringsBeyondTheTableLeaveTheBufferAlone) {
    const std::int32_t buffer = probe->put("untouched");
    EXPECT_EQ(probe->call(45, {Int(1400), Addr(buffer), Int(16)}), 0);
    EXPECT_EQ(text(buffer), "untouched");
    EXPECT_EQ(probe->call(45, {Int(5), Addr(buffer), Int(16)}), 0);
    EXPECT_EQ(text(buffer), "") << "an empty configstring";
}

TEST_F(UiTrapTest, TheClientInfoCarriesTheConnectionAndTheUpdateServersText) {
    cls.state = CP_CONNECTED;
    clConn.connectPacketCount = 3;
    std::strcpy(cls.serverName, "127.0.0.1:20100");
    std::strcpy(browser.updateInfoString, "\\version\\1.04\\motd\\new maps");
    const std::int32_t record = probe->reserve(sizeof(uiClientInfo_t));
    EXPECT_EQ(probe->call(44, {Addr(record)}), 0);
    uiClientInfo_t info;
    std::memcpy(&info, probe->at(record), sizeof(info));
    EXPECT_EQ(info.connState, CP_CONNECTED);
    EXPECT_EQ(info.connectPackets, 3);
    EXPECT_STREQ(info.serverName, "127.0.0.1:20100");
    EXPECT_STREQ(info.updateInfoString, "\\version\\1.04\\motd\\new maps");
}

TEST_F(UiTrapTest, FavouritesTakeAnAddressOnceAndFullListsRefuse) {
    const std::int32_t host = probe->put("Our Server");
    const std::int32_t address = probe->put("127.0.0.1:20100");
    EXPECT_EQ(probe->call(79, {Int(2), Addr(host), Addr(address)}), 1);
    EXPECT_EQ(probe->call(79, {Int(2), Addr(host), Addr(address)}), 0);
    EXPECT_EQ(probe->call(71, {Int(2)}), 1);
    EXPECT_EQ(probe->call(79, {Int(7), Addr(host), Addr(address)}), -1) << "no such list";
    const std::int32_t bad = probe->put("300.1.2.3:x");
    EXPECT_EQ(probe->call(79, {Int(2), Addr(host), Addr(bad)}), -1) << "an address that does not parse";

    browser.numGlobalServers = MAX_GLOBAL_SERVERS;
    EXPECT_EQ(probe->call(79, {Int(1), Addr(host), Addr(address)}), -1);

    const std::int32_t buffer = probe->reserve(64);
    probe->call(72, {Int(2), Int(0), Addr(buffer), Int(64)});
    EXPECT_EQ(text(buffer), "127.0.0.1:20100");
    probe->call(72, {Int(2), Int(1), Addr(buffer), Int(64)});
    EXPECT_EQ(text(buffer), "") << "past the count";
    EXPECT_EQ(probe->call(89, {Int(2), Int(5)}), -1);

    probe->call(80, {Int(2), Addr(address)});
    EXPECT_EQ(probe->call(71, {Int(2)}), 0);
}

TEST_F(UiTrapTest, VisibilityForEveryEntryReachesTheWholeCapacity) {
    probe->call(74, {Int(0), Int(-1), Int(1)});
    for (const serverInfoEntry_t& entry : browser.localServers) {
        ASSERT_EQ(entry.visible, 1);
    }
    probe->call(76, {Int(0)});
    EXPECT_EQ(browser.localServers[MAX_OTHER_SERVERS - 1].ping, -1);
}

TEST_F(UiTrapTest, ServersCompareByGameTypeIgnoringCase) {
    browser.numLocalServers = 3;
    std::strcpy(browser.localServers[0].gameType, "ctf");
    std::strcpy(browser.localServers[1].gameType, "DM");
    std::strcpy(browser.localServers[2].gameType, "Ctf");
    browser.localServers[0].ping = 50;
    browser.localServers[1].ping = 20;
    EXPECT_EQ(probe->call(91, {Int(0), Int(4), Int(0), Int(0), Int(1)}), -1);
    EXPECT_EQ(probe->call(91, {Int(0), Int(4), Int(1), Int(0), Int(1)}), 1) << "descending";
    EXPECT_EQ(probe->call(91, {Int(0), Int(4), Int(0), Int(0), Int(2)}), 0);
    EXPECT_EQ(probe->call(91, {Int(0), Int(5), Int(0), Int(0), Int(1)}), 1);
    EXPECT_EQ(probe->call(91, {Int(0), Int(5), Int(0), Int(0), Int(9)}), 0) << "index past the count";
}

TEST_F(UiTrapTest, TheInfoStringCarriesEveryKey) {
    browser.numLocalServers = 1;
    serverInfoEntry_t& entry = browser.localServers[0];
    NET_ParseAddress("127.0.0.2:20101", &entry.adr);
    std::strcpy(entry.hostName, "host");
    std::strcpy(entry.mapName, "arena");
    std::strcpy(entry.game, "base");
    std::strcpy(entry.gameType, "ffa");
    entry.clients = 3;
    entry.maxClients = 8;
    entry.ping = 42;
    const std::int32_t buffer = probe->reserve(1024);
    probe->call(73, {Int(0), Int(0), Addr(buffer), Int(1024)});
    EXPECT_EQ(text(buffer), "\\hostname\\host\\mapname\\arena\\clients\\3\\sv_maxclients\\8\\ping\\42\\minping\\0"
                            "\\maxping\\0\\nettype\\0\\needpass\\0\\game\\base\\gametype\\ffa\\addr\\127.0.0.2:20101"
                            "\\sv_allowAnonymous\\0");
}

TEST_F(UiTrapTest, TheCacheFileKeepsBothCountsAndRefusesAWrongSize) {
    browser.numGlobalServers = 17;
    browser.numFavoriteServers = 3;
    std::strcpy(browser.favoriteServers[2].hostName, "kept");
    probe->call(78);
    const std::filesystem::path file = environment.gameFolder().parent_path() / "servercache.dat";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 400396u);

    browser = {};
    probe->call(77);
    EXPECT_EQ(browser.numGlobalServers, 17);
    EXPECT_EQ(browser.numFavoriteServers, 3);
    EXPECT_STREQ(browser.favoriteServers[2].hostName, "kept");

    // A size word that is not the arrays' size, and a file cut short, give empty lists.
    std::string bytes(400396, '\0');
    {
        std::ifstream in(file, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto rewrite = [&](const std::string& content) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
    };
    std::string wrongSize = bytes;
    wrongSize[8] = 1;
    rewrite(wrongSize);
    probe->call(77);
    EXPECT_EQ(browser.numGlobalServers, 0);
    EXPECT_EQ(browser.numFavoriteServers, 0);
    rewrite(bytes.substr(0, 1000));
    probe->call(77);
    EXPECT_EQ(browser.numGlobalServers, 0) << "a short file";
    std::string tooMany = bytes;
    tooMany[1] = 0x7f; // a count far past the array
    rewrite(tooMany);
    probe->call(77);
    EXPECT_EQ(browser.numGlobalServers, 0);
}

class UiStartTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Hunk_StartupClear();
        VM_Startup();
    }
    void TearDown() override {
        CL_StopUIModule();
        VM_ReleaseAll();
        Hunk_Reset();
        ClientTest::TearDown();
    }
};

TEST_F(UiStartTest, TheStartupFlagSaysWhetherAConnectionIsUnderWay) {
    WriteModule(environment.gameFolder(), "vuruvo_ui", ProbeModuleText(UI_API_VERSION));
    for (std::int32_t phase = 0; phase <= 9; ++phase) {
        cls.state = phase;
        CL_StartUIModule();
        ASSERT_NE(cls.uiVm, nullptr);
        std::int32_t command, flag;
        std::memcpy(&command, cls.uiVm->dataBase + PROBE_LAST_COMMAND, 4);
        std::memcpy(&flag, cls.uiVm->dataBase + PROBE_LAST_ARG, 4);
        EXPECT_EQ(command, UIC_STARTUP);
        EXPECT_EQ(flag, phase >= 2 && phase <= 8 ? 1 : 0) << "phase " << phase;
        CL_StopUIModule();
        EXPECT_EQ(cls.uiVm, nullptr);
    }
}

TEST_F(UiStartTest, AWrongVersionIsADropAndTheRightOneStartsTheModule) {
    WriteModule(environment.gameFolder(), "vuruvo_ui", AnswerModuleText(5));
    EXPECT_THROW(CL_StartUIModule(), ErrorUnwind);
    EXPECT_NE(std::string(Cvar_TextOf("com_errorMessage")).find("User Interface is version 5, expected 6"),
              std::string::npos);
    CL_StopUIModule();
    VM_ReleaseAll();
    WriteModule(environment.gameFolder(), "vuruvo_ui", AnswerModuleText(UI_API_VERSION));
    CL_StartUIModule();
    EXPECT_TRUE(cls.uiStarted);
}

} // namespace

namespace {

TEST_F(UiTrapTest, CommandsThatReplaceTheModulesWaitForTheBuffer) {
    Cmd_AddCommand("vid_restart", clienttest::RecordLine);
    const std::int32_t now = probe->put("d1 at once");
    const std::int32_t restart = probe->put("vid_restart");
    clienttest::ranLines.clear();
    probe->call(12, {Int(EXEC_NOW), Addr(now)});
    EXPECT_EQ(clienttest::ranLines, (std::vector<std::string>{"d1 at once"}));
    clienttest::ranLines.clear();
    probe->call(12, {Int(EXEC_NOW), Addr(restart)});
    EXPECT_TRUE(clienttest::ranLines.empty()) << "the module is still on the stack";
    EXPECT_EQ(run(), (std::vector<std::string>{"vid_restart"}));
    Cmd_DropCommand("vid_restart");
}

} // namespace
