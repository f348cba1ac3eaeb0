// The read and seek callbacks through which streamed file access comes back into the file system.
#include "platform/sys.h"

#include "core/files/files.h"

#include <cstdint>

std::int32_t FS_ReadBlocks(void* buffer, std::int32_t size, std::int32_t count, std::int32_t handle) {
    const std::int64_t total = std::int64_t{size} * count;
    if (size < 0 || count < 0 || total > INT32_MAX) {
        return 0;
    }
    return FS_Read(buffer, static_cast<std::int32_t>(total), handle);
}

std::int32_t FS_SeekRelay(std::int32_t handle, std::int32_t offset, std::int32_t origin) {
    return FS_Seek(handle, offset, static_cast<seekorigin_t>(origin));
}
