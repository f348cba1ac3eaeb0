// Start-up in its fixed order, the start-up lines of the command line, the configuration file, and quitting.
#include "core/common/common.h"
#include "core/common/common_private.h"
#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

std::int32_t commonFrameTime;
FrameTimings com_frameTimings;

namespace {
constexpr char VERSION_PRODUCT[] = "VURUVO VANT V1.03";
constexpr char VERSION_PLATFORM[] = "win_msvc-x86";
constexpr char VERSION_DATE[] = __DATE__;

struct StartupState {
    // Pointers into the caller's command line, which Com_SplitCommandLine cuts up in place; that
    // buffer has to stay alive and writable as long as the lines are used.
    char* lines[MAX_STARTUP_LINES];
    int lineCount;
    // Turns true only after both start-up stages have returned without an error.
    bool fullyInitialised;
    bool safeStart; // a "safe" or "cvar_restart" line was found
};
StartupState startup;

struct CoreVariable {
    const char* name;
    const char* defaultValue;
    std::int32_t flags;
};

// Registered after `dedicated`, in this order.
constexpr CoreVariable coreVariables[] = {
    {"com_maxfps", "125", CVAR_ARCHIVE},
    {"com_blood", "1", CVAR_ARCHIVE},
    {"developer", "1", CVAR_TRANSIENT},
    {"vmdebug", "1", CVAR_TRANSIENT},
    {"logfile", "2", CVAR_TRANSIENT},
    {"timescale", "1", CVAR_CHEAT_PROTECTED | CVAR_IN_SYSTEMINFO},
    {"fixedtime", "0", CVAR_CHEAT_PROTECTED},
    {"com_showtrace", "0", CVAR_CHEAT_PROTECTED},
    {"com_terrainPhysics", "1", CVAR_CHEAT_PROTECTED},
    {"com_dropsim", "0", CVAR_CHEAT_PROTECTED},
    {"viewlog", "0", 0},
    {"com_speeds", "0", 0},
    {"timedemo", "0", 0},
    {"com_cameraMode", "0", CVAR_CHEAT_PROTECTED},
    {"com_optvehtrace", "0", 0},
    {"cl_paused", "0", CVAR_ROM},
    {"sv_paused", "0", CVAR_ROM},
    {"sv_running", "0", CVAR_ROM},
    {"cl_running", "0", CVAR_ROM},
    {"com_buildScript", "0", 0},
    {"RMG", "0", 0},
    {"RMG_seed", "0", 0},
    {"RMG_time", "day", 0},
    {"RMG_soundset", "", 0},
    {"RMG_textseed", "0", CVAR_ARCHIVE | CVAR_IN_SYSTEMINFO},
    {"RMG_map", "small", CVAR_ARCHIVE | CVAR_IN_SYSTEMINFO},
    {"RMG_timefile", "day", CVAR_ARCHIVE},
    {"RMG_terrain", "grassyhills", CVAR_ARCHIVE},
    {"RMG_sky", "", CVAR_IN_SYSTEMINFO},
    {"RMG_fog", "", CVAR_IN_SYSTEMINFO},
    {"RMG_weather", "", CVAR_CHEAT_PROTECTED | CVAR_IN_SERVERINFO | CVAR_IN_SYSTEMINFO},
    {"RMG_instances", "colombia", CVAR_IN_SYSTEMINFO},
    {"RMG_miscents", "deciduous", 0},
    {"RMG_music", "music/dm_kam1", 0},
    {"RMG_mission", "ctf", CVAR_IN_SYSTEMINFO},
    {"RMG_course", "standard", CVAR_IN_SYSTEMINFO},
    {"RMG_distancecull", "5000", CVAR_CHEAT_PROTECTED},
    {"com_introplayed", "0", CVAR_ARCHIVE},
};

// Appends the extension when the last path component has no '.'.
void addDefaultExtension(char* path, int size, const char* extension) {
    // Only the last component counts, so a dot in a directory name does not pass for an extension:
    // "a.b/c" becomes "a.b/c.cfg", while "c.txt" stays as it is.
    const char* last = std::strrchr(path, '/');
    if (std::strchr(last != nullptr ? last : path, '.') == nullptr) {
        Jx_strcat(path, size, extension);
    }
}

bool developerOn() {
    return Cvar_IntegerOf("developer") != 0;
}

void errorCommand() {
    // Checked again at run time, since developer may have been switched off after the command was
    // registered.
    if (!developerOn()) {
        return;
    }
    if (Cmd_ArgCount() > 1) {
        Com_RaiseError(ERRLVL_DROP, "Testing drop error");
    }
    Com_RaiseError(ERRLVL_FATAL, "Testing fatal error");
}

void crashCommand() {
    if (developerOn()) {
        std::abort();
    }
}

void freezeCommand() {
    if (!developerOn()) {
        return;
    }
    if (Cmd_ArgCount() != 2) {
        Com_Print("freeze <seconds>\n");
        return;
    }
    // Fractions work: 1.5 gives 1500 ms. Text that is no number reads as 0, so the loop ends at
    // once.
    const double msec = std::strtod(Cmd_ArgAt(1), nullptr) * 1000.0;
    const std::int32_t start = Com_EventClock();
    // Busy wait. The unsigned subtraction keeps the elapsed time right when the clock wraps from
    // its largest to its smallest value.
    while (static_cast<std::int32_t>(static_cast<std::uint32_t>(Com_EventClock()) - static_cast<std::uint32_t>(start)) <
           msec) {
    }
}

void quitCommand() {
    Com_ShutdownAndQuit();
}

void changeVectorsCommand() {}

void writeConfigCommand() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("Usage: writeconfig <filename>\n");
        return;
    }
    char name[MAX_JXPATH];
    Jx_strncpyz(name, Cmd_ArgAt(1), sizeof(name));
    addDefaultExtension(name, sizeof(name), ".cfg");
    Com_Print("Writing %s.\n", name);
    Com_SaveConfigFile(name);
}

