// Teleporters (trigger_multiple through a target_teleporter, or trigger_teleport) and elevators (func_plat):
// links made from the map's entities in the final step of the computation.
#include <cstdlib>
#include <cstring>

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_builders.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"
#include "botlib/botlib_local.h"

namespace {

using keyText_t = char[128];

bool classIs(std::int32_t ent, const char* name) {
    keyText_t classname;
    return AAS_BspEntityKeyString(ent, "classname", classname, sizeof(classname)) && std::strcmp(classname, name) == 0;
}

// The first entity whose key holds exactly the value; 0 when none.
std::int32_t findEntity(const char* key, const char* value, const char* classname) {
    for (std::int32_t ent = AAS_BspEntityAfter(0); ent != 0; ent = AAS_BspEntityAfter(ent)) {
        if (classname != nullptr && !classIs(ent, classname)) {
            continue;
        }
        keyText_t text;
        if (AAS_BspEntityKeyString(ent, key, text, sizeof(text)) && std::strcmp(text, value) == 0) {
            return ent;
        }
    }
    return 0;
}

const aas_area_settings_t& settingsOf(std::int32_t areanum) {
    return aasworld.areasettings[areanum];
}

// Area 0 is no area and is turned away before its settings are read.
bool groundedOrLiquid(std::int32_t areanum) {
    return areanum != 0 && (settingsOf(areanum).areaflags & (AREAFLAG_GROUNDED | AREAFLAG_LIQUID)) != 0;
}

// The trigger's target: its own, or that of the target_teleporter it fires. False (reported) when the
// trigger leads nowhere.
bool teleporterTarget(std::int32_t ent, keyText_t& target, float3_t& mins, float3_t& maxs, float3_t& origin) {
    const bool multiple = classIs(ent, "trigger_multiple");
    if (!multiple && !classIs(ent, "trigger_teleport")) {
        return false;
    }
    keyText_t model;
    AAS_BspEntityKeyString(ent, "model", model, sizeof(model));
    BotLib_Print(BLPRINT_MESSAGE, multiple ? "trigger_multiple model = \"%s\"\n" : "trigger_teleport model = \"%s\"\n",
                 model);
    bool present = false;
    // The bounds are read before the target because the message for a missing target prints the
    // origin.
    AAS_ModelBounds(AAS_EntityModelNumber(ent, &present), VEC3_ZERO, mins, maxs, origin);
    if (!AAS_BspEntityKeyString(ent, "target", target, sizeof(target))) {
        BotLib_Print(BLPRINT_ERROR,
                     multiple ? "trigger_multiple at %1.0f %1.0f %1.0f without target\n"
                              : "trigger_teleport at %1.0f %1.0f %1.0f without target\n",
                     origin[0], origin[1], origin[2]);
        return false;
    }
    if (!multiple) {
        return true;
    }
    // For a trigger_multiple, target first names the relay. The same buffer is then overwritten
    // with the relay's own target, so both kinds of trigger hand back the name of a destination.
    const std::int32_t relay = findEntity("targetname", target, "target_teleporter");
    if (relay == 0) {
        return false;
    }
    if (!AAS_BspEntityKeyString(relay, "target", target, sizeof(target))) {
        BotLib_Print(BLPRINT_ERROR, "target_teleporter without target\n");
        return false;
    }
    return true;
}

// Where a bot arrives: the destination itself in a teleporter or jump pad area, else where it falls to.
bool teleporterLanding(const char* target, float3_t& dest, std::int32_t& destArea) {
    const std::int32_t destination = findEntity("targetname", target, nullptr);
    if (destination == 0) {
        BotLib_Print(BLPRINT_ERROR, "teleporter without misc_teleporter_dest (%s)\n", target);
        return false;
    }
    if (!AAS_BspEntityKeyVector(destination, "origin", &dest)) {
        BotLib_Print(BLPRINT_ERROR, "teleporter destination (%s) without origin\n", target);
        return false;
    }
    destArea = AAS_PointAreaNum(&dest);
    // A bot that arrives in a teleporter or jump pad area is taken to be carried on from there, so
    // no fall is predicted and dest stays as the entity gives it.
    if (destArea != 0 && (settingsOf(destArea).contents & (AREABIT_TELEPORTER | AREABIT_JUMPPAD)) != 0) {
        return true;
    }
    // Just startsolid is used: the sweep tells whether the destination is free, and the prediction
    // below finds the landing.
    const aas_sweep_t sweep = AAS_TraceBoundingBox(dest, AAS_Raised(dest, -64.0f), PRESENCEKIND_CROUCH, -1);
    if (sweep.startsolid != 0) {
        BotLib_Print(BLPRINT_ERROR, "teleporter destination (%s) in solid\n", target);
        return false;
    }
    float angle = 0.0f;
    AAS_BspEntityKeyFloat(destination, "angle", &angle);
    float3_t velocity{};
    // An angle of 0 leaves the bot falling straight down. Other angles push it out at 400 along
    // the yaw: 90 gives (0, 400, 0).
    if (angle != 0.0f) {
        float3_t forward{};
        Angles_ToBasisVectors(float3_t{{0.0f, angle, 0.0f}}, &forward, nullptr, nullptr);
        velocity = forward * 400.0f;
    }
    constexpr std::int32_t kStops = MOVESTOP_GROUND | MOVESTOP_WATER | MOVESTOP_SLIME | MOVESTOP_LAVA |
                                    MOVESTOP_FALLDAMAGE | MOVESTOP_JUMPPAD | MOVESTOP_TELEPORTER;
    aas_motion_forecast_t move{};
    if (!AAS_PredictMovementNoHitBox(&move, -1, &dest, PRESENCEKIND_NORMAL, 0, &velocity, &VEC3_ZERO, 0, 30, 0.1f,
                                     kStops, 0, 0)) {
        return false; // a failed prediction says nothing of where the bot lands
    }
    // The area is looked up again at the landing point. It can be 0 and the result still true;
    // AAS_BuildTeleporterReach then adds no link. Slime or lava is reported, but does not prevent
    // the link.
    destArea = AAS_PointAreaNum(&move.endpos);
    if ((move.stopevent & (MOVESTOP_SLIME | MOVESTOP_LAVA)) != 0) {
        BotLib_Print(BLPRINT_WARNING, "teleported into slime or lava at dest %s\n", target);
    }
    dest = move.endpos;
    return true;
}

// The elevator offsets (x, y) around a box: the four side middles, then the four corners.
void boxOffsets(const float3_t& mins, const float3_t& maxs, float (&offsets)[8][2]) {
    const float midx = (mins[0] + maxs[0]) * 0.5f;
    const float midy = (mins[1] + maxs[1]) * 0.5f;
    const float table[8][2] = {{mins[0], midy},    {midx, maxs[1]},    {maxs[0], midy},    {midx, mins[1]},
                               {mins[0], maxs[1]}, {maxs[0], maxs[1]}, {maxs[0], mins[1]}, {mins[0], mins[1]}};
    std::memcpy(offsets, table, sizeof(table));
}

// The first of 16 positions from point upwards in steps of 4 whose area is grounded or liquid; 0 when none.
std::int32_t groundedAreaAbove(float3_t& point) {
    // The point is left where the area was found, and buildElevator uses that height for the start
    // of its links. The highest position tried is 60 units up; after a failure the point is 64 up.
    for (std::int32_t i = 0; i < 16; ++i) {
        if (const std::int32_t area = AAS_PointAreaNum(&point); groundedOrLiquid(area)) {
            return area;
        }
        point[2] += 4.0f;
    }
    return 0;
}

bool insideBox(const float3_t& p, const float3_t& mins, const float3_t& maxs) {
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        if (p[axis] < mins[axis] || p[axis] > maxs[axis]) {
            return false;
        }
    }
    return true;
}

