#include <cmath>

#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_world.h"
#include "route_fixture.h"

namespace botlibtest {
namespace {

// Defaults: gravity 800, jump 270, walk 320, frames of 0.1 s. Per frame gravity takes 800 x 0.1 x 0.1 = 8 units
// a frame off the vertical speed; a jump starts at 270 x 0.1 - 8 + 5 = 24 units a frame.
constexpr float kFrame = 0.1f;
constexpr float kGravityPerFrame = 8.0f;
constexpr float kJumpPerFrame = 24.0f;

class AasPredictTest : public RouteFixture {
protected:
    // Two wide cells side by side; the second's floor at the given height. Links only so that the world
    // completes.
    void loadTwoCells(float secondFloor = 0.0f, float cell = 1024.0f, std::int32_t secondContents = 0) {
        CellWorld world(2, 1, cell);
        world.setFloor(1, 0, secondFloor);
        world.settings(2).contents = secondContents;
        world.addLink({1, 2});
        world.addLink({2, 1});
        load(world);
    }

    aas_motion_forecast_t predict(const float3_t& origin, const float3_t& velocity, const float3_t& cmdmove,
                                  std::int32_t cmdframes, std::int32_t maxframes, std::int32_t stops,
                                  std::int32_t onground = 1, float frametime = kFrame, std::int32_t stoparea = 0) {
        aas_motion_forecast_t move{};
        result = PredictMovement(&move, -1, origin, PRESENCEKIND_NORMAL, onground, velocity, cmdmove, cmdframes,
                                 maxframes, frametime, stops, stoparea, VEC3_ZERO, VEC3_ZERO, 0);
        return move;
    }

