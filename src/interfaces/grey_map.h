// Binary grey maps (".pgm", "P5"): the image format of the sample's heightmaps and density maps, one byte a
// pixel. The stand-in renderer reads them for the client, and the engine reads heightmaps itself where no
// renderer gives pixels (a dedicated server), so both must read a file and resample it the same way: they
// share this header.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Where a grey map's pixels start in its file, and its size.
struct greyMapHeader_t {
    std::int32_t width = 0, height = 0;
    std::size_t pixelsAt = 0; // byte offset of the first row
};

// The file of an image name: the name with ".pgm" unless its last component has an extension already.
inline std::string GreyMap_FileName(const char* name) {
    std::string file = name;
    const std::size_t slash = file.find_last_of("/\\");
    if (file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) {
        file += ".pgm";
    }
    return file;
}

// "P5", width, height and a largest value of 255, each after white space, one more white space, then the rows.
// False for anything else, or when the file is shorter than its rows; sides above 999,999 are refused.
inline bool GreyMap_ReadHeader(std::span<const std::uint8_t> bytes, greyMapHeader_t& header) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') {
        return false;
    }
    std::size_t at = 2;
    std::int64_t fields[3] = {};
    for (std::int64_t& field : fields) {
        while (at < bytes.size() && std::isspace(bytes[at]) != 0) {
            ++at;
        }
        const std::size_t start = at;
        while (at < bytes.size() && std::isdigit(bytes[at]) != 0 && at - start < 6) {
            field = field * 10 + (bytes[at++] - '0');
        }
        if (at == start) {
            return false;
        }
    }
    if (at >= bytes.size() || std::isspace(bytes[at]) == 0 || fields[2] != 255 || fields[0] < 1 || fields[1] < 1) {
        return false;
    }
    ++at;
    const std::size_t count = static_cast<std::size_t>(fields[0]) * static_cast<std::size_t>(fields[1]);
    if (bytes.size() - at < count) {
        return false;
    }
    header.width = static_cast<std::int32_t>(fields[0]);
    header.height = static_cast<std::int32_t>(fields[1]);
    header.pixelsAt = at;
    return true;
}

// Resamples width x height pixels into columns x rows bytes, nearest-neighbour, with the first and last
// samples on the image's first and last pixels. Nothing happens when a size is not positive.
inline void GreyMap_Resample(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::uint8_t* out,
                             std::int32_t columns, std::int32_t rows) {
    if (pixels == nullptr || out == nullptr || width <= 0 || height <= 0 || columns <= 0 || rows <= 0) {
        return;
    }
    const auto source = [](std::int32_t i, std::int32_t count, std::int32_t size) {
        return count == 1 ? 0
                          : static_cast<std::int32_t>((static_cast<std::int64_t>(i) * (size - 1) * 2 + count - 1) /
                                                      (2 * static_cast<std::int64_t>(count - 1)));
    };
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::int32_t sy = source(y, rows, height);
        for (std::int32_t x = 0; x < columns; ++x) {
            out[static_cast<std::size_t>(y) * columns + x] =
                pixels[static_cast<std::size_t>(sy) * width + source(x, columns, width)];
        }
    }
}
