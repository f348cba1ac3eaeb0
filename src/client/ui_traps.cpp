// The one system-call handler of the user-interface module; every argument goes through the checked reader.
#include "client/ui.h"

#include "client/cgame.h"
#include "client/cinematic.h"
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_parse.h"
#include "client/console_line.h"
#include "client/keys.h"
#include "client/model_handles.h"
#include "client/module_calls.h"
#include "client/renderer.h"
#include "client/screen.h"
#include "client/server_browser.h"
#include "client/server_lists.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "core/vm/vm_call_table.h"
#include "core/vm/vm_math_calls.h"
#include "core/vm/vm_service_calls.h"
#include "effects/render_entity.h"
#include "platform/sys.h"
#include "sound/sound.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using U = UiTrap;

// Carries out the calls that the menus' module makes into the engine. CL_DispatchUITrap wraps the
// argument words in vmArgs_t and finds the group for the call number in UI_GROUPS; most group
// functions then switch on that same number, read the arguments and call the engine. Calls that
// the client game makes as well are renumbered first, in whole runs by CgameNumber or singly by
// MODEL_CALLS_AS_CGAME, and handed to common code. The server calls work on the lists in browser.
// Calls with nothing to report return 0.
constexpr std::int32_t COLOUR_BYTES = 16;
constexpr std::int32_t POLY_VERTEX_BYTES = 24;
constexpr std::int32_t ORIENTATION_BYTES = 48;
constexpr std::int32_t VIEW_DEF_BYTES = 380;

using namespace moduleWords;

// Commands that would unload or replace the modules (the menus' own among them) while this one still runs:
// run now, they would free the module under its own call, so they wait for the command buffer.
constexpr const char* MODULE_REPLACING_COMMANDS[] = {
    "vid_restart", "snd_restart", "map",        "devmap",  "spmap",     "spdevmap", "map_restart",
    "killserver",  "quit",        "disconnect", "connect", "reconnect", "demo",     "cinematic"};

// The key's name is looked up in the string packages under "KEYNAMES_KEYNAME_" plus the name. When
// no text is found, or an empty one, the plain name is copied out, so the menus still have
// something to show.
void KeyName(const vmArgs_t& args) {
    const char* name = Key_NameOf(args.integer(1));
    char reference[64];
    Com_sprintf(reference, sizeof(reference), "KEYNAMES_KEYNAME_%s", name);
    const char* localized = SE_Lookup(reference);
    CL_CopyTextOut(args, 2, args.integer(3), localized != nullptr && localized[0] != '\0' ? localized : name);
}

// The clipboard text is a zone block that belongs to this function, so it is freed after the copy
// and not before. With no clipboard text the module receives an empty string, not an untouched
// buffer.
void ClipboardText(const vmArgs_t& args) {
    char* text = Sys_ReadClipboardText();
    CL_CopyTextOut(args, 1, args.integer(2), text != nullptr ? text : "");
    if (text != nullptr) {
        Z_Free(text);
    }
}

void ClientInfo(const vmArgs_t& args) {
    auto* info = args.record<uiClientInfo_t>(1);
    // No record means there is nowhere to write, so the call does nothing.
    if (info == nullptr) {
        return;
    }
    // The values come from several places: the connection state and server name from cls, the
    // packet count and server message from clConn, the client number from the current snapshot,
    // and the update text from browser.
    info->connState = cls.state;
    info->connectPackets = clConn.connectPacketCount;
    info->clientNum = cl.snap.ps.clientNum;
    Jx_strncpyz(info->serverName, cls.serverName, sizeof(info->serverName));
    Jx_strncpyz(info->updateInfoString, browser.updateInfoString, sizeof(info->updateInfoString));
    Jx_strncpyz(info->messageString, clConn.serverMessage, sizeof(info->messageString));
}

