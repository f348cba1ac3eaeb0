// The system's random source on the POSIX host: the kernel's generator, which needs no seed from us.
#include "platform/sys.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

void Sys_RandomBytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            std::abort(); // a host without a random source cannot hand out secrets
        }
        done += static_cast<std::size_t>(got);
    }
}
