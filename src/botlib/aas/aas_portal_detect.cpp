// Finding portal candidates: a grounded area and the lower areas around it (a doorway whose crouch-only
// or air areas hang off a standing area) that separate exactly two sides, each joined in itself.
#include "botlib/aas/aas_portal_detect.h"

#include <cstdlib>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib_local.h"

namespace {

// Decides whether an area and the more restricted areas around it form a portal, and marks them if
// so. The group is collected first, then its outward faces are sorted onto two planes, and both
// resulting sides are tested for being joined. These steps pass their results through one shared
// set of lists, so they must run in that order and for one candidate at a time. The world is
// changed only after the last test has passed.
constexpr std::int32_t MAX_PORTALAREAS = 1024;

// The working lists of one candidate, in fixed arrays.
struct portalGroup_t {
    std::int32_t areas[MAX_PORTALAREAS];
    std::int32_t numareas;
    std::int32_t frontfaces[MAX_PORTALAREAS];
    std::int32_t numfrontfaces;
    std::int32_t backfaces[MAX_PORTALAREAS];
    std::int32_t numbackfaces;
    std::int32_t frontareas[MAX_PORTALAREAS];
    std::int32_t numfrontareas;
    std::int32_t backareas[MAX_PORTALAREAS];
    std::int32_t numbackareas;
    std::int32_t frontcount[MAX_PORTALAREAS]; // per group area
    std::int32_t backcount[MAX_PORTALAREAS];
};

// Static and overwritten by the next candidate; nothing in it outlives a detection.
portalGroup_t group;

bool contains(const std::int32_t* list, std::int32_t count, std::int32_t value) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (list[i] == value) {
            return true;
        }
    }
    return false;
}

// Walks the non-solid faces of an area: visit(face entry, area behind).
template <class Visit>
void forEachOpenFace(std::int32_t areanum, Visit visit) {
    const aas_area_t& area = aasworld.areas[areanum];
    for (std::int32_t i = 0; i < area.numfaces; ++i) {
        const std::int32_t entry = aasworld.faceindex[area.firstface + i];
        const aas_face_t& face = AAS_FaceRecord(entry);
        if ((face.faceflags & FACEFLAG_SOLID) == 0) {
            // The area behind may be 0, so a visitor has to check it before reading its settings.
            visit(entry, AAS_AreaBehindFace(face, areanum));
        }
    }
}

// Bits 4 within 6 qualify; 6 within 6 does not, and neither does 2 within 4.
bool strictSubset(std::int32_t lesser, std::int32_t greater) {
    return (lesser & greater) == lesser && lesser != greater;
}

// The start and, depth first in face order, every neighbour whose presence kinds are a strict subset of the
// area it was found from.
bool AAS_CollectLesserPresenceAreas(std::int32_t start) {
    // As large as the group list, which is enough because an area is entered at most once.
    static aas_flood_frame_t stack[MAX_PORTALAREAS];
    group.numareas = 0;
    group.areas[group.numareas++] = start;
    return AAS_FloodThroughFaces(start, stack, [](const aas_face_t& face, std::int32_t from, std::int32_t other) {
        // Presence is compared with the area just left, not with the start, so kinds can only
        // shrink along a path. The list lookup keeps an area reached by two routes from being
        // added twice.
        if ((face.faceflags & FACEFLAG_SOLID) != 0 || other <= 0 || contains(group.areas, group.numareas, other) ||
            !strictSubset(aasworld.areasettings[other].presencetype, aasworld.areasettings[from].presencetype)) {
            return aas_flood_step_t::Pass;
        }
        if (group.numareas >= MAX_PORTALAREAS) {
            AAS_Fatal("MAX_PORTALAREAS\n");
            return aas_flood_step_t::Stop;
        }
        group.areas[group.numareas++] = other;
        return aas_flood_step_t::Enter;
    });
}