std::intptr_t Configstring(const vmArgs_t& args) {
    const std::int32_t index = args.integer(1);
    // An index out of range returns before the buffer is touched, so the module's old text stays
    // in it.
    if (index < 0 || index >= MAX_CONFIGSTRINGS) {
        return 0;
    }
    const char* text = CL_ConfigString(index);
    const std::span<char> buffer = args.textBuffer(2, args.integer(3));
    if (!buffer.empty()) {
        Jx_strncpyz(buffer.data(), text, static_cast<int>(buffer.size()));
    }
    // The answer depends on the string and not on the copy: a module that passes no buffer still
    // learns whether the string is set.
    return text[0] != '\0' ? 1 : 0;
}

// With argument 0 the whole screen is redrawn. Otherwise the menus alone are drawn, by calling
// back into the module while its own call is still being served, so the module is entered a second
// time here.
void UpdateScreen(const vmArgs_t& args) {
    if (args.integer(1) == 0) {
        SCR_UpdateScreen();
        return;
    }
    VM_Call(cls.uiVm, UIC_DRAW, static_cast<std::intptr_t>(cls.realTime));
    VM_Call(cls.uiVm, UIC_AFTER_DRAW);
    re.beginFrame(0);
    re.endFrame(nullptr, nullptr);
}

// A call's number as the client game numbers it, for the code the two modules share: the menus' run from
// first is the client game's run from cgameFirst.
std::int32_t CgameNumber(std::int32_t n, U first, CgameTrap cgameFirst) {
    // If the menus' run starts at 100 and the client game's at 200, call 103 becomes 200 + 103 -
    // 100 = 203. This holds only while both enumerations list the calls of the run in the same
    // order without gaps of their own; a call inserted in one of them shifts the later ones.
    return static_cast<std::int32_t>(cgameFirst) + n - static_cast<std::int32_t>(first);
}

std::intptr_t ServerListCall(const vmArgs_t& args) {
    // Argument 1 is read as a list number ahead of the switch, but not every call has one there:
    // ServerStatus carries an address in it, and the two cache calls do not use it.
    const std::int32_t list = args.integer(1);
    switch (static_cast<U>(args.number())) {
    case U::ServerCount: {
        const serverListView_t view = CL_ServerList(list);
        // A global list about to be fetched anew counts -1; the menus see it empty.
        return view.count != nullptr ? std::max(*view.count, 0) : 0;
    }
    case U::ServerAddress: {
        const serverInfoEntry_t* entry = CL_ServerListEntry(list, args.integer(2));
        // An index outside the list gives an empty address, so the menus do not go on showing the
        // text of an earlier call.
        CL_CopyTextOut(args, 3, args.integer(4), entry != nullptr ? NET_AddressText(entry->adr) : "");
        return 0;
    }
    case U::ServerInfo: {
        const std::span<char> buffer = args.textBuffer(3, args.integer(4));
        // A buffer that is missing becomes an empty span, and its size 0 makes CL_ServerInfoString
        // return before it writes.
        CL_ServerInfoString(list, args.integer(2), buffer.data(), static_cast<std::int32_t>(buffer.size()));
        return 0;
    }
    case U::ServerSetVisible: {
        const serverListView_t view = CL_ServerList(list);
        if (view.entries == nullptr) {
            return 0;
        }
        const std::int32_t index = args.integer(2);
        // Index -1 stands for the whole list. Both forms are bounded by the capacity and not by
        // the count, so slots that hold no server yet take the flag too, unlike the calls that go
        // through CL_ServerListEntry.
        if (index == -1) {
            for (std::int32_t i = 0; i < view.capacity; ++i) {
                view.entries[i].visible = args.integer(3);
            }
        } else if (index >= 0 && index < view.capacity) {
            view.entries[index].visible = args.integer(3);
        }
        return 0;
    }
    // The list number doubles as the ping source, as both count 0 local, 1 global and 2
    // favourites.
    case U::ServerUpdateVisiblePings: return CL_UpdateVisiblePings(list);
    case U::ServerResetPings: {
        const serverListView_t view = CL_ServerList(list);
        // An unknown list has capacity 0, so the loop does not run and its null entries are not
        // touched.
        for (std::int32_t i = 0; i < view.capacity; ++i) {
            view.entries[i].ping = -1;
        }
        return 0;
    }
    case U::ServerCacheLoad: CL_LoadServerCache(); return 0;
    case U::ServerCacheSave: CL_SaveServerCache(); return 0;
    case U::ServerAdd: return CL_AddServerToList(list, args.string(2), args.string(3));
    case U::ServerRemove: CL_RemoveServerFromList(list, args.string(2)); return 0;
    case U::ServerStatus: {
        const std::span<char> buffer = args.textBuffer(2, args.integer(3));
        // A null address frees every status slot.
        return CL_ServerStatus(args.isNull(1) ? nullptr : args.string(1), buffer.data(),
                               static_cast<std::int32_t>(buffer.size()));
    }
    case U::ServerPing: {
        const serverInfoEntry_t* entry = CL_ServerListEntry(list, args.integer(2));
        // An entry that does not exist reads the same as one not yet pinged, -1.
        return entry != nullptr ? entry->ping : -1;
    }
    case U::ServerIsVisible: {
        const serverInfoEntry_t* entry = CL_ServerListEntry(list, args.integer(2));
        return entry != nullptr ? entry->visible : 0;
    }
    case U::ServerCompare:
        return CL_CompareServers(list, args.integer(2), args.integer(3), args.integer(4), args.integer(5));
    default: return 0;
    }
}

