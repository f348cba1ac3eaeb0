// The one system-call handler of the client-game module. Every argument goes through the checked reader:
// a bytecode module reaches nothing outside its image, and a record that would leave it is a drop error.
#include "client/cgame.h"

#include "client/cinematic.h"
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_main.h"
#include "client/keys.h"
#include "client/model_handles.h"
#include "client/module_calls.h"
#include "client/renderer.h"
#include "client/screen.h"

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "core/vm/vm.h"
#include "core/vm/vm_call_table.h"
#include "core/vm/vm_math_calls.h"
#include "core/vm/vm_service_calls.h"
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"
#include "effects/fx_system.h"
#include "effects/render_entity.h"
#include "platform/sys.h"
#include "sound/sound.h"
#include "world/collision.h"
#include "world/terrain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using T = CgameTrap;

// Sizes of the renderer's records as modules pass them.
constexpr std::int32_t COLOUR_BYTES = 16;
constexpr std::int32_t POLY_VERTEX_BYTES = 24;  // position, texture coordinates, colour bytes
constexpr std::int32_t MARK_FRAGMENT_BYTES = 8; // first point and point count
constexpr std::int32_t ORIENTATION_BYTES = 48;  // origin and axis
constexpr std::int32_t GLYPH_INFO_BYTES = 4;    // the renderer reads what the module declared
// The origin starts at byte 28 and takes the last 12 bytes, so 28 + 12 = 40. A change to either
// constant has to keep the origin inside the range that PlayBolted asks for.
constexpr std::int32_t BOLT_RECORD_BYTES = 40;  // the bolted-effect record up to its origin's end
constexpr std::int32_t BOLT_RECORD_DATA = 28;   // where the effect's origin starts in it

// Resolves word n for calls that require a vector. Com_RaiseError does not come back from a drop
// error, which is what makes the dereference after the test valid. The reference points at the
// module's own data, so writes through it reach the module.
float3_t& Vector(const vmArgs_t& args, int n) {
    float3_t* v = args.record<float3_t>(n);
    if (v == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "cgame system call %i: null vector", args.number());
    }
    return *v;
}

traceResult_t& TraceOut(const vmArgs_t& args, int n) {
    auto* result = args.record<traceResult_t>(n);
    if (result == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "cgame system call %i: null trace", args.number());
    }
    return *result;
}

using namespace moduleWords;

// Word 2 chooses between two loads: zero loads the world named in word 1, and anything else loads
// a sub-BSP whose name starts with one marker character. Both answer 0, so the module learns
// nothing from the return value. The world's checksum is received here and then dropped.
std::intptr_t LoadMap(const vmArgs_t& args) {
    if (args.integer(2) == 0) {
        std::int32_t checksum = 0;
        CM_LoadWorldMap(args.string(1), 1, &checksum);
        return 0;
    }
    // "*5" names the sub-BSP "maps/5.bsp".
    const char* name = args.string(1);
    char path[MAX_JXPATH];
    // name + 1 steps over the marker, so "*5" yields "5". The test for an empty name keeps that
    // step from passing the terminator; an empty name gives "maps/.bsp".
    Com_sprintf(path, sizeof(path), "maps/%s.bsp", name[0] != '\0' ? name + 1 : name);
    CM_LoadSubBSP(path, 0);
    return 0;
}

// Serves all four trace calls. Words 1 to 7 mean the same in each; words 8 and 9 are read only
// when transformed is set, because the plain calls do not carry them. The result, start and end
// must be present, while a null mins or maxs is handed on as null.
void Trace(const vmArgs_t& args, int capsule, bool transformed) {
    traceResult_t& result = TraceOut(args, 1);
    const float3_t& start = Vector(args, 2);
    const float3_t& end = Vector(args, 3);
    const float3_t* mins = args.record<float3_t>(4);
    const float3_t* maxs = args.record<float3_t>(5);
    if (transformed) {
        CM_TraceBoxTransformed(&result, start, end, mins, maxs, args.integer(6), args.integer(7), Vector(args, 8),
                               Vector(args, 9), capsule);
    } else {
        CM_TraceBox(&result, start, end, mins, maxs, args.integer(6), args.integer(7), capsule);
    }
}

