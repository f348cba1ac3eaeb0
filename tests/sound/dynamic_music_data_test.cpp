// Dynamic-music descriptions: what a level's pieces, markers and exits load to, and the rules built on them.
#include "sound_fixture.h"

#include "core/memory/zone.h"
#include "sound/dynamic_music.h"

#include <cstring>
#include <string>

using namespace soundtest;

namespace {

// LF line ends, trailing blanks and a CR LF line: the cleaner takes them all.
const char* DMS_TEXT =
    "musicfiles\n{\n"
    "  calm\n  {\n    entry\n    {\n      start 0\n      middle 12.5   \n    }\n"
    "    exit\n    {\n      nextfile calm_out\n      time1 30\n    }\n  }\n"
    "  fight\n  {\n    entry\n    {\n      a 4\n      b 8\n      c 16\n    }\n"
    "    exit\n    {\n      nextfile fight_tr\n      nextmark middle\n      time 20\n      time2 40\n    }\r\n"
    "    exit\n    {\n      nextfile fight_end\n      time 60\n    }\n  }\n"
    "  big\n  {\n  }\n}\n"
    "levelmusic\n{\n"
    "  town\n  {\n    explore calm\n    action fight\n    useboss castle\n    death placeholder\n  }\n"
    "  castle\n  {\n    boss big\n  }\n"
    "  alias\n  {\n    uses town\n  }\n"
    "}\n";

// Writes a stub for each piece that the "town" and "castle" levels of the text lead to, including
// the transition files named by "nextfile". A load fails when one of them is missing, so a new
// piece in the text needs its file here too. The content is only "x": these tests need the files
// to exist, not to hold music.
class DmsTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        for (const char* file :
             {"music/town/calm.mp3", "music/town/fight.mp3", "music/town/calm_out.mp3", "music/town/fight_tr.mp3",
              "music/town/fight_end.mp3", "music/castle/big.mp3", "music/death_music.mp3"}) {
            env.writeGameFile(file, "x");
        }
    }
    // The length leaves out the terminating zero, so the loader must go by the count it is given.
    int Load(const char* level, const std::string& text) {
        return Dms_LoadText(level, text.data(), static_cast<std::int32_t>(text.size()));
    }
};

} // namespace

TEST_F(DmsTest, LevelLoadsItsPiecesBossFromUsebossAndPaths) {
    ASSERT_EQ(Load("town", DMS_TEXT), 1);
    EXPECT_EQ(Dms_TrackPath(MUSIC_EXPLORE), "music/town/calm.mp3");
    EXPECT_EQ(Dms_TrackPath(MUSIC_ACTION), "music/town/fight.mp3");
    // "town" has no boss line of its own. Its "useboss castle" leads to castle's "boss big", and
    // the path takes castle's folder along with the file.
    EXPECT_EQ(Dms_TrackPath(MUSIC_BOSS), "music/castle/big.mp3");
    // The death piece resolves to the shared file in the music folder although the pair names
    // "placeholder", for which no file is written.
    EXPECT_EQ(Dms_TrackPath(MUSIC_DEATH), "music/death_music.mp3");
    // Transitions are numbered by the order of a piece's exits: fight_end stands in the second
    // exit, so it is TR0 + 1. "calm" has a single exit, so its second transition has an empty
    // path.
    EXPECT_EQ(Dms_TrackPath(MUSIC_ACTION_TR0 + 1), "music/town/fight_end.mp3");
    EXPECT_EQ(Dms_TrackPath(MUSIC_EXPLORE_TR0), "music/town/calm_out.mp3");
    EXPECT_EQ(Dms_TrackPath(MUSIC_EXPLORE_TR0 + 1), "");
    EXPECT_EQ(Dms_TrackPath(MUSIC_SILENCE), "");
    ASSERT_EQ(Load("alias", DMS_TEXT), 1);
    EXPECT_EQ(Dms_DescribeLevel(), "alias -> town");
}

