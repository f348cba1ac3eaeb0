// Snapshots: when each client is due, what it can see, and the delta-coded message that tells it.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/net/delta.h"
#include "platform/net_sys.h"

#include <algorithm>
#include <cstring>

namespace {
// The distance has to stay below this, so a client that acknowledged the message 28 back still
// gets a delta, while 29 back gets a whole snapshot.
constexpr int MAX_DELTA_DISTANCE = 29;
constexpr int RATE_OVERHEAD_BYTES = 48;
constexpr int RATE_MESSAGE_CAP = 1500;
constexpr int END_OF_ENTITIES = 1023;
// Stands in for the entity number of a list that has run out. It is larger than the numbers it is
// compared with, so the list that still has entities is taken first.
constexpr int USED_UP = 9999;

struct snapshotEntityList_t {
    int count;
    int numbers[MAX_SNAPSHOT_ENTITIES];
};

float timescale() {
    return Cvar_NumberOf("timescale");
}

// One bit per cluster, lowest bit first: cluster 13 is bit 5 of byte 1. A negative cluster lies
// outside the map and is never visible, and it must not reach the shift.
bool clusterVisible(const std::uint8_t* row, int cluster) {
    return cluster >= 0 && (row[cluster >> 3] & (1u << (cluster & 7))) != 0;
}

// Stamps the entity with the current snapshot counter, so that a second view point within the same
// snapshot does not list it again. When the list is full the entity is stamped but left out.
void SV_AddSnapshotEntity(serverEntity_t* entity, snapshotEntityList_t& list) {
    if (entity->snapshotCounter == sv.snapshotCounter) {
        return;
    }
    entity->snapshotCounter = sv.snapshotCounter;
    if (list.count < MAX_SNAPSHOT_ENTITIES) {
        list.numbers[list.count++] = static_cast<int>(entity - sv.svEntities);
    }
}

// These refusals come before the tests in alwaysSent, so an entity marked as never sent stays out
// even when it is also marked for everybody.
bool sendFlagsAllow(const gameEntityHeader_t& entity, int viewer) {
    const std::int32_t flags = entity.r.serverFlags;
    if ((flags & SVF_NEVER_SENT) != 0) {
        return false;
    }
    if ((flags & SVF_SINGLE_CLIENT) != 0 && entity.r.singleClient != viewer) {
        return false;
    }
    return (flags & SVF_EXCEPT_SINGLE_CLIENT) == 0 || entity.r.singleClient != viewer;
}

// True lets an entity skip the area, cluster and distance tests. For the mask, viewer 37 reads bit
// 5 of word 1.
bool alwaysSent(const gameEntityHeader_t& entity, int number, int viewer) {
    if ((entity.r.serverFlags & SVF_SEND_TO_ALL) != 0 || number == viewer) {
        return true;
    }
    // The mask covers clients 0..63; a larger client number never has its bit.
    return viewer >= 0 && viewer < 64 && (entity.r.sendToMask[viewer >> 5] & (1u << (viewer & 31))) != 0;
}

// The cheap area test comes first: an entity may stand in two areas, as in a doorway, and one of
// them joined to the viewer's is enough. Only then are its clusters looked up in the viewer's row.
bool potentiallyVisible(const serverEntity_t& server, int viewArea, const std::uint8_t* row) {
    if (CM_AreasJoined(viewArea, server.areanum) == 0 && CM_AreasJoined(viewArea, server.areanum2) == 0) {
        return false;
    }
    if (server.numClusters == 0) {
        return false;
    }
    // Without a visibility row nothing can be ruled out, so an entity with at least one cluster
    // passes.
    if (row == nullptr) {
        return true;
    }
    for (int i = 0; i < server.numClusters; ++i) {
        if (clusterVisible(row, server.clusters[i])) {
            return true;
        }
    }
    // Nonzero only when recordLeaves ran out of cluster slots. The clusters it could not store are
    // then covered by trying each number from the last stored one up to lastCluster.
    if (server.lastCluster != 0) {
        for (int cluster = server.clusters[server.numClusters - 1]; cluster <= server.lastCluster; ++cluster) {
            if (clusterVisible(row, cluster)) {
                return true;
            }
        }
    }
    return false;
}

// Scans the entities as seen from one point and calls itself for the far side of each portal it
// lists. The stamps keep two portals that show each other from recursing without end, and the
// depth limit bounds long chains. Nested calls share the frame and the list, while leaf, area and
// row belong to one view point.
void SV_GatherVisibleEntities(const float3_t& origin, svSnapshotFrame_t* frame, snapshotEntityList_t& list, int depth) {
    if (sv.state == SRV_DEAD || depth > 8) {
        return;
    }
    const int leaf = CM_LeafAtPoint(origin);
    const int area = CM_LeafArea(leaf);
    const int cluster = CM_LeafCluster(leaf);
    frame->areaBytes = CM_FillAreaMask(frame->areaMask, area);
    const std::uint8_t* row = CM_ClusterVisRow(cluster);
    const int viewer = frame->ps.clientNum;
    const bool randomMap = Cvar_IntegerOf("RMG") != 0;
    for (int number = 0; number < sv.numEntities && number < MAX_GENTITIES; ++number) {
        gameEntityHeader_t* entity = SV_GameEntityByNum(number);
        if (entity == nullptr || entity->r.linked == 0 || (entity->s.eFlags & EF_NOT_IN_SNAPSHOTS) != 0) {
            continue;
        }
        // The end marker of the entity list can never be an entity.
        if (number == END_OF_ENTITIES) {
            continue;
        }
        // The number has to be right in the state itself: the state is copied into the snapshot
        // ring, and SV_WritePacketEntities later merges by the number it finds there.
        if (entity->s.number != number) {
            Com_DevPrint("FIXING ENT->S.NUMBER!!!\n");
            entity->s.number = number;
        }
        if (!sendFlagsAllow(*entity, viewer)) {
            continue;
        }
        serverEntity_t* server = &sv.svEntities[number];
        // Already listed through another view point, or the viewer's own entity, which
        // SV_AssembleClientSnapshot stamps before the scan.
        if (server->snapshotCounter == sv.snapshotCounter) {
            continue;
        }
        if (!alwaysSent(*entity, number, viewer)) {
            // On a random map distance replaces areas and clusters. The whole diagonal of the box
            // is taken off the distance to its centre, so an entity with a diagonal of 300 is sent
            // until its centre is 5300 units away.
            if (randomMap) {
                float3_t centre;
                float3_t diagonal;
                for (int axis = 0; axis < 3; ++axis) {
                    centre[axis] = 0.5f * (entity->r.absMins[axis] + entity->r.absMaxs[axis]);
                    diagonal[axis] = entity->r.absMaxs[axis] - entity->r.absMins[axis];
                }
                if (Vec3_Length(origin - centre) - Vec3_Length(diagonal) >= 5000) {
                    continue;
                }
            } else if (!potentiallyVisible(*server, area, row)) {
                continue;
            }
        }
        SV_AddSnapshotEntity(server, list);
        // A portal that is itself sent also shows what is visible from origin2. Its generic1 is
        // the range within which the viewer must stand, and 0 means no limit. The comparison is
        // between squares, which saves a root.
        if ((entity->r.serverFlags & SVF_PORTAL) != 0) {
            const float range = static_cast<float>(entity->s.generic1);
            const float3_t portal{{entity->s.origin[0], entity->s.origin[1], entity->s.origin[2]}};
            if (entity->s.generic1 == 0 || Vec3_LengthSquared(origin - portal) <= range * range) {
                const float3_t view{{entity->s.origin2[0], entity->s.origin2[1], entity->s.origin2[2]}};
                SV_GatherVisibleEntities(view, frame, list, depth + 1);
            }
        }
    }
}

// The order of a snapshot's entity numbers.
bool SV_QsortEntityStates(std::int32_t a, std::int32_t b) {
    return a < b;
}
} // namespace

