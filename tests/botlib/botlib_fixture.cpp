/*
 * Attaches the bot library to the core's services for a test, takes it down afterwards, and keeps
 * what it prints in one process-wide list that the fixture's constructor empties. It also joins
 * precompiler tokens into one string that a test can compare.
 */
#include "botlib_fixture.h"

#include <cstdarg>
#include <cstdio>

#include "botlib/libvar.h"
#include "botlib/script/precomp.h"
#include "botlib/script/script_sources.h"
#include "standin_host.h"

namespace botlibtest {

namespace {

void printService(std::int32_t kind, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer message to 4095 characters plus the terminator.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Prints().push_back(std::to_string(kind) + ":" + text);
}

} // namespace

// A function-local static, so lines stay across calls until a caller clears them.
std::vector<std::string>& Prints() {
    static std::vector<std::string> prints;
    return prints;
}

bool Printed(std::string_view text) {
    for (const std::string& line : Prints()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

botlibServices_t CoreServices() {
    // hunk memory is never freed by the library; the tests' zone checks ignore it
    botlibServices_t services = CoreHostServices(0x800000);
    services.SV_BotPrint = printService;
    return services;
}

BotLibFixture::BotLibFixture() {
    Prints().clear();
    const botlibServices_t services = CoreServices();
    api = BotLibAttach(BOTLIB_API_VERSION, &services);
}

BotLibFixture::~BotLibFixture() {
    if (api != nullptr) {
        api->BotLibShutdown(); // prints "used before being setup" when the test did not start it
        // Handles 1 to 63 are freed whether or not the test opened them.
        for (std::int32_t handle = 1; handle < 64; ++handle) {
            api->BotLibSourceFree(handle);
        }
    }
    // Outside the null check: variables a test set, such as bot_reloadcharacters, must not reach
    // the next test.
    BotLibVar_FreeAll();
    BotLibGlobalDefinesClear();
}

std::string Precompile(std::string_view text) {
    precomp_source_t* source = Precomp_LoadSourceMemory(text.data(), static_cast<std::int32_t>(text.size()), "test.c");
    std::string joined;
    lexer_token_t token;
    while (Precomp_ReadToken(source, &token) != 0) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += token.text;
    }
    Precomp_FreeSource(source);
    return joined;
}

} // namespace botlibtest
