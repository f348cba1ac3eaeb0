// What the parts of the common core share among themselves.
#pragma once

// Closes the console log and sets the integer of `logfile` to 0 so that nothing reopens it.
void Com_CloseLog();
// The start-up line table (pointers into the command line); for tests of the splitter.
int Com_StartupLineCount();
const char* Com_StartupLine(int index);
// The frame loop's state as at program start (the last frame time and the frame counter at 0).
void Com_ResetFrameState();