// Fills the frame that belongs to the next outgoing message. SV_EmitSnapshot works out the same
// slot from outgoingSequence again, so the sequence must not move between the two calls.
void SV_AssembleClientSnapshot(svClient_t* client) {
    // A new counter value makes all stamps from earlier snapshots stale at once, with no loop to
    // clear them.
    sv.snapshotCounter++;
    svSnapshotFrame_t* frame = &client->frames[client->netchan.outgoingSequence & PACKET_MASK];
    // The slot still holds an older message's frame. It is emptied before the early returns, so a
    // zombie or a client without an entity gets a frame with no entities.
    std::memset(frame->areaMask, 0, sizeof(frame->areaMask));
    frame->areaBytes = 0;
    frame->numEntities = 0;
    frame->firstEntity = svs.nextSnapshotEntities;
    if (client->gentity == nullptr || client->state == CS_ZOMBIE) {
        return;
    }
    const plstate_t* ps = SV_PlayerStateOfClient(SV_ClientNumber(client));
    if (ps == nullptr) {
        return;
    }
    frame->ps = *ps;
    // The number comes from the game module and is about to index svEntities, so it is checked
    // first.
    if (frame->ps.clientNum < 0 || frame->ps.clientNum >= MAX_GENTITIES) {
        Com_RaiseError(ERRLVL_DROP, "SV_SvEntityForGentity: bad gEnt");
    }
    // Stamping the viewer's own entity keeps it out of the scan; the client learns of itself
    // through the player state.
    sv.svEntities[frame->ps.clientNum].snapshotCounter = sv.snapshotCounter;
    float3_t origin{{frame->ps.origin[0], frame->ps.origin[1], frame->ps.origin[2]}};
    // Visibility is judged from the eyes, not from the origin of the body.
    origin[2] += static_cast<float>(frame->ps.viewheight);
    // Static storage keeps the array off the stack, but its count survives from the last call and
    // has to be reset.
    static snapshotEntityList_t list;
    list.count = 0;
    SV_GatherVisibleEntities(origin, frame, list, 0);
    // The scan gathers in ascending order; only entities seen through a portal can come out of turn.
    if (!std::is_sorted(list.numbers, list.numbers + list.count)) {
        // The merge in SV_WritePacketEntities relies on ascending numbers in both frames.
        std::sort(list.numbers, list.numbers + list.count, SV_QsortEntityStates);
    }
    // One entity twice would go out twice, which no client reads back.
    if (std::adjacent_find(list.numbers, list.numbers + list.count) != list.numbers + list.count) {
        Com_RaiseError(ERRLVL_DROP, "SV_QsortEntityStates: duplicated entity");
    }
    // On the wire a clear bit is one that CM_FillAreaMask had set. The whole array is inverted,
    // although only the first areaBytes bytes are sent.
    for (int i = 0; i < MAX_AREA_MASK_BYTES; ++i) {
        frame->areaMask[i] = static_cast<std::uint8_t>(~frame->areaMask[i]);
    }
    frame->firstEntity = svs.nextSnapshotEntities;
    // The counter runs on without wrapping and only the position wraps. With a ring of 1000 and a
    // counter of 2998, three entities land at 998, 999 and 0 while firstEntity stays 2998, which
    // lets SV_EmitSnapshot tell whether they were overwritten since.
    int position = svs.nextSnapshotEntities % svs.numSnapshotEntities;
    for (int i = 0; i < list.count; ++i) {
        const gameEntityHeader_t* entity = SV_GameEntityByNum(list.numbers[i]);
        svs.snapshotEntities[position] = entity->s;
        position = position + 1 == svs.numSnapshotEntities ? 0 : position + 1;
        // The age test subtracts these counters, so the server stops before the integer can
        // overflow.
        if (++svs.nextSnapshotEntities >= 0x7ffffffe) {
            Com_RaiseError(ERRLVL_FATAL, "svs.nextSnapshotEntities wrapped");
        }
        frame->numEntities++;
    }
}