// Sorts the faces leading out of the group onto two planes; false for a third plane, a portal behind a face
// or lists that overflow.
bool sortOutsideFaces() {
    group.numfrontfaces = group.numbackfaces = group.numfrontareas = group.numbackareas = 0;
    std::int32_t frontplane = -1;
    std::int32_t backplane = -1;
    bool ok = true;
    for (std::int32_t g = 0; g < group.numareas && ok; ++g) {
        group.frontcount[g] = group.backcount[g] = 0;
        forEachOpenFace(group.areas[g], [&](std::int32_t entry, std::int32_t behind) {
            // A face between two areas of the group is internal and says nothing about the sides.
            if (!ok || contains(group.areas, group.numareas, behind)) {
                return;
            }
            // An area that already is a portal next to the group rules it out, so a new portal
            // never borders an existing one.
            if (behind > 0 && (aasworld.areasettings[behind].contents & AREABIT_CLUSTERPORTAL) != 0) {
                ok = false;
                return;
            }
            // Opposite planes are stored as neighbouring numbers, so clearing the lowest bit makes
            // both facings equal: 6 and 7 both give 6. The first plane met becomes the front and
            // the next different one the back.
            const std::int32_t plane = AAS_FaceRecord(entry).planenum & ~1;
            if (frontplane < 0) {
                frontplane = plane;
            } else if (plane != frontplane && backplane < 0) {
                backplane = plane;
            }
            const bool front = plane == frontplane;
            if (!front && plane != backplane) {
                ok = false;
                return;
            }
            std::int32_t* faces = front ? group.frontfaces : group.backfaces;
            std::int32_t& numfaces = front ? group.numfrontfaces : group.numbackfaces;
            std::int32_t* areas = front ? group.frontareas : group.backareas;
            std::int32_t& numareas = front ? group.numfrontareas : group.numbackareas;
            // Checking the face list is enough for both lists, since a face adds at most one area.
            if (numfaces >= MAX_PORTALAREAS) {
                ok = false;
                return;
            }
            // Stored without the sign so that the edge test can index the faces directly.
            faces[numfaces++] = std::abs(entry);
            if (!contains(areas, numareas, behind)) {
                areas[numareas++] = behind;
            }
            // Counted per group area because the caller wants every one of them to touch both
            // planes, not just the group as a whole.
            ++(front ? group.frontcount : group.backcount)[g];
        });
    }
    return ok;
}

// True when every area of the list is joined to the first through open faces between areas of the list.
bool AAS_MarkConnectedGroupAreas(const std::int32_t* areas, std::int32_t count) {
    // An empty side is refused here: a group with openings on one plane only separates nothing.
    if (count <= 1) {
        return count == 1;
    }
    bool reached[MAX_PORTALAREAS] = {};
    std::int32_t stack[MAX_PORTALAREAS];
    std::int32_t depth = 0;
    reached[0] = true;
    // The stack holds positions in the list, not area numbers. A position is pushed once, when
    // first reached, so the depth stays within count.
    stack[depth++] = 0;
    std::int32_t found = 1;
    while (depth > 0) {
        const std::int32_t at = stack[--depth];
        forEachOpenFace(areas[at], [&](std::int32_t, std::int32_t behind) {
            for (std::int32_t i = 0; i < count; ++i) {
                // Only areas of the list carry the walk on. Two areas joined just through the
                // group, or through some area further away, count as separate.
                if (!reached[i] && areas[i] == behind) {
                    reached[i] = true;
                    stack[depth++] = i;
                    ++found;
                }
            }
        });
    }
    return found == count;
}

// Compares front faces with back faces edge by edge. A common edge means the two planes meet at
// the group instead of lying apart with the group between them.
bool facesShareAnEdge() {
    for (std::int32_t f = 0; f < group.numfrontfaces; ++f) {
        const aas_face_t& front = aasworld.faces[group.frontfaces[f]];
        for (std::int32_t b = 0; b < group.numbackfaces; ++b) {
            const aas_face_t& back = aasworld.faces[group.backfaces[b]];
            for (std::int32_t i = 0; i < front.numedges; ++i) {
                if (AAS_FaceHasEdge(back, AAS_FaceEdge(front, i))) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

// Rejects areas that are not grounded or already are portals, then runs the steps on the shared
// lists.
std::int32_t AAS_DetectPortalGroup(std::int32_t areanum) {
    const aas_area_settings_t& settings = aasworld.areasettings[areanum];
    if ((settings.contents & AREABIT_CLUSTERPORTAL) != 0 || (settings.areaflags & AREAFLAG_GROUNDED) == 0) {
        return 0;
    }
    AAS_CollectLesserPresenceAreas(areanum);
    if (!sortOutsideFaces()) {
        return 0;
    }
    // An area of the group that reaches only one of the planes would not lie across the opening.
    for (std::int32_t g = 0; g < group.numareas; ++g) {
        if (group.frontcount[g] == 0 || group.backcount[g] == 0) {
            return 0;
        }
    }
    if (!AAS_MarkConnectedGroupAreas(group.frontareas, group.numfrontareas) ||
        !AAS_MarkConnectedGroupAreas(group.backareas, group.numbackareas) || facesShareAnEdge()) {
        return 0;
    }
    for (std::int32_t g = 0; g < group.numareas; ++g) {
        // Once set, the portal bit makes a later call for any of these areas return 0 and blocks
        // candidates next to them.
        aasworld.areasettings[group.areas[g]].contents |= AREABIT_CLUSTERPORTAL | AREABIT_FOUNDPORTAL;
        BotLog_Write("possible portal: %d\r\n", group.areas[g]);
    }
    return group.numareas;
}