std::intptr_t LocalizedText(const vmArgs_t& args) {
    const char* key = args.string(1);
    const char* text = SE_Lookup(key);
    const std::span<char> buffer = args.textBuffer(2, args.integer(3));
    if (text != nullptr && text[0] != '\0') {
        if (!buffer.empty()) {
            Jx_strncpyz(buffer.data(), text, static_cast<int>(buffer.size()));
        }
        return 1;
    }
    if (!buffer.empty()) {
        std::snprintf(buffer.data(), buffer.size(), "??%s", key);
    }
    return 0;
}

void CopyCurrentSnapshotNumber(const vmArgs_t& args) {
    if (std::int32_t* number = args.record<std::int32_t>(1)) {
        *number = cl.snap.messageNum;
    }
    if (std::int32_t* time = args.record<std::int32_t>(2)) {
        *time = cl.snap.serverTime;
    }
}

// ---- Groups ---------------------------------------------------------------------------------------------

std::intptr_t CoreCall(const vmArgs_t& args) {
    switch (static_cast<T>(args.number())) {
    // The module's text is an argument to a fixed "%s" format, so a percent sign in it prints as
    // itself instead of consuming arguments that were not passed.
    case T::Print: Com_Print("%s", args.string(1)); return 0;
    // No return or break follows because the drop error does not come back; if it did, control
    // would run on into Milliseconds.
    case T::Error: Com_RaiseError(ERRLVL_DROP, "%s", args.string(1));
    case T::Milliseconds: return Sys_TimeMsec(0);
    case T::CvarRegister: return VM_ServiceCall(args, vmServiceCall_t::CvarRegister);
    case T::CvarUpdate: return VM_ServiceCall(args, vmServiceCall_t::CvarUpdate);
    case T::CvarSet: Cvar_Assign(args.string(1), args.string(2)); return 0;
    case T::CvarText: return VM_ServiceCall(args, vmServiceCall_t::CvarText);
    case T::ArgCount: return Cmd_ArgCount();
    case T::Arg: return VM_ServiceCall(args, vmServiceCall_t::Arg);
    case T::Args: {
        const std::span<char> buffer = args.textBuffer(1, args.integer(2));
        if (!buffer.empty()) {
            Cmd_ArgsJoinedInto(buffer.data(), static_cast<int>(buffer.size()));
        }
        return 0;
    }
    case T::FileOpen: return VM_ServiceCall(args, vmServiceCall_t::FileOpen);
    case T::FileRead: return VM_ServiceCall(args, vmServiceCall_t::FileRead);
    case T::FileWrite: return VM_ServiceCall(args, vmServiceCall_t::FileWrite);
    case T::FileClose: return VM_ServiceCall(args, vmServiceCall_t::FileClose);
    case T::FileList: return VM_ServiceCall(args, vmServiceCall_t::FileList);
    case T::CommandText: Cbuf_AddText(args.string(1)); return 0;
    case T::AddCommand: Cmd_AddCommand(args.string(1), nullptr); return 0;
    case T::SendClientCommand: CL_AddReliableCommand(args.string(1)); return 0;
    case T::UpdateScreen: SCR_UpdateScreen(); return 0;
    case T::PopulateTerrain: clModuleServices.populateTerrain(args.integer(1), args.string(2)); return 0;
    // A number that lies inside one of this group's runs in CGAME_CALLS but has no case ends here
    // and quietly answers 0. The "Bad cgame system trap" message appears only for numbers that no
    // run claims.
    default: return 0;
    }
}