namespace {
// A frame's entities in the ring, found without a division for each.
class frameEntities_t {
public:
    // A null frame counts as an empty list, so a snapshot without a base needs no special case in
    // the merge.
    explicit frameEntities_t(const svSnapshotFrame_t* frame)
        : start_(frame != nullptr ? frame->firstEntity % svs.numSnapshotEntities : 0),
          count_(frame != nullptr ? frame->numEntities : 0) {}

    int count() const { return count_; }
    // One subtraction is enough because start_ is already inside the ring and a frame must not
    // hold more entities than the ring has places. With a ring of 1000, start 998 and index 3 give
    // 1001, which is place 1.
    const entstate_t* operator[](int index) const {
        const int position = start_ + index;
        return &svs.snapshotEntities[position < svs.numSnapshotEntities ? position
                                                                        : position - svs.numSnapshotEntities];
    }

private:
    int start_;
    int count_;
};

// Walks both sorted lists in step. With 3, 5, 8 in the old frame and 3, 6, 8 in the new one, it
// writes a delta for 3, a removal of 5, 6 from its baseline and a delta for 8, then the end
// marker.
void SV_WritePacketEntities(const svSnapshotFrame_t* from, const svSnapshotFrame_t* to, bitmsg_t* msg) {
    const frameEntities_t oldEntities(from);
    const frameEntities_t newEntities(to);
    int oldIndex = 0;
    int newIndex = 0;
    while (oldIndex < oldEntities.count() || newIndex < newEntities.count()) {
        const entstate_t* newState = newIndex < newEntities.count() ? newEntities[newIndex] : nullptr;
        const entstate_t* oldState = oldIndex < oldEntities.count() ? oldEntities[oldIndex] : nullptr;
        const int newNumber = newState != nullptr ? newState->number : USED_UP;
        const int oldNumber = oldState != nullptr ? oldState->number : USED_UP;
        if (newNumber == oldNumber) {
            MSG_WriteDeltaEntity(msg, oldState, newState, false);
            ++oldIndex;
            ++newIndex;
        } else if (newNumber < oldNumber) {
            // The entity is not in the base frame, so its baseline serves as the state to code
            // against.
            MSG_WriteDeltaEntity(msg, &sv.svEntities[newNumber].baseline, newState, true);
            ++newIndex;
        } else {
            // Only the old frame has this entity; a null new state stands for its removal.
            MSG_WriteDeltaEntity(msg, oldState, nullptr, true);
            ++oldIndex;
        }
    }
    MSG_WriteBits(msg, END_OF_ENTITIES, ENTITY_NUMBER_BITS);
}

void SV_EmitSnapshot(svClient_t* client, bitmsg_t* msg) {
    const svSnapshotFrame_t* frame = &client->frames[client->netchan.outgoingSequence & PACKET_MASK];
    const svSnapshotFrame_t* oldFrame = nullptr;
    int distance = 0;
    // Only an active client that has acknowledged a message gets a delta. With outgoing sequence
    // 120 and deltaMessage 117 the distance is 3, which names the base frame to the client.
    if (client->deltaMessage > 0 && client->state == CS_ACTIVE) {
        distance = client->netchan.outgoingSequence - client->deltaMessage;
        if (distance >= MAX_DELTA_DISTANCE || distance <= 0) {
            Com_DevPrint("%s: Delta request from out of date packet.\n", client->name);
            distance = 0;
        } else {
            oldFrame = &client->frames[client->deltaMessage & PACKET_MASK];
            // The base frame's entities must still be in the ring, which by now also holds the new
            // frame's. With a ring of 1000 and a counter of 5000, a frame that starts at 4000 or
            // earlier is refused.
            if (svs.nextSnapshotEntities - svs.numSnapshotEntities >= oldFrame->firstEntity) {
                Com_DevPrint("%s: Delta request from out of date entities.\n", client->name);
                oldFrame = nullptr;
                distance = 0;
            }
        }
    }
    MSG_PutByte(msg, svc_snapshot);
    MSG_PutLong(msg, sv.time + client->mapTimeOffset);
    // Zero tells the client that the snapshot has no base, and must go with a null oldFrame below.
    MSG_PutByte(msg, distance);
    int flags = svs.snapFlagServerBit;
    if (client->rateDelayed != 0) {
        flags |= SNAPF_RATE_DELAYED;
    }
    if (client->state != CS_ACTIVE) {
        flags |= SNAPF_NOT_ACTIVE;
    }
    MSG_PutByte(msg, flags);
    MSG_PutByte(msg, frame->areaBytes);
    MSG_PutBlock(msg, frame->areaMask, frame->areaBytes);
    MSG_WritePlayerStateDelta(msg, oldFrame != nullptr ? &oldFrame->ps : nullptr, &frame->ps);
    SV_WritePacketEntities(oldFrame, frame, msg);
    for (int i = 0; i < svVars.padPackets->integer && i < 64; ++i) {
        MSG_PutByte(msg, svc_nop);
    }
}

bool rateFree(const svClient_t* client) {
    const peeraddr_t& address = client->netchan.remoteAddress;
    return address.type == ADR_LOOPBACK || (svVars.lanForceRate->integer != 0 && Sys_AddressOnLAN(address) != 0);
}
} // namespace

