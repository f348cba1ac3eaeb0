/*
 * Compares what the file system reads from packs with the source bytes and, where the tools are
 * present, with the zip tool's own reader. The fixture prepares the member contents but writes no
 * pack; each test builds one, may damage it, and then calls start(). Tests that rebuild the pack
 * in a loop call FS_Teardown at the end of each round, because start() reads the pack's directory
 * and a new file needs a new start. The later tests patch zip headers or data by offset.
 */
#include "fs_fixture.h"

#include <random>

namespace fstest {
namespace {
// The generator's sequence is fixed by the C++ standard, so a given seed yields the same text on
// each host.
std::string pseudoRandomText(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size);
    // Words from a small vocabulary deflate well but not trivially.
    const char* words[] = {"brush ", "plane ", "shader ", "origin ", "0.125 ", "\n", "{ ", "} ", "-64 "};
    while (text.size() < size) {
        text += words[random() % std::size(words)];
    }
    // The last word may run past the wanted size, so the text is trimmed to it.
    text.resize(size);
    return text;
}

class PackReads : public GameRoots {
protected:
    stdfs::path pack;
    std::map<std::string, std::string> members;

    void SetUp() override {
        // Must run first, since the pack path below is built from the base root.
        GameRoots::SetUp();
        pack = base / "base" / "pak0.pk3";
        // 300000 bytes are far more than one piece of unpacking, so reads and seeks in this member
        // have to cross pieces; the empty member covers the opposite end.
        members = {{"maps/big.bsp", pseudoRandomText(300000, 1)},
                   {"scripts/small.shader", "textures/x { }"},
                   {"empty.cfg", ""}};
    }

