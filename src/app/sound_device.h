// Installs the platform's own sound output as the mixer's device, where the platform has one.
#pragma once

void App_InstallSoundDevice();
