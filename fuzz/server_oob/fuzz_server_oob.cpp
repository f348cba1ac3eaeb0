// Out-of-band texts from the network: every word the server answers, and any other, with any arguments.
#include "../server_support/fuzz_server.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::ensureMap();
    std::vector<std::uint8_t> packet{0xff, 0xff, 0xff, 0xff};
    packet.insert(packet.end(), data, data + size);
    peeraddr_t from{};
    from.type = ADR_LOOPBACK;
    try {
        fuzzsupport::sendFrom(from, packet.data(), packet.size());
    } catch (...) {
        // A drop error is an orderly answer; the next input finds the map again.
    }
    return 0;
}
