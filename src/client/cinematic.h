// Cinematics: up to 16 RoQ videos open at once, for full-screen intros, module panels and renderer textures.
// Frames go to the renderer (slots 26 and 27), sound to the sound system's raw-sample stream.
#pragma once

#include <cstdint>

inline constexpr int MAX_CINEMATICS = 16; // handles 0..15

// Status words reported to the modules and the renderer.
enum cinematicStatus_t : std::int32_t {
    FMV_IDLE = 0,   // finished, or held at its end
    FMV_PLAY = 1,   // playing
    FMV_EOF = 2,    // finished or stopped
    FMV_LOOPED = 5, // just rewound for another loop; reported as FMV_PLAY
};

// Play flags, the last argument of trFMV::play.
enum cinematicFlags_t : std::int32_t {
    CIN_FULLSCREEN = 1, // takes the screen (phase CP_CINEMATIC) and runs "nextmap" at the end
    CIN_LOOP = 2,
    CIN_HOLD = 4, // keeps the last frame at the end
    CIN_SILENT = 8,
    CIN_SURFACE = 16, // drawn on a renderer surface: time stands still while nobody advances it
};

namespace trFMV {
// Opens a video ("video/<name>" unless the name has a folder; ".roq" added without an extension) for the
// rectangle x, y, width, height of the 640x480 screen. The handle 0..15, or -1 when the file is missing or
// no RoQ. A second request for an open path (without CIN_FULLSCREEN) gives the same handle. No free record
// is a drop error.
std::int32_t play(const char* name, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                  std::int32_t flags);
// Stops a video; its status (FMV_EOF, or the running status of a full-screen video outside CP_CINEMATIC).
std::int32_t stop(std::int32_t handle);
// Stops every open video (the hunk clear).
void stopAll();
} // namespace trFMV

// Decodes the frames that are due by now; the status. An invalid or finished handle gives FMV_EOF.
std::int32_t CIN_AdvanceVideo(std::int32_t handle);
// Draws the newest frame on screen through renderer slot 26.
void CIN_DrawCinematic(std::int32_t handle);
// Moves a video's rectangle (640x480 screen units).
void CIN_SetExtents(std::int32_t handle, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
// Uploads the newest frame into the video's texture through renderer slot 27 (renderer service 55).
void CIN_PushFrameToRenderer(std::int32_t handle);

// The one full-screen video: drawn by the screen, advanced by the client frame, stopped by the demo end and
// disconnects (which also stops all sounds and forgets the handle).
void SCR_DrawCinematic();
void SCR_RunCinematic();
void SCR_StopCinematic();
// The full-screen handle, or -1.
std::int32_t CIN_FullScreenHandle();

// The console command "cinematic <name> [1 hold | 2 loop]".
void CL_PlayCinematic_f();
