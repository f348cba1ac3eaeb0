// Model-instance handles: how the client game and the user interface name the skeletal-model system's
// instances. The renderer issues them and every model call hands them back to it unchanged: in the 32-bit
// program a handle is the address of the renderer's instance record, at 64 bits a 32-bit token that the
// renderer resolves. A bytecode module is untrusted, so it may pass only handles that the renderer issued to it;
// any other gives the call's neutral result. A native module shares the engine's trust and is not checked.
#pragma once

#include "core/vm/vm_args.h"

#include <cstdint>

// Where a model call carries its handle.
enum class modelHandleAt_t {
    None,         // the call names no instance
    Argument1,    // argument 1 is the handle
    Cell1,        // argument 1 is the address of a cell holding the handle
    Cell2,        // argument 2 is the address of a cell holding the handle
    NewInstance1, // argument 1 is a cell the renderer fills with a new handle (0) or extends (a handle)
};

// One model call of the active module: its handle checked before the call and what the renderer left in a
// cell noted after it.
class CModelHandleCall {
public:
    CModelHandleCall(const vmArgs_t& args, modelHandleAt_t at);
    // False when a bytecode module passes a handle that the renderer did not issue to it (or no cell).
    bool Allowed() const { return allowed_; }
    // After the renderer returned: a handle it put in the cell is issued; one it took out no longer is.
    void Settle();

private:
    const vm_t* module_ = nullptr; // null for a native module, which is not checked
    std::int32_t* cell_ = nullptr;
    std::int32_t before_ = 0;
    bool allowed_ = true;
};

// Runs a model call through entry when the handle passes, noting what the renderer left in a cell; otherwise
// the neutral result 0, without reaching the renderer.
std::intptr_t CL_CheckedModelCall(const vmArgs_t& args, modelHandleAt_t at, std::intptr_t (*entry)(const vmArgs_t&));
// True when the active module may name the instance handle: a native module always, a bytecode module only
// for a handle the renderer issued to it.
bool CL_ModelHandleIssued(std::int32_t handle);
// Forgets the handles of one module (it stops) or, with null, of every module (the renderer goes away).
void CL_ForgetModelHandles(const vm_t* module);
