// One frame of the screen and the engine's own 2D drawing.
#include "client/screen.h"
#include "client/cinematic.h"

#include "client/cgame.h"
#include "client/client.h"
#include "client/console.h"

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/vm/vm.h"
#include "sound/sound.h"

#include <algorithm>
#include <cstring>

// Red, green, blue, alpha, indexed by the low three bits of a colour code's character: '1' is red,
// '7' is white, and '8' wraps to black.
const float colorTable[8][4] = {
    {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1},
};

namespace {

// The character sheet is 16 by 16 cells; this is one cell's edge in texture coordinates.
constexpr float CELL = 1.0f / 16.0f;

struct graphSample_t {
    float value;
    std::int32_t colour;
};

struct screenState_t {
    bool initialized = false;
    // How many SCR_UpdateScreen calls are under way, one inside another.
    std::int32_t nesting = 0;
    graphSample_t graph[DEBUG_GRAPH_SAMPLES] = {};
    // Counts every sample ever added; its low bits give the next slot to write in graph.
    std::int32_t graphCounter = 0;
    // These pointers are null until SCR_Init, and the drawing functions read them without a check.
    configVar_t* timegraph = nullptr;
    configVar_t* debuggraph = nullptr;
    configVar_t* graphheight = nullptr;
    configVar_t* graphscale = nullptr;
    configVar_t* graphshift = nullptr;
};
screenState_t screen;

// A caret at the end of the text is not a code, so callers that skip two characters cannot step
// over the terminator. In "^^1" the first caret is an ordinary character and "^1" is then read as
// a code.
bool IsColourCode(const char* text) {
    return text[0] == '^' && text[1] != '\0' && text[1] != '^';
}

// An adjustment of 0 would shrink characters to nothing, so it counts as no scaling.
float Adjust(float value) {
    return value == 0.0f ? 1.0f : value;
}

// The low four bits of ch pick the column and the rest the row: 'A' (65) is column 1, row 4, at s
// = 0.0625 and t = 0.25. ch must be 0..255 to stay on the sheet. cellWidth lets a caller take only
// the left part of a cell.
void DrawCell(float x, float y, float w, float h, std::int32_t ch, float cellWidth) {
    const float s = static_cast<float>(ch & 15) * CELL;
    const float t = static_cast<float>(ch >> 4) * CELL;
    re.drawStretchPic(x, y, w, h, s, t, s + cellWidth, t + CELL, cls.charSetShader);
}

// Alpha comes from the caller, not the table, so text that is fading keeps its fade when a code
// changes its colour. The code must be 0..7.
void SetColourWithAlpha(std::int32_t code, float alpha) {
    const float colour[4] = {colorTable[code][0], colorTable[code][1], colorTable[code][2], alpha};
    re.setColor(colour);
}

// Answers 0 without a UI module, so callers can ask without testing for one.
std::int32_t UiCall(std::int32_t command, std::int32_t argument = 0) {
    return cls.uiVm != nullptr ? static_cast<std::int32_t>(VM_Call(cls.uiVm, command, argument)) : 0;
}

void DrawClientGameView(std::int32_t stereoFrame) {
    CL_DrawCGameView(stereoFrame);
}

void DrawPhase(std::int32_t stereoFrame) {
    switch (cls.state) {
    case CP_DISCONNECTED:
        S_HaltAllSounds();
        UiCall(UIC_SHOW_MENU, 1);
        break;
    case CP_REQUESTING_CHALLENGE:
    case CP_SENDING_CONNECT:
    case CP_CONNECTED:
        UiCall(UIC_DRAW, cls.realTime);
        UiCall(UIC_DRAW_LOADING, 0);
        break;
    case CP_LOADING:
    case CP_AWAITING_SNAPSHOT:
        // The game view comes first so that the UI's loading screen is drawn over it.
        DrawClientGameView(stereoFrame);
        UiCall(UIC_DRAW, cls.realTime);
        UiCall(UIC_DRAW_LOADING, 1);
        break;
    case CP_IN_GAME:
        DrawClientGameView(stereoFrame);
        SCR_DrawDemoRecording();
        break;
    case CP_CINEMATIC: SCR_DrawCinematic(); break;
    default: Com_RaiseError(ERRLVL_FATAL, "SCR_DrawScreenField: bad cls.state");
    }
}

} // namespace

void SCR_Init() {
    screen.timegraph = Cvar_Get("timegraph", "0", CVAR_CHEAT_PROTECTED);
    screen.debuggraph = Cvar_Get("debuggraph", "0", CVAR_CHEAT_PROTECTED);
    screen.graphheight = Cvar_Get("graphheight", "32", CVAR_CHEAT_PROTECTED);
    screen.graphscale = Cvar_Get("graphscale", "1", CVAR_CHEAT_PROTECTED);
    screen.graphshift = Cvar_Get("graphshift", "0", CVAR_CHEAT_PROTECTED);
    // Set last, once the variables exist: SCR_UpdateScreen does nothing before this.
    screen.initialized = true;
}

