// Point queries against the loaded navigation world.
#pragma once

#include <cstdint>

#include "core/common/mathlib.h"

// The area of a point by the node tree: 0 for solid, outside, or no world loaded (with a message).
std::int32_t AAS_PointAreaNum(const float3_t* point);
