// Files that hold a user's data survive a full disk and a writer killed half way: the target holds the old
// bytes or the new ones, never a mix, and a failed write says so on the console, naming the file.
#include "core/fs_fixture.h"

#include "core/common/common.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fstest {
namespace {

// What the console printed while a test step ran.
class ConsoleCapture {
public:
    ConsoleCapture() {
        captured().clear();
        Com_StartCapture(buffer_, sizeof buffer_, [](const char* text) { captured() += text; });
    }
    ~ConsoleCapture() { Com_StopCapture(); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    static std::string& captured() {
        static std::string text;
        return text;
    }

private:
    char buffer_[4096];
};

// FNV-1a over the whole file: a digest that tells every prefix and every mix of two fillings apart.
std::uint64_t digestOf(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    }
    return hash;
}

// A filling of the given size in which every 8-byte word is different, so a mix of two fillings or a cut
// one never matches either.
std::string filling(char seed, std::size_t size) {
    std::string bytes(size, '\0');
    std::uint64_t state = static_cast<std::uint8_t>(seed) * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        bytes[i] = static_cast<char>(state >> 56);
    }
    return bytes;
}

class DurableWrites : public GameRoots {
protected:
    stdfs::path homeFile(const char* gamePath) const { return home / "base" / gamePath; }

    // Points the file written aside for a game path at /dev/full, where every write fails as on a full disk.
    void fillDiskFor(const char* gamePath) const {
        stdfs::create_symlink("/dev/full", stdfs::path(homeFile(gamePath).string() + ".tmp"));
    }
};

TEST_F(DurableWrites, AFullDiskKeepsTheOldFileAndNamesTheNewOne) {
    struct Writer {
        const char* label;
        const char* gamePath;
        void (*write)(const char* gamePath, const std::string& bytes);
    };
    const Writer writers[] = {
        {"whole file", "saved.dat",
         [](const char* gamePath, const std::string& bytes) {
             FS_WriteFile(gamePath, bytes.data(), static_cast<std::int32_t>(bytes.size()));
         }},
        {"configuration", "vuruvo.cfg", [](const char* gamePath, const std::string&) { Com_SaveConfigFile(gamePath); }},
        {"handle, small", "small.dat",
         [](const char* gamePath, const std::string&) {
             // Small enough to sit in the stream's buffer: only the flush before the rename can fail.
             const fshandle_t handle = FS_FOpenFileReplace(gamePath);
             FS_Write("tiny", 4, handle);
             EXPECT_FALSE(FS_CloseWrittenFile(handle));
         }},
    };
    start();
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.label);
        const std::string old = filling('o', 70000);
        writeBytes(homeFile(writer.gamePath), old);
        fillDiskFor(writer.gamePath);
        {
            ConsoleCapture console;
            writer.write(writer.gamePath, filling('n', 300000));
            EXPECT_NE(ConsoleCapture::captured().find(writer.gamePath), std::string::npos)
                << ConsoleCapture::captured();
            EXPECT_NE(ConsoleCapture::captured().find("No space left on device"), std::string::npos)
                << ConsoleCapture::captured();
        }
        EXPECT_EQ(digestOf(readBytes(homeFile(writer.gamePath))), digestOf(old));
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(homeFile(writer.gamePath).string() + ".tmp")));
    }
}

TEST_F(DurableWrites, ACleanCloseReportsSuccessAndAFailedDirectWriteReportsFailure) {
    start();
    const fshandle_t replaced = FS_FOpenFileReplace("kept.dat");
    ASSERT_NE(replaced, 0);
    EXPECT_EQ(FS_Write("fresh", 5, replaced), 5);
    EXPECT_TRUE(FS_CloseWrittenFile(replaced));
    EXPECT_EQ(readBytes(homeFile("kept.dat")), "fresh");

    // A file written in place (a download in progress, a demo) cannot keep older bytes, but the caller
    // learns that it is incomplete.
    stdfs::create_symlink("/dev/full", homeFile("direct.dat"));
    const fshandle_t direct = FS_FOpenFileWrite("direct.dat");
    ASSERT_NE(direct, 0);
    ConsoleCapture console;
    FS_Write("tiny", 4, direct);
    EXPECT_FALSE(FS_CloseWrittenFile(direct));
    EXPECT_NE(ConsoleCapture::captured().find("direct.dat"), std::string::npos) << ConsoleCapture::captured();

    // Unbuffered, as the console log may be, the write itself fails: once, with the reason on a line of its own.
    const fshandle_t unbuffered = FS_FOpenFileWrite("direct.dat");
    ASSERT_NE(unbuffered, 0);
    FS_MakeUnbuffered(unbuffered);
    ConsoleCapture::captured().clear();
    EXPECT_EQ(FS_Write("tiny", 4, unbuffered), 0);
    EXPECT_EQ(FS_Write("more", 4, unbuffered), 0);
    EXPECT_EQ(ConsoleCapture::captured(),
              "FS_Write: 0 bytes written\nWARNING: could not write direct.dat: No space left on device\n");
    EXPECT_FALSE(FS_CloseWrittenFile(unbuffered));
}

