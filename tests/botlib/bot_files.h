// Bot data for the AI tests: the sample game's bot files and the test data beside these tests, copied into
// the scratch game folder where the library reads them ("botfiles/...").
#pragma once

#include <string>
#include <string_view>

#include "support/core_environment.h"

namespace botlibtest {

// The text of a file of the source tree (path relative to its root); fails the test when it is missing.
std::string SourceFile(std::string_view path);
// Copies sample/base/botfiles into the game folder.
void InstallSampleBotFiles(const testsupport::CoreEnvironment& env);
// Writes a file below "botfiles" in the game folder.
void WriteBotFile(const testsupport::CoreEnvironment& env, std::string_view name, std::string_view text);

} // namespace botlibtest
