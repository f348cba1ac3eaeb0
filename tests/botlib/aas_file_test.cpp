/*
 * Builds a tiny navigation file in memory, writes it into the fixture's game folder and loads it
 * through BotLoadMap, checking the returned code and the tables in aasworld. TestWorld keeps each
 * lump as raw bytes, so a test can spoil a single record before file() lays out the header and
 * lumps. The tests cover point queries in both file versions, writing back, lump order, header
 * errors, damaged contents and queries with no map loaded. Code 0 means the load succeeded.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/libvar.h"
#include "botlib_fixture.h"

namespace botlibtest {
namespace {

// A small navigation world built record by record: two areas split by the plane x = 0, area 1 in front.
struct TestWorld {
    // One byte buffer per lump, indexed by the AASLUMP_ numbers. Lumps never added to stay empty
    // and are written with length 0.
    std::vector<std::vector<std::uint8_t>> lumps = std::vector<std::vector<std::uint8_t>>(AAS_LUMPS);

    template <class Record>
    void add(std::int32_t lump, const Record& record) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        lumps[static_cast<std::size_t>(lump)].insert(lumps[static_cast<std::size_t>(lump)].end(), bytes,
                                                     bytes + sizeof(Record));
    }
    // A view of record number index inside a lump, for changing it in place. Record must be the
    // type that was added there and index must exist, as nothing checks either. A later add() to
    // the same lump may move the buffer, so the reference must not be kept.
    template <class Record>
    Record& at(std::int32_t lump, std::size_t index) {
        return reinterpret_cast<Record*>(lumps[static_cast<std::size_t>(lump)].data())[index];
    }

    TestWorld() {
        // Planes come in opposite pairs: plane 1 is plane 0 with its normal turned round. The
        // "plane pair" and "odd planes" cases break this rule.
        add(AASLUMP_PLANES, aas_plane_t{{{1, 0, 0}}, 0, 0});
        add(AASLUMP_PLANES, aas_plane_t{{{-1, 0, 0}}, 0, 0});
        add(AASLUMP_VERTEXES, float3_t{{0, 0, 0}});
        add(AASLUMP_VERTEXES, float3_t{{0, 0, 64}});
        // Record 0 of the edges, faces, areas, reachabilities and nodes is a placeholder, so real
        // ones count from 1. That leaves the sign of an index entry free to give the direction or
        // side: face index -1 is face 1 seen from area 2.
        add(AASLUMP_EDGES, aas_edge_t{{0, 0}});
        add(AASLUMP_EDGES, aas_edge_t{{0, 1}});
        add(AASLUMP_EDGEINDEX, std::int32_t{0});
        add(AASLUMP_EDGEINDEX, std::int32_t{-1});
        add(AASLUMP_FACES, aas_face_t{});
        add(AASLUMP_FACES, aas_face_t{0, 0, 1, 1, 1, 2});
        add(AASLUMP_FACEINDEX, std::int32_t{1});
        add(AASLUMP_FACEINDEX, std::int32_t{-1});
        for (std::int32_t area = 0; area < 3; ++area) {
            // Areas 1 and 2 each own one face index entry, at 0 and 1, so their runs touch without
            // overlapping. Only area 1 has a reachability, record 1, which leads to area 2.
            add(AASLUMP_AREAS, aas_area_t{area, area == 0 ? 0 : 1, area == 2 ? 1 : 0, {}, {}, {}});
            add(AASLUMP_AREASETTINGS,
                aas_area_settings_t{0, AREAFLAG_GROUNDED, PRESENCEKIND_NORMAL, 0, 0, area == 1 ? 1 : 0, 1});
        }
        add(AASLUMP_REACHABILITY, aas_reachability_t{});
        add(AASLUMP_REACHABILITY, aas_reachability_t{2, 1, 1, {}, {}, TRAVELKIND_WALK, 10, 0});
        add(AASLUMP_NODES, aas_node_t{});
        // The root is node 1. A negative child is a negated area number, so the front of plane 0
        // gives area 1 and the back area 2.
        add(AASLUMP_NODES, aas_node_t{0, {-1, -2}});
    }

    // The file: header (plain for version 4, scrambled for 5) and lumps in the given order.
    std::string file(std::int32_t version = AASVERSION, std::int32_t checksum = 0, bool reversed = false) const {
        aas_header_t header{AASID, version, checksum, {}};
        std::string body;
        std::vector<std::int32_t> order(AAS_LUMPS);
        for (std::int32_t i = 0; i < AAS_LUMPS; ++i) {
            order[static_cast<std::size_t>(i)] = reversed ? AAS_LUMPS - 1 - i : i;
        }
        for (const std::int32_t i : order) {
            const auto& lump = lumps[static_cast<std::size_t>(i)];
            // The offset is taken before the lump is appended, so it stays right in either order.
            // Reversing moves the data in the file, while header entry i still describes lump i.
            header.lumps[i] = {AAS_HEADER_SIZE + static_cast<std::int32_t>(body.size()),
                               static_cast<std::int32_t>(lump.size())};
            body.append(lump.begin(), lump.end());
        }
        std::uint8_t bytes[AAS_HEADER_SIZE];
        std::memcpy(bytes, &header, sizeof(bytes));
        // Scrambling has to wait until the lump table is filled in. Any version other than
        // AASVERSION, such as the unsupported 6, keeps a plain header.
        if (version == AASVERSION) {
            AAS_ScrambleHeader(bytes);
        }
        return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes)) + body;
    }
};

class AasFileTest : public BotLibFixture {
protected:
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    AasFileTest() { EXPECT_EQ(api->BotLibStartUp(), 0); }

    std::int32_t load(const std::string& bytes) {
        env.writeGameFile("maps/t.aas", bytes);
        return api->BotLoadMap("t");
    }
};

TEST_F(AasFileTest, LoadsBothVersionsAndAnswersPointQueries) {
    for (const std::int32_t version : {AASVERSION_OLD, AASVERSION}) {
        ASSERT_EQ(load(TestWorld().file(version)), 0) << version;
        EXPECT_EQ(aasworld.areas.count, 3);
        EXPECT_EQ(aasworld.reachability[1].traveltime, 10);
        // against the plane by hand: in front of x = 0 is area 1, on it or behind area 2
        const struct {
            float x;
            std::int32_t area;
        } points[] = {{5.0f, 1}, {0.001f, 1}, {0.0f, 2}, {-3.0f, 2}};
        for (const auto& p : points) {
            const float3_t point{{p.x, 7.0f, -2.0f}};
            EXPECT_EQ(api->AAS_PointAreaNum(&point), p.area) << p.x;
        }
    }
}

TEST_F(AasFileTest, WritingGivesAScrambledVersionFiveThatReadsBackTheSame) {
    ASSERT_EQ(load(TestWorld().file(AASVERSION_OLD)), 0);
    ASSERT_TRUE(AAS_WriteWorldFile("maps/t.aas"));
    std::ifstream in(env.gameFolder() / "maps" / "t.aas", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, TestWorld().file(AASVERSION));
    // The comparison starts at byte 8, after the ident and version. The versions differ anyway, so
    // including them would let this pass even if nothing had been scrambled.
    EXPECT_NE(written.substr(8, 116), TestWorld().file(AASVERSION_OLD).substr(8, 116));
    EXPECT_EQ(api->BotLoadMap("t"), 0);
}

TEST_F(AasFileTest, LumpsOutOfOrderLoadWithAWarningEach) {
    Prints().clear();
    ASSERT_EQ(load(TestWorld().file(AASVERSION, 0, true)), 0);
    const auto warnings = std::count_if(Prints().begin(), Prints().end(), [](const std::string& line) {
        return line == "2:AAS file not sequentially read\n";
    });
    // every lump that holds data is away from where the previous one ended
    EXPECT_GE(warnings, 9);
    EXPECT_EQ(aasworld.nodes.count, 2);
}

TEST_F(AasFileTest, HeaderFailuresHaveTheirCodes) {
    EXPECT_EQ(api->BotLoadMap("missing"), 4);
    std::string wrongIdent = TestWorld().file();
    wrongIdent[0] = 'X';
    EXPECT_EQ(load(wrongIdent), 5);
    EXPECT_EQ(load(TestWorld().file(6)), 6);
    EXPECT_EQ(load(TestWorld().file(AASVERSION, 1234)), 6);
    EXPECT_TRUE(Printed("4:aas file maps/t.aas is out of date"));
    // The same bytes that were just refused now load, because the file's checksum is compared with
    // this variable.
    BotLibVar_Set("sv_mapChecksum", "1234");
    EXPECT_EQ(load(TestWorld().file(AASVERSION, 1234)), 0);
    // Four bytes cannot hold a header; this shares code 5 with a wrong ident.
    EXPECT_EQ(load("EAAS"), 5);
}

// Every kind of damage that would send a query outside its table is refused with code 7, and leaves no world.
TEST_F(AasFileTest, DamagedFilesAreRefused) {
    // Each damage function captures nothing, so it converts to a plain function pointer. The bad
    // values mostly sit just past a table's end: with two nodes, child 2 is the first that does
    // not exist, and with areas 0 to 2, child -3 names a missing area 3.
    const struct {
        const char* what;
        void (*damage)(TestWorld&);
    } cases[] = {
        {"node child", [](TestWorld& w) { w.at<aas_node_t>(AASLUMP_NODES, 1).children[0] = 2; }},
        {"node cycle", [](TestWorld& w) { w.at<aas_node_t>(AASLUMP_NODES, 1).children[1] = 1; }},
        {"node area", [](TestWorld& w) { w.at<aas_node_t>(AASLUMP_NODES, 1).children[1] = -3; }},
        {"node plane", [](TestWorld& w) { w.at<aas_node_t>(AASLUMP_NODES, 1).planenum = 2; }},
        {"no root", [](TestWorld& w) { w.lumps[AASLUMP_NODES].resize(12); }},
        {"plane pair", [](TestWorld& w) { w.at<aas_plane_t>(AASLUMP_PLANES, 1).dist = 1; }},
        {"odd planes", [](TestWorld& w) { w.lumps[AASLUMP_PLANES].resize(20); }},
        {"settings count", [](TestWorld& w) { w.lumps[AASLUMP_AREASETTINGS].resize(56); }},
        {"reach run", [](TestWorld& w) { w.at<aas_area_settings_t>(AASLUMP_AREASETTINGS, 1).numreachableareas = 2; }},
        // runs that overlap would have one area or face stand for its table many times over
        {"shared reach run",
         [](TestWorld& w) {
             // Area 2 now claims records 0 and 1, both within the table, but record 1 already
             // belongs to area 1. Only an overlap check can catch this, not a range check.
             w.at<aas_area_settings_t>(AASLUMP_AREASETTINGS, 2).firstreachablearea = 0;
             w.at<aas_area_settings_t>(AASLUMP_AREASETTINGS, 2).numreachableareas = 2;
         }},
        {"shared face run",
         [](TestWorld& w) {
             w.at<aas_area_t>(AASLUMP_AREAS, 2).firstface = 0;
             w.at<aas_area_t>(AASLUMP_AREAS, 2).numfaces = 2;
         }},
        {"shared edge run", [](TestWorld& w) { w.add(AASLUMP_FACES, aas_face_t{0, 0, 2, 0, 1, 2}); }},
        {"reach area", [](TestWorld& w) { w.at<aas_reachability_t>(AASLUMP_REACHABILITY, 1).areanum = 3; }},
        {"reach face", [](TestWorld& w) { w.at<aas_reachability_t>(AASLUMP_REACHABILITY, 1).facenum = 9; }},
        {"face plane", [](TestWorld& w) { w.at<aas_face_t>(AASLUMP_FACES, 1).planenum = -1; }},
        {"face edges", [](TestWorld& w) { w.at<aas_face_t>(AASLUMP_FACES, 1).numedges = 5; }},
        {"face index", [](TestWorld& w) { w.at<std::int32_t>(AASLUMP_FACEINDEX, 1) = INT32_MIN; }},
        {"edge index", [](TestWorld& w) { w.at<std::int32_t>(AASLUMP_EDGEINDEX, 1) = 2; }},
        {"edge vertex", [](TestWorld& w) { w.at<aas_edge_t>(AASLUMP_EDGES, 1).v[1] = 2; }},
        {"area faces", [](TestWorld& w) { w.at<aas_area_t>(AASLUMP_AREAS, 2).firstface = 2; }},
        {"area cluster", [](TestWorld& w) { w.at<aas_area_settings_t>(AASLUMP_AREASETTINGS, 2).cluster = 1; }},
        {"portal area", [](TestWorld& w) { w.add(AASLUMP_PORTALS, aas_portal_t{7, 0, 0, {0, 0}}); }},
        {"cluster portals", [](TestWorld& w) { w.add(AASLUMP_CLUSTERS, aas_cluster_t{1, 1, 1, 0}); }},
    };
    // Every case starts from a fresh world, so a refusal can come only from its own damage.
    for (const auto& c : cases) {
        TestWorld world;
        c.damage(world);
        EXPECT_EQ(load(world.file()), 7) << c.what;
        EXPECT_EQ(aasworld.loaded, 0) << c.what;
    }
    // a lump reaching past the end of the file, and a file cut short
    std::string longLump = TestWorld().file(AASVERSION_OLD);
    // The old version is used because its header is plain and can be patched directly. The extra
    // 12 bytes are one whole node, so the length still divides evenly into records.
    aas_header_t header;
    std::memcpy(&header, longLump.data(), sizeof(header));
    header.lumps[AASLUMP_NODES].filelen += 12;
    std::memcpy(longLump.data(), &header, sizeof(header));
    EXPECT_EQ(load(longLump), 7);
    const std::string whole = TestWorld().file();
    EXPECT_EQ(load(whole.substr(0, whole.size() - 4)), 7);
    // face and edge fields of elevators, jump pads and bobbing platforms hold other values
    TestWorld pad;
    // Facenum 9 was refused above for a walking link, yet 500 is accepted here, so the face check
    // must depend on the travel type.
    pad.at<aas_reachability_t>(AASLUMP_REACHABILITY, 1).traveltype = TRAVELKIND_JUMPPAD;
    pad.at<aas_reachability_t>(AASLUMP_REACHABILITY, 1).facenum = 500;
    EXPECT_EQ(load(pad.file()), 0);
}

TEST_F(AasFileTest, QueriesWithoutAWorldSayItIsNotLoaded) {
    const float3_t point{{0, 0, 0}};
    EXPECT_EQ(api->AAS_PointAreaNum(&point), 0);
    EXPECT_TRUE(Printed("3:AAS_PointAreaNum: aas not loaded"));
}

} // namespace
} // namespace botlibtest
