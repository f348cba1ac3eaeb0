// Seed entry point: prints the version line and runs the command line's console lines.
#include "core/common/common.h"
#include "core/console/cmd.h"

#include <string>

int main(int argc, char** argv) {
    Com_Print("%s %s %s\n", "VURUVO VANT V1.03", "win_msvc-x86", __DATE__);
    std::string line;
    for (int i = 1; i < argc; ++i) {
        line += argv[i];
        line += ' ';
    }
    for (char& c : line) {
        if (c == '+') {
            c = '\n';
        }
    }
    Cbuf_AddText(line.c_str());
    Cbuf_RunPending();
    return 0;
}
