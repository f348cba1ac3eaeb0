// The client game's system calls made by a bytecode module through the real VM: each renderer call reaches
// its slot with its words in order and its result, and the numbers that are not served say so.
#include "client_fixture.h"
#include "module_probe.h"
#include "support/number_runs.h"

#include "client/cgame.h"
#include "client/client_active.h"
#include "client/client_main.h"
#include "client/console_line.h"
#include "client/keys.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/text/parse_handles.h"
#include "world/terrain.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

namespace {

using namespace moduletest;
using testsupport::numberRun_t;
using testsupport::NumbersOf;

// Runs a small bytecode module in the real VM and lets it make the client game's system calls.
// probe->call passes a number and its words to CL_DispatchCgameTrap; RecordingRenderer notes the
// renderer calls in rendererCalls, with slot and words, and answers with a known value. Pointers
// are offsets into the module's image, which put and reserve give out and at turns into host
// addresses. Model calls also need a handle the renderer has issued, which IssueHandle arranges
// through call 164.
class CgameTrapTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Hunk_StartupClear();
        VM_Startup();
        cl = {};
        // The module needs the memory and the VM set up above, so it can only be made here; the
        // last argument makes its system calls arrive at the client's own dispatcher.
        probe.emplace(environment.gameFolder(), "vuruvo_cgame", CL_DispatchCgameTrap);
        ASSERT_NE(probe->vm, nullptr);
        cls.cgameVm = probe->vm;
    }
    void TearDown() override {
        // These point at the module and into its image, so they are cleared before either is
        // released; the hunk goes after the VMs.
        cls.cgameVm = nullptr;
        cls.cgameSharedBuffer = nullptr;
        probe.reset();
        VM_ReleaseAll();
        Hunk_Reset();
        ClientTest::TearDown();
    }
    std::string printing(const std::function<void()>& body) {
        clienttest::printed.clear();
        char buffer[4096];
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
        body();
        return clienttest::printed;
    }

    RecordingRenderer renderer;
    std::optional<ProbeModule> probe;
};

// Each row gives the system call, one letter for each word the module passes, the renderer slot,
// the words that must arrive there, and whether the slot's result goes back. A number names one of
// the module's words, so call 65 drops its first and 57 its ninth. A token with c is a word the
// module did not pass: call 51 reaches slot 16 with three words and a c1, call 138 reaches the
// same slot with all four its own.
constexpr forwardCase_t CGAME_FORWARDS[] = {
    {29, "i p p i p i p", 30, "1 2 3 4 5 6 7", true},
    {44, "p", 9, "1", false},
    {45, "p", 2, "1", true},
    {46, "p", 4, "1 c0 c0", true},
    {47, "p", 6, "1", true},
    {48, "", 12, "", false},
    {49, "", 13, "", false},
    {50, "p", 14, "1", false},
    {51, "i i p", 16, "1 2 3 c1", false},
    {52, "i p p f f f f f i f i", 17, "1 2 3 4 5 6 7 8 9 10 11", false},
    {53, "p f f f f", 19, "1 2 3 4 5", false},
    {54, "p", 21, "1", false},
    {56, "p", 22, "1", false},
    {57, "f f f f f f f f i i", 23, "1 2 3 4 5 6 7 8 10", false},
    {58, "i p p", 32, "1 2 3", false},
    {59, "p i i i f p", 31, "1 2 3 4 5 6", true},
    {60, "f f f f f f f f f i", 24, "1 2 3 4 5 6 7 8 9 10", false},
    {61, "f f f f f f f f f i", 25, "1 2 3 4 5 6 7 8 9 10", false},
    {62, "i i i f p p i i", 38, "1 2 3 4 5 6 7 8 c0 c0", false},
    {63, "i i i f p p i i i i", 38, "1 2 3 4 5 6 7 8 9 b10", false},
    {64, "p i f", 35, "1 2 3", true},
    {65, "i i f", 37, "2 3", true},
    {77, "p", 7, "1", true},
    {79, "p", 34, "1", true},
    {121, "p p p p", 18, "1 2 3 4", true},
    {127, "p p p", 40, "1 2 3", false},
    {128, "i p", 43, "1 2", false},
    {129, "i i", 44, "1 2", false},
    {136, "p f f f f", 20, "1 2 3 4 5", false},
    {137, "p i", 41, "1 2", true},
    {138, "i i p i", 16, "1 2 3 4", false},
    {139, "p p", 42, "1 2 c0", true},
    {154, "i i", 108, "1 2", false},
    {155, "i", 109, "1", false},
    {156, "i i p", 65, "1 2 3", true},
    {157, "i i i", 127, "1 2 3", false},
    {159, "i i i i i", 70, "1 2 3 4 5", true},
    {162, "i p p", 135, "1 2 3", false},
    {163, "i i i p p p i p p", 89, "1 2 3 4 5 6 7 8 9", true},
    {164, "h p i i i i i", 106, "1 2 3 4 5 6 7", true},
    {166, "i i p p i i i i p i i", 128, "1 2 3 4 5 6 7 8 9 10 11", true},
    {167, "i i p i i i f i f i", 132, "1 2 3 4 5 6 7 8 9 10", true},
    {169, "i i p i", 143, "1 2 3 4", true},
    {170, "i i p", 140, "1 2 3", true},
    {171, "i i i", 138, "1 2 3", true},
    {173, "i i i", 80, "1 2 3", true},
    {174, "i i i i", 81, "1 2 3 4", true},
    {175, "i h", 84, "1 2", false},
    {176, "h i", 122, "1 2", true},
    {177, "i p", 152, "1 2", false},
    {178, "i", 153, "1", false},
    {187, "p i p", 4, "1 2 3", true},
    {228, "p", 54, "1", false},
};