    // The member as the zip tool's own reader gives it.
    std::string unzipped(const std::string& member) { return run("unzip -p " + quoted(pack) + " " + member); }
};

TEST_F(PackReads, ContentsMatchTheZipToolForStoredAndDeflatedPacks) {
    if (!haveZipTools()) {
        GTEST_SKIP() << "the zip tool's own reader is the oracle here";
    }
    // Level 0 stores the members and 9 deflates them, so both ways of reading are covered.
    for (const int level : {0, 9}) {
        makePack(pack, members, level);
        start();
        for (const auto& [name, bytes] : members) {
            EXPECT_EQ(readGameFile(name.c_str()), unzipped(name)) << name << " level " << level;
            // Checks the oracle itself against the source, so two equal wrong answers cannot pass.
            EXPECT_EQ(unzipped(name), bytes);
        }
        FS_Teardown();
    }
}

TEST_F(PackReads, SeeksInAMemberLandWhereTheZipToolSays) {
    if (!haveZipTools()) {
        GTEST_SKIP() << "the zip tool's own reader is the oracle here";
    }
    makePack(pack, members, 9);
    start();
    const std::string expected = unzipped("maps/big.bsp");
    fshandle_t handle = 0;
    ASSERT_EQ(FSH_FOpenFile("maps/big.bsp", &handle, FSM_READ), static_cast<std::int32_t>(expected.size()));
    char buffer[64];

    // Forward by 100000 reads one full piece and then the rest.
    EXPECT_EQ(FS_Seek(handle, 100000, FS_SEEK_START), 100000);
    ASSERT_EQ(FS_ReadStreamed(buffer, 64, handle), 64);
    EXPECT_EQ(std::string(buffer, 64), expected.substr(100000, 64));
    // The offset counts unpacked bytes: 100000 from the seek plus the 64 just read.
    EXPECT_EQ(FS_HandleOffset(handle), 100064);

    // The answer is the distance asked for, not the new position; the bytes then come from 100064
    // + 1000 = 101064.
    EXPECT_EQ(FS_Seek(handle, 1000, FS_SEEK_HERE), 1000);
    ASSERT_EQ(FS_Read(buffer, 64, handle), 64);
    EXPECT_EQ(std::string(buffer, 64), expected.substr(101064, 64));

    // Deflated data can be unpacked only from front to back, so returning to 0 means starting the
    // member again.
    EXPECT_EQ(FS_Seek(handle, 0, FS_SEEK_START), 0);
    ASSERT_EQ(FS_Read(buffer, 64, handle), 64);
    EXPECT_EQ(std::string(buffer, 64), expected.substr(0, 64));
    FS_CloseHandle(handle);
}

TEST_F(PackReads, SeekingFromTheEndOfAMemberIsFatal) {
    makePack(pack, members, 9);
    start();
    fshandle_t handle = 0;
    FSH_FOpenFile("maps/big.bsp", &handle, FSM_READ);
    // Both calls die in a child process, so the handle stays open here and is closed normally.
    EXPECT_DEATH(FS_Seek(handle, 0, FS_SEEK_END), "FS_SEEK_END not implemented");
    EXPECT_DEATH(FS_Seek(handle, -1, FS_SEEK_HERE), "Negative offsets");
    FS_CloseHandle(handle);
}

TEST_F(PackReads, LooseFileSeeksUseTheRuntimeOrigins) {
    writeBytes(base / "base" / "loose.dat", "0123456789");
    start();
    fshandle_t handle = 0;
    ASSERT_EQ(FSH_FOpenFile("loose.dat", &handle, FSM_READ), 10);
    char c = 0;
    // Three back from the end of 10 bytes is position 7. Reading that byte moves to 8, and the
    // seek by -4 then lands on 4.
    EXPECT_EQ(FS_Seek(handle, -3, FS_SEEK_END), 0); // loose files answer 0, packs the offset
    FS_Read(&c, 1, handle);
    EXPECT_EQ(c, '7');
    EXPECT_EQ(FS_Seek(handle, -4, FS_SEEK_HERE), 0);
    FS_ReadStreamed(&c, 1, handle);
    EXPECT_EQ(c, '4');
    FS_CloseHandle(handle);
}

// Damage that the zip reader cannot see before the data is read: the whole-file reader must say -1.
TEST_F(PackReads, ADamagedMemberReadsAsMissingNotAsShortData) {
    struct Damage {
        const char* what;
        // A plain function pointer, so the lambdas in the table may not capture anything; they get
        // the file's bytes and the data offset instead.
        void (*apply)(std::string& bytes, std::size_t data);
    };
    const Damage damages[] = {
        {"flipped deflate bytes", [](std::string& b, std::size_t data) { b[data + 5000] ^= 0x55; }},
        {"zeroed deflate run", [](std::string& b, std::size_t data) { std::fill_n(b.begin() + data + 100, 400, 0); }},
    };
    for (const Damage& damage : damages) {
        makePack(pack, {{"maps/big.bsp", members["maps/big.bsp"]}}, 9);
        std::string bytes = readBytes(pack);
        const std::size_t header = bytes.find("PK\x03\x04");
        // A local header is 30 fixed bytes followed by the member's name.
        const std::size_t data = header + 30 + std::string("maps/big.bsp").size();
        damage.apply(bytes, data);
        writeBytes(pack, bytes);
        start();
        // Junk that is not null, so the check below proves that the failed read stored a null.
        void* buffer = reinterpret_cast<void*>(1);
        EXPECT_EQ(FS_ReadFile("maps/big.bsp", &buffer), -1) << damage.what;
        EXPECT_EQ(buffer, nullptr);
        FS_Teardown();
    }
}

// Sizes in the central directory that the archive cannot back: the member is refused when it is opened, so no
// reader allocates what it claims, and the pack's other members still read.
TEST_F(PackReads, MemberSizesThePackCannotHoldAreRefusedAtOpen) {
    struct Claim {
        const char* what;
        int level;                // 0 stores the member
        std::uint32_t compressed; // 0: as written
        std::uint32_t uncompressed;
    };
    // Each row is a different impossible claim about a.cfg, whose true size is 1000 bytes. The
    // second leaves the stored size alone and claims 2000 unpacked bytes, which a stored member
    // cannot have.
    const Claim claims[] = {
        {"stored, both sizes 1.9 GB", 0, 1'900'000'000u, 1'900'000'000u},
        {"stored, unpacked larger than stored", 0, 0, 2000},
        {"deflated, 1 GB from 1000 bytes", 9, 0, 1u << 30},
        {"deflated, stored bytes past the end of the pack", 9, 1u << 20, 1u << 20},
    };
    for (const Claim& claim : claims) {
        makePack(pack, {{"a.cfg", std::string(1000, 'a')}, {"b.cfg", "seta kept 1\n"}}, claim.level);
        std::string bytes = readBytes(pack);
        // The claim stands in both of a's headers (members go in name order, so a's come first): its local
        // header (the stored and the unpacked size at 18 and 22) and its central directory record (at 20 and 24).
        const std::size_t local = bytes.find(std::string("PK\x03\x04", 4));
        const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
        // Stops the test if the first headers found are not those of a.cfg, since the patch would
        // then hit another member.
        ASSERT_EQ(bytes.compare(local + 30, 5, "a.cfg"), 0);
        ASSERT_EQ(bytes.compare(central + 46, 5, "a.cfg"), 0);
        // Writes a 32-bit value low byte first, as zip headers hold it.
        const auto patch = [&](std::size_t at, std::uint32_t value) {
            for (int i = 0; i < 4; ++i) {
                bytes[at + i] = static_cast<char>(value >> (8 * i));
            }
        };
        // The number beside each header is the offset of the compressed size; the unpacked size
        // follows 4 bytes later, at 22 and 24.
        for (const auto& [header, sizes] : {std::pair{local, 18}, std::pair{central, 20}}) {
            if (claim.compressed != 0) {
                patch(header + sizes, claim.compressed);
            }
            patch(header + sizes + 4, claim.uncompressed);
        }
        writeBytes(pack, bytes);
        start();
        EXPECT_EQ(readGameFile("a.cfg"), "<missing>") << claim.what;
        fshandle_t handle = 0;
        // The first read goes through the whole-file reader; this one asks for a private reader,
        // which must be refused as well.
        EXPECT_EQ(FS_FOpenFileRead("a.cfg", &handle, true), -1) << claim.what;
        EXPECT_EQ(handle, 0) << claim.what;
        EXPECT_EQ(readGameFile("b.cfg"), "seta kept 1\n") << claim.what;
        FS_Teardown();
    }
}

TEST_F(PackReads, TruncatedAndGarbledPacksAreSkippedAtStart) {
    makePack(pack, members, 9);
    const std::string whole = readBytes(pack);
    // A zip file is found through the record at its end, which is at least 22 bytes long, so even
    // a cut of 10 bytes destroys it.
    for (const std::size_t keep : {std::size_t{10}, whole.size() / 2, whole.size() - 10}) {
        writeBytes(pack, whole.substr(0, keep));
        writeBytes(base / "base" / "vuruvo_default.cfg", "loose");
        start();
        // Finding the loose file shows that start() finished and that the rest of the search path
        // works without the pack.
        EXPECT_EQ(readGameFile("vuruvo_default.cfg"), "loose");
        // The exact answer is left open; it just may not be the true contents.
        EXPECT_NE(readGameFile("maps/big.bsp"), members["maps/big.bsp"]);
        FS_Teardown();
    }
}
} // namespace
} // namespace fstest
