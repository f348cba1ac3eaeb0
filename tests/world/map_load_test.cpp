/*
 * Builds small maps in memory, writes them to disk or into packs and loads them, checking what a
 * good file yields and that a bad one ends in ErrorUnwind. Damaged files are made by building good
 * bytes, overwriting a header entry or a record in place, and writing the result under maps/. The
 * loaded world lives in the global cms and outlasts a single call, so order matters: a test that
 * must not reuse a world releases it first, and sub-BSPs are loaded after a world. The pack test
 * also swaps a global allocation hook and has to put it back.
 */
#include "world_fixture.h"

#include "world/bsp_file.h"
#include "world/cm_local.h"

#include "core/common/common.h"
#include "core/common/md4.h"
#include "core/files/files.h"
#include "core/memory/zone.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The floor is brush 0 and the dividing wall brush 1, both in model 0. The door is brush 2 and the
// only brush of model 1. Tests below rely on these numbers and on the model count of 2.
mapDescription_t roomWithDoor() {
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{-256, -256, -16}}, {{256, 256, 0}}));
    map.brushes.push_back(MB_BoxBrush({{-16, -256, 0}}, {{16, 256, 128}}));
    mbModel_t door;
    door.brushes.push_back(MB_BoxBrush({{100, -8, 0}}, {{140, 8, 96}}));
    map.models.push_back(door);
    map.entityText = "{ \"classname\" \"worldspawn\" }";
    return map;
}

std::vector<std::uint8_t> bytesOf(const mapDescription_t& map) {
    return MB_BuildBsp(map);
}

// Returns a copy, so a change to it reaches the file only through putHeader. The bytes must hold
// at least a whole header.
bspHeader_t headerOf(const std::vector<std::uint8_t>& bytes) {
    bspHeader_t h;
    std::memcpy(&h, bytes.data(), sizeof(h));
    return h;
}

void putHeader(std::vector<std::uint8_t>& bytes, const bspHeader_t& h) {
    std::memcpy(bytes.data(), &h, sizeof(h));
}

// Overwrites one record in place, leaving the file's length and the other lumps alone. T must be
// the lump's own record type, because its size is also the stride: index 2 lies 2 * sizeof(T) past
// the lump's offset. That offset is read from the bytes as they are now, so a changed header
// redirects the write.
template <typename T>
void patchRecord(std::vector<std::uint8_t>& bytes, int lump, int index, const T& value) {
    const bspHeader_t h = headerOf(bytes);
    std::memcpy(bytes.data() + h.lumps[lump].offset + index * static_cast<int>(sizeof(T)), &value, sizeof(T));
}

// The counterpart of patchRecord, with the same stride rule. Tests read a record, change one field
// and write it back, so that the changed field is the only reason for a refusal.
template <typename T>
T readRecord(const std::vector<std::uint8_t>& bytes, int lump, int index) {
    const bspHeader_t h = headerOf(bytes);
    T value;
    std::memcpy(&value, bytes.data() + h.lumps[lump].offset + index * static_cast<int>(sizeof(T)), sizeof(T));
    return value;
}
} // namespace

TEST_F(WorldTest, LoadsModelsBoundsAndEntityText) {
    loadWorld(roomWithDoor());
    EXPECT_EQ(CM_WorldModelCount(), 2);
    float3_t mins, maxs;
    CM_ModelExtents(1, &mins, &maxs);
    // Model bounds are one unit wider than the brushes on each side: the door's 100..140 on x
    // becomes 99..141.
    EXPECT_EQ(mins, (float3_t{{99, -9, -1}}));
    EXPECT_EQ(maxs, (float3_t{{141, 9, 97}}));
    EXPECT_STREQ(CM_GetWorldEntityText(), "{ \"classname\" \"worldspawn\" }");
    EXPECT_EQ(CM_CombinedModelContents(1, -1), CF_SOLID);
    // With two models the valid inline numbers end at 1, so 2 is the first that drops.
    EXPECT_EQ(CM_InlineModel(1), 1);
    EXPECT_THROW(CM_InlineModel(2), ErrorUnwind);
    // A brush's bounds come from its first six sides.
    const cmBrush_t& wall = cms.cmg.brushes[1];
    EXPECT_EQ(wall.mins, (float3_t{{-16, -256, 0}}));
    EXPECT_EQ(wall.maxs, (float3_t{{16, 256, 128}}));
}