// One func_plat as buildElevator reads it, passed on to elevatorExits. The origin is the raised
// position, and the low one lies height units below it; bottomPoint and topPoint are the standing
// points for the two.
struct elevator_t {
    std::int32_t model = 0;
    std::int32_t teamBits = 0;
    float3_t origin{};
    float height = 0.0f;
    float speed = 0.0f;
    float3_t bottomPoint{};
    float3_t topPoint{};
};

// One pass of the exits at the top: links from the bottom area to every floor an offset of the grown box
// reaches; true when a link was made.
bool elevatorExits(const elevator_t& plat, std::int32_t bottomArea, const float3_t& s, const float3_t& mins,
                   const float3_t& maxs) {
    float offsets[8][2];
    boxOffsets(mins, maxs, offsets);
    bool linked = false;
    for (const auto& offset : offsets) {
        float3_t e{{plat.origin[0] + offset[0], plat.origin[1] + offset[1], plat.topPoint[2] + 16.0f}};
        std::int32_t exitArea = 0;
        // The search does not end at the first grounded or liquid area: the way from above the
        // raised plat must be clear as well, so a point hidden behind an edge is tried again 4
        // units higher, up to 60 above the first.
        for (std::int32_t i = 0; i < 16; ++i) {
            const std::int32_t area = AAS_PointAreaNum(&e);
            if (groundedOrLiquid(area)) {
                const aas_sweep_t sweep = AAS_TraceBoundingBox(AAS_Raised(plat.topPoint, 32.0f), AAS_Raised(e, 1.0f),
                                                               PRESENCEKIND_CROUCH, -1);
                if (sweep.fraction >= 1.0f) {
                    exitArea = area;
                    break;
                }
            }
            e[2] += 4.0f;
        }
        // A liquid area ends the search above but is refused here, since an exit needs a floor.
        // Areas already linked are passed over, so later offsets and starts with the same bottom
        // area add no duplicates.
        if (exitArea == 0 || exitArea == bottomArea || (settingsOf(exitArea).areaflags & AREAFLAG_GROUNDED) == 0 ||
            AAS_ReachLinkExists(bottomArea, exitArea)) {
            continue;
        }
        const float3_t dir = AAS_Normalized(s - plat.bottomPoint);
        // The waiting point is moved by up to 24 units away from the plat's middle, in x and y
        // only. For the start at the middle, dir points straight up and nothing moves.
        const float3_t start{{s[0] + 24.0f * dir[0], s[1] + 24.0f * dir[1], s[2]}};
        if (insideBox(start, plat.origin + mins, plat.origin + maxs)) {
            continue;
        }
        aas_reach_link_t* link = AAS_AllocReachLink();
        if (link == nullptr) {
            continue;
        }
        // A height of 128 at speed 200 gives 64, to which rs_startelevator is added. A negative
        // speed gives 0 instead of a negative time.
        const float time = plat.speed > 0.0f ? plat.height * 100.0f / plat.speed : 0.0f;
        // The face field carries the model number and the edge field the height, not a face and an
        // edge.
        link->reach = {exitArea,
                       plat.model,
                       AAS_TruncateToInt(plat.height),
                       start,
                       e,
                       TRAVELKIND_ELEVATOR | plat.teamBits,
                       AAS_TravelTime(time + aassettings.rs_startelevator),
                       0};
        AAS_AddReachLink(bottomArea, link);
        linked = true;
    }
    return linked;
}

