/*
 * Makes a wandering path between two points and digs it into a height grid. The constructor lays
 * out control points with random sideways offsets and widths, using the terrain as its source of
 * random numbers. Carving then walks the parameter from 0 to 1, interpolates position and width
 * between the points and stamps a disc whenever the walk enters another cell. Coordinates and
 * widths are fractions of the grid, so one path fits grids of different sizes. Carving leaves the
 * path itself unchanged.
 */
#include "world/randommap/carved_path.h"

#include "world/terrain.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float END_SENTINEL = 1e12f;
constexpr int CURVE_ORDER = 4; // points of the local interpolation: reproduces cubics

// A float cell coordinate as an index, kept far inside the int range so that stray values stay harmless.
int cellIndex(float v) {
    return CM_ClampedInt(v, 1000000);
}
} // namespace

// At least two points are made, since the parameter spacing divides by n - 1. The size of
// parameters is read from points, so points has to be declared before it in the class.
CCarvedPath::CCarvedPath(CCollisionTerrain& random, int count, float x0, float y0, float x1, float y1,
                         float minimumWidth, float maximumWidth, float channelDepth, float pathDeviation,
                         float channelBreadth)
    : points(static_cast<std::size_t>(std::max(count, 2))), parameters(points.size() + 1), n(std::max(count, 2)),
      minWidth(minimumWidth), maxWidth(maximumWidth), depth(channelDepth), breadth(channelBreadth),
      deviation(pathDeviation) {
    const float last = static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) {
        // Evenly spaced from 0 to 1: five points get 0, 0.25, 0.5, 0.75 and 1.
        parameters[static_cast<std::size_t>(i)] = static_cast<float>(i) / last;
    }
    parameters[static_cast<std::size_t>(n)] = END_SENTINEL;

    // The major axis is the longer extent; the minor coordinate wanders between the two ends.
    const float dx = x1 - x0, dy = y1 - y0;
    // Stepping evenly along the longer extent keeps the path from doubling back on that axis; only
    // the other coordinate is random.
    const bool majorX = std::fabs(dx) >= std::fabs(dy);
    const float majorStart = majorX ? x0 : y0, majorTotal = majorX ? dx : dy;
    const float minorEnd = majorX ? y1 : x1, minorTotal = majorX ? dy : dx;
    const float extent = std::fabs(majorTotal);
    // A path of no length is stamped once.
    step = extent > 0 ? 1.0f / extent / 16.0f : 1.0f;
    float r = majorX ? y0 : x0;
    // (v, w) becomes the unit direction from start to end, v for x and w for y. For a path of no
    // length both stay 0, and the distance below is then measured from the start point.
    float w = dy, v = dx;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
        w = dy / length, v = dx / length;
    }

    float width = random.RandomFloat(minWidth, maxWidth);
    float s = 0;
    for (int i = 0; i < n; ++i) {
        carvedPoint_t& p = points[static_cast<std::size_t>(i)];
        const float major = majorStart + majorTotal * s;
        // The point is stored before r and width move on, so each pass prepares the next point and
        // the first lies exactly on the start.
        p = majorX ? carvedPoint_t{major, r, 0, width} : carvedPoint_t{r, major, 0, width};

        width += random.RandomFloat(-0.1f, 0.1f);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow.
        width = std::clamp(width, minWidth, std::max(minWidth, maxWidth));
        // The next point is the last one, so it aims at the true end instead of wandering.
        if (i + 2 == n) {
            r = minorEnd;
        } else {
            // The first offset is at most a tenth of the deviation, so the path leaves its start
            // nearly straight. Later ones reach 1.5 times the deviation. The even share of
            // minorTotal is added on top: 0.4 over five points gives 0.1 each.
            const float c = i == 0 ? random.RandomFloat(-deviation / 10.0f, deviation / 10.0f)
                                   : random.RandomFloat(-1.5f * deviation, 1.5f * deviation);
            r += c + minorTotal / last;
        }
        // Keeps the path off the grid's edge by bouncing it 0.02 to 0.1 inside the limit, so that
        // it does not run along the limit itself. This holds for the end point too: 0.95 ends up
        // between 0.8 and 0.88.
        if (r > 0.9f) {
            r = 0.9f - random.RandomFloat(0.02f, 0.1f);
        } else if (r < 0.1f) {
            r = 0.1f + random.RandomFloat(0.02f, 0.1f);
        }
        s += 1.0f / last;

        // Pull the next point back towards the straight line when it strays further than the deviation.
        const float nextMajor = majorStart + majorTotal * s;
        const float px = (majorX ? nextMajor : r) - x0, py = (majorX ? r : nextMajor) - y0;
        const float along = px * v + py * w;
        // What remains after taking away the part along the line is the sideways offset, and its
        // length is the distance from the straight line.
        const float ox = px - along * v, oy = py - along * w;
        if (std::sqrt(ox * ox + oy * oy) > deviation) {
            const float lineMinor = (majorX ? y0 : x0) + minorTotal * s;
            r = lineMinor + random.RandomFloat(-deviation / 2.0f, deviation / 2.0f);
        }
    }
}