std::intptr_t CoreCall(const vmArgs_t& args) {
    switch (static_cast<U>(args.number())) {
    // Com_RaiseError does not come back, which is why no return follows. The module's text is
    // passed as an argument to "%s", here and for Print, so percent signs in it are printed and
    // not taken as format directives.
    case U::Error: Com_RaiseError(ERRLVL_DROP, "%s", args.string(1));
    case U::Print: Com_Print("%s", args.string(1)); return 0;
    case U::Milliseconds: return Sys_TimeMsec(0);
    case U::CvarSet: Cvar_Assign(args.string(1), args.string(2)); return 0;
    // The dispatcher returns an integer word, and a plain return would convert the number, turning
    // 0.5 into 0. FloatResult carries it across instead.
    case U::CvarNumber: return FloatResult(Cvar_NumberOf(args.string(1)));
    case U::CvarText: return VM_ServiceCall(args, vmServiceCall_t::CvarText);
    case U::CvarSetNumber: Cvar_AssignNumber(args.string(1), args.real(2)); return 0;
    case U::CvarReset: Cvar_ResetToDefault(args.string(1)); return 0;
    case U::CvarCreate: Cvar_Get(args.string(1), args.string(2), args.integer(3)); return 0;
    case U::CvarInfoString: {
        const std::span<char> buffer = args.textBuffer(2, args.integer(3));
        // The info string is built straight into the module's buffer, so with no buffer the work
        // is skipped altogether.
        if (!buffer.empty()) {
            Cvar_BuildInfoStringInto(args.integer(1), buffer.data(), static_cast<int>(buffer.size()));
        }
        return 0;
    }
    case U::ArgCount: return Cmd_ArgCount();
    case U::Arg: return VM_ServiceCall(args, vmServiceCall_t::Arg);
    case U::CommandText: {
        std::int32_t when = args.integer(1);
        // Only immediate execution is changed: "vid_restart" with EXEC_NOW is queued and runs
        // after this call has returned, while a command that is not in the table still runs at
        // once. Any other timing passes through as given. A new command that unloads or restarts
        // the menus has to be added to the table.
        if (when == EXEC_NOW && Cmd_LineRunsOneOf(args.string(2), MODULE_REPLACING_COMMANDS)) {
            when = EXEC_QUEUE;
        }
        Cbuf_ExecuteTextForModule(when, args.string(2));
        return 0;
    }
    // The file, argument and variable calls that go to VM_ServiceCall are named by vmServiceCall_t
    // and not by the menus' number, so they need no renumbering.
    case U::FileOpen: return VM_ServiceCall(args, vmServiceCall_t::FileOpen);
    case U::FileRead: return VM_ServiceCall(args, vmServiceCall_t::FileRead);
    case U::FileWrite: return VM_ServiceCall(args, vmServiceCall_t::FileWrite);
    case U::FileClose: return VM_ServiceCall(args, vmServiceCall_t::FileClose);
    case U::FileList: return VM_ServiceCall(args, vmServiceCall_t::FileList);
    case U::CvarRegister: return VM_ServiceCall(args, vmServiceCall_t::CvarRegister);
    case U::CvarUpdate: return VM_ServiceCall(args, vmServiceCall_t::CvarUpdate);
    case U::MemoryLeft: return Hunk_BytesLeft();
    default: return 0;
    }
}

