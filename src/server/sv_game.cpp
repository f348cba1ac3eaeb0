// The server's side of the game module: creating, starting and unloading it, its data registry, and the small
// services behind several of its system calls.
#include "server/server.h"
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/common/events.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"

#include <cstdlib>
#include <cstring>

// Runs the game module's life cycle, holds the entity and client arrays it registers, and does the
// work behind several of its requests. Calls into the module go through gvm, which is null before
// creation and after unloading, so several functions test it first. Creation and restart both end
// in the same start step, which rewinds the entity text and then calls GMC_INIT. The module reads
// that text token by token, and sv.subBspIndex decides whether the tokens come from the map or
// from a selected sub-BSP; the same index shifts the numbers of inline brush models.
vm_t* gvm = nullptr;

vm_t* SV_GameModule() {
    return gvm;
}

namespace {
// The map's entity-text cursor.
const char* entityCursor = nullptr;

float3_t toFloat3(const float* v) {
    return {{v[0], v[1], v[2]}};
}

// The cursor must be rewound before GMC_INIT, because reading tokens only moves it forward and a
// restarted module would otherwise find the text used up. The clients' entity pointers are cleared
// too, as they belong to the module's previous run.
void SV_StartGameModule(int restart) {
    entityCursor = CM_GetWorldEntityText();
    for (int i = 0; i < svs.clientCount; ++i) {
        svs.clients[i].gentity = nullptr;
    }
    VM_Call(gvm, GMC_INIT, svs.time, Com_EventClock(), restart);
}
} // namespace

void SV_CreateGameModule() {
    SV_BotTakeSwitch();
    gvm = VM_Create("vuruvo_game", SV_DispatchGameTrap, Cvar_IntegerOf("vm_game"));
    if (gvm == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "VM_Create on game failed");
    }
    SV_StartGameModule(0);
}

void SV_RestartGameModule() {
    if (gvm == nullptr) {
        return;
    }
    // Shutdown comes first, while the old run's data still exists. The handle is then taken anew
    // from VM_Restart, and a null result is fatal.
    VM_Call(gvm, GMC_SHUTDOWN, 1);
    gvm = VM_Restart(gvm);
    if (gvm == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "VM_Restart on game failed");
    }
    // The restarted module starts from its image again and knows none of its old trees.
    SV_ReleaseModuleParseTrees();
    SV_StartGameModule(1);
}

void SV_UnloadGameModule() {
    if (gvm == nullptr) {
        return;
    }
    // The local copy lets gvm become null before the module is destroyed, while the shutdown call
    // and the bot library's closing still run with gvm set.
    vm_t* module = gvm;
    VM_Call(module, GMC_SHUTDOWN, 0);
    SV_BotLibCloseAfterGame();
    gvm = nullptr;
    VM_Destroy(module);
    SV_ReleaseModuleParseTrees();
    // These point at data the module registered, so they must not outlive it. With gameClients
    // null, SV_PlayerStateOfClient answers null.
    sv.gentities = nullptr;
    sv.gameClients = nullptr;
    sv.numEntities = 0;
}

bool SV_GameHandlesCommand() {
    if (sv.state != SRV_GAME || gvm == nullptr) {
        return false;
    }
    return VM_Call(gvm, GMC_CONSOLE_CMD) != 0;
}

// Returns null when the module accepts the client, otherwise the reason for refusal. That text is
// not copied here: it stays in the module's memory.
const char* SV_GameConnect(int client, int firstTime, int isBot) {
    const std::intptr_t refusal = VM_Call(gvm, GMC_CONNECT, client, firstTime, isBot);
    if (refusal == 0) {
        return nullptr;
    }
    // The text must end inside the module's memory; an unreadable one still refuses.
    const auto* text = static_cast<const char*>(VM_HostPointerFor(gvm, refusal));
    if (text == nullptr) {
        return "refused";
    }
    if (gvm->dataBase != nullptr) {
        // The mask turns the returned address into an offset, and dataMask + 1 is the size of the
        // data block. With a mask of 0xffff and a start of 0xfff0, the search for the terminator
        // covers the last 16 bytes.
        const std::int32_t start = static_cast<std::int32_t>(refusal) & gvm->dataMask;
        const void* end = std::memchr(text, 0, static_cast<std::size_t>(gvm->dataMask + 1 - start));
        if (end == nullptr) {
            return "refused";
        }
    }
    return text;
}

// Both sizes are strides in bytes set by the module, so elements must be reached by byte
// arithmetic and not by indexing a server type.
void SV_RegisterGameData(std::uint8_t* entities, int count, int entitySize, std::uint8_t* clients, int clientSize) {
    sv.gentities = entities;
    sv.numEntities = count;
    sv.gentitySize = entitySize;
    sv.gameClients = clients;
    sv.gameClientSize = clientSize;
}

