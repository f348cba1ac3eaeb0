// EAX environments of the OpenAL path: a level's zones drive up to four reverb slots.
#pragma once

#include "sound/sound_channels.h"

// EAX environments (OpenAL path; each does nothing without EAX and its environment manager)
void S_ProbeEAX();
void S_ShutdownEAX();
void S_LoadMapEnvironment(const char* mapName);
void S_ForgetEAXSlotZones();
// The EAX part of a listener placement: the under-water switch, else the zone update.
void S_PlaceListenerEAX(int inWater);
void S_UpdateEAXListener();
// Sends the channel's source to its zone's slot and sets its exclusion, obstruction and occlusion.
void UpdateEAXBuffer(sndchannel_t& channel);
// Source flags 0 at start-up when EAX is present.
void S_ClearSourceEAXFlags(const sndchannel_t& channel);
bool S_EAXPresent();
bool S_EALLoaded();
int S_EAXEnvironmentID();
bool S_EAXInWater();
// Reads an environment file through the manager into zones (or legacy mode); true when the file loaded.
bool S_BuildEALZones(const char* path);
struct eaxPan_t;
// The reverb pan towards an opening (points a, b and their middle, manager coordinates) for a listener at
// `listener` heading along the game forward axis (x, y): pointing away inside the listener's own zone.
eaxPan_t S_ApertureReverbPan(const float* listener, const float* a, const float* b, const float* middle, float forwardX,
                             float forwardY, bool listenersZone);
