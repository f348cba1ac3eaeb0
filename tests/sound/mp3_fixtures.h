// Test streams of tests/sound/data/mp3 and a whole-stream decode loop shaped like the sound system's own.
#pragma once

#include "sound/mp3/mp3dec.h"
#include "support/source_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace mp3test {

inline std::string DataPath(const std::string& name) {
    return testsupport::SourcePath("tests/sound/data/mp3/" + name);
}

// The file's bytes; a test failure naming it when it cannot be read.
inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read the test data " << path;
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A record on the heap (it is large), zero-filled as the sound system hands it over.
inline std::unique_ptr<mp3decstate_t> NewRecord() {
    return std::make_unique<mp3decstate_t>();
}

// Makes record current, finds the first frame and initialises; returns the first frame's offset or -1.
inline int Open(mp3decstate_t& record, const std::vector<std::uint8_t>& image, int reduction, int conversion) {
    mp3CurrentState = &record;
    mp3header_t header{};
    int bitrate = 0;
    int offset = 0;
    const int frameBytes = MP3Dec_FindHeader(image.data(), static_cast<int>(image.size() / 2), header, bitrate, offset);
    const int ok = frameBytes > 0 && MP3Dec_Init(header, frameBytes, reduction, 0, conversion, 24000);
    mp3CurrentState = &mp3DefaultState;
    return ok ? offset : -1;
}

// Decodes one frame at position on record; appends its PCM and advances position. False at the end.
inline bool DecodeOne(mp3decstate_t& record, const std::vector<std::uint8_t>& image, std::size_t& position,
                      std::vector<std::uint8_t>& pcm) {
    if (position >= image.size()) {
        return false;
    }
    std::uint8_t out[MP3_MAX_OUTPUT_BYTES];
    mp3CurrentState = &record;
    const mp3decresult_t r = MP3Dec_DecodeFrame(image.data() + position, out, image.data() + image.size());
    mp3CurrentState = &mp3DefaultState;
    if (r.consumed <= 0) {
        return false;
    }
    pcm.insert(pcm.end(), out, out + r.written);
    position += static_cast<std::size_t>(r.consumed);
    return true;
}

inline std::vector<std::uint8_t> DecodeAll(const std::vector<std::uint8_t>& image, int reduction, int conversion) {
    auto record = NewRecord();
    std::vector<std::uint8_t> pcm;
    const int offset = Open(*record, image, reduction, conversion);
    if (offset < 0) {
        return pcm;
    }
    std::size_t position = static_cast<std::size_t>(offset);
    while (DecodeOne(*record, image, position, pcm)) {
    }
    return pcm;
}

inline std::vector<std::int16_t> AsSamples(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

} // namespace mp3test