void SCR_UpdateScreen() {
    if (!screen.initialized) {
        return;
    }
    // A field that starts another screen update draws it normally, but a chain of them is cut short.
    if (screen.nesting >= MAX_SCREEN_NESTING) {
        return;
    }
    ++screen.nesting;
    // Without a UI module no frame is begun, so none is ended either.
    if (cls.uiVm != nullptr) {
        if (cls.videoConfig.stereoEnabled != 0) {
            // Both stereo fields belong to one frame and share the single endFrame below.
            SCR_DrawScreenField(1);
            SCR_DrawScreenField(2);
        } else {
            SCR_DrawScreenField(0);
        }
        if (Cvar_IntegerOf("com_speeds") != 0) {
            re.endFrame(&com_frameTimings.frontEndMsec, &com_frameTimings.backEndMsec);
        } else {
            re.endFrame(nullptr, nullptr);
        }
    }
    // Nothing between the increment and here returns, so the count stays balanced.
    --screen.nesting;
}

void SCR_DrawScreenField(std::int32_t stereoFrame) {
    re.beginFrame(stereoFrame);
    // Asked once and kept, so that the border and the phase drawing below agree on the answer.
    const bool fullScreenMenu = cls.uiVm != nullptr && UiCall(UIC_COVERS_SCREEN) != 0;
    const bool gameShows = (cls.state == CP_IN_GAME || cls.state == CP_CINEMATIC) && !fullScreenMenu;
    const videoConfig_t& video = cls.videoConfig;
    // Compares the two aspect ratios by cross-multiplying, which avoids a division. A window wider
    // than the virtual screen is first painted black all over, in real pixels, because menus and
    // loading screens may not reach its sides.
    if (!gameShows && video.vidWidth * SCREEN_HEIGHT > video.vidHeight * SCREEN_WIDTH) {
        re.setColor(colorTable[0]);
        SCR_DrawPic(0, 0, static_cast<float>(video.vidWidth), static_cast<float>(video.vidHeight), cls.whiteShader);
        re.setColor(nullptr);
    }
    if (cls.uiVm == nullptr) {
        Com_DevPrint("draw screen without UI loaded\n");
        return;
    }
    // A menu that covers the screen hides the phase drawing, so it is skipped, except that a
    // running game is still drawn on every eighth frame (frameCount 0, 8, 16).
    if (!fullScreenMenu || (cls.state == CP_IN_GAME && (cls.frameCount & 7) == 0)) {
        DrawPhase(stereoFrame);
    }
    // Later drawing covers earlier drawing: the menu goes over the game, the console over the
    // menu, and the graph over everything.
    if ((cls.keyCatchers & CATCH_UI) != 0) {
        UiCall(UIC_DRAW, cls.realTime);
    }
    Con_DrawConsole();
    if (screen.debuggraph->integer != 0 || screen.timegraph->integer != 0 || Cvar_IntegerOf("cl_debugMove") != 0) {
        SCR_DrawDebugGraph();
    }
}

void SCR_DebugGraph(float value, std::int32_t colour) {
    // The mask makes the array a ring in which a new sample replaces the oldest. It works only
    // while DEBUG_GRAPH_SAMPLES is a power of two.
    screen.graph[screen.graphCounter & (DEBUG_GRAPH_SAMPLES - 1)] = {value, colour};
    ++screen.graphCounter;
}

void SCR_DrawDebugGraph() {
    // A height of zero or less would divide by zero below.
    const std::int32_t height = std::max(1, screen.graphheight->integer);
    const float heightF = static_cast<float>(height);
    re.setColor(colorTable[0]);
    re.drawStretchPic(0, static_cast<float>(SCREEN_HEIGHT - height), SCREEN_WIDTH, heightF, 0, 0, 0, 0,
                      cls.whiteShader);
    re.setColor(nullptr);
    for (std::int32_t a = 0; a < SCREEN_WIDTH; ++a) {
        // The newest sample is at a = 0 and lands on the right edge, older ones to its left.
        // Before any sample is added the index is -1, which the mask turns into the last slot.
        const graphSample_t& sample = screen.graph[(screen.graphCounter - 1 - a) & (DEBUG_GRAPH_SAMPLES - 1)];
        float v = sample.value * screen.graphscale->number + screen.graphshift->number;
        if (v < 0) {
            // Lifts a negative value by whole graph heights, because % would keep its sign. With
            // height 32, -40 gains 64 and becomes 24.
            v += heightF * static_cast<float>(1 + Math_TruncateToInt(-v / heightF));
        }
        // Values too tall wrap instead of being cut off: 70 at height 32 draws a bar of 6.
        const std::int32_t h = Math_TruncateToInt(v) % height;
        re.drawStretchPic(static_cast<float>(SCREEN_WIDTH - 1 - a), static_cast<float>(SCREEN_HEIGHT - h), 1,
                          static_cast<float>(h), 0, 0, 0, 0, cls.whiteShader);
    }
}

