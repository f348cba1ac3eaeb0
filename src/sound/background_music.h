// Background music: the tracks that the "music" command and the level start, and the music frame.
#pragma once

// 1 when the file opens for reading through the file system (closed at once).
int S_FileExists(const char* name);

// music
// Once a sound frame: explicit music streams track 12; dynamic music runs its player.
void S_MusicFrame();
void S_FreeMusicTracks();
void S_MusicCmd();
// The loop file of the music that plays, or "".
const char* S_BackgroundLoopName();
