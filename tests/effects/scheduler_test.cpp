// The clock, plays, scheduling, loops, bolts and screen sprites.
#include "fx_fixture.h"

#include "core/console/cvar.h"

namespace fxtest {
namespace {

using SchedulerTest = EffectsTest;

TEST_F(SchedulerTest, ClockFrames) {
    CFxHost host;
    host.AdvanceTime(1000);
    host.AdvanceTime(1016);
    EXPECT_EQ(host.FrameTime(), 16);
    EXPECT_FLOAT_EQ(host.FrameSeconds(), 0.016f);
    host.AdvanceTime(0);
    EXPECT_EQ(host.FrameTime(), 0);
    EXPECT_EQ(host.Now(), 1016);
}

TEST_F(SchedulerTest, BoltMatrixColumnsBecomeTheAxis) {
    rec.boltValid = true;
    // Columns: 0 left, 1 forward, 2 up, 3 origin.
    rec.bolt = {{{0, 0, 0, 5}, {-1, 1, 0, 6}, {0, 0, 1, 7}}};
    float3_t origin{};
    axis3_t axis{};
    const std::int32_t instance = 1;
    ASSERT_NE(fxHost.BoltOrientation(&instance, 3, 1, 2, origin, axis), 0);
    EXPECT_EQ(origin, (float3_t{{5, 6, 7}}));
    EXPECT_EQ(axis[0], (float3_t{{0, 1, 0}}));
    EXPECT_EQ(axis[1], (float3_t{{0, -1, 0}}));
    EXPECT_EQ(axis[2], (float3_t{{0, 0, 1}}));
    EXPECT_EQ(GetAt<std::int32_t>(shared, 36), 3); // the entity travels in the shared buffer
}

TEST_F(SchedulerTest, CountScaleAppliesOnlyToWideRanges) {
    Cvar_Assign("fx_countScale", "3"); // above 1 counts as 1
    EXPECT_EQ(FxSys_CountScale(), 1.0f);
    Cvar_Assign("fx_countScale", "0.5");
    const effectid_t wide = Load("wide", "particle\n{\ncount 2 5\nlife 1000\n}\n");
    const effectid_t narrow = Load("narrow", "particle\n{\ncount 0.2 1\nlife 1000\n}\n");
    for (int i = 0; i < 50; ++i) {
        const std::int32_t before = FxSys_ActiveCount();
        FxSys_PlayAlongDirection(wide, nullptr, nullptr, -1, -1);
        const std::int32_t made = FxSys_ActiveCount() - before;
        EXPECT_GE(made, 1);
        EXPECT_LE(made, 3); // floor(5 x 0.5 + 0.5)
        const std::int32_t before2 = FxSys_ActiveCount();
        FxSys_PlayAlongDirection(narrow, nullptr, nullptr, -1, -1);
        EXPECT_LE(FxSys_ActiveCount() - before2, 1);
        FxSys_ReleaseAll(false);
    }
}

TEST_F(SchedulerTest, EvenDistributionSpreadsDelays) {
    const effectid_t id =
        Load("even", "particle\n{\ncount 4\ndelay 0 100\nlife 1000\nspawnFlags evenDistribution\n}\n");
    FxSys_PlayAlongDirection(id, nullptr, nullptr, -1, -1);
    EXPECT_EQ(FxSys_ActiveCount(), 1);
    EXPECT_EQ(fxScheduler.ScheduledCount(), 3);
    const int expected[] = {1, 2, 2, 3, 3, 4};
    for (int step : expected) {
        Frame(13); // 13, 26, ... crosses 25, 50 and 75
        EXPECT_EQ(FxSys_ActiveCount(), step) << fxHost.Now();
    }
}

TEST_F(SchedulerTest, LateCopiesStartAlongTheirPath) {
    const effectid_t id = Load("late", "particle\n{\ndelay -200\nvelocity 100 0 0\nlife 1000\n}\n");
    const float3_t origin = {{10, 0, 0}};
    const float3_t forward = {{1, 0, 0}};
    FxSys_PlayAlongDirection(id, &origin, &forward, -1, -1);
    Frame(0 + 1); // render once; the particle moves 1 ms worth
    ASSERT_EQ(rec.entities.size(), 1u);
    // 100 x 0.2 + 100 x 0.2^2 / 2 = 22 units along the path, then one millisecond more.
    EXPECT_NEAR(rec.entities[0].origin[0], 10.0f + 22.0f + 0.1f, 1e-3f);
}

TEST_F(SchedulerTest, InvalidNumbersPlayNothing) {
    const effectid_t id = Load("valid", "particle\n{\nlife 1000\n}\n");
    for (const effectid_t bad : {0, -1, -300, 256, 1000, id + 1}) {
        FxSys_PlayAlongDirection(bad, nullptr, nullptr, -1, -1);
        FxSys_PlayWithAxis(bad, nullptr, nullptr, 0, -1, -1);
        FxSys_PlayBolted(bad, nullptr, 5, 1, -1, false);
    }
    EXPECT_EQ(FxSys_ActiveCount(), 0);
    // A bolted call without a bolt and without pointers plays at the origin.
    FxSys_PlayBolted(id, nullptr, 0, 0, -1, false);
    EXPECT_EQ(FxSys_ActiveCount(), 1);
}

TEST_F(SchedulerTest, BoltedPlaysWaitAPassAndLoopsReplay) {
    rec.boltValid = true;
    rec.bolt = {{{0, 1, 0, 100}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
    const effectid_t id = Load("bolted", "repeatDelay 100\nparticle\n{\nlife 50\n}\n");
    const std::int32_t word = (5 << 20) | (1023 << 10) | 1023; // full-width model and bolt indices
    FxSys_PlayBolted(id, nullptr, word, 9, -1, false);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
    EXPECT_EQ(fxScheduler.ScheduledCount(), 1);
    EXPECT_EQ(fxScheduler.Loop(0).effect, id);
    Frame(1);
    EXPECT_EQ(FxSys_ActiveCount(), 1);
    ASSERT_EQ(rec.entities.size(), 1u);
    EXPECT_EQ(rec.entities[0].origin[0], 100.0f);
    // Replayed once after the repeat delay; loop time -1 then frees the slot.
    for (int i = 0; i < 10; ++i) {
        Frame(20);
    }
    EXPECT_EQ(fxScheduler.Loop(0).effect, 0);

    // Loop time 1 replays for ever while its definition stands. Freeing the definitions frees the slot: the
    // number would otherwise replay whatever effect is registered next under it. A scheduler of its own, so
    // that the endless slot does not outlive this test.
    CFxScheduler scheduler;
    const effectid_t own = scheduler.LoadEffectFile("bolted");
    scheduler.PlayEffect(own, nullptr, nullptr, word, 9, -1, -1, false, 1, false);
    for (int i = 0; i < 20; ++i) {
        Advance(20);
        scheduler.RunScheduledEffects(false);
    }
    EXPECT_EQ(scheduler.Loop(0).effect, own);
    EXPECT_EQ(scheduler.Loop(0).stop, 0);
    scheduler.Purge(false);
    EXPECT_EQ(scheduler.Loop(0).effect, own) << "releasing the running effects keeps the definitions and loops";
    scheduler.Purge(true);
    EXPECT_EQ(scheduler.Loop(0).effect, 0);
}

TEST_F(SchedulerTest, ALostBoltSpawnsNothing) {
    const effectid_t id = Load("nobolt", "particle\n{\nlife 50\n}\n");
    FxSys_PlayWithAxis(id, nullptr, nullptr, 1 << 10, -1, -1);
    Frame(5);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
    EXPECT_EQ(fxScheduler.ScheduledCount(), 0);
}

TEST_F(SchedulerTest, ScreenSpritesQueueSixtyFourAndSendTheirColour) {
    const float color[4] = {1, 0.5f, 0.25f, 1};
    int accepted = 0;
    for (int i = 0; i < 70; ++i) {
        accepted += fxScheduler.AddScreenSprite(100, 50, 2, 3, color, 4) ? 1 : 0;
    }
    EXPECT_EQ(accepted, 64);
    FxSys_DrawScreenSprites(2.0f, 1.0f);
    ASSERT_EQ(rec.pictures.size(), 64u);
    EXPECT_FLOAT_EQ(rec.pictures[0].x, 100 * 2.0f - 20 * 2.0f / 2);
    EXPECT_FLOAT_EQ(rec.pictures[0].y, 50 - 30 / 2.0f);
    EXPECT_FLOAT_EQ(rec.pictures[0].w, 40.0f);
    EXPECT_FLOAT_EQ(rec.pictures[0].h, 30.0f);
    EXPECT_EQ(rec.colorCalls, 65); // one per sprite, then the reset
    FxSys_DrawScreenSprites(1, 1);
    EXPECT_EQ(rec.pictures.size(), 64u);
}

TEST_F(SchedulerTest, PlayByNameDoesNotRegister) {
    FxSys_PlayByName("later.efx", nullptr, nullptr, -1, -1);
    EXPECT_EQ(fxScheduler.Lookup("later"), 0);
    const effectid_t id = Load("later", "particle\n{\nlife 1000\n}\n");
    EXPECT_NE(id, 0);
    FxSys_PlayByName("later.efx", nullptr, nullptr, -1, -1);
    EXPECT_EQ(FxSys_ActiveCount(), 1);
}

} // namespace
} // namespace fxtest
