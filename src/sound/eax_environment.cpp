// EAX environments on the OpenAL path: a level's zones (from its environment file, through the environment
// manager) drive up to four reverb slots — the listener's zone and its two nearest neighbours, panned towards
// the openings that lead to them — and every source is sent to its own zone's slot.
#include "sound/eax_environment.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "platform/sys.h"
#include "sound/al_api.h"
#include "sound/eax_api.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// S_ProbeEAX comes first: it resolves the entry points, creates the manager and collects the
// usable slots, and if an entry point or the manager is missing EAX counts as absent.
// S_LoadMapEnvironment then reads a map's zones and openings. From there S_PlaceListenerEAX drives
// the listener update and the change to and from water, while UpdateEAXBuffer handles one source
// at a time. The state sits in `eax`, where zones and slots name each other by index and a
// channel's iEAXSlot names its slot, so these links must change together.
constexpr int EAX_SLOTS = 4;
constexpr int MAX_APERTURES = 64;
constexpr std::int32_t UPDATE_INTERVAL_MS = 100;
// Held in environmentId under water in place of a zone index, so a later listener update sees a
// change and sets the primary slot again.
constexpr int UNDERWATER_ENVIRONMENT_ID = 999;
constexpr std::int32_t EXCLUDED = -1000;

// An opening of a zone in the manager's coordinates: a and b are its two tagged ends, and middle,
// half-way between them, serves for distances and directions.
struct ealAperture_t {
    float a[3];
    float b[3];
    float middle[3];
};

struct ealZone_t {
    // Number of finished openings and also the index of the one being built, because it grows only
    // when the 'b' end arrives.
    std::int32_t apertureCount;
    // Index into eaxState_t::slots and the inverse of eaxSlot_t::zone. As 0 is a real slot, a new
    // table has to be set to -1 explicitly.
    std::int32_t slot; // -1 none
    std::uint8_t seen;
    ealAperture_t apertures[MAX_APERTURES];
};

struct eaxSlot_t {
    eaxGuid_t guid;
    std::int32_t zone; // -1 none
};

struct eaxState_t {
    std::uint8_t present;
    std::uint8_t ealLoaded;
    std::uint8_t inWater;
    // The zone whose slot is the primary one, -1 after a map's file is tried, or
    // UNDERWATER_ENVIRONMENT_ID.
    std::int32_t environmentId;
    eaxAccess_t set;
    eaxAccess_t get;
    eaxManager_t* manager;
    eaxSlot_t slots[EAX_SLOTS];
    int slotCount;
    ealZone_t* zones; // null in legacy mode
    std::int32_t zoneCount;
    std::int32_t lastUpdate;
    eaxReverbProperties_t legacyProps;
};
eaxState_t eax;

// The default services: OpenAL's own entry points and the manager library.
sysLibrary_t managerLibrary = nullptr;

eaxAccess_t ResolveFromOpenAL(const char* name) {
    return alApi.alGetProcAddress != nullptr ? reinterpret_cast<eaxAccess_t>(alApi.alGetProcAddress(name)) : nullptr;
}
bool ExtensionFromOpenAL(const char* name) {
    return alApi.alIsExtensionPresent != nullptr && alApi.alIsExtensionPresent(name) != 0;
}
// The library stays open only if a manager came out of it. When a later step fails it is closed
// and its handle cleared, so a null result leaves nothing to release.
eaxManager_t* CreateManagerFromLibrary() {
    managerLibrary = Sys_OpenLibrary("EAXMan.dll");
    if (managerLibrary == nullptr) {
        return nullptr;
    }
    auto create = reinterpret_cast<eaxManagerCreate_t>(Sys_LibrarySymbol(managerLibrary, "EaxManagerCreate"));
    eaxManager_t* manager = nullptr;
    if (create == nullptr || create(&manager) != 0 || manager == nullptr) {
        Sys_CloseLibrary(managerLibrary);
        managerLibrary = nullptr;
        return nullptr;
    }
    return manager;
}
// The manager's code lives in the library, so the object must be released before the library is
// closed.
void ReleaseManagerLibrary(eaxManager_t* manager) {
    if (manager != nullptr) {
        manager->ops->release(manager);
    }
    if (managerLibrary != nullptr) {
        Sys_CloseLibrary(managerLibrary);
        managerLibrary = nullptr;
    }
}

constexpr eaxServices_t DEFAULT_SERVICES = {ResolveFromOpenAL, ExtensionFromOpenAL, CreateManagerFromLibrary,
                                            ReleaseManagerLibrary, Sys_DebugOutput};

bool Usable() {
    return eax.present && eax.manager != nullptr;
}

const eaxManagerOps_t& Ops() {
    return *eax.manager->ops;
}

void Debug(const char* text) {
    eaxServices.debugOutput(text);
}

