// EAX environments against recording stand-ins: neither the EAX entry points nor the environment manager
// exist on this host, so a scripted manager holds a row of box zones and every "EAXSet" is logged.
#include "sound_fixture.h"

#include "core/common/common.h"
#include "sound/eax_api.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

using namespace soundtest;

namespace {

// One logged "EAXSet" call. The value is held as a copy of its bytes, so it can be examined after
// the caller's own buffer is gone.
struct SetCall {
    eaxGuid_t set;
    std::uint32_t property;
    std::uint32_t source;
    std::vector<std::uint8_t> value;

    // Reads the logged bytes back as a T. It copies no more than both sides hold, so a value
    // shorter than T leaves the remaining fields zero. Copying also avoids the alignment trouble
    // of casting the byte buffer.
    template <typename T>
    T As() const {
        T out{};
        std::memcpy(&out, value.data(), std::min(value.size(), sizeof(T)));
        return out;
    }
};

// A box zone along the manager's x axis.
struct Box {
    float minX, maxX;
};

// The script and the log of one test in one place. The entry points are plain functions with no
// room for a context pointer, so they all reach it through the global below. Assigning StandIn{}
// restores the defaults and drops zones, tags and logged calls together.
struct StandIn {
    std::vector<Box> zones;
    std::map<std::string, std::vector<eaxPoint_t>> tags; // instances by tag name
    std::vector<SetCall> sets;
    bool extension4 = true;
    bool emulated = false;
    bool manager = true;
    int acceptingSlots = 4; // slots whose all-parameters set succeeds
    std::vector<std::string> debug;
};
StandIn standIn;

std::int32_t RecordSet(const eaxGuid_t* set, std::uint32_t property, std::uint32_t source, void* value,
                       std::uint32_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    standIn.sets.push_back({*set, property, source, std::vector<std::uint8_t>(bytes, bytes + size)});
    // Refuses the all-parameters set for slots from acceptingSlots up: with 2, slots 2 and 3
    // answer 1; with the default 4 the loop does not run. The call has been logged by then, so
    // refused attempts show up in the sets as well.
    for (int s = standIn.acceptingSlots; s < 4; ++s) {
        if (*set == EAXPROPERTYID_EAX40_FXSlot[s] && property == EAXFXSLOT_ALLPARAMETERS) {
            return 1;
        }
    }
    return 0;
}
std::int32_t RecordGet(const eaxGuid_t*, std::uint32_t, std::uint32_t, void* value, std::uint32_t size) {
    std::memset(value, 0, size); // no slot has the reverb loaded already
    return 0;
}

// Only x counts, and a box includes its lower edge but not its upper one: x = 100 belongs to zone
// 1, not zone 0, so rooms that touch never overlap. A point such as x = 900 is in no box and gets
// EAXMAN_NO_ZONE.
std::int32_t ZoneOf(const eaxPoint_t& p) {
    for (std::size_t z = 0; z < standIn.zones.size(); ++z) {
        if (p.x >= standIn.zones[z].minX && p.x < standIn.zones[z].maxX) {
            return static_cast<std::int32_t>(z);
        }
    }
    return EAXMAN_NO_ZONE;
}

// A source's ID is its index in this list. GetSourceID appends the name and the two instance calls
// look it up again, so they accept only IDs handed out since the list was last cleared.
std::vector<std::string> tagNames;

// The stand-in manager's entries, in the calling convention of the real one.
std::uint32_t SYS_STDCALL ManagerRelease(eaxManager_t*) {
    return 0;
}
std::int32_t SYS_STDCALL ManagerLoadDataSet(eaxManager_t*, const void*, std::uint32_t) {
    return 0;
}
std::int32_t SYS_STDCALL ManagerFreeDataSet(eaxManager_t*, std::uint32_t) {
    return 0;
}
std::int32_t SYS_STDCALL ManagerGetSourceID(eaxManager_t*, const char* name, std::int32_t* id) {
    // An unknown tag is answered with a nonzero result and leaves the ID unwritten. This is how a
    // numbered run of aperture tags comes to its end.
    if (standIn.tags.count(name) == 0) {
        return 1;
    }
    tagNames.push_back(name);
    *id = static_cast<std::int32_t>(tagNames.size() - 1);
    return 0;
}
std::int32_t SYS_STDCALL ManagerGetSourceNumInstances(eaxManager_t*, std::int32_t id, std::int32_t* count) {
    *count = static_cast<std::int32_t>(standIn.tags[tagNames[id]].size());
    return 0;
}
std::int32_t SYS_STDCALL ManagerGetSourceInstancePos(eaxManager_t*, std::int32_t id, std::int32_t i, eaxPoint_t* p) {
    *p = standIn.tags[tagNames[id]][i];
    return 0;
}
std::int32_t SYS_STDCALL ManagerGetEnvironmentAttributes(eaxManager_t*, std::int32_t zone, eaxReverbProperties_t* r) {
    std::memset(r->bytes, 0xAB, sizeof(r->bytes)); // a field the sound system must clear lies in here
    // The first byte carries the zone number, which lets a test tell whose reverb went into a
    // slot: zone 2's record starts with 2.
    r->bytes[0] = static_cast<std::uint8_t>(zone);
    return 0;
}
std::int32_t SYS_STDCALL ManagerGetListenerDynamicAttributes(eaxManager_t*, std::int32_t, const eaxPoint_t* p,
                                                             std::int32_t* zone, std::uint32_t) {
    *zone = ZoneOf(*p);
    return 0;
}
// Gives the same answer for every source and position. The numbers differ from the fixed ones that
// voices get, so a test can see which of the two a channel received.
std::int32_t SYS_STDCALL ManagerGetSourceDynamicAttributes(eaxManager_t*, std::int32_t, const eaxPoint_t*,
                                                           std::int32_t* obstruction, float* obstructionLF,
                                                           std::int32_t* occlusion, float* occlusionLF, float* room,
                                                           eaxPoint_t*, std::uint32_t) {
    *obstruction = -500;
    *obstructionLF = 0.5f;
    *occlusion = -700;
    *occlusionLF = 0.3f;
    *room = 0.9f;
    return 0;
}
std::int32_t SYS_STDCALL ManagerGetEnvironmentName(eaxManager_t*, std::int32_t zone, char* text, std::int32_t size) {
    std::snprintf(text, static_cast<std::size_t>(size), "zone%d", zone);
    return 0;
}

// Filled by member name, so the table does not depend on the order of the entries. Entries that
// are not assigned stay null, and calling one of them would crash the test.
const eaxManagerOps_t MANAGER_OPS = [] {
    eaxManagerOps_t ops{};
    ops.release = ManagerRelease;
    ops.loadDataSet = ManagerLoadDataSet;
    ops.freeDataSet = ManagerFreeDataSet;
    ops.getSourceID = ManagerGetSourceID;
    ops.getSourceNumInstances = ManagerGetSourceNumInstances;
    ops.getSourceInstancePos = ManagerGetSourceInstancePos;
    ops.getEnvironmentAttributes = ManagerGetEnvironmentAttributes;
    ops.getListenerDynamicAttributes = ManagerGetListenerDynamicAttributes;
    ops.getSourceDynamicAttributes = ManagerGetSourceDynamicAttributes;
    ops.getEnvironmentName = ManagerGetEnvironmentName;
    return ops;
}();
eaxManager_t MANAGER = {&MANAGER_OPS};

// Everything printed while a step ran.
template <typename Step>
std::string Printed(Step step) {
    // Static because the callback lambda captures nothing and can still name it. It outlives the
    // call for the same reason, hence the clear before each step.
    static std::string captured;
    captured.clear();
    static char buffer[16384];
    {
        // The inner block ends the capture before the text is returned, so later prints do not
        // land in it.
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { captured += text; });
        step();
    }
    return captured;
}

