/*
 * Checks how the console and the screen overlays lay out text and pictures, without drawing any.
 * The fixture puts two recording functions into the renderer table, so each stretched picture
 * lands in a shared list with the colour in force at that moment. Tests set the video size, the
 * clock and the client state, call the drawing code, then compare the list's length, order and
 * coordinates. Console tests read the character ring directly instead. Since the list keeps
 * growing, a test clears it before a draw whose pictures it counts from zero.
 */
#include "client_fixture.h"

#include "client/client_active.h"
#include "client/console.h"
#include "client/screen.h"
#include "core/console/cvar.h"
#include "core/files/files.h"

#include <string>
#include <vector>

using clienttest::ClientTest;

namespace {

// One recorded drawStretchPic call: the screen rectangle, the texture corners, the shader handle
// and the colour that setColor had last left.
struct Pic {
    float x, y, w, h, s1, t1, s2, t2;
    std::int32_t shader;
    float colour[4];
};

// Kept at namespace scope because the recording lambdas capture nothing and can only reach shared
// state.
std::vector<Pic> pics;
float currentColour[4] = {1, 1, 1, 1};

// A renderer that records every picture with the colour set at the time.
class ScreenTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        pics.clear();
        // The reset has to come before the two assignments below, as it would overwrite them.
        CL_ResetRendererTable();
        re.setColor = [](const float* rgba) {
            for (int i = 0; i < 4; ++i) {
                // A null colour means white with full alpha, so it fills all four parts with 1.
                currentColour[i] = rgba != nullptr ? rgba[i] : 1.0f;
            }
        };
        re.drawStretchPic = [](float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                               std::int32_t shader) {
            pics.push_back({x, y, w, h, s1, t1, s2, t2, shader, {}});
            std::copy(currentColour, currentColour + 4, pics.back().colour);
        };
        // With characters 8 pixels wide and two columns left free, 640 gives 640 / 8 - 2 = 78
        // console columns, the width the wrapping tests count on.
        cls.videoConfig.vidWidth = 640;
        cls.videoConfig.vidHeight = 480;
        cls.whiteShader = 1;
        cls.charSetShader = 2;
        cls.consoleShader = 3;
        con = {};
        SCR_Init();
    }
    void TearDown() override {
        CL_ResetRendererTable();
        ClientTest::TearDown();
    }
    // The text of one console line, trailing blanks dropped.
    static std::string line(std::int32_t n) {
        std::string text;
        // Line numbers grow without limit and wrap into the ring by the modulo. The console must
        // already have been sized by a print or a resize, or totallines is still zero.
        const std::uint16_t* row = con.text + (n % con.totallines) * con.linewidth;
        for (std::int32_t i = 0; i < con.linewidth; ++i) {
            // The low byte of a cell is the character; the high byte holds its colour number.
            text += static_cast<char>(row[i] & 0xFF);
        }
        // For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the result is an
        // empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

} // namespace

TEST_F(ScreenTest, WordsWrapAndLongWordsAreCut) {
    Con_PrintToBuffer("first ^1line\n");
    const std::int32_t start = con.current;
    EXPECT_EQ(line(start - 1), "first line");
    const std::uint16_t* row = con.text + ((start - 1) % con.totallines) * con.linewidth;
    // The colour code takes up no cell: "first " fills 0 to 5, so cell 6 is the "l" in colour 1,
    // while cell 0 has the default 7.
    EXPECT_EQ(row[6] >> 8, 1);
    EXPECT_EQ(row[0] >> 8, 7);

    // 70 + 1 + 20 characters exceed 78 columns, so the second word moves down whole. The 100
    // letters further below have no blank to break at and split into 78 and 22.
    Con_PrintToBuffer((std::string(70, 'a') + " " + std::string(20, 'b') + "\n").c_str());
    EXPECT_EQ(line(start), std::string(70, 'a'));
    EXPECT_EQ(line(start + 1), std::string(20, 'b'));

    Con_PrintToBuffer((std::string(100, 'c') + "\n").c_str());
    EXPECT_EQ(line(start + 2), std::string(78, 'c'));
    EXPECT_EQ(line(start + 3), std::string(22, 'c'));
}