// The size sent is that of the argument's type, so callers must pass exactly the record the
// property expects. The function pointer is not checked here; it is valid only after S_ProbeEAX
// has succeeded.
template <typename Value>
std::int32_t Set(const eaxGuid_t& set, std::uint32_t property, std::uint32_t source, Value& value) {
    return eax.set(&set, property, source, &value, sizeof(Value));
}

template <typename Value>
std::int32_t Get(const eaxGuid_t& set, std::uint32_t property, std::uint32_t source, Value& value) {
    return eax.get(&set, property, source, &value, sizeof(Value));
}

// The manager's coordinates of a game point: (x, z, y).
eaxPoint_t ToManager(const float3_t& game) {
    return {game[0], game[2], game[1]};
}

// OpenAL's listener position is (x, z, -y), so changing the third sign gives the same order as
// ToManager. A listener at game (1, 2, 3) is stored as (1, 3, -2) and returned as (1, 3, 2).
eaxPoint_t ListenerPoint() {
    const float* p = snd.alListenerPosition;
    return {p[0], p[1], -p[2]};
}

float Distance(const eaxPoint_t& p, const float* q) {
    const float dx = q[0] - p.x;
    const float dy = q[1] - p.y;
    const float dz = q[2] - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void FreeZones() {
    Z_Free(eax.zones);
    eax.zones = nullptr;
    eax.zoneCount = 0;
}

bool TagId(const char* name, std::int32_t* id) {
    return Ops().getSourceID(eax.manager, name, id) == 0;
}

bool TagCount(std::int32_t id, std::int32_t* count) {
    return Ops().getSourceNumInstances(eax.manager, id, count) == 0;
}

// The status and the zone are separate answers: a successful query can still leave EAXMAN_NO_ZONE
// for a point outside the zones, so callers test both.
std::int32_t ZoneAt(const eaxPoint_t& point, eaxZoneQueryMode_t mode, std::int32_t* zone) {
    *zone = EAXMAN_NO_ZONE;
    return Ops().getListenerDynamicAttributes(eax.manager, 0, &point, zone, mode);
}

// Returns a static buffer that the next call overwrites. It starts empty in case the manager
// writes nothing, and its last byte is zeroed so the text ends inside it.
const char* ZoneName(std::int32_t zone) {
    static char name[256];
    name[0] = '\0';
    Ops().getEnvironmentName(eax.manager, zone, name, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    return name;
}

// The point a channel sounds from, in the manager's coordinates.
eaxPoint_t ChannelPoint(const sndchannel_t& channel) {
    // The order of the tests matters: a fixed origin wins even for the listener's own sounds, and
    // a loop record uses its stored origin unless it belongs to the listener.
    if (channel.bFixedOrigin) {
        return ToManager(channel.vOrigin);
    }
    if (channel.iEntity == snd.listenerEntity) {
        return ListenerPoint();
    }
    if (channel.bLoopRecord) {
        return ToManager(channel.vOrigin);
    }
    return ToManager(snd.entityOrigins[channel.iEntity]);
}

// The property takes two slot identifiers; the second stays null, so the source feeds one slot, or
// none when the slot passed is itself EAX_NULL_GUID.
void SendSourceToSlot(const sndchannel_t& channel, const eaxGuid_t& slot, const char* failure) {
    eaxGuid_t active[2] = {slot, EAX_NULL_GUID};
    if (eax.set(&EAXPROPERTYID_EAX40_Source, EAXSOURCE_ACTIVEFXSLOTID, channel.alSourceId, active, sizeof(active)) !=
        0) {
        Debug(failure);
    }
}

// Checks the tag counts of a file the manager loaded; false (after the message) when it cannot have zones.
bool ValidateTags() {
    char message[256];
    std::int32_t center = 0;
    if (!TagId("Center", &center)) {
        Com_DevPrint("^3Invalid EAL File - no instances of 'Center' source-tag\n");
        return false;
    }
    // The number of 'Center' tags is taken as the number of zones; the checks below, the size of
    // the zone table and the range tests on zone indices rest on it.
    if (!TagCount(center, &eax.zoneCount)) {
        Com_DevPrint("^3EAXManager- failed GetSourceNumInstances()\n");
        return false;
    }
    std::int32_t id = 0;
    std::int32_t count = 0;
    if (!TagId("Aperture0a", &id)) {
        Com_DevPrint("^3Invalid EAL File - no instances of 'Aperture0a' source-tag\n");
        return false;
    }
    if (!TagCount(id, &count) || count != eax.zoneCount) {
        Com_DevPrint("^3Invalid EAL File - found %d instances of the 'Center' tag, but only %d instances of "
                     "'Aperture0a'\n",
                     eax.zoneCount, count);
        return false;
    }
    if (!TagId("Aperture0b", &id)) {
        Com_DevPrint("^3Invalid EAL File - no instances of 'Aperture0b' source-tag\n");
        return false;
    }
    if (!TagCount(id, &count) || count != eax.zoneCount) {
        Com_DevPrint("^3Invalid EAL File - expected %d instances of Aperture0b, found %d\n", eax.zoneCount, count);
        return false;
    }
    bool valid = true;
    // Openings from 1 on are optional, so only their two ends must agree in number. The first
    // missing 'a' tag ends the search, so the numbering must have no gap. Three Aperture1a against
    // two Aperture1b refuse the file, but the loop goes on to report further mismatches.
    for (int k = 1; k < std::numeric_limits<int>::max(); ++k) {
        std::snprintf(message, sizeof(message), "Aperture%da", k);
        std::int32_t aId = 0;
        if (!TagId(message, &aId)) {
            break;
        }
        std::int32_t aCount = 0;
        std::int32_t bCount = 0;
        std::int32_t bId = 0;
        TagCount(aId, &aCount);
        std::snprintf(message, sizeof(message), "Aperture%db", k);
        if (TagId(message, &bId)) {
            TagCount(bId, &bCount);
        }
        if (aCount != bCount) {
            Com_DevPrint("^3Invalid EAL file - %d Aperture%da tags, and %d Aperture%db tags\n", aCount, k, bCount, k);
            valid = false;
        }
    }
    return valid;
}

// One pass over the instances of "Aperture<k><side>": point a (side 'a') or point b and the middle (side
// 'b') of each zone's aperture k. False when a zone holds two or an instance lies in no zone.
bool PlaceApertures(int k, char side) {
    char tag[32];
    std::snprintf(tag, sizeof(tag), "Aperture%d%c", k, side);
    std::int32_t id = 0;
    std::int32_t count = 0;
    if (!TagId(tag, &id) || !TagCount(id, &count)) {
        return true;
    }
    // The marks belong to one pass; without the reset, the 'b' pass would take every zone met by
    // the 'a' pass for a duplicate.
    for (std::int32_t z = 0; z < eax.zoneCount; ++z) {
        eax.zones[z].seen = 0;
    }
    bool valid = true;
    for (std::int32_t i = 0; i < count; ++i) {
        eaxPoint_t p{};
        Ops().getSourceInstancePos(eax.manager, id, i, &p);
        std::int32_t zone = EAXMAN_NO_ZONE;
        ZoneAt(p, EAXMAN_QUERY_SOURCE, &zone);
        if (zone == EAXMAN_NO_ZONE) {
            Com_DevPrint("^3%s (%.3f,%.3f,%.3f) in Default Environment - please remove\n", tag, p.x, p.y, p.z);
            valid = false;
            continue;
        }
        if (zone < 0 || zone >= eax.zoneCount) {
            Com_DevPrint("^3Detected more reverb presets than zones - please delete unused presets\n");
            valid = false;
            continue;
        }
        ealZone_t& z = eax.zones[zone];
        if (side == 'a' && z.apertureCount >= MAX_APERTURES) {
            continue; // a zone holds 64 openings; more are ignored
        }
        // A full zone still gets here on side 'b' with apertureCount at 64. The index is held at
        // 63 so the reference stays inside the array, and the test further down keeps that entry
        // from being overwritten.
        ealAperture_t& aperture = z.apertures[std::min(z.apertureCount, MAX_APERTURES - 1)];
        if (z.seen) {
            if (side == 'a') {
                Com_DevPrint("^3Found more than one occurance of Aperture%da in %s sub-space\n", k, ZoneName(zone));
            } else {
                Com_DevPrint("^3Found more than one occurance of Aperture%db in %s sub-space\n", k, ZoneName(zone));
            }
            if (side == 'a') {
                Com_DevPrint("^3One tag at %.3f,%.3f,%.3f, other at %.3f,%.3f,%.3f\n", p.x, p.y, p.z, aperture.a[0],
                             aperture.a[1], aperture.a[2]);
                valid = false;
                continue;
            }
            valid = false;
        }
        z.seen = 1;
        if (side == 'a') {
            aperture.a[0] = p.x, aperture.a[1] = p.y, aperture.a[2] = p.z;
        } else if (z.apertureCount < MAX_APERTURES) {
            aperture.b[0] = p.x, aperture.b[1] = p.y, aperture.b[2] = p.z;
            for (int c = 0; c < 3; ++c) {
                aperture.middle[c] = (aperture.a[c] + aperture.b[c]) / 2;
            }
            // Only now does the opening count. An 'a' end whose 'b' never comes stays uncounted
            // and is overwritten by the zone's next 'a'.
            ++z.apertureCount;
        }
    }
    return valid;
}

// Drops the zone table yet returns true, so the file still counts as loaded. The null table then
// sends S_UpdateEAXListener to UpdateLegacy.
bool LegacyMode() {
    Com_DevPrint("^3EAX legacy behaviour invoked (one reverb)\n");
    FreeZones();
    return true;
}

void SetSlotVolume(const eaxSlot_t& slot, std::int32_t volume, const char* failure) {
    if (Set(slot.guid, EAXFXSLOT_VOLUME, 0, volume) != 0) {
        Debug(failure);
    }
}

// Loads the zone's reverb into the first free slot that takes it; the slot's index, or -1.
int AssignZone(std::int32_t zone) {
    for (int s = 0; s < eax.slotCount; ++s) {
        if (eax.slots[s].zone != -1) {
            continue;
        }
        eaxReverbProperties_t reverb{};
        if (Ops().getEnvironmentAttributes(eax.manager, zone, &reverb) != 0) {
            continue;
        }
        const float none = 0;
        std::memcpy(reverb.bytes + EAX_REVERB_AIR_ABSORPTION, &none, sizeof(none));
        Set(eax.slots[s].guid, EAXREVERB_ALLPARAMETERS, 0, reverb);
        // Channels lying in the zone are moved at once, without waiting for their own
        // UpdateEAXBuffer. Source 0 is left out, as in the other walks over the channels.
        for (int c = 1; c < snd.alSourceCount; ++c) {
            sndchannel_t& channel = snd.channels[c];
            std::int32_t own = EAXMAN_NO_ZONE;
            if (ZoneAt(ChannelPoint(channel), EAXMAN_QUERY_SOURCE, &own) != 0) {
                Debug("Failed to get environment zone for Source\n");
                continue;
            }
            if (own == zone) {
                SendSourceToSlot(channel, eax.slots[s].guid,
                                 "Failed to set Source ActiveFXSlotID to new environment\n");
                channel.iEAXSlot = s;
            }
        }
        // Both directions are written, since the listener update looks up a zone's slot as well as
        // a slot's zone.
        eax.slots[s].zone = zone;
        if (zone >= 0 && zone < eax.zoneCount) {
            eax.zones[zone].slot = s;
        }
        return s;
    }
    return -1;
}

// The defaults describe no neighbour: the caller skips zone -1, and an infinite distance loses to
// any finite one.
struct neighbour_t {
    std::int32_t zone = -1;
    float distance = std::numeric_limits<float>::infinity();
    int aperture = -1;
};

// The two zones whose nearest opening lies closest to the listener (ties keep the first found).
void NearestNeighbours(const eaxPoint_t& listener, std::int32_t own, neighbour_t* n1, neighbour_t* n2) {
    for (std::int32_t z = 0; z < eax.zoneCount; ++z) {
        if (z == own) {
            continue;
        }
        // A zone without openings keeps the infinite distance and is never chosen, because
        // infinity is not less than infinity.
        neighbour_t candidate{z};
        for (int a = 0; a < eax.zones[z].apertureCount; ++a) {
            const float d = Distance(listener, eax.zones[z].apertures[a].middle);
            if (d < candidate.distance) {
                candidate.distance = d;
                candidate.aperture = a;
            }
        }
        // The former best moves down to second place. Distances 5, 3 and 4, met in this order,
        // leave 3 as the first and 4 as the second.
        if (candidate.distance < n1->distance) {
            *n2 = *n1;
            *n1 = candidate;
        } else if (candidate.distance < n2->distance) {
            *n2 = candidate;
        }
    }
}

// Gives -1 for a zone without openings; the caller then leaves the slot's pan as it was.
int NearestOwnAperture(const eaxPoint_t& listener, std::int32_t zone) {
    int best = -1;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int a = 0; a < eax.zones[zone].apertureCount; ++a) {
        const float d = Distance(listener, eax.zones[zone].apertures[a].middle);
        if (d < bestDistance) {
            bestDistance = d;
            best = a;
        }
    }
    return best;
}

void UpdateLegacy() {
    std::int32_t zone = EAXMAN_NO_ZONE;
    // The reverb is sent only when the listener enters another zone; outside the zones the last
    // one stays in force. As environmentId is stored at the very end, a failed attribute query is
    // tried again at the next update.
    if (ZoneAt(ListenerPoint(), EAXMAN_QUERY_LISTENER, &zone) < 0 || zone < 0 || zone == eax.environmentId) {
        return;
    }
    if (Ops().getEnvironmentAttributes(eax.manager, zone, &eax.legacyProps) < 0) {
        return;
    }
    const float none = 0;
    std::memcpy(eax.legacyProps.bytes + EAX_REVERB_AIR_ABSORPTION, &none, sizeof(none));
    Set(EAXPROPERTYID_EAX40_FXSlot0, EAXREVERB_ALLPARAMETERS, 0, eax.legacyProps);
    eax.environmentId = zone;
}

} // namespace

