// Writes the sample game's map file and its navigation file beside it ("<name>.aas").
#include "arena_map.h"

#include <cstdio>
#include <string>

#include "core/common/md4.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.bsp>\n", argv[0]);
        return 2;
    }
    const std::string bspPath = argv[1];
    const std::vector<std::uint8_t> bsp = MB_BuildBsp(SampleArenaMap());
    std::FILE* out = std::fopen(bspPath.c_str(), "wb");
    const bool written = out != nullptr && std::fwrite(bsp.data(), 1, bsp.size(), out) == bsp.size();
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", bspPath.c_str());
        return 1;
    }
    const std::string aasPath = bspPath.substr(0, bspPath.size() - 4) + ".aas";
    if (bspPath.size() < 4 || !MB_WriteAas(SampleArenaNavigation(Com_DigestChecksum(bsp)), aasPath)) {
        std::fprintf(stderr, "cannot write %s\n", aasPath.c_str());
        return 1;
    }
    return 0;
}