// Starts each test with three rooms, working EAX 4.0 and a manager. The service hooks read standIn
// when they are called, so a test can change a flag or replace the whole script and then probe
// again without installing them anew.
class EaxTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        standIn = StandIn{};
        tagNames.clear();
        eaxServices.resolve = [](const char* name) -> eaxAccess_t {
            // Any name but these two resolves to null.
            return std::string(name) == "EAXSet" ? RecordSet : std::string(name) == "EAXGet" ? RecordGet : nullptr;
        };
        eaxServices.extensionPresent = [](const char* name) {
            const std::string n = name;
            // "EAX4.0" depends on one flag, while the emulated flag makes both "EAX3.0" and
            // "EAX4.0Emulated" present. By default only the first is reported.
            return (n == "EAX4.0" && standIn.extension4) ||
                   ((n == "EAX3.0" || n == "EAX4.0Emulated") && standIn.emulated);
        };
        eaxServices.createManager = []() -> eaxManager_t* { return standIn.manager ? &MANAGER : nullptr; };
        eaxServices.releaseManager = [](eaxManager_t*) {};
        eaxServices.debugOutput = [](const char* text) { standIn.debug.emplace_back(text); };
        Cvar_Assign("developer", "1");
        env.writeGameFile("eagle/test.eal", "stand-in data");
        // Three rooms in a row along x, each opening onto the next.
        standIn.zones = {{0, 100}, {100, 200}, {200, 300}};
        // One centre per room. Each aperture pair below marks the two edges of an opening, and its
        // three instances lie at x = 99, 101 and 201, one inside each of zones 0, 1 and 2. All
        // three rooms thus share opening number 0.
        standIn.tags["Center"] = {{50, 0, 0}, {150, 0, 0}, {250, 0, 0}};
        standIn.tags["Aperture0a"] = {{99, 0, -10}, {101, 0, -10}, {201, 0, -10}};
        standIn.tags["Aperture0b"] = {{99, 0, 10}, {101, 0, 10}, {201, 0, 10}};
        snd.alSourceCount = 4;
        for (int c = 0; c < 4; ++c) {
            // Gives each channel a distinct source ID, 100 to 103, and no slot yet.
            snd.channels[c].alSourceId = 100 + c;
            snd.channels[c].iEAXSlot = -1;
        }
    }
    void TearDown() override {
        S_ShutdownEAX();
        Cvar_Assign("developer", "0");
        SoundTest::TearDown();
    }

    // Places the listener (game coordinates) facing along +x, the way the OpenAL path records it.
    void Listen(float x, float y) {
        // OpenAL has y up, so game (x, y, 0) is recorded as (x, 0, -y). The orientation holds the
        // forward vector first, here +x, and then the up vector +y.
        snd.alListenerPosition[0] = x;
        snd.alListenerPosition[1] = 0;
        snd.alListenerPosition[2] = -y;
        const float orientation[6] = {1, 0, 0, 0, 1, 0};
        std::memcpy(snd.alListenerOrientation, orientation, sizeof(orientation));
    }

    // Keeps the order of the calls but compares only the property number, not the property set;
    // tests that care which slot was addressed look at the call's set as well. The result is a
    // copy and stays valid when the log is cleared.
    std::vector<SetCall> SetsOf(std::uint32_t property) const {
        std::vector<SetCall> out;
        for (const SetCall& call : standIn.sets) {
            if (call.property == property) {
                out.push_back(call);
            }
        }
        return out;
    }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as Windows lays the identifier out.
