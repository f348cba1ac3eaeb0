// A server on the sample map with the sample game module, and a client that speaks to it over the loopback
// queues the way a real client does: connectionless words, then a channel with scrambled messages.
#pragma once

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"
#include "core/net/netchan.h"
#include "core/strings/strings.h"
#include "core/vm/vm.h"
#include "server/sv_local.h"
#include "support/core_environment.h"
#include "support/server_delivery.h"
#include "support/table_guard.h"

#include "arena_map.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline std::filesystem::path sampleGameFolder() {
    const char* binary = std::getenv("VV_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : ".") / "sample" / "base";
}

// A pack (a zip archive) with these members, each deflated.
inline void writePack(const std::filesystem::path& pack,
                      const std::vector<std::pair<std::string, std::string>>& members) {
    zipFile zip = zipOpen64(pack.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : members) {
        zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// What one server message held, as far as the tests look.
struct serverMessage_t {
    std::int32_t reliableAcknowledge = 0;
    std::vector<std::pair<std::int32_t, std::string>> commands;
    bool gamestate = false;
    std::vector<std::pair<int, std::string>> configstrings;
    std::int32_t clientNum = -1;
    std::int32_t checksumFeed = 0;
    bool snapshot = false;
    std::int32_t snapshotTime = 0;
    plstate_t ps{};
    std::vector<int> entities; // entity numbers of the snapshot, ascending
    // Download blocks: number, the file's size (block 0 only, else -2), data (a refusal leaves size -1).
    struct downloadBlock_t {
        int number = 0;
        std::int32_t size = -2;
        std::vector<std::uint8_t> data;
        std::string refusal;
    };
    std::vector<downloadBlock_t> downloads;
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.emplace();
        // The map is written here from its description, so every build has it; the module comes built.
        std::filesystem::create_directories(core->gameFolder() / "maps");
        ASSERT_TRUE(MB_WriteBsp(SampleArenaMap(), (core->gameFolder() / "maps/vuruvo_arena.bsp").string()));
        for (const char* file : {"mp/vuruvo_gamex86.dll", "strings/english/mp_svgame.str"}) {
            const std::filesystem::path from = sampleGameFolder() / file;
            ASSERT_TRUE(std::filesystem::exists(from)) << from << " (build the sample_game target)";
            std::filesystem::create_directories((core->gameFolder() / file).parent_path());
            std::filesystem::copy_file(from, core->gameFolder() / file,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        Cvar_Get("dedicated", "1", 0);
        Cvar_Assign("dedicated", "1");
        Cvar_Get("timescale", "1", 0);
        Cvar_Get("vm_game", "0", 0);
        Netchan_Startup(0);
        VM_Startup();
        zoneServices.shutdownGame = SV_UnloadGameModule;
        SV_InitSubsystem();
        Cvar_Assign("sv_pure", "0");
        Cvar_Assign("sv_fps", "20");
        drain(SIDE_CLIENT);
    }

    void TearDown() override {
        if (Cvar_IntegerOf("sv_running") != 0) {
            SV_StopServer("test over");
        }
        drain(SIDE_CLIENT);
        drain(SIDE_SERVER);
        VM_ReleaseAll();
        Z_ReleaseTag(TAG_HUNK_MARK1);
        Z_ReleaseTag(TAG_HUNK_MARK2);
        core.reset();
    }

    void startMap() {
        Cmd_RunLine("map vuruvo_arena");
        ASSERT_EQ(sv.state, SRV_GAME);
    }

    static void drain(netside_t side) {
        peeraddr_t from;
        std::uint8_t buffer[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, buffer, sizeof(buffer));
        while (NET_TakeLoopbackPacket(side, &from, &msg) != 0) {
        }
    }

    // Every connectionless text the server sent to the client side since the last call.
    static std::vector<std::string> takeTexts() {
        std::vector<std::string> texts;
        peeraddr_t from;
        std::uint8_t buffer[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, buffer, sizeof(buffer));
        while (NET_TakeLoopbackPacket(SIDE_CLIENT, &from, &msg) != 0) {
            if (msg.curSize >= 4 && std::memcmp(buffer, "\xff\xff\xff\xff", 4) == 0) {
                texts.emplace_back(reinterpret_cast<const char*>(buffer) + 4,
                                   static_cast<std::size_t>(msg.curSize - 4));
            }
        }
        return texts;
    }

public:
    static peeraddr_t loopback() {
        peeraddr_t address{};
        address.type = ADR_LOOPBACK;
        return address;
    }

    static peeraddr_t remote(std::uint8_t last, int port = 27000) {
        peeraddr_t address{};
        address.type = ADR_IP;
        address.ip[0] = 127;
        address.ip[1] = 0;
        address.ip[2] = 0;
        address.ip[3] = last;
        address.port = NET_PortField(port);
        return address;
    }

    // One connectionless packet to the server from an address.
    static void sendText(const peeraddr_t& from, const std::string& text) {
        std::vector<std::uint8_t> packet{0xff, 0xff, 0xff, 0xff};
        packet.insert(packet.end(), text.begin(), text.end());
        packet.push_back(0);
        testsupport::deliverToServer(from, packet.data(), packet.size());
    }

protected:
    TableGuard tables; // puts back every table the fixture or a test fills
    std::optional<testsupport::CoreEnvironment> core;
};

// The client end: its channel, its reliable command ring and the server commands it holds.
class LoopbackClient {
public:
    // The channel header carries the program's own jxport.
    const int JXPORT = Cvar_IntegerOf("net_jxport");

    // Connects from the loopback address (no challenge needed) and returns whether the server accepted.
    bool connect(const std::string& name) {
        std::string userinfo = "\\name\\" + name + "\\rate\\25000\\snaps\\20\\protocol\\2004\\jxport\\" +
                               std::to_string(JXPORT) + "\\challenge\\0";
        const peeraddr_t from = ServerTest::loopback();
        std::vector<std::uint8_t> packet{0xff, 0xff, 0xff, 0xff};
        const std::string text = "connect \"" + userinfo + "\"";
        packet.insert(packet.end(), text.begin(), text.end());
        packet.push_back(0);
        // The connect's payload after byte 12 travels Huffman-coded; the engine's own sender codes it.
        NET_SendConnectionlessData(SIDE_CLIENT, from, packet.data() + 4, static_cast<int>(packet.size() - 4));
        pump();
        for (const std::string& t : texts) {
            if (t.rfind("connectResponse", 0) == 0) {
                Netchan_Prepare(SIDE_CLIENT, &channel, from, JXPORT);
                return true;
            }
        }
        return false;
    }

    // What the link does to each batch of datagrams in flight (drops, copies, delays); null delivers them all.
    using link_t = std::function<void(std::vector<std::vector<std::uint8_t>>& packets)>;
    link_t toServer;
    link_t toClient;

    // Takes every datagram queued for one side, as the link lets them through.
    static std::vector<std::vector<std::uint8_t>> takeAll(netside_t side, const link_t& link) {
        std::vector<std::vector<std::uint8_t>> packets;
        peeraddr_t from;
        static std::uint8_t buffer[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, buffer, sizeof(buffer));
        while (NET_TakeLoopbackPacket(side, &from, &msg) != 0) {
            packets.emplace_back(buffer, buffer + msg.curSize);
        }
        if (link) {
            link(packets);
        }
        return packets;
    }

    // Moves the server's loopback queue into the server, and the replies into this client.
    void pump() {
        const peeraddr_t from = ServerTest::loopback();
        for (std::vector<std::uint8_t>& packet : takeAll(SIDE_SERVER, toServer)) {
            testsupport::deliverToServer(from, packet.data(), packet.size());
        }
        receive();
    }

    void receive() {
        static std::uint8_t buffer[MAX_MSGLEN];
        bitmsg_t msg;
        for (const std::vector<std::uint8_t>& packet : takeAll(SIDE_CLIENT, toClient)) {
            MSG_SetBuffer(&msg, buffer, sizeof(buffer));
            std::memcpy(buffer, packet.data(), packet.size());
            msg.curSize = static_cast<int>(packet.size());
            if (msg.curSize >= 4 && std::memcmp(buffer, "\xff\xff\xff\xff", 4) == 0) {
                texts.emplace_back(reinterpret_cast<const char*>(buffer) + 4,
                                   static_cast<std::size_t>(msg.curSize - 4));
                continue;
            }
            if (Netchan_AcceptPacket(&channel, &msg) != 0) {
                messages.push_back(parse(&msg));
            }
        }
    }

    // Queues a reliable command for the next message.
    void command(const std::string& text) {
        ++commandSequence;
        ring[commandSequence & 127] = text;
    }

    // Sends one message: acknowledgements, unacknowledged commands, then moves or the end.
    void send(const std::vector<inputcmd_t>& moves, bool delta = false) {
        static std::uint8_t buffer[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, buffer, sizeof(buffer));
        MSG_PutLong(&msg, serverId);
        MSG_PutLong(&msg, channel.incomingSequence);
        MSG_PutLong(&msg, serverCommandSequence);
        for (int i = commandAcknowledge + 1; i <= commandSequence; ++i) {
            MSG_PutByte(&msg, CLOP_COMMAND);
            MSG_PutLong(&msg, i);
            MSG_WriteString(&msg, ring[i & 127].c_str());
        }
        if (moves.empty()) {
            MSG_PutByte(&msg, CLOP_END);
        } else {
            MSG_PutByte(&msg, delta ? CLOP_MOVE : CLOP_MOVE_NODELTA);
            MSG_PutByte(&msg, static_cast<int>(moves.size()));
            std::string held = serverCommands[serverCommandSequence & 127];
            for (char& c : held) {
                c = c == '%' ? '.' : c;
            }
            const std::int32_t key = channel.incomingSequence ^ checksumFeed ^ Com_NameHash(held.c_str(), 32);
            inputcmd_t previous{};
            for (const inputcmd_t& move : moves) {
                MSG_WriteInputCmdDelta(&msg, key, &previous, &move);
                previous = move;
            }
        }
        scrambleOutgoing(&msg);
        Netchan_Transmit(&channel, msg.curSize, msg.data);
        pump();
    }

    seqchannel_t channel{};
    std::int32_t challenge = 0;
    std::int32_t serverId = 0;
    std::int32_t checksumFeed = 0;
    std::int32_t commandSequence = 0;
    std::int32_t commandAcknowledge = 0;
    std::string ring[128];
    std::int32_t serverCommandSequence = 0;
    std::string serverCommands[128];
    std::vector<std::string> texts;
    std::vector<serverMessage_t> messages;
    entstate_t baselines[1024] = {};

private:
    // The client's encoder: from byte 12, keyed by the three leading words.
    void scrambleOutgoing(bitmsg_t* msg) {
        if (msg->curSize <= 12) {
            return;
        }
        const auto keyByte = static_cast<std::uint8_t>(challenge ^ serverId ^ channel.incomingSequence);
        NET_RollingXor(msg->data, 12, msg->curSize, keyByte, serverCommands[serverCommandSequence & 127].c_str());
    }

    serverMessage_t parse(bitmsg_t* msg) {
        // The client's decoder: from the read position + 4, keyed by the packet's first byte and the command
        // of ours that the server says it executed last.
        const std::int32_t readCount = msg->readCount;
        const std::int32_t bit = msg->bit;
        const std::int32_t byteMode = msg->byteMode;
        MSG_UseBitMode(msg);
        const std::int32_t executed = MSG_GetLong(msg);
        msg->readCount = readCount;
        msg->bit = bit;
        msg->byteMode = byteMode;
        const auto keyByte = static_cast<std::uint8_t>(challenge ^ msg->data[0]);
        NET_RollingXor(msg->data, readCount + 4, msg->curSize, keyByte, ring[executed & 127].c_str());

        serverMessage_t out;
        MSG_UseBitMode(msg);
        out.reliableAcknowledge = MSG_GetLong(msg);
        commandAcknowledge = std::max(commandAcknowledge, out.reliableAcknowledge);
        for (;;) {
            const int op = MSG_GetByte(msg);
            if (op == svc_end || op < 0 || MSG_ReadPastEnd(msg)) {
                break;
            }
            if (op == svc_serverCommand) {
                const std::int32_t number = MSG_GetLong(msg);
                const std::string text = MSG_GetString(msg);
                if (number > serverCommandSequence) {
                    serverCommandSequence = number;
                    serverCommands[number & 127] = text;
                    out.commands.emplace_back(number, text);
                    // A restart in place announces its new identifier in the system info.
                    const std::string systeminfo = "cs 1 \"";
                    if (text.rfind(systeminfo, 0) == 0) {
                        serverId = std::atoi(Info_ValueForKey(text.substr(systeminfo.size()).c_str(), "sv_serverid"));
                    }
                }
            } else if (op == svc_gamestate) {
                out.gamestate = true;
                MSG_GetLong(msg);
                for (;;) {
                    const int inner = MSG_GetByte(msg);
                    if (inner == svc_configstring) {
                        const int index = MSG_GetShort(msg);
                        out.configstrings.emplace_back(index, MSG_GetLargeString(msg));
                    } else if (inner == svc_baseline) {
                        const int number = MSG_GetBits(msg, 10);
                        entstate_t zero{};
                        MSG_GetDeltaEntity(msg, &zero, &baselines[number & 1023], number);
                    } else {
                        break;
                    }
                }
                out.clientNum = MSG_GetLong(msg);
                out.checksumFeed = checksumFeed = MSG_GetLong(msg);
                MSG_GetShort(msg);
                MSG_GetLong(msg);
                for (const auto& [index, text] : out.configstrings) {
                    if (index == CSI_SYSTEMINFO) {
                        serverId = std::atoi(Info_ValueForKey(text.c_str(), "sv_serverid"));
                    }
                }
            } else if (op == svc_snapshot) {
                out.snapshot = true;
                out.snapshotTime = MSG_GetLong(msg);
                const int distance = MSG_GetByte(msg);
                MSG_GetByte(msg);
                const int areaBytes = MSG_GetByte(msg);
                std::uint8_t mask[32];
                MSG_GetBlock(msg, mask, std::min(areaBytes, 32));
                // The tests ask for full snapshots, so the player state goes against nothing.
                EXPECT_EQ(distance, 0);
                MSG_GetPlayerStateDelta(msg, nullptr, &out.ps);
                // A full snapshot codes every entity against its baseline.
                for (;;) {
                    const int number = MSG_GetBits(msg, 10);
                    if (number == 1023 || MSG_ReadPastEnd(msg)) {
                        break;
                    }
                    entstate_t entity{};
                    MSG_GetDeltaEntity(msg, &baselines[number], &entity, number);
                    out.entities.push_back(number);
                }
            } else if (op == svc_download) {
                serverMessage_t::downloadBlock_t block;
                block.number = MSG_GetShort(msg);
                if (block.number == 0) {
                    block.size = MSG_GetLong(msg);
                    if (block.size == -1) {
                        block.refusal = MSG_GetString(msg);
                        out.downloads.push_back(block);
                        continue;
                    }
                }
                const int length = MSG_GetShort(msg);
                block.data.resize(static_cast<std::size_t>(std::max(length, 0)));
                MSG_GetBlock(msg, block.data.data(), static_cast<int>(block.data.size()));
                out.downloads.push_back(std::move(block));
            } else if (op == svc_nop) {
                continue;
            } else {
                break;
            }
        }
        return out;
    }
};