std::intptr_t CollisionCall(const vmArgs_t& args) {
    switch (static_cast<T>(args.number())) {
    case T::LoadMap: return LoadMap(args);
    case T::InlineModelCount: return CM_WorldModelCount();
    case T::InlineModel: return CM_InlineModel(args.integer(1));
    // The last argument picks the shape: 0 for the box here, 1 for the capsule in the next case.
    // Trace uses the same 0 and 1 for its capsule parameter.
    case T::TempBoxModel: return CM_SetupTempBox(Vector(args, 1), Vector(args, 2), 0);
    case T::TempCapsuleModel: return CM_SetupTempBox(Vector(args, 1), Vector(args, 2), 1);
    case T::PointContents: return CM_ContentsAtPoint(Vector(args, 1), args.integer(2));
    case T::TransformedPointContents:
        return CM_ContentsAtPointTransformed(Vector(args, 1), args.integer(2), Vector(args, 3), Vector(args, 4));
    case T::BoxTrace: Trace(args, 0, false); return 0;
    case T::CapsuleTrace: Trace(args, 1, false); return 0;
    case T::TransformedBoxTrace: Trace(args, 0, true); return 0;
    case T::TransformedCapsuleTrace: Trace(args, 1, true); return 0;
    case T::MarkFragments: {
        // The three counts are read first because they set how many bytes of words 2, 5 and 7 have
        // to lie inside the module. The same counts are passed on to the renderer, so each array
        // and its count stay matched. At 8 bytes each, 16 fragments take 128 bytes.
        const std::int32_t points = args.integer(1);
        const std::int32_t maxPoints = args.integer(4);
        const std::int32_t maxFragments = args.integer(6);
        return CL_RendererSlot(RSL_MARK_FRAGMENTS, I(args, 1), P(args, 2, CL_RecordBytes(args, points, VECTOR_BYTES)),
                               V(args, 3), I(args, 4), P(args, 5, CL_RecordBytes(args, maxPoints, VECTOR_BYTES)),
                               I(args, 6), P(args, 7, CL_RecordBytes(args, maxFragments, MARK_FRAGMENT_BYTES)));
    }
    default: return 0;
    }
}

std::intptr_t SoundCall(const vmArgs_t& args) {
    switch (static_cast<T>(args.number())) {
    case T::StartSound:
        // The origin goes through record, not Vector, so a null origin is no error here and
        // reaches S_StartSound as null. AddLoopingSound, by contrast, requires both of its
        // vectors.
        S_StartSound(args.record<float3_t>(1), args.integer(2), args.integer(3), args.integer(4), args.integer(5));
        return 0;
    case T::StopAllSounds: S_HaltAllSounds(); return 0;
    case T::StartLocalSound: S_StartLocalSound(args.integer(1), args.integer(2)); return 0;
    // The word is reduced to 0 or 1, so that a module passing 4 for true gives the sound code the
    // same value as one passing 1. StartBackgroundTrack does this with word 3.
    case T::ClearLoopingSounds: S_DropLoopSounds(args.integer(1) != 0 ? 1 : 0); return 0;
    case T::AddLoopingSound:
    case T::AddLoopingSoundAlias:
        S_AddLoopingSound(args.integer(1), Vector(args, 2), Vector(args, 3), args.integer(4), args.integer(5));
        return 0;
    case T::RemoveEntityLoops: S_RemoveEntityLoops(args.integer(1)); return 0;
    case T::UpdateEntitySoundPosition: S_UpdateEntityPosition(args.integer(1), Vector(args, 2)); return 0;
    case T::PlaceListener: {
        const axis3_t* axis = args.record<axis3_t>(3);
        if (axis == nullptr) {
            Com_RaiseError(ERRLVL_DROP, "cgame system call %i: null axis", args.number());
        }
        S_PlaceListener(args.integer(1), Vector(args, 2), *axis, args.integer(4));
        return 0;
    }
    case T::RegisterSound: return S_RegisterSfxName(args.string(1));
    case T::StartBackgroundTrack:
        S_StartBackgroundTrack(args.string(1), args.string(2), args.integer(3) != 0 ? 1 : 0);
        return 0;
    case T::AmbientMarkSet: AS_MarkSetForLoad(args.string(1)); return 0;
    case T::AmbientParseSets: AS_ParseSets(); return 0;
    case T::AmbientRunSet: AS_RunSet(args.string(1), Vector(args, 2)); return 0;
    case T::AmbientSetWave: return AS_BModelSetWave(args.string(1), args.integer(2));
    case T::StopBackgroundTrack: S_EndBackgroundTrack(); return 0;
    default: return 0;
    }
}

// Both font text calls share words 1 to 8. The cursor position and character come from the caller
// because the plain call has no words for them: DrawFontText passes 0 and 0 rather than reading
// words 9 and 10.
std::intptr_t FontTextCall(const vmArgs_t& args, std::intptr_t cursor, std::intptr_t cursorChar) {
    return CL_RendererSlot(RSL_DRAW_FONT_TEXT, I(args, 1), I(args, 2), I(args, 3), F(args, 4), S(args, 5),
                           P(args, 6, COLOUR_BYTES), I(args, 7), I(args, 8), cursor, cursorChar);
}