eaxGuid_t ParseGuid(const std::string& text) {
    // The fourth group and the last one fill data4 byte by byte in the order they are written,
    // while the first three are whole numbers. For "43C0-A40C-5236..." data3 is 0x43C0 and data4
    // begins A4, 0C, 52, 36.
    eaxGuid_t g{};
    unsigned parts[11];
    std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &parts[0], &parts[1], &parts[2], &parts[3],
                &parts[4], &parts[5], &parts[6], &parts[7], &parts[8], &parts[9], &parts[10]);
    g.data1 = parts[0];
    g.data2 = static_cast<std::uint16_t>(parts[1]);
    g.data3 = static_cast<std::uint16_t>(parts[2]);
    for (int i = 0; i < 8; ++i) {
        g.data4[i] = static_cast<std::uint8_t>(parts[3 + i]);
    }
    return g;
}

} // namespace

TEST(EaxIdentifiers, MatchTheirPublishedTexts) {
    const std::pair<eaxGuid_t, const char*> table[] = {
        {EAXPROPERTYID_EAX40_Context, "{1D4870AD-0DEF-43C0-A40C-523632296342}"},
        {EAXPROPERTYID_EAX40_FXSlot[0], "{C4D79F1E-F1AC-436B-A81D-A738E7045469}"},
        {EAXPROPERTYID_EAX40_FXSlot[1], "{08C00E96-74BE-4491-93AA-E8AD35A49117}"},
        {EAXPROPERTYID_EAX40_FXSlot[2], "{1D433B88-F0F6-4637-919F-60E7E06B5EDD}"},
        {EAXPROPERTYID_EAX40_FXSlot[3], "{EFFF08EA-C7D8-44AB-93AD-6DBD5F910064}"},
        {EAXPROPERTYID_EAX40_Source, "{1B86B823-22DF-4EAE-8B3C-1278CE544227}"},
        {EAX_REVERB_EFFECT, "{0CF95C8F-A3CC-4849-B0B6-832ECC1822DF}"},
        {EAX_PrimaryFXSlotID, "{F317866D-924C-450C-861B-E6DAA25E7C20}"},
    };
    for (const auto& [guid, text] : table) {
        EXPECT_TRUE(guid == ParseGuid(text)) << text;
    }
}

