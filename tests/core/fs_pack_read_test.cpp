#include "fs_fixture.h"

#include <random>

namespace fstest {
namespace {
std::string pseudoRandomText(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size);
    // Words from a small vocabulary deflate well but not trivially.
    const char* words[] = {"brush ", "plane ", "shader ", "origin ", "0.125 ", "\n", "{ ", "} ", "-64 "};
    while (text.size() < size) {
        text += words[random() % std::size(words)];
    }
    text.resize(size);
    return text;
}

class PackReads : public GameRoots {
protected:
    stdfs::path pack;
    std::map<std::string, std::string> members;

    void SetUp() override {
        GameRoots::SetUp();
        pack = base / "base" / "pak0.pk3";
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
    for (const int level : {0, 9}) {
        makePack(pack, members, level);
        start();
        for (const auto& [name, bytes] : members) {
            EXPECT_EQ(readGameFile(name.c_str()), unzipped(name)) << name << " level " << level;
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
    EXPECT_EQ(FS_HandleOffset(handle), 100064);

    EXPECT_EQ(FS_Seek(handle, 1000, FS_SEEK_HERE), 1000);
    ASSERT_EQ(FS_Read(buffer, 64, handle), 64);
    EXPECT_EQ(std::string(buffer, 64), expected.substr(101064, 64));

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
        const std::size_t data = header + 30 + std::string("maps/big.bsp").size();
        damage.apply(bytes, data);
        writeBytes(pack, bytes);
        start();
        void* buffer = reinterpret_cast<void*>(1);
        EXPECT_EQ(FS_ReadFile("maps/big.bsp", &buffer), -1) << damage.what;
        EXPECT_EQ(buffer, nullptr);
        FS_Teardown();
    }
}

TEST_F(PackReads, AnImplausibleMemberSizeIsNotBelieved) {
    makePack(pack, {{"a.txt", std::string(1000, 'a')}}, 9);
    std::string bytes = readBytes(pack);
    // Claim 1 GB uncompressed in the central directory record (offset 24 of the record).
    const std::size_t record = bytes.find("PK\x01\x02");
    const std::uint32_t huge = 1u << 30;
    for (int i = 0; i < 4; ++i) {
        bytes[record + 24 + i] = static_cast<char>(huge >> (8 * i));
    }
    writeBytes(pack, bytes);
    start();
    EXPECT_EQ(readGameFile("a.txt"), "<missing>");
}

TEST_F(PackReads, TruncatedAndGarbledPacksAreSkippedAtStart) {
    makePack(pack, members, 9);
    const std::string whole = readBytes(pack);
    for (const std::size_t keep : {std::size_t{10}, whole.size() / 2, whole.size() - 10}) {
        writeBytes(pack, whole.substr(0, keep));
        writeBytes(base / "base" / "vuruvo_default.cfg", "loose");
        start();
        EXPECT_EQ(readGameFile("vuruvo_default.cfg"), "loose");
        EXPECT_NE(readGameFile("maps/big.bsp"), members["maps/big.bsp"]);
        FS_Teardown();
    }
}
} // namespace
} // namespace fstest