plstate_t* SV_PlayerStateOfClient(int number) {
    if (sv.gameClients == nullptr || number < 0 || number >= svs.clientCount) {
        return nullptr;
    }
    // With a gameClientSize of 1000, client 3 starts at byte 3000.
    return reinterpret_cast<plstate_t*>(sv.gameClients + static_cast<std::ptrdiff_t>(number) * sv.gameClientSize);
}

const char* SV_GameEntityName(int number) {
    const gameEntityHeader_t* entity = sv.state == SRV_DEAD ? nullptr : SV_GameEntityByNum(number);
    // The last test keeps the four-byte read below inside one entity, whatever stride the module
    // registered.
    if (entity == nullptr || gvm == nullptr || sv.gentitySize < GAME_ENTITY_NAME_OFFSET + 4) {
        return nullptr;
    }
    std::uint32_t address = 0;
    std::memcpy(&address, reinterpret_cast<const std::uint8_t*>(entity) + GAME_ENTITY_NAME_OFFSET, 4);
    if (address == 0) {
        return nullptr;
    }
    if (gvm->dataBase == nullptr) {
        // A native module's word is its own pointer, which only a 32-bit program can hold in a word.
        if constexpr (sizeof(void*) == 4) {
            return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address));
        }
        return nullptr;
    }
    // An address beyond the block is rejected here, not wrapped by the mask, and the name must
    // also end before the block does.
    if (address > static_cast<std::uint32_t>(gvm->dataMask)) {
        return nullptr;
    }
    const std::uint8_t* begin = gvm->dataBase + address;
    const std::uint8_t* end = gvm->dataBase + gvm->dataMask + 1;
    return std::memchr(begin, 0, static_cast<std::size_t>(end - begin)) != nullptr
               ? reinterpret_cast<const char*>(begin)
               : nullptr;
}

serverEntity_t* SV_SvEntityForGentity(const gameEntityHeader_t* gentity) {
    if (gentity == nullptr || gentity->s.number < 0 || gentity->s.number >= MAX_GENTITIES) {
        Com_RaiseError(ERRLVL_DROP, "SV_SvEntityForGentity: bad gEnt");
    }
    return &sv.svEntities[gentity->s.number];
}

gameEntityHeader_t* SV_GameEntityOfServerEntity(const serverEntity_t* entity) {
    // Subtracting the array's start yields the entity number, the reverse of the lookup in
    // SV_SvEntityForGentity.
    return SV_GameEntityByNum(static_cast<int>(entity - sv.svEntities));
}

void SV_SetBrushModel(gameEntityHeader_t* entity, const char* name) {
    if (name == nullptr || *name == '\0') {
        Com_RaiseError(ERRLVL_DROP, "SV_SetBrushModel: NULL");
    }
    cmHandle_t model = 0;
    int world = -1;
    if (name[0] == '*') {
        // With a sub-BSP selected, inline numbers count from its offset: "*2" with an offset of
        // 100 becomes model 102. The world's model count is a bound only when none is selected.
        model = Str_ToInt(name + 1);
        if (sv.subBspIndex >= 0) {
            model += sv.subBspModelOffset;
        }
        if (model < 0 || (sv.subBspIndex < 0 && model >= CM_WorldModelCount())) {
            Com_RaiseError(ERRLVL_DROP, "SV_SetBrushModel: %s isn't a brush model", name);
        }
        world = Cvar_IntegerOf("RMG") != 0 ? sv.subBspIndex : -1;
    } else if (name[0] == '#') {
        model = CM_LoadSubBSP(Str_FormatTemp("maps/%s.bsp", name + 1), 0);
        world = CM_SubBspIndexOfHandle(model);
    } else {
        Com_RaiseError(ERRLVL_DROP, "SV_SetBrushModel: %s isn't a brush model", name);
    }
    entity->s.modelindex = model;
    float3_t mins;
    float3_t maxs;
    CM_ModelExtents(CM_InlineModel(model), &mins, &maxs);
    for (int axis = 0; axis < 3; ++axis) {
        entity->r.mins[axis] = mins[axis];
        entity->r.maxs[axis] = maxs[axis];
    }
    entity->r.brushModel = 1;
    entity->r.contents = CM_CombinedModelContents(CM_InlineModel(model), world);
}

// Needs both a set visibility bit and joined areas, so a closed area portal between the points
// makes the result 0.
int SV_PointsMutuallyVisible(const float3_t& a, const float3_t& b) {
    const int leafA = CM_LeafAtPoint(a);
    const int leafB = CM_LeafAtPoint(b);
    const int clusterA = CM_LeafCluster(leafA);
    const int clusterB = CM_LeafCluster(leafB);
    const std::uint8_t* row = CM_ClusterVisRow(clusterA);
    if (row != nullptr) {
        // A point in no cluster is seen by no one.
        if (clusterB < 0 || (row[clusterB >> 3] & (1u << (clusterB & 7))) == 0) {
            return 0;
        }
    }
    return CM_AreasJoined(CM_LeafArea(leafA), CM_LeafArea(leafB)) != 0 ? 1 : 0;
}

