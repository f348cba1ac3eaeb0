// The key system's state, shared by the binding and event files of the client.
#pragma once

#include "client/keys.h"

struct keySystem_t {
    keyState_t keys[MAX_KEYS];
    bool anyKeyDown;
    std::int32_t heldCount; // keys held, CAPSLOCK and KP_NUMLOCK not counted
};

extern keySystem_t keySystem;

// Queues the commands of a binding when its key comes up (key number and event time appended to '+' parts).
void Key_QueueReleaseCommands(std::int32_t key, std::int32_t time);
