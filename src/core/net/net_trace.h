// The trace switches shared by the raw send and the channel; registered by Netchan_Startup.
#pragma once

struct configVar_t;

namespace nettrace {

// Non-zero values of `showpackets` and `showdrop`; 0 before the variables exist.
bool showPackets();
bool showDrop();
// Called by Netchan_Startup once the variables exist.
void attach(configVar_t* showpackets, configVar_t* showdrop);

} // namespace nettrace
