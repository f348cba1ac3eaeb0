// Building the collision of a curved patch: refine the control grid until it follows the curve within 16 units,
// then make facets of its squares with border planes at their edges and bevels at their corners.
#include "world/patch_collide.h"

#include "world/winding.h"

#include "core/common/common.h"
#include "core/memory/zone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace {
constexpr float POINT_EPSILON = 0.1f;
constexpr float WRAP_POINT_EPSILON = 0.1f;
constexpr float PLANE_TRI_EPSILON = 0.1f;
constexpr float NORMAL_EPSILON = 0.0001f;
constexpr float DIST_EPSILON = 0.02f;
constexpr float SUBDIVIDE_DISTANCE = 16.0f;

// Only the first width columns and height rows are live; cells beyond them can hold leftovers.
// wrapWidth is 1 when the first and last columns meet, which makes the squares at the two ends
// neighbours in buildFacets; wrapHeight says the same of the rows.
struct cmPatchGrid_t {
    int width;
    int height;
    int wrapWidth;
    int wrapHeight;
    float3_t points[MAX_GRID_SIZE][MAX_GRID_SIZE]; // [column][row]
};

// The pool's planes bucketed by their unit normal, so that a search tries only the planes whose normal is close
// enough to match, in pool order. Planes with a non-finite normal or distance are left out: every comparison
// with them fails, so they never match. The few whose normal is finite but not of unit length (a cross
// product that overflowed) are tried by every search.
struct PlaneIndex {
    static constexpr int CELLS = 16; // per axis, over normal components -1..1
    int head[CELLS * CELLS * CELLS];
    int tail[CELLS * CELLS * CELLS];
    int next[MAX_PATCH_PLANES];
    int finite[MAX_PATCH_PLANES]; // the finite planes in pool order
    int numFinite;
    int odd[MAX_PATCH_PLANES]; // the finite planes whose normal is not a unit vector, in pool order
    int numOdd;
};

// The working state for one patch. A plane's number is its index in planes and stays fixed once
// given, so squares and facets refer to planes by number, and equal numbers mean a shared plane.
struct PatchBuild {
    cmPatchPlane_t planes[MAX_PATCH_PLANES];
    int numPlanes = 0;
    PlaneIndex index;
    std::int64_t* mapTests = nullptr; // the map's running count of plane comparisons
};

// The count runs on from patch to patch through mapTests, so the limit bounds the searching for a
// whole map and not for one patch.
void chargePlaneTests(PatchBuild& build, std::int64_t tests) {
    *build.mapTests += tests;
    if (*build.mapTests > MAX_MAP_PATCH_PLANE_TESTS) {
        Com_RaiseError(ERRLVL_DROP, "CM_GeneratePatchFacets: the map's patches are too costly to build");
    }
}

float3_t cross(const float3_t& a, const float3_t& b) {
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}

float length(const float3_t& v) {
    return std::sqrt(Vec3_Dot(v, v));
}

// Returns the length before scaling, which callers use to spot degenerate input. A zero vector
// stays as it is. If the squares overflow to infinity, the factor becomes 0 and finite components
// turn into a zero normal, which the index then files among its odd planes.
float normalize(float3_t& v) {
    const float l = length(v);
    if (l > 0) {
        v = v * (1.0f / l);
    }
    return l;
}

bool samePoint(const float3_t& a, const float3_t& b, float epsilon) {
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(a[k] - b[k]) > epsilon) {
            return false;
        }
    }
    return true;
}

std::int32_t signbitsOf(const float3_t& n) {
    return CM_SignbitsForNormal(n);
}

// ---- Refining the grid ----

void setWrapWidth(cmPatchGrid_t& grid) {
    for (int j = 0; j < grid.height; ++j) {
        if (!samePoint(grid.points[0][j], grid.points[grid.width - 1][j], WRAP_POINT_EPSILON)) {
            grid.wrapWidth = 0;
            return;
        }
    }
    grid.wrapWidth = 1;
}

// Compares the curve's midpoint, (a + 2b + c) / 4, with the chord's, (a + c) / 2. For a = (0, 0,
// 0), b = (64, 0, 64) and c = (128, 0, 0) these are (64, 0, 32) and (64, 0, 0), 32 apart, so the
// segment is split. Its first half has b = (32, 0, 32) and c = (64, 0, 32), a gap of only 8, and
// is left alone.
bool needsSubdivision(const float3_t& a, const float3_t& b, const float3_t& c) {
    const float3_t curve = ((a + b) * 0.5f + (b + c) * 0.5f) * 0.5f;
    const float3_t straight = (a + c) * 0.5f;
    const float3_t d = curve - straight;
    return Vec3_Dot(d, d) >= SUBDIVIDE_DISTANCE * SUBDIVIDE_DISTANCE;
}

void removeColumn(cmPatchGrid_t& grid, int column) {
    for (int j = 0; j < grid.height; ++j) {
        for (int k = column; k < grid.width - 1; ++k) {
            grid.points[k][j] = grid.points[k + 1][j];
        }
    }
    --grid.width;
}

