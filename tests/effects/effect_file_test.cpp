// Effect files: keys, ranges, flags and the rules for odd values.
#include "fx_fixture.h"

namespace fxtest {
namespace {

using EffectFileTest = EffectsTest;

TEST_F(EffectFileTest, RangesVectorsAndBoxesReadTheirNumberForms) {
    const effectid_t id = Load("forms", R"(
particle
{
    count 3
    life 100 200
    velocity 1 2 3 4
    origin 1 2 3
    origin2 1 2 3 4 5 6
    min 1 2 3 4 5 6
    delay
}
)");
    ASSERT_NE(id, 0);
    const CPrimitiveTemplate& t = Template(id);
    EXPECT_EQ(t.kind, PRIM_PARTICLE);
    // A single number fills both ends of a range, and two numbers give its min and max.
    EXPECT_EQ(t.count.min, 3.0f);
    EXPECT_EQ(t.count.max, 3.0f);
    EXPECT_EQ(t.life.min, 100.0f);
    EXPECT_EQ(t.life.max, 200.0f);
    EXPECT_EQ(t.velocity.x.min, 0.0f); // four numbers change nothing
    // Three numbers fix each axis, so min and max are both 2 for y.
    EXPECT_EQ(t.origin.y.min, 2.0f);
    EXPECT_EQ(t.origin.y.max, 2.0f);
    // Six numbers are two corners: the first three are the minima and the last three the maxima,
    // so x runs from 1 to 4.
    EXPECT_EQ(t.origin2.x.min, 1.0f);
    EXPECT_EQ(t.origin2.x.max, 4.0f);
    // For a box corner the second triple wins when six numbers are given.
    EXPECT_EQ(t.boxMin, (float3_t{{4, 5, 6}}));
    // The block has no flags line, so these two bits come from its keys alone.
    EXPECT_EQ(t.flags & (FXF_USE_PHYSICS | FXF_USE_BBOX), FXF_USE_PHYSICS | FXF_USE_BBOX);
    // A key without a value leaves the default in place.
    EXPECT_EQ(t.delay.min, 0.0f);
}

TEST_F(EffectFileTest, EmptyListsGiveNoNumberAndEmptySoundNamesTheDefaultSound) {
    const effectid_t id = Load("empty", "sound\n{\ncount\n[\n]\nsounds\n[\n\"\"\n]\n}\n");
    ASSERT_NE(id, 0);
    const CPrimitiveTemplate& t = Template(id);
    // The empty list leaves the count at its default of 1 instead of setting it to 0.
    EXPECT_EQ(t.count.min, 1.0f);
    ASSERT_EQ(t.media.size(), 1u);
    // The handle is 0 and not 55, the answer of the fixture's registerSound.
    EXPECT_EQ(t.media[0], 0);
}

TEST_F(EffectFileTest, FlagWordsAndInterpolationWords) {
    // One group of a line primitive with the flag bits it should give. The mask cuts out the bits
    // under test, since other keys may set bits elsewhere in the same word.
    struct caseRow_t {
        const char* group;
        std::uint32_t expected;
        std::uint32_t mask;
    };
    // The first two rows differ in the number of words. With two, the unknown one is skipped and
    // linear counts; with four, the whole line gives nothing, though three of its words are known.
    // The third row shows that three words are still read.
    const caseRow_t cases[] = {
        {"alpha\n{\nflags linear bogus\n}", INTERP_LINEAR, 0xf},
        {"alpha\n{\nflags linear random wave bogus\n}", 0, 0xf},
        {"alpha\n{\nflags linear random wave\n}", INTERP_LINEAR | INTERP_RANDOM | INTERP_WAVE, 0xf},
        {"rgb\n{\nflags clamp\n}", INTERP_CLAMP << INTERP_SHIFT_RGB, 0xf0},
        {"size2\n{\nflags linear\n}", FXF_SCREEN_SPACE, FXF_SCREEN_SPACE}, // the size2 field shares keyword bits
        {"height\n{\nflags nonlinear\n}", INTERP_NONLINEAR << INTERP_SHIFT_LENGTH, 0xf000},
    };
    int n = 0;
    for (const caseRow_t& row : cases) {
        // Each row needs a new name: registering a name that is already known returns the old id
        // without reading the file.
        const std::string name = "interp" + std::to_string(n++);
        const effectid_t id = Load(name, std::string("line\n{\n") + row.group + "\n}\n");
        ASSERT_NE(id, 0) << row.group;
        EXPECT_EQ(Template(id).flags & row.mask, row.expected) << row.group;
    }
    const effectid_t id = Load(
        "keywords",
        "tail\n{\nflags vessk2Collision depthHack unknownWord useAlpha\nspawnFlags orgOnSphere evenDistribution\n}\n");
    // Compared without a mask, so the unknown word must add no bit. This line holds four words and
    // still counts, unlike the four interpolation words above.
    EXPECT_EQ(Template(id).flags, FXF_VESSK2_COLLISION | FXF_DEPTH_HACK | FXF_USE_ALPHA);
    EXPECT_EQ(Template(id).spawnFlags, FXSF_ORG_ON_SPHERE | FXSF_EVEN_DISTRIBUTION);
}

TEST_F(EffectFileTest, RepeatDelayCountsOnlyAsTheFirstPair) {
    const effectid_t first = Load("rd1", "repeatDelay 250\nparticle { }\n");
    const effectid_t later = Load("rd2", "foo 1\nrepeatDelay 250\nparticle { }\n");
    EXPECT_EQ(fxScheduler.Definition(first)->repeatDelay, 250);
    // With another pair in front, the 250 is ignored and the default of 300 stays.
    EXPECT_EQ(fxScheduler.Definition(later)->repeatDelay, 300);
}

TEST_F(EffectFileTest, NamesAndPaths) {
    // The folder is put in front even of a name that already starts with it, hence the doubled
    // path. The registered name loses its extension, and lookups ignore case.
    env.writeGameFile("effects/Effects/Spark.efx", "particle { }\n");
    const effectid_t id = FxSys_Register("Effects/Spark.efx");
    ASSERT_NE(id, 0);
    EXPECT_EQ(fxScheduler.Lookup("effects/spark"), id);
    EXPECT_EQ(FxSys_Register("effects/SPARK"), id); // found by its registered name, no file opened
    EXPECT_EQ(FxSys_Register("missing"), 0);
    env.writeGameFile("effects/zero.efx", "");
    EXPECT_EQ(FxSys_Register("zero"), 0);
    // The size limit lies between these two files: 65535 bytes are refused and 65534 accepted. The
    // accepted one holds only blanks, so an effect without primitives still gets an id.
    env.writeGameFile("effects/huge.efx", std::string(65535, ' '));
    EXPECT_EQ(FxSys_Register("huge"), 0);
    env.writeGameFile("effects/fits.efx", std::string(65534, ' '));
    EXPECT_NE(FxSys_Register("fits"), 0);
}

TEST_F(EffectFileTest, SubEffectsRegisterAndSelfReferenceFindsItself) {
    env.writeGameFile("effects/child.efx", "particle { }\n");
    const effectid_t id = Load("parent", "particle\n{\nimpactfx\n[\nchild\nparent\n]\ndeathfx missing\n}\n");
    const CPrimitiveTemplate& t = Template(id);
    ASSERT_EQ(t.impactEffects.size(), 2u);
    EXPECT_EQ(t.impactEffects[0], fxScheduler.Lookup("child"));
    // The parent's name is already registered while its own file is being parsed, so naming itself
    // gives the same id and not a second load.
    EXPECT_EQ(t.impactEffects[1], id);
    EXPECT_NE(t.flags & FXF_IMPACT_FX, 0u);
    EXPECT_TRUE(t.deathEffects.empty());
    EXPECT_EQ(t.flags & FXF_DEATH_FX, 0u); // a missing file leaves the flag clear
}

// An empty list names no effect that failed to load, so it sets its flags as a full one does.
TEST_F(EffectFileTest, EmptyEffectListsSetTheirFlags) {
    // A key and the flags it must set. An impact list also switches physics on.
    struct row_t {
        const char* key;
        std::uint32_t flags;
    };
    for (const row_t& row : {row_t{"impactfx", FXF_IMPACT_FX | FXF_USE_PHYSICS}, row_t{"deathfx", FXF_DEATH_FX},
                             row_t{"emitfx", FXF_EMIT_FX}}) {
        SCOPED_TRACE(row.key);
        const effectid_t id =
            Load(std::string("empty_") + row.key, std::string("emitter\n{\n") + row.key + "\n[\n]\n}\n");
        ASSERT_NE(id, 0);
        EXPECT_EQ(Template(id).flags & row.flags, row.flags);
    }
}

TEST_F(EffectFileTest, ATwentyFifthPrimitiveIsDiscarded) {
    std::string text;
    for (int i = 0; i < 25; ++i) {
        // Each block has a shader name of its own, so the host's shader list counts the blocks
        // whose media were registered, kept or not.
        text += "particle\n{\nshader s" + std::to_string(i) + "\n}\n";
    }
    const effectid_t id = Load("many", text);
    EXPECT_EQ(fxScheduler.Definition(id)->primitiveCount, 24);
    EXPECT_EQ(rec.shaders.size(), 25u); // its media were still registered
}

TEST_F(EffectFileTest, PurgeFreesDefinitionsAndNames) {
    const effectid_t id = Load("gone", "particle { }\n");
    FxSys_Shutdown();
    EXPECT_EQ(fxScheduler.Definition(id), nullptr);
    EXPECT_EQ(fxScheduler.Lookup("gone"), 0);
    // Started again because TearDown shuts the system down once more and expects it to be running.
    FxSys_Startup(view.data(), shared);
}

} // namespace
} // namespace fxtest
