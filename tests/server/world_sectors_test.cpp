// World sectors and entity traces against a scan of every entity, over the sample map with entities placed
// straight into a host array.
#include "server_fixture.h"

#include "interfaces/renderer_api.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {
constexpr int ENTITY_COUNT = 300;

struct hostEntities_t {
    gameEntityHeader_t entities[ENTITY_COUNT];
    plstate_t players[MAX_CLIENTS];
};

class WorldSectorTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        startMap();
        // Replace the module's registry with entities of the test's own.
        world = std::make_unique<hostEntities_t>();
        SV_RegisterGameData(reinterpret_cast<std::uint8_t*>(world->entities), ENTITY_COUNT, sizeof(gameEntityHeader_t),
                            reinterpret_cast<std::uint8_t*>(world->players), sizeof(plstate_t));
        for (int i = 0; i < MAX_GENTITIES; ++i) {
            sv.svEntities[i].sector = nullptr;
            sv.svEntities[i].nextInSector = nullptr;
        }
        SV_ResetWorldSectors();
    }

    gameEntityHeader_t& place(int number, float3_t origin, float3_t mins, float3_t maxs, std::int32_t contents = 1) {
        gameEntityHeader_t& e = world->entities[number];
        e = gameEntityHeader_t{};
        e.s.number = number;
        e.r.ownerNum = ENTITYNUM_NONE;
        e.r.contents = contents;
        for (int axis = 0; axis < 3; ++axis) {
            e.r.currentOrigin[axis] = origin[axis];
            e.r.mins[axis] = mins[axis];
            e.r.maxs[axis] = maxs[axis];
        }
        SV_PlaceEntity(&e);
        return e;
    }

    std::unique_ptr<hostEntities_t> world;
};

bool boxesTouch(const entityLinkInfo_t& r, const float3_t& mins, const float3_t& maxs) {
    for (int axis = 0; axis < 3; ++axis) {
        if (r.absMins[axis] > maxs[axis] || r.absMaxs[axis] < mins[axis]) {
            return false;
        }
    }
    return true;
}
} // namespace

TEST_F(WorldSectorTest, BoxQueriesEqualAScanOfAllEntities) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> where(-480, 480);
    std::uniform_real_distribution<float> size(1, 200);
    for (int i = 1; i < ENTITY_COUNT; ++i) {
        const float half = size(random) / 2;
        place(i, {{where(random), where(random), 64}}, {{-half, -half, -half}}, {{half, half, half}});
    }
    for (int query = 0; query < 200; ++query) {
        const float3_t a{{where(random), where(random), where(random) / 4}};
        const float3_t b{{where(random), where(random), where(random) / 4}};
        const float3_t mins{{std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2])}};
        const float3_t maxs{{std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2])}};
        int list[MAX_GENTITIES];
        const int count = SV_ListAreaEntities(mins, maxs, list, MAX_GENTITIES);
        const std::set<int> found(list, list + count);
        ASSERT_EQ(found.size(), static_cast<std::size_t>(count)) << "an entity was listed twice";
        std::set<int> expected;
        for (int i = 1; i < ENTITY_COUNT; ++i) {
            if (world->entities[i].r.linked != 0 && boxesTouch(world->entities[i].r, mins, maxs)) {
                expected.insert(i);
            }
        }
        ASSERT_EQ(found, expected) << "query " << query;
    }
}

// A move that starts inside an entity and leaves it is free of it at once: the result still says it began
// in a solid, and names the entity it began in, not the world's "nothing hit".
TEST_F(WorldSectorTest, AStartInsideAnEntityNamesThatEntity) {
    constexpr std::int32_t mask = 0x101;
    const float3_t mins{{-4, -4, -4}};
    const float3_t maxs{{4, 4, 4}};
    place(12, {{-256, -256, 64}}, {{-16, -16, -16}}, {{16, 16, 16}});
    traceResult_t tr{};
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -150, 64}}, ENTITYNUM_NONE, mask, 0);
    EXPECT_EQ(tr.startSolid, 1);
    EXPECT_EQ(tr.allSolid, 0);
    EXPECT_EQ(tr.entityNum, 12);
    // A later entity the move runs into still stops it, and is the one named.
    place(13, {{-256, -180, 64}}, {{-8, -8, -8}}, {{8, 8, 8}});
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -150, 64}}, ENTITYNUM_NONE, mask, 0);
    EXPECT_EQ(tr.startSolid, 1);
    EXPECT_EQ(tr.entityNum, 13);
    EXPECT_NEAR(tr.endPos[1], -180 - 8 - 4, 0.2f);
}

