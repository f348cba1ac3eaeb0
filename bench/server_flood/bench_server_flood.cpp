// A flood of "getstatus", "getinfo" and "getchallenge" from many addresses, received on the server's own
// socket and handled as the event loop hands packets over, against the yardstick of a bare UDP echo on the
// same loopback. Both sides take the same bursts from the same senders; only the receiving loop is timed.
//
// The senders bind distinct loopback addresses (127.0.x.y), because the server keys its request buckets on
// the address without its port: this way every sender fills a bucket of its own, as a real flood would.
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/net/bitmsg.h"
#include "core/net/netchan.h"
#include "core/vm/vm.h"
#include "platform/net_sys.h"
#include "server/server.h"
#include "server/sv_local.h"
#include "support/core_environment.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {
constexpr int SENDERS = 1024;
constexpr int BURST = 64; // datagrams per timed drain; well under the socket's receive buffer
constexpr std::array<std::string_view, 3> REQUESTS = {
    "\xff\xff\xff\xffgetstatus 1234",
    "\xff\xff\xff\xffgetinfo xxx",
    "\xff\xff\xff\xffgetchallenge",
};

sockaddr_in loopbackAddress(std::uint8_t b, std::uint8_t c, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl((127u << 24) | (static_cast<std::uint32_t>(b) << 8) | c);
    address.sin_port = htons(port);
    return address;
}

// A non-blocking UDP socket bound to `address`.
int openBound(sockaddr_in address) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot open a loopback socket");
    }
    return fd;
}

std::uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// The flooding side: one socket per source address, taken in turn, each request word in turn.
struct flood_t {
    std::vector<int> senders;
    int next = 0;
    int word = 0;
    std::int64_t answers = 0; // datagrams that came back, so a figure shows how much of the flood was refused

    flood_t() {
        for (int i = 0; i < SENDERS; ++i) {
            senders.push_back(openBound(
                loopbackAddress(static_cast<std::uint8_t>(1 + i / 250), static_cast<std::uint8_t>(1 + i % 250), 0)));
        }
    }
    ~flood_t() {
        for (const int fd : senders) {
            close(fd);
        }
    }
    flood_t(const flood_t&) = delete;
    flood_t& operator=(const flood_t&) = delete;

    // One burst at the receiver's port, then the timed drain, then the answers thrown away untimed.
    void round(benchmark::State& state, std::uint16_t port, const std::function<void(int)>& drain) {
        const sockaddr_in to = loopbackAddress(0, 1, port);
        const int first = next;
        for (int i = 0; i < BURST; ++i) {
            const std::string_view request = REQUESTS[static_cast<std::size_t>(word)];
            word = (word + 1) % static_cast<int>(REQUESTS.size());
            sendto(senders[static_cast<std::size_t>(next)], request.data(), request.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof(to));
            next = (next + 1) % SENDERS;
        }
        const auto start = std::chrono::steady_clock::now();
        drain(BURST);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        char answer[2048];
        for (int i = 0; i < BURST; ++i) {
            while (recv(senders[static_cast<std::size_t>((first + i) % SENDERS)], answer, sizeof(answer), 0) >= 0) {
                ++answers;
            }
        }
    }
};

// A dedicated server on the sample map, listening on 127.0.0.1.
struct floodServer_t {
    std::optional<testsupport::CoreEnvironment> core;

    floodServer_t() {
        core.emplace();
        for (const char* file : {"maps/vuruvo_arena.bsp", "mp/vuruvo_gamex86.dll"}) {
            std::filesystem::create_directories((core->gameFolder() / file).parent_path());
            std::filesystem::copy_file(std::filesystem::path(VV_SAMPLE_BASE) / file, core->gameFolder() / file,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        Cvar_Get("dedicated", "1", 0);
        Cvar_Get("timescale", "1", 0);
        Cvar_Get("vm_game", "0", 0);
        Cvar_Get("net_ip", "localhost", CVAR_APPLY_ON_RESTART);
        Cvar_Assign("net_ip", "127.0.0.1");
        Cvar_Get("net_port", "20100", CVAR_APPLY_ON_RESTART);
        Cvar_Assign("net_port", "27960");
        Cvar_Get("net_noipx", "1", CVAR_APPLY_ON_RESTART);
        Cvar_Assign("net_noipx", "1");
        Netchan_Startup(0);
        VM_Startup();
        SV_InitSubsystem();
        Cvar_Assign("sv_pure", "0");
        Cmd_RunLine("map vuruvo_arena");
        NET_StartWinsock();
        if (sv.state != SRV_GAME || Cvar_IntegerOf("net_port") == 0) {
            throw std::runtime_error("the server did not start");
        }
    }

    ~floodServer_t() {
        SV_StopServer("bench over");
        NET_Shutdown();
        VM_ReleaseAll();
        Z_ReleaseTag(TAG_HUNK_MARK1);
        Z_ReleaseTag(TAG_HUNK_MARK2);
    }
    floodServer_t(const floodServer_t&) = delete;
    floodServer_t& operator=(const floodServer_t&) = delete;

    static std::uint16_t port() { return static_cast<std::uint16_t>(Cvar_IntegerOf("net_port")); }

    // Takes `count` datagrams off the socket and hands each to the server as the event loop does.
    static void handle(int count) {
        static std::uint8_t buffer[MAX_MSGLEN];
        while (count > 0) {
            bitmsg_t msg;
            MSG_SetBuffer(&msg, buffer, sizeof(buffer));
            peeraddr_t from;
            if (NET_GetPacket(&from, &msg) != 0) {
                // The payload behind any relay header, at the start of the buffer it is read in.
                const std::int32_t length = msg.curSize - msg.readCount;
                std::memmove(buffer, buffer + msg.readCount, static_cast<std::size_t>(length));
                MSG_SetBuffer(&msg, buffer, sizeof(buffer));
                msg.curSize = length;
                SV_PacketEvent(from, &msg);
                --count;
            }
        }
    }
};

void BM_ServerRequestFlood(benchmark::State& state) {
    floodServer_t server;
    flood_t flood;
    for (auto _ : state) {
        flood.round(state, floodServer_t::port(), floodServer_t::handle);
    }
    state.SetItemsProcessed(state.iterations() * BURST);
    state.counters["answered"] = static_cast<double>(flood.answers) / static_cast<double>(state.iterations() * BURST);
    state.SetLabel("yardstick=BM_BareUdpEcho/manual_time goal=2");
}

// recvfrom and sendto back, nothing else.
void BM_BareUdpEcho(benchmark::State& state) {
    const int echo = openBound(loopbackAddress(0, 1, 0));
    flood_t flood;
    for (auto _ : state) {
        flood.round(state, boundPort(echo), [echo](int count) {
            char packet[MAX_MSGLEN];
            while (count > 0) {
                sockaddr_in from{};
                socklen_t length = sizeof(from);
                const ssize_t size =
                    recvfrom(echo, packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (size >= 0) {
                    sendto(echo, packet, static_cast<std::size_t>(size), 0, reinterpret_cast<const sockaddr*>(&from),
                           length);
                    --count;
                }
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * BURST);
    state.counters["answered"] = static_cast<double>(flood.answers) / static_cast<double>(state.iterations() * BURST);
    close(echo);
}
} // namespace

BENCHMARK(BM_BareUdpEcho)->UseManualTime();
BENCHMARK(BM_ServerRequestFlood)->UseManualTime();
BENCHMARK_MAIN();