// Reads one func_plat, works out its two positions and then tries nine starts, eight around the
// plat and one at its middle, looking from each for exits at the top. A plat without a usable
// model is reported and skipped.
void buildElevator(std::int32_t ent) {
    bool present = false;
    elevator_t plat;
    plat.model = AAS_EntityModelNumber(ent, &present);
    if (!present) {
        BotLib_Print(BLPRINT_ERROR, "func_plat without model\n");
        return;
    }
    if (plat.model <= 0) {
        BotLib_Print(BLPRINT_ERROR, "func_plat with invalid model number\n");
        return;
    }
    plat.teamBits = AAS_EntityTeamBits(ent);
    float3_t mins{}, maxs{}, modelOrigin{};
    AAS_ModelBounds(plat.model, VEC3_ZERO, mins, maxs, modelOrigin);
    AAS_BspEntityKeyVector(ent, "origin", &plat.origin);
    float lip = 0.0f;
    AAS_BspEntityKeyFloat(ent, "lip", &lip);
    // A zero counts as not given for lip, height and speed. With a model 136 high and the lip of
    // 8, the height becomes 128.
    if (lip == 0.0f) {
        lip = 8.0f;
    }
    AAS_BspEntityKeyFloat(ent, "height", &plat.height);
    if (plat.height == 0.0f) {
        plat.height = maxs[2] - mins[2] - lip;
    }
    AAS_BspEntityKeyFloat(ent, "speed", &plat.speed);
    if (plat.speed == 0.0f) {
        plat.speed = 200.0f;
    }
    const float3_t top = plat.origin;
    const float3_t bottom = AAS_Raised(plat.origin, -plat.height);
    const float3_t middle = (mins + maxs) * 0.5f;
    plat.bottomPoint = bottom + middle;
    // The z from the sum above is replaced. With maxs[2] at 136 and a height of 128, bottomPoint
    // ends up at 10 and topPoint at 138.
    plat.bottomPoint[2] = maxs[2] - (top[2] - bottom[2]) + 2.0f;
    plat.topPoint = bottom + middle;
    plat.topPoint[2] = maxs[2] + 2.0f;

    // The box is grown by 1 so that the offsets lie just outside the plat. The start offsets are
    // taken here, before the passes below grow the box further.
    float3_t boxMins = mins - float3_t{{1.0f, 1.0f, 1.0f}};
    float3_t boxMaxs = maxs + float3_t{{1.0f, 1.0f, 1.0f}};
    float startOffsets[8][2];
    boxOffsets(boxMins, boxMaxs, startOffsets);
    for (std::int32_t t = 0; t < 9; ++t) {
        float3_t s{};
        std::int32_t bottomArea = 0;
        if (t < 8) {
            s = {{plat.origin[0] + startOffsets[t][0], plat.origin[1] + startOffsets[t][1],
                  plat.bottomPoint[2] + 16.0f}};
            bottomArea = groundedAreaAbove(s);
        } else {
            const float3_t above = AAS_Raised(plat.topPoint, 24.0f);
            bottomArea = AAS_PointAreaNum(&above);
            s = AAS_Raised(plat.bottomPoint, 24.0f);
        }
        if (bottomArea == 0) {
            continue;
        }
        // Growing outwards and stopping at the first pass with a link prefers exits close to the
        // plat. The first start tries boxes grown by 5, 9 and 13 units in all.
        for (std::int32_t pass = 0; pass < 3; ++pass) {
            boxMins -= float3_t{{4.0f, 4.0f, 4.0f}};
            boxMaxs += float3_t{{4.0f, 4.0f, 4.0f}};
            if (elevatorExits(plat, bottomArea, s, boxMins, boxMaxs)) {
                break;
            }
        }
    }
}

} // namespace

