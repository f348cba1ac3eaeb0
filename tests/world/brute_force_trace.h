// The independent answer for traces: every brush of a map swept in double precision, with no tree, no stamps
// and no shortcuts other than the brush bounds test that the sweep rules include.
#pragma once

#include "map_builder.h"

#include <algorithm>
#include <array>
#include <vector>

// Finds where a moving box first enters a brush from a list, as a reference result for tests. The
// box is reduced to a point by shifting the ends of the move to its centre and pushing each side
// plane out by its half extents, so only a line has to be clipped. The result starts as a clear
// move, fraction 1 and brush -1, and later brushes can only lower the fraction.
struct bruteTrace_t {
    double fraction = 1;
    bool startSolid = false;
    bool allSolid = false;
    int brush = -1; // the brush hit
};

inline bruteTrace_t BruteForceTrace(const std::vector<const mbBrush_t*>& brushes, const std::array<double, 3>& start,
                                    const std::array<double, 3>& end, const std::array<double, 3>& mins,
                                    const std::array<double, 3>& maxs) {
    constexpr double EPSILON = 0.125;
    bruteTrace_t out;
    std::array<double, 3> centre, s, e, half;
    for (int k = 0; k < 3; ++k) {
        // A box need not be centred on its origin: z from -24 to 32 gives centre 4 and half extent
        // 28.
        centre[k] = (mins[k] + maxs[k]) / 2;
        half[k] = maxs[k] - centre[k];
        s[k] = start[k] + centre[k];
        e[k] = end[k] + centre[k];
    }
    for (std::size_t b = 0; b < brushes.size(); ++b) {
        const mbBrush_t& brush = *brushes[b];
        bool overlap = true;
        for (int k = 0; k < 3; ++k) {
            const double lo = std::min(s[k], e[k]) - half[k], hi = std::max(s[k], e[k]) + half[k];
            // The first six sides are the brush's bounds: -x, +x, -y, +y, -z, +z.
            const double bmin = -brush.sides[2 * k].dist, bmax = brush.sides[2 * k + 1].dist;
            overlap = overlap && lo <= bmax && bmin <= hi;
        }
        if (!overlap) {
            continue;
        }
        double enter = -1, leave = 1;
        bool startOut = false, getOut = false, missed = false;
        for (const mbPlane_t& side : brush.sides) {
            double offset = 0;
            for (int k = 0; k < 3; ++k) {
                offset += std::abs(side.normal[k]) * half[k]; // the corner furthest behind the plane
            }
            const double dist = side.dist + offset;
            double d1 = -dist, d2 = -dist;
            for (int k = 0; k < 3; ++k) {
                d1 += s[k] * side.normal[k];
                d2 += e[k] * side.normal[k];
            }
            if (d2 > 0) {
                getOut = true;
            }
            if (d1 > 0) {
                startOut = true;
                // One side that the move ends clear of, or doesn't get nearer to, rules out the
                // whole brush.
                if (d2 >= EPSILON || d2 >= d1) {
                    missed = true;
                    break;
                }
            }
            if (d1 <= 0 && d2 <= 0) {
                continue;
            }
            // The two ends differ here, so the division is defined. Entry is pulled back by
            // EPSILON: d1 = 84 and d2 = -116 give 83.875 / 200 = 0.419375.
            if (d1 > d2) {
                enter = std::max(enter, std::max((d1 - EPSILON) / (d1 - d2), 0.0));
            } else {
                leave = std::min(leave, (d1 + EPSILON) / (d1 - d2));
            }
        }
        if (missed) {
            continue;
        }
        if (!startOut) {
            out.startSolid = true;
            if (!getOut) {
                out.allSolid = true;
                out.fraction = 0;
                out.brush = static_cast<int>(b);
            }
            // A start inside with a way out only sets the flag and doesn't shorten the move.
            continue;
        }
        // The strict comparison keeps the earlier brush when two are entered at the same fraction.
        if (enter < leave && enter > -1 && enter < out.fraction) {
            out.fraction = std::max(enter, 0.0);
            out.brush = static_cast<int>(b);
        }
    }
    return out;
}
