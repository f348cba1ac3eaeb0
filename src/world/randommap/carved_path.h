// One channel carved into synthesised terrain: a smooth curve of control points with a width, laid between
// two points of the terrain's unit square.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class CCollisionTerrain;

// Grid cells that carving one terrain's channels may visit. Each step of a channel presses a disc of its width,
// so the work grows with the square of the width: ordinary channels take a few million, channels as wide as
// the largest grid thousands of millions.
inline constexpr std::int64_t RM_MAX_CARVE_VISITS = std::int64_t{1} << 24;

// A control point: position in the unit square, a value the carving ignores, width as a fraction of the
// terrain's width.
struct carvedPoint_t {
    float x, y, value, width;
};

class CCarvedPath {
public:
    // Lays n >= 2 control points from (x0, y0) to (x1, y1), drawing widths and wander from the terrain's
    // generator. Widths are fractions of the terrain's width, depth a fraction 0..1 of the full height.
    CCarvedPath(CCollisionTerrain& random, int n, float x0, float y0, float x1, float y1, float minWidth,
                float maxWidth, float depth, float deviation, float breadth);

    // The curve at parameter t (0..1): it passes through control point i at i / (n - 1).
    carvedPoint_t Evaluate(float t) const;
    // Presses the channel into a columns x rows height grid, taking the cells its discs visit from visitsLeft;
    // stops (false) at the first disc that the budget no longer covers.
    bool Carve(std::span<std::uint8_t> heights, int columns, int rows, std::int64_t& visitsLeft) const;

    float Depth() const { return depth; }
    std::span<const carvedPoint_t> Points() const { return points; }

private:
    static int DiscRadius(int columns, int rows, float width);
    void StampDisc(std::span<std::uint8_t> heights, int columns, int rows, int column, int row, float width) const;

    std::vector<carvedPoint_t> points;
    std::vector<float> parameters; // n + 1, the last one an end sentinel
    std::int32_t n = 0;
    float minWidth = 0, maxWidth = 0, step = 0, depth = 0, breadth = 0, deviation = 0;
};
