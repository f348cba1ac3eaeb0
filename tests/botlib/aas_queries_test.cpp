#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_sample.h"
#include "botlib_fixture.h"

namespace botlibtest {
namespace {

// A navigation file of a 4 x 4 grid of 64-unit cells split by a tree of axial planes; the border cells reach
// out without end. The area of a point is then known in closed form.
class GridWorld {
public:
    static constexpr int kCells = 4;
    static constexpr float kCell = 64.0f;

    GridWorld() {
        add(AASLUMP_NODES, aas_node_t{});
        add(AASLUMP_AREAS, aas_area_t{});
        add(AASLUMP_AREASETTINGS, aas_area_settings_t{});
        for (int cx = 0; cx < kCells; ++cx) {
            for (int cy = 0; cy < kCells; ++cy) {
                const std::int32_t number = cellArea(cx, cy);
                const float3_t mins{{cx * kCell, cy * kCell, 0.0f}};
                const float3_t maxs{{mins[0] + kCell, mins[1] + kCell, 64.0f}};
                add(AASLUMP_AREAS, aas_area_t{number, 0, 0, mins, maxs, (mins + maxs) * 0.5f});
                add(AASLUMP_AREASETTINGS, aas_area_settings_t{number * 3, 1, 2, 0, 0, 0, 0});
            }
        }
        build(0, kCells, 0, kCells);
    }

    static std::int32_t cellArea(int cx, int cy) { return 1 + cx * kCells + cy; }

    // On a plane a point belongs to the back (lower) side.
    static std::int32_t areaAt(float x, float y) {
        auto cell = [](float v) { return std::clamp(static_cast<int>(std::ceil(v / kCell)) - 1, 0, kCells - 1); };
        return cellArea(cell(x), cell(y));
    }

    std::string file() const {
        aas_header_t header{AASID, AASVERSION_OLD, 0, {}};
        std::string body;
        for (std::int32_t i = 0; i < AAS_LUMPS; ++i) {
            header.lumps[i] = {AAS_HEADER_SIZE + static_cast<std::int32_t>(body.size()),
                               static_cast<std::int32_t>(lumps_[i].size())};
            body += lumps_[i];
        }
        return std::string(reinterpret_cast<const char*>(&header), sizeof(header)) + body;
    }

private:
    template <class Record>
    void add(std::int32_t lump, const Record& record) {
        lumps_[lump].append(reinterpret_cast<const char*>(&record), sizeof(record));
    }

    std::int32_t plane(int axis, float dist) {
        float3_t normal{};
        normal[axis] = 1.0f;
        add(AASLUMP_PLANES, aas_plane_t{normal, dist, axis});
        add(AASLUMP_PLANES, aas_plane_t{-normal, -dist, axis});
        return static_cast<std::int32_t>(lumps_[AASLUMP_PLANES].size() / sizeof(aas_plane_t)) - 2;
    }

    // Cells [x0, x1) x [y0, y1): the child number that reaches them. The first node made is node 1.
    std::int32_t build(int x0, int x1, int y0, int y1) {
        if (x1 - x0 == 1 && y1 - y0 == 1) {
            return -cellArea(x0, y0);
        }
        const auto index = static_cast<std::int32_t>(lumps_[AASLUMP_NODES].size() / sizeof(aas_node_t));
        add(AASLUMP_NODES, aas_node_t{});
        aas_node_t n{};
        if (x1 - x0 > 1) {
            const int mid = (x0 + x1) / 2;
            n.planenum = plane(0, mid * kCell);
            n.children[0] = build(mid, x1, y0, y1);
            n.children[1] = build(x0, mid, y0, y1);
        } else {
            const int mid = (y0 + y1) / 2;
            n.planenum = plane(1, mid * kCell);
            n.children[0] = build(x0, x1, mid, y1);
            n.children[1] = build(x0, x1, y0, mid);
        }
        std::memcpy(lumps_[AASLUMP_NODES].data() + static_cast<std::size_t>(index) * sizeof(aas_node_t), &n, sizeof(n));
        return index;
    }

    std::string lumps_[AAS_LUMPS];
};

class AasQueriesTest : public BotLibFixture {
protected:
    AasQueriesTest() {
        EXPECT_EQ(api->BotLibStartUp(), 0);
        env.writeGameFile("maps/grid.aas", GridWorld().file());
        EXPECT_EQ(api->BotLoadMap("grid"), 0);
    }
};

TEST_F(AasQueriesTest, PointAreasMatchTheClosedForm) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-40.0f, 300.0f);
    for (int i = 0; i < 2000; ++i) {
        const float3_t point{{coordinate(random), coordinate(random), 10.0f}};
        ASSERT_EQ(api->AAS_PointAreaNum(&point), GridWorld::areaAt(point[0], point[1])) << point[0] << " " << point[1];
    }
    const float3_t onPlane{{128.0f, 128.0f, 0.0f}};
    EXPECT_EQ(api->AAS_PointAreaNum(&onPlane), GridWorld::cellArea(1, 1));
}

// The areas a line crosses, against dense sampling of the same line.
TEST_F(AasQueriesTest, TracedAreasMatchSamplingAlongTheLine) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-20.0f, 276.0f);
    for (int line = 0; line < 200; ++line) {
        const float3_t start{{coordinate(random), coordinate(random), 8.0f}};
        const float3_t end{{coordinate(random), coordinate(random), 8.0f}};
        std::vector<std::int32_t> sampled;
        constexpr int kSamples = 20000;
        for (int s = 0; s <= kSamples; ++s) {
            const float t = static_cast<float>(s) / kSamples;
            const std::int32_t area =
                GridWorld::areaAt(start[0] + (end[0] - start[0]) * t, start[1] + (end[1] - start[1]) * t);
            if (sampled.empty() || sampled.back() != area) {
                sampled.push_back(area);
            }
        }
        std::int32_t areas[32];
        float3_t points[32];
        const std::int32_t count = api->AAS_TraceAreas(&start, &end, areas, points, 32);
        ASSERT_EQ(std::vector<std::int32_t>(areas, areas + count), sampled) << line;
        // each entry point lies on the line where it enters its area: a step further along is inside it
        for (std::int32_t i = 0; i < count; ++i) {
            const float3_t ahead = points[i] + (end - start) * 1e-4f;
            EXPECT_EQ(GridWorld::areaAt(ahead[0], ahead[1]), areas[i]) << line << " " << i;
        }
    }
    const float3_t a{{10, 10, 0}};
    const float3_t b{{250, 250, 0}};
    std::int32_t one[1];
    EXPECT_EQ(api->AAS_TraceAreas(&a, &b, one, nullptr, 1), 1);
    EXPECT_EQ(one[0], GridWorld::cellArea(0, 0));
}

TEST_F(AasQueriesTest, AreaInfoSummarisesOneArea) {
    aas_area_summary_t info{};
    EXPECT_EQ(api->AAS_AreaInfo(GridWorld::cellArea(2, 3), &info), 52);
    EXPECT_EQ(info.contents, GridWorld::cellArea(2, 3) * 3);
    EXPECT_EQ(info.presencetype, 2);
    EXPECT_EQ(info.mins[0], 128.0f);
    EXPECT_EQ(info.maxs[1], 256.0f);
    EXPECT_EQ(api->AAS_AreaInfo(0, &info), 0);
    EXPECT_EQ(api->AAS_AreaInfo(17, &info), 0);
    EXPECT_TRUE(Printed("3:AAS_AreaInfo: areanum 17 out of range"));
    EXPECT_EQ(api->AAS_AreaInfo(1, nullptr), 0);
}

} // namespace
} // namespace botlibtest
