// The game module's calls into the bot library, the renderer's model system, the parser and the random map,
// made from bytecode: each must reach the one entry its number names, with every word in place and every
// address translated to the module's own memory.
#include "server_fixture.h"

#include "app/engine_hooks.h"
#include "botlib/botlib.h"
#include "core/net/bitmsg.h"
#include "core/text/parse_handles.h"
#include "interfaces/renderer_api.h"
#include "server/server.h"
#include "support/bytecode_assembler.h"
#include "support/number_runs.h"
#include "world/randommap/rm_generator.h"
#include "world/terrain.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <utility>
#include <zlib.h>

namespace {
// What the last faked entry saw: its slot, then its words, with addresses as offsets into the module's image.
std::vector<std::intptr_t> seen;
const std::uint8_t* imageBase = nullptr;

std::intptr_t word(const void* pointer) {
    return pointer == nullptr ? 0 : static_cast<const std::uint8_t*>(pointer) - imageBase;
}
std::intptr_t word(std::int32_t value) {
    return value;
}
std::intptr_t word(float value) {
    return std::bit_cast<std::int32_t>(value);
}

template <int Slot, class Result, class... Args>
Result recordCall(Args... args) {
    seen = {Slot, word(args)...};
    return Result(Slot);
}

// A bytecode module whose command 0 makes one system call with the given argument words.
class GameCallTest : public ServerTest {
protected:
    // Image: data words at 0..15, a 12-byte text at 16, zeroed records from 28 on.
    static constexpr const char* IMAGE = ".data 0 0 0 0\n.lit \"hello world\"\n.bss 4096\n";

