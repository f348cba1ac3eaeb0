#pragma once
// Whether a test program can run the host's POSIX tools (zip, objdump, python3, danted) through a shell.
// The Windows builds run under Wine, where a shell command finds none of them, and where a 32-bit program
// under emulation does not survive starting another process; there the tests that need them skip, and the
// native run covers them.
namespace testsupport {
inline constexpr bool HOST_SHELL = VV_HOST_SHELL != 0;
} // namespace testsupport