// Columns i, i + 1 and i + 2 form one quadratic segment: the outer two lie on the curve and the
// middle one only pulls at it. A segment that is flat enough in every row, or has no room to
// split, loses its middle column and becomes a chord, and i moves on. After a split i stays, so
// the new first half is tested in turn.
void subdivideColumns(cmPatchGrid_t& grid) {
    for (int i = 0; i < grid.width - 2;) {
        bool needed = false;
        for (int j = 0; j < grid.height && !needed; ++j) {
            needed = needsSubdivision(grid.points[i][j], grid.points[i + 1][j], grid.points[i + 2][j]);
        }
        if (!needed) {
            removeColumn(grid, i + 1); // columns i and i + 1 are now both on the curve
            ++i;
            continue;
        }
        // The grid has no room past MAX_GRID_SIZE columns: stop refining there and keep the control column.
        if (grid.width + 2 > MAX_GRID_SIZE) {
            removeColumn(grid, i + 1);
            ++i;
            continue;
        }
        for (int j = 0; j < grid.height; ++j) {
            const float3_t a = grid.points[i][j], b = grid.points[i + 1][j], c = grid.points[i + 2][j];
            // Works from the right end leftward, so no column is overwritten before it has moved;
            // the old column i + 2 ends up at i + 4. The width grows only after the last row,
            // because each row's shift starts from the old width.
            for (int k = grid.width - 1; k > i + 1; --k) {
                grid.points[k + 2][j] = grid.points[k][j];
            }
            const float3_t ab = (a + b) * 0.5f, bc = (b + c) * 0.5f;
            grid.points[i + 1][j] = ab;
            grid.points[i + 3][j] = bc;
            grid.points[i + 2][j] = (ab + bc) * 0.5f;
        }
        grid.width += 2;
    }
}

// After a removal i stays, so the next column is measured against the same kept one. If all
// columns coincide a single one remains, and buildFacets then finds no squares.
void removeDuplicateColumns(cmPatchGrid_t& grid) {
    for (int i = 0; i < grid.width - 1;) {
        bool same = true;
        for (int j = 0; j < grid.height && same; ++j) {
            same = samePoint(grid.points[i][j], grid.points[i + 1][j], POINT_EPSILON);
        }
        if (same) {
            removeColumn(grid, i + 1);
        } else {
            ++i;
        }
    }
}

void transpose(cmPatchGrid_t& grid) {
    // Swapping over the full n by n square moves every live cell of a grid that is not square,
    // along with some unused ones. The wrap flags swap too, which carries the first pass's
    // wrapWidth into wrapHeight.
    const int n = std::max(grid.width, grid.height);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            std::swap(grid.points[i][j], grid.points[j][i]);
        }
    }
    std::swap(grid.width, grid.height);
    std::swap(grid.wrapWidth, grid.wrapHeight);
}

// ---- Planes ----

int indexCell(double component) {
    // Cells are 0.125 wide: -1 falls in cell 0 and 0 in cell 8, while 1 would give 16 and is
    // clamped to 15. The clamp also lets a search box reach past either end.
    const int c = static_cast<int>(std::floor((component + 1) * 0.5 * PlaneIndex::CELLS));
    return std::clamp(c, 0, PlaneIndex::CELLS - 1);
}

bool isFinite(const float3_t& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Only the heads and counters need a reset. addPlane writes a plane's next and a cell's tail
// before anything reads them, and a head of -1 marks an empty cell.
void clearPlanes(PatchBuild& build) {
    build.numPlanes = 0;
    std::fill(std::begin(build.index.head), std::end(build.index.head), -1);
    build.index.numFinite = 0;
    build.index.numOdd = 0;
}

// Appends without looking for an equal plane; the find functions search first. A plane left out of
// the index still gets a number and can serve as a surface or border, but no later search returns
// it.
int addPlane(PatchBuild& build, const float3_t& normal, float dist) {
    if (build.numPlanes == MAX_PATCH_PLANES) {
        Com_RaiseError(ERRLVL_DROP, "MAX_PATCH_PLANES");
    }
    const int n = build.numPlanes++;
    build.planes[n] = {normal, dist, signbitsOf(normal)};
    PlaneIndex& index = build.index;
    if (!isFinite(normal) || !std::isfinite(dist)) {
        return n;
    }
    index.finite[index.numFinite++] = n;
    if (std::fabs(Vec3_Dot(normal, normal) - 1) > 1e-5f) {
        index.odd[index.numOdd++] = n;
        return n;
    }
    const int cell = (((indexCell(normal[0]) * PlaneIndex::CELLS) + indexCell(normal[1])) * PlaneIndex::CELLS) +
                     indexCell(normal[2]);
    index.next[n] = -1;
    if (index.head[cell] == -1) {
        index.head[cell] = n;
    } else {
        // Numbers only grow, so appending at the tail keeps each chain ascending, which firstInBox
        // relies on to stop early.
        index.next[index.tail[cell]] = n;
    }
    index.tail[cell] = n;
    return n;
}

// The first pool plane (lowest number) that passes `matches`, among those whose unit normal lies within `radius`
// of `centre` on every axis and those whose normal is no unit vector; -1 when none does.
template <typename Match>
int firstInBox(PatchBuild& build, const double (&centre)[3], double radius, const Match& matches) {
    std::int64_t tests = 0;
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        // For the centre (0, 0, 1) and a radius of 0.0002, x and y each cover cells 7 and 8 and z
        // covers only 15, so four of the 4096 cells are visited.
        lo[k] = indexCell(centre[k] - radius);
        hi[k] = indexCell(centre[k] + radius);
    }
    int best = -1;
    // This list ascends, so its first hit is its lowest. That hit then caps the walks below: a
    // chain is left as soon as its numbers reach best.
    for (int k = 0; k < build.index.numOdd; ++k) {
        ++tests;
        if (matches(build.planes[build.index.odd[k]])) {
            best = build.index.odd[k];
            break;
        }
    }
    for (int x = lo[0]; x <= hi[0]; ++x) {
        for (int y = lo[1]; y <= hi[1]; ++y) {
            for (int z = lo[2]; z <= hi[2]; ++z) {
                const int cell = (((x * PlaneIndex::CELLS) + y) * PlaneIndex::CELLS) + z;
                for (int n = build.index.head[cell]; n != -1 && (best == -1 || n < best); n = build.index.next[n]) {
                    ++tests;
                    if (matches(build.planes[n])) {
                        best = n;
                        break;
                    }
                }
            }
        }
    }
    chargePlaneTests(build, tests);
    return best;
}

