// Bounded copies, comparison, case, colour codes, paths and the name hash.
#include "core/strings/strings.h"

#include "core/common/common.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace {

// The comparison bound for callers without a length; texts alike for this many characters count as
// equal.
constexpr int WHOLE_TEXT = 99999;

constexpr signed char upper(signed char c) {
    return c >= 'a' && c <= 'z' ? static_cast<signed char>(c - ('a' - 'A')) : c;
}

// A byte as the peers' hashes read it: 128..255 count as negative.
constexpr std::int32_t signedByte(char c) {
    // Spelled out so that the result does not depend on whether char is signed on the platform:
    // byte 233 gives -23.
    const auto byte = static_cast<std::uint8_t>(c);
    return byte < 128 ? byte : byte - 256;
}

// Null sorts before any text and equals another null. Bytes compare as signed, so those from 128
// up sort before ASCII.
int compare(const char* a, const char* b, int n, bool fold) {
    if (a == nullptr) {
        return b == nullptr ? 0 : -1;
    }
    if (b == nullptr) {
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        signed char ca = static_cast<signed char>(a[i]);
        signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb && fold) {
            // Folding goes to upper case, which affects the order: 'a' becomes 65 and sorts before
            // '_' (95).
            ca = upper(ca);
            cb = upper(cb);
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        // Both characters are equal here, so a zero means that both texts ended together.
        if (ca == 0) {
            return 0;
        }
    }
    return 0;
}

bool isColorCode(const char* p) {
    // In "^^1" the first caret is plain text and the second starts a code. A caret at the end of
    // the text is plain too, so skipping two characters never passes the terminator.
    return p[0] == '^' && p[1] != '\0' && p[1] != '^';
}

// The start of the last '/'-separated component.
const char* lastComponent(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

void Jx_strncpyz(char* dest, const char* src, int destsize) {
    if (dest == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "Jx_strncpyz: NULL dest");
    }
    if (src == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "Jx_strncpyz: NULL src");
    }
    if (destsize < 1) {
        Com_RaiseError(ERRLVL_FATAL, "Jx_strncpyz: destsize < 1");
    }
    // A longer source is cut silently. A shorter one has the rest of dest filled with zeros, so
    // destsize must not exceed the real buffer.
    std::strncpy(dest, src, static_cast<std::size_t>(destsize) - 1);
    dest[destsize - 1] = '\0';
}

void Jx_strcat(char* dest, int size, const char* src) {
    // Only a destination without room for its own terminator is broken; a full one just takes nothing more.
    const std::size_t length = size > 0 ? strnlen(dest, static_cast<std::size_t>(size)) : 0;
    // True when no terminator was found within size, or when size is zero or negative.
    if (static_cast<std::int64_t>(length) >= size) {
        Com_RaiseError(ERRLVL_FATAL, "Jx_strcat: already overflowed");
    }
    // With size 8 and "abcde" in place, 3 bytes remain: two more characters and the terminator.
    Jx_strncpyz(dest + length, src, size - static_cast<int>(length));
}

int Str_ICompareN(const char* a, const char* b, int n) {
    return compare(a, b, n, true);
}

int Str_CompareN(const char* a, const char* b, int n) {
    return compare(a, b, n, false);
}

int Str_ICompare(const char* a, const char* b) {
    // Gives -1 for any null, even two of them, where Str_ICompareN calls two nulls equal.
    return a != nullptr && b != nullptr ? compare(a, b, WHOLE_TEXT, true) : -1;
}

char* Str_ToLower(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<char>(*p + ('a' - 'A'));
        }
    }
    return text;
}

char* Str_ToUpper(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        *p = static_cast<char>(upper(static_cast<signed char>(*p)));
    }
    return text;
}

