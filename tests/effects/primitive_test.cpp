// Interpolation, movement, collision, bolts, culling and projection against closed forms.
#include "fx_fixture.h"

#include "core/console/cvar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace fxtest {
namespace {

using PrimitiveTest = EffectsTest;

fxSpawnValues_t Ahead(std::int32_t life) {
    fxSpawnValues_t v;
    v.origin = {{100, 0, 0}};
    v.life = life;
    v.shader = 1;
    return v;
}

TEST_F(PrimitiveTest, AlphaFallsLinearlyIntoTheAlphaByteOrTheColour) {
    fxSpawnValues_t v = Ahead(1000);
    v.alphaStart = 1;
    v.alphaEnd = 0;
    v.flags = INTERP_LINEAR << INTERP_SHIFT_ALPHA | FXF_USE_ALPHA;
    FxSys_SpawnParticle(v);
    v.flags &= ~FXF_USE_ALPHA;
    FxSys_SpawnParticle(v);
    Frame(500);
    ASSERT_EQ(rec.entities.size(), 2u);
    EXPECT_EQ(rec.entities[0].shaderRGBA[3], 127); // 0.5 x 255 truncated
    EXPECT_EQ(rec.entities[1].shaderRGBA[3], 255);
    EXPECT_EQ(rec.entities[1].shaderRGBA[0], (255 * 127) >> 8);
}

// The weight of the start value, written out from the interpolation rules.
double ExpectedSize(std::uint32_t mode, double parm, double age, double life, double start, double end) {
    const double b = (mode & INTERP_LINEAR) != 0 ? 1.0 - age / life : 1.0;
    double w = b;
    switch (mode & INTERP_MODE_MASK) {
    case INTERP_NONLINEAR: {
        const double p = parm * 0.01 * life;
        const double w2 = age <= p ? 1.0 : 1.0 - (age - p) / (life - p);
        w = (mode & INTERP_LINEAR) != 0 ? 0.5 * b + 0.5 * w2 : w2;
        break;
    }
    case INTERP_WAVE: w = b * std::cos(age * parm * 3.14159 * 0.001); break;
    case INTERP_CLAMP: {
        const double p = parm * 0.01 * life;
        const double w2 = p > age ? (p - age) / p : 0.0;
        w = (mode & INTERP_LINEAR) != 0 ? 0.5 * b + 0.5 * w2 : w2;
        break;
    }
    default: break;
    }
    return w * start + (1 - w) * end;
}

// Colour bytes round to nearest with halves up, as lround does on the clamped value; NaN gives 0.
TEST(ColorByteTest, RoundsAsLroundWithinTheClamp) {
    std::vector<float> values = {-1e30f, -1.0f, -0.0f, 0.0f, 1.0f, 1.5f, 1e30f, INFINITY, -INFINITY};
    for (int k = 0; k < 256; ++k) {
        const float half = (static_cast<float>(k) + 0.5f) / 255.0f;
        values.insert(values.end(),
                      {static_cast<float>(k) / 255.0f, half, std::nextafter(half, 0.0f), std::nextafter(half, 1.0f)});
    }
    for (std::uint32_t bits = 0; bits <= 0x3f800000u; bits += 997) { // a sweep of [0, 1]
        float v;
        std::memcpy(&v, &bits, sizeof(v));
        values.push_back(v);
    }
    for (const float v : values) {
        // Rounded in double, where adding the half is exact: some C libraries' lroundf add it in float, which
        // takes the float just below a half up.
        const float scaled = std::clamp(v, 0.0f, 1.0f) * 255.0f;
        const auto expected = static_cast<long>(std::floor(static_cast<double>(scaled) + 0.5));
        ASSERT_EQ(FxSys_ColorByte(v), expected) << v;
    }
    EXPECT_EQ(FxSys_ColorByte(NAN), 0);
}

TEST_F(PrimitiveTest, SizeChannelFollowsEveryMode) {
    struct row_t {
        std::uint32_t mode;
        float parm;
    };
    const row_t rows[] = {{0, 0},
                          {INTERP_LINEAR, 0},
                          {INTERP_NONLINEAR, 50},
                          {INTERP_NONLINEAR | INTERP_LINEAR, 30},
                          {INTERP_WAVE, 1},
                          {INTERP_WAVE | INTERP_LINEAR, 2},
                          {INTERP_CLAMP, 50},
                          {INTERP_CLAMP | INTERP_LINEAR, 70}};
    for (const row_t& row : rows) {
        fxSpawnValues_t v = Ahead(2000);
        v.sizeStart = 10;
        v.sizeEnd = 2;
        v.sizeParm = row.parm;
        v.flags = row.mode << INTERP_SHIFT_SIZE;
        FxSys_SpawnParticle(v);
        for (int age = 250; age <= 1750; age += 250) {
            rec.entities.clear();
            Frame(250);
            ASSERT_EQ(rec.entities.size(), 1u);
            EXPECT_NEAR(rec.entities[0].radius, ExpectedSize(row.mode, row.parm, age, 2000, 10, 2), 2e-3)
                << "mode " << row.mode << " age " << age;
        }
        FxSys_ReleaseAll(false);
    }
}

TEST_F(PrimitiveTest, ALifeOfZeroShowsItsStartValue) {
    fxSpawnValues_t v = Ahead(0);
    v.sizeStart = 7;
    v.sizeEnd = 1;
    v.flags = (INTERP_LINEAR | INTERP_NONLINEAR) << INTERP_SHIFT_SIZE;
    CParticle* p = FxSys_SpawnParticle(v);
    ASSERT_NE(p, nullptr);
    FxSys_RunScheduled(); // same millisecond: still alive
    ASSERT_EQ(rec.entities.size(), 1u);
    EXPECT_EQ(rec.entities[0].radius, 7.0f);
}

TEST_F(PrimitiveTest, GravityFollowsTheSteppedClosedForm) {
    fxSpawnValues_t v = Ahead(5000);
    v.acceleration = {{0, 0, -100}};
    CParticle* p = FxSys_SpawnParticle(v);
    const int frames = 30;
    for (int n = 0; n < frames; ++n) {
        Frame(16);
    }
    // v_n = a n dt, z_n = a dt^2 n (n + 1) / 2 for the velocity-first step.
    const double dt = 0.016;
    EXPECT_NEAR(p->velocity[2], -100.0 * frames * dt, 1e-3);
    EXPECT_NEAR(p->origin[2], -100.0 * dt * dt * frames * (frames + 1) / 2.0, 1e-3);
}

TEST_F(PrimitiveTest, BouncesHalveTheElasticityUntilRest) {
    rec.floor = true;
    fxSpawnValues_t v = Ahead(100000);
    v.origin = {{100, 0, 1}};
    v.velocity = {{0, 0, -200}};
    v.elasticity = 0.5f;
    v.flags = FXF_USE_PHYSICS | FXF_EXPENSIVE_PHYSICS;
    CParticle* p = FxSys_SpawnParticle(v);
    Frame(16);
    EXPECT_NEAR(p->velocity[2], 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p->elasticity, 0.25f);
    EXPECT_NEAR(p->origin[2], 1.0f, 1e-4f); // lifted one unit off the hit point
    p->velocity = -p->velocity;
    Frame(16);
    EXPECT_NEAR(p->velocity[2], 25.0f, 1e-3f);
    p->velocity = -p->velocity;
    p->origin[2] = 0.2f; // so that the slow fall reaches the floor within the frame
    Frame(16);           // 3.125 is below 10: at rest, no more collision
    EXPECT_EQ(p->velocity, VEC3_ZERO);
    EXPECT_EQ(p->flags & FXF_USE_PHYSICS, 0u);
}

class ImpactTest : public PrimitiveTest {
protected:
    void SetUp() override {
        PrimitiveTest::SetUp();
        rec.floor = true;
        impact = Load("impact", "sound\n{\nsound hit\n}\n");
        death = Load("death", "cameraShake\n{\n}\n");
    }
    CParticle* Drop(std::uint32_t flags) {
        fxSpawnValues_t v = Ahead(100000);
        v.origin = {{100, 0, 1}};
        v.velocity = {{0, 0, -200}};
        v.elasticity = 0.5f;
        v.flags = flags;
        v.impactEffect = impact;
        v.deathEffect = death;
        return FxSys_SpawnParticle(v);
    }
    effectid_t impact = 0, death = 0;
};

TEST_F(ImpactTest, ImpactKillsPlaysTheImpactButNoDeath) {
    Drop(FXF_USE_PHYSICS | FXF_EXPENSIVE_PHYSICS | FXF_IMPACT_FX | FXF_IMPACT_KILLS | FXF_DEATH_FX);
    Frame(16);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
    EXPECT_EQ(rec.sounds.size(), 1u);
    EXPECT_TRUE(rec.shakes.empty());
    // The camera shake takes the template's defaults: intensity 0.1, radius 10, 50 ms.
    fxSpawnValues_t v = Ahead(10);
    v.flags = FXF_DEATH_FX | FXF_IMPACT_KILLS; // dying of age clears impactKills
    v.deathEffect = death;
    FxSys_SpawnParticle(v);
    Frame(16);
    Frame(16);
    ASSERT_EQ(rec.shakes.size(), 1u);
    EXPECT_FLOAT_EQ(rec.shakes[0].intensity, 0.1f);
    EXPECT_EQ(rec.shakes[0].radius, 10);
    EXPECT_EQ(rec.shakes[0].duration, 50);
}

TEST_F(ImpactTest, MarkedSurfacesBounceWithoutImpacts) {
    rec.floorSurfaceFlags = 0x80000;
    CParticle* p = Drop(FXF_USE_PHYSICS | FXF_EXPENSIVE_PHYSICS | FXF_IMPACT_FX);
    Frame(16);
    EXPECT_TRUE(rec.sounds.empty());
    EXPECT_GT(p->velocity[2], 0.0f);
}

TEST_F(ImpactTest, StartSolidStopsAndPlaysOnlyWithItsBit) {
    rec.startSolid = true;
    CParticle* quiet = Drop(FXF_USE_PHYSICS | FXF_EXPENSIVE_PHYSICS | FXF_IMPACT_FX);
    CParticle* loud = Drop(FXF_USE_PHYSICS | FXF_EXPENSIVE_PHYSICS | FXF_IMPACT_FX | FXF_START_SOLID_IMPACT);
    Frame(16);
    EXPECT_EQ(rec.sounds.size(), 1u);
    EXPECT_EQ(quiet->velocity, VEC3_ZERO);
    EXPECT_EQ(loud->flags & (FXF_USE_PHYSICS | FXF_IMPACT_FX), 0u);
    EXPECT_EQ(quiet->origin, (float3_t{{100, 0, 1}}));
}

TEST_F(ImpactTest, CheapPhysicsCollidesOnlyOnRandomMaps) {
    CParticle* p = Drop(FXF_USE_PHYSICS);
    Frame(16); // no RMG variable: it collides where the contents are solid
    EXPECT_GT(p->velocity[2], 0.0f);
    FxSys_ReleaseAll(false);
    Cvar_Assign("RMG", "0");
    p = Drop(FXF_USE_PHYSICS);
    Frame(16);
    EXPECT_LT(p->origin[2], 0.0f); // through the floor
    EXPECT_EQ(rec.traces, 1);
}

TEST_F(PrimitiveTest, ScreenSpaceParticlesDieOffScreen) {
    fxSpawnValues_t v = Ahead(100000);
    v.flags = FXF_SCREEN_SPACE;
    CParticle* p = FxSys_SpawnParticle(v);
    p->origin = {{630, 100, 0}};
    p->velocity = {{1000, 0, 0}};
    Frame(8); // 638
    EXPECT_EQ(FxSys_ActiveCount(), 1);
    Frame(8); // 646
    EXPECT_EQ(FxSys_ActiveCount(), 0);
}

TEST_F(PrimitiveTest, NearCullingAndViewSide) {
    for (const float x : {3.9f, 4.1f, -10.0f}) {
        fxSpawnValues_t v = Ahead(1000);
        v.origin = {{x, 0, 0}};
        FxSys_SpawnParticle(v);
    }
    Frame(16);
    ASSERT_EQ(rec.entities.size(), 1u);
    EXPECT_FLOAT_EQ(rec.entities[0].origin[0], 4.1f);
    EXPECT_EQ(FxSys_ActiveCount(), 3); // culled ones stay alive
}

TEST_F(PrimitiveTest, WorldToScreenProjection) {
    float x = 0, y = 0;
    ASSERT_TRUE(FxSys_WorldToScreen({{100, 0, 0}}, x, y));
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(y, 240.0f);
    // Right is -y at yaw 0: 50 units to the right and 25 up at depth 100.
    ASSERT_TRUE(FxSys_WorldToScreen({{100, -50, 25}}, x, y));
    EXPECT_NEAR(x, 320.0f + 50.0f * 320.0f / 100.0f, 1e-3f);
    EXPECT_NEAR(y, 240.0f - 25.0f * 240.0f / 100.0f, 1e-3f);
    EXPECT_FALSE(FxSys_WorldToScreen({{-1, 0, 0}}, x, y));
}

TEST_F(PrimitiveTest, RotationTurnsAndSlows) {
    fxSpawnValues_t v = Ahead(100000);
    v.rotationDelta = 10;
    CParticle* p = FxSys_SpawnParticle(v);
    Frame(16);
    EXPECT_NEAR(rec.entities[0].rotation, 1.6f, 1e-5f);
    EXPECT_NEAR(p->rotationDelta, 10.0f * (1.0f - 16 * 0.0007f), 1e-5f);
}

TEST_F(PrimitiveTest, RelativeParticlesRideARotatedBolt) {
    rec.boltValid = true;
    // Column 1 forward (0,1,0), column 0 left (-1,0,0), column 2 up (0,0,1).
    rec.bolt = {{{-1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}}};
    fxSpawnValues_t v = Ahead(100000);
    v.origin = {{5, 2, 1}}; // bolt offset: forward 5, left 2, up 1
    v.velocity = {{100, 0, 0}};
    v.flags = FXF_RELATIVE;
    v.bolt = {7, 3, 1, 2};
    FxSys_SpawnParticle(v);
    Frame(100);
    ASSERT_EQ(rec.entities.size(), 1u);
    // origin = B + F*5 + L*2 + U*1 + F*100*0.1
    const float3_t expected =
        float3_t{{10, 20, 30}} + float3_t{{0, 1, 0}} * 15.0f + float3_t{{-1, 0, 0}} * 2.0f + float3_t{{0, 0, 1}} * 1.0f;
    EXPECT_NEAR(rec.entities[0].origin[0], expected[0], 1e-4f);
    EXPECT_NEAR(rec.entities[0].origin[1], expected[1], 1e-4f);
    EXPECT_NEAR(rec.entities[0].origin[2], expected[2], 1e-4f);
    // A lost bolt ends it.
    rec.boltValid = false;
    Frame(16);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
}

TEST_F(PrimitiveTest, RelativeOrientedParticleMultipliesItsAnglesByTheBolt) {
    rec.boltValid = true;
    rec.bolt = {{{-1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}}};
    fxSpawnValues_t v = Ahead(100000);
    v.normal = {{0, 45, 0}}; // yaw 45 against the bolt
    v.flags = FXF_RELATIVE;
    v.bolt = {7, 3, 1, 2};
    FxSys_SpawnOrientedParticle(v);
    Frame(16);
    ASSERT_EQ(rec.entities.size(), 1u);
    // Local forward (c, s, 0) in the bolt frame: c*F + s*L = (-s, c, 0).
    const float c = std::cos(45.0f * MATH_DEG_TO_RAD);
    const float s = std::sin(45.0f * MATH_DEG_TO_RAD);
    const axis3_t& axis = rec.entities[0].axis;
    EXPECT_NEAR(axis[0][0], -s, 1e-5f);
    EXPECT_NEAR(axis[0][1], c, 1e-5f);
    EXPECT_NEAR(axis[0][2], 0.0f, 1e-5f);
    EXPECT_NEAR(axis[1][0], -c, 1e-5f); // local left (-s, c, 0) -> -s*F + c*L
    EXPECT_NEAR(axis[1][1], -s, 1e-5f);
}

TEST_F(PrimitiveTest, BoltedLinesCylindersAndLightsPlaceTheirOffsets) {
    rec.boltValid = true;
    // Forward (0,1,0), left (-1,0,0), up (0,0,1) at (10, 20, 30).
    rec.bolt = {{{-1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}}};
    const float3_t b = {{10, 20, 30}};
    const float3_t f = {{0, 1, 0}}, l = {{-1, 0, 0}}, u = {{0, 0, 1}};
    fxSpawnValues_t v;
    v.origin = {{1, 2, 3}};
    v.end = {{4, 5, 6}};
    v.life = 1000;
    v.shader = 1;
    v.flags = FXF_RELATIVE;
    v.bolt = {7, 3, 1, 2};
    FxSys_SpawnLine(v);
    v.shader = 2;
    FxSys_SpawnCylinder(v);
    FxSys_SpawnLight(v);
    Frame(16);
    ASSERT_EQ(rec.entities.size(), 2u);
    // Lines: the origin offset is not turned, the second point's is.
    EXPECT_EQ(rec.entities[0].origin, b + v.origin);
    EXPECT_EQ(rec.entities[0].oldOrigin, b + v.origin + f * 4.0f + l * 5.0f + u * 6.0f);
    // Cylinders: not turned, pointing along the bolt's forward.
    EXPECT_EQ(rec.entities[1].origin, b + v.origin);
    EXPECT_EQ(rec.entities[1].axis[0], f);
    // Lights: turned.
    ASSERT_EQ(rec.lights.size(), 1u);
    EXPECT_EQ(rec.lights[0].origin, b + f * 1.0f + l * 2.0f + u * 3.0f);
    rec.modelValid = false; // the model instance went away: all three end
    Frame(16);
    EXPECT_EQ(FxSys_ActiveCount(), 0);
}

TEST_F(PrimitiveTest, TailsTrailTheirMotion) {
    fxSpawnValues_t v = Ahead(100000);
    v.velocity = {{100, 0, 0}};
    v.lengthStart = 20;
    v.lengthEnd = 20;
    FxSys_SpawnTail(v);
    Frame(16);
    ASSERT_EQ(rec.entities.size(), 1u);
    EXPECT_NEAR(rec.entities[0].oldOrigin[0], rec.entities[0].origin[0] - 20.0f, 1e-4f);
}

TEST_F(PrimitiveTest, TraceLimitedCylinderMeasuresToTheWall) {
    rec.floor = true;
    rec.floorZ = -300;
    fxSpawnValues_t v = Ahead(1000);
    v.normal = {{0, 0, -1}};
    v.lengthStart = 5;
    v.traceLimited = true;
    CCylinder* c = FxSys_SpawnCylinder(v);
    Frame(16);
    EXPECT_NEAR(c->length, 300.0f, 1e-3f);
    ASSERT_EQ(rec.entities.size(), 1u);
    EXPECT_NEAR(rec.entities[0].oldOrigin[2], -300.0f, 1e-3f);
}

TEST_F(PrimitiveTest, EmittersEmitByDistanceAndDampStillSpin) {
    const effectid_t puff = Load("puff", "decal\n{\n}\n");
    fxSpawnValues_t v = Ahead(1000);
    v.velocity = {{100, 0, 0}};
    v.density = 20;
    v.variance = 0;
    v.emittedEffect = puff;
    v.flags = FXF_EMIT_FX;
    FxSys_SpawnEmitter(v);
    for (int i = 0; i < 50; ++i) {
        Frame(16); // 800 ms at 100 units/s: every 20 units is about every 200 ms
    }
    EXPECT_GE(rec.decals, 3);
    EXPECT_LE(rec.decals, 4);

    fxSpawnValues_t still = Ahead(1000);
    still.angleDelta = {{10, 10, 10}};
    CEmitter* e = FxSys_SpawnEmitter(still);
    Frame(16);
    Frame(16);
    EXPECT_NEAR(e->angleDelta[0], 10.0f * 0.7f * 0.7f, 1e-4f);
}

// The emission walk steps through the emitter's time since its last emission: it must end at the top of the
// clock's range, and a jump of the clock must not make one frame walk (and emit along) the whole gap.
void SpawnMovingEmitter(effectid_t emitted) {
    fxSpawnValues_t v = Ahead(INT32_MAX);
    v.velocity = {{100, 0, 0}};
    v.density = 20; // every 20 units at 100 units/s: about every 200 ms
    v.variance = 0;
    v.emittedEffect = emitted;
    v.flags = FXF_EMIT_FX;
    ASSERT_NE(FxSys_SpawnEmitter(v), nullptr);
}

TEST_F(PrimitiveTest, EmissionWalksEndAtTheTopOfTheClock) {
    const effectid_t puff = Load("puff", "decal\n{\n}\n");
    FxSys_AdvanceTime(INT32_MAX - 480);
    SpawnMovingEmitter(puff);
    for (std::int32_t left = 464; left >= 0; left -= 16) {
        FxSys_AdvanceTime(INT32_MAX - left);
        FxSys_RunScheduled();
    }
    EXPECT_GE(rec.decals, 2);
    EXPECT_LE(rec.decals, 3);
    FxSys_AdvanceTime(1); // the next test's clock starts a second after this one's, so not at the top
}

TEST_F(PrimitiveTest, EmissionWalksStayBoundedAfterAJumpOfTheClock) {
    const effectid_t puff = Load("puff", "decal\n{\n}\n");
    SpawnMovingEmitter(puff);
    Frame(16);
    Advance(1000000000); // eleven days later
    FxSys_RunScheduled();
    // The walk covers about the last 12 s: some 60 emissions, not one for every 200 ms of the gap.
    EXPECT_GE(rec.decals, 40);
    EXPECT_LE(rec.decals, 80);
}

TEST_F(PrimitiveTest, FlashesFadeWithDistanceAndDirection) {
    struct row_t {
        float3_t origin;
        float scale;
    };
    const row_t rows[] = {
        {{{-50, 0, 0}}, 0.1f * (1.0f - 2500.0f / 810000.0f)}, // behind, near: dot -1 + 1.1
        {{{-150, 0, 0}}, 0.0f},                               // behind, past 100
        {{{300, 0, 0}}, 1.0f - 90000.0f / 810000.0f},         // ahead
    };
    for (const row_t& row : rows) {
        fxSpawnValues_t v = Ahead(1000);
        v.origin = row.origin;
        CFlash* f = FxSys_SpawnFlash(v);
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f->rgbStart[0], row.scale, 1e-4f);
    }
    Frame(16);
    ASSERT_EQ(rec.entities.size(), 3u);
    EXPECT_EQ(rec.entities[0].origin, (float3_t{{12, 0, 0}})); // 12 units in front of the viewer
    EXPECT_FLOAT_EQ(rec.entities[0].radius, 11.0f);
    fxSpawnValues_t noShader = Ahead(1000);
    noShader.shader = 0;
    EXPECT_EQ(FxSys_SpawnFlash(noShader), nullptr);
}

TEST_F(PrimitiveTest, NothingIsCreatedWithoutAFrameOrAView) {
    FxSys_AdvanceTime(0);
    EXPECT_EQ(FxSys_SpawnParticle(Ahead(100)), nullptr);
    Advance(16);
    fxHost.Attach(nullptr);
    EXPECT_EQ(FxSys_SpawnParticle(Ahead(100)), nullptr);
    fxHost.Attach(view.data());
    EXPECT_NE(FxSys_SpawnParticle(Ahead(100)), nullptr);
}

} // namespace
} // namespace fxtest
