// Formatting of texts that come from game data: a translated text must never pick the conversions it runs,
// so only integer conversions are honoured, each fed from the numbers the caller actually has.
#include "core/strings/strings.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int MAX_WIDTH_DIGITS = 3; // enough for any sensible width, and a bound on the conversion copied below

// Appends bytes to the output, keeping room for the terminator; false once something had to be cut.
struct Output {
    char* buffer;
    int size;
    int length;
    bool cut;

    void append(const char* text, int count) {
        for (int i = 0; i < count; ++i) {
            if (length + 1 >= size) {
                cut = true;
                return;
            }
            buffer[length++] = text[i];
        }
    }
};

// The length of an integer conversion at p ("%", flags, width, d/i/u), or 0 when p holds anything else.
int integerConversionLength(const char* p) {
    int i = 1;
    while (p[i] != '\0' && std::strchr("-+ 0#", p[i]) != nullptr) {
        ++i;
        if (i > 6) {
            return 0;
        }
    }
    int digits = 0;
    while (p[i] >= '0' && p[i] <= '9') {
        if (++digits > MAX_WIDTH_DIGITS) {
            return 0;
        }
        ++i;
    }
    return p[i] == 'd' || p[i] == 'i' || p[i] == 'u' ? i + 1 : 0;
}

} // namespace

int Str_FormatNumbers(char* buffer, int size, const char* format, std::span<const std::int32_t> numbers) {
    if (size < 1) {
        return 0;
    }
    Output out{buffer, size, 0, false};
    std::size_t used = 0;
    for (const char* p = format; *p != '\0' && !out.cut;) {
        if (p[0] == '%' && p[1] == '%') {
            out.append("%", 1);
            p += 2;
            continue;
        }
        const int spec = p[0] == '%' ? integerConversionLength(p) : 0;
        if (spec == 0 || used == numbers.size()) {
            out.append(p, 1);
            ++p;
            continue;
        }
        // The conversion was checked character by character above, so it is safe to hand on with one integer.
        char conversion[16];
        std::memcpy(conversion, p, static_cast<std::size_t>(spec));
        conversion[spec] = '\0';
        char text[64];
        const int length = std::snprintf(text, sizeof(text), conversion, numbers[used++]);
        out.append(text, length < static_cast<int>(sizeof(text)) ? length : static_cast<int>(sizeof(text)) - 1);
        p += spec;
    }
    buffer[out.length] = '\0';
    return out.cut ? size : out.length;
}
