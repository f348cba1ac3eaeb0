/*
 * Saves the route caches of a maze to a file and loads them back: a file that fits the world
 * spares all cache fills, and one that does not fit is dropped without changing an answer. The
 * usual path is to load the world, ask for all pairs to fill the caches, save, alter some bytes,
 * and reload. Results are judged by the answers and by the library's shared aasrouting and
 * aasworld state, which a reload replaces, so values needed later are copied first. The last tests
 * turn to the navigation file itself, whose stored clusters must agree with each other before
 * routing may use them.
 */
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_world.h"
#include "botlib/libvar.h"
#include "route_fixture.h"

namespace botlibtest {
namespace {

// Column 3 is the middle of the maze's seven columns. Marking all of it as portals leaves three
// columns on either side, so that routes across need portal caches as well as cluster caches.
class AasRouteFileTest : public RouteFixture {
protected:
    AasRouteFileTest() : world(RandomMaze(44, 7, 5)) {
        for (int y = 0; y < 5; ++y) {
            world.settings(world.area(3, y)).contents = AREABIT_CLUSTERPORTAL;
        }
    }

    // Asking for the routes also fills the caches, so a test calls this before saving even when it
    // has no use for the answers. The order is fixed, by start and then by goal, so two results
    // can be compared as whole vectors.
    std::vector<Answer> allPairs() {
        std::vector<Answer> answers;
        for (std::int32_t a = 1; a <= world.areaCount(); ++a) {
            for (std::int32_t g = 1; g <= world.areaCount(); ++g) {
                answers.push_back(route(a, g));
            }
        }
        return answers;
    }

    // Setting the variable only requests the save; the next frame writes the file. The library
    // then sets the variable back to 0, so one call gives one file.
    void saveRouteCache() {
        api->BotLibSetVariable("saveroutingcache", "1");
        api->BotStartFrame(++frameTime);
    }

