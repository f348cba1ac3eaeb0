// The DirectSound output's host-independent parts: error names, rate and flags, the cursor's sample index,
// and the painting lock over a scripted buffer that can be lost.
#include "platform/common/dsound_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DirectSoundPolicy, ErrorsRatesFlagsAndCursor) {
    // The trailing space is part of the expected name.
    EXPECT_STREQ(SNDDMA_ErrorName(0x80004001), "DSERR_UNSUPPORTED ");
    EXPECT_STREQ(SNDDMA_ErrorName(0x88780032), "DSERR_INVALIDCALLS");
    EXPECT_STREQ(SNDDMA_ErrorName(0x88780096), "DSERR_BUFFERLOST");
    EXPECT_STREQ(SNDDMA_ErrorName(0x12345678), "unknown");
    EXPECT_EQ(SNDDMA_OutputRate(44), 44100);
    EXPECT_EQ(SNDDMA_OutputRate(22), 22050);
    // A rate selector without an entry of its own falls back to 11025.
    EXPECT_EQ(SNDDMA_OutputRate(48), 11025);
    // The second argument exchanges bit 0x04 for 0x08, and the first adds 0x10000; 0x20 is set in
    // the four combinations.
    EXPECT_EQ(SNDDMA_BufferFlags(false, false), 0x24u);
    EXPECT_EQ(SNDDMA_BufferFlags(false, true), 0x28u);
    EXPECT_EQ(SNDDMA_BufferFlags(true, false), 0x10024u);
    EXPECT_EQ(SNDDMA_BufferFlags(true, true), 0x10028u);
    // The 64 KB 16-bit buffer: 32768 slots, the byte cursor halved.
    EXPECT_EQ(SNDDMA_CursorToSample(65534, 1, 32768), 32767);
    // 65536 halves to 32768, which equals the slot count and so wraps to slot 0.
    EXPECT_EQ(SNDDMA_CursorToSample(65536, 1, 32768), 0);
    // With no slots there is nothing to wrap around, and the answer is 0.
    EXPECT_EQ(SNDDMA_CursorToSample(100, 1, 0), 0);
}

namespace {

// A buffer whose lock answers come from a script; what the lock did is logged.
struct ScriptedBuffer {
    std::uint32_t status = DS_STATUS_PLAYING;
    // Entry n answers lock call n; calls past the end of the script succeed.
    std::vector<std::uint32_t> lockResults;
    std::size_t locks = 0;
    int restores = 0;
    int plays = 0;
    std::uint8_t bytes[16] = {};
};
// Shared by the whole file because the print callback receives only text and no context pointer.
// It has to be emptied before each case.
std::vector<std::string> printed;

// The returned table points at the buffer, which must outlive it. The lambdas capture nothing and
// reach the buffer through the context argument.
dsBufferOps_t OpsFor(ScriptedBuffer& buffer) {
    return {&buffer,
            [](void* c, std::uint32_t* status) {
                *status = static_cast<ScriptedBuffer*>(c)->status;
                return static_cast<std::uint32_t>(DS_OK);
            },
            [](void* c) {
                // Only counted: the status stays as scripted, even after a restore.
                ++static_cast<ScriptedBuffer*>(c)->restores;
                return static_cast<std::uint32_t>(DS_OK);
            },
            [](void* c) {
                ++static_cast<ScriptedBuffer*>(c)->plays;
                return static_cast<std::uint32_t>(DS_OK);
            },
            [](void* c, std::uint8_t** pointer, std::uint32_t* size) {
                auto* b = static_cast<ScriptedBuffer*>(c);
                const std::uint32_t result = b->locks < b->lockResults.size() ? b->lockResults[b->locks] : DS_OK;
                // Failed locks count too, so the total shows how many attempts were made.
                ++b->locks;
                *pointer = result == DS_OK ? b->bytes : nullptr;
                *size = result == DS_OK ? sizeof(b->bytes) : 0;
                return result;
            },
            [](const char* text) { printed.emplace_back(text); }};
}

} // namespace

TEST(DirectSoundPolicy, ALostBufferIsRestoredUpToThreeLocksAndOtherErrorsAreReported) {
    struct Case {
        std::vector<std::uint32_t> locks;
        std::uint32_t status;
        dsLockResult_t result;
        std::size_t lockCalls;
        int restores;
        int plays;
        const char* message; // null: nothing printed
    };
    // Each lost answer costs one restore. Two losses then success give three locks and two
    // restores; a third loss is also restored, but no fourth lock follows and nothing is printed.
    // Any other error ends the attempt at once, without a restore, and prints its name.
    const Case cases[] = {
        {{DS_OK}, DS_STATUS_PLAYING, DS_LOCK_OK, 1, 0, 0, nullptr},
        {{DSERR_BUFFERLOST, DSERR_BUFFERLOST, DS_OK}, DS_STATUS_PLAYING, DS_LOCK_OK, 3, 2, 0, nullptr},
        {{DSERR_BUFFERLOST, DSERR_BUFFERLOST, DSERR_BUFFERLOST}, DS_STATUS_PLAYING, DS_LOCK_LOST, 3, 3, 0, nullptr},
        {{DSERR_INVALIDPARAM},
         DS_STATUS_PLAYING,
         DS_LOCK_FAILED,
         1,
         0,
         0,
         "SNDDMA_BeginPainting: Lock failed with error 'DSERR_INVALIDPARAM'\n"},
        // A lost, stopped buffer is restored and started before the lock.
        {{DS_OK}, DS_STATUS_BUFFERLOST, DS_LOCK_OK, 1, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.locks));
        printed.clear();
        ScriptedBuffer buffer;
        buffer.status = c.status;
        buffer.lockResults = c.locks;
        std::uint8_t* pointer = nullptr;
        std::uint32_t size = 0;
        EXPECT_EQ(SNDDMA_LockBuffer(OpsFor(buffer), &pointer, &size), c.result);
        // The caller may paint only through a pointer that came with DS_LOCK_OK; the other results
        // must leave it null.
        EXPECT_EQ(pointer != nullptr, c.result == DS_LOCK_OK);
        EXPECT_EQ(buffer.locks, c.lockCalls);
        EXPECT_EQ(buffer.restores, c.restores);
        EXPECT_EQ(buffer.plays, c.plays);
        if (c.message == nullptr) {
            EXPECT_TRUE(printed.empty());
        } else {
            // Fatal on purpose, since the next line reads the first element.
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(printed[0], c.message);
        }
    }
}
