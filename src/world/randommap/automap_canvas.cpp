/*
 * Draws blended pixels, tinted masks and lines into a pixel buffer owned by the caller. Canvas_Set
 * stores the buffer, its row offsets and the clip rectangle in one global state that the other
 * drawing functions read, so it has to be called first and again whenever the buffer moves. Blits
 * and lines are clipped before they touch a pixel, because the inner pixel access checks nothing.
 * Blending is a pure function and works without a canvas.
 */
#include "world/randommap/automap_canvas.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
// One bit per edge. Rows grow downwards, so the bottom is the larger y.
enum outcode_t : unsigned {
    OUT_LEFT = 1,
    OUT_RIGHT = 2,
    OUT_BOTTOM = 4,
    OUT_TOP = 8,
};

// The one canvas the rasteriser draws on.
struct canvasState_t {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
    std::vector<std::int32_t> rowOffsets; // row x pitch
    // Bounds are inclusive, so right = -1 with left = 0 is an empty rectangle.
    int clipLeft = 0, clipRight = -1, clipTop = 0, clipBottom = -1;
};
canvasState_t canvas;

// Returns 0 inside the clip rectangle. Two codes with a common bit mean both points lie beyond the
// same edge.
unsigned outcode(int x, int y) {
    unsigned code = 0;
    code |= x < canvas.clipLeft ? OUT_LEFT : 0u;
    code |= x > canvas.clipRight ? OUT_RIGHT : 0u;
    code |= y > canvas.clipBottom ? OUT_BOTTOM : 0u;
    code |= y < canvas.clipTop ? OUT_TOP : 0u;
    return code;
}

// The coordinate at `edge` along the other axis, rounded in 15-bit fixed point; 64 bits so that far
// endpoints cannot overflow.
int crossAt(int edge, int from0, int from1, int along0, int along1) {
    if (from1 == from0) {
        return along0; // a line along the edge meets it at its own start
    }
    // The share of the way to the edge, scaled by 32768. From -10 to 30 with the edge at 0 it is
    // 8192, a quarter; with the other axis running from 0 to 100, the crossing is at 25.
    const std::int64_t fraction = (std::int64_t{edge - from0} << 15) / (from1 - from0);
    return along0 + static_cast<int>((fraction * (along1 - along0) + 0x4000) >> 15);
}

// No bounds check: callers must have clipped x and y to a canvas that is set.
std::uint32_t& pixelAt(int x, int y) {
    return canvas.pixels[canvas.rowOffsets[static_cast<std::size_t>(y)] + x];
}
} // namespace

bool Canvas_Set(std::uint32_t* pixels, int width, int height, int pitch) {
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width) {
        // Resetting the whole state also drops the sizes, so the next valid call rebuilds the row
        // offsets.
        canvas = {};
        return false;
    }
    // The offsets depend only on the sizes, so a new buffer of the same shape reuses them.
    if (width != canvas.width || height != canvas.height || pitch != canvas.pitch) {
        canvas.rowOffsets.resize(static_cast<std::size_t>(height));
        for (int row = 0; row < height; ++row) {
            canvas.rowOffsets[static_cast<std::size_t>(row)] = row * pitch;
        }
    }
    canvas.pixels = pixels;
    canvas.width = width, canvas.height = height, canvas.pitch = pitch;
    canvas.clipLeft = 0, canvas.clipRight = width - 1, canvas.clipTop = 0, canvas.clipBottom = height - 1;
    return true;
}

// Weights should add up to 256 to keep the brightness. With 255 and 1, bytes 200 and 100 give
// 51100 >> 8 = 199, so a weight of 255 falls just short of a full replacement.
std::uint32_t Canvas_Blend(std::uint32_t a, std::uint32_t b, int weightA, int weightB) {
    std::uint32_t out = b & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ak = static_cast<int>((a >> shift) & 0xFF), bk = static_cast<int>((b >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>(((weightA * ak + weightB * bk) >> 8) & 0xFF) << shift;
    }
    return out;
}

void Canvas_BlitTinted(int x, int y, int width, int height, std::span<const std::uint32_t> source, int sourceX,
                       int sourceY, int sourcePitch, std::uint32_t tint) {
    if (canvas.pixels == nullptr) {
        return;
    }
    if (x < canvas.clipLeft) {
        // The source start moves along with the cut: at x = -5 a width of 16 becomes 11, read from
        // 5 columns further in. x is assigned last because the other two need its old value.
        sourceX += canvas.clipLeft - x, width -= canvas.clipLeft - x, x = canvas.clipLeft;
    }
    if (y < canvas.clipTop) {
        sourceY += canvas.clipTop - y, height -= canvas.clipTop - y, y = canvas.clipTop;
    }
    width = std::min(width, canvas.clipRight + 1 - x);
    height = std::min(height, canvas.clipBottom + 1 - y);
    // Nothing remains when the image lies wholly off the canvas; a negative source start would
    // wrap in the unsigned index below.
    if (width <= 0 || height <= 0 || sourceX < 0 || sourceY < 0) {
        return;
    }
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const std::size_t index = static_cast<std::size_t>(sourceY + row) * static_cast<std::size_t>(sourcePitch) +
                                      static_cast<std::size_t>(sourceX + column);
            if (index >= source.size()) {
                return; // a source smaller than it claims ends the blit
            }
            const int s = static_cast<int>(source[index] >> 24);
            std::uint32_t& destination = pixelAt(x + column, y + row);
            destination = Canvas_Blend(tint, destination, s, 256 - s);
        }
    }
}

