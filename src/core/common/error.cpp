// Raising an error: how much of the program stops, and whether it unwinds to the frame or ends the process.
#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cvar.h"
#include "platform/sys.h"

#include <cstring>

namespace {
struct ErrorState {
    char text[MAX_PRINT_MSG]; // the latest error
    bool inProgress;          // set while an error is handled; stays set on the fatal path
    std::int32_t lastTime;    // ms, engine clock
    std::int32_t rapidCount;
};
ErrorState errors;

constexpr std::int32_t RAPID_ERROR_MSEC = 100;
constexpr std::int32_t MAX_RAPID_ERRORS = 3;

// A capture left on by the command that failed would swallow everything printed after it.
void endCapture() {
    Com_StopCapture();
}
} // namespace

bool Com_ErrorInProgress() {
    return errors.inProgress;
}

const char* Com_LastErrorText() {
    return errors.text;
}

void Com_RaiseError(errorLevel_t level, const char* format, ...) {
    // Formatted first: clearing the pure lists may restart the file system, which can overwrite the arguments.
    char text[MAX_PRINT_MSG];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);

    if (const configVar_t* buildScript = Cvar_Lookup("com_buildScript"); buildScript && buildScript->integer) {
        level = ERRLVL_FATAL;
    }
    coreHooks.fsClearServerPacks();

    const std::int32_t now = coreHooks.timeMsec();
    if (static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(errors.lastTime)) <
        RAPID_ERROR_MSEC) {
        if (++errors.rapidCount > MAX_RAPID_ERRORS) {
            level = ERRLVL_FATAL;
        }
    } else {
        errors.rapidCount = 0;
    }
    errors.lastTime = now;

    if (errors.inProgress) {
        Sys_FatalError("recursive error after: %s", errors.text);
    }
    errors.inProgress = true;
    std::memcpy(errors.text, text, sizeof(text));

    if (level != ERRLVL_DISCONNECT) {
        Cvar_Get("com_errorMessage", "", CVAR_ROM);
        Cvar_Assign("com_errorMessage", errors.text);
    }

    if (level == ERRLVL_SERVER_DISCONNECT) {
        coreHooks.clientDropConnection(1);
        coreHooks.clientClearLevelMemory();
        errors.inProgress = false;
        endCapture();
        throw ErrorUnwind{"DISCONNECTED\n"};
    }
    if (level == ERRLVL_DROP || level == ERRLVL_DISCONNECT) {
        Com_Print("********************\nERROR: %s\n********************\n", errors.text);
        coreHooks.serverStop(Str_FormatTemp("Server crashed: %s\n", errors.text));
        coreHooks.clientDropConnection(1);
        coreHooks.clientClearLevelMemory();
        errors.inProgress = false;
        endCapture();
        throw ErrorUnwind{"DROPPED\n"};
    }

    endCapture();
    coreHooks.clientShutdown();
    coreHooks.serverStop(Str_FormatTemp("Server fatal crashed: %s\n", errors.text));
    Com_Teardown();
    Sys_FatalError("%s", errors.text);
}