// The curve passes through the control points, so it has no gap where the group of points changes.
// Between them the width can overshoot its limits, which DiscRadius allows for.
carvedPoint_t CCarvedPath::Evaluate(float t) const {
    // Neville's recursion over the (up to) four control points around t.
    const int order = std::min(CURVE_ORDER, n);
    int segment = 0;
    while (segment + 1 < n && parameters[static_cast<std::size_t>(segment) + 1] <= t) {
        ++segment;
    }
    // Puts t in the middle interval of the group where possible. With five points, t = 0.6 lies in
    // segment 2 and uses points 1 to 4; at t = 0 the start is clamped from -1 to 0.
    const int first = std::clamp(segment - (order / 2 - 1), 0, n - order);
    float work[CURVE_ORDER][4];
    for (int k = 0; k < order; ++k) {
        const carvedPoint_t& p = points[static_cast<std::size_t>(first) + static_cast<std::size_t>(k)];
        work[k][0] = p.x, work[k][1] = p.y, work[k][2] = p.value, work[k][3] = p.width;
    }
    for (int level = 1; level < order; ++level) {
        for (int k = 0; k + level < order; ++k) {
            const float ua = parameters[static_cast<std::size_t>(first) + static_cast<std::size_t>(k)];
            const float ub = parameters[static_cast<std::size_t>(first) + static_cast<std::size_t>(k + level)];
            for (int c = 0; c < 4; ++c) {
                // Blends two neighbouring results by the distance of t from their ends: for 0.25,
                // 0.5 and t = 0.3 the weights are 0.8 and 0.2. Going upwards in k lets the table
                // be overwritten in place, as row k + 1 still holds the level before.
                work[k][c] = ((t - ua) * work[k + 1][c] - (t - ub) * work[k][c]) / (ub - ua);
            }
        }
    }
    return {work[0][0], work[0][1], work[0][2], work[0][3]};
}

// The width is a radius as a fraction of the columns: 0.0625 of 128 columns is 8 cells. The lower
// limit catches a negative interpolated width, the upper one bounds the work of a disc.
int CCarvedPath::DiscRadius(int columns, int rows, float width) {
    return std::clamp(cellIndex(static_cast<float>(columns) * width), 0, std::max(columns, rows));
}

void CCarvedPath::StampDisc(std::span<std::uint8_t> heights, int columns, int rows, int column, int row,
                            float width) const {
    const int radius = DiscRadius(columns, rows, width);
    const int floor = std::clamp(CM_ClampedInt(depth * 255.0f, 255), 0, 255);
    const float radiusSquared = static_cast<float>(radius * radius);
    for (int j = -radius; j <= radius; ++j) {
        const int y = row + j;
        // The two outermost rows and columns are never carved.
        if (y < 2 || y > rows - 3) {
            continue;
        }
        for (int i = -radius; i <= radius; ++i) {
            const int x = column + i;
            const int distanceSquared = i * i + j * j;
            if (x < 2 || x > columns - 3 || distanceSquared > radius * radius) {
                continue;
            }
            // A disc of radius 0 is its centre cell at the floor.
            int g = floor;
            if (radius > 0) {
                // Rises from 0 in the centre to 1 at the rim. A larger breadth lowers the values
                // between and so widens the bed. With breadth 1 and floor 51, halfway out gives
                // sin(22.5 degrees) = 0.383 and a height of 129.
                const float rise =
                    std::pow(std::sin(static_cast<float>(distanceSquared) / radiusSquared * 1.5707964f), breadth);
                g = static_cast<int>(rise * static_cast<float>(255 - floor) + static_cast<float>(floor));
            }
            std::uint8_t& sample = heights[(static_cast<std::size_t>(y) * static_cast<std::size_t>(columns)) +
                                           static_cast<std::size_t>(x)];
            // Heights are only lowered, so overlapping discs keep the deeper value and their order
            // does not matter.
            if (g < sample) {
                sample = static_cast<std::uint8_t>(std::max(g, 0));
            }
        }
    }
}

// The budget is the caller's and is reduced in place, so several paths can share it. When it runs
// out the result is false, and the discs stamped so far stay in heights.
bool CCarvedPath::Carve(std::span<std::uint8_t> heights, int columns, int rows, std::int64_t& visitsLeft) const {
    // About 16 samples per column width along the major axis: an extent of 0.8 on 128 columns
    // gives 1638 steps, dense enough not to skip cells on an ordinary path.
    const float increment = step / static_cast<float>(columns);
    int lastColumn = -1, lastRow = -1;
    bool first = true;
    // Counted steps rather than an accumulated f, so that a tiny increment cannot stall the walk.
    const int steps = static_cast<int>(std::min(1.0f / increment, 1.0e7f));
    for (int k = 0; k <= steps; ++k) {
        const float f = static_cast<float>(k) * increment;
        const carvedPoint_t p = Evaluate(f);
        const int column = cellIndex(static_cast<float>(columns) * p.x);
        const int row = cellIndex(static_cast<float>(rows) * p.y);
        // Many samples fall in the same cell; only a change of cell costs a stamp. The first flag
        // is needed because -1 can itself be a cell index.
        if (first || column != lastColumn || row != lastRow) {
            // Charges the whole square around the disc, including the cells the stamp skips:
            // radius 8 costs 17 x 17 = 289 visits. The check comes before the stamp, so the budget
            // never goes negative through it.
            const std::int64_t side = 2 * std::int64_t{DiscRadius(columns, rows, p.width)} + 1;
            if (side * side > visitsLeft) {
                return false;
            }
            visitsLeft -= side * side;
            StampDisc(heights, columns, rows, column, row, p.width);
            lastColumn = column, lastRow = row, first = false;
        }
    }
    return true;
}
