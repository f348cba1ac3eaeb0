// The restart commands of the client's subsystems.
#pragma once

// Registers "vid_restart" (the renderer module loaded and started again, the level's memory released, the
// server told with "vdr") and "snd_restart" (the sound system stopped and started, its music resumed).
void CL_RegisterRestartCommands();
