// The slots whose parts of the library (routing,
// reachability, movement prediction and the bot AI) are not built yet. They answer as the library does before
// its navigation world is ready and with no AI state allocated: queries give 0, handles are never handed out.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"

void PendingSlots_FillAasGroup(botlib_api_t& api);
void PendingSlots_FillAiGroup(botlib_api_t& api);