    // A module named `name` whose command 0 puts the words in the call's argument slots, then makes the call that
    // `target` pushes (bytecode).
    vm_t* loadCaller(const char* name, const std::vector<std::int32_t>& words, const std::string& target,
                     const char* image) {
        std::string code = "enter 64\n";
        for (std::size_t i = 0; i < words.size(); ++i) {
            code += "const " + std::to_string(words[i]) + " arg " + std::to_string(8 + 4 * i) + "\n";
        }
        code += target + " call\nleave 64\n";
        code += image;
        const assembledModule_t module = VM_Assemble(code);
        std::filesystem::create_directories(core->gameFolder() / "vm");
        std::ofstream out(core->gameFolder() / "vm" / (std::string(name) + ".jxvm"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(module.file.data()), static_cast<std::streamsize>(module.file.size()));
        out.close();
        vm_t* loaded = VM_Create(name, SV_DispatchGameTrap, VMLOAD_INTERPRETED);
        EXPECT_NE(loaded, nullptr);
        return loaded;
    }

    // prepare, when given, writes into the loaded image before the call.
    std::intptr_t call(int number, const std::vector<std::int32_t>& words, const char* image = IMAGE,
                       const std::function<void(std::uint8_t*)>& prepare = {}) {
        vm = loadCaller("callmodule", words, "const " + std::to_string(-(number + 1)), image);
        imageBase = vm->dataBase;
        seen.clear();
        struct destroy_t {
            vm_t*& vm;
            ~destroy_t() { VM_Destroy(std::exchange(vm, nullptr)); }
        } destroy{vm};
        if (prepare) {
            prepare(vm->dataBase);
        }
        return VM_Call(vm, 0);
    }

    // The same call words under each of the numbers, through one module whose command is the call's target.
    std::vector<std::intptr_t> callEach(const std::vector<std::int32_t>& numbers,
                                        const std::vector<std::int32_t>& words) {
        vm_t* each = loadCaller("eachcall", words, "local 72 load4", IMAGE);
        std::vector<std::intptr_t> results;
        for (const std::int32_t number : numbers) {
            results.push_back(each != nullptr ? VM_Call(each, -(number + 1)) : 0);
        }
        VM_Destroy(each);
        return results;
    }

    std::uint8_t* image() const { return vm->dataBase; }

    vm_t* vm = nullptr;
};

// The sample random map data copied into the game folder (from the source tree, as ctest runs the tests from
// the build tree) and the variables that choose its mission.
void useSampleMission(const std::filesystem::path& gameFolder) {
    const char* source = std::getenv("VV_SOURCE_DIR");
    const std::filesystem::path sample = source != nullptr
                                             ? std::filesystem::path(source) / "sample/rmg"
                                             : std::filesystem::path(__FILE__).parent_path() / "../../sample/rmg";
    std::filesystem::copy(sample / "ext_data", gameFolder / "ext_data", std::filesystem::copy_options::recursive);
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{{"RMG", "1"},
                                                                                      {"RMG_mission", "ctf"},
                                                                                      {"RMG_map", "small"},
                                                                                      {"rmg_instances", "buildings"},
                                                                                      {"rmg_course", "standard"}}) {
        Cvar_Get(name, "", 0);
        Cvar_Assign(name, value);
    }
}

// The random map block of the game state, written and opened for reading.
struct writtenRandomMapBlock_t {
    std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    writtenRandomMapBlock_t() {
        MSG_SetBuffer(&msg, buffer, sizeof(buffer));
        SV_WriteRandomMapBlock(&msg);
        MSG_StartRawRead(&msg);
        MSG_UseBitMode(&msg);
    }
};

// A library table whose slots behind the long calls record what they get.
botlib_api_t recordingLibrary() {
    botlib_api_t api{};
    api.AAS_EntityInfo = recordCall<0, void>;
    api.AAS_ForecastRoute = recordCall<18, std::int32_t>;
    api.AAS_MidRangeDetourGoals = recordCall<19, std::int32_t>;
    api.AAS_PredictMovementNoHitBox = recordCall<21, std::int32_t>;
    api.BotChat_PeekConsoleLine = recordCall<59, std::int32_t>;
    api.BotChat_MatchTemplates = recordCall<68, std::int32_t>;
    api.BotMatchVariable = recordCall<69, void>;
    api.BotChat_SubstituteSynonyms = recordCall<71, void>;
    api.BotMove_TowardsGoal = recordCall<105, void>;
    api.BotMove_SetupState = recordCall<114, void>;
    api.BotWeap_Describe = recordCall<117, void>;
    api.BotLibSourceFileLine = recordCall<131, std::int32_t>;
    return api;
}

TEST_F(GameCallTest, BotCallsReachTheirLibraryEntriesWithEveryWord) {
    botlib_api_t fake = recordingLibrary();
    botlib_api_t* real = SV_BotReplaceLibrary(&fake);
    const float half = 0.5f;
    const std::int32_t halfWord = std::bit_cast<std::int32_t>(half);
    struct row_t {
        int number;
        std::vector<std::int32_t> words;
        std::vector<std::intptr_t> expected; // slot, then words
        std::intptr_t result;
    };
    const std::vector<row_t> rows = {
        {303, {7, 32}, {0, 7, 32}, 0},
        {318,
         {32, 3, 200, 4, 1, 220, 240, 5, 6, halfWord, 9, 10, 11},
         {21, 32, 3, 200, 4, 1, 220, 240, 5, 6, halfWord, 9, 10, 11},
         21},
        {511, {2, 32}, {59, 2, 32}, 59},
        {518, {16, 32, 4}, {68, 16, 32, 4}, 68},
        {519, {32, 3, 400, 20}, {69, 32, 3, 400, 20}, 0},
        {521, {16, 2}, {71, 16, 2}, 0},
        {549, {32, 4, 200, 8}, {105, 32, 4, 200, 8}, 0},
        {557, {3, 32}, {114, 3, 32}, 0},
        {559, {1, 2, 32}, {117, 1, 2, 32}, 0},
        {575, {32, 2, 44, 3, 4, 100, 5, 6}, {19, 32, 2, 44, 3, 4, 100, 5, 6}, 19},
        {576, {32, 2, 100, 3, 4, 5, 6, 7, 8, 9, 10}, {18, 32, 2, 100, 3, 4, 5, 6, 7, 8, 9, 10}, 18},
        {581, {5, 32, 100}, {131, 5, 32, 100}, 131},
    };
    for (const row_t& row : rows) {
        EXPECT_EQ(call(row.number, row.words), row.result) << row.number;
        EXPECT_EQ(seen, row.expected) << row.number;
    }
    // Records the library fills must lie wholly in the image: a weapon description of 552 bytes that starts
    // 100 bytes before its end, and five detour goals of 24 bytes where only four fit, are drop errors.
    EXPECT_THROW(call(559, {1, 2, -100}), ErrorUnwind);
    EXPECT_THROW(call(575, {32, 2, 44, 3, 4, -100, 5, 6}), ErrorUnwind);
    EXPECT_THROW(call(549, {0, 4, 200, 8}), ErrorUnwind) << "the move outcome must be there";
    SV_BotReplaceLibrary(real);
}

// A renderer table whose model entries record what they get.
template <int Entry, std::size_t... I>
rendererEntry_t recordingEntry(std::index_sequence<I...>) {
    std::intptr_t (*entry)(decltype(I, std::intptr_t{})...) = [](decltype(I, std::intptr_t{})... words) {
        seen = {Entry, (words >= reinterpret_cast<std::intptr_t>(imageBase) &&
                                words < reinterpret_cast<std::intptr_t>(imageBase) + 0x100000
                            ? words - reinterpret_cast<std::intptr_t>(imageBase)
                            : words)...};
        return std::intptr_t{Entry * 10};
    };
    return reinterpret_cast<rendererEntry_t>(reinterpret_cast<void (*)()>(entry));
}

template <int Entry, std::size_t Count>
void fake(rendererApi_t& table) {
    table.modelSystem[Entry - 65] = recordingEntry<Entry>(std::make_index_sequence<Count>());
}

rendererApi_t recordingRenderer;
std::uint8_t scratch[16];

// The map load reaches the renderer's loose slots with the words every loose call carries: a dedicated server's
// harmless table holds stand-ins of exactly that type, and the sanitizers stop a call through any other.
TEST_F(GameCallTest, MapLoadCallsTheLooseSlotsAsWordEntries) {
    recordingRenderer = {};
    recordingRenderer.serverMapSpawn = recordingEntry<61>(std::make_index_sequence<14>());
    recordingRenderer.serverDedicated1 = recordingEntry<62>(std::make_index_sequence<14>());
    recordingRenderer.serverDedicated2 = recordingEntry<63>(std::make_index_sequence<14>());
    svRendererHooks.table = [] { return &recordingRenderer; };
    SV_RendererLevelCleared();
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{62, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    SV_RendererDedicated();
    EXPECT_EQ(seen[0], 63);
}

TEST_F(GameCallTest, ModelCallsReachTheirRendererEntries) {
    recordingRenderer = {};
    fake<108, 2>(recordingRenderer);
    fake<104, 1>(recordingRenderer);
    fake<132, 10>(recordingRenderer);
    fake<78, 13>(recordingRenderer);
    fake<142, 3>(recordingRenderer);
    recordingRenderer.modelSystem[93 - 65] = reinterpret_cast<rendererEntry_t>(
        reinterpret_cast<void (*)()>(+[](std::intptr_t, std::intptr_t) -> std::intptr_t {
            return reinterpret_cast<std::intptr_t>("models/players/a.glm");
        }));
    const svRendererHooks_t withoutRenderer = svRendererHooks;
    svRendererHooks.table = [] { return &recordingRenderer; };
    svRendererHooks.scratchBlock = [] { return static_cast<void*>(scratch); };
    svRendererHooks.modelListElement = [](std::int32_t handle, std::int32_t index) {
        return static_cast<void*>(scratch + handle + index);
    };
    const std::int32_t f = std::bit_cast<std::int32_t>(2.5f);
    const std::intptr_t scratchWord = reinterpret_cast<std::intptr_t>(scratch);

    EXPECT_EQ(call(584, {32, 5}), 0);
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{108, 32, 5}));
    EXPECT_EQ(call(586, {9}), 1040) << "a result that passes back";
    EXPECT_EQ(call(593, {1, 2, 32, 4, 5, 6, f, 8, f, 10}), 1320);
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{132, 1, 2, 32, 4, 5, 6, f, 8, f, 10}));
    // The collision test works in the shared scratch block, which goes in as the tenth word.
    EXPECT_EQ(call(630, {32, 2, 48, 64, 5, 6, 80, 96, 112, 10, 11, f}), 0);
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{78, 32, 2, 48, 64, 5, 6, 80, 96, 112, scratchWord, 10, 11, f}));
    // The bone call works on an element of the handle's model list.
    EXPECT_EQ(call(632, {3, 4, 7}), 1420);
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{142, scratchWord + 7, 7, 0}));
    // The model's name comes back with its terminator, at its own length.
    call(594, {1, 2, 32});
    EXPECT_STREQ(reinterpret_cast<const char*>(imageBase + 32), "models/players/a.glm");
    EXPECT_THROW(call(594, {1, 2, -8}), ErrorUnwind) << "the name does not fit before the image's end";

    // Without a renderer every model call gives 0, and a dedicated server's harmless table the same.
    svRendererHooks = withoutRenderer;
    EXPECT_EQ(call(586, {9}), 0);
    EXPECT_EQ(call(632, {3, 4, 7}), 0);
}

