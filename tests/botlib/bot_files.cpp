#include "bot_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace botlibtest {

namespace {

std::filesystem::path sourceRoot() {
    const char* root = std::getenv("VV_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "VV_SOURCE_DIR names the source tree";
    return root != nullptr ? std::filesystem::path(root) : std::filesystem::path();
}

} // namespace

std::string SourceFile(std::string_view path) {
    std::ifstream file(sourceRoot() / path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "missing " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void InstallSampleBotFiles(const testsupport::CoreEnvironment& env) {
    const std::filesystem::path from = sourceRoot() / "sample/base/botfiles";
    ASSERT_TRUE(std::filesystem::is_directory(from)) << from;
    std::filesystem::copy(from, env.gameFolder() / "botfiles",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void WriteBotFile(const testsupport::CoreEnvironment& env, std::string_view name, std::string_view text) {
    env.writeGameFile("botfiles/" + std::string(name), text);
}

} // namespace botlibtest