TEST_F(WorldSectorTest, LinkingPacksTheSolidSizeAndListsAtTheMaximum) {
    const gameEntityHeader_t& e = place(5, {{-256, -256, 64}}, {{-15, -15, -24}}, {{15, 15, 32}});
    EXPECT_EQ(e.s.solid, (64 << 16) | (24 << 8) | 15);
    EXPECT_EQ(e.r.linked, 1);
    EXPECT_EQ(e.r.linkCount, 1);
    EXPECT_FLOAT_EQ(e.r.absMins[0], -256 - 15 - 1);
    // A non-solid entity packs nothing.
    EXPECT_EQ(place(6, {{-200, -200, 64}}, {{-4, -4, -4}}, {{4, 4, 4}}, 0).s.solid, 0);
    // Bounds a module may set that fit no byte (NaN, far past an int) pack to the nearest byte.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(place(7, {{-200, -200, 64}}, {{-4, -4, -1e30f}}, {{nan, 4, nan}}).s.solid, (1 << 16) | (255 << 8) | 1);
    SV_UnlinkEntity(&world->entities[7]);
    int list[1];
    EXPECT_EQ(SV_ListAreaEntities({{-512, -512, -64}}, {{512, 512, 512}}, list, 1), 1);
    SV_UnlinkEntity(&world->entities[5]);
    SV_UnlinkEntity(&world->entities[6]);
    EXPECT_EQ(SV_ListAreaEntities({{-512, -512, -64}}, {{512, 512, 512}}, list, 1), 0);
}

TEST_F(WorldSectorTest, TracesReportWorldEntityOrNothing) {
    traceResult_t tr{};
    const float3_t mins{{-4, -4, -4}};
    const float3_t maxs{{4, 4, 4}};
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -200, 64}}, ENTITYNUM_NONE, 1, 0);
    EXPECT_EQ(tr.entityNum, ENTITYNUM_NONE);
    EXPECT_FLOAT_EQ(tr.fraction, 1.0f);
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -256, -64}}, ENTITYNUM_NONE, 1, 0);
    EXPECT_EQ(tr.entityNum, ENTITYNUM_WORLD);
    EXPECT_NEAR(tr.endPos[2], 4.0f, 0.2f);

    gameEntityHeader_t& block = place(9, {{-256, -150, 64}}, {{-8, -8, -8}}, {{8, 8, 8}});
    // Boxes of entities are bodies to the collision model, so the mask names both.
    constexpr std::int32_t mask = 0x101;
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -100, 64}}, ENTITYNUM_NONE, mask, 0);
    EXPECT_EQ(tr.entityNum, 9);
    EXPECT_NEAR(tr.endPos[1], -150 - 8 - 4, 0.2f);
    // The pass entity and what it owns are not hit; its owner is.
    gameEntityHeader_t& owner = place(10, {{-256, -120, 64}}, {{-8, -8, -8}}, {{8, 8, 8}});
    block.r.ownerNum = 11;
    place(11, {{-256, -300, 64}}, {{-2, -2, -2}}, {{2, 2, 2}}).r.ownerNum = 10;
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -100, 64}}, 11, mask, 0);
    EXPECT_EQ(tr.entityNum, 10);
    (void)owner;
    // Contents outside the mask are not hit.
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -100, 64}}, ENTITYNUM_NONE, 0x2, 0);
    EXPECT_EQ(tr.entityNum, ENTITYNUM_NONE);
    EXPECT_EQ(SV_ContentsAtPoint({{-256, -150, 64}}, ENTITYNUM_NONE) & 0x100, 0) << "contents use the state origin";
    block.s.origin[0] = -256;
    block.s.origin[1] = -150;
    block.s.origin[2] = 64;
    EXPECT_EQ(SV_ContentsAtPoint({{-256, -150, 64}}, ENTITYNUM_NONE) & 0x100, 0x100);
}