std::intptr_t RenderCall(const vmArgs_t& args) {
    switch (static_cast<T>(args.number())) {
    case T::LoadWorldMap: CL_RendererSlot(RSL_LOAD_WORLD, S(args, 1)); return 0;
    case T::RegisterModel: return re.registerModel(args.string(1));
    case T::RegisterSkin: return CL_RendererSlot(RSL_REGISTER_SKIN, S(args, 1), 0, 0);
    case T::RegisterShader: return re.registerShader(args.string(1));
    case T::RegisterShaderNoMip: return re.registerShaderNoMip(args.string(1));
    case T::ClearScene: CL_RendererSlot(RSL_CLEAR_SCENE); return 0;
    case T::ClearDecals: CL_RendererSlot(RSL_CLEAR_DECALS); return 0;
    case T::AddRefEntity: CL_RendererSlot(RSL_ADD_MODULE_ENTITY, P(args, 1, sizeof(renderEntity_t))); return 0;
    case T::AddPolygons:
    case T::AddPolygonsCounted: {
        const std::int32_t vertices = args.integer(2);
        // AddPolygons carries no count word, so its count is fixed at 1 and word 4 is left unread;
        // AddPolygonsCounted takes the count from word 4.
        const std::intptr_t count = args.number() == static_cast<std::int32_t>(T::AddPolygons) ? 1 : I(args, 4);
        const std::int32_t polygons = static_cast<std::int32_t>(count);
        // The vertex data is sized by vertices, 24 bytes and polygons together: 4 vertices in each
        // of 3 polygons ask for 4 * 24 * 3 = 288 bytes. A count of 0 or below is raised to 1 for
        // the size alone, while the renderer still gets the count as passed.
        CL_RendererSlot(RSL_ADD_POLYGONS, I(args, 1), I(args, 2),
                        P(args, 3, CL_RecordBytes(args, vertices, POLY_VERTEX_BYTES, std::max(polygons, 1))), count);
        return 0;
    }
    case T::AddDecal:
        CL_RendererSlot(RSL_ADD_DECAL, I(args, 1), V(args, 2), V(args, 3), F(args, 4), F(args, 5), F(args, 6),
                        F(args, 7), F(args, 8), I(args, 9), F(args, 10), I(args, 11));
        return 0;
    case T::AddLight:
        CL_RendererSlot(RSL_ADD_LIGHT, V(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5));
        return 0;
    case T::AddAdditiveLight:
        CL_RendererSlot(RSL_ADD_ADDITIVE_LIGHT, V(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5));
        return 0;
    case T::RenderScene: CL_RendererSlot(RSL_RENDER_SCENE, P(args, 1, FX_VIEW_DEF_BYTES)); return 0;
    case T::SetColor: re.setColor(args.array<float>(1, 4).data()); return 0;
    case T::DrawStretchPic:
        re.drawStretchPic(args.real(1), args.real(2), args.real(3), args.real(4), args.real(5), args.real(6),
                          args.real(7), args.real(8), args.integer(10));
        return 0;
    case T::ModelLerpTag:
        CL_RendererSlot(RSL_MODEL_LERP_TAG, I(args, 1), P(args, 2, ORIENTATION_BYTES), S(args, 3));
        return 0;
    case T::FontTextWidth:
        return CL_RendererSlot(RSL_FONT_TEXT_WIDTH, S(args, 1), I(args, 2), I(args, 3), I(args, 4), F(args, 5),
                               P(args, 6, GLYPH_INFO_BYTES));
    case T::DrawRotatedPic:
    case T::DrawRotatedPicAround:
        CL_RendererSlot(args.number() == static_cast<std::int32_t>(T::DrawRotatedPic) ? RSL_DRAW_ROTATED_PIC
                                                                                      : RSL_DRAW_ROTATED_PIC_AROUND,
                        F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                        F(args, 9), I(args, 10));
        return 0;
    case T::DrawFontText: FontTextCall(args, 0, 0); return 0;
    // The mask keeps the cursor character within one byte: 0x17C becomes 0x7C.
    case T::DrawFontTextCursor: FontTextCall(args, I(args, 9), args.integer(10) & 0xFF); return 0;
    case T::FontStringPixels: return CL_RendererSlot(RSL_FONT_STRING_PIXELS, S(args, 1), I(args, 2), F(args, 3));
    case T::FontHeight: return CL_RendererSlot(RSL_FONT_HEIGHT, I(args, 2), F(args, 3));
    case T::RegisterFont: return CL_RendererSlot(RSL_REGISTER_FONT, S(args, 1));
    case T::LightAtPoint: return CL_RendererSlot(RSL_LIGHT_AT_POINT, V(args, 1), V(args, 2), V(args, 3), V(args, 4));
    case T::RemapShader: CL_RendererSlot(RSL_REMAP_SHADER, S(args, 1), S(args, 2), S(args, 3)); return 0;
    case T::WorldEffect: CL_RendererSlot(RSL_WORLD_EFFECT, I(args, 1), S(args, 2)); return 0;
    case T::WorldEffectParameter: CL_RendererSlot(RSL_WORLD_EFFECT_PARAMETER, I(args, 1), I(args, 2)); return 0;
    case T::EntityVisible: return CL_RendererSlot(RSL_ENTITY_VISIBLE, V(args, 1), I(args, 2));
    case T::InPvs: return CL_RendererSlot(RSL_IN_PVS, V(args, 1), V(args, 2), 0);
    default: return 0;
    }
}

