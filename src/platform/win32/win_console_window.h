// The system console window: the log, an input line and the fatal-error banner. Main thread only.
#pragma once

// Creates the window (from the entry, before anything prints); without it the program runs blind.
void Sys_OpenConsoleWindow();
// Destroys the window and its font and brushes; later calls do nothing.
void Sys_CloseConsoleWindow();
// Appends text to the log as it stands (line breaks and colour codes converted); nothing without a window.
void Sys_ConsoleWindowAppend(const char* text);
// Replaces the input line by a blinking banner with the first 79 characters of text; once only.
void Sys_ShowErrorBanner(const char* text);
// True while the window exists.
bool Sys_ConsoleWindowExists();
