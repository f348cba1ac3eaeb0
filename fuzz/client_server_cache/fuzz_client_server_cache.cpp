// Any bytes as the server-list cache: loading must give counts within the lists and entries whose texts end
// inside their fields, or empty lists; then the lists are pinged and saved again.
#include "../core_support/scratch_core.h"
#include "client/client.h"
#include "client/server_browser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Terminated(const char* text, std::size_t size) {
    return std::memchr(text, '\0', size) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& root = fuzzsupport::startScratchCore("0");
    fuzzsupport::quietErrors();
    // Short inputs are spread over a file of the right length, so that the checks behind the size word run.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size >= 12 && size < 400396) {
        bytes.resize(400396, '\0');
    }
    if (std::FILE* file = std::fopen((root + "/servercache.dat").c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    CL_LoadServerCache();
    if (browser.numGlobalServers < 0 || browser.numGlobalServers > MAX_GLOBAL_SERVERS ||
        browser.numFavoriteServers < 0 || browser.numFavoriteServers > MAX_OTHER_SERVERS) {
        std::abort();
    }
    for (int i = 0; i < browser.numGlobalServers; ++i) {
        if (!Terminated(browser.globalServers[i].hostName, 32) || !Terminated(browser.globalServers[i].gameType, 32)) {
            std::abort();
        }
    }
    CL_UpdateVisiblePings(1);
    CL_UpdateVisiblePings(2);
    CL_SaveServerCache();
    return 0;
}