std::intptr_t RenderCall(const vmArgs_t& args) {
    switch (static_cast<U>(args.number())) {
    case U::RegisterModel: return re.registerModel(args.string(1));
    // Renderer functions are reached in two ways: directly through re, or by slot number through
    // CL_RendererSlot. For the slot calls the short helpers fetch each argument by position, and P
    // also takes the size in bytes of the record behind the address.
    case U::RegisterSkin: return CL_RendererSlot(RSL_REGISTER_SKIN, S(args, 1), 0, 0);
    case U::RegisterShaderNoMip: return re.registerShaderNoMip(args.string(1));
    case U::ClearScene: CL_RendererSlot(RSL_CLEAR_SCENE); return 0;
    case U::AddRefEntity: CL_RendererSlot(RSL_ADD_MODULE_ENTITY, P(args, 1, sizeof(renderEntity_t))); return 0;
    case U::AddPolygons:
        CL_RendererSlot(RSL_ADD_POLYGONS, I(args, 1), I(args, 2),
                        P(args, 3, CL_RecordBytes(args, args.integer(2), POLY_VERTEX_BYTES)), 1);
        return 0;
    case U::AddLight:
        CL_RendererSlot(RSL_ADD_LIGHT, V(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5));
        return 0;
    case U::RenderScene: CL_RendererSlot(RSL_RENDER_SCENE, P(args, 1, VIEW_DEF_BYTES)); return 0;
    case U::SetColor: re.setColor(args.array<float>(1, 4).data()); return 0;
    case U::DrawStretchPic:
        re.drawStretchPic(args.real(1), args.real(2), args.real(3), args.real(4), args.real(5), args.real(6),
                          args.real(7), args.real(8), args.integer(10));
        return 0;
    case U::UpdateScreen: UpdateScreen(args); return 0;
    case U::FontTextWidth:
        CL_RendererSlot(RSL_FONT_TEXT_WIDTH, S(args, 1), I(args, 2), I(args, 3), I(args, 4), F(args, 5), P(args, 6, 4));
        return 0;
    case U::RegisterFont: return CL_RendererSlot(RSL_REGISTER_FONT, S(args, 1));
    case U::FontStringPixels: return CL_RendererSlot(RSL_FONT_STRING_PIXELS, S(args, 1), I(args, 2), F(args, 3));
    case U::FontHeight: return CL_RendererSlot(RSL_FONT_HEIGHT, I(args, 2), F(args, 3));
    case U::DrawFontText:
    case U::DrawFontTextCursor: {
        // Both calls share one slot that takes the cursor values as well. The plain call does not
        // carry arguments 9 and 10, so zeros are sent in their place. The last value is cut to one
        // byte: 380 (0x17C) becomes 124 (0x7C).
        const bool cursor = args.number() == static_cast<std::int32_t>(U::DrawFontTextCursor);
        CL_RendererSlot(RSL_DRAW_FONT_TEXT, I(args, 1), I(args, 2), I(args, 3), F(args, 4), S(args, 5),
                        P(args, 6, COLOUR_BYTES), I(args, 7), I(args, 8), cursor ? I(args, 9) : 0,
                        cursor ? (args.integer(10) & 0xFF) : 0);
        return 0;
    }
    case U::ModelLerpTag:
        CL_RendererSlot(RSL_MODEL_LERP_TAG, I(args, 1), P(args, 2, ORIENTATION_BYTES), S(args, 3));
        return 0;
    case U::RemapShader: CL_RendererSlot(RSL_REMAP_SHADER, S(args, 1), S(args, 2), S(args, 3)); return 0;
    default: return 0;
    }
}

