// Demos: the server messages a client received, written to "demos/<name>.dm_2004" and parsed again later as
// if the server sent them. A record is an int32 message sequence, an int32 length (1..49152) and the message
// after its channel header; two int32 -1 end the file. The first record is a game state built from what the
// client holds when recording starts.
#pragma once

#include "core/files/files.h"

#include <cstdint>

struct bitmsg_t;

// Playback's own state; cleared when playback ends. The client-game clock counts the timedemo frames (in cl).
struct clientDemo_t {
    std::int32_t playbackFile; // fshandle_t of the demo being played, 0 none
};
extern clientDemo_t clDemo;

// Registers "record", "stoprecord", "demo", "video" and "stopvideo".
void CL_RegisterDemoCommands();
// Appends one accepted server message; headerBytes is the channel header's length, which is not stored.
void CL_WriteDemoMessage(const bitmsg_t* msg, std::int32_t headerBytes);
// Reads and parses the next record; the end of the file (or a cut record) completes the demo.
void CL_ReadDemoMessage();
// The end of playback: the timedemo report, then the connection ends as "disconnect" ends it.
void CL_DemoCompleted();
// Runs and empties the nextdemo cvar.
void CL_NextDemo();
// "demo%i%i%i%i" of the four decimal digits of number (0..9999) into buffer (at least 9 characters).
void CL_DemoFilename(std::int32_t number, char* buffer, std::int32_t size);
// "stoprecord": writes the end marker and closes the file; also used when the connection or level ends.
void CL_StopRecord_f();
// "demo <name>": plays demos/<name>.dm_2004.
void CL_PlayDemo_f();
// Closes the demo being played (the end of the connection).
void CL_StopDemoPlayback();
// "video [name]": starts an AVI capture of the playing demo.
void CL_Video_f();
