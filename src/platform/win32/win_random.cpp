// The system's random source on Windows: the advapi32 generator, which needs no seed from us.
#include "platform/sys.h"

#include <windows.h>

#include <ntsecapi.h>

#include <algorithm>
#include <cstdlib>

void Sys_RandomBytes(std::span<std::uint8_t> out) {
    // The call takes at most a ULONG at a time.
    constexpr std::size_t CHUNK = 1u << 16;
    for (std::size_t done = 0; done < out.size(); done += CHUNK) {
        const std::size_t length = std::min(CHUNK, out.size() - done);
        if (RtlGenRandom(out.data() + done, static_cast<ULONG>(length)) == FALSE) {
            std::abort(); // a host without a random source cannot hand out secrets
        }
    }
}
