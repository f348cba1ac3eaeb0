// Any bytes, from the first, as the file "video/fuzz.roq", played to its end with the clock running fast:
// once as they stand for a large-texture renderer, then padded with zeros past the chunk buffer's size and
// looping for a small-texture one (so that a chunk size the player fails to check reads past that buffer).
// The player must finish or stop, and every frame it hands the renderer must lie inside its buffers.
#include "../core_support/scratch_core.h"
#include "client/cinematic.h"
#include "client/client.h"
#include "client/renderer.h"
#include "client/roq_decoder.h"
#include "platform/sys.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

constexpr std::size_t PADDED_SIZE = ROQ_MAX_CHUNK + ROQ_CHUNK_HEADER + 4096;

void Play(std::int32_t flags, std::int32_t maxTextureSize) {
    cls.videoConfig.maxTextureSize = maxTextureSize;
    const std::int32_t handle = trFMV::play("fuzz", 0, 0, 640, 480, flags);
    for (int step = 0; handle >= 0 && step < 200; ++step) {
        fakeClock += 100;
        if (CIN_AdvanceVideo(handle) != FMV_PLAY) {
            break;
        }
        CIN_DrawCinematic(handle);
    }
    trFMV::stopAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& root = fuzzsupport::startScratchCore("0", "video");
    fuzzsupport::quietErrors();
    Cvar_Get("timescale", "1", 0);
    Cvar_Get("r_inGameVideo", "1", 0);
    const std::string path = root + "/base/video/fuzz.roq";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    Sys_SetTimeSource(&FakeClock);
    re.drawRawImage = &TouchFrame;
    Play(0, 2048);
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
        static const std::vector<std::uint8_t> zeros(PADDED_SIZE);
        std::fwrite(zeros.data(), 1, size < PADDED_SIZE ? PADDED_SIZE - size : 0, file);
        std::fclose(file);
    }
    Play(CIN_LOOP, 256);
    return 0;
}
