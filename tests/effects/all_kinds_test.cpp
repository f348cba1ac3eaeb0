// One effect with every kind of primitive, played and drawn into the recording host.
#include "fx_fixture.h"

namespace fxtest {
namespace {

using AllKindsTest = EffectsTest;

// Thirteen blocks, one for each kind. Blocks that draw with a shader name one of their own, by
// which the test below picks their entity out of the recording. The odd numbers (30, 8, 3, 0.25,
// 800) are there to be recognised in the fields where they come out.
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
flags depthHack usePhysics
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

TEST_F(AllKindsTest, EveryKindReachesItsOutput) {
    // Written before the load, so that the file exists when the runner's "playfx child" is
    // resolved.
    env.writeGameFile("effects/child.efx", "particle\n{\nshader gfx/child\nlife 1000\n}\n");
    const effectid_t id = Load("everything", ALL_KINDS);
    // Fatal, because the next line follows the pointer that Definition returns for this id.
    ASSERT_NE(id, 0);
    EXPECT_EQ(fxScheduler.Definition(id)->primitiveCount, 13);
    const float3_t origin = {{200, 0, 0}};
    const float3_t forward = {{1, 0, 0}};
    FxSys_PlayAlongDirection(id, &origin, &forward, 90, 500);

    // Sound, decal and shake reach the host during the play itself, before any frame has run. They
    // and the runner hold no active entry, which leaves nine of the thirteen; the runner's child
    // particle makes ten.
    ASSERT_EQ(rec.sounds.size(), 1u);
    // The fixture's registerSound answers 55 for every name, and the volume 90 is the one handed
    // to the play call.
    EXPECT_EQ(rec.sounds[0].sfx, 55);
    EXPECT_EQ(rec.sounds[0].volume, 90);
    EXPECT_FALSE(rec.sounds[0].local);
    EXPECT_EQ(rec.decals, 1);
    ASSERT_EQ(rec.shakes.size(), 1u);
    EXPECT_EQ(rec.shakes[0].origin, origin);
    EXPECT_FLOAT_EQ(rec.shakes[0].intensity, 2.0f);
    EXPECT_EQ(rec.shakes[0].radius, 300);
    EXPECT_EQ(rec.shakes[0].duration, 400);
    // particle, line, tail, cylinder, emitter, oriented, electricity, the runner's particle, light, flash
    EXPECT_EQ(FxSys_ActiveCount(), 10);

    Frame(16);
    // Gives the handle of a shader name. The recording host hands out the length of its list after
    // adding the name, so the handle is the index plus one, and 0 means the name was never
    // registered.
    const auto shaderOf = [](const char* name) {
        for (std::size_t i = 0; i < rec.shaders.size(); ++i) {
            if (rec.shaders[i] == name) {
                return static_cast<std::int32_t>(i + 1);
            }
        }
        return 0;
    };
    // Returns a pointer into rec.entities. Another Frame could make that vector grow and leave the
    // pointer dangling, so all the checks below are made on this one pass.
    const auto find = [&](const char* shader) -> const renderEntity_t* {
        for (const renderEntity_t& e : rec.entities) {
            if (e.customShader == shaderOf(shader)) {
                return &e;
            }
        }
        return nullptr;
    };
    const renderEntity_t* particle = find("gfx/particle");
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->type, RENT_SPRITE);
    EXPECT_FLOAT_EQ(particle->rotation, 30.0f);
    EXPECT_EQ(particle->origin, origin);
    EXPECT_EQ(particle->reserved[0], -1);
    EXPECT_EQ(particle->shaderRGBA[0], 254); // full colour scaled by full alpha: (255 x 255) >> 8

    const renderEntity_t* line = find("gfx/line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->type, RENT_LINE);
    // The played origin (200, 0, 0) plus the block's origin2 (0, 0, 50).
    EXPECT_EQ(line->oldOrigin, (float3_t{{200, 0, 50}}));
    EXPECT_EQ(line->shaderTexCoord[0], 1.0f);

    const renderEntity_t* tail = find("gfx/tail");
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->type, RENT_LINE);
    // The tail moves along +x, so its far end lies 8 units behind it. Measuring from the entity's
    // own origin keeps the check true wherever the frame has moved it.
    EXPECT_NEAR(tail->oldOrigin[0], tail->origin[0] - 8.0f, 1e-4f);

    const renderEntity_t* cylinder = find("gfx/cylinder");
    ASSERT_NE(cylinder, nullptr);
    EXPECT_EQ(cylinder->type, RENT_CYLINDER);
    // A cylinder has its second size, 3, sent in the rotation field.
    EXPECT_FLOAT_EQ(cylinder->rotation, 3.0f);
    EXPECT_EQ(cylinder->axis[0], forward);

    const renderEntity_t* oriented = find("gfx/oriented");
    ASSERT_NE(oriented, nullptr);
    EXPECT_EQ(oriented->type, RENT_ORIENTED_QUAD);
    EXPECT_EQ(oriented->axis[0], forward);

    const renderEntity_t* bolt = find("gfx/bolt");
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->type, RENT_ELECTRICITY);
    EXPECT_EQ(bolt->renderFlags, RENT_FLAG_DEPTH_HACK | RENT_FLAG_BOLT_STYLE_A);
    // The first axis row of a bolt carries no direction: its first two numbers are the block's
    // bounce and its life in milliseconds.
    EXPECT_FLOAT_EQ(bolt->axis[0][0], 0.25f);
    EXPECT_FLOAT_EQ(bolt->axis[0][1], 800.0f);
    // The second axis row comes from the ortho basis of the forward vector, which points to -y here.
    float3_t second, third;
    Vec3_MakeOrthoBasis(forward, second, third);
    // The y part of origin2 runs along the second basis vector: with (0, -1, 0) the bolt ends at
    // (200, -30, 0).
    EXPECT_EQ(bolt->oldOrigin, origin + second * 30.0f);

    EXPECT_NE(find("gfx/child"), nullptr);

    const renderEntity_t* flash = find("gfx/flash");
    ASSERT_NE(flash, nullptr);
    // A flash is not drawn at the played origin but 12 units in front of the viewer, who stands at
    // the origin and looks along +x.
    EXPECT_EQ(flash->origin, (float3_t{{12, 0, 0}}));

    // The emitter draws a model and names no shader, so it is looked up by entity type.
    const renderEntity_t* emitter = nullptr;
    for (const renderEntity_t& e : rec.entities) {
        if (e.type == RENT_MODEL) {
            emitter = &e;
        }
    }
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->model, 77);
    EXPECT_EQ(emitter->nonNormalizedAxes, 1);
    EXPECT_EQ(rec.nullEntities, 1);

    ASSERT_EQ(rec.lights.size(), 1u);
    EXPECT_FLOAT_EQ(rec.lights[0].radius, 200.0f);
    EXPECT_FLOAT_EQ(rec.lights[0].g, 0.5f);
    // Nine entities and the one light, the same number as are active.
    EXPECT_EQ(FxSys_DrawnCount(), 10);
}

TEST_F(AllKindsTest, PortalSoundsPlayLocally) {
    const effectid_t id = Load("boom", "sound\n{\nsound boom\n}\n");
    // No origin is given; a local sound needs none. The portal pass is run on the next line in
    // place of Frame, which runs the normal one.
    fxScheduler.PlayEffect(id, nullptr, nullptr, 0, 0, -1, -1, true, 0, false);
    fxScheduler.RunScheduledEffects(true);
    ASSERT_EQ(rec.sounds.size(), 1u);
    EXPECT_TRUE(rec.sounds[0].local);
}

} // namespace
} // namespace fxtest