void registerVariables() {
    const configVar_t* dedicated = Cvar_Get("dedicated", "0", CVAR_APPLY_ON_RESTART);
    coreHooks.hunkStartupClear();
    // Registering the start-up variables is no change of the user's to save.
    cvar_changedFlags &= ~CVAR_ARCHIVE;

    for (const CoreVariable& variable : coreVariables) {
        Cvar_Get(variable.name, variable.defaultValue, variable.flags);
    }
    // Has to follow the loop, which registers viewlog. A dedicated server ends up with 1 here even
    // if the user asked for 0.
    if (dedicated->integer != 0 && Cvar_IntegerOf("viewlog") == 0) {
        Cvar_Assign("viewlog", "1");
    }
}

void registerCommands() {
    if (developerOn()) {
        Cmd_AddCommand("error", errorCommand);
        Cmd_AddCommand("crash", crashCommand);
        Cmd_AddCommand("freeze", freezeCommand);
    }
    Cmd_AddCommand("quit", quitCommand);
    Cmd_AddCommand("changeVectors", changeVectorsCommand);
    Cmd_AddCommand("writeconfig", writeConfigCommand);
    char version[128];
    Com_sprintf(version, sizeof(version), "%s %s %s", VERSION_PRODUCT, VERSION_PLATFORM, VERSION_DATE);
    Cvar_Get("version", version, CVAR_ROM | CVAR_IN_SERVERINFO);
}

void startCore(char* commandLine) {
    Com_ClearPushedEvents();
    Cvar_Setup();
    Com_SplitCommandLine(commandLine);
    Cbuf_Setup();
    coreHooks.zoneSetup();
    Cmd_Setup();

    // First full pass, ahead of the file system's start, so what runs from here on sees the
    // command line's values.
    Com_ApplyStartupSets(nullptr);
    coreHooks.setRandomSeed(coreHooks.rawTimeMsec());
    Com_ApplyStartupSets("developer");

    coreHooks.registerBindCommands();
    coreHooks.fsFirstInit();
    Com_OpenJournal();

    Cbuf_AddText("exec vuruvo_default.cfg\n");
    // A safe start leaves out only this file; the default and autoexec files are still queued.
    if (!Com_SafeStartRequested()) {
        Cbuf_AddText("exec vuruvo.cfg\n");
    }
    Cbuf_AddText("exec autoexec.cfg\n");
    // Runs the queued files now. Were they left in the buffer, they would execute after the pass
    // below and override the command line.
    Cbuf_RunPending();
    // Command-line values win over the configuration files.
    Com_ApplyStartupSets(nullptr);
    // That must not revive a journal mode whose files failed to open: readers of `journal` would wait on them.
    if (Com_JournalMode() == 0 && Cvar_IntegerOf("journal") != 0) {
        Cvar_Assign("journal", "0");
    }

    registerVariables();
    // Needs registerVariables first, because the value of developer decides which commands are
    // added.
    registerCommands();
}

