// One effect of every primitive kind, played by a bytecode client game through its system calls, as the
// renderer receives it.
#include "client_fixture.h"
#include "module_probe.h"

#include "client/cgame.h"
#include "client/cgame_effects.h"
#include "client/model_handles.h"
#include "core/memory/zone.h"
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_scheduler.h"
#include "effects/fx_system.h"
#include "effects/render_entity.h"

#include <optional>
#include <set>

namespace {

using namespace moduletest;

constexpr const char* ALL_KINDS = R"(
particle
{
shader gfx/particle
life 1000
rotation 30
}
line
{
shader gfx/line
origin2 0 0 50
life 1000
}
tail
{
shader gfx/tail
velocity 100 0 0
life 1000
length
{
start 8
}
}
cylinder
{
shader gfx/cylinder
life 1000
size2
{
start 3
}
}
emitter
{
model models/chunk.md3
life 1000
size
{
start 2
}
}
sound
{
sound sound/boom.wav
}
decal
{
shader gfx/decal
}
orientedparticle
{
shader gfx/oriented
life 1000
}
electricity
{
shader gfx/bolt
origin2 0 30 0
life 800
bounce 0.25
}
fxrunner
{
playfx child
}
light
{
life 1000
size
{
start 200
}
rgb
{
start 1 0.5 0
}
}
cameraShake
{
intensity 2
radius 300
life 400
}
flash
{
shader gfx/flash
life 1000
}
)";

template <class T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

class CgameEffectsTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Hunk_StartupClear();
        VM_Startup();
        CL_InstallEffectsHost();
        probe.emplace(environment.gameFolder(), "vuruvo_cgame", CL_DispatchCgameTrap);
        ASSERT_NE(probe->vm, nullptr);
        cls.cgameVm = probe->vm;
    }
    void TearDown() override {
        probe->call(152, {Flt(1.0f), Flt(1.0f)});
        probe->call(150);
        cls.cgameVm = nullptr;
        cls.cgameSharedBuffer = nullptr;
        probe.reset();
        VM_ReleaseAll();
        Hunk_Reset();
        ClientTest::TearDown();
    }

    RecordingRenderer renderer;
    std::optional<ProbeModule> probe;
};

