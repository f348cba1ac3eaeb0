// Errors never unwind through foreign frames. Generated code and other compilers' libraries carry no unwind
// tables, so an error raised in an engine service that such code called is caught where the service
// starts, carried past the foreign frames with longjmp and rethrown at the engine's call site. Every call
// into a game module or the renderer enters through VM_ForeignCall, and every service they call back runs
// through VM_ServiceCall. Frames between the two must hold nothing with a destructor.
#pragma once

#include <cstdint>
#include <utility>

// Runs call(context) as a call into foreign code and rethrows here what a service under it raised.
std::intptr_t VM_GuardForeignCall(std::intptr_t (*call)(void* context), void* context);
// Runs service(context) for foreign code: an exception leaves through the innermost foreign call site, or
// straight away when there is none.
std::intptr_t VM_GuardService(std::intptr_t (*service)(void* context), void* context);
// Foreign calls now open on the host stack.
int VM_ForeignCallDepth();

template <class F>
std::intptr_t VM_ForeignCall(F&& call) {
    return VM_GuardForeignCall([](void* context) -> std::intptr_t { return (*static_cast<F*>(context))(); },
                               const_cast<void*>(static_cast<const void*>(&call)));
}

template <class F>
std::intptr_t VM_ServiceCall(F&& service) {
    return VM_GuardService([](void* context) -> std::intptr_t { return (*static_cast<F*>(context))(); },
                           const_cast<void*>(static_cast<const void*>(&service)));
}