// Constant initialisation puts the defaults in place before any dynamic initialiser in the program
// can run.
constinit eaxServices_t eaxServices = DEFAULT_SERVICES;

// Turns the direction to the opening into the listener's frame and scales it by how wide the
// opening appears; the result is level, with y at 0. Facing game +x, forwardX is 1 and forwardY is
// 0, so the angle is -π/2, s is -1 and c is 0. An opening 10 units ahead, with dx = 10 and dz = 0,
// gives rx = 0 and rz = 10, normalised to (0, 0, 1), straight ahead.
eaxPan_t S_ApertureReverbPan(const float* listener, const float* a, const float* b, const float* middle, float forwardX,
                             float forwardY, bool listenersZone) {
    // The listener's heading about the vertical, from its forward axis (kept inside acos's domain).
    float angle = std::acos(std::clamp(forwardY, -1.0f, 1.0f));
    if (forwardX >= 0) {
        angle = -angle;
    }
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float dx = middle[0] - listener[0];
    const float dz = middle[2] - listener[2];
    float rx = dx * c + dz * s;
    float rz = dz * c - dx * s;
    const float length = std::sqrt(rx * rx + rz * rz);
    // An opening directly above or below the listener has no horizontal direction; skipping the
    // division leaves a zero pan.
    if (length > 0) {
        rx /= length;
        rz /= length;
    }
    auto unit = [listener](const float* p, float* out) {
        float sum = 0;
        for (int i = 0; i < 3; ++i) {
            out[i] = p[i] - listener[i];
            sum += out[i] * out[i];
        }
        const float norm = std::sqrt(sum);
        for (int i = 0; i < 3 && norm > 0; ++i) {
            out[i] /= norm;
        }
    };
    float ua[3];
    float ub[3];
    unit(a, ua);
    unit(b, ub);
    // Rounding can push the product of two unit vectors just past 1, where acos has no result.
    const float dot = std::clamp(ua[0] * ub[0] + ua[1] * ub[1] + ua[2] * ub[2], -1.0f, 1.0f);
    const float theta = std::acos(dot);
    // 2 sin(θ/2) / θ tends to 1 as the opening closes to a point.
    const float spread = theta > 1e-6f ? 2 * std::sin(theta / 2) / theta : 1.0f;
    // Seen from afar, θ is near 0 and spread near 1: a neighbour's reverb is panned almost fully
    // towards the opening and the listener's own hardly at all. On the line between the two ends θ
    // is π and spread about 0.64, so the neighbour's pan is 0.64 towards the middle and the
    // listener's own 0.36 away from it.
    const float scale = listenersZone ? -(1 - spread) : spread;
    return {rx * scale, 0, rz * scale};
}