TEST_F(EaxTest, ProbeNeedsTheExtensionTheEntryPointsAndTheManager) {
    S_ProbeEAX();
    EXPECT_TRUE(S_EAXPresent());
    // The probe tries the reverb in each of the four slots, so four sets are expected, and the
    // first is checked field by field.
    const std::vector<SetCall> slots = SetsOf(EAXFXSLOT_ALLPARAMETERS);
    ASSERT_EQ(slots.size(), 4u);
    const auto parameters = slots[0].As<eaxSlotParameters_t>();
    EXPECT_TRUE(parameters.effect == EAX_REVERB_EFFECT);
    EXPECT_EQ(parameters.volume, 0);
    EXPECT_EQ(parameters.lock, 1);
    EXPECT_EQ(parameters.flags, 1u);

    // A fresh script also empties the log and the zones, but the service hooks stay installed.
    // Each probe must decide anew and not keep the earlier answer.
    standIn = StandIn{};
    standIn.manager = false;
    S_ProbeEAX();
    EXPECT_FALSE(S_EAXPresent()); // EAX is used only with the manager

    standIn = StandIn{};
    standIn.extension4 = false;
    standIn.emulated = true;
    S_ProbeEAX();
    EXPECT_TRUE(S_EAXPresent());
}

TEST_F(EaxTest, EnvironmentFilesAreCheckedAndFallBackToOneReverb) {
    S_ProbeEAX();
    // The full map path here and the bare "test" further down both lead to eagle/test.eal.
    S_LoadMapEnvironment("maps/test.bsp");
    EXPECT_TRUE(S_EALLoaded());
    // Loading alone selects no environment; the ID stays -1 until the listener is first placed.
    EXPECT_EQ(S_EAXEnvironmentID(), -1);

    // Tag 1 with three "a" instances and two "b": reported, and one reverb follows the listener.
    standIn.tags["Aperture1a"] = {{98, 0, 0}, {102, 0, 0}, {202, 0, 0}};
    standIn.tags["Aperture1b"] = {{98, 0, 1}, {102, 0, 1}};
    std::string printed = Printed([] { S_LoadMapEnvironment("test"); });
    EXPECT_TRUE(S_EALLoaded());
    EXPECT_NE(printed.find("Invalid EAL file - 3 Aperture1a tags, and 2 Aperture1b tags"), std::string::npos);
    EXPECT_NE(printed.find("EAX legacy behaviour invoked (one reverb)"), std::string::npos);

    // An opening outside every zone.
    standIn.tags.erase("Aperture1a");
    standIn.tags.erase("Aperture1b");
    // Moves the third "a" edge to x = 900, past the last room's end at 300. Tag 1 is erased first
    // so that the uneven pair is not reported again.
    standIn.tags["Aperture0a"][2] = {900, 0, 0};
    printed = Printed([] { S_LoadMapEnvironment("test"); });
    EXPECT_NE(printed.find("Aperture0a (900.000,0.000,0.000) in Default Environment - please remove"),
              std::string::npos);

    // Legacy mode: the listener's zone reverb goes into slot 0 once, with the air absorption cleared.
    standIn.sets.clear();
    Listen(150, 0);
    // Steps the clock past the 100 ms that must lie between two updates, or the call would do
    // nothing.
    testClock += 200;
    S_UpdateEAXListener();
    const std::vector<SetCall> reverbs = SetsOf(EAXREVERB_ALLPARAMETERS);
    ASSERT_EQ(reverbs.size(), 1u);
    EXPECT_TRUE(reverbs[0].set == EAXPROPERTYID_EAX40_FXSlot[0]);
    EXPECT_EQ(reverbs[0].value[0], 1); // zone 1's record
    float air = -1;
    std::memcpy(&air, reverbs[0].value.data() + EAX_REVERB_AIR_ABSORPTION, sizeof(air));
    EXPECT_EQ(air, 0.0f);
    EXPECT_EQ(S_EAXEnvironmentID(), 1);
}

