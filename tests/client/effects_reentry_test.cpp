// A client game that calls the effects back while it answers the effects' own questions: a trace asked by a
// moving particle, and one asked by a scheduled line. The nested pass is refused, so the outer one never walks
// a primitive or a list entry that the nested one freed.
#include "client_fixture.h"
#include "module_probe.h"

#include "client/cgame.h"
#include "client/cgame_effects.h"
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_scheduler.h"
#include "effects/fx_system.h"

#include <optional>
#include <string>

namespace {

using namespace moduletest;

// Where the re-entering module keeps the command it answers by calling back, and the time it then hands the
// effects clock.
constexpr std::int32_t REENTER_ON = 224;
constexpr std::int32_t REENTER_TIME = 228;

// The relay module of module_probe.h with one addition: sent the command at REENTER_ON, it first sets the effects
// clock to REENTER_TIME (system call 151) and runs the effects pass (148), then answers as usual.
std::string ReenteringModuleText() {
    std::string text = ProbeModuleText();
    const std::string entry = "enter 72\n";
    const std::size_t at = text.find(entry) + entry.size();
    text.insert(at, "local 80 load4 const " + std::to_string(REENTER_ON) +
                        " load4 ne @plain\n"
                        "const " +
                        std::to_string(REENTER_TIME) +
                        " load4 arg 8\n"
                        "const -152 call pop\n"
                        "const -149 call pop\n"
                        "plain:\n");
    return text;
}

class EffectsReentryTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        CL_InstallEffectsHost();
        probe.emplace(environment.gameFolder(), "vuruvo_cgame", CL_DispatchCgameTrap);
        // The same relay, made from the re-entering text.
        VM_Destroy(probe->vm);
        WriteModule(environment.gameFolder(), "vuruvo_cgame", ReenteringModuleText());
        probe->vm = VM_Create("vuruvo_cgame", CL_DispatchCgameTrap, VMLOAD_INTERPRETED);
        ASSERT_NE(probe->vm, nullptr);
        cls.cgameVm = probe->vm;
        probe->setWord(REENTER_ON, -1);

        std::uint8_t view[FX_VIEW_DEF_BYTES] = {};
        const std::int32_t viewAddress = probe->put(view, sizeof(view));
        probe->call(229, {Addr(probe->reserve(CGAME_SHARED_BUFFER_BYTES))});
        ASSERT_EQ(probe->call(149, {Addr(viewAddress)}), 1);
        // The clock is the program's: it is set back at the end for the tests that follow.
        startTime = fxHost.Now();
        base = startTime + 1000;
        probe->call(151, {Int(base)});
    }
    void TearDown() override {
        probe->setWord(REENTER_ON, -1);
        probe->call(150);
        FxSys_AdvanceTime(std::max(startTime, 1)); // twice, so that no frame is left open
        FxSys_AdvanceTime(std::max(startTime, 1));
        cls.cgameVm = nullptr;
        cls.cgameSharedBuffer = nullptr;
        probe.reset();
        ClientTest::TearDown();
    }

    std::int32_t play(const char* name) {
        const auto id = static_cast<std::int32_t>(probe->call(140, {Addr(probe->put(name))}));
        EXPECT_GT(id, 0);
        const float origin[3] = {100, 0, 0};
        const float forward[3] = {1, 0, 0};
        probe->call(145, {Int(id), Addr(probe->put(origin, sizeof(origin))), Addr(probe->put(forward, sizeof(forward))),
                          Int(-1), Int(-1)});
        return id;
    }
    // Runs the pass at ms after the start with the module calling back on the command; what was printed meanwhile.
    std::string passAt(std::int32_t ms, std::int32_t reenterOn) {
        const std::int32_t time = base + ms;
        probe->call(151, {Int(time)});
        probe->setWord(REENTER_ON, reenterOn);
        probe->setWord(REENTER_TIME, time + 5000);
        clienttest::printed.clear();
        char buffer[4096];
        {
            PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
            probe->call(148);
        }
        probe->setWord(REENTER_ON, -1);
        return clienttest::printed;
    }

    RecordingRenderer renderer;
    std::optional<ProbeModule> probe;
    std::int32_t startTime = 0;
    std::int32_t base = 0; // ms, the effects clock at the first play
};

TEST_F(EffectsReentryTest, AnsweringAParticlesTraceCannotRunTheEffectsAgain) {
    environment.writeGameFile("effects/spark.efx", "particle\n{\nshader gfx/spark\nlife 100\nvelocity 100 0 0\n"
                                                   "flags expensivePhysics usePhysics\n}\n");
    play("spark");
    ASSERT_EQ(FxSys_ActiveCount(), 1);

    // Unrefused, the nested pass would run 5 s later and free the particle whose move asked the trace.
    const std::string printed = passAt(16, CGC_TRACE);
    EXPECT_NE(printed.find("RunScheduledEffects refused"), std::string::npos) << printed;
    EXPECT_NE(printed.find("FxSys_AdvanceTime refused"), std::string::npos) << printed;
    EXPECT_EQ(FxSys_ActiveCount(), 1);
    EXPECT_EQ(fxHost.Now(), base + 16) << "the clock did not move inside the pass";

    // Nothing is left refused: the next frames run as usual and the particle dies of age.
    EXPECT_EQ(passAt(50, -1), "");
    EXPECT_EQ(FxSys_ActiveCount(), 1);
    passAt(200, -1);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
}

TEST_F(EffectsReentryTest, AnsweringAScheduledLinesTraceCannotRunTheEffectsAgain) {
    environment.writeGameFile("effects/beam.efx", "line\n{\nshader gfx/beam\ncount 3\ndelay 10\nlife 1000\n"
                                                  "spawnFlags org2fromTrace\n}\n");
    play("beam");
    ASSERT_EQ(fxScheduler.ScheduledCount(), 3);
    ASSERT_EQ(FxSys_ActiveCount(), 0);

    // Unrefused, the nested pass would take the next copies off the list under the outer walk.
    const std::string printed = passAt(16, CGC_TRACE);
    EXPECT_NE(printed.find("RunScheduledEffects refused"), std::string::npos) << printed;
    EXPECT_EQ(fxScheduler.ScheduledCount(), 0);
    EXPECT_EQ(FxSys_ActiveCount(), 3);
}

} // namespace