std::intptr_t ClientStateCall(const vmArgs_t& args) {
    switch (static_cast<T>(args.number())) {
    case T::VideoConfig:
        if (auto* config = args.record<videoConfig_t>(1)) {
            *config = cls.videoConfig;
        }
        return 0;
    case T::GameState: {
        const std::span<std::byte> out = args.buffer(1, static_cast<std::int32_t>(sizeof(cl.gameState)));
        if (!out.empty()) {
            std::memcpy(out.data(), &cl.gameState, sizeof(cl.gameState));
        }
        return 0;
    }
    case T::CurrentSnapshotNumber: CopyCurrentSnapshotNumber(args); return 0;
    case T::Snapshot: {
        auto* out = args.record<moduleSnapshot_t>(2);
        return out != nullptr ? CL_GetSnapshot(args.integer(1), out) : 0;
    }
    case T::EntityBaseline: {
        auto* out = args.record<entstate_t>(2);
        return out != nullptr ? CL_GetBaseline(args.integer(1), out) : 0;
    }
    case T::ServerCommand: return CL_GetServerCommand(args.integer(1));
    case T::CurrentCommandNumber: return cl.cmdNumber;
    case T::UserCommand: {
        auto* out = args.record<inputcmd_t>(2);
        return out != nullptr ? CL_GetUserCmd(args.integer(1), out) : 0;
    }
    case T::SetCommandValues:
        // The command value is stored before the sensitivity is examined, so a refused sensitivity
        // keeps its previous value without holding back the command value that came with it.
        cl.cgameUserCmdValue = args.integer(1);
        // One that is no number, or infinite, would leave the view angles no number for good: it is refused.
        if (const float sensitivity = args.real(2); std::isfinite(sensitivity)) {
            cl.cgameSensitivity = sensitivity;
        }
        return 0;
    case T::MemoryLeft: return Hunk_BytesLeft();
    case T::KeyIsDown: return args.integer(1) == -1 ? 0 : Key_IsPressed(args.integer(1));
    case T::GetKeyCatchers: return cls.keyCatchers;
    // The word replaces the whole value. A module that wants to change one catcher has to read the
    // value with GetKeyCatchers, alter it and write all of it back, or the others are lost.
    case T::SetKeyCatchers: cls.keyCatchers = args.integer(1); return 0;
    case T::KeyForBinding: return Key_KeyForBinding(args.string(1));
    default: return 0;
    }
}

std::intptr_t ScriptCall(const vmArgs_t& args) {
    return CL_ScriptCall(args, args.number());
}

