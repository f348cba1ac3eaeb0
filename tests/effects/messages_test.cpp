// Developer messages of the effects system: shown only with developer set, inserted text kept as it stands.
#include "fx_fixture.h"

#include "core/common/common.h"
#include "core/console/cvar.h"

namespace fxtest {
namespace {

// Kept at namespace scope because the print callback in Capture is a captureless lambda and can
// reach only non-local storage.
std::string captured;

class MessagesTest : public EffectsTest {
protected:
    // Everything printed while fn runs.
    template <typename Fn>
    std::string Capture(Fn fn) {
        captured.clear();
        char buffer[4096];
        {
            // The inner block ends the scope before captured is copied out, so the returned string
            // holds what arrived up to and including the scope's destruction.
            const PrintCaptureScope scope(buffer, sizeof(buffer), [](const char* text) { captured += text; });
            fn();
        }
        return captured;
    }
};

// The name holds %s, so it comes through unchanged only if it is never used as a format string.
// The silent first call fails to load as well, and the second must still try again and report it.
TEST_F(MessagesTest, MessagesNeedDeveloperAndKeepPercentSigns) {
    EXPECT_EQ(Capture([] { FxSys_Register("100%s.efx"); }), "");
    Cvar_Assign("developer", "1");
    const std::string text = Capture([] { FxSys_Register("100%s.efx"); });
    EXPECT_NE(text.find("Registering effect : 100%s\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Effect file load failed: effects/100%s.efx\n"), std::string::npos) << text;
}

TEST_F(MessagesTest, DebugCountsFollowTheNormalPass) {
    Cvar_Assign("developer", "1");
    Cvar_Assign("fx_debug", "1");
    fxSpawnValues_t v;
    v.origin = {{100, 0, 0}};
    v.life = 1000;
    FxSys_SpawnParticle(v);
    FxSys_SpawnParticle(v);
    const std::string text = Capture([] { Frame(16); });
    // Compares the whole output, so one extra line from the pass would fail it. Passing true on
    // the next line must print no counts at all.
    EXPECT_EQ(text, "Active    FX: 2\nDrawn     FX: 2\nScheduled FX: 0\n");
    EXPECT_EQ(Capture([] { fxScheduler.RunScheduledEffects(true); }), "");
    Cvar_Assign("fx_debug", "0");
}

TEST_F(MessagesTest, UnknownKeysAreReported) {
    Cvar_Assign("developer", "1");
    // One load yields all three messages, so parsing has to carry on past each unknown key or
    // group.
    const std::string text =
        Capture([this] { Load("odd", "particle\n{\nsparkle 1\nblob\n{\n}\nalpha\n{\nfoo 1\n}\n}\n"); });
    EXPECT_NE(text.find("Unknown key parsing an effect primitive: sparkle\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Unknown group key parsing a particle: blob\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Unknown key parsing an Alpha group: foo\n"), std::string::npos) << text;
}

} // namespace
} // namespace fxtest