TEST_F(CgameTrapTest, RendererCallsReachTheirSlotWithTheirWordsInOrder) {
    IssueHandle(*probe, 164);
    for (const forwardCase_t& row : CGAME_FORWARDS) {
        SCOPED_TRACE(row.number);
        rendererCalls.clear();
        probe->next = PROBE_SCRATCH;
        const std::vector<word_t> words = WordsFor(*probe, row.kinds);
        const std::intptr_t result = probe->call(row.number, words);
        ASSERT_EQ(rendererCalls.size(), 1u);
        EXPECT_EQ(rendererCalls[0].slot, row.slot);
        EXPECT_EQ(rendererCalls[0].words, Expected(*probe, words, row.forwarded));
        // The recorder answers 1000 plus the slot: call 29 goes to slot 30 and gives 1030, while
        // call 44 gives 0 although slot 9 was reached.
        EXPECT_EQ(result, row.result ? 1000 + row.slot : 0);
    }
}

TEST_F(CgameTrapTest, AModelHandleTheRendererDidNotIssueGivesZeroAndReachesNoEntry) {
    // No instance was made, so the 101 that every row passes (as argument 1 or in a cell) is no handle here.
    for (const forwardCase_t& row : CGAME_FORWARDS) {
        if (row.number < 154 || row.number == 187 || row.number > 189) {
            continue;
        }
        SCOPED_TRACE(row.number);
        rendererCalls.clear();
        probe->next = PROBE_SCRATCH;
        EXPECT_EQ(probe->call(row.number, WordsFor(*probe, row.kinds)), 0);
        EXPECT_TRUE(rendererCalls.empty());
    }
    // The calls through the handle's model list, and the name copy, whose text would come from the renderer.
    const std::int32_t name = probe->put("untouched");
    for (const std::int32_t number : {160, 172, 181, 182, 184, 186, 188}) {
        EXPECT_EQ(probe->call(number, {Int(101), Int(2), Addr(name)}), 0) << number;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(probe->at(name)), "untouched");
    // A bolted effect names its instance at byte 4 of its record.
    std::int32_t bolt[10] = {0, 101, 1, 2};
    const std::int32_t record = probe->put(bolt, sizeof(bolt));
    EXPECT_EQ(probe->call(147, {Int(1), Addr(record)}), 0);
    // A new instance starts from an empty cell, not from one holding anything else.
    std::int32_t held = 555;
    EXPECT_EQ(probe->call(164, {Addr(probe->put(&held, sizeof(held)))}), 0);
    EXPECT_EQ(probe->call(164, {Int(0)}), 0) << "no cell at all";
    EXPECT_TRUE(rendererCalls.empty());

    IssueHandle(*probe, 164);
    rendererCalls.clear();
    // The same record now passes. The module gets a plain 1, not the 1069 the recorder would
    // answer for slot 69.
    EXPECT_EQ(probe->call(147, {Int(1), Addr(record)}), 1);
    ASSERT_EQ(rendererCalls.size(), 1u);
    EXPECT_EQ(rendererCalls[0].slot, 69) << "the issued handle reaches the bolt";
}

