// Files of the source tree that tests read as data.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {
// The path of a file or folder given relative to the source tree's root. The root is VV_SOURCE_DIR when it is
// set (ctest sets it), else the tree this build was configured from, so a test program started by hand finds
// its data too.
std::string SourcePath(std::string_view relative);
// The whole file at a path relative to the source tree; a test failure naming the path when it cannot be read.
std::string ReadSourceFile(std::string_view relative);
} // namespace testsupport
