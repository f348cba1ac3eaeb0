// The active table under pressure: full tables, effects that start themselves, releases from callbacks.
#include "fx_fixture.h"

namespace fxtest {
namespace {

using ActiveTableTest = EffectsTest;

fxSpawnValues_t Ahead(std::int32_t life) {
    fxSpawnValues_t v;
    v.origin = {{100, 0, 0}};
    v.life = life;
    return v;
}

TEST_F(ActiveTableTest, LifeEndsAtTheFirstPassAfterTheKillTime) {
    FxSys_SpawnParticle(Ahead(100));
    Frame(100);
    EXPECT_EQ(FxSys_ActiveCount(), 1);
    EXPECT_EQ(rec.entities.size(), 1u);
    Frame(1);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
}

TEST_F(ActiveTableTest, AFullTableEvictsTheFirstEntryAfterItsOnRemove) {
    const effectid_t death = Load("shake", "cameraShake\n{\n}\n");
    fxSpawnValues_t first = Ahead(100000);
    first.flags = FXF_DEATH_FX;
    first.deathEffect = death;
    CParticle* oldest = FxSys_SpawnParticle(first);
    for (int i = 1; i < FX_MAX_ACTIVE; ++i) {
        FxSys_SpawnParticle(Ahead(100000));
    }
    EXPECT_EQ(FxSys_ActiveCount(), FX_MAX_ACTIVE);
    EXPECT_NE(oldest, nullptr);
    FxSys_SpawnParticle(Ahead(100000));
    EXPECT_EQ(FxSys_ActiveCount(), FX_MAX_ACTIVE);
    EXPECT_EQ(rec.shakes.size(), 1u);
}

TEST_F(ActiveTableTest, AFullTableNeverEvictsThePrimitiveBeingUpdated) {
    rec.floor = true;
    const effectid_t spark = Load("spark", "particle\n{\nlife 1000\n}\n");
    fxSpawnValues_t v = Ahead(100000);
    v.origin = {{100, 0, 1}};
    v.velocity = {{0, 0, -200}};
    v.elasticity = 0.5f;
    v.flags = FXF_USE_PHYSICS | FXF_EXPENSIVE_PHYSICS | FXF_IMPACT_FX;
    v.impactEffect = spark;
    CParticle* bouncer = FxSys_SpawnParticle(v); // entry 0, the first to give way
    for (int i = 1; i < FX_MAX_ACTIVE; ++i) {
        FxSys_SpawnParticle(Ahead(100000));
    }
    Frame(16); // its impact needs an entry while it is inside its own update
    EXPECT_EQ(FxSys_ActiveCount(), FX_MAX_ACTIVE);
    EXPECT_NEAR(bouncer->velocity[2], 100.0f, 1e-3f); // still alive and bounced
    Frame(16);
    EXPECT_GT(bouncer->origin[2], 1.0f);
}

TEST_F(ActiveTableTest, PortalAndNormalPassesKeepTheirOwn) {
    FxSys_SetPortalPass(true);
    FxSys_SpawnParticle(Ahead(10));
    FxSys_SetPortalPass(false);
    Frame(100);
    EXPECT_EQ(FxSys_ActiveCount(), 1); // the normal pass neither draws nor removes it
    EXPECT_TRUE(rec.entities.empty());
    fxScheduler.RunScheduledEffects(true);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
}

TEST_F(ActiveTableTest, ReleaseAllPlaysNoDeathEffects) {
    const effectid_t death = Load("shake", "cameraShake\n{\n}\n");
    fxSpawnValues_t v = Ahead(1000);
    v.flags = FXF_DEATH_FX;
    v.deathEffect = death;
    FxSys_SpawnParticle(v);
    FxSys_ReleaseAll(false);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
    EXPECT_TRUE(rec.shakes.empty());
    EXPECT_NE(fxScheduler.Definition(death), nullptr);
}

// Effects that name themselves as death, impact and emitted effects, and a runner that plays itself.
TEST_F(ActiveTableTest, SelfNamingEffectsFillTheTableAndStayBounded) {
    rec.floor = true;
    const effectid_t id = Load("storm", R"(
particle
{
count 900
life 5 20
velocity 0 0 -400
flags usePhysics expensivePhysics deathFx impactFx
deathfx storm
impactfx storm
}
emitter
{
count 50
life 30
velocity 300 0 0
density 1
variance 0
emitfx storm
deathfx storm
}
fxrunner
{
playfx storm
}
)");
    ASSERT_NE(id, 0);
    const float3_t origin = {{100, 0, 2}};
    const float3_t up = {{0, 0, 1}};
    FxSys_PlayAlongDirection(id, &origin, &up, -1, -1);
    for (int i = 0; i < 10; ++i) {
        Frame(16);
        EXPECT_LE(FxSys_ActiveCount(), FX_MAX_ACTIVE);
        EXPECT_LE(fxScheduler.ScheduledCount(), FX_MAX_PENDING);
    }
    EXPECT_GT(FxSys_ActiveCount(), 0);
}

TEST_F(ActiveTableTest, AReleaseFromInsideATraceWaitsForThePassToEnd) {
    rec.floor = true;
    rec.onTrace = [] { FxSys_ReleaseAll(false); };
    for (int i = 0; i < 20; ++i) {
        fxSpawnValues_t v = Ahead(1000);
        v.velocity = {{0, 0, -100}};
        v.flags = FXF_USE_PHYSICS | FXF_EXPENSIVE_PHYSICS;
        FxSys_SpawnParticle(v);
    }
    Frame(16);
    EXPECT_EQ(rec.traces, 20); // every primitive finished its update
    EXPECT_EQ(FxSys_ActiveCount(), 0);

    // A shutdown from inside a trace during a play: the definitions go after the play.
    const effectid_t id = Load("traced", "line\n{\nspawnFlags org2fromTrace\nlife 100\n}\nparticle\n{\nlife 100\n}\n");
    rec.onTrace = [] { FxSys_Shutdown(); };
    FxSys_PlayAlongDirection(id, nullptr, nullptr, -1, -1);
    EXPECT_EQ(fxScheduler.Definition(id), nullptr);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
    rec.onTrace = nullptr;
    FxSys_Startup(view.data(), shared);
}

TEST_F(ActiveTableTest, PrimitivesBornDuringAWalkWaitForTheNextOne) {
    rec.floor = true;
    const effectid_t spark = Load("spark", "particle\n{\nlife 1000\n}\n");
    fxSpawnValues_t v = Ahead(1000);
    v.velocity = {{0, 0, -100}};
    v.origin = {{100, 0, 5}};
    v.flags = FXF_USE_PHYSICS | FXF_EXPENSIVE_PHYSICS | FXF_IMPACT_FX;
    v.impactEffect = spark;
    FxSys_SpawnParticle(v);           // entry 0: hits the floor in the fourth frame
    FxSys_SpawnParticle(Ahead(5));    // entry 1: gone after the first frame
    FxSys_SpawnParticle(Ahead(1000)); // entry 2
    for (int i = 0; i < 3; ++i) {
        Frame(16);
    }
    ASSERT_EQ(FxSys_ActiveCount(), 2);
    rec.entities.clear();
    Frame(16); // the spark takes entry 1, between the two old primitives
    EXPECT_EQ(FxSys_ActiveCount(), 3);
    EXPECT_EQ(rec.entities.size(), 2u); // both old ones drawn; the spark waits for the next pass
    rec.entities.clear();
    Frame(16);
    EXPECT_EQ(rec.entities.size(), 3u);
}

} // namespace
} // namespace fxtest
