#include "core/vm/vm_service_calls.h"

#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"

#include <span>

std::intptr_t VM_ServiceCall(const vmArgs_t& args, vmServiceCall_t call) {
    using C = vmServiceCall_t;
    switch (call) {
    case C::CvarRegister:
        Cvar_RegisterForModule(args.record<moduleCvar_t>(1), args.string(2), args.string(3), args.integer(4));
        return 0;
    case C::CvarUpdate:
        if (moduleCvar_t* record = args.record<moduleCvar_t>(1)) {
            Cvar_Update(record);
        }
        return 0;
    case C::CvarText: {
        const std::span<char> buffer = args.textBuffer(2, args.integer(3));
        if (!buffer.empty()) {
            Cvar_TextOfInto(args.string(1), buffer.data(), static_cast<int>(buffer.size()));
        }
        return 0;
    }
    case C::Arg: {
        const std::span<char> buffer = args.textBuffer(2, args.integer(3));
        if (!buffer.empty()) {
            Cmd_ArgAtInto(args.integer(1), buffer.data(), static_cast<int>(buffer.size()));
        }
        return 0;
    }
    case C::FileOpen:
        return FSH_FOpenFileForModule(args.module(), args.string(1), args.record<fshandle_t>(2), args.integer(3));
    case C::FileRead: {
        const std::span<std::byte> buffer = args.buffer(1, args.integer(2));
        FS_ReadStreamed(buffer.data(), static_cast<std::int32_t>(buffer.size()), args.fileHandle(3));
        return 0;
    }
    case C::FileWrite: {
        const std::span<std::byte> buffer = args.buffer(1, args.integer(2));
        FS_Write(buffer.data(), static_cast<std::int32_t>(buffer.size()), args.fileHandle(3));
        return 0;
    }
    case C::FileClose: FS_CloseHandle(args.fileHandle(1)); return 0;
    case C::FileList: {
        const std::span<char> buffer = args.textBuffer(3, args.integer(4));
        return FS_FileListToBuffer(args.string(1), args.string(2), buffer.data(),
                                   static_cast<std::int32_t>(buffer.size()));
    }
    }
    return 0;
}