void SCR_DrawDemoRecording() {
    if (!cls.demoRecording || cls.spDemoRecording) {
        return;
    }
    // Whole kilobytes, rounded down: 5000 bytes show as 4k. Without an open file the size is 0.
    const std::int32_t kilobytes = cls.demoFile != 0 ? FS_HandleOffset(cls.demoFile) / 1024 : 0;
    char text[128];
    Com_sprintf(text, sizeof(text), "RECORDING %s: %ik", cls.demoName, kilobytes);
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(text));
    // Characters are 8 wide, so half the text is length * 4: 20 characters start 80 left of the
    // centre.
    SCR_DrawStringExt(SCREEN_WIDTH / 2 - length * 4, 20, 8, text, colorTable[7], true);
}

void SCR_DrawPic(float x, float y, float w, float h, std::int32_t shader) {
    re.drawStretchPic(x, y, w, h, 0, 0, 1, 1, shader);
}

void SCR_DrawSmallChar(std::int32_t x, std::int32_t y, std::int32_t ch) {
    // Confines ch to the 256 cells of the sheet, which DrawCell relies on.
    ch &= 255;
    if (ch == ' ' || y < -SMALL_CHAR_HEIGHT) {
        return;
    }
    const float xadjust = Adjust(con.xadjust);
    const float yadjust = Adjust(con.yadjust);
    // The adjustment scales position and size alike, so neighbouring characters still meet.
    DrawCell(static_cast<float>(x) * xadjust, static_cast<float>(y) * yadjust, SMALL_CHAR_WIDTH * xadjust,
             SMALL_CHAR_HEIGHT * yadjust, ch, CELL);
}

void SCR_DrawSmallStringExt(std::int32_t x, std::int32_t y, const char* text, const float* colour, bool forceColor) {
    re.setColor(colour);
    for (const char* s = text; *s != '\0';) {
        if (IsColourCode(s)) {
            if (!forceColor) {
                // colour must not be null, since its alpha is read here. With forceColor the code
                // is still skipped, just not obeyed.
                SetColourWithAlpha(static_cast<std::uint8_t>(s[1]) & 7, colour[3]);
            }
            s += 2;
            continue;
        }
        // The cast keeps bytes above 127 from turning negative where char is signed.
        SCR_DrawSmallChar(x, y, static_cast<std::uint8_t>(*s));
        x += SMALL_CHAR_WIDTH;
        ++s;
    }
    re.setColor(nullptr);
}

void SCR_DrawStringExt(std::int32_t x, std::int32_t y, float size, const char* text, const float* colour,
                       bool forceColor) {
    // First pass: the whole string in black, two units right and down, as a shadow. It is finished
    // before the text starts, so no shadow falls on a neighbouring character. Colour codes are
    // skipped, or the shadow would take their colours.
    SetColourWithAlpha(0, colour[3]);
    float xx = static_cast<float>(x);
    for (const char* s = text; *s != '\0';) {
        if (IsColourCode(s)) {
            s += 2;
            continue;
        }
        const std::int32_t ch = static_cast<std::uint8_t>(*s++);
        if (ch != ' ' && static_cast<float>(y + 2) >= -size) {
            // Half a cell's width is stretched over the full square, so only the left half of each
            // cell is shown.
            DrawCell(xx + 2, static_cast<float>(y + 2), size, size, ch, CELL / 2);
        }
        xx += size;
    }

    re.setColor(colour);
    // Second pass, from the same start. Both passes must skip codes and advance alike, or the
    // shadow drifts away from its text.
    xx = static_cast<float>(x);
    for (const char* s = text; *s != '\0';) {
        if (IsColourCode(s)) {
            if (!forceColor) {
                SetColourWithAlpha(static_cast<std::uint8_t>(s[1]) & 7, colour[3]);
            }
            s += 2;
            continue;
        }
        const std::int32_t ch = static_cast<std::uint8_t>(*s++);
        if (ch != ' ' && static_cast<float>(y) >= -size) {
            DrawCell(xx, static_cast<float>(y), size, size, ch, CELL / 2);
        }
        xx += size;
    }
    re.setColor(nullptr);
}

// Starts white and obeys colour codes, each keeping the given alpha.
void SCR_DrawBigString(std::int32_t x, std::int32_t y, const char* text, float alpha) {
    const float colour[4] = {1, 1, 1, alpha};
    SCR_DrawStringExt(x, y, BIG_CHAR_SIZE, text, colour, false);
}

// Counts exactly the characters the string functions advance for, spaces included, so the length
// times the character size is the drawn width. "^1Hi^^" gives 4: the code is skipped and both
// carets count.
std::int32_t SCR_VisibleLength(const char* text) {
    std::int32_t length = 0;
    for (const char* s = text; *s != '\0';) {
        if (IsColourCode(s)) {
            s += 2;
        } else {
            ++length;
            ++s;
        }
    }
    return length;
}