// Tests the visibility bit alone, so unlike SV_PointsMutuallyVisible it ignores area portals.
int SV_PointsInSamePVS(const float3_t& a, const float3_t& b) {
    const int clusterA = CM_LeafCluster(CM_LeafAtPoint(a));
    const int clusterB = CM_LeafCluster(CM_LeafAtPoint(b));
    const std::uint8_t* row = CM_ClusterVisRow(clusterA);
    if (row != nullptr && (clusterB < 0 || (row[clusterB >> 3] & (1u << (clusterB & 7))) == 0)) {
        return 0;
    }
    return 1;
}

int SV_EntityTouchesBox(const float3_t& mins, const float3_t& maxs, const gameEntityHeader_t* entity, int capsule) {
    const cmHandle_t model = SV_EntityClipHandle(entity);
    // Only brush models are tested with their rotation; other entities get zero angles.
    const float3_t angles = entity->r.brushModel != 0 ? toFloat3(entity->r.currentAngles) : float3_t{};
    const float3_t origin{};
    traceResult_t trace{};
    // Start and end are both the zero origin, so nothing moves and startSolid reports plain
    // overlap. It also means mins and maxs must be given in world coordinates.
    CM_TraceBoxTransformed(&trace, origin, origin, &mins, &maxs, model, -1, toFloat3(entity->r.currentOrigin), angles,
                           capsule);
    return trace.startSolid;
}

void SV_SetEntityPortalState(gameEntityHeader_t* entity, int open) {
    const serverEntity_t* server = SV_SvEntityForGentity(entity);
    // Without a second area there is no pair to connect or separate.
    if (server->areanum2 == -1) {
        return;
    }
    CM_ChangeAreaPortalState(server->areanum, server->areanum2, open);
}

int SV_NextEntityToken(char* buffer, int size) {
    const char** cursor = sv.subBspIndex >= 0 ? &sv.subBspEntityCursor : &entityCursor;
    if (*cursor == nullptr) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    const char* token = Text_ReadTokenMultiline(cursor);
    Jx_strncpyz(buffer, token, size);
    // An empty token alone does not end the text: 0 is returned only once the cursor has become
    // null as well, so an empty value in the middle still counts as a token.
    return *token == '\0' && *cursor == nullptr ? 0 : 1;
}

void SV_SelectSubBspEntities(int handle) {
    if (handle < 0) {
        // Deselecting resets only the index; the offset and cursor keep their old values, which
        // are not consulted while the index is negative.
        sv.subBspIndex = -1;
        return;
    }
    sv.subBspIndex = CM_SubBspIndexOfHandle(handle);
    // The handle itself serves as the offset added to inline model numbers. Selecting a sub-BSP
    // also starts its entity text from the beginning.
    sv.subBspModelOffset = handle;
    sv.subBspEntityCursor = CM_GetSubBspEntityText(sv.subBspIndex);
}

void SV_GetServerinfo(char* buffer, int size) {
    if (size < 1) {
        Com_RaiseError(ERRLVL_DROP, "SV_GetServerinfo: bufferSize == %i", size);
    }
    Jx_strncpyz(buffer, Cvar_BuildInfoString(CVAR_IN_SERVERINFO), size);
}

// A bad number raises a drop error here, whereas SV_DropClientForGame and SV_SendCommandForGame
// ignore one.
void SV_GetUsercmd(int client, inputcmd_t* command) {
    if (client < 0 || client >= svs.clientCount) {
        Com_RaiseError(ERRLVL_DROP, "SV_GetUsercmd: bad clientNum:%i", client);
    }
    *command = svs.clients[client].lastUsercmd;
}

void SV_DropClientForGame(int client, const char* reason) {
    if (client < 0 || client >= svs.clientCount || svs.clients[client].state == CS_FREE) {
        return;
    }
    SV_EvictClient(&svs.clients[client], reason);
}

void SV_SendCommandForGame(int client, const char* text) {
    if (client == -1) {
        // The module's text is passed as an argument to "%s", so a percent sign in it is not taken
        // for a format.
        SV_SendServerText(nullptr, "%s", text);
    } else if (client >= 0 && client < svs.clientCount) {
        SV_SendServerText(&svs.clients[client], "%s", text);
    }
}

void SV_SpawnEntityFromText(const char* text) {
    if (gvm == nullptr) {
        return;
    }
    // The module reads the entity through its token call; the map's own cursor and any selected sub-BSP come
    // back afterwards, also when the spawn raises an error.
    struct cursorGuard_t {
        const char* cursor = entityCursor;
        int subBsp = sv.subBspIndex;
        const char* subBspCursor = sv.subBspEntityCursor;
        ~cursorGuard_t() {
            entityCursor = cursor;
            sv.subBspIndex = subBsp;
            sv.subBspEntityCursor = subBspCursor;
        }
    } guard;
    // The guard has already saved the old values. The index must be -1 as well, or
    // SV_NextEntityToken would read the sub-BSP's cursor and not this text.
    entityCursor = text;
    sv.subBspIndex = -1;
    VM_Call(gvm, GMC_SPAWN_ENTITY);
}
