/*
 * Exercises the library's chat functions through its API table, with chat files written for the
 * purpose and with the sample ones. A chat file is loaded into a chat state, a message is composed
 * there from a template, and the text is then taken by the test or sent as a client command. The
 * fixture swaps in its own command service, so sent messages end up in a file-wide list instead of
 * a game. Frame times set by the tests drive the resting of messages, and the variable
 * bot_reloadcharacters decides whether a load goes through the shared cache or is private to its
 * state.
 */
#include <cstring>
#include <string>
#include <vector>

#include "bot_files.h"
#include "botlib/ai/bot_chat.h"
#include "botlib/botlib_random.h"
#include "botlib_fixture.h"
#include "core/memory/zone.h"

namespace botlibtest {
namespace {

// File-wide because the service is a plain function pointer and cannot carry the fixture with it.
// The fixture's constructor empties it, so a test does not see the commands of the one before.
std::vector<std::string> commands;
// Joins client and text with a colon: client 3 saying "hi" is stored as "3:say hi", so one
// comparison checks both.
void runCommand(std::int32_t client, const char* text) {
    commands.push_back(std::to_string(client) + ":" + text);
}

class BotChatTest : public BotLibFixture {
protected:
    // The order matters: the services are attached before anything runs, and the bot files are in
    // place before BotLibStartUp. The time of 100 is the base for the rest times below, and client
    // 3 from BotChat_AssignName is the number that the recorded commands begin with. The start is
    // checked with EXPECT because a fatal googletest assertion cannot be used in a constructor.
    BotChatTest() {
        botlibServices_t services = CoreServices();
        services.SV_BotRunClientCommand = runCommand;
        api = BotLibAttach(BOTLIB_API_VERSION, &services);
        commands.clear();
        InstallSampleBotFiles(env);
        EXPECT_EQ(api->BotLibStartUp(), 0);
        api->BotStartFrame(100.0f);
        state = api->BotChat_NewState();
        api->BotChat_AssignName(state, "Kestrel", 3);
    }

    // A chat state over a one-type chat of the given messages (file syntax).
    std::int32_t chatOf(const std::string& messages) {
        // The same file name serves for each text, so a cached load would return the messages of
        // an earlier call.
        WriteBotFile(env, "t.c", "chat \"c\" { type \"t\" { " + messages + " } }");
        api->BotLibSetVariable("bot_reloadcharacters", "1"); // each file written here is read afresh
        EXPECT_EQ(api->BotChat_LoadFile(state, "t.c", "c"), 0);
        // Switched back so that the loads a test makes afterwards go through the cache again.
        api->BotLibSetVariable("bot_reloadcharacters", "0");
        return state;
    }
    // Composes and takes in one step. Variables 0, 1 and 3 can be given, the other five are null.
    // A type the chat lacks gives an empty string, so a test can compare the result without a
    // separate check.
    std::string compose(const char* type, const char* var0 = nullptr, const char* var1 = nullptr,
                        const char* var3 = nullptr) {
        api->BotChat_ComposeIChat(state, type, 0, var0, var1, nullptr, var3, nullptr, nullptr, nullptr, nullptr);
        char message[MAX_MESSAGE_SIZE];
        api->BotChat_TakeMessage(state, message, sizeof(message));
        return message;
    }

