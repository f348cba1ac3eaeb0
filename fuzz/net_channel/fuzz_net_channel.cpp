// Feeds hostile packets to both kinds of channel.
#include "../net_support/quiet_errors.h"
#include "core/net/bitmsg.h"
#include "core/net/netchan.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The two channels are allocated once and prepared again for every input. Within an input they
// take the same packets in order, so a later packet meets whatever state the earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::quietErrors();
    static std::unique_ptr<seqchannel_t> channels[2] = {std::make_unique<seqchannel_t>(),
                                                        std::make_unique<seqchannel_t>()};
    peeraddr_t from{};
    from.type = ADR_LOOPBACK;
    Netchan_Prepare(SIDE_CLIENT, channels[0].get(), from, 1);
    Netchan_Prepare(SIDE_SERVER, channels[1].get(), from, 1);
    // The input is a series of packets, each after a 2-byte length.
    std::vector<std::uint8_t> buffer(MAX_MSGLEN);
    std::size_t at = 0;
    while (at + 2 <= size) {
        // The low byte comes first, and the length is cut to the bytes left: 05 01 asks for 261,
        // but with 40 left the packet is 40 bytes.
        const std::size_t length = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        at += 2;
        for (auto& channel : channels) {
            bitmsg_t msg;
            MSG_SetRawBuffer(&msg, buffer.data(), MAX_MSGLEN);
            // Copied anew for each channel, because both share this buffer and the second must
            // start from the packet's own bytes.
            std::memcpy(buffer.data(), data + at, length);
            msg.curSize = static_cast<int>(length);
            if (Netchan_AcceptPacket(channel.get(), &msg) &&
                (msg.curSize > MAX_MSGLEN || msg.readCount > msg.curSize)) {
                __builtin_trap();
            }
        }
        at += length;
    }
    return 0;
}