// The lower of two plane numbers, -1 standing for none.
int firstOf(int a, int b) {
    return a == -1 ? b : b == -1 ? a : std::min(a, b);
}

// The first finite pool plane that passes `matches`, in pool order; -1 when none does.
template <typename Match>
int firstFinite(PatchBuild& build, const Match& matches) {
    int found = -1;
    // k steps once more after a hit, so it ends as the number of planes tried: a hit on the first
    // one leaves 1.
    int k = 0;
    for (; k < build.index.numFinite && found == -1; ++k) {
        if (matches(build.planes[build.index.finite[k]])) {
            found = build.index.finite[k];
        }
    }
    chargePlaneTests(build, k);
    return found;
}

// How far on any axis the unit normal of a pool plane may lie from the true normal of a triangle, or from its
// negation, when the triangle's three corners all lie within PLANE_TRI_EPSILON of that plane; negative when no
// useful bound holds (a sliver or a degenerate triangle), and every plane must be tried. The plane's normal
// leans out of the triangle's normal line by at most its slack across the triangle's narrowest width:
// sin(lean) <= 4 x slack / smallest altitude, where the slack includes what the float distance test can err by.
double normalRadius(const float3_t& p1, const float3_t& p2, const float3_t& p3, double (&trueNormal)[3]) {
    using d3 = std::array<double, 3>;
    const auto len = [](const d3& v) { return std::sqrt((v[0] * v[0]) + (v[1] * v[1]) + (v[2] * v[2])); };
    const d3 e1{double(p2[0]) - p1[0], double(p2[1]) - p1[1], double(p2[2]) - p1[2]};
    const d3 e2{double(p3[0]) - p1[0], double(p3[1]) - p1[1], double(p3[2]) - p1[2]};
    const d3 e3{e2[0] - e1[0], e2[1] - e1[1], e2[2] - e1[2]};
    // The same product as in findPlaneThroughPoints, but in double. Its length is twice the
    // triangle's area, so area2 / longest is the smallest altitude.
    const d3 c{(e2[1] * e1[2]) - (e2[2] * e1[1]), (e2[2] * e1[0]) - (e2[0] * e1[2]), (e2[0] * e1[1]) - (e2[1] * e1[0])};
    const double area2 = len(c);
    const double longest = std::max({len(e1), len(e2), len(e3)});
    double largest = 0;
    for (int k = 0; k < 3; ++k) {
        largest = std::max({largest, std::fabs(double(p1[k])), std::fabs(double(p2[k])), std::fabs(double(p3[k]))});
    }
    if (!(area2 > 0) || !(longest > 0)) {
        return -1;
    }
    // More than the float distance test can err by at these coordinates.
    const double rounding = 1e-6 * ((8 * largest) + 1);
    // A right triangle with legs of 64 near the origin has a smallest altitude of about 45.25,
    // which gives a tilt of about 0.0089 and a radius of about 0.0134. Once the altitude falls
    // below about 1.6, the tilt exceeds 0.25 and the caller scans the whole pool instead.
    const double tilt = ((4 * (PLANE_TRI_EPSILON + rounding)) + (1e-9 * longest)) / (area2 / longest);
    if (tilt > 0.25) {
        return -1;
    }
    for (int k = 0; k < 3; ++k) {
        trueNormal[k] = c[k] / area2;
    }
    return (1.5 * tilt) + 1e-4;
}