std::int32_t SV_EffectiveRate(const svClient_t* client) {
    std::int32_t rate = client->rate;
    if (svVars.maxRate->integer != 0) {
        if (svVars.maxRate->integer < 1000) {
            Cvar_Assign("sv_maxRate", "1000");
        }
        rate = std::min(rate, svVars.maxRate->integer);
    }
    return rate;
}

// Milliseconds that a message takes up at the client's rate. At rate 25000 and timescale 1, 1000
// bytes cost (1000 + 48) * 1000 / 25000 = 41. The divisor is at least 1, so a rate or timescale of
// zero cannot divide by zero.
std::int32_t SV_RateDelay(const svClient_t* client, int messageSize) {
    const std::int32_t rate = SV_EffectiveRate(client);
    const std::int32_t scaled =
        std::max<std::int32_t>(1, static_cast<std::int32_t>(static_cast<float>(rate) * timescale()));
    return (std::min(messageSize, RATE_MESSAGE_CAP) + RATE_OVERHEAD_BYTES) * 1000 / scaled;
}

void SV_FinishClientMessage(bitmsg_t* msg, svClient_t* client) {
    // Fragments of an earlier message go out first, and the frame slot is looked up only after
    // that.
    while (client->state != CS_FREE && client->netchan.unsentFragments != 0) {
        Com_Print("[OKT]SV_SendClientGameState() [1] for %s, writing out old fragments\n", client->name);
        Netchan_SendFragment(&client->netchan);
    }
    svSnapshotFrame_t* frame = &client->frames[client->netchan.outgoingSequence & PACKET_MASK];
    // Recorded before the transmit, while outgoingSequence still names this message. An ackedTime
    // of -1 means not yet acknowledged.
    frame->messageSize = msg->curSize;
    frame->sentTime = svs.time;
    frame->ackedTime = -1;
    SV_TransmitToClient(client, msg);
    if (rateFree(client)) {
        // A due time in the past makes the client due again at the next pass.
        client->nextSnapshotTime = svs.time - 1;
        return;
    }
    std::int32_t delay = SV_RateDelay(client, msg->curSize);
    // The longer of the two waits counts. With snapshotMsec 50, a delay of 41 becomes 50, while a
    // delay of 62 stands and sets the flag that the next SV_EmitSnapshot reports to the client.
    if (delay < client->snapshotMsec) {
        client->rateDelayed = 0;
        delay = client->snapshotMsec;
    } else {
        client->rateDelayed = 1;
    }
    client->nextSnapshotTime = static_cast<std::int32_t>(static_cast<float>(delay) * timescale() + svs.time);
    // A client that is neither active nor downloading needs little, so it hears from the server at
    // most about once a second. A download keeps the faster pace.
    if (client->state != CS_ACTIVE && client->downloadName[0] == '\0') {
        const std::int32_t slowest = static_cast<std::int32_t>(svs.time + 1000 * timescale());
        client->nextSnapshotTime = std::max(client->nextSnapshotTime, slowest);
    }
}

