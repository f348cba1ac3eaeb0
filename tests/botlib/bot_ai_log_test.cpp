#include <fstream>
#include <sstream>
#include <string>

#include "bot_files.h"
#include "botlib/ai/bot_goal.h"
#include "botlib_fixture.h"

namespace botlibtest {
namespace {

// With the developer flag and the log on, the AI writes what it built and what its files lack to the log.
class BotAiLogTest : public BotLibFixture {
protected:
    BotAiLogTest() {
        InstallSampleBotFiles(env);
        api->BotLibSetVariable("bot_developer", "1");
        api->BotLibSetVariable("log", "1");
        api->BotLibSetVariable("homedir", env.gameFolder().parent_path().string().c_str());
        api->BotLibSetVariable("gamedir", "base");
        EXPECT_EQ(api->BotLibStartUp(), 0);
    }
    // The log's text once the library has closed it.
    std::string closedLog() {
        EXPECT_EQ(api->BotLibShutdown(), 0);
        std::ifstream file(env.gameFolder() / "botlib.log", std::ios::binary);
        EXPECT_TRUE(file.good());
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(BotAiLogTest, InterpolatedCharactersAndMissingRandomStrings) {
    ASSERT_NE(api->BotChar_Load("bots/kestrel_c.c", 2.5f), 0);
    WriteBotFile(env, "r.c", "chat \"c\" { type \"t\" { \"a\", taunt; \"b\", taunt, 0, jeer; } }");
    const std::int32_t chat = api->BotChat_NewState();
    ASSERT_EQ(api->BotChat_LoadFile(chat, "r.c", "c"), 0);
    const std::int32_t goals = api->BotGoal_NewState(0);
    bot_goal_spec_t goal{};
    api->BotGoal_Push(goals, &goal);
    api->BotGoal_Push(goals, &goal);
    api->BotGoal_LogStack(goals);
    api->BotStartFrame(1.0f);
    api->BotGoal_AvoidFor(goals, 4, 2.5f);
    api->BotGoal_LogAvoidList(goals);

    const std::string log = closedLog();
    // the character at skill 2.5: floats halfway, the rest from skill 1 and the default character
    EXPECT_NE(log.find("bots/kestrel_c.c\nskill 2.5\n{\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    0 Kestrel\n"), std::string::npos);
    EXPECT_NE(log.find("    2 0.600000\n"), std::string::npos);
    EXPECT_NE(log.find("   11 200\n"), std::string::npos);
    EXPECT_NE(log.find("   12 0.350000\n}\n"), std::string::npos);
    // each random string once, though two messages name one of them
    EXPECT_NE(log.find("jeer = {\"jeer\"} //MISSING RANDOM\r\n"), std::string::npos);
    const std::size_t taunt = log.find("taunt = {\"taunt\"} //MISSING RANDOM\r\n");
    ASSERT_NE(taunt, std::string::npos);
    EXPECT_EQ(log.find("taunt = ", taunt + 1), std::string::npos);
    EXPECT_NE(log.find("1: \n2: \n"), std::string::npos);
    EXPECT_NE(log.find("avoid goal , number 4 for 2.500000 seconds"), std::string::npos);
}

} // namespace
} // namespace botlibtest