// The model collision test works in the client's own scratch block, not in the per-frame one the renderer
// hands out to others.
TEST_F(CgameTrapTest, ModelCollisionGetsTheClientsOwnScratchBlock) {
    rendererCalls.clear();
    const std::int32_t block = probe->reserve(64);
    // No handle was issued, yet the call goes through. The module passes 10 as its tenth word, and
    // the renderer gets the address of the client's scratch block there instead.
    probe->call(189, {Addr(block), Int(2), Addr(block), Addr(block), Int(5), Int(6), Addr(block), Addr(block),
                      Addr(block), Int(10), Int(11)});
    ASSERT_EQ(rendererCalls.size(), 1u);
    ASSERT_GE(rendererCalls[0].words.size(), 10u);
    EXPECT_EQ(rendererCalls[0].words[9], reinterpret_cast<std::intptr_t>(CL_ClientScratchBlock()));
}

// What the renderer takes out of a cell is no longer a handle; nor is anything once the renderer is gone.
TEST_F(CgameTrapTest, HandlesLeaveWithTheCellTheRendererEmptiesAndWithTheRenderer) {
    IssueHandle(*probe, 164);
    // Slot 122 gets an entry that zeroes the cell it is given. The model entries begin at slot 65,
    // hence the offset. This entry records nothing, so the counts below speak only for call 155.
    re.modelSystem[122 - 65] = reinterpret_cast<rendererEntry_t>(
        reinterpret_cast<void (*)()>(+[](std::intptr_t cell, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                         std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                         std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) -> std::intptr_t {
            std::memset(reinterpret_cast<void*>(cell), 0, 4);
            return 1;
        }));
    const std::int32_t cell = probe->put(&issuedHandle, sizeof(issuedHandle));
    rendererCalls.clear();
    // Call 155 gives 0 either way, so the recorded call is what shows that the handle was
    // accepted.
    EXPECT_EQ(probe->call(155, {Int(101)}), 0);
    EXPECT_EQ(rendererCalls.size(), 1u) << "an issued handle is served";
    EXPECT_EQ(probe->call(176, {Addr(cell), Int(0)}), 1);
    EXPECT_EQ(probe->word(cell), 0);
    rendererCalls.clear();
    probe->call(155, {Int(101)});
    probe->call(176, {Addr(cell), Int(0)});
    EXPECT_TRUE(rendererCalls.empty()) << "the emptied cell took the handle with it";

    IssueHandle(*probe, 164);
    CL_ResetRendererTable();
    // Fills the renderer table again after the reset, so that call 155 fails for its stale handle
    // and not for want of an entry.
    RecordingRenderer another;
    probe->call(155, {Int(101)});
    EXPECT_TRUE(rendererCalls.empty()) << "a renderer that starts again issued nothing yet";
}

// The model system, asked for the list of a handle: a 32-bit handle points at the instance record whose first
// word names its list; a 64-bit token is the name itself.
class ListingModelSystem final : public IModelSystem {
public:
    void Reserved0() override {}
    void ReleaseInstance(std::int32_t) override {}
    bool InstanceValid(std::int32_t) override { return false; }
    void Reserved3() override {}
    std::uint8_t* ModelListBase(std::int32_t list) override {
        asked.push_back(list);
        return lists;
    }
    std::vector<std::int32_t> asked;
    std::uint8_t lists[4 * MODEL_LIST_ELEMENT_BYTES] = {};
};
// The lambda that hands out the system captures nothing, so it finds the test's local object
// through this pointer.
ListingModelSystem* listingSystem = nullptr;

