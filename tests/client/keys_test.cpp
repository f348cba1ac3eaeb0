/*
 * Checks the key layer from both ends: how key names map to numbers and back, and how presses and
 * releases turn into command lines, catcher changes and saved bindings. The client tests feed
 * press and release with a key and a time, then call run() to collect the lines queued since the
 * last collection. A test that wants to see only a release must therefore collect the press first.
 * Bindings are plain text split at ';', and segments starting with '+' are the ones that get a
 * matching '-' line on release.
 */
#include "client_fixture.h"

#include "core/console/cvar.h"
#include "core/files/files.h"

#include <cstring>

using clienttest::ClientTest;

namespace {

struct NameCase {
    const char* name;
    std::int32_t key;
};

} // namespace

TEST(KeyNames, NamesAndNumbers) {
    // Hex names take exactly two digits, and 234 is the highest key, so 0xFF (255) and the single
    // byte 0xF0 (240) are refused while byte 0xC8 gives 200. "0xEA" is 14 * 16 + 10 = 234; in
    // "0x1f" the small f counts as 0, which leaves 16.
    const NameCase fromName[] = {
        {"SEMICOLON", 59}, {";", 59},         {"0x1f", 16},        {"A", 65},    {"a", 97},
        {"tab", 9},        {"MWHEELUP", 185}, {"mwheeldown", 184}, {"F15", 159}, {"KP_NUMLOCK", 176},
        {"AUX16", 233},    {"0xEA", 234},     {"0xFF", -1},        {"\xF0", -1}, {"\xC8", 200},
        {"", -1},          {"NOSUCHKEY", -1}, {"0x123", -1},
    };
    for (const NameCase& c : fromName) {
        EXPECT_EQ(Key_NumberFromName(c.name), c.key) << c.name;
    }
    EXPECT_EQ(Key_NumberFromName(nullptr), -1);

    // A key with two names gives back one of them, so 59 is ";" and not SEMICOLON. Keys with no
    // name get two capital hex digits, and -1 has a text of its own, apart from other numbers out
    // of range.
    const NameCase toName[] = {
        {";", 59},
        {"SPACE", 32},
        {"\"", 34},
        {"~", 126},
        {"BACKSPACE", 127},
        {"MWHEELUP", 185},
        {"0xEA", 234},
        {"0x01", 1},
        {"JOY32", 217},
        {"<KEY NOT FOUND>", -1},
        {"<OUT OF RANGE>", 235},
        {"<OUT OF RANGE>", -2},
    };
    for (const NameCase& c : toName) {
        EXPECT_STREQ(Key_NameOf(c.key), c.name) << c.key;
    }
}

// Saved bindings store names, so two keys sharing one name would come back as a single key after a
// load.
TEST(KeyNames, EveryKeysNameLeadsBackToIt) {
    for (std::int32_t key = 0; key < MAX_KEYS; ++key) {
        const std::string name = Key_NameOf(key);
        EXPECT_EQ(Key_NumberFromName(name.c_str()), key) << name;
    }
}

TEST_F(ClientTest, PlusBindingPressesAndReleasesWithKeyAndTime) {
    cls.state = CP_IN_GAME;
    Key_AssignBinding(K_MOUSE1, "+attack;say hi");
    press(K_MOUSE1, 1000);
    // Only the '+' segment gets the key number and time. As the binding starts with '+', its plain
    // segment is queued on the release too.
    EXPECT_EQ(run(), (std::vector<std::string>{"+attack 179 1000", "say hi"}));
    release(K_MOUSE1, 1250);
    EXPECT_EQ(run(), (std::vector<std::string>{"-attack 179 1250", "say hi"}));

    Key_AssignBinding(K_MOUSE1, "say a;+zoom");
    press(K_MOUSE1, 1300);
    // Not starting with '+', the binding is queued whole, and the buffer splits it at the ';'.
    EXPECT_EQ(run(), (std::vector<std::string>{"say a", "+zoom"}));
    release(K_MOUSE1, 1400);
    // The release still looks at each segment: "+zoom" gives its '-' line, while "say a" is not
    // repeated because this binding does not start with '+'.
    EXPECT_EQ(run(), (std::vector<std::string>{"-zoom 179 1400"}));

    Key_AssignBinding('x', "say plain text");
    press('x', 5);
    release('x', 6);
    // One line for both events shows that the release of a plain binding adds nothing.
    EXPECT_EQ(run(), (std::vector<std::string>{"say plain text"}));
}