TEST_F(EaxTest, TheListenersZoneAndItsTwoNearestNeighboursHoldSlotsPannedToTheirOpenings) {
    S_ProbeEAX();
    S_LoadMapEnvironment("test");
    standIn.sets.clear();
    // x = 50 is the middle of zone 0, which makes zone 1 the nearest neighbour and zone 2 the
    // second.
    Listen(50, 0);
    testClock += 200;
    S_UpdateEAXListener();
    EXPECT_EQ(S_EAXEnvironmentID(), 0);
    // Neighbours first (nearest, second nearest), then the listener's own zone: slots 0, 1, 2.
    const std::vector<SetCall> reverbs = SetsOf(EAXREVERB_ALLPARAMETERS);
    ASSERT_EQ(reverbs.size(), 3u);
    EXPECT_EQ(reverbs[0].value[0], 1);
    EXPECT_EQ(reverbs[1].value[0], 2);
    EXPECT_EQ(reverbs[2].value[0], 0);
    const std::vector<SetCall> primary = SetsOf(EAXCONTEXT_PRIMARYFXSLOTID);
    ASSERT_EQ(primary.size(), 1u);
    // The primary slot follows the listener's own zone, which is loaded last and so sits in slot
    // 2.
    EXPECT_TRUE(primary[0].As<eaxGuid_t>() == EAXPROPERTYID_EAX40_FXSlot[2]);
    // Facing +x, the opening to zone 1 lies straight ahead (+z in EAX's pan), a narrow one at full strength;
    // the listener's own reverb pans away from its nearest opening, by little.
    ASSERT_EQ(SetsOf(EAXREVERB_REVERBPAN).size(), 3u);
    ASSERT_EQ(SetsOf(EAXREVERB_REFLECTIONSPAN).size(), 3u);
    // The opening is 20 wide and about 50 away, an angle of roughly 23 degrees. By the formula of
    // the wide-opening check in the next test, 2 sin(θ/2) / θ, that gives about 0.99: just below
    // 1, as the limits for slot 0 demand.
    for (const SetCall& pan : SetsOf(EAXREVERB_REVERBPAN)) {
        const auto p = pan.As<eaxPan_t>();
        if (pan.set == EAXPROPERTYID_EAX40_FXSlot[0]) {
            EXPECT_NEAR(p.x, 0, 1e-3);
            EXPECT_GT(p.z, 0.9f);
            EXPECT_LT(p.z, 1.0f);
        } else if (pan.set == EAXPROPERTYID_EAX40_FXSlot[2]) {
            EXPECT_LT(p.z, 0);
            EXPECT_GT(p.z, -0.1f);
        }
    }
    // Updates closer than 100 ms apart do nothing.
    standIn.sets.clear();
    testClock += 50;
    S_UpdateEAXListener();
    EXPECT_TRUE(standIn.sets.empty());
}

TEST_F(EaxTest, AnOpeningToTheLeftPansLeft) {
    // These points use the manager's axes, where game +y is +z; Listen negates it because OpenAL's
    // z runs the other way. The edges are 2 apart at a distance of 100, so the spread takes next
    // to nothing off the full pan of -1.
    const float listener[3] = {0, 0, 0};
    const float a[3] = {-1, 0, 100};
    const float b[3] = {1, 0, 100};
    const float middle[3] = {0, 0, 100}; // game +y, to the left of a listener facing +x
    const eaxPan_t pan = S_ApertureReverbPan(listener, a, b, middle, 1, 0, false);
    EXPECT_NEAR(pan.x, -1, 1e-3);
    EXPECT_NEAR(pan.z, 0, 1e-3);
    // A wide opening (90 degrees) spreads: 2 sin(45°) / (π/2).
    const float wideA[3] = {-100, 0, 100};
    const float wideB[3] = {100, 0, 100};
    const eaxPan_t wide = S_ApertureReverbPan(listener, wideA, wideB, middle, 1, 0, false);
    // The edges lie 45 degrees to either side, so the expected value is about -0.900: a wider
    // opening is heard less sharply from one direction.
    EXPECT_NEAR(wide.x, -2 * std::sin(std::numbers::pi / 4) / (std::numbers::pi / 2), 1e-3);
}