TEST_F(CgameTrapTest, AListElementIsTheModelSystemsListOfTheHandleAtItsIndex) {
    ListingModelSystem system;
    listingSystem = &system;
    re.modelSystemInterface = []() -> void* { return listingSystem; };
    static std::int32_t instanceRecord[2] = {77, 0};
    const bool addresses = sizeof(void*) == sizeof(std::int32_t);
    // Set before IssueHandle, which hands out this value. With 32-bit pointers it must be a real
    // address, since the word it points at, 77, is read as the list; with 64-bit pointers the
    // number itself, 4242, is what the system is asked for.
    issuedHandle = addresses ? static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(instanceRecord)) : 4242;
    IssueHandle(*probe, 164);
    rendererCalls.clear();
    EXPECT_EQ(probe->call(182, {Int(issuedHandle), Int(2)}), 1000 + 92);
    ASSERT_EQ(rendererCalls.size(), 1u);
    // The module passed an index; the renderer gets the address of that element, two element sizes
    // past the base the system returned.
    EXPECT_EQ(rendererCalls[0].words[0], reinterpret_cast<std::intptr_t>(system.lists + 2 * MODEL_LIST_ELEMENT_BYTES));
    EXPECT_EQ(system.asked, std::vector<std::int32_t>{addresses ? 77 : 4242});
    listingSystem = nullptr;
}

TEST_F(CgameTrapTest, TheGameViewSetsBothModelClocksWithoutALocalServer) {
    Cvar_Get("sv_running", "0", 0);
    cl.serverTime = 4321;
    cls.demoPlaying = true;
    CL_DrawCGameView(2);
    // Word 0 is the time and word 1 the clock. Without a local server clocks 0 and 1 are both set;
    // with one, only clock 1.
    ASSERT_EQ(rendererCalls.size(), 2u);
    EXPECT_EQ(rendererCalls[0].words[0], 4321);
    EXPECT_EQ(rendererCalls[0].words[1], 0);
    EXPECT_EQ(rendererCalls[1].words[1], 1);
    EXPECT_EQ(probe->word(PROBE_LAST_COMMAND), CGC_DRAW);

    Cvar_Assign("sv_running", "1");
    rendererCalls.clear();
    CL_DrawCGameView(0);
    ASSERT_EQ(rendererCalls.size(), 1u) << "a local server keeps its own model clock";
    EXPECT_EQ(rendererCalls[0].words[1], 1);
    Cvar_Assign("sv_running", "0");
    cls.demoPlaying = false;
}

TEST_F(CgameTrapTest, UnservedNumbersSayBadTrapAndSilentOnesSayNothing) {
    // Every number the call list leaves out, and the silent ones, as the list gives them.
    constexpr numberRun_t UNSERVED[] = {{23, 23},   {55, 55},   {75, 75},   {91, 99},   {141, 141}, {158, 158},
                                        {168, 168}, {179, 180}, {183, 183}, {185, 185}, {198, 203}, {236, 1100}};
    for (const std::int32_t number : NumbersOf(UNSERVED)) {
        EXPECT_EQ(printing([&] { EXPECT_EQ(probe->call(number), 0); }),
                  "Bad cgame system trap: " + std::to_string(number) + "\n");
    }
    constexpr numberRun_t SILENT[] = {{42, 42}, {76, 76}, {112, 113}, {143, 143}, {190, 197}};
    for (const std::int32_t number : NumbersOf(SILENT)) {
        EXPECT_EQ(printing([&] { EXPECT_EQ(probe->call(number), 0); }), "") << number;
    }
    EXPECT_TRUE(rendererCalls.empty());
}

TEST_F(CgameTrapTest, ALocalizedTextThatIsMissingGivesTheKeyBehindQuestionMarks) {
    const std::int32_t key = probe->put("NO_SUCH_FILE_NO_SUCH_KEY");
    const std::int32_t buffer = probe->reserve(64);
    EXPECT_EQ(probe->call(116, {Addr(key), Addr(buffer), Int(64)}), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(probe->at(buffer)), "??NO_SUCH_FILE_NO_SUCH_KEY");
    // Size 6 counts the terminator, so five characters remain.
    EXPECT_EQ(probe->call(116, {Addr(key), Addr(buffer), Int(6)}), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(probe->at(buffer)), "??NO_") << "bounded by the size";
}

TEST_F(CgameTrapTest, ASubBspNameDropsItsFirstCharacter) {
    const std::int32_t name = probe->put("*5");
    // No such map exists here, so the load drops, and the path in its message shows the name that
    // was built: *5 became maps/5.bsp.
    const std::string said = printing([&] { EXPECT_THROW(probe->call(20, {Addr(name), Int(1)}), ErrorUnwind); });
    EXPECT_NE(std::string(Cvar_TextOf("com_errorMessage")).find("maps/5.bsp"), std::string::npos)
        << Cvar_TextOf("com_errorMessage") << said;
}