TEST_F(ClientTest, UnboundKeyQueuesNothingAndCapsLockIsNotHeld) {
    cls.state = CP_IN_GAME;
    press('q', 1);
    EXPECT_TRUE(Key_AnyKeyDown());
    release('q', 2);
    EXPECT_FALSE(Key_AnyKeyDown());
    EXPECT_TRUE(run().empty());

    press(K_CAPSLOCK, 3);
    // Caps Lock is left out of the count of held keys, yet its own pressed state is still kept.
    EXPECT_FALSE(Key_AnyKeyDown());
    EXPECT_EQ(Key_IsPressed(K_CAPSLOCK), 1);
    EXPECT_EQ(Key_IsPressed(-1), 0);
    EXPECT_EQ(Key_IsPressed(MAX_KEYS), 0);
}

TEST_F(ClientTest, ShiftEscapeOpensTheConsoleOverTheMenus) {
    cls.keyCatchers = CATCH_UI;
    press(K_SHIFT, 1);
    press(K_ESCAPE, 2);
    // The console bit is added to the menu's bit, so closing the console later hands the keyboard
    // back to the menus.
    EXPECT_EQ(cls.keyCatchers, CATCH_UI | CATCH_CONSOLE);
    release(K_ESCAPE, 3);
    EXPECT_EQ(cls.keyCatchers, CATCH_UI | CATCH_CONSOLE);
    press(K_CONSOLE, 4);
    EXPECT_EQ(cls.keyCatchers, CATCH_UI);
}

TEST_F(ClientTest, ToggleAtTheMainMenuWithOnlyTheConsoleRunsD1) {
    cls.keyCatchers = CATCH_CONSOLE;
    press(K_CONSOLE, 1);
    EXPECT_EQ(cls.keyCatchers, 0);
    // Closing the console leaves no catcher at all here, unlike the case above where the menu's
    // bit remains, and this line is queued.
    EXPECT_EQ(run(), (std::vector<std::string>{"d1"}));
}

TEST_F(ClientTest, LettersStopACinematicButFunctionKeysDoNot) {
    cls.state = CP_CINEMATIC;
    Cvar_Assign("nextdemo", "demo next");
    clienttest::ranLines.clear();
    press(K_F1, 1);
    EXPECT_STREQ(Cvar_TextOf("nextdemo"), "demo next");
    EXPECT_TRUE(run().empty());

    Cvar_Assign("com_cameraMode", "1");
    press('k', 2);
    EXPECT_STREQ(Cvar_TextOf("nextdemo"), "demo next");

    Cvar_Assign("com_cameraMode", "0");
    press('k', 3);
    EXPECT_STREQ(Cvar_TextOf("nextdemo"), "");
    // Read without run(), so the disconnect has already been carried out when press returns. A
    // single entry also shows that the press in camera mode ran nothing.
    EXPECT_EQ(clienttest::ranLines, (std::vector<std::string>{"disconnect"}));
}