TEST_F(GameCallTest, ParserCallsHandOutHandlesAndCopyTexts) {
    // Word 1 holds the address of the text at 8.
    const char* image = ".data 0 8\n.bss 256\n";
    const auto text = [](std::uint8_t* base) {
        std::strcpy(reinterpret_cast<char*>(base + 8), "weapons\n{\nblaster\n{\ndamage 20\n}\n}\nrest 1\n");
    };
    const std::intptr_t tree = call(600, {4, 0, 0}, image, text);
    ASSERT_GT(tree, 0);
    const std::intptr_t top = call(604, {static_cast<std::int32_t>(tree)});
    EXPECT_EQ(top, tree);
    const char* names = ".data 0 0 0 0\n.lit \"weapons\"\n.lit \"blaster\"\n.lit \"damage\"\n.lit \"none\"\n.bss 256\n";
    // Texts: "weapons" at 16, "blaster" at 24, "damage" at 32, "none" at 39; buffers from 44 on.
    const std::intptr_t weapons = call(611, {static_cast<std::int32_t>(top)}, names);
    ASSERT_GT(weapons, 0);
    const std::intptr_t blaster = call(613, {static_cast<std::int32_t>(weapons), 24}, names);
    ASSERT_GT(blaster, 0);
    EXPECT_EQ(call(605, {static_cast<std::int32_t>(blaster), 44}, names), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(imageBase + 44), "blaster");
    call(615, {static_cast<std::int32_t>(blaster), 32, 39, 44}, names);
    EXPECT_STREQ(reinterpret_cast<const char*>(imageBase + 44), "20");
    call(615, {static_cast<std::int32_t>(blaster), 16, 39, 44}, names);
    EXPECT_STREQ(reinterpret_cast<const char*>(imageBase + 44), "none") << "a missing pair gives the default";
    // A stale or made-up handle finds nothing.
    EXPECT_EQ(call(613, {12345, 24}, names), 0);
    EXPECT_EQ(call(605, {12345, 44}, names), 0);
    EXPECT_EQ(reinterpret_cast<const char*>(imageBase + 44)[0], '\0');
    PTree_Delete(reinterpret_cast<parseHandle_t*>(const_cast<std::intptr_t*>(&tree)));
}

