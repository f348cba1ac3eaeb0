// The client's state records and the small operations every part of the client shares.
#include "client/client.h"
#include "client/client_active.h"

#include "core/common/common.h"
#include "core/strings/strings.h"
#include "core/vm/vm.h"

// Holds the client's shared records and flags, zeroed at start, with two helpers for sending
// commands. Reliable commands wait in a ring inside clConn, between reliableAcknowledge and
// reliableSequence.
clientStatic_t cls = {};
clientConnection_t clConn = {};
clientActive_t cl = {};
std::int32_t serverPure = 0;
std::int32_t serverVmGame = 0;
std::int32_t serverVmCgame = 0;
std::int32_t serverVmUi = 0;
std::int32_t serverCheats = 0;

void CL_AddReliableCommand(const char* text) {
    // Tested before the sequence moves, because one more command would overwrite a slot not yet
    // acknowledged.
    if (clConn.reliableSequence - clConn.reliableAcknowledge >= MAX_RELIABLE_COMMANDS) {
        Com_RaiseError(ERRLVL_DROP, "Client command overflow");
    }
    ++clConn.reliableSequence;
    // The mask replaces a remainder, which needs MAX_RELIABLE_COMMANDS to be a power of two.
    char* slot = clConn.reliableCommands[clConn.reliableSequence & (MAX_RELIABLE_COMMANDS - 1)];
    Jx_strncpyz(slot, text, MAX_RELIABLE_COMMAND_TEXT);
}

void CL_SendModuleCommand(vm_t* vm, std::int32_t command, std::int32_t a, std::int32_t b) {
    if (vm != nullptr) {
        VM_Call(vm, command, static_cast<std::intptr_t>(a), static_cast<std::intptr_t>(b));
    }
}
