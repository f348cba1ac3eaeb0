// What every entry point does once it holds the command line: start the engine and run it for ever.
#pragma once

// Connects the subsystems, starts the engine with the command line (cut to 1023 characters), tests memory,
// starts the network, hides the system console
// unless `dedicated` or `viewlog` is set, then runs frames until the engine quits; never returns.
[[noreturn]] void Sys_RunEngine(const char* commandLine);
// Called once start-up is complete, before the first frame: the program itself does nothing there; a test
// build of it adds its own commands.
void App_ProgramStarted();
