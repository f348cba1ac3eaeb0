// A bot library attached to the core's real services: zone memory, the file system over a scratch game
// folder, and a print service that keeps every line for the test to inspect.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "botlib/botlib.h"
#include "support/core_environment.h"

namespace botlibtest {

// Every line the library printed since the fixture started, as "<kind>:<text>".
std::vector<std::string>& Prints();
// True when some printed line contains the text.
bool Printed(std::string_view text);
// The core's services in the library's table; traces and debug drawing are absent.
botlibServices_t CoreServices();

class BotLibFixture : public ::testing::Test {
protected:
    BotLibFixture();
    ~BotLibFixture() override;

    testsupport::CoreEnvironment env;
    botlib_api_t* api = nullptr;
};

// Reads every finished token of a text through the precompiler, joined by single spaces.
std::string Precompile(std::string_view text);

} // namespace botlibtest