bool S_EAXPresent() {
    return eax.present != 0;
}
bool S_EALLoaded() {
    return eax.ealLoaded != 0;
}
int S_EAXEnvironmentID() {
    return eax.environmentId;
}
bool S_EAXInWater() {
    return eax.inWater != 0;
}

void S_ProbeEAX() {
    eax = eaxState_t{};
    if (eaxServices.extensionPresent("EAX4.0")) {
        eax.present = 1;
        Com_Print("Found EAX 4.0 native support\n");
    } else if (eaxServices.extensionPresent("EAX3.0") && eaxServices.extensionPresent("EAX4.0Emulated")) {
        eax.present = 1;
        Com_Print("Found EAX 4.0 EMULATION support\n");
    }
    if (!eax.present) {
        return;
    }
    eax.set = eaxServices.resolve("EAXSet");
    eax.get = eaxServices.resolve("EAXGet");
    if (eax.set == nullptr || eax.get == nullptr) {
        eax.present = 0;
        return;
    }
    // EAX is used only together with the manager.
    eax.manager = eaxServices.createManager();
    if (eax.manager == nullptr) {
        eax.present = 0;
        return;
    }
    // Zeroed state would make each slot claim zone 0, so they are all marked free.
    for (eaxSlot_t& slot : eax.slots) {
        slot.zone = -1;
    }
    for (const eaxGuid_t& slot : EAXPROPERTYID_EAX40_FXSlot) {
        eaxSlotParameters_t parameters = {EAX_REVERB_EFFECT, 0, 1, 1};
        bool recorded = Set(slot, EAXFXSLOT_ALLPARAMETERS, 0, parameters) == 0;
        if (!recorded) {
            eaxGuid_t loaded{};
            // A slot that refuses the full record still counts if it already holds a reverb
            // effect; then only its flags are set.
            if (Get(slot, EAXFXSLOT_LOADEFFECT, 0, loaded) == 0 && loaded == EAX_REVERB_EFFECT) {
                std::uint32_t flags = 1;
                Set(slot, EAXFXSLOT_FLAGS, 0, flags);
                recorded = true;
            }
        }
        if (recorded) {
            // Slots that fail leave no gap: if FXSlot1 is refused, slots[1] holds FXSlot2. An
            // index into slots is therefore not the number of the effect slot.
            eax.slots[eax.slotCount++] = {slot, -1};
        }
    }
}