TEST_F(WorldTest, PlaneTypeIsAxialOnlyForPositiveUnitNormals) {
    EXPECT_EQ(CM_PlaneTypeForNormal({{0, 0, 1}}), 2);
    // A normal along negative z gets 3, the value for planes that aren't axial, although it lies
    // on an axis.
    EXPECT_EQ(CM_PlaneTypeForNormal({{0, 0, -1}}), 3);
    EXPECT_EQ(CM_PlaneTypeForNormal({{1, 0, 0}}), 0);
    // One bit for each negative component: x gives 1 and z gives 4, together 5.
    EXPECT_EQ(CM_SignbitsForNormal({{-0.5f, 0.5f, -0.1f}}), 5);
}

TEST_F(WorldTest, ChecksumIsTheDigestOfTheWholeFile) {
    const mapDescription_t map = roomWithDoor();
    const std::vector<std::uint8_t> bytes = bytesOf(map);
    // The expected digest comes from a separate build of the same description, so this also needs
    // the builder to produce identical bytes each time.
    EXPECT_EQ(loadWorld(map), Com_DigestChecksum(bytes));
}

TEST_F(WorldTest, ClientLoadReusesTheServersWorldOnlyAfterAServerLoad) {
    const std::string path = writeMap(roomWithDoor());
    std::int32_t first = 0, second = 0;
    CM_LoadWorldMap(path.c_str(), 0, &first);
    // The server's world stays even when memory pressure takes the file image.
    EXPECT_EQ(CM_FreeBspDiskImage(1), 1);
    // With the file gone, a second load can succeed only by reusing the world in memory.
    std::filesystem::remove(root + "/base/" + path);
    CM_LoadWorldMap(path.c_str(), 1, &second); // no file read: the world is reused
    EXPECT_EQ(first, second);
    EXPECT_EQ(CM_WorldModelCount(), 2);

    // Client loads store no name, so a second client load reads the file again.
    writeMap(roomWithDoor());
    // Without this release the server's world would still be there to reuse, and the next client
    // load wouldn't have to read the file.
    CM_ReleaseWorld();
    CM_LoadWorldMap(path.c_str(), 1, &first);
    std::filesystem::remove(root + "/base/" + path);
    // The file is missing again, and this time the load fails, which shows that the client's world
    // wasn't reused.
    EXPECT_THROW(CM_LoadWorldMap(path.c_str(), 1, &second), ErrorUnwind);
}

TEST_F(WorldTest, SubBspsNumberAfterTheWorldAndLoadOncePerName) {
    loadWorld(roomWithDoor());
    writeMap(roomWithDoor(), "house");
    // The world's two models hold handles 0 and 1, so the first sub-BSP starts at 2. It has two
    // models itself and takes 2 and 3, which leaves 4 unused.
    const cmHandle_t base = CM_LoadSubBSP("maps/house.bsp", 0);
    EXPECT_EQ(base, 2);
    // Names are matched without regard to case, so this returns the first load's base handle
    // instead of taking new ones.
    EXPECT_EQ(CM_LoadSubBSP("MAPS/House.BSP", 0), 2);
    EXPECT_EQ(CM_SubBspIndexOfHandle(1), -1);
    EXPECT_EQ(CM_SubBspIndexOfHandle(2), 0);
    EXPECT_EQ(CM_SubBspIndexOfHandle(3), 0);
    EXPECT_EQ(CM_SubBspIndexOfHandle(4), -1);
    EXPECT_STREQ(CM_GetSubBspEntityText(0), "{ \"classname\" \"worldspawn\" }");
    EXPECT_STREQ(CM_GetSubBspEntityText(-1), "");
    cmWorld_t* owner = nullptr;
    // The second argument receives the world that owns the model. Callers need it because a
    // model's indices refer to that world's arrays. It may be null, as in the calls below.
    CM_ClipHandleToModel(3, &owner);
    EXPECT_EQ(owner, &cms.cmSubBsps[0]);
    EXPECT_THROW(CM_ClipHandleToModel(4, nullptr), ErrorUnwind);
    EXPECT_THROW(CM_ClipHandleToModel(512, nullptr), ErrorUnwind);
    EXPECT_THROW(CM_ClipHandleToModel(-1, nullptr), ErrorUnwind);
}