// The normal points to the side from which p1, p2, p3 run clockwise: (0, 0, 0), (0, 64, 0), (64,
// 64, 0) gives (0, 0, 1). A zero cross product gives no plane and returns -1. Otherwise a pool
// plane that passes close to all three points wins over the exact one, which lets nearly flat
// neighbouring triangles share a number.
int findPlaneThroughPoints(PatchBuild& build, const float3_t& p1, const float3_t& p2, const float3_t& p3) {
    float3_t normal = cross(p3 - p1, p2 - p1);
    if (normalize(normal) == 0) {
        return -1;
    }
    const float dist = Vec3_Dot(p1, normal);
    // A corner that is not finite is within no plane's reach.
    if (isFinite(p1) && isFinite(p2) && isFinite(p3)) {
        const auto matches = [&](const cmPatchPlane_t& p) {
            // A plane facing the other way is refused, so a shared number also means a shared
            // front side.
            if (Vec3_Dot(normal, p.normal) < 0) {
                return false;
            }
            const auto near = [&](const float3_t& x) {
                return std::fabs(Vec3_Dot(x, p.normal) - p.dist) <= PLANE_TRI_EPSILON;
            };
            return near(p1) && near(p2) && near(p3);
        };
        double trueNormal[3];
        const double radius = normalRadius(p1, p2, p3, trueNormal);
        int found = -1;
        if (radius < 0) {
            found = firstFinite(build, matches);
        } else {
            // Search both ways along the normal line: at huge coordinates the float normal that the match
            // compares against may not point the true normal's way.
            const double negated[3] = {-trueNormal[0], -trueNormal[1], -trueNormal[2]};
            found =
                firstOf(firstInBox(build, trueNormal, radius, matches), firstInBox(build, negated, radius, matches));
        }
        if (found != -1) {
            return found;
        }
    }
    return addPlane(build, normal, dist);
}

// flipped is written only on a match. The plane (0, 0, 1) at 64 matches (0, 0, -1) at -64 with
// flipped true: the same points, with the front on the other side.
bool planeEqual(const cmPatchPlane_t& p, const float3_t& normal, float dist, bool* flipped) {
    const auto matches = [&](const float3_t& n, float d) {
        return std::fabs(p.normal[0] - n[0]) < NORMAL_EPSILON && std::fabs(p.normal[1] - n[1]) < NORMAL_EPSILON &&
               std::fabs(p.normal[2] - n[2]) < NORMAL_EPSILON && std::fabs(p.dist - d) < DIST_EPSILON;
    };
    if (matches(normal, dist)) {
        *flipped = false;
        return true;
    }
    if (matches(-normal, -dist)) {
        *flipped = true;
        return true;
    }
    return false;
}

int findPlaneByEquation(PatchBuild& build, const float3_t& normal, float dist, bool* flipped) {
    if (isFinite(normal) && std::isfinite(dist)) {
        // A match lies within NORMAL_EPSILON of the normal or of its negation on every axis.
        const auto matches = [&](const cmPatchPlane_t& p) {
            bool unused = false;
            return planeEqual(p, normal, dist, &unused);
        };
        const double direct[3] = {normal[0], normal[1], normal[2]};
        const double negated[3] = {-direct[0], -direct[1], -direct[2]};
        const int found = firstOf(firstInBox(build, direct, 2 * NORMAL_EPSILON, matches),
                                  firstInBox(build, negated, 2 * NORMAL_EPSILON, matches));
        if (found != -1) {
            // Both searches accept either direction, so the comparison is repeated on the winner
            // to learn which one it was.
            planeEqual(build.planes[found], normal, dist, flipped);
            return found;
        }
    }
    *flipped = false;
    return addPlane(build, normal, dist);
}

// The plane of a square's border k (0 top, 1 right, 2 bottom, 3 left, 4 and 5 the diagonal out of triangle 0
// and 1), standing upright on the square's surface.
int edgePlaneNum(PatchBuild& build, const cmPatchGrid_t& grid, const int (&gridPlanes)[2], int i, int j, int k) {
    // The edge's ends, which of the square's two planes stands it up, and whether its plane faces the other way.
    struct Edge {
        const float3_t* p1;
        const float3_t* p2;
        int t;
        bool reversed;
    };
    // The ends are ordered so that each plane faces away from its triangle. Take (0, 0, 0), (0,
    // 64, 0), (64, 64, 0) and (64, 0, 0) as the corners [i][j], [i + 1][j], [i + 1][j + 1] and
    // [i][j + 1]: edge 0 gets the normal (-1, 0, 0), while the square lies at x >= 0. Edges 2 and
    // 3 need their ends swapped for this.
    const Edge edge = [&]() -> Edge {
        switch (k) {
        case 0: return {&grid.points[i][j], &grid.points[i + 1][j], 0, false};
        case 1: return {&grid.points[i + 1][j], &grid.points[i + 1][j + 1], 0, false};
        case 2: return {&grid.points[i][j + 1], &grid.points[i + 1][j + 1], 1, true};
        case 3: return {&grid.points[i][j], &grid.points[i][j + 1], 1, true};
        case 4: return {&grid.points[i + 1][j + 1], &grid.points[i][j], 0, false};
        default: return {&grid.points[i][j], &grid.points[i + 1][j + 1], 1, false};
        }
    }();
    const float3_t* p1 = edge.p1;
    const float3_t* p2 = edge.p2;
    const int t = edge.t;
    const bool reversed = edge.reversed;
    // A degenerate triangle has no plane of its own, so the other triangle's stands in. The third
    // point, 4 units along that plane's normal, is what makes the new plane perpendicular to the
    // surface.
    int plane = gridPlanes[t] != -1 ? gridPlanes[t] : gridPlanes[t ^ 1];
    if (plane == -1) {
        Com_Print("WARNING: CM_GridPlane unresolvable\n");
        return -1;
    }
    const float3_t up = *p1 + build.planes[plane].normal * 4.0f;
    return reversed ? findPlaneThroughPoints(build, *p2, *p1, up) : findPlaneThroughPoints(build, *p1, *p2, up);
}