// Trees a module leaves behind would outlive it: they go when it stops, and a deleted one is not deleted twice.
TEST_F(GameCallTest, TreesTheModuleLeavesStopWithIt) {
    startMap();
    const char* image = ".data 0 8\n.bss 256\n";
    const auto text = [](std::uint8_t* base) { std::strcpy(reinterpret_cast<char*>(base + 8), "kept\n{\na 1\n}\n"); };
    const auto kept = static_cast<parseHandle_t>(call(600, {4, 0, 0}, image, text));
    const auto deleted = static_cast<parseHandle_t>(call(600, {4, 0, 0}, image, text));
    ASSERT_GT(kept, 0);
    ASSERT_GT(deleted, 0);
    // The module deletes one itself: its handle sits in the module's memory at 16.
    call(603, {16}, IMAGE, [&](std::uint8_t* base) { std::memcpy(base + 16, &deleted, sizeof(deleted)); });
    EXPECT_EQ(PTree_TopGroup(deleted), 0);
    EXPECT_EQ(PTree_TopGroup(kept), kept);
    SV_UnloadGameModule();
    EXPECT_EQ(PTree_TopGroup(kept), 0) << "the tree went with the module";
}

TEST_F(GameCallTest, NumbersOutsideTheTableAnswerMinusOneAndTheSilentOnesZero) {
    // Every number the call list leaves out, as it gives them.
    constexpr testsupport::numberRun_t UNSERVED[] = {{42, 43},   {50, 99},   {116, 199}, {212, 299},
                                                     {319, 399}, {426, 499}, {582, 583}, {624, 624},
                                                     {631, 631}, {633, 633}, {638, 1100}};
    // One module serves them all: a module per number would fill the 32-bit build's level memory.
    std::vector<std::int32_t> unserved = testsupport::NumbersOf(UNSERVED);
    unserved.push_back(5000);
    const std::vector<std::intptr_t> answers = callEach(unserved, {1, 2, 3});
    for (std::size_t i = 0; i < unserved.size(); ++i) {
        EXPECT_EQ(answers[i], -1) << unserved[i];
    }
    const std::vector<std::int32_t> silent = {112, 113, 634, 635, 636, 637};
    const std::vector<std::intptr_t> silentAnswers = callEach(silent, {1, 2, 3});
    for (std::size_t i = 0; i < silent.size(); ++i) {
        EXPECT_EQ(silentAnswers[i], 0) << silent[i];
    }
    // Copying text gives back the destination as the module passed it.
    EXPECT_EQ(call(102, {40, 16, 12}), 40);
    EXPECT_STREQ(reinterpret_cast<const char*>(imageBase + 40), "hello world");
}

TEST_F(GameCallTest, TerrainRegistrationGivesTheTerrainsIdentifier) {
    // The info string at 28, written into the image before the call.
    const std::string info = "\\heightMap\\random_reg\\numPatches\\4\\terxels\\2\\minx\\0\\miny\\0\\minz\\0\\maxx\\256"
                             "\\maxy\\256\\maxz\\64";
    const auto write = [&](std::uint8_t* base) { std::memcpy(base + 28, info.c_str(), info.size() + 1); };
    const std::intptr_t first = call(623, {28}, IMAGE, write);
    ASSERT_NE(CM_CurrentTerrain(), nullptr);
    EXPECT_EQ(first, CM_CurrentTerrain()->number);
    EXPECT_EQ(call(623, {28}, IMAGE, write), first) << "the terrain that exists already";
    CM_DestroyTerrain();
}