    // Handle of the chat state the tests share; BotChat_NewState returns 0 when it has none left
    // to give.
    std::int32_t state = 0;
};

// In the file syntax a quoted string is literal text, a number inserts the variable of that index,
// a bare word names a random string, and a semicolon ends the message. A component that cannot be
// resolved ends the composed text at that point: variable 8 after "a" leaves "a" and loses the
// "b".
TEST_F(BotChatTest, TemplatesFillTheirVariables) {
    struct composeCase_t {
        const char* message; // file syntax
        const char* var0;
        const char* var1;
        const char* var3;
        const char* expected;
        const char* printed; // or null
    };
    // Both strings must outlive the table, which keeps their c_str() pointers. With 200 characters
    // in variable 0 the bar stands at offset 200 and variable 1 would start at 201, past 127, so
    // the text ends at the bar.
    const std::string longName(200, 'n');
    const std::string longExpected = longName + "|";
    const composeCase_t kCases[] = {
        {"\"hello \", 0, \"!\";", "Bob", nullptr, nullptr, "hello Bob!", nullptr},
        {"1, \" and \", 0;", "Ann", "Ben", nullptr, "Ben and Ann", nullptr},
        {"\"[\", 3, \"]\";", "Bob", nullptr, nullptr, "[]", nullptr}, // absent: nothing inserted
        {"\"[\", 3, \"]\";", "a", "b", "c", "[c]", nullptr},
        {"\"a\", 8, \"b\";", "Bob", nullptr, nullptr, "a", "BotConstructChat: message a\x01v8\x01"},
        {"\"x\", taunt, \"y\";", nullptr, nullptr, nullptr, "x", "BotConstructChat: unknown random string taunt"},
        {"\"~a~~b\";", nullptr, nullptr, nullptr, "a~b", nullptr},
        // a variable that starts beyond the 127 a signed offset can tell stays unset
        {"0, \"|\", 1;", longName.c_str(), "late", nullptr, longExpected.c_str(), nullptr},
    };
    for (const composeCase_t& c : kCases) {
        // Cleared for each case, or a line printed by an earlier case could satisfy the check of a
        // later one.
        Prints().clear();
        chatOf(c.message);
        EXPECT_EQ(compose("t", c.var0, c.var1, c.var3), c.expected) << c.message;
        if (c.printed != nullptr) {
            EXPECT_TRUE(Printed(c.printed)) << c.message;
        }
    }
    // variables that overflow the message stop it within its 255 characters
    chatOf("0, 0;");
    // Two copies of 200 characters would make 400.
    const std::string message = compose("t", longName.c_str());
    EXPECT_LE(message.size(), 255u);
    EXPECT_TRUE(Printed("too long"));
}

// Traces the rest times of two messages from time 100. The choice at 110, when both rest, must not
// renew the first: with a new rest until 130 it would still rest at 121, the second until 125, and
// the last comparison would get the second.
TEST_F(BotChatTest, ChosenMessagesRestForTwentySeconds) {
    chatOf("\"one\"; \"two\";");
    // Makes the draw repeatable. The checks compare first and second with each other, so they hold
    // whichever message is drawn first.
    BotLib_SeedRandom(5);
    const std::string first = compose("T"); // types match without regard to case; rests until 120
    api->BotStartFrame(105.0f);
    const std::string second = compose("t"); // rests until 125
    ASSERT_FALSE(first.empty());
    EXPECT_NE(second, first);
    api->BotStartFrame(110.0f);
    EXPECT_EQ(compose("t"), first); // both rest: the one that has rested longest, its time unchanged
    api->BotStartFrame(121.0f);
    EXPECT_EQ(compose("t"), first); // the only one resting no more
    EXPECT_EQ(compose("absent"), "");
}

TEST_F(BotChatTest, SendingNamesTheModeAndTheClient) {
    chatOf("\"hi~~there\";");
    // The number 5 given to BotChat_Send shows up in the tell command alone. Mode 7 is none of the
    // named modes and is sent as a plain say.
    struct sendCase_t {
        std::int32_t mode;
        const char* expected;
    };
    const sendCase_t kModes[] = {{CHAT_ALL, "3:say hi~there"},
                                 {CHAT_TEAM, "3:say_team hi~there"},
                                 {CHAT_TELL, "3:tell 5 hi~there"},
                                 {7, "3:say hi~there"}};
    for (const sendCase_t& c : kModes) {
        commands.clear();
        // Composed anew for each mode, since sending empties the pending message.
        api->BotChat_ComposeIChat(state, "t", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
        // The pending text still has both tildes, nine characters; the doubled tilde becomes one
        // when it is sent.
        EXPECT_EQ(api->BotChat_MessageLength(state), 9);
        api->BotChat_Send(state, 5, c.mode);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0], c.expected);
        EXPECT_EQ(api->BotChat_MessageLength(state), 0);
    }
    commands.clear();
    api->BotChat_Send(state, 5, CHAT_ALL); // nothing pending: nothing sent
    EXPECT_TRUE(commands.empty());
    // With this variable set the message is printed, its tildes already reduced, and no client
    // command is run.
    api->BotLibSetVariable("bot_testichat", "1");
    api->BotChat_ComposeIChat(state, "t", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    api->BotChat_Send(state, 0, CHAT_ALL);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(Printed("1:hi~there\n"));
}

// The game module answering a bot's chat may drop the bot's chat state; the library touches it no more.
TEST_F(BotChatTest, TheModuleMayDropTheStateWhileItsMessageIsSaid) {
    chatOf("\"so long\";");
    api->BotChat_ComposeIChat(state, "t", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Static so that the lambda can use them without a capture; a lambda with captures would not
    // convert to the service's function pointer. They are assigned apart from their declaration
    // because a static initializer runs once per process, which would leave old values when the
    // test is repeated.
    static botlib_api_t* library;
    static std::int32_t dropped;
    library = api;
    dropped = state;
    botlibServices_t services = CoreServices();
    services.SV_BotRunClientCommand = [](std::int32_t client, const char* text) {
        runCommand(client, text);
        // Runs while BotChat_Send is still on the stack, so the state is gone before that call
        // returns.
        library->BotChat_DropState(dropped);
    };
    api = BotLibAttach(BOTLIB_API_VERSION, &services);
    api->BotChat_Send(state, 0, CHAT_ALL);
    EXPECT_EQ(commands, (std::vector<std::string>{"3:say so long"}));
    EXPECT_EQ(api->BotChat_MessageLength(state), 0) << "a dropped state has no message";
}

TEST_F(BotChatTest, TextOperations) {
    struct findCase_t {
        const char* text;
        const char* pattern;
        std::int32_t casesensitive;
        std::int32_t expected;
    };
    // The result is the offset of the first match, counted from 0, or -1. An empty pattern matches
    // at 0, and a pattern longer than the text cannot match.
    const findCase_t kFinds[] = {{"hello", "LO", 0, 3},  {"hello", "LO", 1, -1}, {"hello", "", 1, 0},
                                 {"lo", "hello", 0, -1}, {"abab", "ab", 1, 0},   {"xxab", "ab", 1, 2}};
    for (const findCase_t& c : kFinds) {
        EXPECT_EQ(api->BotChat_FindText(c.text, c.pattern, c.casesensitive), c.expected) << c.text << "/" << c.pattern;
    }
    EXPECT_EQ(api->BotChat_FindText(nullptr, "a", 0), -1);

    struct normalizeCase_t {
        const char* text;
        const char* expected;
    };
    // Runs of blanks and of characters that are not kept shrink to one space between words and
    // vanish at both ends: "x\t\n*y" becomes "x y", and "@@@" becomes empty.
    const normalizeCase_t kNormalized[] = {
        {"  a!!  b  ", "a b"}, {"why?(yes)", "why?(yes)"}, {"x\t\n*y", "x y"}, {"@@@", ""}, {"a_b-c+d=e", "a_b-c+d=e"}};
    for (const normalizeCase_t& c : kNormalized) {
        char text[64];
        // Copied to an array because the function edits the text in place, which a string literal
        // does not allow.
        std::strcpy(text, c.text);
        api->BotChat_NormalizeSpaces(text);
        EXPECT_STREQ(text, c.expected) << c.text;
    }

    bot_chat_match_t match{};
    // A marker: a call that matches nothing must leave the type alone, though it does fill in the
    // string with its trailing line ends removed.
    match.type = 7;
    EXPECT_EQ(api->BotChat_MatchTemplates("line\n\n", &match, 0), 0);
    EXPECT_STREQ(match.string, "line");
    EXPECT_EQ(match.type, 7);
}

TEST_F(BotChatTest, MatchVariablesStayInsideTheirText) {
    bot_chat_match_t match{};
    std::strcpy(match.string, "abc");
    struct variableCase_t {
        std::int8_t offset;
        std::int32_t length;
        std::int32_t size;
        const char* expected;
    };
    // The text is "abc". A length past its end is cut there, so offset 1 with length 1000 gives
    // "bc". A size of 2 leaves room for one character and the terminator. An offset past the end
    // or below zero, or a negative length, gives an empty string.
    const variableCase_t kVariables[] = {{1, 1, 16, "b"},  {1, 1000, 16, "bc"}, {0, 3, 2, "a"},
                                         {100, 5, 16, ""}, {-1, 2, 16, ""},     {2, -7, 16, ""}};
    for (const variableCase_t& c : kVariables) {
        match.variables[2] = {c.offset, c.length};
        // The filler proves that an empty result is really written and not just left over.
        char buffer[16] = "untouched";
        api->BotMatchVariable(&match, 2, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << int{c.offset} << " " << c.length;
    }
    char buffer[4] = "xyz";
    api->BotMatchVariable(&match, 8, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(Printed("BotMatchVariable: variable out of range"));
    api->BotMatchVariable(&match, 2, buffer, 0); // writes nothing
}

TEST_F(BotChatTest, ChatsAreSharedThroughTheCache) {
    const std::int32_t other = api->BotChat_NewState();
    EXPECT_EQ(api->BotChat_LoadFile(state, "bots/kestrel_t.c", "kestrel"), 0);
    EXPECT_TRUE(Printed("loaded kestrel from bots/kestrel_t.c"));
    // Without this the line from the first load would still be found below.
    Prints().clear();
    EXPECT_EQ(api->BotChat_LoadFile(other, "bots/kestrel_t.c", "kestrel"), 0);
    EXPECT_FALSE(Printed("loaded kestrel")); // from the cache
    EXPECT_EQ(api->BotChat_IChatLineCount(other, "kill_insult"), 3);
    EXPECT_EQ(api->BotChat_IChatLineCount(other, "game_enter"), 2);
    EXPECT_EQ(api->BotChat_IChatLineCount(other, "absent"), 0);
    api->BotChat_DropState(state);
    EXPECT_EQ(api->BotChat_IChatLineCount(other, "kill_insult"), 3); // still there for the other
    const std::int32_t fresh = api->BotChat_NewState();
    EXPECT_EQ(api->BotChat_IChatLineCount(fresh, "kill_insult"), 0); // no chat loaded

    std::string file;
    // Writes one chat more than the table has entries. Kestrel's chat and c1 onwards fill the
    // table exactly, which leaves c0 without a place. The entries stay taken although the one
    // state moves on from chat to chat.
    for (int i = 0; i <= MAX_CHATFILES; ++i) {
        file += "chat \"c" + std::to_string(i) + "\" { type \"t\" { \"x\"; } }\n";
    }
    WriteBotFile(env, "many.c", file);
    for (int i = 1; i < MAX_CHATFILES; ++i) { // the kestrel chat holds the first entry
        ASSERT_EQ(api->BotChat_LoadFile(fresh, "many.c", ("c" + std::to_string(i)).c_str()), 0) << i;
    }
    EXPECT_EQ(api->BotChat_LoadFile(fresh, "many.c", "c0"), BOTERR_CHATLOAD);
    EXPECT_TRUE(Printed("ichatdata table full; couldn't load chat c0 from many.c"));
}

TEST_F(BotChatTest, APrivateChatGoesWithItsState) {
    api->BotLibSetVariable("bot_reloadcharacters", "1");
    // Taken before the state exists, so the final comparison covers the state's own memory as well
    // as both reads of the chat.
    const std::int32_t before = Z_TagBytes(TAG_BOTLIB);
    const std::int32_t own = api->BotChat_NewState();
    EXPECT_EQ(api->BotChat_LoadFile(own, "bots/kestrel_t.c", "kestrel"), 0);
    EXPECT_EQ(api->BotChat_LoadFile(own, "bots/kestrel_t.c", "kestrel"), 0); // the first read is given back
    api->BotLibSetVariable("bot_reloadcharacters", "0");                     // the setting now would keep a cached chat
    // Whether the chat is private was settled when it was loaded; dropping the state must free it
    // whatever the variable says by now.
    api->BotChat_DropState(own);
    EXPECT_EQ(Z_TagBytes(TAG_BOTLIB), before);
}

TEST_F(BotChatTest, BadChatFilesAndHandles) {
    struct badFile_t {
        const char* text;
        const char* message;
    };
    api->BotLibSetVariable("bot_reloadcharacters", "1"); // every file read afresh
    // The last two differ in one brace: a complete file without the chat gives "couldn't find",
    // while one that breaks off inside a definition gives "couldn't load".
    const badFile_t kBad[] = {
        {"talk \"c\" { }", "unknown definition talk"},
        {"chat \"c\" { kind \"t\" { } }", "expected type found kind"},
        {"chat \"c\" { type \"t\" { \"a\" 1; } }", "expected ,, found 1"},
        {"chat \"c\" { type \"t\" { \"a\", {; } }", "unknown message component {"},
        {"chat \"other\" { }", "couldn't find chat c in bad.c"},
        {"chat \"other\" { ", "couldn't load chat c from bad.c"},
    };
    for (const badFile_t& bad : kBad) {
        Prints().clear();
        WriteBotFile(env, "bad.c", bad.text);
        EXPECT_EQ(api->BotChat_LoadFile(state, "bad.c", "c"), BOTERR_CHATLOAD) << bad.text;
        EXPECT_TRUE(Printed(bad.message)) << bad.text;
    }
    // Each string fits by itself, but 200 and 60 characters together exceed the 255 of a message.
    const std::string tooLong =
        "chat \"c\" { type \"t\" { \"" + std::string(200, 'a') + "\", \"" + std::string(60, 'b') + "\"; } }";
    WriteBotFile(env, "long.c", tooLong);
    EXPECT_EQ(api->BotChat_LoadFile(state, "long.c", "c"), BOTERR_CHATLOAD);
    EXPECT_TRUE(Printed("chat message too long"));

    Prints().clear();
    EXPECT_EQ(api->BotChat_LoadFile(65, "bots/kestrel_t.c", "kestrel"), BOTERR_CHATLOAD);
    EXPECT_TRUE(Printed("chat state handle 65 out of range"));
    // A handle within range that holds no state is reported differently from one out of range.
    EXPECT_EQ(api->BotChat_MessageLength(state + 1), 0);
    EXPECT_TRUE(Printed("invalid chat state " + std::to_string(state + 1)));
    // No line can be stored here, so the peek and the count that follow both give 0.
    api->BotChat_QueueConsoleLine(state, 1, "text");
    EXPECT_TRUE(Printed("empty console message heap"));
    bot_console_line_t line{};
    EXPECT_EQ(api->BotChat_PeekConsoleLine(state, &line), 0);
    EXPECT_EQ(api->BotChat_ConsoleLineCount(state), 0);
    EXPECT_EQ(api->BotChat_ComposeRChat(state, "hi", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr),
              0);
    // The fixture's state holds one place; this takes the rest, and the next request gets 0.
    for (int i = 1; i < MAX_CHATSTATES; ++i) {
        api->BotChat_NewState();
    }
    EXPECT_EQ(api->BotChat_NewState(), 0);
}

} // namespace
} // namespace botlibtest
