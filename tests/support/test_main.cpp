// Settings that every test program shares.
#include "core/common/hooks.h"
#include "core/files/files.h"

#include <gtest/gtest.h>

namespace {
// Tests raise errors back to back; a real run would take a run of five as a sign that the program is stuck.
// Each error moves the error path's clock a second on, so no run of them is rapid. The hooks are set anew
// before every test, so that what one suite's fixture left behind (a clock that stands still) cannot turn
// another suite's errors fatal.
class QuietErrorClock : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        coreHooks = Com_DefaultHooks();
        coreHooks.fsClearServerPacks = [] {
            FS_SetServerPacks("", "");
            clock += 1000;
        };
        coreHooks.timeMsec = [] { return clock; };
    }

private:
    static inline std::int32_t clock = 1 << 30; // later than any clock a fixture moves by hand
};

const bool quietErrorClockInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new QuietErrorClock);
    return true;
}();
} // namespace
