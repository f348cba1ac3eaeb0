// A native game module for the library loader's tests: dllEntry keeps the engine's entry, and vmMain
// answers through it, so a test sees both calls arrive.
#include <cstdint>

namespace {
using systemCall_t = std::intptr_t (*)(std::intptr_t number, ...);
systemCall_t engine = nullptr;
} // namespace

extern "C" {
#if defined(VV_MODULE_HAS_DLLENTRY)
__attribute__((visibility("default"))) void dllEntry(systemCall_t systemCall) {
    engine = systemCall;
}
#endif
#if defined(VV_MODULE_HAS_VMMAIN)
__attribute__((visibility("default"))) std::intptr_t vmMain(std::intptr_t command, ...) {
    return engine ? engine(command) + 1 : -1;
}
#endif
}
