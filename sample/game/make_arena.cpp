// Writes the sample game's map file and its navigation file beside it ("<name>.aas").
#include "arena_map.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.bsp>\n", argv[0]);
        return 2;
    }
    return MB_WriteMapAndNavigation(SampleArenaMap(), SampleArenaNavigation, argv[1]) ? 0 : 1;
}
