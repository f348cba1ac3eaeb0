// The variable, argument and file calls that every module makes with the same arguments under numbers of its
// own: one implementation, so that the game, the client game and the menus read them alike.
#pragma once

#include "core/vm/vm_args.h"

#include <cstdint>

enum class vmServiceCall_t {
    CvarRegister, // p1 module variable record or null, p2 name, p3 default, i4 flags
    CvarUpdate,   // p1 module variable record (null: nothing)
    CvarText,     // p1 name, p2 buffer, i3 size
    Arg,          // i1 index, p2 buffer, i3 size
    FileOpen,     // p1 name, p2 handle out, i3 mode -> length
    FileRead,     // p1 buffer, i2 length, i3 handle
    FileWrite,    // p1 buffer, i2 length, i3 handle
    FileClose,    // i1 handle
    FileList,     // p1 folder, p2 extension, p3 buffer, i4 size -> count
};

// Serves one of the calls above for the active module; its result (0 where the call gives none).
std::intptr_t VM_ServiceCall(const vmArgs_t& args, vmServiceCall_t call);
