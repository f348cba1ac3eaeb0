/*
 * Drives the console's input line, its history, tab completion, the chat field and the scroll
 * position through the same key and character calls the client uses. Most tests fill the shared
 * consoleLine, which the fixture clears, and then compare the field's text. Enter on the console
 * only queues a command, so run() has to follow before its effect can be seen; chat goes straight
 * to the reliable commands instead. The scroll test works on the separate `con` and needs no
 * fixture.
 */
#include "client_fixture.h"

#include "client/console.h"

#include <string>

using clienttest::ClientTest;

namespace {

void type(editField_t* field, const std::string& text) {
    for (char c : text) {
        // The cast keeps characters above 127 from becoming negative. Control characters take this
        // way too, which is how the tests send backspace and the Ctrl keys.
        EditField_TypeChar(field, static_cast<unsigned char>(c));
    }
}

} // namespace

TEST_F(ClientTest, FullFieldDropsInInsertModeAndReplacesInOverstrike) {
    editField_t& field = consoleLine.field;
    type(&field, std::string(255, 'x'));
    EXPECT_EQ(std::string(field.text).size(), 255u);
    type(&field, "y");
    EXPECT_EQ(std::string(field.text), std::string(255, 'x'));

    field.cursor = 10;
    consoleLine.overstrike = 1;
    type(&field, "y");
    EXPECT_EQ(field.text[10], 'y');
    EXPECT_EQ(std::string(field.text).size(), 255u);
    // Behind the last character there is nothing to replace, so even overstrike drops the letter
    // here.
    field.cursor = 255;
    type(&field, "z");
    EXPECT_EQ(std::string(field.text).size(), 255u);
}

TEST_F(ClientTest, EditingKeysMoveTheCursorAndKeepScrollInRange) {
    editField_t& field = consoleLine.field;
    field.widthInChars = 4;
    type(&field, "abcdef");
    EXPECT_EQ(field.cursor, 6);
    // The cursor at 6 has to be visible in 4 columns: 6 - 4 + 1 = 3 puts it in the last one.
    EXPECT_EQ(field.scroll, 3);
    EditField_HandleKey(&field, K_HOME);
    EXPECT_EQ(field.cursor, 0);
    EditField_HandleKey(&field, K_DEL);
    EXPECT_STREQ(field.text, "bcdef");
    // Delete removed the letter under the cursor; backspace removes the one before it, so the
    // cursor first has to step past the 'b'.
    EditField_HandleKey(&field, K_RIGHTARROW);
    type(&field, "\b");
    EXPECT_STREQ(field.text, "cdef");

    EditField_Clear(&field);
    field.widthInChars = 78;
    type(&field, "ab\x05");
    EXPECT_EQ(field.cursor, 2);
    // Two characters in a field 78 wide would give a negative scroll, which has to stop at 0.
    EXPECT_EQ(field.scroll, 0);
    type(&field, "\x03");
    EXPECT_STREQ(field.text, "");
}

TEST_F(ClientTest, EnterRunsCommandsWhenDisconnectedAndChatsInGame) {
    type(&consoleLine.field, "bind x say hi");
    Con_HandleConsoleKey(K_ENTER);
    run();
    EXPECT_STREQ(Key_BindingOf('x'), "say hi");
    // While disconnected, a line without a slash is taken as a command, and the history keeps it
    // with the backslash added.
    EXPECT_STREQ(consoleLine.history[0].text, "\\bind x say hi");
    EXPECT_STREQ(consoleLine.field.text, "");

    cls.state = CP_IN_GAME;
    type(&consoleLine.field, "hello");
    Con_HandleConsoleKey(K_ENTER);
    EXPECT_EQ(run(), (std::vector<std::string>{"cmd say hello"}));

    Con_HandleConsoleKey(K_UPARROW);
    EXPECT_STREQ(consoleLine.field.text, "hello");
    Con_HandleConsoleKey(K_UPARROW);
    EXPECT_STREQ(consoleLine.field.text, "\\bind x say hi");
    // Already at the oldest line, so a further step back changes nothing.
    Con_HandleConsoleKey(K_UPARROW);
    EXPECT_STREQ(consoleLine.field.text, "\\bind x say hi");
    Con_HandleConsoleKey(K_DOWNARROW);
    EXPECT_STREQ(consoleLine.field.text, "hello");
}

TEST_F(ClientTest, HistoryBackOnAnEmptyHistoryGivesSlotZero) {
    type(&consoleLine.field, "typed");
    Con_HandleConsoleKey(K_UPARROW);
    // With no history, going back still loads slot 0, which is empty, and the typed text is
    // replaced by it.
    EXPECT_STREQ(consoleLine.field.text, "");
    EXPECT_EQ(consoleLine.historyLine, 0);
}

