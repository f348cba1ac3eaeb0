// A fresh folder under the system's temporary folder, removed with everything in it at the end of a test.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {
// Makes a new, empty folder under the system's temporary folder, named prefix + a unique suffix. The caller
// removes it.
std::filesystem::path MakeScratchFolder(const char* prefix);
} // namespace testsupport

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, with '/' separators.
    const std::string& path() const { return root; }
    // Writes a file at a path relative to the folder (parents must exist).
    void write(const std::string& relative, const std::string& contents) const;
    // Makes a folder and its parents.
    void makeFolder(const std::string& relative) const;

private:
    std::string root;
};