// The math calls against the host's own functions: in double precision from the single-precision argument,
// rounded back, and handed over as bits.
TEST_F(GameCallTest, MathCallsAnswerInFloatBits) {
    const auto bits = [](float f) { return std::bit_cast<std::int32_t>(f); };
    const auto rounded = [](double d) { return std::bit_cast<std::int32_t>(static_cast<float>(d)); };
    const float x = 0.7f;
    const float y = -2.25f;
    struct row_t {
        int number;
        std::vector<std::int32_t> words;
        std::int32_t expected;
    };
    const std::vector<row_t> rows = {
        {103, {bits(x)}, rounded(std::sin(static_cast<double>(x)))},
        {104, {bits(x)}, rounded(std::cos(static_cast<double>(x)))},
        {105, {bits(y), bits(x)}, rounded(std::atan2(static_cast<double>(y), static_cast<double>(x)))},
        {106, {bits(x)}, rounded(std::sqrt(static_cast<double>(x)))},
        {110, {bits(y)}, bits(-3.0f)},
        {111, {bits(y)}, bits(-2.0f)},
    };
    for (const row_t& row : rows) {
        EXPECT_EQ(static_cast<std::int32_t>(call(row.number, row.words)), row.expected) << row.number;
    }
    EXPECT_NEAR(std::bit_cast<float>(static_cast<std::int32_t>(call(114, {bits(0.25f)}))), std::acos(0.25f), 1e-6f);
    EXPECT_NEAR(std::bit_cast<float>(static_cast<std::int32_t>(call(115, {bits(0.5f)}))), std::asin(0.5f), 1e-6f);
}

// Mistakes that the engine's own callers take as fatal stop only the map when a module makes them.
TEST_F(GameCallTest, ModuleMistakesAreDropsNotFatal) {
    EXPECT_THROW(call(601, {0, 0, 0}), ErrorUnwind) << "a file of no name to parse";
    for (const std::int32_t mode : {-1, 4, 8, 1000}) {
        EXPECT_THROW(call(10, {16, 32, mode}), ErrorUnwind) << "open mode " << mode;
    }
    // Bot calls on a slot that does not exist, and debug polygons outside their limits.
    for (const int number : {209, 210, 211}) {
        EXPECT_THROW(call(number, {svs.clientCount, 32, 16}), ErrorUnwind) << number;
        EXPECT_THROW(call(number, {-1, 32, 16}), ErrorUnwind) << number;
    }
    EXPECT_THROW(call(44, {1, 129, 32}), ErrorUnwind) << "more points than a polygon holds";
    EXPECT_THROW(call(44, {1, -1, 32}), ErrorUnwind);
    const std::int32_t polygons = SV_BotDebugPolygonCount();
    ASSERT_GT(polygons, 1);
    EXPECT_THROW(call(45, {0}), ErrorUnwind) << "index 0 is never handed out";
    EXPECT_THROW(call(45, {polygons}), ErrorUnwind);
    EXPECT_EQ(call(45, {polygons - 1}), 0);
    // A record size whose product wraps in 32 bits to a few bytes that the image holds.
    const auto player = static_cast<std::int32_t>(sizeof(plstate_t));
    const std::uint8_t* const registered = sv.gentities;
    EXPECT_THROW(call(15, {32, 1024, 4194305, 32, player}), ErrorUnwind) << "1024 entities of 4 MB";
    EXPECT_EQ(sv.gentities, registered) << "nothing registered";
}

TEST_F(GameCallTest, TheCopyCallMovesOverlappingTextWhole) {
    // "hello world" at 16, copied one byte on and one byte back: the module's strncpy on its own memory.
    struct Case {
        std::int32_t to, from;
        const char* expected; // 13 bytes from 15
    };
    const Case cases[] = {{17, 16, "\0hhello world"}, {15, 16, "hello world\0\0"}};
    for (const Case& c : cases) {
        vm = loadCaller("copymodule", {c.to, c.from, 12}, "const -103", IMAGE);
        ASSERT_NE(vm, nullptr);
        VM_Call(vm, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(vm->dataBase) + 15, 13), std::string(c.expected, 13))
            << c.to;
        VM_Destroy(std::exchange(vm, nullptr));
    }
}

TEST_F(GameCallTest, ParseTextMovesTheModulesCursor) {
    // The parser leaves its cursor null at the end of the text; the module's variable must then be 0 and
    // never a host address.
    const char* image = ".data 0 8\n.bss 64\n";
    const std::intptr_t tree = call(600, {4, 0, 0}, image, [](std::uint8_t* base) {
        std::strcpy(reinterpret_cast<char*>(base + 8), "a 1\nb 2\n");
    });
    ASSERT_GT(tree, 0);
    std::int32_t cursor = 0;
    std::memcpy(&cursor, imageBase + 4, 4);
    EXPECT_EQ(cursor, 0);
    auto handle = static_cast<parseHandle_t>(tree);
    PTree_Delete(&handle);
    EXPECT_EQ(handle, 0);
}