std::intptr_t InputCall(const vmArgs_t& args) {
    switch (static_cast<U>(args.number())) {
    case U::RegisterSound: return S_RegisterSfxName(args.string(1));
    case U::StartLocalSound: S_StartLocalSound(args.integer(1), args.integer(2)); return 0;
    case U::KeyName: KeyName(args); return 0;
    case U::KeyBinding: CL_CopyTextOut(args, 2, args.integer(3), Key_BindingOf(args.integer(1))); return 0;
    case U::KeySetBinding: Key_AssignBinding(args.integer(1), args.string(2)); return 0;
    case U::KeyIsDown: return Key_IsPressed(args.integer(1));
    // This is the console line's own flag, so switching overstrike in a menu text field switches
    // it for the console too.
    case U::KeyOverstrike: return consoleLine.overstrike;
    case U::KeySetOverstrike: consoleLine.overstrike = args.integer(1); return 0;
    case U::KeyReleaseAll: Key_ReleaseAllKeys(); return 0;
    case U::GetKeyCatchers: return cls.keyCatchers;
    // The whole mask is replaced, not just the menus' bit. A module that wants to keep the other
    // catchers has to read the mask with GetKeyCatchers and send it back with its change.
    case U::SetKeyCatchers: cls.keyCatchers = args.integer(1); return 0;
    case U::ClipboardText: ClipboardText(args); return 0;
    case U::VideoConfig:
        // The record is copied out whole, so later changes to the engine's configuration reach the
        // menus only when they ask again.
        if (auto* config = args.record<videoConfig_t>(1)) {
            *config = cls.videoConfig;
        }
        return 0;
    case U::ClientInfo: ClientInfo(args); return 0;
    case U::Configstring: return Configstring(args);
    case U::PingCount: return CL_GetPingQueueCount();
    case U::PingClear: CL_ClearPing(args.integer(1)); return 0;
    case U::PingAddress: {
        const std::span<char> buffer = args.textBuffer(2, args.integer(3));
        // The time goes into a local first, so CL_GetPing has a place for it whether or not the
        // module passed a cell.
        std::int32_t pingTime = 0;
        CL_GetPing(args.integer(1), buffer.data(), static_cast<std::int32_t>(buffer.size()), &pingTime);
        if (std::int32_t* out = args.record<std::int32_t>(4)) { // a module may pass no cell
            *out = pingTime;
        }
        return 0;
    }
    case U::PingInfo: {
        const std::span<char> buffer = args.textBuffer(2, args.integer(3));
        CL_GetPingInfo(args.integer(1), buffer.data(), static_cast<std::int32_t>(buffer.size()));
        return 0;
    }
    default: return 0;
    }
}

std::intptr_t ScriptAndMiscCall(const vmArgs_t& args) {
    // The script calls open the first run of this group in UI_CALLS, so the upper bound is enough
    // to tell them from the rest. They go to the code shared with the client game, and whatever
    // lies above the bound is handled by the switch.
    if (args.number() <= static_cast<std::int32_t>(U::ScriptClearGlobalDefines)) {
        return CL_ScriptCall(args,
                             CgameNumber(args.number(), U::ScriptAddGlobalDefine, CgameTrap::ScriptAddGlobalDefine));
    }
    // From here on the numbers are the menus' own: music, the wall clock and the cinematics.
    switch (static_cast<U>(args.number())) {
    case U::StopBackgroundTrack: S_EndBackgroundTrack(); return 0;
    case U::StartBackgroundTrack: S_StartBackgroundTrack(args.string(1), args.string(2), 0); return 0;
    case U::RealTime: return static_cast<std::intptr_t>(Com_WallClock(args.record<wallTime_t>(1)));
    case U::CinematicPlay:
        Com_DevPrint("UI_CIN_PlayCinematic\n");
        // Starting and stopping go through trFMV, while running, drawing and placing go through
        // the CIN functions. The handle in argument 1 of those later calls is the value returned
        // here.
        return trFMV::play(args.string(1), args.integer(2), args.integer(3), args.integer(4), args.integer(5),
                           args.integer(6));
    case U::CinematicStop: return trFMV::stop(args.integer(1));
    case U::CinematicRun: return CIN_AdvanceVideo(args.integer(1));
    case U::CinematicDraw: CIN_DrawCinematic(args.integer(1)); return 0;
    case U::CinematicSetExtents:
        CIN_SetExtents(args.integer(1), args.integer(2), args.integer(3), args.integer(4), args.integer(5));
        return 0;
    default: return 0;
    }
}

