/*
 * Finds navigation areas for goals that a single point lookup may miss. AAS_BestReachableArea
 * narrows down in steps: the point itself, probes around it, a drop to the floor, and last the
 * areas the whole box touches. AAS_BestJumpPadArea works the other way round, forecasting the
 * flight from each trigger_push entity until one hits the box. Both borrow lists of linked areas,
 * which have to be released on every path out.
 */
#include "botlib/aas/aas_best_area.h"

#include <cstring>

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_builders.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

namespace {

// The nearest point in an area among the probes around origin: five heights, five rings, a 3 x 3 pattern
// per ring (ring 0 repeats the raised point itself).
std::int32_t probeNearby(const float3_t& origin, float3_t& point) {
    // The first hit wins, so the loop order sets the preference: lower heights first, then smaller
    // rings. Offsets reach 16 units up and 16 to each side; h = 1, r = 2, a = -1, b = 1 probes
    // origin + (-8, 8, 4).
    for (std::int32_t h = 0; h <= 4; ++h) {
        for (std::int32_t r = 0; r <= 4; ++r) {
            for (std::int32_t a = -1; a <= 1; ++a) {
                for (std::int32_t b = -1; b <= 1; ++b) {
                    point = origin + float3_t{{static_cast<float>(a * r * 4), static_cast<float>(b * r * 4),
                                               static_cast<float>(h * 4)}};
                    if (const std::int32_t area = AAS_PointAreaNum(&point); area != 0) {
                        return area;
                    }
                }
            }
        }
    }
    // After a miss, point holds the last probe, origin + (16, 16, 16), so the caller must not use
    // it as a goal.
    return 0;
}

bool hasJumpPadArea(const aas_area_link_t* areas) {
    for (const aas_area_link_t* link = areas; link != nullptr; link = link->next_area) {
        if (AAS_AreaHasJumpPadBit(link->areanum)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::int32_t AAS_PreferredLinkedArea(const aas_area_link_t* areas) {
    for (const aas_area_link_t* link = areas; link != nullptr; link = link->next_area) {
        if ((aasworld.areasettings[link->areanum].areaflags & (AREAFLAG_GROUNDED | AREAFLAG_LIQUID)) != 0) {
            return link->areanum;
        }
    }
    // With no grounded or liquid area, the head of the list still beats giving no area at all.
    return areas != nullptr ? areas->areanum : 0;
}

std::int32_t AAS_BestReachableArea(const float3_t& origin, const float3_t& mins, const float3_t& maxs,
                                   float3_t& goalorigin) {
    if (aasworld.loaded == 0) {
        BotLib_Print(BLPRINT_ERROR, "AAS_BestReachableArea: aas not loaded\n");
        return 0;
    }
    // A copy, because probing moves the point while origin must stay intact for the box fallback.
    float3_t point = origin;
    std::int32_t area = AAS_PointAreaNum(&point);
    if (area == 0) {
        area = probeNearby(origin, point);
    }
    if (area != 0) {
        // Drops a crouching box from just above the point to 50 units below it, to bring a
        // floating goal down to the floor.
        const aas_sweep_t sweep =
            AAS_TraceBoundingBox(AAS_Raised(point, 0.25f), AAS_Raised(point, -50.0f), PRESENCEKIND_CROUCH, -1);
        // A sweep that starts in solid says nothing about the floor, so the raised point is kept
        // with the area already found.
        if (sweep.startsolid != 0) {
            goalorigin = AAS_Raised(point, 0.25f);
            return area;
        }
        // Only provisional: if the end point lies in no area, the fallback below resets goalorigin
        // to origin.
        goalorigin = sweep.endpos;
        if (const std::int32_t floorArea = AAS_PointAreaNum(&sweep.endpos); floorArea != 0) {
            return floorArea;
        }
    }
    goalorigin = origin;
    aas_area_link_t* areas = AAS_LinkEntityForPresence(origin + mins, origin + maxs, -1, PRESENCEKIND_CROUCH);
    // The list is read before it is released; after that its links must not be touched.
    const std::int32_t preferred = AAS_PreferredLinkedArea(areas);
    AAS_ReleaseAreaLinks(areas);
    return preferred;
}

std::int32_t AAS_BestJumpPadArea(const float3_t& origin, const float3_t& mins, const float3_t& maxs) {
    const std::int32_t visualise = static_cast<std::int32_t>(BotLibVar_ValueDefault("bot_visualizejumppads", "0"));
    const float3_t boxMins = origin + mins;
    const float3_t boxMaxs = origin + maxs;
    // Pads are tried in entity order, and the first whose flight hits the box ends the search,
    // even if a later one would hit too.
    for (std::int32_t ent = AAS_BspEntityAfter(0); ent != 0; ent = AAS_BspEntityAfter(ent)) {
        char classname[128];
        if (!AAS_BspEntityKeyString(ent, "classname", classname, sizeof(classname)) ||
            std::strcmp(classname, "trigger_push") != 0) {
            continue;
        }
        float3_t launch{}, padMins{}, padMaxs{}, velocity{};
        if (!AAS_JumpPadInfo(ent, launch, padMins, padMaxs, velocity)) {
            continue;
        }
        // The list outlives the forecast because the final choice reads it again, so each exit
        // below releases it.
        aas_area_link_t* areas = AAS_LinkEntityForPresence(padMins, padMaxs, -1, PRESENCEKIND_CROUCH);
        if (!hasJumpPadArea(areas)) {
            BotLib_Print(BLPRINT_MESSAGE, "trigger_push not in any jump pad area\n");
            AAS_ReleaseAreaLinks(areas);
            continue;
        }
        aas_motion_forecast_t move{};
        const bool predicted = AAS_PredictMovementHitBox(&move, -1, launch, PRESENCEKIND_NORMAL, 0, velocity, VEC3_ZERO,
                                                         0, 30, 0.1f, boxMins, boxMaxs, visualise) != 0;
        // a failed prediction leaves an all-zero record, which must not read as a hit
        if (!predicted || move.frames >= 30 || (move.stopevent & MOVESTOP_HITBOX) == 0) {
            AAS_ReleaseAreaLinks(areas);
            continue;
        }
        // Picks the largest jump pad area under this trigger. As the test is >=, an area of volume
        // 0 can still be chosen and the later of two equals wins: volumes 0, 500, 500 give the
        // third.
        std::int32_t best = 0;
        float bestVolume = 0.0f;
        for (const aas_area_link_t* link = areas; link != nullptr; link = link->next_area) {
            if (!AAS_AreaHasJumpPadBit(link->areanum)) {
                continue;
            }
            const float volume = AAS_AreaVolumeOfFaces(link->areanum);
            if (volume >= bestVolume) {
                best = link->areanum;
                bestVolume = volume;
            }
        }
        AAS_ReleaseAreaLinks(areas);
        return best;
    }
    return 0;
}
