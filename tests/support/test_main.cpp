// Settings that every test program shares.
#include "core/common/hooks.h"
#include "core/files/files.h"

#include <gtest/gtest.h>

namespace {
// Tests raise errors back to back; a real run would take a run of five as a sign that the program is stuck.
// Each error moves the error path's clock a second on, so no run of them is rapid.
class QuietErrorClock : public ::testing::Environment {
public:
    void SetUp() override {
        coreHooks.fsClearServerPacks = [] {
            FS_SetServerPacks("", "");
            clock += 1000;
        };
        coreHooks.timeMsec = [] { return clock; };
    }

private:
    static inline std::int32_t clock = 100000;
};
const auto* quietErrorClock = ::testing::AddGlobalTestEnvironment(new QuietErrorClock);
} // namespace
