// The effects system's host: its queries go to the client game through the shared argument buffer, its
// scene and pictures to the renderer, its sounds to the sound system.
#include "client/cgame_effects.h"

#include "client/cgame.h"
#include "client/model_handles.h"
#include "client/module_calls.h"
#include "client/renderer.h"

#include "core/vm/vm_guard.h"
#include "effects/fx_host.h"
#include "sound/sound.h"

namespace {

// Connects the effects system to the client by filling fxHost.services with lambdas that capture
// nothing. Each forwards its arguments when it is called, to the client game, the renderer, the
// model system or the sound system, so a module or renderer replaced later needs no second
// installation. Lights, decals and bolt matrices go through CL_RendererSlot, where pointers and
// floats travel as integer words made by the two helpers here. Queries on model instances first
// check that the handle was issued.
std::intptr_t Word(const void* pointer) {
    return reinterpret_cast<std::intptr_t>(pointer);
}

// The step through uint32 makes the widening zero-extend. On a 64-bit build the upper half of the
// word therefore stays clear even for a value whose top bit is set, such as a negative float.
std::intptr_t Bits(float value) {
    return static_cast<std::intptr_t>(static_cast<std::uint32_t>(FloatResult(value)));
}

} // namespace

void CL_InstallEffectsHost() {
    fxHostServices_t& s = fxHost.services;
    // Carries just the command number. Without a loaded module or a registered buffer the call
    // gives 0, so effects code must accept 0 as an ordinary answer.
    s.cgameCall = [](std::int32_t command) { return CL_CGameSharedCall(command); };
    s.registerShader = [](const char* name) { return re.registerShader(name); };
    s.registerModel = [](const char* name) { return re.registerModel(name); };
    s.addRefEntity = [](const renderEntity_t* entity) { re.addEntityToScene(entity); };
    s.addLight = [](const float3_t* origin, float radius, float red, float green, float blue) {
        CL_RendererSlot(RSL_ADD_LIGHT, Word(origin), Bits(radius), Bits(red), Bits(green), Bits(blue));
    };
    s.addDecal = [](std::int32_t shader, const float3_t* origin, const float3_t* direction, float rotation, float red,
                    float green, float blue, float alpha, std::int32_t alphaFade, float radius,
                    std::int32_t temporary) {
        // The words go out in the slot's own argument order, with integers passed as they are and
        // floats wrapped one by one. A float passed unwrapped would be converted to a whole number
        // instead.
        CL_RendererSlot(RSL_ADD_DECAL, shader, Word(origin), Word(direction), Bits(rotation), Bits(red), Bits(green),
                        Bits(blue), Bits(alpha), alphaFade, Bits(radius), temporary);
    };
    s.setColor = [](const float* rgba) { re.setColor(rgba); };
    s.drawStretchPic = [](float x, float y, float width, float height, float s1, float t1, float s2, float t2,
                          std::int32_t shader) { re.drawStretchPic(x, y, width, height, s1, t1, s2, t2, shader); };
    s.boltMatrix = [](const std::int32_t* modelInstance, std::int32_t model, std::int32_t bolt, fxBoltMatrix_t* out,
                      const float3_t* angles, const float3_t* origin, std::int32_t time, const void* modelList,
                      const float3_t* scale) -> std::int32_t {
        // The handle was the module's when it played the effect; it must still be when the bolt is read.
        if (!CL_ModelHandleIssued(*modelInstance)) {
            // Returning here leaves the out matrix unwritten, so a caller may read it only after a
            // nonzero result.
            return 0;
        }
        return static_cast<std::int32_t>(CL_RendererSlot(RSL_MODEL_BOLT_MATRIX, Word(modelInstance), model, bolt,
                                                         Word(out), Word(angles), Word(origin), time, Word(modelList),
                                                         Word(scale)));
    };
    s.modelInstanceValid = [](std::int32_t handle) -> std::int32_t {
        auto* system = static_cast<IModelSystem*>(CL_ModelSystemInterface());
        // The order matters: the null test guards the call through system, and a handle that was
        // not issued never reaches the model system.
        return system != nullptr && CL_ModelHandleIssued(handle) &&
               VM_ForeignCall([&] { return std::intptr_t{system->InstanceValid(handle)}; }) != 0;
    };
    s.releaseModelInstance = [](std::int32_t handle) {
        if (auto* system = static_cast<IModelSystem*>(CL_ModelSystemInterface())) {
            VM_ForeignCall([&] {
                system->ReleaseInstance(handle);
                return std::intptr_t{0};
            });
        }
    };
    s.registerSound = [](const char* name) { return static_cast<std::int32_t>(S_RegisterSfxName(name)); };
    s.startSound = [](const float3_t* origin, std::int32_t entity, std::int32_t channel, std::int32_t sfx,
                      std::int32_t volume) { S_StartSound(origin, entity, channel, sfx, volume); };
    s.startLocalSound = [](std::int32_t sfx, std::int32_t channel) { S_StartLocalSound(sfx, channel); };
}
