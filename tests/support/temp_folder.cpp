#include "support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace {
std::atomic<int> made{0};
}

std::filesystem::path testsupport::MakeScratchFolder(const char* prefix) {
    // The clock and a counter make the name; create_directory refuses one that exists, so two processes that
    // pick the same name still get a folder each.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path folder;
    do {
        folder =
            std::filesystem::temp_directory_path() / (prefix + std::to_string(stamp) + "-" + std::to_string(made++));
    } while (!std::filesystem::create_directory(folder));
    return folder;
}

TempFolder::TempFolder() : root(testsupport::MakeScratchFolder("vv-test-").generic_string()) {}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void TempFolder::write(const std::string& relative, const std::string& contents) const {
    std::ofstream file(root + "/" + relative, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot write " + relative);
    }
    file << contents;
}

void TempFolder::makeFolder(const std::string& relative) const {
    std::filesystem::create_directories(root + "/" + relative);
}