TEST_F(ScreenTest, ResizingKeepsTheNewestLinesCut) {
    for (int i = 0; i < 5; ++i) {
        Con_PrintToBuffer((std::to_string(i) + std::string(76, 'x') + "\n").c_str());
    }
    cls.videoConfig.vidWidth = 1280;
    Con_CheckResize();
    EXPECT_EQ(con.linewidth, 158);
    // The ring's cell count is fixed, so wider lines mean fewer of them: 196608 / 158 = 1244.
    EXPECT_EQ(con.totallines, 196608 / 158);
    EXPECT_EQ(line(con.current), "");
    EXPECT_EQ(line(con.current - 1), "4" + std::string(76, 'x'));
    EXPECT_EQ(line(con.current - 5), "0" + std::string(76, 'x'));

    cls.videoConfig.vidWidth = 336; // 40 columns
    Con_CheckResize();
    EXPECT_EQ(line(con.current - 1), "4" + std::string(39, 'x'));
}

TEST_F(ScreenTest, NotifyLinesExpireAndSkipNotifyNeverShows) {
    cls.state = CP_IN_GAME;
    Cvar_Assign("con_notifytime", "3");
    cls.realTime = 1000;
    Con_PrintToBuffer("[skipnotify]hidden\n");
    Con_PrintToBuffer("shown\n");
    pics.clear();
    Con_DrawConsole();
    EXPECT_EQ(pics.size(), 5u); // "shown", one row only

    // Under the menus the lines show only while the snapshot's player has the movement type 5.
    cls.keyCatchers = CATCH_UI;
    pics.clear();
    Con_DrawConsole();
    EXPECT_TRUE(pics.empty());
    cl.snap.ps.pm_type = 5;
    Con_DrawConsole();
    EXPECT_EQ(pics.size(), 5u);
    // The menus have to be off again, so that the empty result below comes from the elapsed time
    // and not from the key catcher.
    cl = {};
    cls.keyCatchers = 0;

    // The line was printed at 1000 and lasts 3 seconds; 4001 is one millisecond past that.
    cls.realTime = 4001;
    pics.clear();
    Con_DrawConsole();
    EXPECT_TRUE(pics.empty());
}

TEST_F(ScreenTest, DebugGraphWrapsNegativeSamples) {
    Cvar_Assign("graphheight", "32");
    // With a height of 32, -40 is raised by 32 twice and becomes a bar 24 high.
    SCR_DebugGraph(-40, 0);
    pics.clear();
    SCR_DrawDebugGraph();
    // One picture comes before the 640 columns, so index 1 is the newest sample, at the right
    // edge.
    ASSERT_EQ(pics.size(), 641u);
    EXPECT_EQ(pics[1].x, 639);
    EXPECT_EQ(pics[1].h, 24);
    EXPECT_EQ(pics[1].y, 480 - 24);

    Cvar_Assign("graphheight", "0");
    SCR_DrawDebugGraph(); // no division by zero
}

TEST_F(ScreenTest, RecordingIndicatorIsCentred) {
    cls.demoRecording = true;
    std::snprintf(cls.demoName, sizeof(cls.demoName), "mydemo");
    const fshandle_t file = FS_FOpenFileWrite("demos/mydemo.dm");
    std::string bytes(12 * 1024, 'd');
    FS_Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), file);
    cls.demoFile = file;
    SCR_DrawDemoRecording();
    FS_CloseHandle(file);
    const std::string text = "RECORDING mydemo: 12k";
    // The text is drawn in two passes of 19 glyphs each; the second half of the list is the pass
    // on top.
    std::vector<Pic> front(pics.begin() + static_cast<std::ptrdiff_t>(pics.size() / 2), pics.end());
    ASSERT_EQ(front.size(), text.size() - 2); // two blanks draw nothing
    // 21 characters of 8 pixels centred on 320 start at 320 - 84 = 236, and the last one sits at
    // 236 + 160 = 396.
    EXPECT_EQ(front.front().x, 320 - 4 * static_cast<float>(text.size()));
    EXPECT_EQ(front.back().x, 320 - 4 * static_cast<float>(text.size()) + 8 * static_cast<float>(text.size() - 1));
    EXPECT_EQ(front.front().colour[0], 1.0f);
    // The font sheet is 16 by 16 glyphs: "R" is 0x52, so column 2 and row 5, or 0.125 and 0.3125.
    EXPECT_FLOAT_EQ(front.front().s1, ('R' & 15) / 16.0f);
    EXPECT_FLOAT_EQ(front.front().t1, ('R' >> 4) / 16.0f);
}

