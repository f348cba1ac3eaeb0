/*
 * Answers the bot library's questions about water, entity text, inline models and traces from
 * plain lists, and drives the library until a box-room map is ready. The service callbacks get no
 * context argument, so they read function-local statics and one pointer to the fixture's copy of
 * the map. The fixture's constructor empties the lists before it attaches the library, so a test
 * fills them after construction and before loadAndComplete. The link lookups read the library's
 * global world and therefore need a completed load.
 */
#include "reach_world.h"

#include <string>

#include "botlib/aas/aas_world.h"

namespace botlibtest {

namespace {

// Faces count as inside, so a point lying exactly on the surface of a box is in the water.
std::int32_t waterContents(const float3_t* point) {
    for (const bounds3_t& box : WaterBoxes()) {
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis) {
            inside = inside && (*point)[axis] >= box.mins[axis] && (*point)[axis] <= box.maxs[axis];
        }
        if (inside) {
            return 0x4;
        }
    }
    return 0;
}

const char* entityString() {
    return EntityText().c_str();
}

void modelBounds(std::int32_t model, const float3_t*, float3_t* mins, float3_t* maxs, float3_t* origin) {
    *mins = *maxs = *origin = {};
    // Model 1 reads index 0. A number outside the list leaves all three outputs at zero, and the
    // origin stays zero for listed models too.
    if (model >= 1 && model <= static_cast<std::int32_t>(ModelBoxes().size())) {
        *mins = ModelBoxes()[static_cast<std::size_t>(model - 1)].mins;
        *maxs = ModelBoxes()[static_cast<std::size_t>(model - 1)].maxs;
    }
}

const mbAasMap_t* tracedWorld = nullptr;

bool insideSomeArea(const float3_t& p) {
    for (const mbAasArea_t& area : tracedWorld->areas) {
        // The comparisons are strict: for an area starting at x = 0, x = -14 is inside and x = -15
        // is already solid.
        if (p[0] > area.mins[0] - 15 && p[0] < area.maxs[0] + 15 && p[1] > area.mins[1] - 15 &&
            p[1] < area.maxs[1] + 15 && p[2] > area.mins[2] - 24 && p[2] < area.maxs[2] + 32) {
            return true;
        }
    }
    return false;
}

// Marches along the line a unit at a time: good enough for the axial rooms of these tests.
void boxRoomTrace(bot_world_trace_t* trace, const float3_t* start, const float3_t*, const float3_t*,
                  const float3_t* end, std::int32_t, std::int32_t) {
    *trace = bot_world_trace_t{};
    trace->fraction = 1.0f;
    trace->endpos = *end;
    trace->ent = 1023;
    if (!SolidOutsideAreas() || tracedWorld == nullptr) {
        return;
    }
    const float length = Vec3_Distance(*start, *end);
    // The extra step keeps the divisor above zero when start and end coincide, and keeps each
    // stride within a unit: length 10.5 gives 11 steps.
    const std::int32_t steps = static_cast<std::int32_t>(length) + 1;
    for (std::int32_t i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float3_t p = *start + (*end - *start) * t;
        if (!insideSomeArea(p)) {
            trace->startsolid = i == 0 ? 1 : 0;
            // Backs up to the last sample that was still inside: with 11 steps and the first solid
            // sample at i = 5, the fraction is 4/11.
            trace->fraction = i == 0 ? 0.0f : static_cast<float>(i - 1) / static_cast<float>(steps);
            trace->endpos = *start + (*end - *start) * trace->fraction;
            trace->ent = 1022;
            return;
        }
    }
}

} // namespace

bool& SolidOutsideAreas() {
    static bool solid = false;
    return solid;
}

std::string& EntityText() {
    static std::string text;
    return text;
}

std::vector<bounds3_t>& ModelBoxes() {
    static std::vector<bounds3_t> boxes;
    return boxes;
}

std::vector<bounds3_t>& WaterBoxes() {
    static std::vector<bounds3_t> boxes;
    return boxes;
}

ReachFixture::ReachFixture() {
    // The lists are static and outlive a fixture, so entries from an earlier test must go.
    WaterBoxes().clear();
    EntityText().clear();
    ModelBoxes().clear();
    botlibServices_t services = CoreServices();
    services.SV_BotPointContents = waterContents;
    services.SV_BotEntityString = entityString;
    services.SV_BotModelBounds = modelBounds;
    services.SV_BotTrace = boxRoomTrace;
    SolidOutsideAreas() = false;
    api = BotLibAttach(BOTLIB_API_VERSION, &services);
    EXPECT_EQ(api->BotLibStartUp(), 0);
}

bool ReachFixture::loadAndComplete(const mbAasMap_t& map, const char* name) {
    // The traces keep a pointer, so it refers to the member copy and not to the caller's map.
    traced = map;
    tracedWorld = &traced;
    const std::vector<std::uint8_t> bytes = MB_BuildAas(map);
    if (bytes.empty()) {
        return false;
    }
    env.writeGameFile(std::string("maps/") + name + ".aas", std::string(bytes.begin(), bytes.end()));
    if (api->BotLoadMap(name) != 0) {
        return false;
    }
    // The counter is a member, so it still tells afterwards how many frames were run.
    for (frames = 0; frames < 50 && api->AAS_WorldReady() == 0; ++frames) {
        api->BotStartFrame(static_cast<float>(frames) * 0.05f);
    }
    return api->AAS_WorldReady() != 0;
}

std::vector<aas_reachability_t> ReachFixture::linksOf(std::int32_t areanum) const {
    const aas_area_settings_t& settings = aasworld.areasettings[areanum];
    // An area's links lie side by side in the array; a count of zero gives an empty vector.
    return {aasworld.reachability.data + settings.firstreachablearea,
            aasworld.reachability.data + settings.firstreachablearea + settings.numreachableareas};
}

const aas_reachability_t* ReachFixture::linkBetween(std::int32_t from, std::int32_t to) const {
    const aas_area_settings_t& settings = aasworld.areasettings[from];
    for (std::int32_t i = 0; i < settings.numreachableareas; ++i) {
        const aas_reachability_t& reach = aasworld.reachability[settings.firstreachablearea + i];
        if (reach.areanum == to) {
            // Points into the library's own array, not at a copy.
            return &reach;
        }
    }
    return nullptr;
}

// The corners are stored unsorted, so the lower one must come first.
mbAasArea_t Box(float x0, float y0, float z0, float x1, float y1, float z1, std::int32_t contents, std::int32_t flags) {
    mbAasArea_t area;
    area.mins = {{x0, y0, z0}};
    area.maxs = {{x1, y1, z1}};
    area.contents = contents;
    area.areaflags = flags;
    return area;
}

} // namespace botlibtest
