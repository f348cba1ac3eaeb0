// One copy of one template becomes its primitive, sound, decal, sub-effect or camera shake.
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"
#include "effects/fx_scheduler.h"
#include "effects/fx_system.h"

#include <cmath>

namespace {

// Length of the ray that looks for the far end of a traced line or electricity copy, measured from
// the copy's point along its forward axis.
constexpr float TRACE_REACH = 16384.0f;

// True when at least one of the given bits is set; a mask of several bits is not tested for all of
// them.
bool Has(std::uint32_t word, std::uint32_t bits) {
    return (word & bits) != 0;
}

// Kinds that SpawnPrimitives places relative to a followed bolt. A kind that is not listed falls
// to the default and stays in world coordinates, even when a bolt is passed in.
bool FollowsBolts(primkind_t kind) {
    switch (kind) {
    case PRIM_PARTICLE:
    case PRIM_LINE:
    case PRIM_TAIL:
    case PRIM_CYLINDER:
    case PRIM_EMITTER:
    case PRIM_ORIENTED_PARTICLE:
    case PRIM_ELECTRICITY:
    case PRIM_LIGHT: return true;
    default: return false;
    }
}

// A vector range drawn as world components, z first.
float3_t DrawWorld(const fxVecRange_t& range) {
    // Each Draw is its own statement, so the order is fixed. DrawInFrame goes x, y, z instead; the
    // two functions are not interchangeable even under an identity axis.
    const float z = range.z.Draw();
    const float y = range.y.Draw();
    const float x = range.x.Draw();
    return {{x, y, z}};
}

// A vector range drawn along the axis: forward x, left y, up z.
float3_t DrawInFrame(const fxVecRange_t& range, const axis3_t& axis) {
    const float x = range.x.Draw();
    const float y = range.y.Draw();
    const float z = range.z.Draw();
    // With forward (0,1,0) and up (0,0,1), a draw of x 10, y 0, z 5 gives (0,10,5): 10 units ahead
    // and 5 up.
    return axis[0] * x + axis[1] * y + axis[2] * z;
}

float RandomDegrees(float span) {
    return Random_FloatRange(0.0f, span);
}

// Where one copy starts and how it is oriented.
struct fxPlacement_t {
    // World position, or just the offset without the play's origin when relative is set.
    float3_t point;
    axis3_t axis;
    std::uint32_t flags;
    bool relative;
};

// Starts from the play's origin and axis, then applies the optional roll, the template's offset
// and the sphere or cylinder spread, in that order. Each step reads the axis the one before left
// behind, so moving a step changes where copies land.
fxPlacement_t PlaceCopy(const CPrimitiveTemplate& t, const float3_t& origin, const axis3_t& axis, bool relative) {
    fxPlacement_t place{origin, axis, t.flags, relative};
    if (relative) {
        place.flags |= FXF_RELATIVE;
    }
    if (Has(t.spawnFlags, FXSF_RAND_ROT_AROUND_FWD)) {
        // Rolls the left vector around forward by a random angle and rebuilds up as forward x
        // left. Forward itself is untouched, so only the sideways directions vary from copy to
        // copy. The source is the caller's axis, not the vector being written.
        Vec3_RotateAroundAxis(place.axis[1], place.axis[0], axis[1], RandomDegrees(360.0f));
        Vec3_Cross(place.axis[0], place.axis[1], place.axis[2]);
    }
    float3_t offset;
    if (Has(t.spawnFlags, FXSF_CHEAP_ORG_CALC) || relative) {
        offset = DrawWorld(t.origin);
    } else {
        // Uses the rolled axis, so with the random roll a sideways offset also lands at a random
        // angle around forward.
        offset = DrawInFrame(t.origin, place.axis);
    }
    place.point = relative ? offset : origin + offset;

    if (Has(t.spawnFlags, FXSF_ORG_ON_SPHERE)) {
        const float theta = RandomDegrees(360.0f) * MATH_PI / 180.0f;
        const float phi = RandomDegrees(180.0f) * MATH_PI / 180.0f;
        const float r = t.radius.Draw();
        const float h = t.height.Draw();
        // The radius scales x and y and the height scales z, so the shape is a true sphere only
        // when both are equal. With r 20 and h 50, theta 90 and phi 90 give (20,0,0), while phi 0
        // gives (0,0,50). The shape stands on the world axes and ignores the copy's orientation.
        const float3_t p = {
            {std::sin(theta) * r * std::sin(phi), std::cos(theta) * r * std::sin(phi), std::cos(phi) * h}};
        place.point += p;
        if (Has(t.spawnFlags, FXSF_AXIS_FROM_SPHERE)) {
            // Forward now points outward from the centre. SpawnPrimitives draws velocities and
            // takes the normal after this, so motion given in the copy's frame spreads away from
            // the centre.
            Vec3_NormalizeTo(p, place.axis[0]);
            Vec3_MakeOrthoBasis(place.axis[0], place.axis[1], place.axis[2]);
        }
    } else if (Has(t.spawnFlags, FXSF_ORG_ON_CYLINDER)) {
        const float r = t.radius.Draw();
        float3_t v = place.axis[1] * r;
        const float h = t.height.Draw();
        // Spreads the copy evenly along forward, centred on the point: a height of 40 gives -20 to
        // +20. The rotation below then turns the radius part around forward and leaves this part
        // as it is.
        v += place.axis[0] * (Random_FloatRange(-1.0f, 1.0f) * 0.5f * h);
        float3_t p;
        Vec3_RotateAroundAxis(p, place.axis[0], v, RandomDegrees(360.0f));
        place.point += p;
        if (Has(t.spawnFlags, FXSF_AXIS_FROM_SPHERE)) {
            // The vector still holds the part along the cylinder, so the new forward leans towards
            // the nearer end instead of being purely radial.
            Vec3_NormalizeTo(p, place.axis[0]);
            // With forward straight up, a cross product with (0,0,1) would be zero, so the y axis
            // stands in: left becomes (1,0,0) and up (0,1,0).
            const float3_t helper = place.axis[0][2] == 1.0f ? float3_t{{0, 1, 0}} : float3_t{{0, 0, 1}};
            Vec3_Cross(helper, place.axis[0], place.axis[1]);
            Vec3_Cross(place.axis[0], place.axis[1], place.axis[2]);
        }
    }
    return place;
}

// Velocity and acceleration of a moving copy, and the head start a late copy gets.
void DrawMotion(const CPrimitiveTemplate& t, fxPlacement_t& place, std::int32_t lateness, fxSpawnValues_t& out) {
    out.velocity = Has(t.spawnFlags, FXSF_ABSOLUTE_VEL) || place.relative ? DrawWorld(t.velocity)
                                                                          : DrawInFrame(t.velocity, place.axis);
    out.acceleration = Has(t.spawnFlags, FXSF_ABSOLUTE_ACCEL) || place.relative
                           ? DrawWorld(t.acceleration)
                           : DrawInFrame(t.acceleration, place.axis);
    // Added after the frame is resolved, so gravity acts on the third component whatever way the
    // copy faces. A negative draw pulls down.
    out.acceleration[2] += t.gravity.Draw();
    // Lateness turns from milliseconds into seconds: at 50 ms, s is 0.05 and an acceleration of
    // -800 changes the velocity by -40. Copies that are on time skip this and keep their drawn
    // point and velocity.
    if (lateness >= 1) {
        const float s = static_cast<float>(lateness) * 0.001f;
        out.velocity += out.acceleration * s;
        // The velocity already holds the acceleration, so both terms use it.
        place.point += out.velocity * s + out.velocity * (s * s * 0.5f);
    }
}

// Returns an offset only; the caller adds it to the trace end or to the play's origin.
float3_t DrawSecondOrigin(const CPrimitiveTemplate& t, const fxPlacement_t& place) {
    return Has(t.spawnFlags, FXSF_CHEAP_ORG2_CALC) || place.relative ? DrawWorld(t.origin2)
                                                                     : DrawInFrame(t.origin2, place.axis);
}

} // namespace