std::intptr_t MiscCall(const vmArgs_t& args) {
    switch (static_cast<T>(args.number())) {
    case T::LocalizedText: return LocalizedText(args);
    case T::RealTime: return static_cast<std::intptr_t>(Com_WallClock(args.record<wallTime_t>(1)));
    case T::SnapVector: Sys_RoundVector(Vector(args, 1).v); return 0;
    case T::RemoveCommand: Cmd_DropCommand(args.string(1)); return 0;
    case T::CinematicPlay:
        return trFMV::play(args.string(1), args.integer(2), args.integer(3), args.integer(4), args.integer(5),
                           args.integer(6));
    case T::CinematicStop: return trFMV::stop(args.integer(1));
    // When a video has ended, CIN_AdvanceVideo frees its record and answers FMV_EOF. The module
    // has to drop the handle then, because a later CinematicPlay may give out the same number for
    // another file.
    case T::CinematicRun: return CIN_AdvanceVideo(args.integer(1));
    case T::CinematicDraw: CIN_DrawCinematic(args.integer(1)); return 0;
    case T::CinematicSetExtents:
        CIN_SetExtents(args.integer(1), args.integer(2), args.integer(3), args.integer(4), args.integer(5));
        return 0;
    default: return 0;
    }
}

// Turns fourteen positional words into one spawn record: two end points, then start, end and
// parameter for size, for alpha and for colour, and last the life, shader and flags. The module
// passes its words in this order, so they cannot be renumbered on this side alone.
void AddLine(const vmArgs_t& args) {
    fxSpawnValues_t values;
    values.origin = Vector(args, 1);
    values.end = Vector(args, 2);
    values.sizeStart = args.real(3);
    values.sizeEnd = args.real(4);
    values.sizeParm = args.real(5);
    values.alphaStart = args.real(6);
    values.alphaEnd = args.real(7);
    values.alphaParm = args.real(8);
    values.rgbStart = Vector(args, 9);
    values.rgbEnd = Vector(args, 10);
    values.rgbParm = args.real(11);
    values.life = args.integer(12);
    values.shader = args.integer(13);
    values.flags = static_cast<std::uint32_t>(args.integer(14));
    FxSys_AddLine(values);
}

// Plays an effect on a bolt of a model instance. The module's record supplies the model handle and
// two numbers for the renderer, the renderer turns them into a bolt index, and the effect starts
// with that bolt and the record's origin. The answer is 1 once the effect was handed over and 0 if
// the record, handle or bolt was not usable.
std::intptr_t PlayBolted(const vmArgs_t& args) {
    const std::span<std::byte> record = args.buffer(2, BOLT_RECORD_BYTES);
    if (record.empty()) {
        return 0;
    }
    std::int32_t words[4];
    // Copied bytewise into locals, so the record needs no particular alignment. The four words
    // take 16 of the 40 bytes granted, and the first of them is not used.
    std::memcpy(words, record.data(), sizeof(words));
    const std::int32_t handle = words[1];
    // The handle comes from the module and is about to be turned into a list element, so a number
    // that was not issued has to be turned away before CL_ModelListElement sees it.
    if (!CL_ModelHandleIssued(handle)) {
        return 0;
    }
    std::int32_t bolt = 0;
    // The renderer writes bolt through the address passed as a word, so the variable has to keep
    // its 32-bit type. An answer of 0 ends the call before any effect is started.
    if (CL_RendererSlot(RSL_MODEL_EFFECT_BOLT, reinterpret_cast<std::intptr_t>(&bolt), CL_ModelListElement(handle, 1),
                        words[3], 1, words[2]) == 0) {
        return 0;
    }
    float3_t origin;
    std::memcpy(&origin, record.data() + BOLT_RECORD_DATA, sizeof(origin));
    FxSys_PlayBolted(static_cast<effectid_t>(args.integer(1)), &origin, bolt, handle, -1, false);
    return 1;
}