// A level with both a "boss" and a "useboss" pair takes the boss file and folder of the "useboss" level, in
// either order; its own boss file counts only alone.
TEST_F(DmsTest, UsebossWinsOverTheLevelsOwnBossInEitherOrder) {
    struct Row {
        const char* pairs;
        const char* path;
    } const rows[] = {
        {"    boss own\n    useboss castle\n", "music/castle/big.mp3"},
        {"    useboss castle\n    boss own\n", "music/castle/big.mp3"},
        {"    boss own\n", "music/keep/own.mp3"},
    };
    // "own" exists in both folders. A loader that joined the level's own boss file with castle's
    // folder would therefore load and be caught by its path, not hidden behind a failed load.
    for (const char* file : {"music/castle/own.mp3", "music/keep/own.mp3"}) {
        env.writeGameFile(file, "x");
    }
    for (const Row& row : rows) {
        const std::string text = "musicfiles\n{\n  big\n  {\n  }\n  own\n  {\n  }\n}\nlevelmusic\n{\n"
                                 "  castle\n  {\n    boss big\n  }\n  keep\n  {\n" +
                                 std::string(row.pairs) + "  }\n}\n";
        ASSERT_EQ(Load("keep", text), 1) << row.pairs;
        EXPECT_EQ(Dms_TrackPath(MUSIC_BOSS), row.path) << row.pairs;
        Load("castle", text); // the next row's load starts afresh
    }
}

TEST_F(DmsTest, UsesChainsEndAtTenAndBrokenDescriptionsFail) {
    std::string chain = "musicfiles\n{\n  calm\n  {\n    entry\n    {\n      s 0\n    }\n    exit\n    {\n"
                        "      nextfile calm_out\n    }\n  }\n}\nlevelmusic\n{\n";
    // Each level uses the next one and only l10 names a piece. From l1 the way is l1 to l2 up to
    // l9 to l10, nine steps; from l0 it is ten, one too many.
    for (int i = 0; i < 10; ++i) {
        chain += "  l" + std::to_string(i) + "\n  {\n    uses l" + std::to_string(i + 1) + "\n  }\n";
    }
    chain += "  l10\n  {\n    explore calm\n  }\n}\n";
    // The files lie in l10's folder, since the paths are built from the level that ends the chain
    // and not from the one asked for.
    env.writeGameFile("music/l10/calm.mp3", "x");
    env.writeGameFile("music/l10/calm_out.mp3", "x");
    EXPECT_EQ(Load("l1", chain), 1) << "nine uses";
    EXPECT_EQ(Load("l0", chain), 0) << "ten uses";

    std::string missingFile = DMS_TEXT;
    // Only the exit's "nextfile" is renamed, and no fight_gone.mp3 was written, so a single absent
    // transition fails the whole level.
    missingFile.replace(missingFile.find("fight_end"), 9, "fight_gone");
    EXPECT_EQ(Load("town", missingFile), 0);
    std::string badMarker = DMS_TEXT;
    // "nowhere" is not among the entry markers of "calm", the explore piece that fight's exit
    // would lead to.
    badMarker.replace(badMarker.find("nextmark middle"), 15, "nextmark nowhere");
    EXPECT_EQ(Load("town", badMarker), 0);
    EXPECT_EQ(Load("town", "musicfiles\n{\n"), 0) << "an unclosed group";
    // The load of l1 succeeded earlier in this test, so the empty path shows that old pieces are
    // dropped and do not survive a later failure.
    EXPECT_EQ(Dms_TrackPath(MUSIC_EXPLORE), "") << "a failed load leaves no pieces";
}

