#include "randommap_fixture.h"

#include "world/randommap/automap.h"
#include "world/randommap/automap_canvas.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr std::uint32_t GREY = 0x00808080u;

// Background of mid grey; symbols of 4 x 4 opaque mask pixels.
bool testImages(const char* name, rmImage_t& image) {
    const std::string path = name;
    if (path == "gfx\\menus\\rmg\\01_bg") {
        image.width = image.height = 64;
        image.pixels.assign(64 * 64, 0xFF000000u | GREY);
        return true;
    }
    if (path.rfind("gfx/menus/rmg/", 0) == 0) {
        image.width = image.height = 4;
        image.pixels.assign(16, 0xFF000000u);
        return true;
    }
    return false;
}

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Canvas_Set(pixels.data(), 40, 30, 48)); }
    void TearDown() override { Canvas_Set(nullptr, 0, 0, 0); }
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(48 * 30, 0);
};

class AutomapTest : public RandomMapTest {
protected:
    void SetUp() override {
        RandomMapTest::SetUp();
        rmAutomapServices.loadImage = testImages;
    }
    void TearDown() override {
        RMG_FreeAutomap();
        RandomMapTest::TearDown();
    }
    std::uint32_t pixel(int x, int y) const { return RMG_AutomapPixels()[static_cast<std::size_t>(y * 512 + x)]; }
};
} // namespace

TEST_F(CanvasTest, BlendWeighsColourBytesAndKeepsTheSecondAlpha) {
    EXPECT_EQ(Canvas_Blend(0, 0xFF808080u, 170, 86), 0xFF2B2B2Bu); // 86 x 128 >> 8 = 43
    EXPECT_EQ(Canvas_Blend(0x00FF0000u, 0x12000000u, 256, 0), 0x12FF0000u);
    EXPECT_EQ(Canvas_Blend(0x00FFFFFFu, 0x00000000u, 128, 128), 0x007F7F7Fu);
}

TEST_F(CanvasTest, ClippedLinesStayOnTheirSegmentAndInside) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(-60, 100);
    for (int trial = 0; trial < 4000; ++trial) {
        const int ax = coordinate(random), ay = coordinate(random), bx = coordinate(random), by = coordinate(random);
        int x0 = ax, y0 = ay, x1 = bx, y1 = by;
        const bool visible = Canvas_ClipLine(x0, y0, x1, y1);
        // Brute force: does the segment come within the canvas (with a pixel of slack for rounding)?
        bool inside = false, deepInside = false;
        for (int k = 0; k <= 2000; ++k) {
            const double t = k / 2000.0, x = ax + (bx - ax) * t, y = ay + (by - ay) * t;
            inside |= x >= -1 && x <= 40 && y >= -1 && y <= 30;
            deepInside |= x >= 1 && x <= 38 && y >= 1 && y <= 28;
        }
        if (deepInside) {
            ASSERT_TRUE(visible) << ax << "," << ay << " " << bx << "," << by;
        }
        if (!inside) {
            ASSERT_FALSE(visible) << ax << "," << ay << " " << bx << "," << by;
        }
        if (visible) {
            for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
                ASSERT_TRUE(x >= 0 && x < 40 && y >= 0 && y < 30) << x << "," << y;
                // Distance of the clipped end from the original line.
                const double length = std::hypot(bx - ax, by - ay);
                const double distance = length == 0 ? std::hypot(x - ax, y - ay)
                                                    : std::fabs((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / length;
                ASSERT_LT(distance, 1.0) << ax << "," << ay << " " << bx << "," << by;
            }
        }
    }
}

TEST_F(CanvasTest, LinesAreWrittenOrBlendedPixelByPixel) {
    // Opaque and axis-aligned: written as given, clipped at the canvas' edge.
    Canvas_DrawLine(-5, 3, 100, 3, 0xFF112233u);
    for (int x = 0; x < 40; ++x) {
        ASSERT_EQ(Canvas_GetPixel(x, 3), 0xFF112233u);
    }
    EXPECT_EQ(Canvas_GetPixel(0, 4), 0u);
    EXPECT_EQ(pixels[3 * 48 + 40], 0u); // the pitch's spare columns are not the canvas
    // A half-transparent diagonal: one pixel per column, each blended by alpha 0x80, near the ideal line.
    Canvas_DrawLine(2, 10, 30, 24, 0x80FF00FFu);
    int count = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (y == 3) {
                continue;
            }
            const std::uint32_t p = Canvas_GetPixel(x, y);
            if (p != 0) {
                EXPECT_EQ(p, 0x007F007Fu);
                EXPECT_LE(std::fabs((x - 2) * 14.0 / 28.0 + 10 - y), 0.5 + 1e-9) << x << "," << y;
                ++count;
            }
        }
    }
    EXPECT_EQ(count, 29);
    EXPECT_EQ(Canvas_GetPixel(-1, 0), 0u);
    EXPECT_EQ(Canvas_GetPixel(40, 0), 0u);
}

