/*
 * Exercises the zone allocator, which counts blocks and bytes per tag and guards both ends of a
 * block, and the hunk, whose memory is zone blocks under tags of its own. The counters belong to
 * the whole process, so tests compare with values read at their start or use tags they expect to
 * be unused. Cases that end in a fatal error or free everything run in a child process. The
 * recovery tests replace entries of the global zoneServices table with recording fakes and then
 * follow what a refused allocation asks for, and in which order.
 */
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "support/table_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests that fake the heap or the recovery steps find the zone's own services in `saved`; the guard puts them
// back whatever the test does.
class Zone : public ::testing::Test {
protected:
    void SetUp() override { saved = zoneServices; }
    // Validation walks the block list on allocation, so it must not stay on for the next test.
    void TearDown() override { Cvar_Assign("com_validateZone", "0"); }
    TableGuard tables;
    zoneServices_t saved{};
};

TEST_F(Zone, EmptyRequestsShareOneStaticBlock) {
    const std::int32_t blocks = Z_BlocksInUse();
    void* a = Z_Malloc(0, TAG_GENERAL);
    void* b = Z_Malloc(0, TAG_BSP, true);
    // The tag and the zeroing flag make no difference to an empty request: both calls return the
    // same address, which is why freeing it must change no counter.
    EXPECT_EQ(a, b);
    EXPECT_EQ(Z_Size(a), 0);
    Z_Free(a);
    Z_Free(nullptr);
    EXPECT_EQ(Z_BlocksInUse(), blocks);
}

TEST_F(Zone, CountsEveryTagAndMovesBlocksBetweenThem) {
    const std::int32_t blocks = Z_BlocksInUse();
    const std::int32_t bytes = Z_BytesInUse();
    void* a = Z_Malloc(100, TAG_AVI, true);
    void* b = Z_Malloc(28, TAG_AVI);
    // The counters hold the requested sizes without guards or headers: 100 + 28 = 128.
    EXPECT_EQ(Z_TagBytes(TAG_AVI), 128);
    EXPECT_EQ(Z_TagBlocks(TAG_AVI), 2);
    EXPECT_EQ(Z_BytesInUse(), bytes + 128);
    EXPECT_GE(Z_PeakBytes(), Z_BytesInUse());
    EXPECT_EQ(Z_Size(a), 100);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(static_cast<unsigned char*>(a)[i], 0);
    }

    // Only the accounting moves: TAG_AVI drops from 128 to 28 bytes, TAG_DEFLATE rises from 0 to
    // 100, and the pointer stays valid.
    Z_MorphMallocTag(a, TAG_DEFLATE);
    EXPECT_EQ(Z_TagBytes(TAG_AVI), 28);
    EXPECT_EQ(Z_TagBytes(TAG_DEFLATE), 100);
    EXPECT_EQ(Z_TagBlocks(TAG_DEFLATE), 1);

    // This frees b, so b must not be freed again; a survives because it now belongs to another
    // tag.
    Z_ReleaseTag(TAG_AVI);
    EXPECT_EQ(Z_TagBlocks(TAG_AVI), 0);
    Z_Free(a);
    EXPECT_EQ(Z_TagBytes(TAG_DEFLATE), 0);
    EXPECT_EQ(Z_BlocksInUse(), blocks);
    EXPECT_EQ(Z_BytesInUse(), bytes);
}

TEST_F(Zone, ReleaseTagKeepsOtherTagsInFileOrderOfTheList) {
    std::vector<void*> kept;
    for (int i = 0; i < 20; ++i) {
        // The tags alternate, ten blocks each, so the release has to unlink every second block
        // from between survivors.
        void* block = Z_Malloc(8 + i, i % 2 ? TAG_TERRAIN : TAG_GRIDMESH);
        if (i % 2 == 0) {
            kept.push_back(block);
        }
    }
    Z_ReleaseTag(TAG_TERRAIN);
    EXPECT_EQ(Z_TagBlocks(TAG_TERRAIN), 0);
    EXPECT_EQ(Z_TagBlocks(TAG_GRIDMESH), 10);
    for (void* block : kept) {
        Z_Free(block); // every survivor is still a sound block with both guards
    }
    EXPECT_EQ(Z_TagBlocks(TAG_GRIDMESH), 0);
}