// Fills one fxSpawnValues_t in stages: placement, normal, motion, second end, colours, then the
// draws of the template's kind, and hands it to that kind's creator. Later stages use the place
// that earlier ones changed, so the order matters.
void CFxScheduler::SpawnPrimitives(const CPrimitiveTemplate& t, const float3_t& origin, const axis3_t& axis,
                                   std::int32_t lateness, std::int32_t modelInstance, std::int32_t entity,
                                   std::int32_t model, std::int32_t bolt) {
    // A named object, so it lives until the function returns and spans any nested play started
    // below.
    const fxBusyScope_t busy;
    const fxBolt_t boltData{modelInstance, entity, model, bolt};
    const bool relative = boltData.Followed() && FollowsBolts(t.kind);
    fxPlacement_t place = PlaceCopy(t, origin, axis, relative);

    fxSpawnValues_t v;
    v.flags = place.flags;
    v.materialImpact = t.materialImpact;
    v.bolt = boltData;
    if (relative && t.kind == PRIM_ORIENTED_PARTICLE) {
        v.normal = DrawWorld(t.origin2);
    } else {
        v.normal = place.axis[0];
    }
    // Only these kinds move by velocity, so lateness has no effect on the position of the others.
    if (t.kind == PRIM_PARTICLE || t.kind == PRIM_TAIL || t.kind == PRIM_EMITTER || t.kind == PRIM_ORIENTED_PARTICLE) {
        DrawMotion(t, place, lateness, v);
    }
    if (t.kind == PRIM_LINE || t.kind == PRIM_ELECTRICITY) {
        if (Has(t.spawnFlags, FXSF_ORG2_FROM_TRACE)) {
            float3_t end = place.point + place.axis[0] * TRACE_REACH;
            if (Has(t.spawnFlags, FXSF_ORG2_IS_OFFSET)) {
                // Shifts the target of the ray, not its start, so the offset tilts the beam.
                end += DrawSecondOrigin(t, place);
            }
            traceResult_t trace;
            fxHost.Trace(trace, place.point, nullptr, nullptr, end, -1, FX_COLLIDE_MASK);
            v.end = trace.endPos;
            if (Has(t.spawnFlags, FXSF_TRACE_IMPACT_FX)) {
                // This can lead back into SpawnPrimitives before the present copy is created. The
                // values gathered so far are locals, so the nested play does not disturb them.
                PlayEffectAlongDirection(MediaList_PickRandom(t.impactEffects), trace.endPos, trace.plane.normal, -1,
                                         -1, false);
            }
        } else {
            v.end = DrawSecondOrigin(t, place);
            if (!place.relative) {
                // The offset counts from the play's origin, not from the copy's own start. With
                // the origin at x 100, a start offset of 10 and a second offset of 50, the line
                // runs from 110 to 150.
                v.end += origin;
            }
        }
    }
    // Sounds, runners and shakes have no colour, so no draw is spent on them. Decals and lights
    // rely on this call, as their cases below draw no start or end colour.
    if (t.kind != PRIM_SOUND && t.kind != PRIM_FX_RUNNER && t.kind != PRIM_CAMERA_SHAKE) {
        t.PickStartEndRGB(v.rgbStart, v.rgbEnd);
    }
    // Must follow DrawMotion, which may move the point of a late copy.
    v.origin = place.point;

    // The values every creator may read, drawn once in a fixed order.
    const auto drawChannels = [&] {
        v.sizeStart = t.sizeStart.Draw();
        v.sizeEnd = t.sizeEnd.Draw();
        v.sizeParm = t.sizeParm.Draw();
        v.alphaStart = t.alphaStart.Draw();
        v.alphaEnd = t.alphaEnd.Draw();
        v.alphaParm = t.alphaParm.Draw();
        v.rgbParm = t.rgbParm.Draw();
    };
    const auto drawCollision = [&] {
        v.boxMin = t.boxMin;
        v.boxMax = t.boxMax;
        v.elasticity = t.elasticity.Draw();
        // Both effects are picked once here, so a copy carries a fixed choice from its creation.
        v.deathEffect = MediaList_PickRandom(t.deathEffects);
        v.impactEffect = MediaList_PickRandom(t.impactEffects);
    };
    const auto drawLength = [&] {
        v.lengthStart = t.lengthStart.Draw();
        v.lengthEnd = t.lengthEnd.Draw();
        v.lengthParm = t.lengthParm.Draw();
    };
    const auto drawLifeAndShader = [&] {
        v.life = FxSys_SaturateToInt(t.life.Draw());
        v.shader = MediaList_PickRandom(t.media);
    };

    switch (t.kind) {
    case PRIM_PARTICLE:
    case PRIM_ORIENTED_PARTICLE:
        drawChannels();
        v.rotation = t.rotation.Draw();
        v.rotationDelta = t.rotationDelta.Draw();
        drawCollision();
        drawLifeAndShader();
        if (t.kind == PRIM_PARTICLE) {
            FxSys_SpawnParticle(v);
        } else {
            FxSys_SpawnOrientedParticle(v);
        }
        break;
    case PRIM_LINE:
        drawChannels();
        drawLifeAndShader();
        FxSys_SpawnLine(v);
        break;
    case PRIM_ELECTRICITY:
        drawChannels();
        // Electricity has no collision draws; it takes its shape value from the template's
        // elasticity range.
        v.shapeValue = t.elasticity.Draw();
        drawLifeAndShader();
        FxSys_SpawnElectricity(v);
        break;
    case PRIM_TAIL:
        drawChannels();
        drawLength();
        drawCollision();
        drawLifeAndShader();
        FxSys_SpawnTail(v);
        break;
    case PRIM_CYLINDER:
        drawChannels();
        v.size2Start = t.size2Start.Draw();
        v.size2End = t.size2End.Draw();
        v.size2Parm = t.size2Parm.Draw();
        drawLength();
        drawLifeAndShader();
        // The trace above runs for lines and electricity only; a cylinder just passes the flag on
        // to its creator.
        v.traceLimited = Has(t.spawnFlags, FXSF_ORG2_FROM_TRACE);
        FxSys_SpawnCylinder(v);
        break;
    case PRIM_EMITTER: {
        float3_t forwardAngles;
        Vec3_ToAngles(place.axis[0], forwardAngles);
        const float ax = t.angles.x.Draw();
        const float ay = t.angles.y.Draw();
        const float az = t.angles.z.Draw();
        // The drawn angles are added to those of forward, so a template with zero angles faces
        // along the copy's axis. A draw of (0,90,0) with forward at (0,45,0) gives (0,135,0).
        v.angles = float3_t{{ax, ay, az}} + forwardAngles;
        const float dx = t.angleDelta.x.Draw();
        const float dy = t.angleDelta.y.Draw();
        const float dz = t.angleDelta.z.Draw();
        v.angleDelta = {{dx, dy, dz}};
        drawChannels();
        drawCollision();
        v.emittedEffect = MediaList_PickRandom(t.emittedEffects);
        v.density = t.density.Draw();
        v.variance = t.variance.Draw();
        drawLifeAndShader();
        v.bolt = fxBolt_t{}; // emitters never follow a bolt
        FxSys_SpawnEmitter(v);
        break;
    }
    case PRIM_SOUND: {
        const std::int32_t sfx = MediaList_PickRandom(t.media);
        if (FxSys_InPortalPass()) {
            // In a portal pass the sound is started as a local one, so neither the copy's position
            // nor the template's volume is passed.
            fxHost.services.startLocalSound(sfx, 0);
        } else {
            fxHost.services.startSound(&place.point, 1023, 0, sfx, t.soundVolume);
        }
        break;
    }
    case PRIM_DECAL: {
        const std::int32_t shader = MediaList_PickRandom(t.media);
        const float rotation = t.rotation.Draw();
        const float alpha = t.alphaStart.Draw();
        const float size = t.sizeStart.Draw();
        // The decal takes only start values, since no end size, end alpha or life is drawn.
        // Forward serves as its direction.
        fxHost.services.addDecal(shader, &place.point, &place.axis[0], rotation, v.rgbStart[0], v.rgbStart[1],
                                 v.rgbStart[2], alpha, 1, size, 0);
        break;
    }
    case PRIM_FX_RUNNER:
        // The chosen effect inherits the copy's place and axis but gets no bolt word, so it plays
        // unbolted even if the runner came with a bolt.
        PlayEffect(MediaList_PickRandom(t.playedEffects), &place.point, &place.axis, 0, 0, -1, -1, false, 0, false);
        break;
    case PRIM_LIGHT:
        v.sizeStart = t.sizeStart.Draw();
        v.sizeEnd = t.sizeEnd.Draw();
        v.sizeParm = t.sizeParm.Draw();
        v.rgbParm = t.rgbParm.Draw();
        v.life = FxSys_SaturateToInt(t.life.Draw());
        FxSys_SpawnLight(v);
        break;
    case PRIM_CAMERA_SHAKE: {
        // A shake reuses general ranges: elasticity is its strength, radius its reach and life its
        // duration.
        const float intensity = t.elasticity.Draw();
        const std::int32_t radius = FxSys_SaturateToInt(t.radius.Draw());
        const std::int32_t duration = FxSys_SaturateToInt(t.life.Draw());
        fxHost.RequestCameraShake(place.point, intensity, radius, duration);
        break;
    }
    case PRIM_FLASH:
        drawChannels();
        drawLifeAndShader();
        FxSys_SpawnFlash(v);
        break;
    case PRIM_NONE: break;
    }
}