char* Str_StripColors(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0';) {
        if (isColorCode(in)) {
            in += 2;
            continue;
        }
        const auto c = static_cast<unsigned char>(*in++);
        // Control characters and bytes above 126 are dropped as well. Writing in place works
        // because out never gets ahead of in.
        if (c >= 32 && c <= 126) {
            *out++ = static_cast<char>(c);
        }
    }
    *out = '\0';
    return text;
}

int Str_VisibleLength(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    int length = 0;
    for (const char* p = text; *p != '\0';) {
        if (isColorCode(p)) {
            p += 2;
        } else {
            // Counts every byte outside a colour code, including those that Str_StripColors would
            // drop; "^1Bob" gives 3.
            ++p;
            ++length;
        }
    }
    return length;
}

void Path_AddDefaultExtension(char* path, int size, const char* extension) {
    // A dot in a directory name does not count, so "maps.v2/arena" still gets the extension. It is
    // appended as given, so it must bring its own dot.
    if (std::strchr(lastComponent(path), '.') != nullptr) {
        return;
    }
    Jx_strcat(path, size, extension);
}

void Path_RemoveExtension(const char* in, char* out, int size) {
    // Only the last extension goes: "a.tar.gz" becomes "a.tar".
    const char* dot = std::strrchr(lastComponent(in), '.');
    const std::size_t keep = dot != nullptr ? static_cast<std::size_t>(dot - in) : std::strlen(in);
    if (size < 1) {
        return;
    }
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    const std::size_t length = keep < room ? keep : room;
    // memmove lets in and out be the same buffer.
    std::memmove(out, in, length);
    out[length] = '\0';
}

const char* Path_SkipDirectories(const char* path) {
    return lastComponent(path);
}

std::int32_t Str_ToInt(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const long long value = std::strtoll(text, nullptr, 10); // saturates at the long long range
    // Clamps instead of wrapping: "3000000000" gives 2147483647. Text without a leading number
    // gives 0.
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

float Str_ToFloat(const char* text) {
    if (text == nullptr) {
        return 0.0F;
    }
    const double value = std::strtod(text, nullptr);
    // Only a NaN differs from itself. It must be caught here, as clamp would let it through.
    if (value != value) {
        return 0.0F;
    }
    // A double beyond the float range has no float value at all, and an infinity is no value to work with.
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

std::int32_t Str_HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::uint16_t Bytes_Swap16(std::uint16_t value) {
    // The shift works on a wider int, and the cast drops what lies above 16 bits: 0x1234 becomes
    // 0x3412.
    return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}

std::uint32_t Com_NameSum(std::string_view name, nameHashRule_t rule) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if ((rule & NAMEHASH_FOLD_CASE) != 0 && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (rule == NAMEHASH_PATH) {
            // The sum stops at the first dot anywhere in the name, and both kinds of slash count
            // alike.
            if (c == '.') {
                break;
            }
            if (c == '\\') {
                c = '/';
            }
        }
        // The weight grows with the position, so order matters: "ab" gives 119 * 97 + 120 * 98 =
        // 23303. Unsigned arithmetic makes overflow and negative bytes wrap predictably.
        sum += static_cast<std::uint32_t>(i + 119) * static_cast<std::uint32_t>(signedByte(c));
    }
    return sum;
}

std::int32_t Com_MixNameSum(std::uint32_t sum) {
    // Signed on purpose of the shifts: they copy the top bit down, so sums from 2^31 up mix
    // differently than unsigned ones would. 23303 gives 23303 ^ 22 ^ 0 = 23313.
    const auto h = static_cast<std::int32_t>(sum);
    return h ^ (h >> 10) ^ (h >> 20);
}

std::int32_t Com_NameHash(const char* text, int maxLength) {
    std::size_t length = 0;
    // The limit is tested first, so text needs no terminator within maxLength characters.
    while (static_cast<int>(length) < maxLength && text[length] != '\0') {
        ++length;
    }
    return Com_MixNameSum(Com_NameSum(std::string_view(text, length), NAMEHASH_EXACT));
}