TEST_F(WorldTest, TemporaryBoxHasItsPlanesAndWorksWithoutAMap) {
    const cmHandle_t box = CM_SetupTempBox({{-16, -16, -24}}, {{16, 16, 32}}, 0);
    EXPECT_EQ(box, TEMP_BOX_HANDLE);
    // Both handles lead to one shared model, as the pointer comparison below shows. The planes are
    // therefore read after this second setup, which is given the same size as the first.
    EXPECT_EQ(CM_SetupTempBox({{-16, -16, -24}}, {{16, 16, 32}}, 1), TEMP_CAPSULE_HANDLE);
    cmWorld_t* owner = nullptr;
    const inlineModel_t* model = CM_ClipHandleToModel(TEMP_BOX_HANDLE, &owner);
    EXPECT_EQ(model, CM_ClipHandleToModel(TEMP_CAPSULE_HANDLE, nullptr));
    // A model's leaf holds a position in leafBrushes, and the entry there is the brush's number,
    // hence the two lookups.
    const cmBrush_t& brush = owner->brushes[owner->leafBrushes[model->leaf.firstLeafBrush]];
    // Each row is a normal and a distance. A negative side stores the negated minimum, so z = -24
    // becomes distance 24 along -z. The positive side comes first on each axis, the reverse of the
    // order in a map brush's first six sides.
    const float expected[6][4] = {{1, 0, 0, 16},  {-1, 0, 0, 16}, {0, 1, 0, 16},
                                  {0, -1, 0, 16}, {0, 0, 1, 32},  {0, 0, -1, 24}};
    for (int i = 0; i < 6; ++i) {
        const plane3_t& p = *brush.sides[i].plane;
        EXPECT_EQ(p.normal, (float3_t{{expected[i][0], expected[i][1], expected[i][2]}})) << i;
        EXPECT_EQ(p.dist, expected[i][3]) << i;
    }
    EXPECT_EQ(brush.contents, CF_BODY);
    // With no map at all the box still stops a trace.
    traceResult_t tr;
    CM_TraceBox(&tr, {{-100, 0, 0}}, {{100, 0, 0}}, nullptr, nullptr, TEMP_BOX_HANDLE, CF_BODY, 0);
    // The box's near face is at x = -16, 84 units from the start. The trace stops 0.125 short of
    // it on a move of 200.
    EXPECT_NEAR(tr.fraction, (84 - 0.125f) / 200, 1e-6);
}

TEST_F(WorldTest, AWorldOf512ModelsLoadsAnd513IsRefused) {
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{-64, -64, -16}}, {{64, 64, 0}}));
    // These 511 models and the world's model 0 make 512.
    for (int i = 0; i < 511; ++i) {
        mbModel_t m;
        m.brushes.push_back(MB_BoxBrush({{float(i), 0, 0}}, {{float(i) + 1, 1, 1}}));
        map.models.push_back(m);
    }
    loadWorld(map);
    EXPECT_EQ(CM_WorldModelCount(), 512);
    // The temporary handles are not shadowed by the world's models 510 and 511.
    cmWorld_t* owner = nullptr;
    CM_ClipHandleToModel(TEMP_BOX_HANDLE, &owner);
    EXPECT_EQ(owner, &cms.tempWorld);
    // One more model makes 513, the first count that is refused.
    map.models.push_back(map.models.back());
    EXPECT_THROW(loadWorld(map, "big"), ErrorUnwind);
}