// Jump pads, teleporters and elevators share this. A bot_notteam of 1 or 2 gives the bit that is
// or-ed into a travel kind; other values give 0 and leave the link unmarked.
std::int32_t AAS_EntityTeamBits(std::int32_t ent) {
    std::int32_t team = 0;
    AAS_BspEntityKeyInt(ent, "bot_notteam", &team);
    return team == 1 ? TRAVELBIT_NOTTEAM1 : team == 2 ? TRAVELBIT_NOTTEAM2 : 0;
}

// Turns "*12" into 12. A missing, empty or one-character key gives 0, and so does one without a
// number; present tells just whether the key was found, which lets buildElevator report the two
// failures apart.
std::int32_t AAS_EntityModelNumber(std::int32_t ent, bool* present) {
    keyText_t model;
    const bool found = AAS_BspEntityKeyString(ent, "model", model, sizeof(model)) != 0;
    if (present != nullptr) {
        *present = found;
    }
    // the number starts after the '*'; an empty or one-character key has none
    if (!found || model[0] == '\0' || model[1] == '\0') {
        return 0;
    }
    return static_cast<std::int32_t>(std::strtol(model + 1, nullptr, 10));
}

// A trigger goes through three steps: its target name, the landing at that destination, and links
// from the teleporter areas its box touches. One that fails either of the first two is skipped and
// the search goes on with the next entity.
void AAS_BuildTeleporterReach() {
    for (std::int32_t ent = AAS_BspEntityAfter(0); ent != 0; ent = AAS_BspEntityAfter(ent)) {
        keyText_t target;
        float3_t mins{}, maxs{}, origin{};
        if (!teleporterTarget(ent, target, mins, maxs, origin)) {
            continue;
        }
        float3_t dest{};
        std::int32_t destArea = 0;
        if (!teleporterLanding(target, dest, destArea)) {
            continue;
        }
        const float3_t absmins = mins + origin;
        const float3_t absmaxs = maxs + origin;
        const float3_t centre = (absmins + absmaxs) * 0.5f;
        aas_area_link_t* areas = AAS_LinkEntityForPresence(absmins, absmaxs, -1, PRESENCEKIND_CROUCH);
        if (areas == nullptr) {
            BotLib_Print(BLPRINT_MESSAGE, "trigger_multiple not in any area\n");
        }
        const std::int32_t teamBits = AAS_EntityTeamBits(ent);
        for (const aas_area_link_t* link = areas; link != nullptr && destArea != 0; link = link->next_area) {
            if ((settingsOf(link->areanum).contents & AREABIT_TELEPORTER) == 0) {
                continue;
            }
            aas_reach_link_t* reach = AAS_AllocReachLink();
            // A break, not a return, so that the area list is still released below.
            if (reach == nullptr) {
                break;
            }
            reach->reach = {
                destArea, 0, 0, centre, dest, TRAVELKIND_TELEPORT | teamBits, AAS_TravelTime(aassettings.rs_teleport),
                0};
            AAS_AddReachLink(link->areanum, reach);
        }
        AAS_ReleaseAreaLinks(areas);
    }
}

void AAS_BuildElevatorReach() {
    for (std::int32_t ent = AAS_BspEntityAfter(0); ent != 0; ent = AAS_BspEntityAfter(ent)) {
        if (classIs(ent, "func_plat")) {
            buildElevator(ent);
        }
    }
}
