// The small services: paths, low memory, rounding, the clipboard's first line, the user name, the memory
// test and the file-reading relays.
#include "platform/common/system_services.h"
#include "platform/common/os_layer.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/text/string_package.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Gathers small helpers that the rest of the engine calls for facts about the machine, the user
// and texts. Several wrap a per-OS call and add the rule on top: a threshold for low memory, a cut
// for the clipboard, a default for the user name. The low-memory inputs and the user name are kept
// in one static record. The memory test builds its question from a localised text and a number,
// and ends the game when the user declines to go on.
struct ServicesState {
    // Null doubles as the mark that Sys_IsLowMemory has not run yet.
    configVar_t* lowMemory = nullptr;
    std::uint64_t physicalMemory = 0;
    // Sys_GetUserName returns a pointer to this buffer, so a later call overwrites what earlier
    // callers hold.
    char userName[1024] = {};
};
ServicesState services;
} // namespace

const char* Sys_UserHomePath() {
    return nullptr;
}

const char* Sys_EmptyCDPath() {
    return "";
}

std::int32_t Sys_LowMemoryFor(std::uint64_t physicalMemory, std::int32_t lowMemorySetting) {
    // The limit itself counts as low: 134217728 bytes gives 1, one byte more gives 0 unless the
    // setting is on. A size of 0, which stands for unknown, gives 1 too.
    return lowMemorySetting != 0 || physicalMemory <= SYS_LOW_MEMORY_BYTES ? 1 : 0;
}

std::int32_t Sys_IsLowMemory() {
    // The memory size is asked for once, but the setting is read through the variable on every
    // call, so a change to it takes effect at once.
    if (services.lowMemory == nullptr) {
        services.lowMemory = Cvar_Get("sys_lowmem", "0", 0);
        services.physicalMemory = Sys_PhysicalMemoryBytes();
    }
    return Sys_LowMemoryFor(services.physicalMemory, services.lowMemory->integer);
}

void Sys_RoundVector(float* v) {
    // nearbyint follows the current rounding mode, which is round to nearest, ties to even.
    for (int i = 0; i < 3; ++i) {
        // Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
        v[i] = std::nearbyint(v[i]);
    }
}

void Sys_CutClipboardLine(char* text) {
    // Without this return the search below would start past the terminator of an empty text.
    if (*text == '\0') {
        return;
    }
    // A break character at the very start stays: the cut is at the first one after another character.
    text[1 + std::strcspn(text + 1, "\n\r\b")] = '\0';
}

char* Sys_ReadClipboardText() {
    char* text = Sys_SystemClipboardText();
    if (text != nullptr) {
        Sys_CutClipboardLine(text);
    }
    return text;
}

const char* Sys_GetUserName() {
    if (!Sys_SystemUserName(services.userName, sizeof(services.userName)) || services.userName[0] == '\0') {
        std::strcpy(services.userName, "player");
    }
    return services.userName;
}

void Sys_TestMemory() {
    void* block = std::malloc(SYS_MEMORY_TEST_BYTES);
    if (block != nullptr) {
        std::free(block);
        return;
    }
    char question[1024];
    // The localised text is never used as a format string; the number is put in by hand, so a
    // stray conversion in a translation does no harm.
    Sys_SubstituteNumber(
        question, sizeof(question),
        Sys_LocalisedText("CON_TEXT_FAILED_MEMTEST", "This machine could not give %d MB of memory. Go on anyway?"),
        SYS_MEMORY_TEST_MEGABYTES);
    if (Sys_AskToGoOn("Query", question)) {
        return;
    }
    Com_RaiseError(ERRLVL_FATAL, "%s",
                   Sys_LocalisedText("CON_TEXT_INSUFFICIENT_MEMORY", "Insufficient memory to run the game"));
}

std::int32_t FS_ReadBlocks(void* buffer, std::int32_t size, std::int32_t count, std::int32_t handle) {
    // Dividing avoids overflowing the product, and the test for 0 guards the division. With size
    // 65536 and count 32768 the quotient is 65535, so the call returns 0 without reading.
    if (size < 0 || count < 0 || (count != 0 && size > INT32_MAX / count)) {
        return 0;
    }
    return FS_Read(buffer, size * count, handle);
}

std::int32_t FS_SeekRelay(std::int32_t handle, std::int32_t offset, std::int32_t origin) {
    return FS_Seek(handle, offset, static_cast<seekorigin_t>(origin));
}

// Initialised at compile time, so lookups work even from constructors of other static objects.
constinit sysTextSource_t sysTextSource{SE_Lookup};

const char* Sys_LocalisedText(const char* key, const char* fallback) {
    const char* text = sysTextSource.lookup ? sysTextSource.lookup(key) : nullptr;
    return text && *text ? text : fallback;
}

const char* Sys_ArchForVersion(std::uint32_t platformId, std::uint32_t buildNumber) {
    constexpr std::uint32_t PLATFORM_WIN_9X = 1;
    constexpr std::uint32_t PLATFORM_WIN_NT = 2;
    if (platformId == PLATFORM_WIN_NT) {
        return "winnt";
    }
    if (platformId != PLATFORM_WIN_9X) {
        return "unknown Windows variant";
    }
    // The high half may hold other bits: 0x040A07CE is masked to 1998, which gives "win98".
    const std::uint32_t build = buildNumber & 0xffff;
    return build < 1111 ? "win95" : build < 1998 ? "win95 osr2.x" : "win98";
}

void Sys_SubstituteNumber(char* out, std::size_t size, const char* text, std::int32_t number) {
    if (size == 0) {
        return;
    }
    std::size_t length = 0;
    auto put = [&](const char* piece, std::size_t count) {
        // One byte stays free for the terminator: with size 4, at most 3 characters are stored.
        // Later pieces are dropped quietly.
        for (std::size_t i = 0; i < count && length + 1 < size; ++i) {
            out[length++] = piece[i];
        }
    };
    bool substituted = false;
    for (const char* c = text; *c; ++c) {
        // Tested first, so that "%%d" comes out as "%d" and doesn't use up the one substitution.
        if (c[0] == '%' && c[1] == '%') {
            put("%", 1);
            ++c;
        } else if (c[0] == '%' && !substituted && (c[1] == 'd' || c[1] == 'i' || c[1] == 'u')) {
            // The longest value, -2147483648, takes 11 characters and a terminator.
            char digits[16];
            const int count = std::snprintf(digits, sizeof(digits), "%d", number);
            put(digits, static_cast<std::size_t>(count));
            substituted = true;
            ++c;
        } else {
            put(c, 1);
        }
    }
    out[length] = '\0';
}

void Sys_KeepCommandLine(char (&out)[SYS_COMMAND_LINE_BYTES], const char* commandLine) {
    // A null command line is stored as "", and one that is too long is cut to fit with its
    // terminator.
    std::snprintf(out, sizeof(out), "%s", commandLine ? commandLine : "");
}