TEST_F(ScreenTest, WideScreensClearToBlackBeforeTheMenus) {
    cls.state = CP_DISCONNECTED;
    cls.keyCatchers = CATCH_UI;
    cls.videoConfig.vidWidth = 1280;
    cls.videoConfig.vidHeight = 720;
    SCR_DrawScreenField(0);
    ASSERT_FALSE(pics.empty());
    // 1280x720 is wider than 4:3, so a black, opaque picture of the full width comes first;
    // 640x480 is exactly 4:3 and needs none.
    EXPECT_EQ(pics[0].w, 1280);
    EXPECT_EQ(pics[0].colour[0], 0.0f);
    EXPECT_EQ(pics[0].colour[3], 1.0f);

    pics.clear();
    cls.videoConfig.vidWidth = 640;
    cls.videoConfig.vidHeight = 480;
    SCR_DrawScreenField(0);
    EXPECT_TRUE(pics.empty());
}

TEST_F(ScreenTest, FieldCursorBlinksAndTracksScroll) {
    editField_t field{};
    field.widthInChars = 10;
    for (char c : std::string("abc")) {
        EditField_TypeChar(&field, c);
    }
    // At 0x100 the cursor is in its hidden phase and just the three letters are drawn; at 0x200 it
    // adds a fourth picture.
    cls.realTime = 0x100;
    EditField_DrawSmall(&field, 16, 100, 0, true);
    EXPECT_EQ(pics.size(), 3u);
    pics.clear();
    cls.realTime = 0x200;
    EditField_DrawSmall(&field, 16, 100, 0, true);
    ASSERT_EQ(pics.size(), 4u);
    EXPECT_EQ(pics.back().x, 16 + 3 * 8);

    // Scrolled: the first drawn character follows scroll, and the cursor keeps its place on screen.
    field.widthInChars = 2;
    field.scroll = 2;
    field.cursor = 3;
    pics.clear();
    EditField_DrawSmall(&field, 16, 100, 0, true);
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_FLOAT_EQ(pics[0].s1, ('c' & 15) / 16.0f);
    // The cursor's column counts from the scroll position: 3 - 2 = 1, so 8 pixels right of the
    // field's start.
    EXPECT_EQ(pics[1].x, 16 + 8);
}

TEST_F(ScreenTest, NarrowingMidLineKeepsWritingInsideTheRing) {
    Con_PrintToBuffer(std::string(70, 'a').c_str());
    EXPECT_EQ(con.x, 70);
    cls.videoConfig.vidWidth = 72; // 7 columns
    Con_CheckResize();
    // The write position of 70 lies outside a 7-column row, so the resize must pull it back before
    // the next character is stored.
    EXPECT_LT(con.x, con.linewidth);
    Con_PrintToBuffer("bcdefghij");
    EXPECT_EQ(line(con.current - 1), "bcdefgh");
    EXPECT_EQ(line(con.current), "ij");
    EXPECT_EQ(line(con.current - 2), "aaaaaaa");
}

TEST_F(ScreenTest, AVideoTooNarrowForAColumnGivesTheDefaultWidth) {
    for (const std::int32_t width : {0, 10, 15}) {
        // Zeroing the console makes the print itself choose the width, with no earlier size to
        // fall back on.
        con = {};
        cls.videoConfig.vidWidth = width;
        Con_PrintToBuffer("kept\n");
        EXPECT_EQ(con.linewidth, 78) << width;
        EXPECT_EQ(line(con.current - 1), "kept");
        Con_CheckResize();
        EXPECT_EQ(line(con.current - 1), "kept") << "a second look at the same width clears nothing";
    }
}