std::intptr_t EffectsCall(const vmArgs_t& args) {
    // Word 1 is read as an effect id for each call in this group, but only the direction and axis
    // calls use this variable. In the others the same word is a name, a vector, a number or
    // nothing at all, and a case that needs it reads it in its own way.
    const auto effect = static_cast<effectid_t>(args.integer(1));
    switch (static_cast<T>(args.number())) {
    case T::EffectAddLine: AddLine(args); return 0;
    case T::EffectRegister: return FxSys_Register(args.string(1));
    case T::EffectPlayByName:
        FxSys_PlayByName(args.string(1), &Vector(args, 2), &Vector(args, 3), args.integer(4), args.integer(5));
        return 0;
    case T::EffectPlayAlongDirection:
        FxSys_PlayAlongDirection(effect, &Vector(args, 2), &Vector(args, 3), args.integer(4), args.integer(5));
        return 0;
    case T::EffectPlayWithAxis: // word 5 is not used
        FxSys_PlayWithAxis(effect, &Vector(args, 2), args.record<axis3_t>(3), args.integer(4), args.integer(6),
                           args.integer(7));
        return 0;
    case T::EffectPlayBolted: return PlayBolted(args);
    case T::EffectRunScheduled: FxSys_RunScheduled(); return 0;
    case T::EffectStartup: {
        // The effects system may start before the module has registered its shared buffer. It is
        // given whatever CL_CGameSharedBuffer answers now, and RegisterSharedBuffer attaches a
        // buffer that comes later.
        const std::span<std::byte> view = args.buffer(1, FX_VIEW_DEF_BYTES);
        return FxSys_Startup(view.data(), CL_CGameSharedBuffer());
    }
    case T::EffectShutdown: return FxSys_Shutdown();
    case T::EffectAdvanceTime: FxSys_AdvanceTime(args.integer(1)); return 0;
    case T::EffectDrawScreenSprites: FxSys_DrawScreenSprites(args.real(1), args.real(2)); return 0;
    case T::EffectReleaseAll: FxSys_ReleaseAll(false); return 0;
    default: return 0;
    }
}

std::intptr_t ModelCall(const vmArgs_t& args) {
    return CL_ModelCall(args, args.number());
}

std::intptr_t TerrainCall(const vmArgs_t& args) {
    switch (static_cast<T>(args.number())) {
    case T::RegisterTerrain: {
        // The module is given the terrain's number, not a pointer; 0 stands for a terrain that
        // could not be acquired.
        const CCollisionTerrain* terrain = CM_AcquireTerrain(args.string(1), 0);
        return terrain != nullptr ? terrain->number : 0;
    }
    case T::RendererTerrain: CL_RendererSlot(RSL_TERRAIN, S(args, 1)); return 0;
    case T::RegisterSharedBuffer: {
        const std::span<std::byte> buffer = args.buffer(1, CGAME_SHARED_BUFFER_BYTES);
        // Nothing is copied: pointer and size describe the module's own memory, so they hold only
        // as long as that memory does and must change together. The size is the span's, which is 0
        // when the reader granted nothing.
        cls.cgameSharedBuffer = reinterpret_cast<char*>(buffer.data());
        cls.cgameSharedBufferSize = static_cast<std::int32_t>(buffer.size());
        // Effects started before the buffer existed query through it from now on.
        fxHost.AttachSharedBuffer(buffer);
        return 0;
    }
    default: return 0;
    }
}

// Claims numbers that need no work. Their runs in the table keep the dispatcher from printing a
// bad trap message for them.
std::intptr_t SilentCall(const vmArgs_t& /*args*/) {
    return 0;
}

std::intptr_t ParserCall(const vmArgs_t& args) {
    return CL_ParserCall(args, args.number());
}

// The effects run holds one parser call: the sorted next group again, under a number of its own.
std::intptr_t ParserAliasCall(const vmArgs_t& args) {
    return CL_ParserCall(args, static_cast<std::int32_t>(T::ParserSortedNextGroup));
}

std::intptr_t HeapCall(const vmArgs_t& args) {
    return CL_ModuleHeapCall(args, args.number());
}

std::intptr_t ShowMenuCall(const vmArgs_t& args) {
    // Without a UI module there is nothing to show the menu, and the call still answers 0.
    if (cls.uiVm != nullptr) {
        VM_Call(cls.uiVm, UIC_SHOW_MENU, static_cast<std::intptr_t>(args.integer(1)));
    }
    return 0;
}