void S_ShutdownEAX() {
    if (eax.manager != nullptr) {
        // The data set is freed while the manager still exists, and the zone table before the
        // state is wiped, since its pointer would be lost with it.
        if (eax.ealLoaded) {
            Ops().freeDataSet(eax.manager, 0);
        }
        eaxServices.releaseManager(eax.manager);
    }
    FreeZones();
    eax = eaxState_t{};
}

void S_ClearSourceEAXFlags(const sndchannel_t& channel) {
    if (Usable()) {
        std::uint32_t flags = 0;
        Set(EAXPROPERTYID_EAX40_Source, EAXSOURCE_FLAGS, channel.alSourceId, flags);
    }
}

// Both ends of each link go: a zone still naming its old slot would never be loaded into one again.
void S_ForgetEAXSlotZones() {
    for (eaxSlot_t& slot : eax.slots) {
        slot.zone = -1;
    }
    for (std::int32_t z = 0; eax.zones != nullptr && z < eax.zoneCount; ++z) {
        eax.zones[z].slot = -1;
    }
}

// True means the manager has loaded the file, whether a zone table was built or legacy mode took
// over; false tells the caller that it may try another path.
bool S_BuildEALZones(const char* path) {
    if (!Usable() || std::strstr(path, "nomap") != nullptr) {
        return false;
    }
    // No zone has index -1, so the first update that finds the listener in a zone treats it as
    // new.
    eax.environmentId = -1;
    FreeZones();
    void* image = nullptr;
    const std::int32_t length = FS_ReadFile(path, &image);
    if (image != nullptr && length > 0) {
        const std::int32_t result = Ops().loadDataSet(eax.manager, image, EAXMAN_LOAD_FROM_IMAGE);
        FS_FreeFile(image);
        if (result != 0) {
            Com_DevPrint("^3Failed to load %s\n", path);
            return false;
        }
        Com_DevPrint("Loaded %s by Tolva loader\n", path);
    } else {
        if (image != nullptr) {
            // A buffer can arrive with a length of 0, so it has to be freed on this path as well.
            FS_FreeFile(image);
        }
        char full[MAX_JXPATH * 2];
        std::snprintf(full, sizeof(full), "base/%s", path);
        if (Ops().loadDataSet(eax.manager, full, EAXMAN_LOAD_FROM_PATH) < 0) {
            Com_DevPrint("^3Failed to load %s\n", full);
            return false;
        }
        Com_DevPrint("Loaded %s by EAXManager\n", full);
    }
    if (!ValidateTags() || eax.zoneCount <= 0) {
        return LegacyMode();
    }
    const auto bytes = static_cast<std::int32_t>(sizeof(ealZone_t)) * eax.zoneCount;
    eax.zones = static_cast<ealZone_t*>(Z_Malloc(bytes, TAG_GENERAL, true));
    for (std::int32_t z = 0; z < eax.zoneCount; ++z) {
        eax.zones[z].slot = -1;
    }
    for (int k = 0;; ++k) {
        char tag[32];
        std::snprintf(tag, sizeof(tag), "Aperture%da", k);
        std::int32_t id = 0;
        if (!TagId(tag, &id)) {
            break;
        }
        // The 'a' pass must run first, because the 'b' pass completes the opening that 'a' began
        // and moves the zone's count on. One bad tag gives up the whole table for legacy mode.
        if (!PlaceApertures(k, 'a') || !PlaceApertures(k, 'b')) {
            return LegacyMode();
        }
    }
    return true;
}

