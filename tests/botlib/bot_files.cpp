/*
 * Fills the scratch game folder with bot files, either the whole sample set or single texts, and
 * reads files of the source tree.
 */
#include "bot_files.h"

#include "support/source_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace botlibtest {

std::string SourceFile(std::string_view path) {
    return testsupport::ReadSourceFile(path);
}

void InstallSampleBotFiles(const testsupport::CoreEnvironment& env) {
    const std::filesystem::path from = std::filesystem::path(testsupport::SourcePath("sample/base/botfiles"));
    // A failure returns from this function alone; its caller runs on.
    ASSERT_TRUE(std::filesystem::is_directory(from)) << from;
    // Overwriting lets the copy be repeated over existing files.
    std::filesystem::copy(from, env.gameFolder() / "botfiles",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void WriteBotFile(const testsupport::CoreEnvironment& env, std::string_view name, std::string_view text) {
    env.writeGameFile("botfiles/" + std::string(name), text);
}

} // namespace botlibtest
