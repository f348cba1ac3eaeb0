// Windows paths already ignore case.
#include "platform/sys.h"

bool Sys_ResolvePathCase(char* path) {
    return path[0] != '\0';
}
