// Dynamic music's level descriptions (sound-system private).
#pragma once

#include <cstdint>
#include <string>

// A music state, also the index of its music track.
enum musicstate_t : std::int32_t {
    MUSIC_EXPLORE = 0,
    MUSIC_ACTION = 1,
    MUSIC_BOSS = 2,
    MUSIC_DEATH = 3,
    MUSIC_ACTION_TR0 = 4,  // .. 7: the transition of action exit 0..3
    MUSIC_EXPLORE_TR0 = 8, // .. 11: of explore exit 0..3
    MUSIC_EXPLICIT = 12,   // the non-dynamic track
    MUSIC_SILENCE = 13,
    MUSIC_FADE = 14, // the fade-out copy
};

// The text with every line cut to 1023 characters, trailing blanks removed and one "\n" each (CR LF, CR or
// LF ends a line); a TAG_TEMP_WORKSPACE block.
char* Dms_CleanText(const char* text, std::int32_t length);
// Loads a level's pieces from the description text; 1 when it and every file it names are usable.
int Dms_LoadText(const char* level, const char* text, std::int32_t length);
// Dms_LoadText from "ext_data/dms.dat" (kept while the same level is asked for again).
int Dms_Load(const char* level);
// 1 when the level (any folder, any case) has both an explore and an action piece.
int Dms_IsLevelDynamic(const char* name);
// The file of a piece or transition state of the loaded level; "" when it has none.
std::string Dms_TrackPath(int state);
// "requested -> used" when "uses" led elsewhere, else the level used.
std::string Dms_DescribeLevel();
// Whether the playing state may give way to the requested one now.
int Dms_ChangeAllowed(int current, int requested);

struct dmsExitFound_t {
    bool found;
    int transition;  // the transition state to play
    float entryTime; // where explore starts afterwards, in seconds
};
// An exit of the explore or action piece within 0.3 s of the play position (seconds).
dmsExitFound_t Dms_FindExitNear(float position, int pieceState);
// The time of an entry marker of the piece, never the same twice in a row when it has several.
float Dms_PickEntryMarker(int pieceState);