TEST_F(WorldTest, EmptyVisibilityLumpSeesEverything) {
    loadWorld(roomWithDoor());
    const int clusters = CM_NumClusters();
    ASSERT_GT(clusters, 0);
    // The row length is the cluster count rounded up to a multiple of 32: 5 clusters give (5 + 31)
    // & ~31 = 32 bytes. The loop below reads the whole length, padding included.
    EXPECT_EQ(CM_ClusterVisRowBytes(), (clusters + 31) & ~31);
    const std::uint8_t* row = CM_ClusterVisRow(0);
    for (int i = 0; i < CM_ClusterVisRowBytes(); ++i) {
        EXPECT_EQ(row[i], 0xFF);
    }
}

// Each damaged file is refused with a drop, and a good map loads afterwards as if nothing happened.
TEST_F(WorldTest, DamagedFilesAreRefused) {
    const std::vector<std::uint8_t> good = bytesOf(roomWithDoor());
    using Damage = void (*)(std::vector<std::uint8_t>&);
    // The lambdas capture nothing, so each one converts to the plain function pointer in the
    // table.
    const struct {
        const char* what;
        Damage damage;
    } cases[] = {
        {"short file", [](std::vector<std::uint8_t>& b) { b.resize(151); }},
        {"wrong version",
         [](std::vector<std::uint8_t>& b) {
             bspHeader_t h = headerOf(b);
             h.version = 2;
             putHeader(b, h);
         }},
        {"lump past the end",
         [](std::vector<std::uint8_t>& b) {
             bspHeader_t h = headerOf(b);
             h.lumps[LUMP_PLANES].length = 1 << 30;
             putHeader(b, h);
         }},
        {"negative lump offset",
         [](std::vector<std::uint8_t>& b) {
             bspHeader_t h = headerOf(b);
             h.lumps[LUMP_NODES].offset = -16;
             putHeader(b, h);
         }},
        {"funny lump size",
         [](std::vector<std::uint8_t>& b) {
             bspHeader_t h = headerOf(b);
             // One byte less means that the length is no longer a whole number of plane records.
             h.lumps[LUMP_PLANES].length -= 1;
             putHeader(b, h);
         }},
        {"no shaders",
         [](std::vector<std::uint8_t>& b) {
             bspHeader_t h = headerOf(b);
             h.lumps[LUMP_SHADERS].length = 0;
             putHeader(b, h);
         }},
        {"brush with five sides",
         [](std::vector<std::uint8_t>& b) {
             auto brush = readRecord<bspBrush_t>(b, LUMP_BRUSHES, 0);
             // A brush takes its bounds from its first six sides, so five are too few.
             brush.numSides = 5;
             patchRecord(b, LUMP_BRUSHES, 0, brush);
         }},
        {"brush sides past the end",
         [](std::vector<std::uint8_t>& b) {
             auto brush = readRecord<bspBrush_t>(b, LUMP_BRUSHES, 0);
             brush.firstSide = 1000;
             patchRecord(b, LUMP_BRUSHES, 0, brush);
         }},
        {"bad brush shader",
         [](std::vector<std::uint8_t>& b) {
             auto brush = readRecord<bspBrush_t>(b, LUMP_BRUSHES, 0);
             brush.shaderNum = 7;
             patchRecord(b, LUMP_BRUSHES, 0, brush);
         }},
        {"bad side plane",
         [](std::vector<std::uint8_t>& b) {
             auto side = readRecord<bspBrushSide_t>(b, LUMP_BRUSHSIDES, 0);
             side.planeNum = -3;
             patchRecord(b, LUMP_BRUSHSIDES, 0, side);
         }},
        {"bad leaf brush", [](std::vector<std::uint8_t>& b) { patchRecord<std::int32_t>(b, LUMP_LEAFBRUSHES, 0, 99); }},
        {"node cycle",
         [](std::vector<std::uint8_t>& b) {
             auto node = readRecord<bspNode_t>(b, LUMP_NODES, 0);
             // Node 0 becomes its own child, so a walk down the tree would never reach a leaf.
             node.children[0] = 0;
             patchRecord(b, LUMP_NODES, 0, node);
         }},
        {"node child past the end",
         [](std::vector<std::uint8_t>& b) {
             auto node = readRecord<bspNode_t>(b, LUMP_NODES, 0);
             node.children[1] = -1000;
             patchRecord(b, LUMP_NODES, 0, node);
         }},
        {"leaf area above the mask",
         [](std::vector<std::uint8_t>& b) {
             auto leaf = readRecord<bspLeaf_t>(b, LUMP_LEAFS, 0);
             // 256 is the first value that doesn't fit in eight bits.
             leaf.area = 256;
             patchRecord(b, LUMP_LEAFS, 0, leaf);
         }},
        {"leaf cluster past the leafs",
         [](std::vector<std::uint8_t>& b) {
             // Without visibility the cluster count would size the everything-visible row.
             auto leaf = readRecord<bspLeaf_t>(b, LUMP_LEAFS, 0);
             // This is the largest signed 32-bit value, so even adding one to turn it into a count
             // would overflow.
             leaf.cluster = 0x7FFFFFFF;
             patchRecord(b, LUMP_LEAFS, 0, leaf);
         }},
        {"model brushes past the end",
         [](std::vector<std::uint8_t>& b) {
             auto model = readRecord<bspModel_t>(b, LUMP_MODELS, 1);
             // The file holds three brushes in all, so a list of 50 can't fit.
             model.numBrushes = 50;
             patchRecord(b, LUMP_MODELS, 1, model);
         }},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so one kind of damage can't hide behind another.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        // The string is built from a range because the bytes contain zeros, which would end a C
        // string early.
        writeFile("maps/bad.bsp", std::string(bytes.begin(), bytes.end()));
        std::int32_t checksum = 0;
        EXPECT_THROW(CM_LoadWorldMap("maps/bad.bsp", 0, &checksum), ErrorUnwind) << c.what;
    }
    // Loading a good map after all the refusals shows that none of them left state behind that
    // spoils a later load.
    EXPECT_NO_THROW(loadWorld(roomWithDoor()));
    EXPECT_EQ(CM_WorldModelCount(), 2);
}