TEST_F(EaxTest, VoicesGetFixedOcclusionAndOtherSourcesTheManagers) {
    S_ProbeEAX();
    S_LoadMapEnvironment("test");
    Listen(50, 0);
    testClock += 200;
    // The listener has to be placed first: the exclusions checked below depend on which zone the
    // listener is in.
    S_UpdateEAXListener();
    sndchannel_t& voice = snd.channels[1];
    voice.iEntity = 4;
    voice.iEntChannel = CHAN_VOICE;
    voice.bFixedOrigin = 1;
    // x = 60 shares zone 0 with the listener, while the other channel at x = 150 lies in zone 1.
    // Both have a fixed origin, so the position set here is the one used.
    voice.vOrigin = {{60, 0, 0}};
    sndchannel_t& other = snd.channels[2];
    other.iEntity = 5;
    other.iEntChannel = 1;
    other.bFixedOrigin = 1;
    other.vOrigin = {{150, 0, 0}};
    standIn.sets.clear();
    UpdateEAXBuffer(voice);
    UpdateEAXBuffer(other);
    const std::vector<SetCall> occlusions = SetsOf(EAXSOURCE_OCCLUSIONPARAMETERS);
    // One occlusion set per updated channel, in the order of the two calls: index 0 is the voice,
    // index 1 the other source.
    ASSERT_EQ(occlusions.size(), 2u);
    const auto fixed = occlusions[0].As<eaxOcclusion_t>();
    EXPECT_EQ(fixed.occlusion, 0);
    EXPECT_EQ(fixed.lfRatio, 0.25f);
    EXPECT_EQ(fixed.roomRatio, 1.5f);
    EXPECT_EQ(fixed.directRatio, 1.0f);
    const auto asked = occlusions[1].As<eaxOcclusion_t>();
    EXPECT_EQ(asked.occlusion, -700);
    EXPECT_EQ(asked.directRatio, 1.0f);
    // The voice in the listener's zone is heard whole; the source next door is excluded.
    const std::vector<SetCall> exclusions = SetsOf(EAXSOURCE_EXCLUSION);
    ASSERT_EQ(exclusions.size(), 2u);
    EXPECT_EQ(exclusions[0].As<std::int32_t>(), 0);
    EXPECT_EQ(exclusions[1].As<std::int32_t>(), -1000);
}

// Under water every slot takes the one under-water reverb; back out, the zones are loaded into slots and panned
// again, and a source in the listener's zone is heard whole.
TEST_F(EaxTest, SurfacingLoadsTheZonesReverbsAgain) {
    S_ProbeEAX();
    S_LoadMapEnvironment("test");
    Listen(50, 0);
    testClock += 200;
    S_PlaceListenerEAX(0);
    // Goes under water at the same clock value as the call before, so this change does not wait
    // for the 100 ms between updates.
    S_PlaceListenerEAX(1);
    EXPECT_EQ(S_EAXEnvironmentID(), 999);
    standIn.sets.clear();
    // Clearing the log and then moving the clock on means that the counts below cover only the
    // surfacing, and that the zone update is due again.
    testClock += 200;
    sndchannel_t& near = snd.channels[1];
    // The channel needs a sound to count as playing: here S_PlaceListenerEAX itself has to reach
    // the sources, as the test never calls UpdateEAXBuffer.
    near.pSfx = &snd.sfxTable[0];
    near.iEntity = 4;
    near.bFixedOrigin = 1;
    near.vOrigin = {{60, 0, 0}};
    S_PlaceListenerEAX(0);
    EXPECT_EQ(S_EAXEnvironmentID(), 0);
    // Three loads and three pans, for zone 0 and its two neighbours. The under-water reverb has
    // replaced what the slots held, so skipping zones that were loaded before the dive would leave
    // it sounding.
    EXPECT_EQ(SetsOf(EAXREVERB_ALLPARAMETERS).size(), 3u);
    EXPECT_EQ(SetsOf(EAXREVERB_REVERBPAN).size(), 3u);
    const std::vector<SetCall> exclusions = SetsOf(EAXSOURCE_EXCLUSION);
    ASSERT_FALSE(exclusions.empty());
    EXPECT_EQ(exclusions[0].As<std::int32_t>(), 0) << "a source in the listener's zone";
}
