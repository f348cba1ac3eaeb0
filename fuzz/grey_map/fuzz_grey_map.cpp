// A grey map from outside: refused, or read and resampled without touching a byte beyond its rows.
#include "interfaces/grey_map.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    greyMapHeader_t header;
    if (!GreyMap_ReadHeader({data, size}, header)) {
        return 0;
    }
    // The rows alone, so that the sanitizer sees any read past them.
    const std::vector<std::uint8_t> rows(
        data + header.pixelsAt, data + header.pixelsAt + static_cast<std::size_t>(header.width) * header.height);
    for (const std::int32_t side : {1, 17, 129}) {
        std::vector<std::uint8_t> grid(static_cast<std::size_t>(side) * side);
        GreyMap_Resample(rows.data(), header.width, header.height, grid.data(), side, side);
    }
    return 0;
}
