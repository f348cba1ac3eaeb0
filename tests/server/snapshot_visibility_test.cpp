// The entities a snapshot carries against a naive model of the sample map: two rooms, west (x < 0) and east
// (x > 0), that see each other only while the door's portal is open, every point seeing every other.
#include "server_fixture.h"

#include <random>
#include <set>

namespace {
constexpr int ENTITY_COUNT = 200;

struct hostEntities_t {
    gameEntityHeader_t entities[ENTITY_COUNT];
    plstate_t players[MAX_CLIENTS];
};

class SnapshotVisibilityTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        startMap();
        world = std::make_unique<hostEntities_t>();
        SV_RegisterGameData(reinterpret_cast<std::uint8_t*>(world->entities), ENTITY_COUNT, sizeof(gameEntityHeader_t),
                            reinterpret_cast<std::uint8_t*>(world->players), sizeof(plstate_t));
        for (int i = 0; i < MAX_GENTITIES; ++i) {
            sv.svEntities[i].sector = nullptr;
            sv.svEntities[i].nextInSector = nullptr;
        }
        SV_ResetWorldSectors();
        viewer = &svs.clients[0];
        viewer->state = CS_ACTIVE;
        viewer->gentity = &world->entities[0];
        world->players[0].clientNum = 0;
    }

    void place(int number, const float3_t& origin, float half) {
        gameEntityHeader_t& e = world->entities[number];
        e = gameEntityHeader_t{};
        e.s.number = number;
        e.r.ownerNum = ENTITYNUM_NONE;
        for (int axis = 0; axis < 3; ++axis) {
            e.r.currentOrigin[axis] = origin[axis];
            e.r.mins[axis] = -half;
            e.r.maxs[axis] = half;
        }
        SV_PlaceEntity(&e);
    }

    // The entity numbers of the viewer's snapshot from a point.
    std::set<int> snapshotFrom(const float3_t& eye) {
        plstate_t& ps = world->players[0];
        ps.viewheight = 0;
        for (int axis = 0; axis < 3; ++axis) {
            ps.origin[axis] = eye[axis];
        }
        SV_AssembleClientSnapshot(viewer);
        const svSnapshotFrame_t& frame = viewer->frames[viewer->netchan.outgoingSequence & PACKET_MASK];
        std::set<int> numbers;
        for (int i = 0; i < frame.numEntities; ++i) {
            numbers.insert(svs.snapshotEntities[(frame.firstEntity + i) % svs.numSnapshotEntities].number);
        }
        EXPECT_EQ(numbers.size(), static_cast<std::size_t>(frame.numEntities)) << "an entity went twice";
        return numbers;
    }

    // Opens or shuts the portal between the two rooms, whatever the door left it at.
    static void setPortal(bool open) {
        for (int i = 0; i < 4 && (CM_AreasJoined(0, 1) != 0) != open; ++i) {
            CM_ChangeAreaPortalState(0, 1, open ? 1 : 0);
        }
        ASSERT_EQ(CM_AreasJoined(0, 1) != 0, open);
    }

    std::unique_ptr<hostEntities_t> world;
    svClient_t* viewer = nullptr;
};

TEST_F(SnapshotVisibilityTest, SnapshotsEqualTheTwoRoomModel) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> far(64, 440);
    std::uniform_real_distribution<float> along(-440, 440);
    std::uniform_real_distribution<float> size(2, 24);
    std::bernoulli_distribution west(0.5);
    std::vector<bool> isWest(ENTITY_COUNT, false);
    for (int i = 1; i < ENTITY_COUNT; ++i) {
        // Every box stays clear of the dividing wall, so that it lies in one room only.
        isWest[i] = west(random);
        const float x = isWest[i] ? -far(random) : far(random);
        place(i, {{x, along(random), 64}}, size(random));
    }
    // Some entities are not sent at all.
    world->entities[7].s.eFlags |= EF_NOT_IN_SNAPSHOTS;
    SV_UnlinkEntity(&world->entities[9]);

    for (const bool open : {true, false, true}) {
        setPortal(open);
        for (int trial = 0; trial < 20; ++trial) {
            const bool viewerWest = trial % 2 == 0;
            const float3_t eye{{viewerWest ? -far(random) : far(random), along(random), 60}};
            // The viewer's own entity 0 is not linked, so it is not sent either.
            std::set<int> expected;
            for (int i = 1; i < ENTITY_COUNT; ++i) {
                if (i != 7 && i != 9 && (open || isWest[i] == viewerWest)) {
                    expected.insert(i);
                }
            }
            EXPECT_EQ(snapshotFrom(eye), expected) << (open ? "open" : "shut") << " trial " << trial;
        }
    }
}
} // namespace