void SV_SendSnapshotMessage(svClient_t* client) {
    SV_AssembleClientSnapshot(client);
    // A bot has no connection to write to, but its frame has been built by now.
    if (client->gentity != nullptr && (client->gentity->r.serverFlags & SVF_BOT) != 0) {
        return;
    }
    static std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    // An oversized message then sets the overflowed flag, which is handled below, instead of
    // raising an error while writing.
    msg.allowOverflow = 1;
    MSG_PutLong(&msg, client->lastClientCommand);
    SV_WritePendingCommands(client, &msg);
    SV_EmitSnapshot(client, &msg);
    SV_WriteDownloadBlocks(client, &msg);
    if (msg.overflowed != 0) {
        Com_Print("WARNING: msg overflowed for %s\n", client->name);
        // The client reads the acknowledgement word before anything else, so it stays.
        MSG_Empty(&msg);
        MSG_PutLong(&msg, client->lastClientCommand);
    }
    SV_FinishClientMessage(&msg, client);
}

void SV_DeliverSnapshots() {
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t* client = &svs.clients[i];
        if (client->state == CS_FREE || svs.time < client->nextSnapshotTime) {
            continue;
        }
        // No new snapshot starts while fragments wait. One fragment goes out per turn, and the
        // next turn is timed by the bytes still unsent, counted before this fragment leaves.
        if (client->netchan.unsentFragments != 0) {
            client->nextSnapshotTime =
                svs.time + SV_RateDelay(client, client->netchan.unsentLength - client->netchan.unsentFragmentStart);
            Netchan_SendFragment(&client->netchan);
            continue;
        }
        SV_SendSnapshotMessage(client);
    }
}
