/*
 * Reads the input as an in-memory script through the preprocessor, token by token up to fixed
 * limits. The library is attached once per process, while the source and the global defines are
 * released after each run.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "botlib/botlib.h"
#include "botlib/script/precomp.h"
#include "botlib/script/script_sources.h"
#include "standin_host.h"

namespace {

botlib_api_t* attach() {
    const botlibServices_t services = botlibtest::MemoryHostServices(0);
    return BotLibAttach(BOTLIB_API_VERSION, &services);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static botlib_api_t* api = attach();
    (void)api;
    // every name an include gives reads the input itself, so includes nest and recur under any spelling
    botlibtest::ServeFile("*", std::span(data, size));
    precomp_source_t* source =
        Precomp_LoadSourceMemory(reinterpret_cast<const char*>(data), static_cast<std::int32_t>(size), "fuzz");
    if (source == nullptr) {
        return 0;
    }
    lexer_token_t token;
    std::int32_t failures = 0;
    // A failed read does not end the loop, so tokens behind an error are still reached; 64
    // failures or 20000 tokens end it.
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