void startSubsystems() {
    coreHooks.stringPackagesInit();
    coreHooks.platformInit();
    // Keeps the low 16 bits, so the value lies in 0..65535: a clock of 70000 passes 4464.
    coreHooks.netchanStartup(Com_EventClock() & 0xffff);
    coreHooks.vmStartup();
    coreHooks.serverInit();

    // registerVariables has created this one, so the lookup is used unchecked. Clearing modified
    // makes later changes stand out from those of start-up.
    configVar_t* dedicated = Cvar_Lookup("dedicated");
    dedicated->modified = 0;
    if (dedicated->integer == 0) {
        coreHooks.clientInit();
        coreHooks.showConsole(Cvar_IntegerOf("viewlog"), false);
    }
    commonFrameTime = Com_EventClock();

    // The queueing call must stay on the left of &&: it queues the lines as a side effect, and a
    // dedicated server needs that too. The opening film is queued only on a client whose command
    // line held nothing but set lines.
    if (!Com_QueueStartupCommands() && dedicated->integer == 0) {
        Cbuf_AddText("cinematic openinglogos.roq\n");
    }
    Cvar_Assign("r_uiFullScreen", "1");
    coreHooks.clientStartSubsystems();
    Cvar_Assign("ui_singlePlayerActive", "0");
}
} // namespace

// An ErrorUnwind from either stage becomes a fatal system error, and fullyInitialised then stays
// false, so Com_FullyInitialised does not report a half-started program as ready.
void Com_Startup(char* commandLine) {
    Com_Print("%s %s %s\n", VERSION_PRODUCT, VERSION_PLATFORM, VERSION_DATE);
    startup.fullyInitialised = false;
    startup.safeStart = false;
    Com_ResetFrameState();
    Com_ResetJournalState();
    try {
        startCore(commandLine);
        startSubsystems();
        startup.fullyInitialised = true;
        Com_Print("--- Common Initialization Complete ---\n");
    } catch (const ErrorUnwind& error) {
        Sys_FatalError("Error during initialization: %s", error.text);
    }
}

bool Com_FullyInitialised() {
    return startup.fullyInitialised;
}

void Com_SplitCommandLine(char* commandLine) {
    startup.lineCount = 0;
    startup.safeStart = false;
    if (commandLine == nullptr) {
        return;
    }
    startup.lines[startup.lineCount++] = commandLine;
    // When the table is full the scan stops, and the last line keeps its remaining separators.
    for (char* p = commandLine; *p != '\0' && startup.lineCount < MAX_STARTUP_LINES; ++p) {
        if (*p == '+' || *p == '\n') {
            *p = '\0';
            startup.lines[startup.lineCount++] = p + 1;
        }
    }
}

int Com_StartupLineCount() {
    return startup.lineCount;
}

const char* Com_StartupLine(int index) {
    return index >= 0 && index < startup.lineCount ? startup.lines[index] : nullptr;
}

