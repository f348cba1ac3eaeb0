#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "botlib/botlib.h"
#include "botlib/script/precomp.h"
#include "botlib/script/script_sources.h"

namespace {

void quietPrint(std::int32_t, const char*, ...) {}
void* zoneAlloc(std::int32_t size) {
    return std::calloc(1, static_cast<std::size_t>(size));
}
void zoneFree(void* block) {
    std::free(block);
}
std::int32_t noFile(const char*, fshandle_t* handle, fileopenmode_t) {
    *handle = 0;
    return -1;
}

botlib_api_t* attach() {
    botlibServices_t services{};
    services.SV_BotPrint = quietPrint;
    services.SV_BotZoneAlloc = zoneAlloc;
    services.SV_BotZoneFree = zoneFree;
    services.FSH_FOpenFile = noFile;
    return BotLibAttach(BOTLIB_API_VERSION, &services);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static botlib_api_t* api = attach();
    (void)api;
    precomp_source_t* source =
        Precomp_LoadSourceMemory(reinterpret_cast<const char*>(data), static_cast<std::int32_t>(size), "fuzz");
    if (source == nullptr) {
        return 0;
    }
    lexer_token_t token;
    std::int32_t failures = 0;
    for (std::int32_t tokens = 0; tokens < 20000 && failures < 64;) {
        if (Precomp_ReadToken(source, &token) != 0) {
            ++tokens;
        } else {
            ++failures;
        }
    }
    Precomp_FreeSource(source);
    BotLibGlobalDefinesClear();
    return 0;
}
