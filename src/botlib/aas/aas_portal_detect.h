// Automatic detection of cluster portals in narrow openings between rooms.
#pragma once

#include <cstdint>

// Marks the area and the lower areas hanging off it as portals when together they separate exactly two
// connected sides; the number of areas marked, 0 when the area is no candidate.
std::int32_t AAS_DetectPortalGroup(std::int32_t areanum);