TEST_F(WorldTest, VisibilityClustersMustHaveRows) {
    mapDescription_t map = roomWithDoor();
    // Each cluster sees only itself, so row c must have bit c set and the other clusters' bits
    // clear.
    map.visible = [](int from, int to) { return from == to; };
    std::vector<std::uint8_t> bytes = bytesOf(map);
    {
        writeFile("maps/vis.bsp", std::string(bytes.begin(), bytes.end()));
        std::int32_t checksum = 0;
        CM_LoadWorldMap("maps/vis.bsp", 0, &checksum);
        const int clusters = CM_NumClusters();
        for (int c = 0; c < clusters; ++c) {
            const std::uint8_t* row = CM_ClusterVisRow(c);
            for (int other = 0; other < clusters; ++other) {
                // Clusters are packed eight to a byte, lowest bit first: cluster 10 is bit 2 of
                // byte 1.
                EXPECT_EQ((row[other >> 3] >> (other & 7)) & 1, other == c ? 1 : 0);
            }
        }
        // An invalid cluster gets the first row.
        EXPECT_EQ(CM_ClusterVisRow(-1), CM_ClusterVisRow(0));
    }
    // A row count below the leaves' clusters is refused.
    const bspHeader_t h = headerOf(bytes);
    const std::int32_t one = 1;
    // The lump begins with its row count as a 32-bit integer. Setting it to 1 leaves leaves whose
    // cluster has no row.
    std::memcpy(bytes.data() + h.lumps[LUMP_VISIBILITY].offset, &one, 4);
    writeFile("maps/vis.bsp", std::string(bytes.begin(), bytes.end()));
    std::int32_t checksum = 0;
    EXPECT_THROW(CM_LoadWorldMap("maps/vis.bsp", 0, &checksum), ErrorUnwind);
}