namespace {
// A stand-in for the renderer's model-system collision test: it records the words of its last call and
// answers with the records the test sets up.
struct modelTestRecorder_t {
    int calls = 0;
    std::intptr_t words[13] = {};
    // What the vectors of words 3, 4, 7, 8 and 9 held during the call: angles, origin, start, end, scale.
    float vectors[5][3] = {};
    std::vector<modelHitRecord_t> answer;
    bool clearedOnEntry = false;
};
modelTestRecorder_t recorder;

std::intptr_t recordModelCollision(std::intptr_t a1, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4,
                                   std::intptr_t a5, std::intptr_t a6, std::intptr_t a7, std::intptr_t a8,
                                   std::intptr_t a9, std::intptr_t a10, std::intptr_t a11, std::intptr_t a12,
                                   std::intptr_t a13) {
    const std::intptr_t words[13] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13};
    std::copy(std::begin(words), std::end(words), recorder.words);
    const std::intptr_t vectorWords[5] = {a3, a4, a7, a8, a9};
    for (int i = 0; i < 5; ++i) {
        std::copy_n(reinterpret_cast<const float*>(vectorWords[i]), 3, recorder.vectors[i]);
    }
    ++recorder.calls;
    auto* records = reinterpret_cast<modelHitRecord_t*>(a1);
    recorder.clearedOnEntry =
        std::all_of(records, records + MODEL_HIT_RECORDS, [](const modelHitRecord_t& r) { return r.entityNum == -1; });
    std::copy(recorder.answer.begin(), recorder.answer.end(), records);
    return 0;
}

rendererApi_t modelRenderer;
std::uint8_t modelScratch[8];

modelHitRecord_t hitOf(int entity, std::int32_t location, float3_t point, float3_t normal) {
    modelHitRecord_t record{};
    record.entityNum = entity;
    record.location = location;
    std::copy(point.v, point.v + 3, record.point);
    std::copy(normal.v, normal.v + 3, record.normal);
    return record;
}

float wordFloat(std::intptr_t word) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(word));
}
} // namespace

