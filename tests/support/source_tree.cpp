/*
 * Turns paths relative to the source tree into full ones and reads whole files through them.
 */
#include "source_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string SourcePath(std::string_view relative) {
    const char* root = std::getenv("VV_SOURCE_DIR");
    // An empty variable counts as unset.
    std::string path = root != nullptr && root[0] != '\0' ? root : VV_CONFIGURED_SOURCE_DIR;
    path += '/';
    path += relative;
    return path;
}

std::string ReadSourceFile(std::string_view relative) {
    const std::string path = SourcePath(relative);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // The failure is not fatal: the test goes on with an empty string.
        ADD_FAILURE() << "cannot read the test data " << path;
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace testsupport
