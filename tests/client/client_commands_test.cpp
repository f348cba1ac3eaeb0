/*
 * Checks two ways text crosses between server and client: text from the server is expanded into a
 * fixed buffer, and console lines the client does not know are queued for the server. The
 * forwarding tests read clConn directly, where reliableSequence counts queued commands and also
 * gives the slot of the newest one. Slot 0 is not the first used, since the count goes up before
 * the text is stored.
 */
#include "client_fixture.h"

#include "client/client_commands.h"

#include <string>

using clienttest::ClientTest;

TEST(ServerText, ExpansionKeepsPlainTextAndCutsAtTheBufferEnd) {
    char out[EXPANDED_TEXT_SIZE];
    // No string package is loaded: every key expands to the empty text.
    CL_ExpandServerText(out, "a @@@@KEY.b @@@X:c @@ d@@@");
    // A key ends before the '.' or ':', which stays in the text. Two signs, or three with no key
    // after them, are plain text.
    EXPECT_STREQ(out, "a .b :c @@ d@@@");
    CL_ExpandServerText(out, "");
    EXPECT_STREQ(out, "");

    const std::string full(1023, 'z');
    CL_ExpandServerText(out, full.c_str());
    EXPECT_EQ(std::string(out), full);
    const std::string longer(3000, 'y');
    CL_ExpandServerText(out, longer.c_str());
    EXPECT_EQ(std::string(out), std::string(1023, 'y'));
    // What a terminal or a log reader would act on, in short texts and in those too long to expand.
    CL_ExpandServerText(out, "\x1b]0;owned\x07 a\rforged\tline\n\x7f");
    // Tab and newline are kept; escape, bell, carriage return and delete each become a dot.
    EXPECT_STREQ(out, ".]0;owned. a.forged\tline\n.");
    CL_ExpandServerText(out, ("\x1b" + std::string(1500, 'w')).c_str());
    EXPECT_EQ(std::string(out).find('\x1b'), std::string::npos);
}

TEST_F(ClientTest, UnknownCommandsGoToTheServerOnlyWhileConnected) {
    Cmd_DropCommand("cmd"); // the fixture's recorders give way to the real commands
    Cmd_DropCommand("disconnect");
    CL_RegisterConnectionCommands();
    const auto forward = [](const char* line) {
        Cmd_SplitLine(line);
        CL_PassCommandToServer();
    };
    cls.state = CP_DISCONNECTED;
    clienttest::printed.clear();
    char buffer[512];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
        forward("kill now");
        forward("-quiet");
    }
    // The line starting with '-' gives no message at all, so only "kill" is reported.
    EXPECT_EQ(clienttest::printed, "Unknown command \"kill\"\n");
    EXPECT_EQ(clConn.reliableSequence, 0);

    cls.state = CP_CONNECTED;
    forward("kill  \"now please\"");
    forward("score");
    forward("+scores");
    EXPECT_EQ(clConn.reliableSequence, 2);
    // The line is passed on as typed, with its double space and quotes; "cmd" below joins its
    // arguments with single spaces instead.
    EXPECT_STREQ(clConn.reliableCommands[1], "kill  \"now please\"");
    EXPECT_STREQ(clConn.reliableCommands[2], "score");

    EXPECT_EQ(console("cmd say hi"), "Not connected to a server.\n");
    cls.state = CP_IN_GAME;
    console("cmd say  hi");
    EXPECT_STREQ(clConn.reliableCommands[3], "say hi");
    EXPECT_THROW(Cmd_RunLine("disconnect"), ErrorUnwind);
}

TEST_F(ClientTest, TheReliableRingRefusesTheHundredAndTwentyNinthCommand) {
    for (int i = 0; i < MAX_RELIABLE_COMMANDS; ++i) {
        CL_AddReliableCommand("x");
    }
    EXPECT_THROW(CL_AddReliableCommand("one too many"), ErrorUnwind);
    clConn.reliableAcknowledge = 1;
    CL_AddReliableCommand("fits again");
    // The refused command did not use up a number, so this one is 129 and lands in slot 1, which
    // acknowledging command 1 has freed.
    EXPECT_STREQ(clConn.reliableCommands[129 & 127], "fits again");
}
