// The hunk: level memory as zone blocks under two tags, so that a level is freed in one walk of the list.
#include "core/memory/zone.h"

#include <cstdint>

namespace {
struct HunkState {
    memoryTag_t currentTag; // TAG_ALL until start-up clears the hunk
};
constinit HunkState hunk{TAG_ALL};

void stopModules() {
    const zoneServices_t& services = zoneServices;
    services.shutdownCgame();
    services.shutdownUi();
    services.shutdownGame();
    services.stopCinematics();
}

void releaseLevel() {
    hunk.currentTag = TAG_HUNK_MARK1;
    Z_ReleaseHunkTags();
    zoneServices.rendererClearHunk();
    zoneServices.releaseVirtualMachines();
}
} // namespace

void* Hunk_Grab(std::int32_t size) {
    return Z_Malloc(size, hunk.currentTag, true);
}

void* Hunk_GrabTemp(std::int32_t size) {
    return Z_Malloc(size, TAG_TEMP_HUNKALLOC, false);
}

void Hunk_PlaceMark() {
    hunk.currentTag = TAG_HUNK_MARK2;
}

bool Hunk_Mark2Current() {
    return hunk.currentTag == TAG_HUNK_MARK2;
}

bool Hunk_MarkPlaced() {
    return hunk.currentTag != TAG_HUNK_MARK1;
}

void Hunk_ReleaseMark2() {
    Z_ReleaseTag(TAG_HUNK_MARK2);
}

void Hunk_Reset() {
    stopModules();
    releaseLevel();
}

void Hunk_StartupClear() {
    hunk.currentTag = TAG_HUNK_MARK1;
    stopModules();
    releaseLevel();
}

void Z_ReleaseHunkTags() {
    Z_ReleaseTag(TAG_HUNK_MARK1);
    Z_ReleaseTag(TAG_HUNK_MARK2);
}

std::int32_t Hunk_BytesLeft() {
    const std::int64_t left = std::int64_t{HUNK_BUDGET} - Z_TagBytes(TAG_HUNK_MARK1) - Z_TagBytes(TAG_HUNK_MARK2);
    return left < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(left);
}