    // A missing file gives an empty string, because a stream that failed to open yields no
    // characters. The last test relies on this.
    std::string cacheFile() const {
        std::ifstream in(env.gameFolder() / "maps" / "cells.rcd", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Reloads the map with the route cache file replaced by the bytes (the navigation file stays).
    void reloadWith(const std::string& bytes) {
        env.writeGameFile("maps/cells.rcd", bytes);
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(api->BotLoadMap("cells"), 0);
        // The route cache file is read in this frame, not by BotLoadMap, so the counters mean
        // nothing for the new file before it.
        api->BotStartFrame(++frameTime);
        ASSERT_EQ(api->AAS_WorldReady(), 1);
    }

    // Copies the four bytes because an offset into the string need not be aligned for an integer.
    // The caller makes sure that they lie inside the string.
    static std::int32_t word(const std::string& bytes, std::size_t at) {
        std::int32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }

    CellWorld world;
};

TEST_F(AasRouteFileTest, WrittenCachesReloadAndAnswerAlikeWithNothingRecomputed) {
    load(world);
    const std::vector<Answer> before = allPairs();
    // Taken before the save, to be compared with the printed size, the file's size and the bytes
    // held after the reload.
    const std::int32_t bytes = aasrouting.cachebytes;
    saveRouteCache();
    char value[8];
    api->BotLibReadVariable("saveroutingcache", value, sizeof(value));
    EXPECT_STREQ(value, "0");
    EXPECT_TRUE(Printed("1:\nroute cache written to maps/cells.rcd"));
    EXPECT_TRUE(Printed("1:written " + std::to_string(bytes) + " bytes of routing cache"));

    // the file: header, then records of 64 + 3n bytes whose size sits at offset 8
    const std::string file = cacheFile();
    ASSERT_GE(file.size(), 32u);
    EXPECT_EQ(file.substr(0, 4), "MERC");
    EXPECT_EQ(word(file, 4), 2);
    EXPECT_EQ(word(file, 8), aasworld.areas.count);
    EXPECT_EQ(word(file, 12), aasworld.clusters.count);
    // The checksum runs over the loaded area records, 48 bytes each, and so ties the file to this
    // world's areas.
    EXPECT_EQ(word(file, 16),
              BotCrc16(reinterpret_cast<const std::uint8_t*>(aasworld.areas.data), aasworld.areas.count * 48));
    std::size_t at = 32;
    // Offset 24 counts the portal caches, which come first, and offset 28 the cluster caches after
    // them.
    const std::int32_t records = word(file, 24) + word(file, 28);
    for (std::int32_t i = 0; i < records; ++i) {
        ASSERT_LE(at + 64, file.size());
        const std::int32_t size = word(file, at + 8);
        // The division rounds down, so the next check catches a size that is not 64 + 3n: 94 gives
        // n = 10 and 94 again, but 95 also gives 10 and fails.
        const std::int32_t n = (size - 64) / 3;
        EXPECT_EQ(size, 64 + 3 * n);
        EXPECT_EQ(static_cast<std::uint8_t>(file[at]), i < word(file, 24) ? 0 : 1);
        EXPECT_EQ(file.substr(at + 40, 20), std::string(20, '\0')); // no pointers reach the file
        at += static_cast<std::size_t>(size);
    }
    // The record sizes must lead exactly to the end of the file, with no bytes left over.
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(static_cast<std::int32_t>(file.size()) - 32, bytes);

    reloadWith(file);
    // Checked before any route is asked for, so these bytes can only have come from the file.
    EXPECT_EQ(aasrouting.cachebytes, bytes);
    EXPECT_EQ(allPairs(), before);
    // All pairs have been asked for again by now, so zero fills means that the loaded caches
    // answered them.
    EXPECT_EQ(aasrouting.clustercachefills, 0);
    EXPECT_EQ(aasrouting.portalcachefills, 0);
}

TEST_F(AasRouteFileTest, WithoutCachesTheFileIsAHeaderThatLoadsNothing) {
    load(world);
    // No route has been asked for yet, so there is no cache to write.
    saveRouteCache();
    const std::string file = cacheFile();
    ASSERT_EQ(file.size(), 32u);
    EXPECT_EQ(word(file, 24), 0);
    EXPECT_EQ(word(file, 28), 0);
    reloadWith(file);
    EXPECT_EQ(aasrouting.cachebytes, 0);
    // A dump without records still counts as read.
    EXPECT_EQ(AAS_ReadRouteCacheFile(), 1);
}

// A file that does not fit the world in any way is ignored whole: the caches fill again on demand and give
// the same answers.
TEST_F(AasRouteFileTest, FilesThatDoNotFitAreIgnored) {
    load(world);
    const std::vector<Answer> before = allPairs();
    saveRouteCache();
    const std::string good = cacheFile();
    const std::size_t first = 32; // the first record, a portal cache
    std::size_t second = first;   // the first cluster cache
    // Steps over the portal caches by their stored sizes: two records of 94 bytes would lead from
    // 32 to 126 and then to 220.
    for (std::int32_t i = 0; i < word(good, 24); ++i) {
        second += static_cast<std::size_t>(word(good, second + 8));
    }
    // Without a cluster cache the offset would be the end of the file, and the patches below would
    // write past it.
    ASSERT_GT(word(good, 28), 0);
    // Overwrites four bytes in a fresh copy, so the cases do not build on each other.
    auto patched = [&](std::size_t at, std::int32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // Each case breaks one thing. The record size grows by 3 so that it keeps the form 64 + 3n and
    // is wrong only for this world's n.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 1)},
        {"more records than the file holds", patched(28, word(good, 28) + 1)},
        {"a record size for another world", patched(first + 8, word(good, first + 8) + 3)},
        {"a portal cache marked as a cluster cache", patched(first, 1)},
        {"a goal area out of range", patched(first + 16, 999)},
        {"a cluster out of range", patched(second + 12, 99)},
        {"a link byte beyond the area's links",
         [&] {
             std::string bytes = good;
             // The link bytes are the last n of the record, after 64 bytes and 2n more: with n =
             // 10 they are bytes 84 to 93.
             const std::size_t n = static_cast<std::size_t>((word(good, second + 8) - 64) / 3);
             for (std::size_t i = 0; i < n; ++i) {
                 bytes[second + 64 + 2 * n + i] = static_cast<char>(200);
             }
             return bytes;
         }()},
        {"another area count", patched(8, word(good, 8) + 1)},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        reloadWith(bad.bytes);
        // Has to come before allPairs, which fills the caches again.
        EXPECT_EQ(aasrouting.cachebytes, 0);
        EXPECT_EQ(allPairs(), before);
    }
    // Cleared so that the messages looked for come from the two loads below.
    Prints().clear();
    reloadWith("XXXX" + good.substr(4));
    EXPECT_TRUE(Printed("4:maps/cells.rcd is not a route cache dump"));
    reloadWith(patched(4, 3));
    EXPECT_TRUE(Printed("4:route cache dump has wrong version 3, should be 2"));
}

// The file's checksums cover the areas: a navigation file whose areas changed by one bound drops it.
TEST_F(AasRouteFileTest, AChangedWorldIgnoresTheFile) {
    load(world);
    allPairs();
    saveRouteCache();
    const std::string file = cacheFile();
    // Raising one cell's floor by a unit alters its area's bounds, while the number of areas and
    // the links stay as they were.
    world.setFloor(6, 4, 1.0f);
    env.writeGameFile("maps/cells.aas", world.file());
    reloadWith(file);
    EXPECT_EQ(aasrouting.cachebytes, 0);
}

// The navigation file as the library wrote it back after clustering, with one record of a lump changed.
class StoredWorld {
public:
    explicit StoredWorld(std::string bytes) : bytes_(std::move(bytes)) {
        std::uint8_t head[AAS_HEADER_SIZE];
        std::memcpy(head, bytes_.data(), sizeof(head));
        // The file stores its header scrambled, and the same call makes it readable. Only this
        // copy is changed: bytes_ keeps the stored form, since it is handed back to the library to
        // load.
        AAS_ScrambleHeader(head);
        std::memcpy(&header_, head, sizeof(header_));
    }
    const std::string& bytes() const { return bytes_; }

    // Returns a copy of the file in which change has edited one record. Record must be the type
    // the lump holds, because its size gives the offset: entry 5 of a lump of 32-bit numbers lies
    // 20 bytes after the lump's start.
    template <class Record, class Change>
    std::string patched(std::int32_t lump, std::int32_t index, Change change) const {
        std::string bytes = bytes_;
        const std::size_t at = static_cast<std::size_t>(header_.lumps[lump].fileofs) + sizeof(Record) * index;
        Record record;
        std::memcpy(&record, bytes.data() + at, sizeof(record));
        change(record);
        std::memcpy(bytes.data() + at, &record, sizeof(record));
        return bytes;
    }

private:
    std::string bytes_;
    aas_header_t header_{};
};

// Clusters kept in the file are used as they stand, so a file whose cluster places do not add up is refused
// before routing (or the route cache file, which is written against the areas and clusters alone) sees it.
TEST_F(AasRouteFileTest, StoredClustersThatDoNotAddUpAreRefused) {
    load(world);
    const std::vector<Answer> before = allPairs();
    saveRouteCache();
    std::ifstream in(env.gameFolder() / "maps" / "cells.aas", std::ios::binary);
    const StoredWorld stored(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});

    // unchanged, the stored clusters load without a new clustering and answer as before
    env.writeGameFile("maps/cells.aas", stored.bytes());
    reloadWith(cacheFile());
    // Nothing to write back shows that the clusters were taken from the file and not computed
    // anew.
    EXPECT_EQ(aasworld.writeBack, 0);
    // Entry 0 of both tables is a placeholder, so a count of 3 means two real entries; portal 2 is
    // used below.
    ASSERT_GE(aasworld.clusters.count, 3);
    ASSERT_GE(aasworld.portals.count, 3);
    EXPECT_EQ(allPairs(), before);
    EXPECT_EQ(aasrouting.clustercachefills, 0);

    // an area of the last cluster, whose places end the cache tables
    std::int32_t area = 1;
    // Portal areas hold a negative cluster number and are passed over. Neither search has a bound,
    // so both need the last cluster to have two areas that are not portals.
    while (aasworld.areasettings[area].cluster != aasworld.clusters.count - 1) {
        ++area;
    }
    std::int32_t neighbour = area + 1;
    while (aasworld.areasettings[neighbour].cluster != aasworld.areasettings[area].cluster) {
        ++neighbour;
    }
    // Copied, not referenced, because the loads below replace the world's tables.
    const aas_area_settings_t settings = aasworld.areasettings[area];
    // Places count from 0, so the count itself is the first index too far.
    const std::int32_t places = aasworld.clusters[settings.cluster].numareas;
    const aas_portal_t portal = aasworld.portals[1];
    const std::int32_t backPlaces = aasworld.clusters[portal.backcluster].numareas;
    // Giving this area cluster -1 makes it claim portal 1, whose record names a different area.
    const std::int32_t otherPortalArea = aasworld.portals[2].areanum;
    const std::int32_t firstPortalEntry = aasworld.clusters[1].firstportal;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an area's index past its cluster's count",
         stored.patched<aas_area_settings_t>(AASLUMP_AREASETTINGS, area,
                                             [&](aas_area_settings_t& s) { s.clusterareanum = places; })},
        {"two areas in one place", stored.patched<aas_area_settings_t>(
                                       AASLUMP_AREASETTINGS, neighbour,
                                       [&](aas_area_settings_t& s) { s.clusterareanum = settings.clusterareanum; })},
        {"a portal's back index past its cluster's count",
         stored.patched<aas_portal_t>(AASLUMP_PORTALS, 1, [&](aas_portal_t& p) { p.clusterareanum[1] = backPlaces; })},
        {"a portal joining a cluster to itself",
         stored.patched<aas_portal_t>(AASLUMP_PORTALS, 1, [&](aas_portal_t& p) { p.backcluster = p.frontcluster; })},
        {"a cluster counting fewer areas than it has",
         stored.patched<aas_cluster_t>(AASLUMP_CLUSTERS, settings.cluster, [](aas_cluster_t& c) { --c.numareas; })},
        {"a cluster counting more areas than the world could give it",
         stored.patched<aas_cluster_t>(AASLUMP_CLUSTERS, 1, [](aas_cluster_t& c) { c.numareas = 1 << 30; })},
        {"a portal area standing for another portal",
         stored.patched<aas_area_settings_t>(AASLUMP_AREASETTINGS, otherPortalArea,
                                             [](aas_area_settings_t& s) { s.cluster = -1; })},
        {"a cluster listing the placeholder portal",
         stored.patched<std::int32_t>(AASLUMP_PORTALINDEX, firstPortalEntry, [](std::int32_t& p) { p = 0; })},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        Prints().clear();
        env.writeGameFile("maps/cells.aas", bad.bytes);
        // The code is kept and checked only after the frame, so that the frame runs on the refused
        // world too.
        const std::int32_t code = api->BotLoadMap("cells");
        api->BotStartFrame(++frameTime); // a world that loaded would read the route cache file here
        EXPECT_EQ(code, 7);
        // The two areas share a cluster and had places in a loaded world, but after a refused load
        // no route is found.
        EXPECT_EQ(route(area, neighbour).found, 0);
        EXPECT_TRUE(Printed("is damaged"));
    }
}

TEST_F(AasRouteFileTest, NothingIsWrittenBeforeTheWorldIsReady) {
    api->BotLibSetVariable("saveroutingcache", "1");
    // No map was loaded, so the requested save has no world to write and leaves no file.
    api->BotStartFrame(1.0f);
    EXPECT_EQ(cacheFile(), "");
    EXPECT_FALSE(AAS_WriteRouteCacheFile());
}

} // namespace
} // namespace botlibtest
