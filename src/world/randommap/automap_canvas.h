// A small software rasteriser over one 32-bit canvas: alpha blending, tinted blits and clipped lines.
// Pixels hold the bytes red, green, blue, alpha, so the colour 0xAABBGGRR has red in its lowest byte.
#pragma once

#include <cstdint>
#include <span>

// Points the rasteriser at pixels (width x height, pitch pixels a row, width <= pitch) and clips to the whole
// canvas. False when the sizes are unusable; the canvas is then empty.
bool Canvas_Set(std::uint32_t* pixels, int width, int height, int pitch);
// Colour bytes (weightA x a + weightB x b) >> 8 each, with b's alpha byte. Weights are 0..256.
std::uint32_t Canvas_Blend(std::uint32_t a, std::uint32_t b, int weightA, int weightB);
// Paints the source's alpha as a mask in the tint colour at (x, y), clipped to the canvas.
void Canvas_BlitTinted(int x, int y, int width, int height, std::span<const std::uint32_t> source, int sourceX,
                       int sourceY, int sourcePitch, std::uint32_t tint);
// Clips the segment to the canvas in place (Cohen-Sutherland, 15-bit fixed point); false when nothing is left.
bool Canvas_ClipLine(int& x0, int& y0, int& x1, int& y1);
// A clipped line: opaque axis-aligned lines are written, every other one is blended by the colour's alpha.
void Canvas_DrawLine(int x0, int y0, int x1, int y1, std::uint32_t colour);
// The outline of the w x h rectangle whose top left corner is (x, y); nothing when w or h <= 0.
void Canvas_DrawRectOutline(int x, int y, int w, int h, std::uint32_t colour);
// The pixel at (x, y), 0 outside the canvas.
std::uint32_t Canvas_GetPixel(int x, int y);