TEST_F(CgameEffectsTest, EveryKindReachesTheRendererThroughTheModulesCalls) {
    environment.writeGameFile("effects/everything.efx", ALL_KINDS);
    environment.writeGameFile("effects/child.efx", "particle\n{\nshader gfx/child\nlife 1000\n}\n");

    // The module's view: at the origin, looking along +x, fields of view of 90 degrees.
    std::uint8_t view[FX_VIEW_DEF_BYTES] = {};
    const float fov = 90.0f;
    const float axis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(view + viewdef::FOV_X, &fov, 4);
    std::memcpy(view + viewdef::FOV_Y, &fov, 4);
    std::memcpy(view + viewdef::AXIS, axis, sizeof(axis));
    const std::int32_t viewAddress = probe->put(view, sizeof(view));
    const std::int32_t shared = probe->reserve(CGAME_SHARED_BUFFER_BYTES);
    probe->call(229, {Addr(shared)});
    EXPECT_EQ(probe->call(149, {Addr(viewAddress)}), 1);
    probe->call(151, {Int(1000)});

    const std::int32_t name = probe->put("everything");
    const auto id = static_cast<std::int32_t>(probe->call(140, {Addr(name)}));
    ASSERT_GT(id, 0);
    const float origin[3] = {200, 0, 0};
    const float forward[3] = {1, 0, 0};
    const std::int32_t originAddress = probe->put(origin, sizeof(origin));
    const std::int32_t forwardAddress = probe->put(forward, sizeof(forward));
    probe->call(145, {Int(id), Addr(originAddress), Addr(forwardAddress), Int(90), Int(500)});

    // The camera shake came back to the module through its shared buffer.
    const std::vector<std::int32_t> commands = probe->commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_NE(std::find(commands.begin(), commands.end(), CGC_CAMERA_SHAKE), commands.end());
    ASSERT_EQ(commands.back(), CGC_CAMERA_SHAKE) << "nothing asked the module anything after the shake";
    float shake[4];
    std::memcpy(shake, probe->at(shared), sizeof(shake));
    EXPECT_EQ(shake[0], 200.0f);
    EXPECT_EQ(shake[3], 2.0f);
    EXPECT_EQ(probe->word(shared + 16), 300);
    EXPECT_EQ(probe->word(shared + 20), 400);
    EXPECT_EQ(RecordingRenderer::of(17).size(), 1u) << "the decal";

    probe->call(151, {Int(1016)});
    probe->call(148);
    const auto find = [&](const char* shader) -> const std::vector<std::uint8_t>* {
        const std::int32_t handle = RecordingRenderer::shader(shader);
        for (const auto& entity : sceneEntities) {
            if (handle != 0 && At<std::int32_t>(entity, offsetof(renderEntity_t, customShader)) == handle) {
                return &entity;
            }
        }
        return nullptr;
    };
    const auto* particle = find("gfx/particle");
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(At<std::int32_t>(*particle, offsetof(renderEntity_t, type)), RENT_SPRITE);
    EXPECT_EQ(At<float>(*particle, offsetof(renderEntity_t, rotation)), 30.0f);
    EXPECT_EQ(At<float>(*particle, offsetof(renderEntity_t, origin)), 200.0f);
    EXPECT_EQ((*particle)[offsetof(renderEntity_t, shaderRGBA)], 254); // full colour by full alpha: (255 x 255) >> 8
    EXPECT_EQ(At<std::int32_t>(*particle, offsetof(renderEntity_t, reserved)), -1);

    const auto* line = find("gfx/line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(At<std::int32_t>(*line, offsetof(renderEntity_t, type)), RENT_LINE);
    EXPECT_EQ(At<float>(*line, offsetof(renderEntity_t, oldOrigin) + 8), 50.0f);

    const auto* tail = find("gfx/tail");
    ASSERT_NE(tail, nullptr);
    EXPECT_NEAR(At<float>(*tail, offsetof(renderEntity_t, oldOrigin)),
                At<float>(*tail, offsetof(renderEntity_t, origin)) - 8.0f, 1e-4f);

    const auto* cylinder = find("gfx/cylinder");
    ASSERT_NE(cylinder, nullptr);
    EXPECT_EQ(At<std::int32_t>(*cylinder, offsetof(renderEntity_t, type)), RENT_CYLINDER);
    EXPECT_EQ(At<float>(*cylinder, offsetof(renderEntity_t, rotation)), 3.0f);

    const auto* oriented = find("gfx/oriented");
    ASSERT_NE(oriented, nullptr);
    EXPECT_EQ(At<std::int32_t>(*oriented, offsetof(renderEntity_t, type)), RENT_ORIENTED_QUAD);

    const auto* bolt = find("gfx/bolt");
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(At<std::int32_t>(*bolt, offsetof(renderEntity_t, type)), RENT_ELECTRICITY);
    EXPECT_EQ(At<float>(*bolt, offsetof(renderEntity_t, axis)), 0.25f);
    EXPECT_EQ(At<float>(*bolt, offsetof(renderEntity_t, axis) + 4), 800.0f);

    EXPECT_NE(find("gfx/child"), nullptr) << "the runner's effect";
    const auto* flash = find("gfx/flash");
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(At<float>(*flash, offsetof(renderEntity_t, origin)), 12.0f) << "a glare right in front of the view";

    bool emitter = false;
    for (const auto& entity : sceneEntities) {
        emitter = emitter || At<std::int32_t>(entity, offsetof(renderEntity_t, type)) == RENT_MODEL;
    }
    EXPECT_TRUE(emitter);

    // The light goes to renderer slot 19 as words: its origin, then radius and colour as float patterns.
    const std::vector<slotCall_t> lights = RecordingRenderer::of(19);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].words[1], Bits(200.0f));
    EXPECT_EQ(lights[0].words[2], Bits(1.0f));
    EXPECT_EQ(lights[0].words[3], Bits(0.5f));
    EXPECT_EQ(lights[0].words[4], Bits(0.0f));
}

} // namespace

namespace {

TEST_F(CgameEffectsTest, TheEffectsLetGoOfTheModulesMemoryWhenItStops) {
    std::uint8_t view[FX_VIEW_DEF_BYTES] = {};
    const std::int32_t viewAddress = probe->put(view, sizeof(view));
    EXPECT_EQ(probe->call(149, {Addr(viewAddress)}), 1);
    EXPECT_FALSE(fxHost.Ready()) << "no shared buffer yet";
    const std::int32_t shared = probe->reserve(CGAME_SHARED_BUFFER_BYTES);
    probe->call(229, {Addr(shared)});
    EXPECT_TRUE(fxHost.Ready()) << "a buffer registered after the start is used";
    CL_StopCGameModule();
    EXPECT_FALSE(fxHost.Ready());
    EXPECT_EQ(cls.cgameVm, nullptr);
    probe.reset();
    // The fixture's own stop has nothing left to do.
    probe.emplace(environment.gameFolder(), "vuruvo_cgame", CL_DispatchCgameTrap);
    cls.cgameVm = probe->vm;
}

} // namespace