void S_LoadMapEnvironment(const char* mapName) {
    if (eax.ealLoaded) {
        if (Usable()) {
            Ops().freeDataSet(eax.manager, 0);
        }
        eax.ealLoaded = 0;
        FreeZones();
    }
    eax.inWater = 0;
    char name[MAX_JXPATH];
    Jx_strncpyz(name, mapName != nullptr ? mapName : "", sizeof(name));
    char stripped[MAX_JXPATH];
    Path_RemoveExtension(name, stripped, sizeof(stripped));
    std::memcpy(name, stripped, sizeof(name));
    char path[MAX_JXPATH * 2];
    std::snprintf(path, sizeof(path), "eagle/%s.eal", name);
    // For a map name "foo" this looks for "eagle/foo.eal" through the file system, then has the
    // manager open "base/eagle/foo.eal". The second attempt starts from the longer path in the
    // same two steps.
    eax.ealLoaded = S_BuildEALZones(path) ? 1 : 0;
    if (!eax.ealLoaded) {
        std::snprintf(path, sizeof(path), "base/eagle/%s.eal", name);
        eax.ealLoaded = S_BuildEALZones(path) ? 1 : 0;
    }
    if (eax.ealLoaded) {
        // The interval starts here, so the first listener update takes effect 100 ms after loading
        // at the earliest.
        eax.lastUpdate = soundHooks.clock();
    } else if (eax.present) {
        // With no environment loaded, the slots would otherwise keep sounding with the reverb they
        // last held, so their room level is brought down to silence.
        for (int s = 0; s < eax.slotCount; ++s) {
            std::int32_t room = EAX_ROOM_SILENT;
            Set(eax.slots[s].guid, EAXREVERB_ROOM, 0, room);
        }
    }
}

