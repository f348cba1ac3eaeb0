// The one system-call handler of the server game module. Every argument goes through the checked reader:
// a bytecode module reaches nothing outside its image, and a bad span is a drop error.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/vm/vm_args.h"
#include "core/vm/vm_call_table.h"
#include "core/vm/vm_math_calls.h"
#include "core/vm/vm_service_calls.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstring>

// Services that live beside this file.
int SV_NextEntityToken(char* buffer, int size);
void SV_SelectSubBspEntities(int handle);
void SV_GetServerinfo(char* buffer, int size);
// The handler below raises a drop error on a null command before it calls this, so the pointer is
// a real record by then.
void SV_GetUsercmd(int client, inputcmd_t* command);
void SV_DropClientForGame(int client, const char* reason);
void SV_SendCommandForGame(int client, const char* text);

namespace {
// Points a debug polygon holds.
constexpr std::int32_t MAX_DEBUG_POLYGON_POINTS = 128;

// Hands back a reference into the module's own memory, so callers can write results through it as
// well as read. A null address ends the call with a drop error, which does not return, so the
// dereference below is reached only with a record.
float3_t& vector(const vmArgs_t& args, int n) {
    float3_t* v = args.record<float3_t>(n);
    if (v == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: null vector", args.number());
    }
    return *v;
}

// Asks the reader for the shared header alone, the part of an entity record whose layout the
// server knows. The module's own fields after it are not covered by this check.
gameEntityHeader_t* entityArgument(const vmArgs_t& args, int n) {
    gameEntityHeader_t* entity = args.record<gameEntityHeader_t>(n);
    if (entity == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: null entity", args.number());
    }
    return entity;
}

// A pass entity outside 0..1023 is none.
int passEntity(std::int32_t number) {
    // An out-of-range number is replaced, not refused: 1023 goes through unchanged, while -1 or
    // 1024 turns into ENTITYNUM_NONE and the trace or contents query still runs.
    return number >= 0 && number < MAX_GENTITIES ? number : ENTITYNUM_NONE;
}

// Commands that unload or replace the game module.
constexpr const char* MODULE_REPLACING_COMMANDS[] = {"map",       "devmap",      "spmap",      "spdevmap", "devmapmdl",
                                                     "devmapall", "map_restart", "killserver", "quit"};

// Takes the entity array, its count and its record size from arguments 1 to 3, then the client
// array and its record size from 4 and 5. Counts and sizes are checked before any span is asked
// for, since the span lengths are worked out from them.
void registerGameData(const vmArgs_t& args) {
    const std::int32_t count = args.integer(2);
    const std::int32_t entitySize = args.integer(3);
    const std::int32_t clientSize = args.integer(5);
    if (count < 0 || count > MAX_GENTITIES) {
        Com_RaiseError(ERRLVL_DROP, "SV_RegisterGameData: %i entities", count);
    }
    // The sizes are strides and may exceed the shared structs, because the module keeps fields of
    // its own behind them. A smaller stride would make the shared part of one record overlap the
    // next.
    if (entitySize < static_cast<std::int32_t>(sizeof(gameEntityHeader_t)) ||
        clientSize < static_cast<std::int32_t>(sizeof(plstate_t))) {
        Com_RaiseError(ERRLVL_DROP, "SV_RegisterGameData: record sizes %i and %i too small", entitySize, clientSize);
    }
    // The whole arrays must lie in the module's memory; the reader drops otherwise.
    const std::span<std::byte> entities = args.records(1, count, entitySize);
    // The module gives no client count: the server's own slot count is used. With 32 slots, its
    // array must hold 32 records of clientSize bytes, however many players are connected.
    const std::span<std::byte> clients = args.records(4, svs.clientCount, clientSize);
    // Tests the addresses, not the lengths, so both arrays have to be given.
    if (entities.data() == nullptr || clients.data() == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "SV_RegisterGameData: missing registry");
    }
    // Passed on as bytes with strides, since only the module knows the full record types; an
    // element is found by multiplying its number by the stride.
    SV_RegisterGameData(reinterpret_cast<std::uint8_t*>(entities.data()), count, entitySize,
                        reinterpret_cast<std::uint8_t*>(clients.data()), clientSize);
}

