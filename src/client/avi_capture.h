// Capture of demo playback into a RIFF AVI file: one video stream (Motion-JPEG or 24-bit rows, as the
// renderer produces the frames) at a fixed rate and, with a 16-bit stereo mixer, one PCM audio stream. The
// index gathers in a side file "<name>.index.dat" and is appended at the end. A file that would pass 2 GB
// is closed and the capture goes on in "<name>_".
#pragma once

#include <cstdint>

// Opens a capture into name (a path in the home folder, e.g. "videos/a.avi"). 1 on success; 0 when a
// capture runs, cl_aviFrameRate is below 1, or a file cannot be created.
std::int32_t CL_AviOpen(const char* name);
// True while a capture runs.
bool CL_AviIsRecording();
// Asks the renderer for the current frame (renderer entry 60), which comes back through CL_AviAddVideoFrame.
void CL_AviTakeFrame();
// One finished video frame of size bytes (renderer service 56). Nothing when no capture runs.
void CL_AviAddVideoFrame(const std::uint8_t* data, std::int32_t size);
// Mixed 16-bit stereo sound, size bytes; written as a record once a video frame's worth has gathered.
void CL_AviAddAudio(const std::uint8_t* samples, std::int32_t size);
// Ends the capture: appends the index, rewrites the header with the final counts. 1 when one was running.
std::int32_t CL_AviClose();
// The capture's frame rate (frames a second; 0 when none runs), for the client frame and the mixer's clock.
std::int32_t CL_AviFrameRate();
// The size at which a capture goes on in a new file; 0 restores the default of 2^31 - 1 bytes. Lets the
// split be seen without writing gigabytes.
void CL_AviSetSplitLimit(std::int64_t bytes);