// The random-map block of the game state against zlib's own inflate of each grid.
std::vector<std::uint8_t> inflateAll(const std::uint8_t* bytes, int length, std::size_t expected) {
    std::vector<std::uint8_t> out(expected + 16);
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

TEST_F(GameCallTest, TheGameStateCarriesTheGeneratedGridsSeedAndSymbols) {
    std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    RMG_ReleaseTerrain();
    SV_WriteRandomMapBlock(&msg);
    MSG_StartRawRead(&msg);
    MSG_UseBitMode(&msg);
    EXPECT_EQ(MSG_GetShort(&msg), 0) << "no generator: an empty block";
    EXPECT_EQ(MSG_GetLong(&msg), 0);

    CCollisionTerrain* terrain = CM_AcquireTerrain(
        "\\heightMap\\random_test\\numPatches\\16\\terxels\\4\\minx\\0\\miny\\0\\minz\\0\\maxx\\1024\\maxy\\1024"
        "\\maxz\\255\\seed\\77",
        1);
    ASSERT_NE(terrain, nullptr);
    std::uint8_t* heights = terrain->Heights();
    const std::size_t cells = static_cast<std::size_t>(terrain->GridColumns() * terrain->GridRows());
    for (std::size_t i = 0; i < cells; ++i) {
        heights[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 3));
        terrain->FlattenMask()[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0x80 | 66 : 0);
    }
    CRMGenerator& generator = RMG_Generator();
    generator.AttachTerrain(terrain);
    generator.AddSymbol(AUTOMAP_START, float3_t{{-100.5f, 20.25f, 0}}, 1);
    generator.AddSymbol(AUTOMAP_WALL, float3_t{{300, -7, 0}}, 2);

    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    SV_WriteRandomMapBlock(&msg);
    MSG_StartRawRead(&msg);
    MSG_UseBitMode(&msg);
    for (const std::uint8_t* grid : {terrain->Heights(), terrain->FlattenMask()}) {
        const int length = MSG_GetShort(&msg);
        ASSERT_GT(length, 0);
        EXPECT_EQ(MSG_GetBits(&msg, 1), 1);
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(length));
        MSG_GetBlock(&msg, packed.data(), length);
        EXPECT_EQ(inflateAll(packed.data(), length, cells), std::vector<std::uint8_t>(grid, grid + cells));
    }
    EXPECT_EQ(static_cast<std::uint32_t>(MSG_GetLong(&msg)), terrain->Seed());
    ASSERT_EQ(MSG_GetShort(&msg), 2);
    EXPECT_EQ(MSG_GetByte(&msg), AUTOMAP_START);
    EXPECT_EQ(MSG_GetByte(&msg), 1);
    EXPECT_EQ(std::bit_cast<float>(MSG_GetLong(&msg)), -100.5f);
    EXPECT_EQ(std::bit_cast<float>(MSG_GetLong(&msg)), 20.25f);
    EXPECT_EQ(MSG_GetByte(&msg), AUTOMAP_WALL);
    EXPECT_EQ(MSG_GetByte(&msg), 2);
    EXPECT_EQ(std::bit_cast<float>(MSG_GetLong(&msg)), 300.0f);
    EXPECT_EQ(std::bit_cast<float>(MSG_GetLong(&msg)), -7.0f);
    EXPECT_FALSE(MSG_ReadPastEnd(&msg));
    CM_DestroyTerrain();
}

// The sample mission's files and settings, and the valley terrain (heights synthesised from the seed) that it
// is generated on.
class RandomMapTest : public GameCallTest {
protected:
    void SetUp() override {
        GameCallTest::SetUp();
        useSampleMission(core->gameFolder());
        cmTerrainServices.synthesise = RMG_CreateSynth;
    }
    void TearDown() override {
        RMG_ReleaseTerrain();
        CM_DestroyTerrain();
        Cvar_Assign("RMG", "0");
        GameCallTest::TearDown();
    }

    static CCollisionTerrain* acquireValley(const char* seed) {
        RMG_ReleaseTerrain();
        CM_DestroyTerrain();
        // Over MINS..MAXS.
        const std::string info = std::string("\\heightMap\\random_valley\\numPatches\\16\\terxels\\8\\minx\\-2048"
                                             "\\miny\\-2048\\minz\\0\\maxx\\2048\\maxy\\2048\\maxz\\1280"
                                             "\\terrainDef\\valley\\seed\\") +
                                 seed;
        return CM_AcquireTerrain(info.c_str(), 1);
    }

    static constexpr float3_t MINS{{-2048, -2048, 0}};
    static constexpr float3_t MAXS{{2048, 2048, 1280}};
};