    std::int32_t result = 0;
};

// A box dropped from rest falls 8, 16, 24 ... units in its frames: after frame k (from 0) it is
// 4 (k + 1)(k + 2) units lower. It stops in the first frame that ends on the floor or within 10 units of it.
TEST_F(AasPredictTest, AFreeFallStopsWhereTheClosedFormMeetsTheFloor) {
    loadTwoCells();
    for (const float height : {50.0f, 100.0f, 200.0f, 333.0f}) {
        SCOPED_TRACE(height);
        const aas_motion_forecast_t move =
            predict({{100, 100, height}}, VEC3_ZERO, VEC3_ZERO, 0, 100, MOVESTOP_GROUND, 0);
        std::int32_t frame = 0;
        float z = 0.0f;
        while ((z = height + 0.25f - 4.0f * static_cast<float>((frame + 1) * (frame + 2))) > 10.0f) {
            ++frame;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(move.stopevent, MOVESTOP_GROUND);
        EXPECT_EQ(move.frames, frame);
        EXPECT_FLOAT_EQ(move.time, static_cast<float>(frame) * kFrame);
        EXPECT_NEAR(move.endpos[2], z > 0.25f ? z : 0.25f, 0.01f); // a sweep stops a quarter unit off the floor
        EXPECT_EQ(move.endarea, 1);
    }
}

// A hard landing: a fall faster than 632 units a second hurts, a slower one does not.
TEST_F(AasPredictTest, FallDamageAboveTheSpeedThatHurts) {
    loadTwoCells();
    const std::int32_t stops = MOVESTOP_GROUND | MOVESTOP_FALLDAMAGE;
    // from 400 the box meets the floor in frame 9, falling 80 units a frame
    EXPECT_EQ(predict({{100, 100, 400}}, VEC3_ZERO, VEC3_ZERO, 0, 100, stops, 0).stopevent, MOVESTOP_FALLDAMAGE);
    // from 100 it lands in frame 4 at 40 units a frame
    EXPECT_EQ(predict({{100, 100, 100}}, VEC3_ZERO, VEC3_ZERO, 0, 100, stops, 0).stopevent, MOVESTOP_GROUND);
}

// A jump rises 24, 16, 8, 0 units, is back on the floor after frame 6, and has left the ground after frame 0.
TEST_F(AasPredictTest, AJumpFollowsItsParabola) {
    loadTwoCells();
    const float3_t jump{{0, 0, 400}};
    const aas_motion_forecast_t apex = predict({{100, 100, 0}}, VEC3_ZERO, jump, 1, 3, 0);
    EXPECT_EQ(apex.stopevent, 0);
    EXPECT_EQ(apex.frames, 3);
    EXPECT_NEAR(apex.endpos[2], 0.25f + kJumpPerFrame + 16.0f + 8.0f, 0.001f);
    EXPECT_NEAR(apex.velocity[2], (kJumpPerFrame - 2 * kGravityPerFrame) / kFrame, 0.01f);
    const aas_motion_forecast_t landing = predict({{100, 100, 0}}, VEC3_ZERO, jump, 1, 30, MOVESTOP_GROUND);
    EXPECT_EQ(landing.stopevent, MOVESTOP_GROUND);
    EXPECT_EQ(landing.frames, 6);
    EXPECT_NEAR(landing.endpos[2], 0.25f, 0.01f);
    EXPECT_EQ(predict({{100, 100, 0}}, VEC3_ZERO, jump, 1, 30, MOVESTOP_LEFTGROUND).frames, 0);
}

// On the ground a 320 wish reaches full speed in the first frame: friction then acceleration give 320 again in
// every frame, so the box covers 32 units a frame (a little more in the frame it settles on the floor).
TEST_F(AasPredictTest, WalkingCoversThirtyTwoUnitsAFrame) {
    loadTwoCells();
    const aas_motion_forecast_t move = predict({{100, 100, 0}}, VEC3_ZERO, {{320, 0, 0}}, 10, 10, 0);
    EXPECT_EQ(move.frames, 10);
    EXPECT_NEAR(move.endpos[0], 100.0f + 10 * 32.0f, 1.0f);
    EXPECT_NEAR(move.endpos[1], 100.0f, 0.001f);
    EXPECT_NEAR(move.velocity[0], 320.0f, 0.01f);
    // crouching caps the speed at 100
    const aas_motion_forecast_t crouched = predict({{100, 100, 0}}, VEC3_ZERO, {{320, 0, -400}}, 10, 10, 0);
    EXPECT_EQ(crouched.presencetype, PRESENCEKIND_CROUCH);
    EXPECT_NEAR(crouched.velocity[0], 100.0f, 0.01f);
}

TEST_F(AasPredictTest, NoFramesAndZeroFrameTime) {
    loadTwoCells();
    const float3_t velocity{{50, -20, 3}};
    const aas_motion_forecast_t none = predict({{100, 100, 0}}, velocity, VEC3_ZERO, 0, 0, MOVESTOP_GROUND);
    EXPECT_EQ(none.stopevent, 0);
    EXPECT_EQ(none.frames, 0);
    EXPECT_EQ(none.endpos, (float3_t{{100, 100, 0.25f}}));
    EXPECT_NEAR(none.velocity[0], velocity[0], 1e-4f);
    EXPECT_NEAR(none.velocity[2], velocity[2], 1e-4f);
    const aas_motion_forecast_t tenth = predict({{100, 100, 300}}, velocity, VEC3_ZERO, 0, 5, 0, 0, 0.1f);
    const aas_motion_forecast_t zero = predict({{100, 100, 300}}, velocity, VEC3_ZERO, 0, 5, 0, 0, 0.0f);
    EXPECT_EQ(zero.endpos, tenth.endpos);
    EXPECT_EQ(zero.frames, tenth.frames);
}

// A step up to phys_maxstep is climbed while walking; a higher one stops the box.
TEST_F(AasPredictTest, StepsUpToTheMaximumAreClimbed) {
    for (const float step : {8.0f, 18.0f, 25.0f}) {
        SCOPED_TRACE(step);
        loadTwoCells(step, 64.0f);
        const aas_motion_forecast_t move = predict({{20, 32, 0}}, VEC3_ZERO, {{320, 0, 0}}, 4, 4, 0);
        if (step <= 19.0f) {
            EXPECT_EQ(move.endarea, 2);
            EXPECT_NEAR(move.endpos[2], step, 0.3f);
            EXPECT_GT(move.endpos[0], 100.0f);
        } else {
            EXPECT_EQ(move.endarea, 1);
            EXPECT_LT(move.endpos[0], 64.0f);
        }
    }
}

// Walking off a ledge deeper than a step reports the gap at the start of the frame that left the floor.
TEST_F(AasPredictTest, AGapIsReportedOverADrop) {
    loadTwoCells(-200.0f, 64.0f);
    const aas_motion_forecast_t move = predict({{20, 32, 0}}, VEC3_ZERO, {{320, 0, 0}}, 10, 10, MOVESTOP_GAP);
    EXPECT_EQ(move.stopevent, MOVESTOP_GAP);
    EXPECT_LT(move.endpos[0], 64.0f + 32.0f);
}

// Crossing into a jump pad area stops the prediction, except in frame 0.
TEST_F(AasPredictTest, JumpPadAreasStopFromTheSecondFrame) {
    loadTwoCells(0.0f, 64.0f, AREABIT_JUMPPAD);
    const float3_t fast{{400, 0, 0}};
    const aas_motion_forecast_t late = predict({{20, 32, 0}}, fast, VEC3_ZERO, 0, 5, MOVESTOP_JUMPPAD, 0);
    EXPECT_EQ(late.stopevent, MOVESTOP_JUMPPAD);
    EXPECT_EQ(late.endarea, 2);
    EXPECT_EQ(late.frames, 1);
    const aas_motion_forecast_t early = predict({{50, 32, 0}}, fast, VEC3_ZERO, 0, 1, MOVESTOP_JUMPPAD, 0);
    EXPECT_EQ(early.stopevent, 0);
    EXPECT_EQ(predict({{20, 32, 0}}, fast, VEC3_ZERO, 0, 5, MOVESTOP_STOPAREA, 0, kFrame, 2).stopevent,
              MOVESTOP_STOPAREA);
}

std::int32_t waterBelowTen(const float3_t* point) {
    return (*point)[2] < 10.0f ? 0x4 : 0;
}

// Liquid stops take the host contents 22 units below the end.
TEST_F(AasPredictTest, LiquidStopsReportTheContentsBelow) {
    loadTwoCells();
    botlibGlobals.services.SV_BotPointContents = waterBelowTen;
    const aas_motion_forecast_t move =
        predict({{100, 100, 100}}, VEC3_ZERO, VEC3_ZERO, 0, 50, MOVESTOP_WATER | MOVESTOP_LAVA, 0);
    EXPECT_EQ(move.stopevent, MOVESTOP_WATER);
    EXPECT_EQ(move.endcontents, 0x4);
    EXPECT_LT(move.endpos[2] - 22.0f, 10.0f);
    EXPECT_NEAR(move.endpos[2], 100.25f - 4.0f * 4 * 5, 0.001f); // frame 3, the first below 32
    EXPECT_EQ(move.sweep.fraction, 0.0f);                        // the sweep record stays empty
    botlibGlobals.services.SV_BotPointContents = nullptr;
}

TEST_F(AasPredictTest, TheHitBoxStopsAtItsEntry) {
    loadTwoCells();
    const float3_t mins{{300, 80, -10}};
    const float3_t maxs{{340, 120, 40}};
    aas_motion_forecast_t move{};
    ASSERT_EQ(AAS_PredictMovementHitBox(&move, -1, {{100, 100, 0}}, PRESENCEKIND_NORMAL, 1, VEC3_ZERO, {{320, 0, 0}},
                                        20, 20, kFrame, mins, maxs, 0),
              1);
    EXPECT_EQ(move.stopevent, MOVESTOP_HITBOX);
    EXPECT_NEAR(move.endpos[0], 300.0f - 15.0f, 0.01f); // the box grown by the standing box
    // the slot without a box ignores the event
    const float3_t origin{{100, 100, 0}};
    const float3_t wish{{320, 0, 0}};
    EXPECT_EQ(AAS_PredictMovementNoHitBox(&move, -1, &origin, PRESENCEKIND_NORMAL, 1, &VEC3_ZERO, &wish, 20, 20, kFrame,
                                          MOVESTOP_HITBOX, 0, 0),
              1);
    EXPECT_EQ(move.stopevent, 0);
    EXPECT_EQ(AAS_PredictMovementNoHitBox(&move, -1, nullptr, 2, 1, &VEC3_ZERO, &wish, 1, 1, kFrame, 0, 0, 0), 0);
}

TEST_F(AasPredictTest, SweepIntoBoxByAxis) {
    loadTwoCells();
    aas_sweep_t sweep{};
    const float3_t mins{{100, -10, -10}};
    const float3_t maxs{{120, 10, 10}};
    // the standing box grows the target to x 85..135, y -25..25, z -42..34
    ASSERT_EQ(AAS_SweepIntoBox(sweep, {{0, 0, 0}}, {{200, 0, 0}}, PRESENCEKIND_NORMAL, mins, maxs), 1);
    EXPECT_FLOAT_EQ(sweep.fraction, 85.0f / 200.0f);
    EXPECT_FLOAT_EQ(sweep.endpos[0], 85.0f);
    EXPECT_EQ(AAS_SweepIntoBox(sweep, {{0, 30, 0}}, {{200, 30, 0}}, PRESENCEKIND_NORMAL, mins, maxs), 0);
    EXPECT_EQ(sweep.fraction, 1.0f);
    EXPECT_EQ(AAS_SweepIntoBox(sweep, {{0, 0, 0}}, {{50, 0, 0}}, PRESENCEKIND_NORMAL, mins, maxs), 0);
    ASSERT_EQ(AAS_SweepIntoBox(sweep, {{110, 0, 100}}, {{110, 0, -100}}, PRESENCEKIND_NORMAL, mins, maxs), 1);
    EXPECT_FLOAT_EQ(sweep.endpos[2], 34.0f);
}

// Time up and down: u/g + sqrt(top / (g/2)); on level ground with u = 270 that is 0.675 s.
TEST_F(AasPredictTest, JumpSpeedsInClosedForm) {
    loadTwoCells();
    float speed = 0.0f;
    EXPECT_EQ(AAS_JumpHorizontalSpeed(270.0f, {{0, 0, 0}}, {{100, 0, 0}}, &speed), 1);
    EXPECT_NEAR(speed, 100.0f / 0.675f, 0.01f);
    EXPECT_EQ(AAS_JumpHorizontalSpeed(270.0f, {{0, 0, 0}}, {{300, 0, 0}}, &speed), 0);
    EXPECT_EQ(speed, 320.0f);
    // 40 units down: the fall takes sqrt((45.5625 + 40) / 400) s after the 0.3375 s rise
    EXPECT_EQ(AAS_JumpHorizontalSpeed(270.0f, {{0, 0, 40}}, {{0, 150, 0}}, &speed), 1);
    EXPECT_NEAR(speed, 150.0f / (0.3375f + std::sqrt(85.5625f / 400.0f)), 0.01f);
    // out of reach above the top of the jump
    EXPECT_EQ(AAS_JumpHorizontalSpeed(270.0f, {{0, 0, 0}}, {{10, 0, 60}}, &speed), 0);
}

// A module may ask for any number of frames; past 1024 the slot stops, so a call never stalls the server.
TEST_F(AasPredictTest, TheSlotBoundsFramesAndNeedsAWorld) {
    const float3_t origin{{100, 100, 0}};
    aas_motion_forecast_t move{};
    move.frames = 5;
    EXPECT_EQ(AAS_PredictMovementNoHitBox(&move, -1, &origin, 2, 1, &VEC3_ZERO, &VEC3_ZERO, 0, 10, kFrame, 0, 0, 0), 0);
    EXPECT_EQ(move.frames, 0);
    loadTwoCells();
    ASSERT_EQ(
        AAS_PredictMovementNoHitBox(&move, -1, &origin, 2, 1, &VEC3_ZERO, &VEC3_ZERO, 0, INT32_MAX, kFrame, 0, 0, 0),
        1);
    EXPECT_EQ(move.frames, 1024);
}

void floorAtZero(bot_world_trace_t* trace, const float3_t* start, const float3_t*, const float3_t*, const float3_t* end,
                 std::int32_t, std::int32_t) {
    *trace = {};
    const float f = (*start)[2] / ((*start)[2] - (*end)[2]);
    trace->fraction = f < 1.0f ? f : 1.0f;
    trace->endpos = *start + (*end - *start) * trace->fraction;
}

// A rocket under the feet of a bot at (0, 0, 24) over a floor at 0: the muzzle is 8 to the right and 8 down,
// the blast lands at (0, -8, 0), 29.12 units from the body's centre (0, 0, 28). Half of 120 - 14.56 pushes
// along (0, 8, 24) normalised, at 1600 / 200 units a second per point.
TEST_F(AasPredictTest, WeaponJumpSpeedFromTheBlastUnderTheFeet) {
    loadTwoCells();
    botlibGlobals.services.SV_BotTrace = floorAtZero;
    const float distance = std::sqrt(8.0f * 8.0f + 28.0f * 28.0f);
    const float points = (120.0f - 0.5f * distance) * 0.5f;
    const float pushUp = 24.0f / std::sqrt(8.0f * 8.0f + 24.0f * 24.0f);
    EXPECT_NEAR(AAS_RocketJumpVerticalSpeed({{0, 0, 24}}), 270.0f + pushUp * points * 8.0f, 0.01f);
    // settling onto the floor from above
    float3_t origin{{10, 10, 60}};
    EXPECT_EQ(AAS_SettleOnFloor(origin, VEC3_ZERO, VEC3_ZERO), 1);
    EXPECT_NEAR(origin[2], 0.0f, 0.001f);
    botlibGlobals.services.SV_BotTrace = nullptr;
}

// Two cells one behind the other with a ladder on the wall between them (the plane y = 64).
TEST_F(AasPredictTest, TouchingALadderMeansWithinThreeUnitsOfItsFace) {
    CellWorld world(1, 2);
    world.addWallFaces({{1, 2}});
    world.settings(1).areaflags |= AREAFLAG_LADDER;
    world.addLink({1, 2});
    world.addLink({2, 1});
    load(world);
    EXPECT_EQ(AAS_TouchingLadder({{32, 62, 50}}), 1);
    EXPECT_EQ(AAS_TouchingLadder({{32, 60, 50}}), 0);  // 4 units off the face
    EXPECT_EQ(AAS_TouchingLadder({{32, 62, 140}}), 0); // above the face's top edge
    EXPECT_EQ(AAS_TouchingLadder({{32, 66, 50}}), 0);  // in the area without the ladder flag
}

TEST_F(AasPredictTest, SettingsComeFromTheLibraryVariables) {
    api->BotLibSetVariable("phys_gravity", "400");
    loadTwoCells();
    EXPECT_EQ(aassettings.phys_gravity, 400.0f);
    EXPECT_EQ(aassettings.phys_maxstep, 19.0f);
    EXPECT_EQ(aassettings.rs_maxjumpfallheight, 450.0f);
    // half the gravity: 4 units a frame off the speed, 2 (k + 1)(k + 2) lower after frame k
    const aas_motion_forecast_t move = predict({{100, 100, 200}}, VEC3_ZERO, VEC3_ZERO, 0, 3, 0, 0);
    EXPECT_NEAR(move.endpos[2], 200.25f - 2.0f * 3 * 4, 0.001f);
}

} // namespace
} // namespace botlibtest
