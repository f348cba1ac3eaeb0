// The maths calls every module shares (numbers 100 to 115 in the game, the client game and the menus alike):
// one implementation, so that the three dispatchers cannot answer the same call differently.
#pragma once

#include "core/vm/vm_args.h"

#include <cstdint>

// Serves a maths call by its number: memset to asin, 112 and 113 doing nothing. Outputs may alias inputs
// (a module that multiplies a matrix into itself gets the true product). A missing vector or matrix is a drop
// error; any other number gives 0.
std::intptr_t VM_MathCall(const vmArgs_t& args);
