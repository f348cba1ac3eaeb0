// Box-room navigation worlds for the reachability tests, made by the map builder, and a library attached
// with a point-contents service that knows where the water is.
#pragma once

#include <string>
#include <vector>

#include "aas_builder.h"
#include "botlib/aas/aas_world.h"
#include "botlib_fixture.h"

namespace botlibtest {

// The water boxes that the point-contents service reports as water (contents 0x4).
std::vector<bounds3_t>& WaterBoxes();
// The entity text the services hand out, and the bounds of inline models 1.. (index 0 is model 1).
std::string& EntityText();
std::vector<bounds3_t>& ModelBoxes();
// When set, point traces of the host stop where the line leaves every area box grown by the standing box
// (the map's solid, as far as box rooms go); otherwise they run free.
bool& SolidOutsideAreas();

class ReachFixture : public BotLibFixture {
protected:
    ReachFixture();

    // Writes the world as maps/<name>.aas, loads it and runs frames until it is ready (at most 50).
    bool loadAndComplete(const mbAasMap_t& map, const char* name = "rooms");
    // The links of area n, in stored order.
    std::vector<aas_reachability_t> linksOf(std::int32_t areanum) const;
    // The first link from one area to another, or null.
    const aas_reachability_t* linkBetween(std::int32_t from, std::int32_t to) const;
    std::int32_t frames = 0;
    mbAasMap_t traced; // the world the host traces see
};

mbAasArea_t Box(float x0, float y0, float z0, float x1, float y1, float z1, std::int32_t contents = 0,
                std::int32_t flags = 0);

} // namespace botlibtest