// Applies the set lines, or with a name only those for that variable. The lines are not used up:
// startCore makes three passes, and each sets the values afresh. Splitting a line replaces the
// arguments that Cmd_ArgAt returns.
void Com_ApplyStartupSets(const char* name) {
    for (int i = 0; i < startup.lineCount; ++i) {
        Cmd_SplitLine(startup.lines[i]);
        if (Cmd_ArgCount() < 2 || std::strcmp(Cmd_ArgAt(0), "set") != 0 ||
            (name != nullptr && std::strcmp(Cmd_ArgAt(1), name) != 0)) {
            continue;
        }
        // Only a variable that no code has registered yet counts as the user's own: one that code holds keeps
        // its flags, so that unset and cvar_restart cannot pull it away and a server cannot overwrite it.
        const configVar_t* before = Cvar_Lookup(Cmd_ArgAt(1));
        // A variable created by an earlier pass already carries the flag, so a repeat still counts
        // it as the user's.
        const bool usersOwn = before == nullptr || (before->flags & CVAR_USER_MADE);
        configVar_t* var = Cvar_AssignCore(Cmd_ArgAt(1), Cmd_ArgAt(2), true);
        if (var != nullptr && usersOwn) {
            var->flags |= CVAR_USER_MADE;
        }
    }
}

bool Com_SafeStartRequested() {
    // The line is blanked when found, so later askers (a file-system restart) get the remembered answer.
    if (startup.safeStart) {
        return true;
    }
    for (int i = 0; i < startup.lineCount; ++i) {
        Cmd_SplitLine(startup.lines[i]);
        if (Str_ICompare(Cmd_ArgAt(0), "safe") == 0 || Str_ICompare(Cmd_ArgAt(0), "cvar_restart") == 0) {
            // Com_QueueStartupCommands skips empty lines, so the word is not executed as a command
            // later.
            startup.lines[i][0] = '\0';
            startup.safeStart = true;
            return true;
        }
    }
    return false;
}

// Set lines are queued as well but do not count as added, so "+set a 1" alone returns false and
// "+map b" returns true.
bool Com_QueueStartupCommands() {
    bool added = false;
    for (int i = 0; i < startup.lineCount; ++i) {
        const char* line = startup.lines[i];
        if (line[0] == '\0') {
            continue;
        }
        // Compares just three characters, ignoring case, so "seta" lines also count as settings.
        if (Str_ICompareN(line, "set", 3) != 0) {
            added = true;
        }
        Cbuf_AddText(line);
        Cbuf_AddText("\n");
    }
    return added;
}

void Com_SaveConfigFile(const char* path) {
    const fshandle_t handle = FS_FOpenFileReplace(path);
    if (handle == 0) {
        Com_Print("Couldn't write %s.\n", path);
        return;
    }
    static constexpr char header[] = "// generated by tessaruk, do not modify\n";
    // The size minus one leaves the terminating zero out of the file.
    FS_Write(header, sizeof(header) - 1, handle);
    coreHooks.saveBindings(handle);
    Cvar_SaveArchived(handle);
    FS_CloseHandle(handle);
}

void Com_Teardown() {
    coreHooks.releaseWorld();
    Com_CloseLog();
    Com_CloseJournal();
}

void Com_ShutdownAndQuit() {
    // After a fatal error the server and client are already down.
    if (!Com_ErrorInProgress()) {
        coreHooks.serverStop("Server quit\n");
        coreHooks.clientShutdown();
        // Comes before fsTeardown, because Com_CloseLog closes its handle only while the file
        // system is ready.
        Com_Teardown();
        // Quitting closes every file; the journal data file is the one that file-system restarts keep open.
        Com_CloseJournalData();
        coreHooks.fsTeardown();
    }
    coreHooks.shutdownAndExit();
    // The platform's exit never returns; should a replacement do so, the program still ends here.
    std::exit(0);
}

// Returns the C library's time and, if local is given, fills in its broken-down fields with the
// conventions of std::tm: months from 0, years from 1900. If the conversion fails, the fields are
// zeroed but the return value still holds.
std::int64_t Com_WallClock(wallTime_t* local) {
    const std::time_t now = std::time(nullptr);
    if (local != nullptr) {
        std::tm fields{};
        if (!Sys_LocalTime(now, &fields)) {
            *local = wallTime_t{};
            return static_cast<std::int64_t>(now);
        }
        *local = wallTime_t{fields.tm_sec,  fields.tm_min,  fields.tm_hour, fields.tm_mday, fields.tm_mon,
                            fields.tm_year, fields.tm_wday, fields.tm_yday, fields.tm_isdst};
    }
    return static_cast<std::int64_t>(now);
}