TEST_F(Zone, DupStringSharesTheEmptyAndOneDigitTexts) {
    char* empty = Z_DupString("");
    char* seven = Z_DupString("7");
    EXPECT_EQ(empty, Z_DupString(""));
    EXPECT_EQ(seven, Z_DupString("7"));
    // The size is 0 because the text is shared static storage, not a block of its own; "77" below
    // is the first text here that costs a block.
    EXPECT_EQ(Z_Size(seven), 0);

    const std::int32_t small = Z_TagBlocks(TAG_SMALL);
    char* twice = Z_DupString("77");
    EXPECT_STREQ(twice, "77");
    EXPECT_EQ(Z_TagBlocks(TAG_SMALL), small + 1);
    Z_Free(twice);

    // Releasing every tag would take the test program's other blocks with it: do it in a child.
    EXPECT_EXIT(
        {
            Z_Free(seven);
            Z_ReleaseTag(TAG_ALL);
            const bool intact = std::strcmp(seven, "7") == 0 && empty[0] == '\0' && Z_BlocksInUse() == 0;
            std::exit(intact ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Zone, SetupKeepsBlocksTakenBeforeIt) {
    Z_Setup(); // the first call creates com_validateZone, which takes blocks of its own
    void* early = Z_Malloc(64, TAG_CLIPBOARD);
    const std::int32_t blocks = Z_BlocksInUse();
    Z_Setup();
    // The comparison is not exact because setup may take blocks of its own; what matters is that
    // the early one is still counted and can be freed.
    EXPECT_GE(Z_BlocksInUse(), blocks);
    EXPECT_EQ(Z_TagBytes(TAG_CLIPBOARD), 64);
    Z_Free(early);
    EXPECT_EQ(Z_TagBytes(TAG_CLIPBOARD), 0);
}

TEST_F(Zone, RefusesNegativeSizesAndUnknownTags) {
    EXPECT_THROW(Z_Malloc(-1, TAG_GENERAL), ErrorUnwind);
    EXPECT_THROW(Hunk_Grab(-5), ErrorUnwind);
    // TAG_COUNT is one past the last valid tag, so it is refused like a negative one.
    EXPECT_THROW(Z_Malloc(16, static_cast<memoryTag_t>(TAG_COUNT)), ErrorUnwind);
    EXPECT_THROW(Z_Malloc(16, static_cast<memoryTag_t>(-3)), ErrorUnwind);
    // Asking about an unknown tag is harmless and gives 0, whereas allocating with one throws.
    EXPECT_EQ(Z_TagBytes(static_cast<memoryTag_t>(77)), 0);
}

TEST_F(Zone, BrokenGuardsAreFatal) {
    // The tail guard starts directly after the requested bytes, without padding, so writing
    // block[10] of a 10-byte block already breaks it.
    EXPECT_DEATH(
        {
            auto* block = static_cast<char*>(Z_Malloc(10, TAG_GENERAL));
            block[10] = 'x';
            Z_Free(block);
        },
        "Z_Free\\(\\): Corrupt zone tail!");
    // The header lies directly before the data; clearing its first four bytes destroys the mark
    // that Z_Free checks.
    EXPECT_DEATH(
        {
            auto* block = static_cast<char*>(Z_Malloc(10, TAG_GENERAL));
            std::memset(block - sizeof(zoneBlockHeader_t), 0, 4);
            Z_Free(block);
        },
        "Z_Free\\(\\): Corrupt zone header!");
    // The pointer goes into the middle of the array so that the bytes read as a header are zeros
    // that belong to the array.
    EXPECT_DEATH(
        {
            alignas(16) char notZone[64] = {};
            Z_Size(notZone + 32);
        },
        "Z_Size\\(\\): Not a valid zone header!");
    // The damaged block is never freed here, so only the list walk can find it. Setup comes first
    // because it creates the variable that turns the walk on.
    EXPECT_DEATH(
        {
            Z_Setup();
            Cvar_Assign("com_validateZone", "1");
            auto* block = static_cast<char*>(Z_Malloc(3, TAG_GENERAL));
            block[3] = 0;
            Z_Malloc(1, TAG_GENERAL); // with validation on, the next allocation walks the list
        },
        "Z_Validate\\(\\): Corrupt zone tail!");
}

TEST_F(Zone, HunkMarkSeparatesLevelData) {
    Hunk_StartupClear();
    EXPECT_FALSE(Hunk_MarkPlaced());
    auto* permanent = static_cast<std::uint8_t*>(Hunk_Grab(32));
    // Hunk memory comes zeroed; the last byte shows that the clearing reaches the end.
    EXPECT_EQ(permanent[31], 0);
    Hunk_PlaceMark();
    EXPECT_TRUE(Hunk_Mark2Current());
    EXPECT_TRUE(Hunk_MarkPlaced());
    // Grabs after the mark are counted under TAG_HUNK_MARK2, so releasing that side drops these 48
    // bytes and keeps the 32 grabbed before.
    Hunk_Grab(48);
    EXPECT_EQ(Z_TagBytes(TAG_HUNK_MARK2), 48);
    Hunk_ReleaseMark2();
    EXPECT_EQ(Z_TagBytes(TAG_HUNK_MARK2), 0);
    EXPECT_EQ(Z_TagBytes(TAG_HUNK_MARK1), 32);
    EXPECT_EQ(Z_Size(permanent), 32);

    void* temp = Hunk_GrabTemp(16);
    EXPECT_EQ(Z_TagBytes(TAG_TEMP_HUNKALLOC), 16);
    Z_Free(temp);
    // The reset also releases the permanent side and takes the mark away, so `permanent` dangles
    // from here on.
    Hunk_Reset();
    EXPECT_EQ(Z_TagBytes(TAG_HUNK_MARK1), 0);
    EXPECT_FALSE(Hunk_Mark2Current());
}

TEST_F(Zone, HunkBytesLeftCountsBothMarks) {
    Hunk_StartupClear();
    Hunk_Grab(10 * 1024 * 1024);
    Hunk_PlaceMark();
    Hunk_Grab(5 * 1024 * 1024);
    // The budget is 64 MB: 64 - 10 - 5 = 49. The next grab of 60 MB brings it to -11.
    EXPECT_EQ(Hunk_BytesLeft(), 49 * 1024 * 1024);
    Hunk_Grab(60 * 1024 * 1024);
    EXPECT_LT(Hunk_BytesLeft(), 0); // the budget is only counted, never enforced
    Z_ReleaseHunkTags();
    EXPECT_EQ(Hunk_BytesLeft(), HUNK_BUDGET);
}

// What the recovery steps were asked, in order, while the faked heap refuses its first requests.
struct Recovery {
    // The fakes are lambdas without captures, so everything they read or record has to be static.
    static inline std::vector<std::string> calls;
    static inline int heapRefusals = 0;
    static inline std::string succeeds;        // the step that reports success
    static inline std::int32_t soundBytes = 0; // what each reclaim of an old sound gives back
    static inline int soundsLeft = 0;
    static inline bool soundLoading = false;

    static void reset() {
        calls.clear();
        // One refusal makes the first attempt fail and lets the retry succeed. Tests that need
        // more refusals must set them after reset().
        heapRefusals = 1;
        succeeds.clear();
        soundBytes = 0;
        soundsLeft = 0;
        soundLoading = false;
    }
    static bool step(const char* name) {
        calls.emplace_back(name);
        // An empty `succeeds` matches no step, so every step then reports failure.
        return succeeds == name;
    }
    // Puts the recording steps and the refusing heap into the zone's services.
    static void install() {
        zoneServices_t& s = zoneServices;
        s.freeBspDiskImage = [] { return step("bsp"); };
        s.freeUnusedSounds = [] { return step("sounds"); };
        s.rendererReleaseMemory = [] { return step("renderer"); };
        // The argument is checked through the recorded name: any value but 1 shows up as
        // "renderer?".
        s.rendererReleaseMore = [](int argument) { return step(argument == 1 ? "renderer1" : "renderer?"); };
        s.soundIsLoading = [] { return soundLoading; };
        s.reclaimOldestSound = []() -> std::int32_t {
            calls.emplace_back("oldest");
            if (soundsLeft == 0) {
                return 0;
            }
            --soundsLeft;
            return soundBytes;
        };
        // Recording the wait instead of sleeping keeps the tests fast and makes the duration
        // checkable.
        s.wait = [](std::int32_t ms) { calls.push_back("wait" + std::to_string(ms)); };
        s.heapAllocate = [](std::size_t bytes, bool zeroed) -> void* {
            if (heapRefusals > 0) {
                --heapRefusals;
                return nullptr;
            }
            // The real allocator is called through the saved pointer, because the table entry now
            // leads back to this lambda and would recurse.
            return savedHeap(bytes, zeroed);
        };
    }
    static inline void* (*savedHeap)(std::size_t, bool) = nullptr;
};

TEST_F(Zone, ExhaustedHeapAsksTheOthersInOrder) {
    struct Case {
        const char* succeeds;
        bool soundLoading;
        std::vector<std::string> expected;
    };
    // The first success ends the search, except that the renderer is asked for more even after it
    // released something. Each run ends with a wait of 1000 ms before the heap is tried again.
    const std::vector<Case> cases = {
        {"bsp", false, {"bsp", "wait1000"}},
        {"sounds", false, {"bsp", "sounds", "wait1000"}},
        {"renderer", false, {"bsp", "sounds", "renderer", "renderer1", "wait1000"}},
        {"renderer1", false, {"bsp", "sounds", "renderer", "renderer1", "wait1000"}},
        {"oldest", false, {"bsp", "sounds", "renderer", "renderer1", "oldest", "oldest", "oldest", "wait1000"}},
    };
    Recovery::savedHeap = saved.heapAllocate;
    for (const Case& c : cases) {
        Recovery::reset();
        Recovery::succeeds = c.succeeds;
        if (std::string(c.succeeds) == "oldest") {
            // The request needs 100 bytes of data plus the overhead: three sounds of 64 bytes cover it.
            Recovery::soundBytes = 64;
            // Ten sounds are on offer but only three may go: two give 128 bytes, which does not
            // cover the request with its overhead, and three give 192. No step() call is named
            // "oldest", so all the earlier steps fail.
            Recovery::soundsLeft = 10;
        }
        Recovery::install();
        void* block = Z_Malloc(100, TAG_GENERAL);
        // The real services return before the block is freed and before the next case starts.
        zoneServices = saved;
        EXPECT_EQ(Recovery::calls, c.expected) << c.succeeds;
        Z_Free(block);
    }
}

TEST_F(Zone, OldSoundsStayWhileASoundLoadsAndExhaustionIsFatal) {
    // A thousand refusals outlast the retries, so the allocation ends in the fatal error. The
    // message names 3 bytes: "ab" and its terminator.
    EXPECT_DEATH(
        {
            Recovery::savedHeap = saved.heapAllocate;
            Recovery::reset();
            Recovery::heapRefusals = 1000;
            Recovery::soundLoading = true;
            Recovery::soundBytes = 64;
            Recovery::soundsLeft = 10;
            Recovery::install();
            Z_DupString("ab");
        },
        "\\(Repeat\\): Z_Malloc\\(\\): Failed to alloc 3 bytes \\(TAG_SMALL\\)");

    testing::internal::CaptureStdout();
    // After reset() there are no old sounds to give back, so the reclaim step returns 0 and cannot
    // help either.
    EXPECT_DEATH(
        {
            Recovery::reset();
            Recovery::heapRefusals = 1000;
            Recovery::install();
            Z_Malloc(12345, TAG_BSP);
        },
        "Failed to alloc 12345 bytes \\(TAG_BSP\\)");
    // The text is fetched only to end the capture.
    testing::internal::GetCapturedStdout();
}

TEST_F(Zone, DetailsListEachTagWithMegabytesAndAverage) {
    Z_Setup();
    void* a = Z_Malloc(1048576, TAG_AVI);
    void* b = Z_Malloc(524288, TAG_AVI);
    testing::internal::CaptureStdout();
    Cmd_RunLine("zone_details");
    const std::string out = testing::internal::GetCapturedStdout();
    // The output is already copied into a string, so the blocks can go before the checks.
    Z_Free(a);
    Z_Free(b);
    EXPECT_NE(out.find(std::string(75, '-') + "\n            Zone Tag     Bytes\n            --------     -----\n"),
              std::string::npos)
        << out;
    // 1048576 + 524288 = 1572864 bytes, which is 1.50 MB, and over two blocks the average is
    // 786432.
    EXPECT_NE(out.find("\n                 AVI   1572864 ( 1.50MB) in      2 blocks (   786432 average)\n"),
              std::string::npos)
        << out;
    // The totals depend on what else the process has allocated, so only the start of these lines
    // is checked.
    EXPECT_NE(out.find("\nThe zone is using "), std::string::npos);
    EXPECT_NE(out.find("The zone peaked at "), std::string::npos);
}

TEST_F(Zone, ShutdownFreesWhatIsLeft) {
    // The shutdown frees the whole process's blocks, so it runs in a child that reports through
    // its exit code. The printed count has bounds instead of one value: at least the two blocks
    // and 10 + 20 = 30 bytes taken here, at most the blocks in use before the call.
    EXPECT_EXIT(
        {
            Z_Malloc(10, TAG_GENERAL);
            Z_Malloc(20, TAG_BSP);
            const std::int32_t blocks = Z_BlocksInUse();
            testing::internal::CaptureStdout();
            Z_ShutdownZone(); // dropping the commands may free their records before the count is printed
            const std::string out = testing::internal::GetCapturedStdout();
            int printedBlocks = 0;
            int printedBytes = 0;
            char newline = 0;
            const bool matched = std::sscanf(out.c_str(), "Automatically freeing %d blocks making up %d bytes%c",
                                             &printedBlocks, &printedBytes, &newline) == 3 &&
                                 newline == '\n';
            const bool sound = matched && printedBlocks >= 2 && printedBlocks <= blocks && printedBytes >= 30;
            std::exit(sound && Z_BlocksInUse() == 0 && Z_BytesInUse() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