// Which group serves each call. A number that no run claims is not served.
constexpr vmCallRun_t<T> CGAME_CALLS[] = {
    {T::Print, T::PopulateTerrain, CoreCall},
    {T::LoadMap, T::InlineModel, CollisionCall},
    {T::TempBoxModel, T::MarkFragments, CollisionCall},
    {T::TempCapsuleModel, T::TransformedCapsuleTrace, CollisionCall},
    {T::StartSound, T::AmbientRunSet, SoundCall},
    {T::AmbientSetWave, T::AmbientSetWave, SoundCall},
    {T::StopBackgroundTrack, T::StopBackgroundTrack, SoundCall},
    {T::AddLoopingSoundAlias, T::RemoveEntityLoops, SoundCall},
    {T::LoadWorldMap, T::RenderScene, RenderCall},
    {T::SetColor, T::FontHeight, RenderCall},
    {T::RegisterShaderNoMip, T::RegisterShaderNoMip, RenderCall},
    {T::RegisterFont, T::RegisterFont, RenderCall},
    {T::LightAtPoint, T::LightAtPoint, RenderCall},
    {T::RemapShader, T::WorldEffectParameter, RenderCall},
    {T::AddAdditiveLight, T::InPvs, RenderCall},
    {T::VideoConfig, T::SetCommandValues, ClientStateCall},
    {T::MemoryLeft, T::MemoryLeft, ClientStateCall},
    {T::KeyIsDown, T::KeyForBinding, ClientStateCall},
    {T::ScriptAddGlobalDefine, T::ScriptClearGlobalDefines, ScriptCall},
    {T::Memset, T::Ceil, VM_MathCall},
    {T::Acos, T::Asin, VM_MathCall},
    {T::LocalizedText, T::LocalizedText, MiscCall},
    {T::RealTime, T::RemoveCommand, MiscCall},
    {T::CinematicPlay, T::CinematicSetExtents, MiscCall},
    {T::EffectAddLine, T::EffectAddLine, EffectsCall},
    {T::EffectRegister, T::EffectRegister, EffectsCall},
    {T::EffectPlayByName, T::EffectPlayByName, EffectsCall},
    {T::ParserSortedNextGroupAlias, T::ParserSortedNextGroupAlias, ParserAliasCall},
    {T::EffectPlayAlongDirection, T::EffectReleaseAll, EffectsCall},
    {T::ModelRemoveInstance, T::ModelSetSkin, ModelCall},
    {T::ModelSetBoneAngles, T::ModelSetBoneAnimFull, ModelCall},
    {T::ModelAddBolt, T::ModelReleaseInstance, ModelCall},
    {T::ModelSetSurfaceVisible, T::ModelHasSkin, ModelCall},
    {T::ModelGetSkeletonName, T::ModelGetSkeletonName, ModelCall},
    {T::ModelSetNewOrigin, T::ModelCollisionDetect, ModelCall},
    {T::ParserParseText, T::ParserFirstListItem, ParserCall},
    {T::RegisterTerrain, T::RegisterSharedBuffer, TerrainCall},
    {T::LocalAlloc, T::LocalStringAlloc, HeapCall},
    {T::ShowMenu, T::ShowMenu, ShowMenuCall},
    // Served by doing nothing.
    {T::AmbientReserved, T::AmbientReserved, SilentCall},
    {T::Silent76, T::Silent76, SilentCall},
    {T::MathReserved1, T::MathReserved2, SilentCall},
    {T::EffectReserved, T::EffectReserved, SilentCall},
    {T::ModelSilentFirst, T::ModelSilentLast, SilentCall},
};
// Built from the runs at compile time, so the dispatcher only looks a number up. A new call needs
// two things: a number inside a run above and a case in that run's group. With the run alone it
// answers 0 in silence; with the case alone it is reported as a bad trap.
constexpr auto CGAME_GROUPS = VM_CallGroups<VM_CallCount(CGAME_CALLS)>(CGAME_CALLS);

} // namespace

// Entry point for the module's system calls. words holds the call number and its arguments, and
// vmArgs_t is the view through which the groups read them. An unknown number is printed and
// answered with 0 instead of raising a drop error, so the module keeps running.
std::intptr_t CL_DispatchCgameTrap(std::intptr_t* words) {
    const vmArgs_t args(words);
    const vmCallGroup_t group = VM_CallGroupOf(CGAME_GROUPS, args.number());
    if (group == nullptr) {
        Com_Print("Bad cgame system trap: %i\n", args.number());
        return 0;
    }
    return group(args);
}
