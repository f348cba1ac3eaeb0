/*
 * Runs the file system's open, read, write, rename and close calls against real files in a scratch
 * tree. A test writes loose files or packs under the base and home roots, calls start() to bring
 * the file system up, then compares return values with the bytes on disk. Handles and search path
 * live in the global fs, so tests close what they open and some look straight into its records.
 * The journal tests add a second piece of shared state, which their fixture resets.
 */
#include "fs_fixture.h"

#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/vm/vm.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace fstest {
namespace {
class Handles : public GameRoots {};

// Every file under the scratch tree, so a test can show that nothing was written outside the game folders.
std::vector<std::string> filesUnder(const stdfs::path& top) {
    // Names come back relative to the top and sorted, because directory iteration has no fixed
    // order and callers compare two listings with ==.
    std::vector<std::string> found;
    for (const auto& entry : stdfs::recursive_directory_iterator(top)) {
        if (entry.is_regular_file()) {
            found.push_back(stdfs::relative(entry.path(), top).string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(Handles, OneLeadingSlashIsSkippedAndParentStepsAreRefused) {
    writeBytes(base / "base" / "maps" / "a.bsp", "map");
    // This is just where "../secret.txt" and "maps/../../secret.txt" lead from the game folder, so
    // the -1 below comes from the refusal and not from an absent file.
    writeBytes(base / "secret.txt", "outside");
    start();
    EXPECT_EQ(readGameFile("/maps/a.bsp"), "map");
    EXPECT_EQ(readGameFile("\\maps/a.bsp"), "map");
    for (const char* hostile : {"../secret.txt", "maps/../../secret.txt", "a::b", "..\\secret.txt"}) {
        // Starting at 7 shows that a refused open stores 0 and does not merely leave the variable
        // alone.
        fshandle_t handle = 7;
        EXPECT_EQ(FS_FOpenFileRead(hostile, &handle, false), -1) << hostile;
        EXPECT_EQ(handle, 0) << hostile;
    }
}

TEST_F(Handles, WritingThenReadingGivesTheBytesBackFromTheHomePath) {
    // The base root holds an older file of the same name, so the last check also shows that the
    // home root is searched before the base root.
    writeBytes(base / "base" / "saved.dat", "old base copy");
    start();
    FS_WriteFile("saved.dat", "fresh", 5);
    EXPECT_EQ(readBytes(home / "base" / "saved.dat"), "fresh");
    EXPECT_EQ(readGameFile("saved.dat"), "fresh");
}

// What a text stream of this host writes for '\n': text modes keep the host's line ends.
std::string hostLineEnd(const stdfs::path& scratch) {
    std::FILE* probe = std::fopen(scratch.string().c_str(), "w");
    std::fputc('\n', probe);
    // Closing flushes the stream, so it has to happen before the bytes are read back.
    std::fclose(probe);
    std::string bytes = readBytes(scratch);
    // The probe is removed so that it does not turn up among the files of the test.
    stdfs::remove(scratch);
    return bytes;
}

TEST_F(Handles, ModeNumbersOpenAsTheirNamesSay) {
    start();
    const std::string lineEnd = hostLineEnd(top / "line-end.probe");
    const std::string written = "one" + lineEnd + "two" + lineEnd;
    fshandle_t handle = 0;
    // A successful open for writing answers 0, not a length, and creates the missing folders
    // new/folder on the way.
    EXPECT_EQ(FSH_FOpenFile("new/folder/log.txt", &handle, FSM_WRITE_TEXT), 0);
    ASSERT_NE(handle, 0);
    FS_Write("one\n", 4, handle);
    FS_CloseHandle(handle);
    EXPECT_EQ(FSH_FOpenFile("new/folder/log.txt", &handle, FSM_APPEND_TEXT_SYNC), 0);
    EXPECT_TRUE(fs.handles[handle].sync);
    FS_Write("two\n", 4, handle);
    // A sync handle has flushed: the bytes are on disk before the close.
    EXPECT_EQ(readBytes(home / "base" / "new" / "folder" / "log.txt"), written);
    FS_CloseHandle(handle);
    EXPECT_EQ(FSH_FOpenFile("new/folder/log.txt", &handle, FSM_APPEND_TEXT), 0);
    // The plain append mode must leave the flag clear, even if the handle record served a sync
    // open before.
    EXPECT_FALSE(fs.handles[handle].sync);
    FS_CloseHandle(handle);
    // The read open answers the size on disk: 8 bytes where a line ends in "\n", 10 where the host
    // writes "\r\n".
    const auto writtenLength = static_cast<std::int32_t>(written.size());
    EXPECT_EQ(FSH_FOpenFile("new/folder/log.txt", &handle, FSM_READ), writtenLength);
    EXPECT_EQ(fs.handles[handle].fileSize, writtenLength);
    EXPECT_TRUE(fs.handles[handle].streamed);
    FS_CloseHandle(handle);
    // Engine callers with a bad mode end the process. EXPECT_DEATH runs the call in a child
    // process, so the handle table of this one is not touched.
    EXPECT_DEATH(FSH_FOpenFile("x", &handle, static_cast<fileopenmode_t>(4)), "FSH_FOpenFile: bad mode");
    EXPECT_DEATH(FSH_FOpenFile("x", &handle, static_cast<fileopenmode_t>(8)), "FSH_FOpenFile: bad mode");
    // from a module the same modes drop the game instead, and a good one opens as ever
    static std::string stopped;
    // The lambda captures nothing and writes to a static string, which stays valid however long
    // the hook remains installed.
    coreHooks.serverStop = [](const char* message) { stopped = message; };
    // The same module address goes to the open, the lookup and the close below, so all three speak
    // of one owner.
    static const vm_t module{};
    for (const std::int32_t mode : {-1, 4, 8}) {
        // Cleared on each round so that a message from the previous mode cannot satisfy the check.
        stopped.clear();
        EXPECT_THROW(FSH_FOpenFileForModule(&module, "x", &handle, mode), ErrorUnwind) << mode;
        EXPECT_EQ(stopped, "Server crashed: FSH_FOpenFile: bad mode " + std::to_string(mode) + "\n");
    }
    EXPECT_EQ(FSH_FOpenFileForModule(&module, "new/folder/log.txt", &handle, FSM_READ), writtenLength);
    // Asked for by its owner, the handle comes back under the same number.
    EXPECT_EQ(FS_ModuleHandle(&module, handle), handle);
    // Closes what the module left open without naming the handle; the record is gone afterwards.
    FS_CloseModuleHandles(&module);
    EXPECT_EQ(FS_OpenRecord(handle), nullptr);
}

TEST_F(Handles, NativeLibrariesAreNeverWritten) {
    start();
    // Taken after start(), so files that starting up may create do not count as a difference.
    const std::vector<std::string> before = filesUnder(top);
    fshandle_t handle = 0;
    // The second name is in capitals because the ban on library names must not depend on case.
    for (const char* name : {"mp/vuruvo_gamex86.dll", "MP/X.DLL"}) {
        EXPECT_EQ(FSH_FOpenFile(name, &handle, FSM_WRITE), -1) << name;
        EXPECT_EQ(FSH_FOpenFile(name, &handle, FSM_APPEND), -1) << name;
        EXPECT_EQ(FS_SV_FOpenFileWrite(name), 0) << name;
    }
    EXPECT_EQ(filesUnder(top), before);
}

TEST_F(Handles, BadHandlesAndLengthsAreRefusedQuietly) {
    writeBytes(base / "base" / "a.txt", "abc");
    start();
    char buffer[8] = {};
    // Negative numbers, zero, which stands for no file, and numbers with no open file behind them
    // all take the same quiet path: 0 bytes read, -1 from a seek.
    for (const fshandle_t bad : {-1, 0, 5, 63, 64, 1000}) {
        EXPECT_EQ(FS_Read(buffer, 3, bad), 0) << bad;
        EXPECT_EQ(FS_Seek(bad, 0, FS_SEEK_START), -1) << bad;
        // There is no result to check here; the test passes this line if the call returns without
        // throwing.
        FS_CloseHandle(bad);
    }
    fshandle_t handle = 0;
    FS_FOpenFileRead("a.txt", &handle, false);
    // A negative length reads nothing and does not move the position, so the next read still gets
    // all three bytes of "abc".
    EXPECT_EQ(FS_Read(buffer, -5, handle), 0);
    EXPECT_EQ(FS_Read(buffer, 3, handle), 3);
    FS_CloseHandle(handle);
    // FS_FileForHandle has no quiet answer: where FS_Read gives 0 for a handle that is not open,
    // this one throws.
    EXPECT_THROW(FS_FileForHandle(64), ErrorUnwind);
    EXPECT_THROW(FS_FileForHandle(9), ErrorUnwind);
}

TEST_F(Handles, AllHandlesInUseIsADropError) {
    writeBytes(base / "base" / "a.txt", "abc");
    start();
    std::vector<fshandle_t> open;
    // Counting starts at 1 because handle 0 means no file, which leaves MAX_FILE_HANDLES - 1
    // usable handles. If start() kept one open, the loop itself would already throw.
    for (int i = 1; i < MAX_FILE_HANDLES; ++i) {
        fshandle_t handle = 0;
        FS_FOpenFileRead("a.txt", &handle, false);
        open.push_back(handle);
    }
    fshandle_t handle = 0;
    EXPECT_THROW(FS_FOpenFileRead("a.txt", &handle, false), ErrorUnwind);
    // The table outlives the test, so the handles have to be given back for the tests that follow.
    for (const fshandle_t h : open) {
        FS_CloseHandle(h);
    }
}

TEST_F(Handles, TeardownClosesSharedReadersAndKeepsPrivateOnes) {
    makePack(base / "base" / "pak0.pk3", {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    writeBytes(base / "base" / "log.txt", "loose");
    start();
    fshandle_t shared = 0, privateReader = 0, streamed = 0;
    FS_FOpenFileRead("a.txt", &shared, false);
    // The last argument asks for a private reader of the pack member. It survives FS_Teardown,
    // while the shared reader of a.txt and the streamed loose file are closed with the search
    // path.
    FS_FOpenFileRead("b.txt", &privateReader, true);
    FSH_FOpenFile("log.txt", &streamed, FSM_READ);
    const fshandle_t written = FS_FOpenFileWrite("out.txt");
    FS_Teardown();
    EXPECT_EQ(FS_OpenRecord(shared), nullptr);
    EXPECT_EQ(FS_OpenRecord(streamed), nullptr);
    // ASSERT stops the test here, since the reads and closes below need both records.
    ASSERT_NE(FS_OpenRecord(privateReader), nullptr);
    ASSERT_NE(FS_OpenRecord(written), nullptr);
    start();
    // Zero-filled and larger than the 4 bytes read, so the text is terminated for the string
    // comparison.
    char buffer[8] = {};
    EXPECT_EQ(FS_Read(buffer, 4, privateReader), 4);
    EXPECT_STREQ(buffer, "beta");
    FS_CloseHandle(privateReader);
    FS_CloseHandle(written);
}

TEST_F(Handles, WholeFileReadsOfMissingAndEmptyFiles) {
    writeBytes(base / "base" / "empty.txt", "");
    start();
    // A junk pointer that is not null, so the null check shows that a failed read really stores
    // one.
    void* buffer = reinterpret_cast<void*>(1);
    EXPECT_EQ(FS_ReadFile("missing.txt", &buffer), -1);
    EXPECT_EQ(buffer, nullptr);
    // An empty file differs from a missing one: length 0 and a real buffer holding just the ending
    // zero, which the caller must still free.
    EXPECT_EQ(FS_ReadFile("empty.txt", &buffer), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(static_cast<char*>(buffer)[0], '\0');
    FS_FreeFile(buffer);
    // With no buffer given the call only answers the length, so there is nothing to free.
    EXPECT_EQ(FS_ReadFile("empty.txt", nullptr), 0);
}

TEST_F(Handles, AFileWrittenThroughAHandleReplacesTheOldOneOnlyWhenClosed) {
    writeBytes(home / "base" / "vuruvo.cfg", "seta name \"kept\"\n");
    start();
    const fshandle_t handle = FS_FOpenFileReplace("vuruvo.cfg");
    ASSERT_NE(handle, 0);
    FS_PrintToHandle(handle, "seta name \"%s\"\n", "new");
    // The new text is not in the target yet: until the close, readers still find the old file
    // whole.
    EXPECT_EQ(readBytes(home / "base" / "vuruvo.cfg"), "seta name \"kept\"\n");
    // With an error recorded on the handle, closing must drop the .tmp file and leave the target
    // as it was.
    fs.handles[handle].writeError = ENOSPC; // as after a full disk
    FS_CloseHandle(handle);
    EXPECT_EQ(readBytes(home / "base" / "vuruvo.cfg"), "seta name \"kept\"\n");
    EXPECT_FALSE(stdfs::exists(home / "base" / "vuruvo.cfg.tmp"));

    // The second round shows that a failed replacement does not block the next one, and that a
    // close without error puts the new text in place.
    const fshandle_t again = FS_FOpenFileReplace("vuruvo.cfg");
    FS_PrintToHandle(again, "seta name \"%s\"\n", "new");
    FS_CloseHandle(again);
    EXPECT_EQ(readBytes(home / "base" / "vuruvo.cfg"), "seta name \"new\"\n");
}

TEST_F(Handles, HostileNamesWriteNothingOutsideTheGameFolders) {
    start();
    const std::vector<std::string> before = filesUnder(top);
    fshandle_t handle = 0;
    EXPECT_EQ(FSH_FOpenFile("../escape.txt", &handle, FSM_WRITE), -1);
    EXPECT_EQ(FSH_FOpenFile("a/../../escape.txt", &handle, FSM_APPEND), -1);
    EXPECT_EQ(FS_SV_FOpenFileWrite("../escape.txt"), 0);
    EXPECT_EQ(FS_SV_FOpenFileWrite("..\\escape.txt"), 0);
    // This call gives no result to check, so the listing below has to show that nothing was
    // written.
    FS_WriteFile("::/escape.txt", "x", 1);
    const std::string tooLong(300, 'n');
    EXPECT_EQ(FS_FOpenFileWrite(tooLong.c_str()), 0);
    EXPECT_EQ(filesUnder(top), before);
    EXPECT_FALSE(stdfs::exists(top / "escape.txt"));

    // Created after the comparison with the earlier listing, which it would otherwise upset.
    writeBytes(top / "victim.txt", "keep me");
    FS_DeleteHomeFile("../../victim.txt");
    // The FS_SV_ names start at the home root, one level above the game folder, so they need one
    // ".." fewer to reach the victim. It is tried both as the source and as the target.
    FS_SV_Rename("../victim.txt", "stolen.txt");
    FS_SV_Rename("x.txt", "../victim.txt");
    EXPECT_EQ(readBytes(top / "victim.txt"), "keep me");
    EXPECT_EQ(FS_HomeFileExists("../../victim.txt"), 0);
    EXPECT_EQ(FS_HomeRootFileExists("../victim.txt"), 0);
    EXPECT_EQ(FS_SV_FOpenFileRead("../victim.txt", &handle), 0);
    EXPECT_EQ(handle, 0);
}

TEST_F(Handles, HostileMemberNamesInAPackOpenNothingOutsideIt) {
    // 5 + 300 + 4 = 309 characters, more than a game path may hold.
    const std::string longName = "maps/" + std::string(300, 'n') + ".bsp";
    makePackWithLibrary(base / "base" / "evil.pk3",
                        {{"../../escape.txt", "up"}, {"/abs.txt", "abs"}, {longName, "long"}, {"ok.txt", "fine"}});
    // A file does exist where the first member name points, so "<missing>" shows that neither it
    // nor the member was opened.
    writeBytes(top / "escape.txt", "outside");
    start();
    const std::vector<std::string> before = filesUnder(top);
    EXPECT_EQ(readGameFile("../../escape.txt"), "<missing>");
    EXPECT_EQ(readGameFile("ok.txt"), "fine");
    EXPECT_EQ(readGameFile("abs.txt"), "<missing>"); // the member is "/abs.txt"; one leading '/' is dropped
    // A name too long for a game path is left out rather than cut into another name.
    EXPECT_EQ(readGameFile(longName.substr(0, MAX_OSPATH - 1).c_str()), "<missing>");
    for (const searchentry_t* node = fs.searchPath; node; node = node->next) {
        if (node->pack) {
            // Four members went in and the long one was left out. The two with odd paths are
            // counted, although the names asked for above do not reach them.
            EXPECT_EQ(node->pack->entryCount, 3);
        }
    }
    EXPECT_EQ(filesUnder(top), before);
}

TEST_F(Handles, APathThatCannotBeCreatedFailsTheOpenOnly) {
    writeBytes(home / "base" / "blocker", "a file where a folder should be");
    start();
    EXPECT_EQ(FS_FOpenFileWrite("blocker/inside.txt"), 0);
    // FS_CreatePath takes a host path and answers 1 for failure, 0 for success. Here a file stands
    // where a folder is needed.
    EXPECT_EQ(FS_CreatePath((home / "base" / "blocker" / "x" / "y").string().c_str()), 1);
    // Two dots anywhere are refused, even inside a folder name such as "a..b" that the host itself
    // would accept.
    EXPECT_EQ(FS_CreatePath((home / "a..b" / "y").string().c_str()), 1);
    EXPECT_EQ(FS_CreatePath((home / "made" / "deep" / "file").string().c_str()), 0);
    EXPECT_TRUE(stdfs::is_directory(home / "made" / "deep"));
}

TEST_F(Handles, RenameFallsBackToACopyAndKeepsTheSourceWhenThatFails) {
    start();
    writeBytes(home / "dl.tmp", "download");
    FS_SV_Rename("dl.tmp", "base/new.pk3");
    EXPECT_EQ(readBytes(home / "base" / "new.pk3"), "download");
    EXPECT_FALSE(stdfs::exists(home / "dl.tmp"));

    // The target's folder is a file: both the rename and the copy fail, so the source must stay.
    writeBytes(home / "dl2.tmp", "second");
    writeBytes(home / "nofolder", "x");
    // A failed move must not lose data: the source may go only once the target holds its bytes.
    FS_SV_Rename("dl2.tmp", "nofolder/new.pk3");
    EXPECT_EQ(readBytes(home / "dl2.tmp"), "second");
}

TEST_F(Handles, ServerFilesAreFoundUnderTheHomeThenBaseRoots) {
    // The file lies beside the game folder, not in it, because these names start at the roots.
    writeBytes(base / "demos" / "a.dm_2004", "base root");
    start();
    fshandle_t handle = 0;
    EXPECT_EQ(FS_SV_FOpenFileRead("demos/a.dm_2004", &handle), 9);
    ASSERT_NE(handle, 0);
    FS_CloseHandle(handle);
    // Written after start() and still found at once, ahead of the base copy. The length tells them
    // apart: "base root" is 9 bytes, "home" is 4.
    writeBytes(home / "demos" / "a.dm_2004", "home");
    EXPECT_EQ(FS_SV_FOpenFileRead("demos/a.dm_2004", &handle), 4);
    FS_CloseHandle(handle);
    // A miss answers 0 here, where FS_FOpenFileRead answers -1; the zero handle marks it.
    EXPECT_EQ(FS_SV_FOpenFileRead("demos/none", &handle), 0);
    EXPECT_EQ(handle, 0);
}

// Journal state belongs to the process and not to the fixture, so it must be undone after each
// test or later tests would record or replay their configuration reads.
class JournalReplay : public GameRoots {
protected:
    void TearDown() override {
        Com_CloseJournal();
        // Com_CloseJournal leaves the data handle to be closed here, while the file system is
        // still up; the base TearDown therefore comes last.
        FS_CloseHandle(Com_JournalDataHandle());
        Cvar_Assign("journal", "0");
        Com_OpenJournal(); // forgets the closed handles
        GameRoots::TearDown();
    }
};

TEST_F(JournalReplay, ConfigurationReadsComeFromTheJournalData) {
    writeBytes(base / "base" / "autoexec.cfg", "on disk");
    std::string data;
    // Appends a 32-bit number with its low byte first, so 8 becomes the bytes 08 00 00 00.
    const auto word = [&data](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            data += static_cast<char>(v >> (8 * i));
        }
    };
    // Entries are used up in the order of the reads, so the words here must match the sequence of
    // .cfg reads at the end of the test.
    word(0); // length-only query of a missing file
    word(8); // the contents of autoexec.cfg
    data += "journal!";
    word(0x7fffff0); // a length the data cannot hold
    writeBytes(base / "base" / "journaldata.dat", data);
    writeBytes(base / "base" / "journal.dat", "");
    start();
    // Value 2 replays the journal files and value 1 records them. The files must be on disk and
    // the file system started before the journal is opened.
    Cvar_Assign("journal", "2");
    Com_OpenJournal();
    ASSERT_NE(Com_JournalDataHandle(), 0);
    // A replayed length of 0 answers 1 to a length query, unlike the -1 that the same query gives
    // while recording.
    EXPECT_EQ(FS_ReadFile("missing.cfg", nullptr), 1);
    EXPECT_EQ(readGameFile("autoexec.cfg"), "journal!");
    // Not a .cfg name, so it is looked up on disk and uses up no journal entry; otherwise the next
    // read would not meet the oversized length.
    EXPECT_EQ(readGameFile("not_a_config.txt"), "<missing>");
    EXPECT_DEATH(readGameFile("big.cfg"), "Read from journalDataFile failed");
}

TEST_F(JournalReplay, RecordingWritesLengthsAndContents) {
    writeBytes(base / "base" / "autoexec.cfg", "bind x y");
    start();
    Cvar_Assign("journal", "1");
    Com_OpenJournal();
    ASSERT_NE(Com_JournalDataHandle(), 0);
    // A miss is recorded as length 0. A length query of a file that exists records its length
    // without contents; just the full read adds the bytes.
    EXPECT_EQ(FS_ReadFile("missing.cfg", nullptr), -1);
    EXPECT_EQ(FS_ReadFile("autoexec.cfg", nullptr), 8);
    EXPECT_EQ(readGameFile("autoexec.cfg"), "bind x y");
    // Each entry is flushed as it is written, so the file holds it while the journal is still open.
    const std::string expected = std::string("\0\0\0\0\x08\0\0\0\x08\0\0\0bind x y", 20);
    // The 20 bytes are 4 for the miss, 4 for the length query, then 4 + 8 for the full read. The
    // size is passed explicitly because the text holds zero bytes.
    EXPECT_EQ(readBytes(home / "base" / "journaldata.dat"), expected);
}
} // namespace
} // namespace fstest