// Game call 27 traces with trace flags 0 whatever its eighth argument holds; call 48 passes them on.
void traceCall(const vmArgs_t& args, int capsule) {
    // The result is written straight into the module's record, so a null one is refused before any
    // tracing is done.
    auto* result = args.record<traceResult_t>(1);
    if (result == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "trace: null result");
    }
    // The box corners may be null, unlike the start and end points: they are read with record()
    // and handed on as pointers, where vector() would raise a drop error.
    const float3_t* mins = args.record<float3_t>(3);
    const float3_t* maxs = args.record<float3_t>(4);
    const std::int32_t traceFlags = capsule != 0 ? args.integer(8) : 0;
    SV_TraceMove(result, vector(args, 2), mins, maxs, vector(args, 5), passEntity(args.integer(6)), args.integer(7),
                 capsule, traceFlags, args.integer(9));
}

// Serves the general calls, those with nothing to report returning 0. Numbers reach it through the
// two engineCall runs in GAME_CALLS, so a new case here also needs its number inside one of them.
std::intptr_t engineCall(const vmArgs_t& args) {
    switch (static_cast<GameTrap>(args.number())) {
    // The module's text is an argument to "%s", never the format itself, so a percent sign in it
    // is printed as it stands.
    case GameTrap::Print: Com_Print("%s", args.string(1)); return 0;
    // Raising the error does not return, so this case needs no return and cannot run on into the
    // next one.
    case GameTrap::Error: Com_RaiseError(ERRLVL_DROP, "%s", args.string(1));
    case GameTrap::Milliseconds: return Sys_TimeMsec(0);
    // Service calls receive the whole argument reader and pick out their own arguments, so nothing
    // is read or checked here.
    case GameTrap::CvarRegister: return VM_ServiceCall(args, vmServiceCall_t::CvarRegister);
    case GameTrap::CvarUpdate: return VM_ServiceCall(args, vmServiceCall_t::CvarUpdate);
    case GameTrap::CvarSet: Cvar_Assign(args.string(1), args.string(2)); return 0;
    case GameTrap::CvarInteger: return Cvar_IntegerOf(args.string(1));
    case GameTrap::CvarText: return VM_ServiceCall(args, vmServiceCall_t::CvarText);
    case GameTrap::ArgCount: return Cmd_ArgCount();
    case GameTrap::Arg: return VM_ServiceCall(args, vmServiceCall_t::Arg);
    case GameTrap::FileOpen: return VM_ServiceCall(args, vmServiceCall_t::FileOpen);
    case GameTrap::FileRead: return VM_ServiceCall(args, vmServiceCall_t::FileRead);
    case GameTrap::FileWrite: return VM_ServiceCall(args, vmServiceCall_t::FileWrite);
    case GameTrap::FileClose: return VM_ServiceCall(args, vmServiceCall_t::FileClose);
    case GameTrap::CommandText: {
        // A map load, restart or stop run at once would free this module under its own call: they wait for
        // the command buffer.
        std::int32_t when = args.integer(1);
        // Only an immediate request is changed. An EXEC_NOW "map_restart" is queued, while an
        // EXEC_NOW line with none of the listed commands still runs at once. The text is deferred
        // whole, not split at the command that caused it.
        if (when == EXEC_NOW && Cmd_LineRunsOneOf(args.string(2), MODULE_REPLACING_COMMANDS)) {
            when = EXEC_QUEUE;
        }
        Cbuf_ExecuteTextForModule(when, args.string(2));
        return 0;
    }
    case GameTrap::RegisterGameData: registerGameData(args); return 0;
    // Model 0 is the world itself; its two corners are written directly into the module's vectors.
    case GameTrap::WorldBounds: CM_ModelExtents(0, &vector(args, 1), &vector(args, 2)); return 0;
    case GameTrap::BuildRandomMap: SV_BuildRandomMap(); return 0;
    case GameTrap::DropClient: SV_DropClientForGame(args.integer(1), args.string(2)); return 0;
    case GameTrap::SendServerCommand: SV_SendCommandForGame(args.integer(1), args.string(2)); return 0;
    case GameTrap::SetConfigstring: SV_SetConfigstring(args.integer(1), args.string(2)); return 0;
    case GameTrap::GetConfigstring: {
        // The size handed on is that of the checked span, not the module's own number, so the
        // writer's limit matches the memory that was checked. The other text calls below do the
        // same.
        const std::span<char> buffer = args.textBuffer(2, args.integer(3));
        SV_GetConfigstring(args.integer(1), buffer.data(), static_cast<int>(buffer.size()));
        return 0;
    }
    case GameTrap::GetUserinfo: {
        const std::span<char> buffer = args.textBuffer(2, args.integer(3));
        SV_GetUserinfo(args.integer(1), buffer.data(), static_cast<int>(buffer.size()));
        return 0;
    }
    case GameTrap::SetUserinfo: SV_SetUserinfo(args.integer(1), args.string(2)); return 0;
    case GameTrap::GetServerinfo: {
        const std::span<char> buffer = args.textBuffer(1, args.integer(2));
        SV_GetServerinfo(buffer.data(), static_cast<int>(buffer.size()));
        return 0;
    }
    case GameTrap::SetBrushModel: SV_SetBrushModel(entityArgument(args, 1), args.string(2)); return 0;
    case GameTrap::SelectSubBsp: SV_SelectSubBspEntities(args.integer(1)); return 0;
    case GameTrap::Trace: traceCall(args, 0); return 0;
    case GameTrap::CapsuleTrace: traceCall(args, 1); return 0;
    case GameTrap::PointContents: return SV_ContentsAtPoint(vector(args, 1), passEntity(args.integer(2)));
    case GameTrap::InPvs: return SV_PointsMutuallyVisible(vector(args, 1), vector(args, 2));
    case GameTrap::InPvsIgnorePortals: return SV_PointsInSamePVS(vector(args, 1), vector(args, 2));
    case GameTrap::AdjustAreaPortal: SV_SetEntityPortalState(entityArgument(args, 1), args.integer(2)); return 0;
    case GameTrap::AreasConnected: return CM_AreasJoined(args.integer(1), args.integer(2));
    case GameTrap::LinkEntity: SV_PlaceEntity(entityArgument(args, 1)); return 0;
    case GameTrap::UnlinkEntity: SV_UnlinkEntity(entityArgument(args, 1)); return 0;
    case GameTrap::EntitiesInBox: {
        // The list's limit is likewise the checked span's length, and the call's result goes back
        // to the module as it is.
        const std::span<std::int32_t> list = args.array<std::int32_t>(3, args.integer(4));
        return SV_ListAreaEntities(vector(args, 1), vector(args, 2), list.data(), static_cast<int>(list.size()));
    }
    case GameTrap::EntityContact:
        // The last argument picks the shape: 0 for a box here, 1 for a capsule in the next case.
        return SV_EntityTouchesBox(vector(args, 1), vector(args, 2), entityArgument(args, 3), 0);
    case GameTrap::EntityContactCapsule:
        return SV_EntityTouchesBox(vector(args, 1), vector(args, 2), entityArgument(args, 3), 1);
    case GameTrap::BotAllocateClient: return SV_BotTakeClientSlot();
    case GameTrap::BotFreeClient: SV_BotFreeClient(args.integer(1)); return 0;
    case GameTrap::GetUsercmd: {
        auto* command = args.record<inputcmd_t>(2);
        if (command == nullptr) {
            Com_RaiseError(ERRLVL_DROP, "SV_GetUsercmd: null command");
        }
        SV_GetUsercmd(args.integer(1), command);
        return 0;
    }
    case GameTrap::NextEntityToken: {
        const std::span<char> buffer = args.textBuffer(1, args.integer(2));
        return SV_NextEntityToken(buffer.data(), static_cast<int>(buffer.size()));
    }
    case GameTrap::FileList: return VM_ServiceCall(args, vmServiceCall_t::FileList);
    case GameTrap::DebugPolygonCreate: {
        const std::int32_t count = args.integer(2);
        // The count is bounded before it sizes the array below. 0 and 128 pass; -1 and 129 raise
        // the drop error.
        if (count < 0 || count > MAX_DEBUG_POLYGON_POINTS) {
            Com_RaiseError(ERRLVL_DROP, "SV_BotNewDebugPolygon: %i points", count);
        }
        return SV_BotNewDebugPolygon(args.integer(1), count, args.array<float3_t>(3, count).data());
    }
    case GameTrap::DebugPolygonDelete: {
        const std::int32_t index = args.integer(1);
        // Polygon numbers start at 1, and the count itself is already out of range: with a count
        // of 200, 1 to 199 are accepted.
        if (index < 1 || index >= SV_BotDebugPolygonCount()) {
            Com_RaiseError(ERRLVL_DROP, "SV_BotRemoveDebugPolygon: bad index %i", index);
        }
        SV_BotRemoveDebugPolygon(index);
        return 0;
    }
    case GameTrap::RealTime: return static_cast<std::intptr_t>(Com_WallClock(args.record<wallTime_t>(1)));
    // Rounds the module's vector in place through the reference, so nothing has to be copied back.
    case GameTrap::SnapVector: Sys_RoundVector(vector(args, 1).v); return 0;
    default: break;
    }
    // Reached by a number that lies inside one of this group's runs but has no case. It gets the
    // same message and -1 as a number that no run claims.
    Com_Print("Bad game system trap: %i", args.number());
    return -1;
}