TEST_F(CgameTrapTest, ParserCallsShareNumbersAndHandles) {
    const std::int32_t text = probe->put("alpha\n{\n}\nbeta\n{\n}\ngamma\n{\n}\n");
    // The parser takes a pointer to a pointer: this cell holds the text's address, and the call
    // changes it as it reads, to 0 at the end.
    const std::int32_t cursor = probe->put(&text, sizeof(text));
    const std::int32_t tree = static_cast<std::int32_t>(probe->call(204, {Addr(cursor), Int(0), Int(0)}));
    ASSERT_NE(tree, 0);
    EXPECT_EQ(probe->word(cursor), 0) << "the whole text was read";
    const std::int32_t top = static_cast<std::int32_t>(probe->call(208, {Int(tree)}));
    const std::int32_t first = static_cast<std::int32_t>(probe->call(216, {Int(top)}));
    ASSERT_NE(first, 0);
    // Two numbers for one service: both step from a group to the next, here from alpha to beta.
    EXPECT_EQ(probe->call(144, {Int(first)}), probe->call(211, {Int(first)}));
    // Call 209 is given no size, so the buffer has to be large enough for the name beforehand.
    const std::int32_t name = probe->reserve(1024);
    EXPECT_EQ(probe->call(209, {Int(static_cast<std::int32_t>(probe->call(211, {Int(first)}))), Addr(name)}), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(probe->at(name)), "beta");
    const std::int32_t handle = probe->put(&tree, sizeof(tree));
    // The call takes the cell and not the handle, which lets it zero the module's copy; the value
    // kept in tree then tests the stale case.
    probe->call(207, {Addr(handle)});
    EXPECT_EQ(probe->word(handle), 0);
    EXPECT_EQ(probe->call(208, {Int(tree)}), 0) << "a deleted tree's handle is stale";
}

TEST_F(CgameTrapTest, RecordsThatLeaveTheModulesMemoryAreDrops) {
    // The mask is one less than the image size, so this is the first offset outside.
    const std::int32_t end = probe->vm->dataMask + 1;
    // Each record begins inside the image and runs out of it, so checking the start alone would
    // let these through. The memset starts at 16 with the length of the whole image and would end
    // 16 bytes too far.
    EXPECT_THROW(probe->call(50, {Addr(end - 8)}), ErrorUnwind) << "a render entity past the image end";
    EXPECT_THROW(probe->call(67, {Addr(end - 16)}), ErrorUnwind) << "the game state past the image end";
    EXPECT_THROW(probe->call(229, {Addr(end - 32)}), ErrorUnwind) << "a shared buffer shorter than its layouts";
    EXPECT_THROW(probe->call(100, {Addr(16), Int(0), Int(end)}), ErrorUnwind) << "memset past the end";
    EXPECT_TRUE(rendererCalls.empty());
}

TEST_F(CgameTrapTest, LoopClearingPassesAFlagAndMathAnswersInFloatBits) {
    // Floats come back as their bits in an integer, so bit patterns are compared. The square root
    // of 2.25 is exactly 1.5.
    EXPECT_EQ(probe->call(106, {Flt(2.25f)}), std::bit_cast<std::int32_t>(1.5f));
    EXPECT_EQ(probe->call(105, {Flt(-1.0f), Flt(-1.0f)}), std::bit_cast<std::int32_t>(std::atan2(-1.0f, -1.0f)));
    EXPECT_EQ(probe->call(110, {Flt(-1.5f)}), std::bit_cast<std::int32_t>(-2.0f));
    // strncpy returns the destination as the module gave it and adds no terminator to a longer source.
    const std::int32_t source = probe->put("abcdef");
    const std::int32_t target = probe->put("zzzzzzzz");
    // Three characters are copied and the z behind them stays, so the text reads on.
    EXPECT_EQ(probe->call(102, {Addr(target), Addr(source), Int(3)}), target);
    EXPECT_STREQ(reinterpret_cast<const char*>(probe->at(target)), "abczzzzz");
}

// A sensitivity that is no number or infinite would leave the view angles no number for good: it is refused,
// and the last good one stays.
TEST_F(CgameTrapTest, ASensitivityThatIsNoNumberIsRefused) {
    constexpr std::int32_t setCommandValues = 74;
    probe->call(setCommandValues, {Int(3), Flt(0.5f)});
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        probe->call(setCommandValues, {Int(4), Flt(bad)});
        // Only the sensitivity is refused: the command value passed in the same call still becomes
        // 4.
        EXPECT_EQ(cl.cgameSensitivity, 0.5f);
        EXPECT_EQ(cl.cgameUserCmdValue, 4);
    }
}