// An entity with a model-system instance stops a trace that asks for the model test only where the renderer
// reports its model hit; elsewhere the trace goes on as if the entity's box were not there.
TEST_F(WorldSectorTest, ModelHitTestDecidesTracesThroughModelEntities) {
    modelRenderer = {};
    modelRenderer.modelSystem[78 - 65] =
        reinterpret_cast<rendererEntry_t>(reinterpret_cast<void (*)()>(&recordModelCollision));
    svRendererHooks.table = [] { return &modelRenderer; };
    svRendererHooks.scratchBlock = [] { return static_cast<void*>(modelScratch); };
    Cvar_Assign("dedicated", "0");
    recorder = {};

    constexpr std::int32_t mask = 0x101;
    const float3_t mins{{-4, -4, -4}};
    const float3_t maxs{{4, 4, 4}};
    const float3_t start{{-256, -256, 64}};
    const float3_t end{{-256, -100, 64}};
    // Behind the model entity stands a plain box, which the trace meets when the model is missed.
    place(20, {{-256, -130, 64}}, {{-8, -8, -8}}, {{8, 8, 8}});
    traceResult_t behind{};
    SV_TraceMove(&behind, start, &mins, &maxs, end, ENTITYNUM_NONE, mask, 0);
    ASSERT_EQ(behind.entityNum, 20);
    gameEntityHeader_t& model = place(70, {{-256, -180, 64}}, {{-16, -16, -16}}, {{16, 16, 16}});
    model.r.modelInstance = 5;
    model.r.modelScale[0] = 2;
    model.r.currentAngles[0] = 30;
    model.r.currentAngles[1] = 90;
    sv.time = 1234;

    traceResult_t tr{};
    // Without the flag, or without an instance, the box decides and the renderer is not asked.
    SV_TraceMove(&tr, start, &mins, &maxs, end, ENTITYNUM_NONE, mask, 0, 0, 0);
    EXPECT_EQ(tr.entityNum, 70);
    EXPECT_EQ(recorder.calls, 0);

    // A reported hit moves the end point and the normal there; the location only with its flag.
    recorder.answer = {hitOf(70, 7, {{-256, -190, 60}}, {{0, -1, 0}})};
    SV_TraceMove(&tr, start, &mins, &maxs, end, ENTITYNUM_NONE, mask, 0, TRACE_MODEL_HIT, 3);
    ASSERT_EQ(recorder.calls, 1);
    EXPECT_TRUE(recorder.clearedOnEntry);
    EXPECT_EQ(tr.entityNum, 70);
    EXPECT_FLOAT_EQ(tr.endPos[1], -190);
    EXPECT_FLOAT_EQ(tr.endPos[2], 60);
    EXPECT_FLOAT_EQ(tr.plane.normal[1], -1);
    EXPECT_EQ(tr.surfaceFlags, 0);
    SV_TraceMove(&tr, start, &mins, &maxs, end, ENTITYNUM_NONE, mask, 0, TRACE_MODEL_HIT | TRACE_HIT_LOCATION, 3);
    EXPECT_EQ(tr.surfaceFlags, 7);

    // The words of the call: records, instance, yaw-only angles, origin, map time, entity, start, end,
    // scale, the shared scratch block, 0, level of detail and the half width of the box.
    const std::intptr_t* w = recorder.words;
    EXPECT_EQ(w[1], 5);
    const float* angles = recorder.vectors[0];
    EXPECT_EQ((std::vector<float>{angles[0], angles[1], angles[2]}), (std::vector<float>{0, 90, 0}));
    EXPECT_FLOAT_EQ(recorder.vectors[1][1], -180);
    EXPECT_EQ(w[4], 1234);
    EXPECT_EQ(w[5], 70);
    EXPECT_FLOAT_EQ(recorder.vectors[2][1], -256);
    EXPECT_FLOAT_EQ(recorder.vectors[3][1], -100);
    EXPECT_FLOAT_EQ(recorder.vectors[4][0], 2);
    EXPECT_EQ(w[9], reinterpret_cast<std::intptr_t>(modelScratch));
    EXPECT_EQ(w[10], 0);
    EXPECT_EQ(w[11], 3);
    EXPECT_FLOAT_EQ(wordFloat(w[12]), 4);

    // A miss (records of other entities only) restores the trace as it was before the model entity.
    recorder.answer = {hitOf(71, 1, {{0, 0, 0}}, {{0, 0, 1}})};
    SV_TraceMove(&tr, start, &mins, &maxs, end, ENTITYNUM_NONE, mask, 0, TRACE_MODEL_HIT, 0);
    EXPECT_EQ(tr.entityNum, behind.entityNum);
    EXPECT_FLOAT_EQ(tr.fraction, behind.fraction);
    EXPECT_FLOAT_EQ(tr.endPos[1], behind.endPos[1]);

    // Radius: 0 for a point trace, at least 1 with its flag.
    SV_TraceMove(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, mask, 0, TRACE_MODEL_HIT, 0);
    EXPECT_FLOAT_EQ(wordFloat(recorder.words[12]), 0);
    SV_TraceMove(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, mask, 0, TRACE_MODEL_HIT | TRACE_MIN_RADIUS, 0);
    EXPECT_FLOAT_EQ(wordFloat(recorder.words[12]), 1);

    // An entity flagged optional is tested only when the trace asks for it too.
    model.s.eFlags = EF_MODEL_HIT_OPTIONAL;
    const int before = recorder.calls;
    SV_TraceMove(&tr, start, &mins, &maxs, end, ENTITYNUM_NONE, mask, 0, TRACE_MODEL_HIT, 0);
    EXPECT_EQ(recorder.calls, before);
    EXPECT_EQ(tr.entityNum, 70);
    SV_TraceMove(&tr, start, &mins, &maxs, end, ENTITYNUM_NONE, mask, 0, TRACE_MODEL_HIT | TRACE_MODEL_FLAGGED, 0);
    EXPECT_EQ(recorder.calls, before + 1);
    EXPECT_EQ(tr.entityNum, behind.entityNum);

    // A client's model faces as its entity state does.
    gameEntityHeader_t& client = place(3, {{-256, -180, 64}}, {{-16, -16, -16}}, {{16, 16, 16}});
    SV_UnlinkEntity(&model);
    client.r.modelInstance = 6;
    client.s.apos.trBase[1] = 45;
    client.r.currentAngles[1] = 10;
    SV_TraceMove(&tr, start, &mins, &maxs, end, ENTITYNUM_NONE, mask, 0, TRACE_MODEL_HIT, 0);
    EXPECT_FLOAT_EQ(recorder.vectors[0][1], 45);

    // A dedicated server has no models: the box decides.
    Cvar_Assign("dedicated", "1");
    const int dedicatedCalls = recorder.calls;
    SV_TraceMove(&tr, start, &mins, &maxs, end, ENTITYNUM_NONE, mask, 0, TRACE_MODEL_HIT, 0);
    EXPECT_EQ(recorder.calls, dedicatedCalls);
    EXPECT_EQ(tr.entityNum, 3);
}