// The allocators' results go back to the module unchanged as the call's return value; freeing has
// nothing to report and returns 0.
std::intptr_t heapCall(const vmArgs_t& args) {
    switch (static_cast<GameTrap>(args.number())) {
    case GameTrap::LocalAlloc: return VM_Local_Alloc(args.integer(1));
    case GameTrap::LocalAllocUnaligned: return VM_Local_AllocUnaligned(args.integer(1));
    case GameTrap::LocalTempAlloc: return VM_Local_TempAlloc(args.integer(1));
    case GameTrap::LocalTempFree: BG_TempFree(args.integer(1)); return 0;
    case GameTrap::LocalStringAlloc: return VM_Local_CopyString(args.string(1));
    default: break;
    }
    Com_Print("Bad game system trap: %i", args.number());
    return -1;
}

// Accepts the numbers from SilentFirst to SilentLast and does nothing. Without its run, each such
// call would print the bad-trap message and return -1 in place of 0.
std::intptr_t silentCall(const vmArgs_t& /*args*/) {
    return 0;
}

using G = GameTrap;

// Which group serves each call. A number that no run claims is not served.
constexpr vmCallRun_t<G> GAME_CALLS[] = {
    {G::Print, G::FileList, engineCall},
    {G::DebugPolygonCreate, G::EntityContactCapsule, engineCall},
    {G::Memset, G::Asin, VM_MathCall},
    {G::BotLibSetup, G::BotUserCommand, SV_BotLibraryTrap},
    {G::AasEnableRoutingArea, G::AasPredictMovementNoHitBox, SV_BotLibraryTrap},
    {G::BotInputSay, G::BotInputReset, SV_BotLibraryTrap},
    {G::BotCharLoad, G::BotLibSourceFileLine, SV_BotLibraryTrap},
    {G::ModelRemoveInstance, G::ModelListModels, SV_ModelTrap},
    {G::ModelCollisionDetect, G::ModelCollisionDetect, SV_ModelTrap},
    {G::ModelSetBoneAnglesIndex, G::ModelSetBoneAnglesIndex, SV_ModelTrap},
    {G::ParserParseText, G::RegisterTerrain, SV_ParserTrap},
    {G::LocalAlloc, G::LocalStringAlloc, heapCall},
    {G::SilentFirst, G::SilentLast, silentCall},
};
// Built at compile time from the runs above. Both ends of a run are inclusive, which is why a
// single call such as ModelCollisionDetect is written as its own first and last.
constexpr auto GAME_GROUPS = VM_CallGroups<VM_CallCount(GAME_CALLS)>(GAME_CALLS);
} // namespace

// The first word is the call number and the arguments follow it, so integer(1) in a handler is the
// word right after the number.
std::intptr_t SV_DispatchGameTrap(std::intptr_t* words) {
    const vmArgs_t args(words);
    const vmCallGroup_t group = VM_CallGroupOf(GAME_GROUPS, args.number());
    // A number in a gap between runs is reported and answered with -1; it is not a drop error, so
    // the module keeps running.
    if (group == nullptr) {
        Com_Print("Bad game system trap: %i", args.number());
        return -1;
    }
    return group(args);
}