// The menus' model calls under the client game's numbers, where both modules make the same call.
constexpr std::pair<U, CgameTrap> MODEL_CALLS_AS_CGAME[] = {
    {U::ModelRemoveInstance, CgameTrap::ModelRemoveInstance},
    {U::ModelCleanInstance, CgameTrap::ModelCleanInstance},
    {U::ModelAddInstance, CgameTrap::ModelAddInstance},
    {U::ModelSetBoneAngles, CgameTrap::ModelSetBoneAngles},
    {U::ModelInstanceValid, CgameTrap::ModelInstanceValid},
    {U::ModelSetScale, CgameTrap::ModelSetScale},
    {U::ModelBoltMatrix, CgameTrap::ModelBoltMatrix},
    {U::ModelInitialise, CgameTrap::ModelInitialise},
    {U::ModelListModels, CgameTrap::ModelListModels},
    {U::ModelSetBoneAnim, CgameTrap::ModelSetBoneAnim},
    {U::ModelSetBoneAnimFull, CgameTrap::ModelSetBoneAnimFull},
    {U::ModelAttachBolt, CgameTrap::ModelAttachBolt},
    {U::ModelDetachBolts, CgameTrap::ModelDetachBolts},
    {U::ModelCheckAnimation, CgameTrap::ModelCheckAnimation},
    {U::ModelAddBolt, CgameTrap::ModelAddBolt},
    {U::ModelGetBoneIndex, CgameTrap::ModelGetBoneIndex},
    {U::ModelSetBoneAnglesIndex, CgameTrap::ModelSetBoneAnglesIndex},
    {U::ModelGetSkeletonName, CgameTrap::ModelGetSkeletonName},
};

// The three model calls the menus make their own way: one the client game lacks, and two whose results the
// menus' interface gives in another form.
std::intptr_t MenuModelEntry(const vmArgs_t& args) {
    switch (static_cast<U>(args.number())) {
    case U::ModelSetBoneAnglesElement:
        // The model is named by two arguments, a list and a position in it, which
        // CL_ModelListElement resolves to the one value the renderer slot takes.
        return CL_RendererSlot(RSL_MODEL_SET_BONE_ANGLES_ELEMENT, CL_ModelListElement(args.integer(1), args.integer(2)),
                               I(args, 3));
    // A host address would mean nothing to a bytecode module; only a native module gets it.
    case U::ModelGetName: {
        vm_t* vm = VM_GetActive();
        const std::intptr_t text = CL_RendererSlot(RSL_MODEL_NAME, I(args, 1), I(args, 2));
        // A module without a data base is a native one and can follow the returned address. A
        // bytecode module, or no active module, gets 0.
        return vm != nullptr && vm->dataBase == nullptr ? text : 0;
    }
    case U::ModelAttachBoltToSurface:
        CL_RendererSlot(RSL_MODEL_ATTACH_BOLT_TO_SURFACE, I(args, 1), I(args, 2), I(args, 3), I(args, 4));
        return 0;
    default: return 0;
    }
}

std::intptr_t ModelCall(const vmArgs_t& args) {
    // The shared model calls are paired one by one, so their order and spacing may differ between
    // the two enumerations. A model call that is missing from the table falls through to
    // MenuModelEntry and returns 0 there unless it has a case.
    for (const auto& [menus, cgame] : MODEL_CALLS_AS_CGAME) {
        if (args.number() == static_cast<std::int32_t>(menus)) {
            return CL_ModelCall(args, static_cast<std::int32_t>(cgame));
        }
    }
    // The menus' own calls pass through CL_CheckedModelCall, which is told that the model handle
    // is in argument 1 and calls MenuModelEntry for the work. Calling MenuModelEntry directly
    // would leave that step out.
    return CL_CheckedModelCall(args, modelHandleAt_t::Argument1, MenuModelEntry);
}

