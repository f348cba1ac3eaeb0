// Ambient sets: the sound beds of a level's places, faded from one set to the next.
#pragma once

#include <cstdint>

// ambient sets
void AS_Startup();
void AS_ReleaseAll();
// Builds the marked sets from a file's text (length bytes, not terminated).
void AS_ParseSetText(const char* text, std::int32_t length);
// The fade volume of a built set, 0..255, or -1.
int AS_FadeVolumeOf(const char* name);