// ---- Facets ----

void setBorderInward(const PatchBuild& build, cmFacet_t& facet, const cmPatchGrid_t& grid, int i, int j, int which) {
    if (which < -1 || which > 1) {
        Com_RaiseError(ERRLVL_FATAL, "CM_SetBorderInward: bad parameter");
    }
    // The whole square, or one of its two triangles.
    const int numPoints = which == -1 ? 4 : 3;
    float3_t points[4];
    if (which == -1) {
        points[0] = grid.points[i][j], points[1] = grid.points[i + 1][j];
        points[2] = grid.points[i + 1][j + 1], points[3] = grid.points[i][j + 1];
    } else if (which == 0) {
        points[0] = grid.points[i][j], points[1] = grid.points[i + 1][j], points[2] = grid.points[i + 1][j + 1];
    } else {
        points[0] = grid.points[i + 1][j + 1], points[1] = grid.points[i][j + 1], points[2] = grid.points[i][j];
    }
    // Records on which side of each border the facet lies: 1 when its corners are in front of the
    // plane, 0 when they are behind. Corners within POINT_EPSILON count for neither side. If none
    // counts, the border becomes -1, which makes facetWinding yield nothing and validateFacet
    // reject the facet.
    for (int k = 0; k < facet.numBorders; ++k) {
        if (facet.borderPlanes[k] == -1) {
            continue;
        }
        const cmPatchPlane_t& plane = build.planes[facet.borderPlanes[k]];
        int front = 0, back = 0;
        for (int l = 0; l < numPoints; ++l) {
            const float d = Vec3_Dot(points[l], plane.normal) - plane.dist;
            if (d > POINT_EPSILON) {
                ++front;
            }
            if (d < -POINT_EPSILON) {
                ++back;
            }
        }
        if (front && !back) {
            facet.borderInward[k] = 1;
        } else if (back && !front) {
            facet.borderInward[k] = 0;
        } else if (!front && !back) {
            facet.borderPlanes[k] = -1; // a flat side
        } else {
            Com_DevPrint("WARNING: CM_SetBorderInward: mixed plane sides\n");
            facet.borderInward[k] = 0;
            if (!patchDebugBlock.set) {
                patchDebugBlock.set = true;
                patchDebugBlock.points[0] = grid.points[i][j];
                patchDebugBlock.points[1] = grid.points[i + 1][j];
                patchDebugBlock.points[2] = grid.points[i + 1][j + 1];
                patchDebugBlock.points[3] = grid.points[i][j + 1];
            }
        }
    }
}

// Owns a winding, so that a drop in the middle of a patch build frees it.
struct OwnedWinding {
    winding_t* w = nullptr;
    OwnedWinding() = default;
    explicit OwnedWinding(winding_t* owned) : w(owned) {}
    OwnedWinding(const OwnedWinding&) = delete;
    OwnedWinding& operator=(const OwnedWinding&) = delete;
    ~OwnedWinding() {
        if (w != nullptr) {
            FreeWinding(w);
        }
    }
};

// The facet's polygon: the surface plane's square clipped by the borders (skipping one plane, or none: -1).
void facetWinding(const PatchBuild& build, const cmFacet_t& facet, int skipPlane, OwnedWinding& out) {
    const cmPatchPlane_t& surface = build.planes[facet.surfacePlane];
    // out must arrive empty, because this assignment would lose a winding it already held. The
    // borders then cut the polygon one after another, each keeping the side that borderInward
    // names, and out.w ends null when nothing is left.
    out.w = BaseWindingForPlane(surface.normal, surface.dist);
    for (int k = 0; k < facet.numBorders && out.w; ++k) {
        if (facet.borderPlanes[k] == -1) {
            FreeWinding(out.w);
            out.w = nullptr;
            return;
        }
        if (facet.borderPlanes[k] == skipPlane) {
            continue;
        }
        const cmPatchPlane_t& p = build.planes[facet.borderPlanes[k]];
        const bool in = facet.borderInward[k];
        ClipWinding(&out.w, in ? p.normal : -p.normal, in ? p.dist : -p.dist, POINT_EPSILON);
    }
}

// Turns down a facet that has no surface plane or a missing border, that clips away to nothing, or
// whose polygon is too wide or wholly outside the map bounds on some axis. It must run before
// addFacetBevels, which looks up the border planes without testing for -1.
bool validateFacet(const PatchBuild& build, const cmFacet_t& facet) {
    if (facet.surfacePlane == -1) {
        return false;
    }
    OwnedWinding w;
    // -2 equals no plane number, so every border takes part in the clipping.
    facetWinding(build, facet, -2, w);
    if (w.w == nullptr) {
        return false;
    }
    float3_t mins, maxs;
    WindingExtents(w.w, &mins, &maxs);
    for (int k = 0; k < 3; ++k) {
        if (maxs[k] - mins[k] > MAX_MAP_BOUNDS || mins[k] >= MAX_MAP_BOUNDS || maxs[k] <= -MAX_MAP_BOUNDS) {
            return false;
        }
    }
    return true;
}

