// Fills fxHost.services with the client game, the renderer and the sound system.
#pragma once

// Once at client start-up; every service reads the current module and renderer when it runs.
void CL_InstallEffectsHost();