// The sample mission on the running sample map: game call 17 generates it on a synthesised terrain, the same
// seed gives the same ground, and the game state carries what was generated.
TEST_F(RandomMapTest, TheSampleMissionGeneratesOnTheServer) {
    startMap();
    const auto generate = [&](const char* seed) {
        CCollisionTerrain* terrain = acquireValley(seed);
        EXPECT_NE(terrain, nullptr);
        EXPECT_EQ(call(17, {}), 0);
        return std::vector<std::uint8_t>(terrain->Heights(),
                                         terrain->Heights() + terrain->GridColumns() * terrain->GridRows());
    };
    const std::vector<std::uint8_t> first = generate("41");
    ASSERT_NE(RMG_ExistingGenerator(), nullptr);
    ASSERT_NE(RMG_ExistingGenerator()->Plan(), nullptr) << "the mission did not load";
    EXPECT_GT(RMG_ExistingGenerator()->SymbolCount(), 0) << "the mission's objectives leave automap symbols";
    EXPECT_NE(std::count(first.begin(), first.end(), first.front()), static_cast<std::ptrdiff_t>(first.size()))
        << "the ground is not flat";

    // The game state's block inflates to the generated ground.
    writtenRandomMapBlock_t block;
    bitmsg_t& msg = block.msg;
    const int length = MSG_GetShort(&msg);
    ASSERT_GT(length, 0);
    EXPECT_EQ(MSG_GetBits(&msg, 1), 1);
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(length));
    MSG_GetBlock(&msg, packed.data(), length);
    EXPECT_EQ(inflateAll(packed.data(), length, first.size()), first);

    EXPECT_EQ(generate("41"), first) << "the same seed gives the same map";
    EXPECT_NE(generate("42"), first);
}

// The mission's buildings on a map whose world is one terrain brush over the valley, through the server as it
// starts (its own trace and spawn services) and the sample game: each is a game entity of the module, standing
// on the ground, and solid where the game folder has its model.
TEST_F(RandomMapTest, TheMissionsBuildingsStandOnTheGroundAsGameEntities) {
    mapDescription_t valley;
    valley.shaders = {{"textures/terrain", 0, static_cast<std::int32_t>(CF_TERRAIN | CF_SOLID)}};
    valley.brushes.push_back(MB_BoxBrush(MINS, MAXS));
    valley.entityText += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 1100\"\n}\n";
    ASSERT_TRUE(MB_WriteBsp(valley, (core->gameFolder() / "maps/vuruvo_valley.bsp").string()));
    // Every model of the instance file: a box 64 wide and 96 high standing on its origin.
    mapDescription_t box;
    box.brushes.push_back(MB_BoxBrush({{-32, -32, 0}}, {{32, 32, 96}}));
    for (const char* model : {"hut", "flag_base", "watchtower", "wall", "bridge"}) {
        const std::filesystem::path path = core->gameFolder() / "maps/models/rmg" / (std::string(model) + ".bsp");
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(MB_WriteBsp(box, path.string()));
    }
    Cmd_RunLine("map vuruvo_valley");
    ASSERT_EQ(sv.state, SRV_GAME);
    ASSERT_NE(acquireValley("41"), nullptr);
    EXPECT_EQ(call(17, {}), 0);

    int buildings = 0;
    int dropped = 0; // placed by the downward trace rather than on a flattened site
    for (int number = 0; number < sv.numEntities; ++number) {
        // The map has no models of its own besides the world: a model from a BSP of its own is a building.
        const gameEntityHeader_t* building = SV_GameEntityByNum(number);
        if (building->r.brushModel == 0 || CM_SubBspIndexOfHandle(building->s.modelindex) < 0) {
            continue;
        }
        ++buildings;
        const float3_t origin = {
            {building->r.currentOrigin[0], building->r.currentOrigin[1], building->r.currentOrigin[2]}};
        SCOPED_TRACE(testing::Message() << "building " << number << " at " << origin[0] << " " << origin[1] << " "
                                        << origin[2]);
        // The ground under it, from the world alone.
        traceResult_t ground{};
        CM_TraceBox(&ground, {{origin[0], origin[1], MAXS[2] + 8}}, {{origin[0], origin[1], MINS[2] - 64}}, nullptr,
                    nullptr, 0, CF_SOLID | CF_TERRAIN, 0);
        ASSERT_LT(ground.fraction, 1.0f);
        const float above = origin[2] - ground.endPos[2];
        // A flattened site takes its building 5 units above the ground; a dropped one sinks 16 units into it.
        const bool onSite = std::fabs(above - 5.0f) < 0.5f;
        const bool sunk = std::fabs(above + 16.0f) < 0.5f;
        EXPECT_TRUE(onSite || sunk) << "height above the ground " << above;
        dropped += sunk ? 1 : 0;
        // It stands in the world: a trace from above stops on its roof, 96 units over its origin.
        traceResult_t roof{};
        SV_TraceMove(&roof, {{origin[0], origin[1], MAXS[2] + 8}}, nullptr, nullptr,
                     {{origin[0], origin[1], MINS[2] - 64}}, ENTITYNUM_NONE, CF_SOLID | CF_TERRAIN, 0);
        EXPECT_EQ(roof.entityNum, number);
        EXPECT_NEAR(roof.endPos[2], origin[2] + 96.0f, 0.5f);
    }
    EXPECT_GT(buildings, 1) << "the mission's buildings were not spawned in the game";
    EXPECT_GT(dropped, 0) << "no building came down through the world trace";
}