// Fills the slot after the last border but leaves numBorders to the caller. That lets
// addEdgeBevels still drop a bevel: the next append overwrites the slot.
bool appendBorder(cmFacet_t& facet, int plane, bool inward) {
    if (facet.numBorders >= MAX_FACET_BORDERS) {
        Com_Print("ERROR: too many bevels\n");
        return false;
    }
    facet.borderPlanes[facet.numBorders] = plane;
    facet.borderInward[facet.numBorders] = inward ? 1 : 0;
    facet.borderNoAdjust[facet.numBorders] = 0;
    return true;
}

bool isBorder(const cmFacet_t& facet, int plane) {
    for (int k = 0; k < facet.numBorders; ++k) {
        if (facet.borderPlanes[k] == plane) {
            return true;
        }
    }
    return false;
}

void addAxialBevels(PatchBuild& build, cmFacet_t& facet, const winding_t* w) {
    float3_t mins, maxs;
    WindingExtents(w, &mins, &maxs);
    for (int axis = 0; axis < 3; ++axis) {
        for (int dir = -1; dir <= 1; dir += 2) {
            float3_t normal{};
            normal[axis] = static_cast<float>(dir);
            // Each bevel is an outward side of the polygon's bounding box. With a smallest x of 16
            // the equation is (-1, 0, 0) at -16. If the pool holds (1, 0, 0) at 16, that plane is
            // used with flipped true, which becomes borderInward 1 because the facet lies in front
            // of it.
            const float dist = dir == 1 ? maxs[axis] : -mins[axis];
            bool flipped = false;
            if (planeEqual(build.planes[facet.surfacePlane], normal, dist, &flipped)) {
                continue;
            }
            bool existing = false;
            for (int k = 0; k < facet.numBorders && !existing; ++k) {
                existing = planeEqual(build.planes[facet.borderPlanes[k]], normal, dist, &flipped);
            }
            if (existing) {
                continue;
            }
            const int plane = findPlaneByEquation(build, normal, dist, &flipped);
            if (appendBorder(facet, plane, flipped)) {
                ++facet.numBorders;
            }
        }
    }
}

void addEdgeBevels(PatchBuild& build, cmFacet_t& facet, const winding_t* w) {
    for (int j = 0; j < w->numPoints; ++j) {
        const int next = (j + 1) % w->numPoints;
        float3_t vec = w->p[j] - w->p[next];
        if (normalize(vec) < 0.5f) {
            continue;
        }
        // Snaps a nearly axial direction onto the exact axis, so that the equality test after the
        // loop can recognise it.
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(vec[k] - 1) < NORMAL_EPSILON || std::fabs(vec[k] + 1) < NORMAL_EPSILON) {
                const float unit = vec[k] > 0 ? 1.0f : -1.0f;
                vec = {};
                vec[k] = unit;
                break;
            }
        }
        if (std::fabs(vec[0]) == 1 || std::fabs(vec[1]) == 1 || std::fabs(vec[2]) == 1) {
            continue; // axial edges have their bevels already
        }
        for (int axis = 0; axis < 3; ++axis) {
            for (int dir = -1; dir <= 1; dir += 2) {
                float3_t unitAxis{};
                unitAxis[axis] = static_cast<float>(dir);
                float3_t normal = cross(vec, unitAxis);
                // Both vectors have unit length, so the length of their product is the sine of the
                // angle between them. Below 0.5 the edge runs within 30 degrees of the axis, and
                // no bevel is made from the pair.
                if (normalize(normal) < 0.5f) {
                    continue;
                }
                // The candidate plane passes through the edge and is kept only if no corner lies
                // more than POINT_EPSILON in front of it, so it bounds the polygon and does not
                // cut it. Trying both values of dir offers both of the opposite normals to this
                // test.
                const float dist = Vec3_Dot(w->p[j], normal);
                bool outside = false;
                for (int l = 0; l < w->numPoints && !outside; ++l) {
                    outside = Vec3_Dot(w->p[l], normal) - dist > POINT_EPSILON;
                }
                if (outside) {
                    continue;
                }
                bool flipped = false;
                if (planeEqual(build.planes[facet.surfacePlane], normal, dist, &flipped)) {
                    continue;
                }
                bool existing = false;
                for (int k = 0; k < facet.numBorders && !existing; ++k) {
                    existing = planeEqual(build.planes[facet.borderPlanes[k]], normal, dist, &flipped);
                }
                if (existing) {
                    continue;
                }
                const int plane = findPlaneByEquation(build, normal, dist, &flipped);
                if (isBorder(facet, plane)) {
                    Com_Print("WARNING: bevel plane already used\n");
                }
                if (!appendBorder(facet, plane, flipped)) {
                    continue;
                }
                // Clips a copy, since w is still being walked. A bevel that leaves nothing of the
                // polygon is not counted.
                OwnedWinding test(DuplicateWinding(w));
                const cmPatchPlane_t& p = build.planes[plane];
                ClipWinding(&test.w, flipped ? p.normal : -p.normal, flipped ? p.dist : -p.dist, POINT_EPSILON);
                if (test.w == nullptr) {
                    Com_DevPrint("WARNING: CM_AddFacetBevels... invalid bevel\n");
                    continue;
                }
                ++facet.numBorders;
            }
        }
    }
}

