// The engine core's services that every subsystem leans on, started for one test: variables, commands and the
// command buffer, and a file system whose base root is a fresh scratch folder holding "base/vuruvo_default.cfg".
#pragma once

#include <filesystem>
#include <string_view>

namespace testsupport {

class CoreEnvironment {
public:
    CoreEnvironment();
    ~CoreEnvironment();
    CoreEnvironment(const CoreEnvironment&) = delete;
    CoreEnvironment& operator=(const CoreEnvironment&) = delete;

    // The game folder "base" under the base root.
    const std::filesystem::path& gameFolder() const { return gameFolder_; }
    // Writes a loose file under the game folder (game path with '/').
    void writeGameFile(std::string_view gamePath, std::string_view bytes) const;

private:
    std::filesystem::path root_;
    std::filesystem::path gameFolder_;
};

} // namespace testsupport