TEST_F(DmsTest, ExitsAreFoundWithinATolerance) {
    ASSERT_EQ(Load("town", DMS_TEXT), 1);
    // Fight's first exit has the times 20 and 40: 20.2 is close enough to 20, while 20.5 further
    // down is not.
    const dmsExitFound_t near = Dms_FindExitNear(20.2f, MUSIC_ACTION);
    ASSERT_TRUE(near.found);
    EXPECT_EQ(near.transition, MUSIC_ACTION_TR0);
    EXPECT_FLOAT_EQ(near.entryTime, 12.5f) << "explore's marker 'middle'";
    EXPECT_FALSE(Dms_FindExitNear(20.5f, MUSIC_ACTION).found);
    // 59.8 lies before the second exit's time of 60, so the tolerance reaches to both sides of an
    // exit.
    const dmsExitFound_t end = Dms_FindExitNear(59.8f, MUSIC_ACTION);
    ASSERT_TRUE(end.found);
    EXPECT_EQ(end.transition, MUSIC_ACTION_TR0) << "no next marker: the first transition";
    EXPECT_EQ(Dms_FindExitNear(30.0f, MUSIC_EXPLORE).transition, MUSIC_EXPLORE_TR0);
    // "big" is an empty group, so the boss piece has no exit to find at any time.
    EXPECT_FALSE(Dms_FindExitNear(30.0f, MUSIC_BOSS).found);
}

TEST_F(DmsTest, ChangeRulesAndEntryMarkers) {
    struct Row {
        int current, requested, allowed;
    } const rows[] = {
        {MUSIC_DEATH, MUSIC_ACTION, 0},   {MUSIC_ACTION, MUSIC_DEATH, 1},       {MUSIC_BOSS, MUSIC_EXPLORE, 0},
        {MUSIC_BOSS, MUSIC_SILENCE, 1},   {MUSIC_EXPLORE_TR0, MUSIC_ACTION, 1}, {MUSIC_ACTION_TR0, MUSIC_EXPLORE, 0},
        {MUSIC_ACTION, MUSIC_EXPLORE, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Dms_ChangeAllowed(row.current, row.requested), row.allowed) << row.current << " -> " << row.requested;
    }
    ASSERT_EQ(Load("town", DMS_TEXT), 1);
    // -1 is no marker of the piece, so the first pick cannot clash with it. From then on each pick
    // must differ from the one before, which the picker can only keep by remembering its last
    // choice. Comparing floats with == is fine here because 4, 8 and 16 are exact.
    float last = -1;
    for (int i = 0; i < 50; ++i) {
        const float picked = Dms_PickEntryMarker(MUSIC_ACTION);
        EXPECT_TRUE(picked == 4 || picked == 8 || picked == 16);
        EXPECT_NE(picked, last);
        last = picked;
    }
}

TEST_F(DmsTest, CleanerCutsLinesAndBlanks) {
    const std::string text = "a  \t\r\nb\n\n" + std::string(1500, 'x');
    char* clean = Dms_CleanText(text.data(), static_cast<std::int32_t>(text.size()));
    const std::string out = clean;
    // The cleaned text is a zone block that the caller must free; it is copied into a string
    // first.
    Z_Free(clean);
    EXPECT_EQ(out.substr(0, 4), "a\nb\n");
    // The search starts right after "a\nb\n". A kept empty line would put a line end at index 4;
    // finding the first one 1023 characters later shows both that the empty line is gone and that
    // the long line was cut.
    EXPECT_EQ(out.find('\n', 4), 4u + 1023u);
    // The texts that lengthen most: long lines cut every 1023 characters and a text without a last line end
    // (the sanitizers watch the block's end).
    for (const std::string& worst : {std::string(3069, 'x'), std::string(1023, 'x') + "\rx", std::string("\n\n\n")}) {
        char* cut = Dms_CleanText(worst.data(), static_cast<std::int32_t>(worst.size()));
        // The bound allows one added line end per 1023 characters and one at the end: 3069
        // characters may grow to 3069 + 3 + 1 = 3073, and three bare line ends to 4.
        EXPECT_LE(std::strlen(cut), worst.size() + worst.size() / 1023 + 1);
        Z_Free(cut);
    }
}