void S_UpdateEAXListener() {
    if (!Usable()) {
        return;
    }
    const std::int32_t now = soundHooks.clock();
    // With the last update at 1000, a call at 1099 returns and one at 1100 runs. The time is
    // stored before the later checks, so an update that finds no zone also waits out the interval.
    if (now - eax.lastUpdate < UPDATE_INTERVAL_MS) {
        return;
    }
    eax.lastUpdate = now;
    // A single slot cannot hold the listener's zone and its neighbours, so it is handled like a
    // level without a zone table.
    if (eax.zones == nullptr || eax.slotCount == 1) {
        UpdateLegacy();
        return;
    }
    const eaxPoint_t listener = ListenerPoint();
    std::int32_t own = EAXMAN_NO_ZONE;
    if (ZoneAt(listener, EAXMAN_QUERY_LISTENER, &own) != 0 || own == EAXMAN_NO_ZONE || own < 0 ||
        own >= eax.zoneCount) {
        return;
    }
    neighbour_t n1;
    neighbour_t n2;
    NearestNeighbours(listener, own, &n1, &n2);

    // Slots whose zones are no longer wanted are freed before new zones are loaded, because
    // AssignZone takes only free slots. A zone that is still wanted keeps its slot, and its reverb
    // is not sent again.
    for (int s = 0; s < eax.slotCount; ++s) {
        eaxSlot_t& slot = eax.slots[s];
        if (slot.zone == -1 || slot.zone == n1.zone || slot.zone == n2.zone || slot.zone == own) {
            continue;
        }
        SetSlotVolume(slot, EAX_ROOM_SILENT, "Failed to Mute FX Slot\n");
        for (int c = 1; c < snd.alSourceCount; ++c) {
            if (snd.channels[c].iEAXSlot == s) {
                // Sources have to leave the slot before another zone's reverb goes into it, or
                // they would sound in the wrong room. With -1 recorded, a later match attaches
                // them anew.
                SendSourceToSlot(snd.channels[c], EAX_NULL_GUID, "Failed to set Source ActiveFXSlotID to NULL\n");
                snd.channels[c].iEAXSlot = -1;
            }
        }
        if (slot.zone >= 0 && slot.zone < eax.zoneCount) {
            eax.zones[slot.zone].slot = -1;
        }
        slot.zone = -1;
    }
    for (const std::int32_t zone : {n1.zone, n2.zone, own}) {
        // Zone -1 turns up when fewer than two other zones have openings; a zone that already has
        // a slot needs no loading.
        if (zone < 0 || eax.zones[zone].slot != -1) {
            continue;
        }
        AssignZone(zone);
    }
    // environmentId changes only once the zone has a slot, so if none could be assigned the next
    // update tries again.
    if (eax.environmentId != own && eax.zones[own].slot != -1) {
        Set(EAXPROPERTYID_EAX40_Context, EAXCONTEXT_PRIMARYFXSLOTID, 0, eax.slots[eax.zones[own].slot].guid);
        eax.environmentId = own;
    }

    // The game forward axis, from the OpenAL "at" vector (x, z, -y).
    const float forwardX = snd.alListenerOrientation[0];
    const float forwardY = -snd.alListenerOrientation[2];
    const float here[3] = {listener.x, listener.y, listener.z};
    for (int s = 0; s < std::min(eax.slotCount, static_cast<int>(eax.zoneCount)); ++s) {
        const eaxSlot_t& slot = eax.slots[s];
        if (slot.zone < 0) {
            continue;
        }
        const bool listenersZone = slot.zone == eax.environmentId;
        const int aperture = listenersZone          ? NearestOwnAperture(listener, slot.zone)
                             : slot.zone == n1.zone ? n1.aperture
                             : slot.zone == n2.zone ? n2.aperture
                                                    : -1;
        if (aperture < 0) {
            continue;
        }
        const ealAperture_t& opening = eax.zones[slot.zone].apertures[aperture];
        eaxPan_t pan =
            S_ApertureReverbPan(here, opening.a, opening.b, opening.middle, forwardX, forwardY, listenersZone);
        if (Set(slot.guid, EAXREVERB_REVERBPAN, 0, pan) != 0) {
            Debug(listenersZone ? "Failed to set Listener Reverb Pan\n" : "Failed to set Reverb Pan\n");
        }
        if (Set(slot.guid, EAXREVERB_REFLECTIONSPAN, 0, pan) != 0) {
            Debug(listenersZone ? "Failed to set Listener Reflections Pan\n" : "Failed to set Reflections Pan\n");
        }
    }
    // Undoes the muting above, so a slot that has taken a new zone is heard again; the volume is
    // in millibels, and 0 means no reduction.
    for (int s = 0; s < eax.slotCount; ++s) {
        SetSlotVolume(eax.slots[s], 0, "Failed to set FX Slot Volume to 0\n");
    }
}