TEST_F(ClientTest, ReleaseAllKeysSendsEachRelease) {
    cls.state = CP_IN_GAME;
    cls.realTime = 777;
    Key_AssignBinding(K_MOUSE1, "+attack");
    press(K_MOUSE1, 10);
    press(K_CAPSLOCK, 11);
    // Collects the press line, so the next collection holds only what the release produced.
    run();
    Key_ReleaseAllKeys();
    // No key event supplies a time here, so the line is stamped with cls.realTime. Caps Lock keeps
    // its state through the release.
    EXPECT_EQ(run(), (std::vector<std::string>{"-attack 179 777"}));
    EXPECT_FALSE(Key_AnyKeyDown());
    EXPECT_EQ(Key_IsPressed(K_MOUSE1), 0);
    EXPECT_EQ(Key_IsPressed(K_CAPSLOCK), 1);
}

TEST_F(ClientTest, BindCommandsPrintTheirTexts) {
    EXPECT_EQ(console("bind"), "bind <key> [command] : attach a command to a key\n");
    EXPECT_EQ(console("bind nokey x"), "\"nokey\" isn't a valid key\n");
    EXPECT_EQ(console("bind F1"), "\"F1\" is not bound\n");
    console("bind f1 say \"two words\" ok");
    // The words after the key are joined with single spaces and the inner quotes are lost.
    EXPECT_STREQ(Key_BindingOf(K_F1), "say two words ok");
    // bind repeats the key name as it was typed, while bindlist below prints the key's own name,
    // F1.
    EXPECT_EQ(console("bind f1"), "\"f1\" = \"say two words ok\"\n");
    EXPECT_EQ(Key_KeyForBinding("SAY TWO WORDS OK"), K_F1);
    EXPECT_EQ(console("bindlist"), "Key : F1 \"say two words ok\"\n");
    EXPECT_EQ(console("unbind"), "unbind <key> : remove commands from a key\n");
    console("unbind F1");
    EXPECT_STREQ(Key_BindingOf(K_F1), "");
    EXPECT_EQ(console("bindlist"), "");
    console("bind 0x22 quote");
    console("unbindall");
    // 0x22 is the quote key, 34; after unbindall the search finds no key and gives -1.
    EXPECT_EQ(Key_KeyForBinding("quote"), -1);
}

TEST_F(ClientTest, BindingsSurviveASave) {
    Key_AssignBinding('"', "say quoted");
    Key_AssignBinding(';', "say semi");
    Key_AssignBinding(K_MWHEELUP, "+zoom");
    Key_AssignBinding(K_CONSOLE, "say console");
    // An empty binding counts as none, so it must not appear in the saved text.
    Key_AssignBinding('a', "");

    const fshandle_t handle = FS_FOpenFileWrite("bindings.cfg");
    ASSERT_NE(handle, 0);
    Key_SaveBindings(handle);
    FS_CloseHandle(handle);

    void* bytes = nullptr;
    const std::int32_t length = FS_ReadFile("bindings.cfg", &bytes);
    ASSERT_GT(length, 0);
    const std::string text(static_cast<const char*>(bytes), length);
    FS_FreeFile(bytes);
    // The quote key is written as 0x22, since a bare quote inside quotes would end the name early.
    // The ';' can stand as it is because the command buffer does not split inside quotes.
    EXPECT_EQ(text, "unbindall\n"
                    "bind \"0x22\" \"say quoted\"\n"
                    "bind \";\" \"say semi\"\n"
                    "bind \"MWHEELUP\" \"+zoom\"\n"
                    "bind \"0xEA\" \"say console\"\n");

    Key_Reset();
    // The saved text never mentions 'b', so only its leading unbindall can clear this binding.
    Key_AssignBinding('b', "say stale");
    Cbuf_AddText(text.c_str());
    Cbuf_RunPending();
    EXPECT_STREQ(Key_BindingOf('"'), "say quoted");
    EXPECT_STREQ(Key_BindingOf(';'), "say semi");
    EXPECT_STREQ(Key_BindingOf(K_MWHEELUP), "+zoom");
    EXPECT_STREQ(Key_BindingOf(K_CONSOLE), "say console");
    EXPECT_STREQ(Key_BindingOf('b'), "");
}