TEST_F(CgameTrapTest, RegisteringTheTerrainAnswersItsNumber) {
    const std::int32_t info =
        probe->put("\\heightMap\\random_test\\numPatches\\16\\terxels\\4\\minx\\0\\miny\\0\\minz\\0\\maxx\\1024"
                   "\\maxy\\1024\\maxz\\255\\seed\\77");
    EXPECT_EQ(probe->call(227, {Addr(info)}), 0) << "a new terrain is number 0";
    CCollisionTerrain* terrain = CM_CurrentTerrain();
    ASSERT_NE(terrain, nullptr);
    // A fresh terrain is 0, so a number set by hand is needed to tell the existing terrain's
    // answer from a new one's.
    terrain->number = 7;
    EXPECT_EQ(probe->call(227, {Addr(info)}), 7) << "a second registration finds the same terrain";
    EXPECT_EQ(terrain->refCount, 2);
    // The terrain is held globally, so it is taken down here rather than left for the next test to
    // find.
    CM_DestroyTerrain();
}

TEST_F(CgameTrapTest, TheSharedBufferIsHandedToTheEngineAndTheRenderer) {
    const std::int32_t buffer = probe->reserve(CGAME_SHARED_BUFFER_BYTES);
    probe->call(229, {Addr(buffer)});
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(cls.cgameSharedBuffer), probe->at(buffer));
    EXPECT_EQ(CL_CGameSharedBuffer().size(), static_cast<std::size_t>(CGAME_SHARED_BUFFER_BYTES));
    // The count must rise by exactly one, which shows that the shared call entered the module
    // once; the command number alone could not tell one call from two.
    const std::int32_t before = probe->word(PROBE_COMMAND_COUNT);
    CL_CGameSharedCall(CGC_POINT_CONTENTS);
    EXPECT_EQ(probe->word(PROBE_LAST_COMMAND), CGC_POINT_CONTENTS);
    EXPECT_EQ(probe->word(PROBE_COMMAND_COUNT), before + 1);
}

TEST_F(CgameTrapTest, BindingsAndTypedCommandsPassThroughTheSharedBuffer) {
    const std::int32_t buffer = probe->reserve(CGAME_SHARED_BUFFER_BYTES);
    probe->call(229, {Addr(buffer)});
    const auto shared = [&] { return std::string(reinterpret_cast<const char*>(probe->at(buffer))); };
    cls.state = CP_IN_GAME;

    Key_AssignBinding('x', "say plain text");
    press('x', 5);
    release('x', 6);
    EXPECT_EQ(run(), (std::vector<std::string>{"say plain text"}));
    EXPECT_EQ(shared(), "say plain text");

    // A command longer than the buffer is cut there, and still runs whole.
    const std::string longCommand = "say " + std::string(200, 'w');
    // The buffer keeps one byte for the terminator, while the command that runs is the full 204
    // characters.
    Key_AssignBinding('y', longCommand.c_str());
    press('y', 7);
    EXPECT_EQ(run(), (std::vector<std::string>{longCommand}));
    EXPECT_EQ(shared(), longCommand.substr(0, CGAME_SHARED_BUFFER_BYTES - 1));

    // A '+' binding goes part by part, straight to the command buffer.
    Key_AssignBinding('z', "+attack;say hi");
    // 122 is the code of z and 8 the press time, added to the + part only. The buffer still holds
    // the cut command from before, so nothing passed through it.
    press('z', 8);
    EXPECT_EQ(run(), (std::vector<std::string>{"+attack 122 8", "say hi"}));
    EXPECT_EQ(shared(), longCommand.substr(0, CGAME_SHARED_BUFFER_BYTES - 1));

    for (const char c : std::string("/say typed")) {
        EditField_TypeChar(&consoleLine.field, static_cast<unsigned char>(c));
    }
    // The leading slash is dropped both from the line that runs and from the copy in the shared
    // buffer.
    Con_HandleConsoleKey(K_ENTER);
    EXPECT_EQ(run(), (std::vector<std::string>{"say typed"}));
    EXPECT_EQ(shared(), "say typed");
    cls.state = CP_DISCONNECTED;
}

} // namespace