void UpdateEAXBuffer(sndchannel_t& channel) {
    if (!Usable() || !eax.ealLoaded || eax.inWater) {
        return;
    }
    const eaxPoint_t point = ChannelPoint(channel);
    std::int32_t zone = EAXMAN_NO_ZONE;
    if (ZoneAt(point, EAXMAN_QUERY_SOURCE, &zone) != 0) {
        Debug("UpdateEAXBuffer::Failed to get Source environment zone\n");
    } else {
        for (int s = 0; s < eax.slotCount; ++s) {
            // Free slots hold -1, so a source outside the zones must not be matched with them.
            // When no slot serves the source's zone, its former slot stays.
            if (eax.slots[s].zone == zone && zone != -1 && channel.iEAXSlot != s) {
                SendSourceToSlot(channel, eax.slots[s].guid, "UpdateEAXBuffer = failed to set ActiveFXSlotID\n");
                channel.iEAXSlot = s;
                break;
            }
        }
    }
    // iEAXSlot is -1 for a source without a slot, so the range is tested before it is used as an
    // index; such a source counts as outside the listener's zone and gets the exclusion.
    const bool inListenersZone = channel.iEAXSlot >= 0 && channel.iEAXSlot < eax.slotCount &&
                                 eax.slots[channel.iEAXSlot].zone == eax.environmentId;
    std::int32_t exclusion = inListenersZone ? 0 : EXCLUDED;
    if (Set(EAXPROPERTYID_EAX40_Source, EAXSOURCE_EXCLUSION, channel.alSourceId, exclusion) != 0) {
        Debug(inListenersZone ? "UpdateEAXBuffer : Failed to set exclusion to 0\n"
                              : "UpdateEAXBuffer : Failed to set exclusion to -1000\n");
    }
    eaxObstruction_t obstruction{0, 0.0f};
    eaxOcclusion_t occlusion{0, 0.25f, 1.5f, 1.0f};
    // Voices keep the values set above, with obstruction and occlusion at 0, so walls do not
    // muffle speech. For other channels the manager supplies everything except directRatio.
    if (channel.iEntChannel != CHAN_VOICE) {
        eaxPoint_t unused{};
        occlusion.directRatio = 1.0f;
        if (Ops().getSourceDynamicAttributes(eax.manager, 0, &point, &obstruction.obstruction, &obstruction.lfRatio,
                                             &occlusion.occlusion, &occlusion.lfRatio, &occlusion.roomRatio, &unused,
                                             0) != 0) {
            // Without fresh values the source keeps its former obstruction and occlusion, although
            // its exclusion has already been updated.
            return;
        }
    }
    Set(EAXPROPERTYID_EAX40_Source, EAXSOURCE_OBSTRUCTIONPARAMETERS, channel.alSourceId, obstruction);
    Set(EAXPROPERTYID_EAX40_Source, EAXSOURCE_OCCLUSIONPARAMETERS, channel.alSourceId, occlusion);
}

void S_PlaceListenerEAX(int inWater) {
    if (!Usable() || !eax.ealLoaded) {
        return;
    }
    if (inWater) {
        // The switch is made once, on entering the water. Further calls return here without a
        // listener update, which could load a zone's reverb over the underwater one in slot 0.
        if (eax.inWater) {
            return;
        }
        // Slot 0 is about to lose its zone's reverb. If the links stayed, that zone would still
        // pass for loaded after the water, and its reverb would not be sent again.
        S_ForgetEAXSlotZones();
        std::uint32_t environment = EAX_ENVIRONMENT_UNDERWATER;
        Set(EAXPROPERTYID_EAX40_FXSlot0, EAXREVERB_ENVIRONMENT, 0, environment);
        eax.environmentId = UNDERWATER_ENVIRONMENT_ID;
        eaxGuid_t primary = EAXPROPERTYID_EAX40_FXSlot0;
        Set(EAXPROPERTYID_EAX40_Context, EAXCONTEXT_PRIMARYFXSLOTID, 0, primary);
        for (int c = 1; c < snd.alSourceCount; ++c) {
            sndchannel_t& channel = snd.channels[c];
            channel.iEAXSlot = -1;
            eaxOcclusion_t occlusion{-3000, 0.0f, 1.37f, 1.0f};
            Set(EAXPROPERTYID_EAX40_Source, EAXSOURCE_OCCLUSIONPARAMETERS, channel.alSourceId, occlusion);
            // Sources now feed the primary slot, which was just pointed at slot 0, instead of the
            // slot of their own zone.
            eaxGuid_t active[2] = {EAX_NULL_GUID, EAX_PrimaryFXSlotID};
            eax.set(&EAXPROPERTYID_EAX40_Source, EAXSOURCE_ACTIVEFXSLOTID, channel.alSourceId, active, sizeof(active));
        }
        eax.inWater = 1;
        return;
    }
    if (eax.inWater) {
        // The flag is cleared first because UpdateEAXBuffer returns at once while it is set. The
        // listener update precedes the sources, since they look for their zones in the slots it
        // fills.
        eax.inWater = 0;
        S_UpdateEAXListener();
        for (int c = 1; c < snd.alSourceCount; ++c) {
            UpdateEAXBuffer(snd.channels[c]);
        }
        return;
    }
    S_UpdateEAXListener();
}