TEST_F(ClientTest, TabCompletesToTheSharedPrefixAndListsMatches) {
    Cmd_AddCommand("mapzz", clienttest::RecordLine);
    Cmd_AddCommand("mapzz_restart", clienttest::RecordLine);
    type(&consoleLine.field, "mapz");
    clienttest::printed.clear();
    char buffer[4096];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
        Con_TabCompleteField();
    }
    // Two names match, so the field stops at what they share and gets no space after it.
    EXPECT_STREQ(consoleLine.field.text, "\\mapzz");
    EXPECT_NE(clienttest::printed.find("]\\mapzz\n"), std::string::npos);
    EXPECT_NE(clienttest::printed.find("    mapzz\n"), std::string::npos);
    EXPECT_NE(clienttest::printed.find("    mapzz_restart\n"), std::string::npos);

    EditField_Clear(&consoleLine.field);
    type(&consoleLine.field, "MAPZZ_R");
    Con_TabCompleteField();
    EXPECT_STREQ(consoleLine.field.text, "\\mapzz_restart ");
    // A single match is completed with a space: 1 for the backslash, 13 for the name and 1 for the
    // space put the cursor at 15. The upper-case input matched as well.
    EXPECT_EQ(consoleLine.field.cursor, 15);

    EditField_Clear(&consoleLine.field);
    type(&consoleLine.field, "/mapzz_r one \"two\"");
    Con_TabCompleteField();
    // The slash becomes a backslash, and the arguments keep their quotes.
    EXPECT_STREQ(consoleLine.field.text, "\\mapzz_restart one \"two\"");

    EditField_Clear(&consoleLine.field);
    type(&consoleLine.field, "qqqnothing");
    Con_TabCompleteField();
    // Without a match the line is left as it is, without even a backslash in front.
    EXPECT_STREQ(consoleLine.field.text, "qqqnothing");
}

TEST_F(ClientTest, EnterInGameCompletesTheLineWithoutListingNames) {
    Cmd_AddCommand("mapzz", clienttest::RecordLine);
    Cmd_AddCommand("mapzz_restart", clienttest::RecordLine);
    cls.state = CP_IN_GAME;
    type(&consoleLine.field, "/mapz");
    clienttest::printed.clear();
    char buffer[4096];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
        Con_HandleConsoleKey(K_ENTER);
    }
    // The shared prefix of the two names is itself a command, and that is the line that runs.
    EXPECT_EQ(run(), (std::vector<std::string>{"mapzz"}));
    EXPECT_EQ(clienttest::printed, "]\\mapzz\n"); // the line run, and no list of the names it could have been
}

TEST_F(ClientTest, ChatSendsOneReliableCommandAndCloses) {
    cls.state = CP_IN_GAME;
    cls.keyCatchers = CATCH_CHAT;
    consoleLine.chatTarget = 3;
    // The key press must not type the letter itself: only the character event does, or the message
    // would read "hhi".
    press('h', 1);
    CL_HandleCharEvent('h');
    CL_HandleCharEvent('i');
    press(K_ENTER, 2);
    EXPECT_EQ(clConn.reliableSequence, 1);
    EXPECT_STREQ(clConn.reliableCommands[1], "tell 3 \"hi\"\n");
    EXPECT_EQ(cls.keyCatchers, 0);

    cls.keyCatchers = CATCH_CHAT;
    consoleLine.chatTarget = -1;
    consoleLine.chatTeam = 1;
    CL_HandleCharEvent('x');
    press(K_ESCAPE, 3);
    // Escape closes the chat without sending, so the count stays at the 1 from the first message.
    EXPECT_EQ(clConn.reliableSequence, 1);
    EXPECT_EQ(cls.keyCatchers, 0);
    EXPECT_STREQ(consoleLine.chatField.text, "");
}

TEST(ConsoleScroll, PagesStayWithinTheKeptLines) {
    con.current = 100;
    con.display = 100;
    con.totallines = 40;
    Con_PageDown();
    EXPECT_EQ(con.display, 100);
    for (int i = 0; i < 30; ++i) {
        Con_PageUp();
    }
    // Of 40 kept lines ending at 100, the oldest is 100 - 40 + 1 = 61, and thirty pages up cannot
    // go past it.
    EXPECT_EQ(con.display, 61);
    Con_Bottom();
    EXPECT_EQ(con.display, 100);
    Con_Top();
    EXPECT_EQ(con.display, 61);
    con.current = 10;
    Con_Top();
    // Fewer lines have been written than are kept, so the same sum would give -29; the position is
    // 40 instead.
    EXPECT_EQ(con.display, 40);
}
