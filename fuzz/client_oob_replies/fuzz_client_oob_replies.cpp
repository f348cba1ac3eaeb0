// Any bytes after the connectionless marker, from the master server's address: every reply the client
// takes without a connection must keep the server lists and slots within their bounds.
#include "../core_support/scratch_core.h"
#include "client/client.h"
#include "client/client_main.h"
#include "client/server_browser.h"
#include "core/common/common.h"
#include "core/net/bitmsg.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::startScratchCore("0");
    fuzzsupport::quietErrors();
    if (size + 4 > MAX_MSGLEN) {
        return 0;
    }
    static std::uint8_t buffer[MAX_MSGLEN];
    std::memset(buffer, 0xff, 4);
    std::memcpy(buffer + 4, data, size);
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    msg.curSize = static_cast<int>(size + 4);

    peeraddr_t from{};
    from.type = ADR_IP;
    from.ip[0] = 127;
    from.ip[3] = 1;
    from.port = 0x1234;
    browser.masterAddress = from;
    browser.updateServer = from;
    browser.pingUpdateSource = size > 0 ? data[0] % 3 : 0;
    browser.numGlobalServers = size > 1 && (data[1] & 1) != 0 ? -1 : browser.numGlobalServers;
    cls.state = CP_DISCONNECTED;
    try {
        CL_HandleOutOfBand(from, &msg);
    } catch (const ErrorUnwind&) {
    }
    if (browser.numGlobalServers > MAX_GLOBAL_SERVERS || browser.numLocalServers > MAX_OTHER_SERVERS ||
        browser.numGlobalServerAddresses > MAX_GLOBAL_SERVERS || browser.numGlobalServers < -1) {
        std::abort();
    }
    return 0;
}
