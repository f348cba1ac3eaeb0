// Feeds arbitrary bytes to the decoder the way the sound system does: find a header in the first half, initialise
// with output settings taken from the first byte, then decode frame after frame until one is refused. The input
// is copied into a buffer of exactly its size, so any read past it is caught.
#include "sound/mp3/mp3dec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 1 << 20) {
        return 0;
    }
    const int reduction = data[0] & 3;
    const int conversion = (data[0] >> 2) & 0xB; // channel code and the 8-bit flag
    const int limit = 1000 + (data[0] >> 4) * 2000;
    const std::vector<std::uint8_t> image(data + 1, data + size);
    static auto records = std::make_unique<mp3decstate_t[]>(2);
    mp3decstate_t& record = records[0];
    std::memset(&record, 0, sizeof record);
    mp3CurrentState = &record;

    mp3header_t header{};
    int bitrate = 0;
    int offset = 0;
    const int length = static_cast<int>(image.size());
    const int frameBytes = MP3Dec_FindHeader(image.data(), length / 2, header, bitrate, offset);
    if (frameBytes != 0 && MP3Dec_Init(header, frameBytes, reduction, 0, conversion, limit)) {
        std::uint8_t out[MP3_MAX_OUTPUT_BYTES];
        int position = offset;
        // Every accepted frame consumes at least a byte, so the loop ends.
        for (int frame = 0; position < length && frame < 100000; ++frame) {
            // A copy of the record takes over halfway, as the sound system copies a prepared record.
            if (frame == 2) {
                records[1] = record;
                mp3CurrentState = &records[1];
            }
            mp3CountOnly = frame % 7 == 3;
            const mp3decresult_t r = MP3Dec_DecodeFrame(image.data() + position, out, image.data() + length);
            mp3CountOnly = 0;
            if (r.consumed <= 0 || r.written < 0 || r.written > MP3_MAX_OUTPUT_BYTES) {
                break;
            }
            position += r.consumed;
        }
    }
    mp3CurrentState = &mp3DefaultState;
    return 0;
}