// The menus number the parser calls in two runs.
std::intptr_t ParserCall(const vmArgs_t& args) {
    const std::int32_t n = args.number();
    // Each run has its own starting pair because the distance between the two numberings need not
    // be the same for both. ParserTopGroup closes the first run, so a call added behind it must
    // move this bound as well as the run in UI_CALLS.
    return CL_ParserCall(args, n <= static_cast<std::int32_t>(U::ParserTopGroup)
                                   ? CgameNumber(n, U::ParserParseText, CgameTrap::ParserParseText)
                                   : CgameNumber(n, U::ParserGroupName, CgameTrap::ParserGroupName));
}

std::intptr_t HeapCall(const vmArgs_t& args) {
    // The heap calls form a single run that starts at LocalAlloc, so one starting pair covers
    // them.
    return CL_ModuleHeapCall(args, CgameNumber(args.number(), U::LocalAlloc, CgameTrap::LocalAlloc));
}

// A call answered here stays quiet, whereas a number that is in no run prints a message each time
// the module makes it.
std::intptr_t SilentCall(const vmArgs_t& /*args*/) {
    return 0;
}

// This has the same signature as the other groups, so the run table can hold it; the arguments are
// not read.
std::intptr_t AnswerOneCall(const vmArgs_t& /*args*/) {
    return 1;
}

// Which group serves each call. A number that no run claims is not served.
constexpr vmCallRun_t<U> UI_CALLS[] = {
    {U::Error, U::FileList, CoreCall},
    {U::CvarRegister, U::MemoryLeft, CoreCall},
    {U::RegisterModel, U::FontTextWidth, RenderCall},
    {U::RegisterFont, U::ModelLerpTag, RenderCall},
    {U::RemapShader, U::RemapShader, RenderCall},
    {U::RegisterSound, U::PingInfo, InputCall},
    {U::ScriptAddGlobalDefine, U::RealTime, ScriptAndMiscCall},
    {U::CinematicPlay, U::CinematicSetExtents, ScriptAndMiscCall},
    {U::ServerCount, U::ServerRemove, ServerListCall},
    {U::ServerStatus, U::ServerCompare, ServerListCall},
    {U::Memset, U::Ceil, VM_MathCall},
    {U::Acos, U::Asin, VM_MathCall},
    {U::ModelRemoveInstance, U::ModelCheckAnimation, ModelCall},
    {U::ModelAddBolt, U::ModelGetSkeletonName, ModelCall},
    {U::ParserParseText, U::ParserTopGroup, ParserCall},
    {U::ParserGroupName, U::ParserFirstListItem, ParserCall},
    {U::LocalAlloc, U::LocalStringAlloc, HeapCall},
    // Served by doing nothing, or by answering 1.
    {U::MathReserved1, U::MathReserved2, SilentCall},
    {U::Silent177, U::Silent179, SilentCall},
    {U::AnswerOne172, U::AnswerOne172, AnswerOneCall},
    {U::AnswerOne180, U::AnswerOne181, AnswerOneCall},
};
// The table is worked out at compile time from the runs above. A new call needs a run that covers
// its number and also a case in its group: inside a run but without a case, it gets the group's
// default 0 and no message.
constexpr auto UI_GROUPS = VM_CallGroups<VM_CallCount(UI_CALLS)>(UI_CALLS);

} // namespace

std::intptr_t CL_DispatchUITrap(std::intptr_t* words) {
    const vmArgs_t args(words);
    const vmCallGroup_t group = VM_CallGroupOf(UI_GROUPS, args.number());
    // An unserved number is reported and answered with 0, and the module goes on running; no error
    // is raised.
    if (group == nullptr) {
        Com_Print("Bad UI system trap: %i", args.number());
        return 0;
    }
    return group(args);
}