// The axial bevels go in before the edge bevels, which skip axial edges on that account and pass
// over planes that are already borders. The polygon is built once, from the borders present at the
// start, so the bevels do not alter it.
void addFacetBevels(PatchBuild& build, cmFacet_t& facet) {
    OwnedWinding w;
    facetWinding(build, facet, facet.surfacePlane, w);
    if (w.w == nullptr) {
        return;
    }
    addAxialBevels(build, facet, w.w);
    addEdgeBevels(build, facet, w.w);
    // The back plane, so a box cannot pass through the facet from behind.
    if (appendBorder(facet, facet.surfacePlane, true)) {
        ++facet.numBorders;
    }
}

struct SquarePlanes {
    int tri[2];
};

void buildFacets(PatchBuild& build, const cmPatchGrid_t& grid, cmWorld_t* world, cmPatchCollision_t* pc) {
    clearPlanes(build);
    // Planes are found for all squares before any facet is made, because a square takes its
    // borders from the neighbours on all four sides, including those visited later.
    const int squaresW = grid.width - 1, squaresH = grid.height - 1;
    std::unique_ptr<SquarePlanes[]> planes(
        new SquarePlanes[static_cast<std::size_t>(squaresW) * static_cast<std::size_t>(squaresH)]);
    const auto at = [&](int i, int j) -> SquarePlanes& {
        return planes[(static_cast<std::size_t>(i) * static_cast<std::size_t>(squaresH)) + static_cast<std::size_t>(j)];
    };
    for (int i = 0; i < squaresW; ++i) {
        for (int j = 0; j < squaresH; ++j) {
            const auto& p = grid.points;
            at(i, j).tri[0] = findPlaneThroughPoints(build, p[i][j], p[i + 1][j], p[i + 1][j + 1]);
            at(i, j).tri[1] = findPlaneThroughPoints(build, p[i + 1][j + 1], p[i][j + 1], p[i][j]);
        }
    }
    auto* facets = static_cast<cmFacet_t*>(Z_Malloc(MAX_FACETS * sizeof(cmFacet_t), TAG_TEMP_WORKSPACE, true));
    int numFacets = 0;
    try {
        for (int i = 0; i < squaresW; ++i) {
            for (int j = 0; j < squaresH; ++j) {
                const int(&gp)[2] = at(i, j).tri;
                int borders[4];
                int noAdjust[4] = {};
                // A border is the plane of the neighbouring triangle that touches the shared edge:
                // triangle 1 of the squares above and to the right, triangle 0 of those below and
                // to the left. At the rim a wrapped grid takes the square at the opposite end, and
                // an open one gives -1.
                borders[0] = j > 0 ? at(i, j - 1).tri[1] : grid.wrapHeight ? at(i, squaresH - 1).tri[1] : -1;
                borders[2] = j < squaresH - 1 ? at(i, j + 1).tri[0] : grid.wrapHeight ? at(i, 0).tri[0] : -1;
                borders[3] = i > 0 ? at(i - 1, j).tri[0] : grid.wrapWidth ? at(squaresW - 1, j).tri[0] : -1;
                borders[1] = i < squaresW - 1 ? at(i + 1, j).tri[1] : grid.wrapWidth ? at(0, j).tri[1] : -1;
                // A neighbour in the same plane cannot bound this facet, so the loop below
                // replaces such a border, like a missing one, with an upright plane along the
                // edge.
                noAdjust[0] = borders[0] == gp[0];
                noAdjust[1] = borders[1] == gp[0];
                noAdjust[2] = borders[2] == gp[1];
                noAdjust[3] = borders[3] == gp[1];
                for (int k = 0; k < 4; ++k) {
                    if (borders[k] == -1 || noAdjust[k]) {
                        borders[k] = edgePlaneNum(build, grid, gp, i, j, k);
                    }
                }
                if (numFacets == MAX_FACETS) {
                    Com_RaiseError(ERRLVL_DROP, "MAX_FACETS");
                }
                cmFacet_t* facet = &facets[numFacets];
                *facet = {};
                // Equal numbers mean that both triangles lie in one plane, so the square becomes a
                // single facet with four borders. When both are -1 there is no surface at all and
                // the square is skipped.
                if (gp[0] == gp[1]) {
                    if (gp[0] == -1) {
                        continue;
                    }
                    facet->surfacePlane = gp[0];
                    facet->numBorders = 4;
                    const int order[4] = {0, 1, 2, 3};
                    for (int k = 0; k < 4; ++k) {
                        facet->borderPlanes[k] = borders[order[k]];
                        facet->borderNoAdjust[k] = noAdjust[order[k]];
                    }
                    setBorderInward(build, *facet, grid, i, j, -1);
                    if (validateFacet(build, *facet)) {
                        addFacetBevels(build, *facet);
                        ++numFacets;
                    }
                    continue;
                }
                // Two triangles.
                facet->surfacePlane = gp[0];
                facet->numBorders = 3;
                facet->borderPlanes[0] = borders[0];
                facet->borderNoAdjust[0] = noAdjust[0];
                facet->borderPlanes[1] = borders[1];
                facet->borderNoAdjust[1] = noAdjust[1];
                // The diagonal side. The other triangle's plane bounds this one; if that triangle
                // is degenerate, its outer border is used, and failing that an upright plane along
                // the diagonal.
                facet->borderPlanes[2] = gp[1] != -1        ? gp[1]
                                         : borders[2] != -1 ? borders[2]
                                                            : edgePlaneNum(build, grid, gp, i, j, 4);
                setBorderInward(build, *facet, grid, i, j, 0);
                if (validateFacet(build, *facet)) {
                    addFacetBevels(build, *facet);
                    ++numFacets;
                }
                // The first triangle may have taken the last slot, so the limit is tested again.
                // Had it been rejected, numFacets would not have moved and this triangle would
                // reuse its slot.
                if (numFacets == MAX_FACETS) {
                    Com_RaiseError(ERRLVL_DROP, "MAX_FACETS");
                }
                facet = &facets[numFacets];
                *facet = {};
                facet->surfacePlane = gp[1];
                facet->numBorders = 3;
                facet->borderPlanes[0] = borders[2];
                facet->borderNoAdjust[0] = noAdjust[2];
                facet->borderPlanes[1] = borders[3];
                facet->borderNoAdjust[1] = noAdjust[3];
                facet->borderPlanes[2] = gp[0] != -1        ? gp[0]
                                         : borders[0] != -1 ? borders[0]
                                                            : edgePlaneNum(build, grid, gp, i, j, 5);
                setBorderInward(build, *facet, grid, i, j, 1);
                if (validateFacet(build, *facet)) {
                    addFacetBevels(build, *facet);
                    ++numFacets;
                }
            }
        }
    } catch (...) {
        // A drop inside the loops arrives here as an exception. The workspace is a plain pointer
        // that no destructor frees, unlike the square planes and the windings.
        Z_Free(facets);
        throw;
    }
    pc->numPlanes = build.numPlanes;
    pc->planes =
        static_cast<cmPatchPlane_t*>(CM_WorldAlloc(world, std::int64_t{build.numPlanes} * sizeof(cmPatchPlane_t)));
    std::memcpy(pc->planes, build.planes, static_cast<std::size_t>(build.numPlanes) * sizeof(cmPatchPlane_t));
    pc->numFacets = numFacets;
    // Every facet may have been rejected, in which case nothing is allocated for them.
    if (numFacets > 0) {
        pc->facets = static_cast<cmFacet_t*>(CM_WorldAlloc(world, std::int64_t{numFacets} * sizeof(cmFacet_t)));
        std::memcpy(pc->facets, facets, static_cast<std::size_t>(numFacets) * sizeof(cmFacet_t));
    }
    Z_Free(facets);
}
} // namespace