// A map change after a random map, with the program's own world services and no release by hand: the
// generator, its mission and its symbols end with the terrain, so the next game state carries no freed grid
// and the next random map starts with its own symbols only.
TEST_F(GameCallTest, AMapChangeEndsTheRandomMapGenerator) {
    App_InstallWorldServices();
    useSampleMission(core->gameFolder());
    const auto randomMap = [&] {
        startMap();
        ASSERT_NE(CM_AcquireTerrain("\\heightMap\\random_valley\\numPatches\\16\\terxels\\8\\minx\\-2048\\miny\\-2048"
                                    "\\minz\\-256\\maxx\\2048\\maxy\\2048\\maxz\\1024\\terrainDef\\valley\\seed\\41",
                                    1),
                  nullptr);
        EXPECT_EQ(call(17, {}), 0);
        ASSERT_NE(RMG_ExistingGenerator(), nullptr);
        ASSERT_NE(RMG_ExistingGenerator()->Plan(), nullptr) << "the mission did not load";
    };
    randomMap();
    const int symbols = RMG_ExistingGenerator()->SymbolCount();
    EXPECT_GT(symbols, 0);

    startMap();
    EXPECT_EQ(RMG_ExistingGenerator(), nullptr);
    writtenRandomMapBlock_t block;
    bitmsg_t& msg = block.msg;
    EXPECT_EQ(MSG_GetShort(&msg), 0) << "no random map: no grid";
    EXPECT_EQ(MSG_GetLong(&msg), 0);

    randomMap();
    EXPECT_EQ(RMG_ExistingGenerator()->SymbolCount(), symbols) << "symbols of the first random map remain";
    SV_StopServer("test over");
    EXPECT_EQ(RMG_ExistingGenerator(), nullptr);
    Cvar_Assign("RMG", "0");
}

TEST_F(GameCallTest, RandomMapCallBuildsNothingWithoutTheSwitchOrATerrain) {
    RMG_ReleaseTerrain();
    Cvar_Get("RMG", "0", 0);
    EXPECT_EQ(call(17, {}), 0);
    EXPECT_EQ(RMG_ExistingGenerator(), nullptr);
    Cvar_Assign("RMG", "1");
    EXPECT_EQ(call(17, {}), 0);
    EXPECT_EQ(RMG_ExistingGenerator(), nullptr) << "no terrain: nothing to generate on";
    Cvar_Assign("RMG", "0");
}
} // namespace

namespace {

// The name a bytecode game keeps for an entity, as the network trace shows it: only a terminated text inside
// the module's image is taken.
TEST_F(GameCallTest, EntityNamesAreReadFromTheModulesImage) {
    vm_t* game = loadCaller("namedgame", {}, "const -1", IMAGE);
    ASSERT_NE(game, nullptr);
    constexpr std::int32_t ENTITIES = 1024;
    constexpr std::int32_t SIZE = 512;
    std::uint8_t* base = game->dataBase;
    const auto setName = [&](int number, std::uint32_t address) {
        std::memcpy(base + ENTITIES + number * SIZE + GAME_ENTITY_NAME_OFFSET, &address, 4);
    };
    const std::uint32_t imageEnd = static_cast<std::uint32_t>(game->dataMask) + 1;
    std::memset(base + imageEnd - 8, 'x', 8); // a text that runs to the end of the image
    setName(0, 16);
    setName(1, 0);
    setName(2, imageEnd + 64);
    setName(3, imageEnd - 8);
    vm_t* const previous = std::exchange(gvm, game);
    const serverState_t previousState = std::exchange(sv.state, SRV_GAME);
    SV_RegisterGameData(base + ENTITIES, 4, SIZE, nullptr, 0);

    EXPECT_STREQ(SV_GameEntityName(0), "hello world");
    EXPECT_EQ(SV_GameEntityName(1), nullptr);
    EXPECT_EQ(SV_GameEntityName(2), nullptr);
    EXPECT_EQ(SV_GameEntityName(3), nullptr);
    EXPECT_EQ(SV_GameEntityName(4), nullptr) << "past the registered entities";
    sv.state = SRV_DEAD;
    EXPECT_EQ(SV_GameEntityName(0), nullptr) << "no map loaded";

    SV_RegisterGameData(nullptr, 0, 0, nullptr, 0);
    sv.state = previousState;
    gvm = previous;
    VM_Destroy(game);
}

} // namespace
