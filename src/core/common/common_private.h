// What the parts of the common core share among themselves.
#pragma once

#include "core/files/files.h"

#include <cstdint>

// Closes the console log and sets the integer of `logfile` to 0 so that nothing reopens it.
void Com_CloseLog();
// The start-up line table (pointers into the command line); for tests of the splitter.
int Com_StartupLineCount();
const char* Com_StartupLine(int index);
// The frame loop's state as at program start (the last frame time and the frame counter at 0).
void Com_ResetFrameState();
// A new, empty file under the home game folder, open for appending. The log and the journal are most wanted
// after a crash, so they are written in place, not aside to replace the old file only when they close.
fshandle_t Com_CreateInPlace(const char* name);
// The journal's state as at program start: off, no files.
void Com_ResetJournalState();
// Closes the journal data file, which outlives file-system restarts and is closed only when the program quits.
void Com_CloseJournalData();
