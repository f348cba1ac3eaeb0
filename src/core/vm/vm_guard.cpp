// The landing sites of foreign calls: a stack of jmp_bufs on the host stack, innermost first.
#include "core/vm/vm_guard.h"

#include <csetjmp>
#include <exception>

namespace {
struct foreignLanding_t {
    std::jmp_buf landing;
    std::exception_ptr error; // what a service caught, rethrown at the landing
    foreignLanding_t* outer;
};

struct guardState_t {
    foreignLanding_t* innermost;
    int depth;
};
guardState_t guard;

// Kept apart so that the exception object is gone before the caller jumps.
[[gnu::noinline]] bool runCatching(std::intptr_t (*service)(void*), void* context, std::intptr_t* result,
                                   foreignLanding_t* site) {
    try {
        *result = service(context);
        return true;
    } catch (...) {
        site->error = std::current_exception();
        return false;
    }
}
} // namespace

std::intptr_t VM_GuardForeignCall(std::intptr_t (*call)(void*), void* context) {
    foreignLanding_t site;
    site.outer = guard.innermost;
    guard.innermost = &site;
    ++guard.depth;
    if (setjmp(site.landing) == 0) {
        std::intptr_t result = 0;
        try {
            result = call(context);
        } catch (...) {
            // Raised by engine code directly under this site (the interpreter): it unwinds as usual.
            guard.innermost = site.outer;
            --guard.depth;
            throw;
        }
        guard.innermost = site.outer;
        --guard.depth;
        return result;
    }
    // guard.innermost still names this site: services never pop it.
    foreignLanding_t* landed = guard.innermost;
    guard.innermost = landed->outer;
    --guard.depth;
    std::exception_ptr error = std::move(landed->error);
    std::rethrow_exception(error);
}

std::intptr_t VM_GuardService(std::intptr_t (*service)(void*), void* context) {
    foreignLanding_t* site = guard.innermost;
    if (site == nullptr) {
        return service(context);
    }
    std::intptr_t result = 0;
    if (!runCatching(service, context, &result, site)) {
        std::longjmp(site->landing, 1);
    }
    return result;
}

int VM_ForeignCallDepth() {
    return guard.depth;
}