namespace {

// The model system of a renderer with skeletal models: which handles the effects asked about and let go of.
class CountingModelSystem final : public IModelSystem {
public:
    void Reserved0() override {}
    void ReleaseInstance(std::int32_t handle) override { released.push_back(handle); }
    bool InstanceValid(std::int32_t handle) override {
        asked.push_back(handle);
        return handle == 7;
    }
    void Reserved3() override {}
    std::uint8_t* ModelListBase(std::int32_t) override { return nullptr; }
    std::vector<std::int32_t> asked, released;
};
CountingModelSystem* countingSystem = nullptr;

// Starts the effects on a view and a shared buffer in the module's memory.
void StartEffects(ProbeModule& probe) {
    std::uint8_t view[FX_VIEW_DEF_BYTES] = {};
    const std::int32_t viewAddress = probe.put(view, sizeof(view));
    probe.call(229, {Addr(probe.reserve(CGAME_SHARED_BUFFER_BYTES))});
    ASSERT_EQ(probe.call(149, {Addr(viewAddress)}), 1);
    probe.call(151, {Int(1000)});
}

TEST_F(CgameEffectsTest, PlayWithAxisTakesItsVolumeAndRadiusAfterTheUnusedWord) {
    environment.writeGameFile("effects/boom.efx", "sound\n{\nsound sound/boom.wav\n}\n");
    StartEffects(*probe);
    const auto id = static_cast<std::int32_t>(probe->call(140, {Addr(probe->put("boom"))}));
    ASSERT_GT(id, 0);
    const float origin[3] = {200, 0, 0};
    const float axis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    probe->call(146, {Int(id), Addr(probe->put(origin, sizeof(origin))), Addr(probe->put(axis, sizeof(axis))), Int(0),
                      Int(99), Int(70), Int(500)});
    const CPrimitiveTemplate& sound = *fxScheduler.Definition(id)->templates[0];
    EXPECT_EQ(sound.soundVolume, 70);
    EXPECT_EQ(sound.soundRadius, 500);
}

TEST_F(CgameEffectsTest, ModelInstancesAreCheckedAndReleasedThroughTheModelSystem) {
    CountingModelSystem system;
    countingSystem = &system;
    re.modelSystemInterface = []() -> void* { return countingSystem; };
    EXPECT_EQ(fxHost.services.modelInstanceValid(7), 1);
    EXPECT_EQ(fxHost.services.modelInstanceValid(8), 0);
    fxHost.services.releaseModelInstance(9);
    EXPECT_EQ(system.asked, (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(system.released, (std::vector<std::int32_t>{9}));
    EXPECT_TRUE(RecordingRenderer::of(RSL_MODEL_INSTANCE_VALID).empty());
    EXPECT_TRUE(RecordingRenderer::of(RSL_MODEL_CLEAN_INSTANCE).empty());
    re.modelSystemInterface = []() -> void* { return nullptr; };
    EXPECT_EQ(fxHost.services.modelInstanceValid(7), 0) << "no model system, no live instance";
    countingSystem = nullptr;
}

// A looped effect holds its bolt's model instance until the program ends; once the renderer that issued it has
// shut down, nothing may release it through that renderer.
TEST_F(CgameEffectsTest, ARendererShutdownLetsTheLoopedEffectsForgetTheirModelInstances) {
    environment.writeGameFile("effects/smoke.efx", "particle\n{\nshader gfx/smoke\nlife 100\n}\n");
    StartEffects(*probe);
    const effectid_t id = FxSys_Register("smoke");
    ASSERT_GT(id, 0);
    const float3_t origin{};
    FxSys_PlayBolted(id, &origin, (1 << 20) | (2 << 10) | 3, 7, 5000, false);
    ASSERT_EQ(fxScheduler.Loop(0).effect, id);
    ASSERT_EQ(fxScheduler.Loop(0).modelInstance, 7);
    CL_ShutdownRenderer(1);
    EXPECT_EQ(fxScheduler.Loop(0).effect, id) << "the loop itself goes on";
    EXPECT_EQ(fxScheduler.Loop(0).modelInstance, 0);
}

} // namespace

namespace {

// The model instances whose bolts the renderer stand-in was asked for (slot 89), by handle.
std::vector<std::int32_t> boltQueries;

std::intptr_t AnswerBolt(std::intptr_t cell, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                         std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                         std::intptr_t, std::intptr_t) {
    std::int32_t handle = 0;
    std::memcpy(&handle, reinterpret_cast<const void*>(cell), sizeof(handle));
    boltQueries.push_back(handle);
    return 1; // a bolt at the origin, with the zero matrix
}

// A model system that reports live the handles of its set.
class LiveSetModelSystem final : public IModelSystem {
public:
    void Reserved0() override {}
    void ReleaseInstance(std::int32_t handle) override { released.push_back(handle); }
    bool InstanceValid(std::int32_t handle) override { return live.contains(handle); }
    void Reserved3() override {}
    std::uint8_t* ModelListBase(std::int32_t) override { return nullptr; }
    std::set<std::int32_t> live;
    std::vector<std::int32_t> released;
};
LiveSetModelSystem* liveSystem = nullptr;

// A looped bolt effect reads its bolt only for a handle the renderer still reports live and the running module
// still holds; a restart of the module forgets the loop and its handle.
TEST_F(CgameEffectsTest, LoopedBoltsReadOnlyLiveHandlesOfTheRunningModule) {
    // The effects clock is the program's: the tests that follow find it where this one did.
    struct clockRestore_t {
        std::int32_t time = std::max(fxHost.Now(), 1); // a time of 0 would not move the clock
        ~clockRestore_t() {
            FxSys_AdvanceTime(time);
            FxSys_AdvanceTime(time);
        }
    } clock;
    LiveSetModelSystem system;
    liveSystem = &system;
    re.modelSystemInterface = []() -> void* { return liveSystem; };
    re.modelSystem[RSL_MODEL_BOLT_MATRIX - 65] =
        reinterpret_cast<rendererEntry_t>(reinterpret_cast<void (*)()>(&AnswerBolt));
    boltQueries.clear();

    environment.writeGameFile("effects/smoke.efx", "particle\n{\nshader gfx/smoke\nlife 100\n}\n");
    StartEffects(*probe);
    const std::int32_t cell = probe->reserve(4);
    probe->call(static_cast<std::int32_t>(CgameTrap::ModelInitialise),
                {Addr(cell), Addr(probe->put("models/walker.glm")), Int(0), Int(0), Int(0), Int(0), Int(0)});
    const std::int32_t handle = probe->word(cell);
    ASSERT_EQ(handle, issuedHandle);
    system.live = {handle};

    const auto id = static_cast<effectid_t>(probe->call(140, {Addr(probe->put("smoke"))}));
    ASSERT_GT(id, 0);
    const float3_t origin{};
    const std::int32_t boltWord = (1 << 20) | (2 << 10) | 3;
    FxSys_PlayBolted(id, &origin, boltWord, handle, 1, false); // 1: loops until the effects stop
    std::int32_t now = fxHost.Now();
    const auto frame = [&](std::int32_t ms) {
        now += ms;
        probe->call(151, {Int(now)});
        probe->call(148);
    };
    frame(16);
    EXPECT_EQ(boltQueries, (std::vector<std::int32_t>{handle})) << "the first copy reads the live bolt";
    EXPECT_EQ(FxSys_ActiveCount(), 1);

    // The renderer no longer knows the instance: the replay must not hand it the handle.
    system.live.clear();
    frame(400);
    frame(16);
    EXPECT_EQ(boltQueries.size(), 1u);
    EXPECT_EQ(fxScheduler.Loop(0).effect, id) << "the loop waits for its instance";

    // A live handle that the module gave up (a new module has none of the old one's) is not read either.
    system.live = {handle};
    CL_ForgetModelHandles(probe->vm);
    frame(400);
    frame(16);
    EXPECT_EQ(boltQueries.size(), 1u);

    // The module stops: the loop goes with its definitions, and the next module's first effect, which takes the
    // same number, does not inherit it.
    CL_StopCGameModule();
    probe.emplace(environment.gameFolder(), "vuruvo_cgame", CL_DispatchCgameTrap);
    cls.cgameVm = probe->vm;
    EXPECT_EQ(fxScheduler.Loop(0).effect, 0);
    EXPECT_TRUE(system.released.empty()) << "the instance was the old module's to release";
    StartEffects(*probe);
    EXPECT_EQ(static_cast<effectid_t>(probe->call(140, {Addr(probe->put("smoke"))})), id);
    now = fxHost.Now();
    frame(400);
    frame(16);
    EXPECT_EQ(boltQueries.size(), 1u);
    EXPECT_EQ(fxScheduler.ScheduledCount(), 0);

    re.modelSystemInterface = []() -> void* { return nullptr; };
    liveSystem = nullptr;
}

} // namespace