// A child process writes generation after generation of the file until it is killed; the target must
// then hold exactly one whole generation, or the file that was there before.
class KilledWriter : public DurableWrites {
protected:
    // Runs the writer in a child, kills it with SIGKILL after the delay, and gives back the target's bytes.
    std::string killWhileWriting(const std::function<void(int generation)>& writeGeneration,
                                 std::chrono::milliseconds delay) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            alarm(20); // never outlives a parent that failed to kill it
            for (int generation = 0;; ++generation) {
                writeGeneration(generation);
            }
        }
        EXPECT_GT(child, 0);
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself";
        return readBytes(homeFile(target));
    }

    const char* target = "big.dat";
};

TEST_F(KilledWriter, AWholeFileIsNeverLeftHalfWritten) {
    start();
    const std::string before = filling('b', 1 << 20);
    const std::string generations[2] = {filling('x', 6 << 20), filling('y', 6 << 20)};
    const std::uint64_t allowed[3] = {digestOf(before), digestOf(generations[0]), digestOf(generations[1])};
    for (const int delay : {3, 20, 45, 90, 150}) {
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        writeBytes(homeFile(target), before);
        const std::string after = killWhileWriting(
            [&](int generation) {
                const std::string& bytes = generations[generation & 1];
                FS_WriteFile(target, bytes.data(), static_cast<std::int32_t>(bytes.size()));
            },
            std::chrono::milliseconds(delay));
        const std::uint64_t found = digestOf(after);
        EXPECT_TRUE(found == allowed[0] || found == allowed[1] || found == allowed[2])
            << "the file holds " << after.size() << " bytes of no generation";
    }
}

TEST_F(KilledWriter, TheConfigurationIsTheOldOneOrANewOne) {
    target = "vuruvo.cfg";
    start();
    // Enough archived variables that a save takes many writes.
    std::vector<configVar_t*> vars;
    for (int i = 0; i < 200; ++i) {
        vars.push_back(Cvar_Get(("durable_" + std::to_string(i)).c_str(), "", CVAR_ARCHIVE));
    }
    // The exact text of each generation, saved once under another name as the oracle.
    const auto setGeneration = [&](int generation) {
        const std::string value = filling(static_cast<char>('a' + (generation & 1)), 900);
        std::string printable;
        for (const char c : value) {
            printable += static_cast<char>('a' + static_cast<std::uint8_t>(c) % 26);
        }
        for (configVar_t* var : vars) {
            Cvar_Assign(var->name, printable.c_str());
        }
    };
    std::uint64_t allowed[3];
    for (int generation = 0; generation < 2; ++generation) {
        setGeneration(generation);
        Com_SaveConfigFile("oracle.cfg");
        allowed[generation] = digestOf(readBytes(homeFile("oracle.cfg")));
    }
    const std::string before = "seta durable_0 \"before\"\n";
    allowed[2] = digestOf(before);
    for (const int delay : {2, 10, 30, 60}) {
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        writeBytes(homeFile(target), before);
        const std::string after = killWhileWriting(
            [&](int generation) {
                setGeneration(generation);
                Com_SaveConfigFile(target);
            },
            std::chrono::milliseconds(delay));
        const std::uint64_t found = digestOf(after);
        EXPECT_TRUE(found == allowed[0] || found == allowed[1] || found == allowed[2])
            << "the configuration holds " << after.size() << " bytes of no generation";
    }
}

} // namespace
} // namespace fstest
