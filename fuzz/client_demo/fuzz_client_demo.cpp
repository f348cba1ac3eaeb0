// Any bytes as "demos/fuzz.dm_2004": playback must end in the demo's end, a truncation or a drop, and never
// read or write outside its records.
#include "../core_support/scratch_core.h"
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_main.h"
#include "client/demo.h"
#include "core/common/common.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& root = fuzzsupport::startScratchCore("0", "demos");
    fuzzsupport::quietErrors();
    Cvar_Get("cl_running", "1", 0);
    if (std::FILE* file = std::fopen((root + "/base/demos/fuzz.dm_2004").c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    static bool registered = false;
    if (!registered) {
        registered = true;
        CL_RegisterDemoCommands();
    }
    try {
        Cmd_RunLine("demo fuzz");
        for (int i = 0; i < 4096 && cls.demoPlaying; ++i) {
            CL_ReadDemoMessage();
        }
    } catch (const ErrorUnwind&) {
    }
    CL_DropConnection(1);
    if (cls.demoPlaying || cl.snap.numEntities > MAX_GENTITIES) {
        std::abort();
    }
    return 0;
}
