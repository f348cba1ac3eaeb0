// One frame of the whole program: wait for the frame's time by draining events, run the server, then the client.
#include "core/common/common.h"
#include "core/common/common_private.h"
#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/common/mathlib.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"

#include <algorithm>

namespace {
struct FrameState {
    std::int32_t lastFrameTime; // ms; never after commonFrameTime
    std::int32_t frameCount;
    bool quitRequested; // Com_RequestQuit: the frame leaves through the normal exit
};
FrameState frame;

// Clock differences stay right when the millisecond counter wraps.
std::int32_t elapsed(std::int32_t later, std::int32_t earlier) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}

std::int32_t minimumFrameMsec() {
    const std::int32_t maxfps = Cvar_IntegerOf("com_maxfps");
    if (Cvar_IntegerOf("dedicated") != 0 || maxfps <= 0 || Cvar_IntegerOf("timedemo") != 0) {
        return 1;
    }
    return 1000 / maxfps;
}

// Spins on the event loop, which pumps the platform's messages and sockets, until the frame's time has come.
std::int32_t waitForFrame() {
    const std::int32_t minimum = minimumFrameMsec();
    std::int32_t now = 0;
    do {
        now = Com_EventLoop();
        commonFrameTime = now;
        if (elapsed(now, frame.lastFrameTime) < 0) {
            frame.lastFrameTime = now;
        }
    } while (elapsed(now, frame.lastFrameTime) < minimum);
    return now;
}

// Quitting waits for the frame's own level, where no module or command is on the stack, and never for the
// command buffer, which a `wait` can hold for ever: what was queued before the quit runs first, as far as the
// buffer runs in this frame.
void quitIfRequested() {
    if (frame.quitRequested) {
        Com_ShutdownAndQuit();
    }
}

void applyDedicatedChange() {
    configVar_t* dedicated = Cvar_Lookup("dedicated");
    if (dedicated == nullptr || !dedicated->modified) {
        return;
    }
    // Registering again applies the latched value.
    dedicated = Cvar_Get("dedicated", "0", 0);
    dedicated->modified = 0;
    if (dedicated->integer != 0) {
        coreHooks.clientShutdown();
        coreHooks.showConsole(1, true);
    } else {
        coreHooks.clientInit();
        coreHooks.showConsole(Cvar_IntegerOf("viewlog"), false);
        coreHooks.clientStartSubsystems();
    }
}

void runFrame() {
    if (Com_FullyInitialised() && (cvar_changedFlags & CVAR_ARCHIVE)) {
        cvar_changedFlags &= ~CVAR_ARCHIVE;
        Com_SaveConfigFile("vuruvo.cfg");
    }
    if (configVar_t* viewlog = Cvar_Lookup("viewlog"); viewlog != nullptr && viewlog->modified) {
        if (Cvar_NumberOf("dedicated") == 0.0f) {
            coreHooks.showConsole(viewlog->integer, false);
        }
        viewlog->modified = 0;
    }
    const bool speeds = Cvar_IntegerOf("com_speeds") != 0;
    std::int32_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    if (speeds) {
        t0 = coreHooks.timeMsec();
    }

    // The first frame counts from the end of start-up, not from the clock's zero, which would hand the server
    // seconds of game time at once.
    if (frame.frameCount == 0) {
        frame.lastFrameTime = commonFrameTime;
    }
    const std::int32_t now = waitForFrame();
    Cbuf_RunPending();
    quitIfRequested();
    std::int32_t msec = elapsed(now, frame.lastFrameTime);
    frame.lastFrameTime = now;
    msec = Com_AdjustFrameMsec(msec);

    if (speeds) {
        t1 = coreHooks.timeMsec();
    }
    coreHooks.serverFrame(msec);
    applyDedicatedChange();

    if (Cvar_IntegerOf("dedicated") == 0) {
        if (speeds) {
            t2 = coreHooks.timeMsec();
        }
        Com_EventLoop();
        Cbuf_RunPending();
        quitIfRequested();
        if (speeds) {
            t3 = coreHooks.timeMsec();
        }
        coreHooks.clientFrame(msec);
        if (speeds) {
            t4 = coreHooks.timeMsec();
        }
    }

    if (speeds) {
        const FrameTimings& timings = com_frameTimings;
        Com_Print("frame:%i all:%3i sv:%3i ev:%3i cl:%3i gm:%3i rf:%3i bk:%3i\n", frame.frameCount, t4 - t1,
                  t2 - t1 - timings.gameMsec, (t1 - t0) + (t3 - t2),
                  t4 - t3 - (timings.frontEndMsec + timings.backEndMsec), timings.gameMsec, timings.frontEndMsec,
                  timings.backEndMsec);
    }
    if (Cvar_IntegerOf("com_showtrace") != 0) {
        std::int32_t counters[4] = {};
        coreHooks.takeTraceCounters(counters);
        Com_Print("%4i traces  (%ib %ip) %4i points\n", counters[0], counters[1], counters[2], counters[3]);
    }
    ++frame.frameCount;
}
} // namespace

void Com_RunFrame() {
    try {
        runFrame();
    } catch (const ErrorUnwind& error) {
        Com_Print("%s", error.text);
    }
}

void Com_RequestQuit() {
    frame.quitRequested = true;
}

bool Com_QuitRequested() {
    return frame.quitRequested;
}

bool Com_IsQuitLine(const char* text) {
    static constexpr const char* quit[] = {"quit"};
    return Cmd_LineRunsOneOf(text, quit);
}

void Com_ResetFrameState() {
    frame = FrameState{};
}

std::int32_t Com_FrameCount() {
    return frame.frameCount;
}

std::int32_t Com_AdjustFrameMsec(std::int32_t msec) {
    const float timescale = Cvar_NumberOf("timescale");
    std::int32_t result = msec;
    if (const std::int32_t fixed = Cvar_IntegerOf("fixedtime"); fixed != 0) {
        result = fixed;
    } else if (timescale != 0.0f) {
        result = Math_TruncateToInt(static_cast<float>(msec) * timescale);
    } else if (Cvar_IntegerOf("com_cameraMode") != 0) {
        result = 0;
    }
    if (result < 1 && timescale != 0.0f) {
        result = 1;
    }
    const bool serverRunning = Cvar_IntegerOf("sv_running") != 0;
    if (Cvar_IntegerOf("dedicated") != 0) {
        if (serverRunning && result > 500) {
            Com_Print("Hitch warning: %i msec frame time\n", result);
        }
        return std::min(result, 5000);
    }
    return std::min(result, serverRunning ? 200 : 5000);
}