// The endpoints are changed as clipping proceeds, so after a false result they may already have
// moved and should not be used.
bool Canvas_ClipLine(int& x0, int& y0, int& x1, int& y1) {
    if (canvas.pixels == nullptr) {
        return false;
    }
    unsigned code0 = outcode(x0, y0), code1 = outcode(x1, y1);
    // Each pass puts one endpoint on an edge, so four passes an endpoint settle any segment.
    for (int pass = 0; pass < 8; ++pass) {
        if ((code0 | code1) == 0) {
            return true;
        }
        if ((code0 & code1) != 0) {
            return false;
        }
        // Works on the first endpoint until it is inside, then on the second. A corner case with
        // two bits set is cut at the top or bottom edge first, and the new outcode decides whether
        // a side edge is still needed.
        const bool first = code0 != 0;
        const unsigned code = first ? code0 : code1;
        int x = 0, y = 0;
        if ((code & (OUT_BOTTOM | OUT_TOP)) != 0) {
            y = (code & OUT_BOTTOM) != 0 ? canvas.clipBottom : canvas.clipTop;
            x = crossAt(y, y0, y1, x0, x1);
        } else {
            x = (code & OUT_RIGHT) != 0 ? canvas.clipRight : canvas.clipLeft;
            y = crossAt(x, x0, x1, y0, y1);
        }
        if (first) {
            x0 = x, y0 = y, code0 = outcode(x0, y0);
        } else {
            x1 = x, y1 = y, code1 = outcode(x1, y1);
        }
    }
    return (code0 | code1) == 0;
}

void Canvas_DrawLine(int x0, int y0, int x1, int y1, std::uint32_t colour) {
    if (!Canvas_ClipLine(x0, y0, x1, y1)) {
        return;
    }
    const int alpha = static_cast<int>(colour >> 24);
    // Writing directly gives the exact colour, alpha byte included, while a blend keeps the
    // destination's alpha and falls slightly short. One of the two loops runs once.
    if (alpha == 0xFF && (x0 == x1 || y0 == y1)) {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
                pixelAt(x, y) = colour;
            }
        }
        return;
    }
    // Bresenham over every octant.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        std::uint32_t& pixel = pixelAt(x0, y0);
        pixel = Canvas_Blend(colour, pixel, alpha, 256 - alpha);
        if (x0 == x1 && y0 == y1) {
            break;
        }
        // Taken once before either step, so that the x step does not influence the y decision;
        // both may happen, which is a diagonal move.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy, x0 += sx;
        }
        if (twice <= dx) {
            error += dx, y0 += sy;
        }
    }
}

void Canvas_DrawRectOutline(int x, int y, int w, int h, std::uint32_t colour) {
    if (w <= 0 || h <= 0) {
        return;
    }
    // The far edges are inclusive, so a width of 3 at x = 10 ends at 12. Corners belong to two
    // lines and are blended twice by a translucent colour.
    const int right = x + w - 1, bottom = y + h - 1;
    Canvas_DrawLine(x, y, right, y, colour);
    Canvas_DrawLine(right, y, right, bottom, colour);
    Canvas_DrawLine(x, bottom, right, bottom, colour);
    Canvas_DrawLine(x, y, x, bottom, colour);
}

std::uint32_t Canvas_GetPixel(int x, int y) {
    // Tests the canvas size rather than the clip rectangle.
    if (canvas.pixels == nullptr || x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) {
        return 0;
    }
    return pixelAt(x, y);
}
