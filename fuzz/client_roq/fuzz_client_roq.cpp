// Any bytes as "video/fuzz.roq" played to its end with the clock running fast: the player must finish or
// stop, and every frame it hands the renderer must lie inside its buffers.
#include "../core_support/scratch_core.h"
#include "client/cinematic.h"
#include "client/client.h"
#include "client/renderer.h"
#include "platform/sys.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::uint32_t fakeClock = 0;
std::uint32_t FakeClock() {
    return fakeClock;
}

volatile std::uint32_t sink = 0;
void TouchFrame(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t columns, std::int32_t rows,
                const std::uint8_t* data, std::int32_t, std::int32_t) {
    if (data != nullptr && columns > 0 && rows > 0) {
        sink = sink + data[0] + data[static_cast<std::size_t>(columns) * rows * 4 - 1];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& root = fuzzsupport::startScratchCore("0", "video");
    fuzzsupport::quietErrors();
    Cvar_Get("timescale", "1", 0);
    Cvar_Get("r_inGameVideo", "1", 0);
    if (std::FILE* file = std::fopen((root + "/base/video/fuzz.roq").c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    Sys_SetTimeSource(&FakeClock);
    cls.videoConfig.maxTextureSize = size > 0 && (data[0] & 1) != 0 ? 256 : 2048;
    re.drawRawImage = &TouchFrame;
    const std::int32_t handle = trFMV::play("fuzz", 0, 0, 640, 480, size > 1 ? (data[1] & CIN_LOOP) : 0);
    for (int step = 0; handle >= 0 && step < 200; ++step) {
        fakeClock += 100;
        if (CIN_AdvanceVideo(handle) != FMV_PLAY) {
            break;
        }
        CIN_DrawCinematic(handle);
    }
    trFMV::stopAll();
    return 0;
}
