// Writes the sample game's map file.
#include "arena_map.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.bsp>\n", argv[0]);
        return 2;
    }
    if (!MB_WriteBsp(SampleArenaMap(), argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