TEST_F(WorldTest, EntityTextIsTerminatedEvenWhenTheFileIsNot) {
    std::vector<std::uint8_t> bytes = bytesOf(roomWithDoor());
    // Only the length in the lump table changes. No byte moves, so the offsets of the other lumps
    // stay valid.
    bspHeader_t h = headerOf(bytes);
    // Drop the terminating zero from the lump.
    h.lumps[LUMP_ENTITIES].length -= 1;
    putHeader(bytes, h);
    writeFile("maps/text.bsp", std::string(bytes.begin(), bytes.end()));
    std::int32_t checksum = 0;
    CM_LoadWorldMap("maps/text.bsp", 0, &checksum);
    EXPECT_STREQ(CM_GetWorldEntityText(), "{ \"classname\" \"worldspawn\" }");
}

TEST_F(WorldTest, MissingFileAndEmptyNameDrop) {
    std::int32_t checksum = 0;
    EXPECT_THROW(CM_LoadWorldMap("maps/none.bsp", 0, &checksum), ErrorUnwind);
    EXPECT_THROW(CM_LoadWorldMap("", 0, &checksum), ErrorUnwind);
}

// The models' brush and surface lists are copied after the leaf lists; models that share brushes could make
// those copies far longer than the file (512 models listing 8 M brushes each overflowed a 32-bit count).
TEST_F(WorldTest, ModelListsLongerThanTheirLumpsAreRefused) {
    // The lists of the copied models may together be as long as the brush lump, here 4 entries.
    // Model 1 with 3 and model 2 with its own 1 just fit, while two lists of 4 need 8. The range
    // that starts at 1 with 4 entries ends at 5, one past the lump.
    mapDescription_t map = roomWithDoor();    // world brushes 0 and 1, door 2
    map.models.push_back(map.models.front()); // door 3
    const std::vector<std::uint8_t> good = bytesOf(map);
    struct change_t {
        int model;
        std::int32_t firstBrush, numBrushes;
    };
    const struct {
        const char* what;
        std::vector<change_t> changes;
        bool refused;
    } cases[] = {
        {"a model listing the world's brushes and its own", {{1, 0, 3}}, false},
        {"the world's own list is not copied", {{0, 0, 4}}, false},
        {"two models listing every brush", {{1, 0, 4}, {2, 0, 4}}, true},
        {"a negative count", {{2, 0, -1}}, true},
        {"a range past the lump", {{2, 1, 4}}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        for (const change_t& change : c.changes) {
            auto record = readRecord<bspModel_t>(bytes, LUMP_MODELS, change.model);
            record.firstBrush = change.firstBrush;
            record.numBrushes = change.numBrushes;
            patchRecord(bytes, LUMP_MODELS, change.model, record);
        }
        writeFile("maps/models.bsp", std::string(bytes.begin(), bytes.end()));
        std::int32_t checksum = 0;
        if (c.refused) {
            EXPECT_THROW(CM_LoadWorldMap("maps/models.bsp", 0, &checksum), ErrorUnwind) << c.what;
        } else {
            EXPECT_NO_THROW(CM_LoadWorldMap("maps/models.bsp", 0, &checksum)) << c.what;
        }
        // An accepted case leaves a world loaded. Releasing it lets the next case start without
        // one.
        CM_ReleaseWorld();
    }
    // A sub-BSP copies its model 0 as well, so there a model listing the world's brushes is one too many.
    loadWorld(roomWithDoor());
    // Here model 0 counts too: its 2 brushes, the 3 listed by model 1 and the 1 of model 2 make 6,
    // more than the lump's 4. The same change to model 1 was accepted above for a world.
    std::vector<std::uint8_t> bytes = good;
    auto record = readRecord<bspModel_t>(bytes, LUMP_MODELS, 1);
    record.firstBrush = 0;
    record.numBrushes = 3;
    patchRecord(bytes, LUMP_MODELS, 1, record);
    writeFile("maps/sub.bsp", std::string(bytes.begin(), bytes.end()));
    EXPECT_THROW(CM_LoadSubBSP("maps/sub.bsp", 0), ErrorUnwind);
}

namespace {
// Writes a pack with one deflated member: head, then zeros up to size bytes, fed in pieces so that nothing
// of that size is ever held.
void writePackMember(const std::string& pack, const char* name, const std::vector<std::uint8_t>& head,
                     std::size_t size) {
    zipFile zip = zipOpen64(pack.c_str(), APPEND_STATUS_CREATE);
    // A fatal assertion returns from this helper only, not from the test that called it, and it
    // needs the void return type.
    ASSERT_NE(zip, nullptr);
    zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1);
    zipWriteInFileInZip(zip, head.data(), static_cast<unsigned>(head.size()));
    const std::vector<std::uint8_t> zeros(1 << 20);
    // Counting starts after the head, so a size equal to the head's adds no zeros. An empty head
    // with 64 MB takes 64 pieces of 1 MB.
    for (std::size_t done = head.size(); done < size;) {
        const std::size_t piece = std::min(zeros.size(), size - done);
        zipWriteInFileInZip(zip, zeros.data(), static_cast<unsigned>(piece));
        done += piece;
    }
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
}

// The largest block the zone has asked the heap for since the last reset.
std::size_t largestAllocation = 0;
// The counting hook has to be a plain function pointer and so can't capture the real allocator. It
// finds it here, which means this must be set before the hook is installed.
void* (*forwardAllocate)(std::size_t, bool) = nullptr;
} // namespace

