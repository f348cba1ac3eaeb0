// The sample game's map: a floor and walls, a ramp, an arch, and a dividing wall whose gap holds a door
// between the map's two areas. The player starts at (-256, -256, 40) in the first area.
#pragma once

#include "map_builder.h"

#include <cstdint>

#include "aas_builder.h"

// The map's description, for MB_WriteBsp.
mapDescription_t SampleArenaMap();
// The navigation areas of the map in player-origin space (the room boxes shrunk by the player's box), for
// MB_WriteAas; bspChecksum is the digest of the map file the server loads.
mbAasMap_t SampleArenaNavigation(std::int32_t bspChecksum);