cmPatchCollision_t* CM_GeneratePatchFacets(cmWorld_t* world, int width, int height,
                                           const std::vector<float3_t>& points) {
    if (width <= 2 || height <= 2 || points.empty()) {
        Com_RaiseError(ERRLVL_DROP, "CM_GeneratePatchFacets: bad parameters: (%i, %i, %p)", width, height,
                       static_cast<const void*>(points.data()));
    }
    // Neighbouring segments share an end point, so n quadratic segments need 2n + 1 control
    // points: 3, 5, 7 and so on.
    if (!(width & 1) || !(height & 1)) {
        Com_RaiseError(ERRLVL_DROP, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
    }
    if (width > MAX_GRID_SIZE || height > MAX_GRID_SIZE) {
        Com_RaiseError(ERRLVL_DROP, "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE");
    }
    auto grid = std::make_unique<cmPatchGrid_t>();
    grid->width = width;
    grid->height = height;
    for (int i = 0; i < width; ++i) {
        for (int j = 0; j < height; ++j) {
            // points runs row by row and must hold width * height entries: with a width of 3,
            // column 2 of row 1 is entry 5.
            grid->points[i][j] =
                points[(static_cast<std::size_t>(j) * static_cast<std::size_t>(width)) + static_cast<std::size_t>(i)];
        }
    }
    setWrapWidth(*grid);
    subdivideColumns(*grid);
    removeDuplicateColumns(*grid);
    // The refining functions work on columns only, so the grid is transposed and goes through them
    // a second time. It stays transposed afterwards: its width now counts what began as rows.
    transpose(*grid);
    setWrapWidth(*grid);
    subdivideColumns(*grid);
    removeDuplicateColumns(*grid);

    auto* pc = static_cast<cmPatchCollision_t*>(CM_WorldAlloc(world, sizeof(cmPatchCollision_t)));
    pc->bounds[0] = grid->points[0][0];
    pc->bounds[1] = grid->points[0][0];
    // The bounds come from the refined points, which the facets are built on, and not from control
    // points that the curve may never reach.
    for (int i = 0; i < grid->width; ++i) {
        for (int j = 0; j < grid->height; ++j) {
            for (int k = 0; k < 3; ++k) {
                pc->bounds[0][k] = std::min(pc->bounds[0][k], grid->points[i][j][k]);
                pc->bounds[1][k] = std::max(pc->bounds[1][k], grid->points[i][j][k]);
            }
        }
    }
    auto build = std::make_unique<PatchBuild>();
    // Must be set before buildFacets, whose plane searches add to the count through this pointer.
    build->mapTests = &world->patchPlaneTests;
    buildFacets(*build, *grid, world, pc);
    const float3_t one{{1, 1, 1}};
    // A margin of one unit on every side: a patch lying flat at z 64 gets bounds from 63 to 65,
    // not a box without thickness.
    pc->bounds[0] -= one;
    pc->bounds[1] += one;
    return pc;
}