TEST_F(CanvasTest, TintedBlitsUseOnlyTheSourceAlphaAndClip) {
    // A 4 x 4 source whose alpha grows along the row, blitted two pixels off the top left corner.
    std::vector<std::uint32_t> source(16);
    for (int i = 0; i < 16; ++i) {
        source[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>((i % 4) * 64) << 24 | 0x00ABCDEFu;
    }
    Canvas_BlitTinted(-2, -2, 4, 4, source, 0, 0, 4, 0xFF0000FFu);
    EXPECT_EQ(Canvas_GetPixel(0, 0), static_cast<std::uint32_t>((255 * 128) >> 8)); // source column 2, alpha 128
    EXPECT_EQ(Canvas_GetPixel(1, 1), static_cast<std::uint32_t>((255 * 192) >> 8));
    EXPECT_EQ(Canvas_GetPixel(2, 0), 0u);
    EXPECT_EQ(Canvas_GetPixel(0, 2), 0u);
    // A source smaller than it claims is read only as far as it goes.
    Canvas_BlitTinted(10, 10, 8, 8, std::span<const std::uint32_t>(source).first(5), 0, 0, 4, 0xFFFFFFFFu);
    EXPECT_EQ(Canvas_GetPixel(10, 10), 0u); // alpha 0
    EXPECT_NE(Canvas_GetPixel(11, 10), 0u);
    EXPECT_EQ(Canvas_GetPixel(11, 12), 0u);
}

TEST_F(AutomapTest, HeightsShadeAndWaterTurnsBlue) {
    env->writeGameFile("ext_data/RMG/wet.terrain", "terrain\n{\n  water\n  {\n    height 100\n  }\n}\n");
    CCollisionTerrain& terrain = acquireTerrain("7", "wet");
    ASSERT_TRUE(terrain.HasWater());
    const int columns = terrain.GridColumns();
    std::uint8_t* heights = terrain.Heights();
    // Left half of the world (x small, so the picture's right half) at 100, the rest at 255 and one band at 0.
    for (int y = 0; y < terrain.GridRows(); ++y) {
        for (int x = 0; x < columns; ++x) {
            heights[y * columns + x] = x < 20 ? 100 : y < 10 ? 0 : 255;
        }
    }
    RMG_BuildAutomap(terrain);
    ASSERT_EQ(RMG_AutomapPixels().size(), 512u * 512u);
    // Ground at the water height: darkened, not blue.
    const int e100 = (510 - 200) / 3;
    const std::uint32_t dark = static_cast<std::uint32_t>((0x80 * (256 - e100)) >> 8);
    EXPECT_EQ(pixel(480, 300), 100u << 24 | dark << 16 | dark << 8 | dark);
    // Highest ground: the background as it is.
    EXPECT_EQ(pixel(100, 300), 255u << 24 | GREY);
    // Lowest ground: darkened by 170/256, then blue at full depth.
    const std::uint32_t low = (0x80 * 86) >> 8;
    const std::uint32_t blue = (255 * 255 + low) >> 8, other = low >> 8;
    EXPECT_EQ(pixel(100, 20), 0u << 24 | blue << 16 | other << 8 | other);
    // The frame outside the map area copies the background.
    EXPECT_EQ(pixel(5, 5), GREY);
}

TEST_F(AutomapTest, SymbolsLandOnTheirMappedPoint) {
    CCollisionTerrain& terrain = acquireTerrain();
    RMG_BuildAutomap(terrain);
    const std::uint32_t before = pixel(493, 14);
    // At the terrain's mins: column 495 - 4 / 2, row 16 - 4 / 2.
    RMG_AutomapDrawStart(0, 0, 1);
    EXPECT_NE(pixel(493, 14), before);
    // An opaque mask pixel (alpha 255) leaves 1/256 of what was there.
    const std::uint32_t blue = (0xC0 * 255 + 0x80) >> 8, rest = 0x80 >> 8;
    EXPECT_EQ(pixel(493, 14), blue << 16 | rest << 8 | rest);
    EXPECT_EQ(pixel(492, 14), before);
    EXPECT_EQ(pixel(496, 17), pixel(493, 14));
    EXPECT_EQ(pixel(497, 14), before);
    // A wall: the 3 x 3 outline around the point, its centre untouched.
    const int column = 495 - 240, row = 16 + 240; // the terrain's centre
    const std::uint32_t centre = pixel(column, row);
    RMG_AutomapDrawWall(2048, 2048, 2);
    EXPECT_EQ(pixel(column, row), centre);
    EXPECT_NE(pixel(column - 1, row - 1), centre);
    EXPECT_NE(pixel(column + 1, row + 1), centre);
    EXPECT_EQ(pixel(column + 2, row), centre);
    RMG_FreeAutomap();
    EXPECT_TRUE(RMG_AutomapPixels().empty());
    RMG_AutomapDrawBuilding(0, 0, 0); // no picture: nothing happens
}
