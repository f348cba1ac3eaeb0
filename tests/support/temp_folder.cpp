#include "support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace {
std::atomic<int> made{0};
}

TempFolder::TempFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vv-test-" + std::to_string(stamp) + "-" + std::to_string(made++));
    std::filesystem::create_directories(folder);
    root = folder.generic_string();
}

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
