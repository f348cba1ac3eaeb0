// The navigation group of the library table.
#pragma once

#include "botlib/botlib.h"

// Fills slots 0-21 (the navigation queries) of the table the library hands to its host.
void AAS_FillApi(botlib_api_t& api);