// A pack member inflates to whatever its directory announces: a map's header and lump table are checked
// against that length, and the length is capped, before the member is read whole.
TEST_F(WorldTest, PackedMapsAreCheckedBeforeTheyAreRead) {
    std::vector<std::uint8_t> valid = bytesOf(roomWithDoor());
    const struct {
        const char* what;
        std::vector<std::uint8_t> head;
        std::size_t size;
    } cases[] = {
        {"64 MB of zeros: no map header", {}, std::size_t{64} << 20},
        {"a good header in 300 MB", valid, std::size_t{300} << 20},
    };
    // Copies the whole service table, so that one assignment restores it after each case.
    const zoneServices_t saved = zoneServices;
    forwardAllocate = saved.heapAllocate;
    const auto counting = [](std::size_t bytes, bool zeroed) {
        largestAllocation = std::max(largestAllocation, bytes);
        return forwardAllocate(bytes, zeroed);
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string name = "maps/bomb" + std::to_string(number) + ".bsp";
        // The number goes up only after the member's name was built from it, so pack and member
        // carry the same one.
        writePackMember(root + "/base/bomb" + std::to_string(number++) + ".pk3", name.c_str(), c.head, c.size);
        // The file system is restarted so that it picks up the pack just written.
        FS_Teardown();
        FS_Startup("base");
        // The count is reset and the hook installed only after the restart, so the file system's
        // own startup allocations aren't measured.
        largestAllocation = 0;
        zoneServices.heapAllocate = counting;
        std::int32_t checksum = 0;
        EXPECT_THROW(CM_LoadWorldMap(name.c_str(), 0, &checksum), ErrorUnwind) << c.what;
        // EXPECT_THROW catches the unwind, so this line is reached and the real allocator is back
        // before the next pack is written.
        zoneServices = saved;
        // The limit of 1 MB is far below both member sizes, so reading either member whole would
        // exceed it. The throw alone wouldn't show that the refusal came before the read.
        EXPECT_LT(largestAllocation, std::size_t{1} << 20) << c.what;
    }
    // A good map in a pack still loads.
    writePackMember(root + "/base/good.pk3", "maps/packed.bsp", valid, valid.size());
    FS_Teardown();
    FS_Startup("base");
    std::int32_t checksum = 0;
    EXPECT_NO_THROW(CM_LoadWorldMap("maps/packed.bsp", 0, &checksum));
    // The digest of the unpacked member must equal that of the bytes that went into the pack.
    EXPECT_EQ(checksum, Com_DigestChecksum(valid));
}
