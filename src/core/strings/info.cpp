// Info strings: the "\key\value" texts in which client and server exchange their settings.
#include "core/strings/strings.h"

#include "core/common/common.h"

#include <cstring>

namespace {

constexpr int PRINT_CHARS = 512; // what Info_PrintPairs keeps of a key or value, with the terminator
constexpr int PRINT_KEY_WIDTH = 20;

// Results of Info_ValueForKey live here. The two buffers alternate, so a caller can hold two
// values at once, but a third call overwrites the first.
struct InfoState {
    char values[2][BIG_INFO_STRING];
    int nextValue;
};
InfoState info;

// Copies the text up to the next backslash or the end into out (cut to size - 1); returns where it stopped.
const char* readField(const char* p, char* out, int size) {
    int length = 0;
    while (*p != '\0' && *p != '\\') {
        // Characters beyond the limit are skipped, not left unread, so the caller still lands on
        // the separator and the pairs stay in step.
        if (length < size - 1) {
            out[length++] = *p;
        }
        ++p;
    }
    out[length] = '\0';
    return p;
}

// Cuts out the first pair whose key equals key exactly; the string is known to be below its limit.
void removeKey(char* text, const char* key) {
    if (std::strchr(key, '\\') != nullptr) {
        return;
    }
    char* p = text;
    while (*p != '\0') {
        // Remembers the leading backslash, so that it goes together with its pair: removing a from
        // "\a\1\b\2" leaves "\b\2".
        char* start = p;
        if (*p == '\\') {
            ++p;
        }
        const char* keyStart = p;
        while (*p != '\0' && *p != '\\') {
            ++p;
        }
        const std::size_t keyLength = static_cast<std::size_t>(p - keyStart);
        // A last key without a value is no pair and stays, even when its name matches.
        if (*p == '\0') {
            return;
        }
        ++p;
        while (*p != '\0' && *p != '\\') {
            ++p;
        }
        // The lengths must agree as well, or a stored key "ra" would match "rate" on its first two
        // characters. Case counts here, unlike in Info_ValueForKey.
        if (keyLength == std::strlen(key) && std::strncmp(keyStart, key, keyLength) == 0) {
            // The ranges overlap, hence memmove; the extra byte carries the terminator along.
            std::memmove(start, p, std::strlen(p) + 1);
            return;
        }
    }
}

// The refusals shared by both setters; true when key and value may be stored.
bool acceptable(const char* key, const char* value) {
    // A backslash inside a value would end it early and turn the rest into the next key.
    if (std::strchr(key, '\\') != nullptr || std::strchr(value, '\\') != nullptr) {
        Com_Print("Can't use keys or values with a \\\n");
        return false;
    }
    if (std::strchr(key, ';') != nullptr || std::strchr(value, ';') != nullptr) {
        Com_Print("Can't use keys or values with a semicolon\n");
        return false;
    }
    if (std::strchr(key, '"') != nullptr || std::strchr(value, '"') != nullptr) {
        Com_Print("Can't use keys or values with a \"\n");
        return false;
    }
    return true;
}

} // namespace

const char* Info_ValueForKey(const char* text, const char* key) {
    char* value = info.values[info.nextValue];
    info.nextValue ^= 1;
    value[0] = '\0';
    if (text == nullptr || key == nullptr) {
        return value;
    }
    if (strnlen(text, BIG_INFO_STRING) >= static_cast<std::size_t>(BIG_INFO_STRING)) {
        Com_RaiseError(ERRLVL_DROP, "Info_ValueForKey: oversize infostring");
    }
    char pairKey[BIG_INFO_STRING];
    const char* p = text;
    while (*p != '\0') {
        Info_ReadPair(&p, pairKey, sizeof(pairKey), value, BIG_INFO_STRING);
        // The first match wins, in any case of letters. The value was already read into the static
        // buffer, so it can be returned as it is.
        if (Str_ICompareN(key, pairKey, 99999) == 0) {
            return value;
        }
    }
    // The buffer still holds the value of the last pair read, so it is emptied; a missing key and
    // an empty value look the same to the caller.
    value[0] = '\0';
    return value;
}

void Info_RemoveKey(char* text, const char* key) {
    if (std::strlen(text) >= static_cast<std::size_t>(INFO_STRING_CHARS)) {
        Com_RaiseError(ERRLVL_DROP, "Info_RemoveKey: oversize infostring");
    }
    removeKey(text, key);
}

void Info_RemoveKey_Big(char* text, const char* key) {
    if (std::strlen(text) >= static_cast<std::size_t>(BIG_INFO_STRING)) {
        Com_RaiseError(ERRLVL_DROP, "Info_RemoveKey_Big: oversize infostring");
    }
    removeKey(text, key);
}

void Info_SetValueForKey(char* text, const char* key, const char* value) {
    if (std::strlen(text) >= static_cast<std::size_t>(INFO_STRING_CHARS)) {
        Com_RaiseError(ERRLVL_DROP, "Info_SetValueForKey: oversize infostring");
    }
    if (value == nullptr) {
        value = "";
    }
    // Checked before the removal, so a refused key or value leaves the old pair in place.
    if (!acceptable(key, value)) {
        return;
    }
    Info_RemoveKey(text, key);
    // Setting a null or empty value amounts to removing the key.
    if (value[0] == '\0') {
        return;
    }
    char pair[INFO_STRING_CHARS];
    const int length = Com_sprintf(pair, sizeof(pair), "\\%s\\%s", key, value);
    const std::size_t rest = std::strlen(text);
    // Equality is refused too, since the terminator needs the last byte. By now the old pair is
    // gone, so a new one that does not fit leaves the key unset.
    if (static_cast<std::size_t>(length) + rest >= static_cast<std::size_t>(INFO_STRING_CHARS)) {
        Com_Print("Info string length exceeded\n");
        return;
    }
    // The new pair goes in front: the old text moves up with its terminator, then the pair is
    // copied without one. Setting a to 1 in "\b\2" gives "\a\1\b\2".
    std::memmove(text + length, text, rest + 1);
    std::memcpy(text, pair, static_cast<std::size_t>(length));
}

void Info_SetValueInBigString(char* text, const char* key, const char* value) {
    if (std::strlen(text) >= static_cast<std::size_t>(BIG_INFO_STRING)) {
        Com_RaiseError(ERRLVL_DROP, "Info_SetValueForKey: oversize infostring");
    }
    if (value == nullptr) {
        value = "";
    }
    if (!acceptable(key, value)) {
        return;
    }
    Info_RemoveKey_Big(text, key);
    if (value[0] == '\0') {
        return;
    }
    char pair[BIG_INFO_STRING];
    const int length = Com_sprintf(pair, sizeof(pair), "\\%s\\%s", key, value);
    const std::size_t rest = std::strlen(text);
    if (static_cast<std::size_t>(length) + rest >= static_cast<std::size_t>(BIG_INFO_STRING)) {
        Com_Print("BIG Info string length exceeded\n");
        return;
    }
    // Unlike Info_SetValueForKey, this puts the new pair at the end, and so copies the terminator
    // with it.
    std::memcpy(text + rest, pair, static_cast<std::size_t>(length) + 1);
}

// Leaves the cursor on the backslash of the next pair or on the terminator, so callers loop until
// they see '\0'. From "\a\1\b\2" the first call gives a and 1 and stops at "\b\2".
void Info_ReadPair(const char** cursor, char* key, int keySize, char* value, int valueSize) {
    const char* p = *cursor;
    if (*p == '\\') {
        ++p;
    }
    p = readField(p, key, keySize);
    // Stays empty when the text ends right after the key.
    value[0] = '\0';
    if (*p == '\\') {
        p = readField(p + 1, value, valueSize);
    }
    *cursor = p;
}

void Info_PrintPairs(const char* text) {
    char key[PRINT_CHARS];
    char value[PRINT_CHARS];
    const char* p = text;
    while (*p != '\0') {
        if (*p == '\\') {
            ++p;
        }
        p = readField(p, key, sizeof(key));
        // Only a text that ends straight after the key lands here; "\key\" has an empty value and
        // prints as a normal pair.
        if (*p == '\0') {
            Com_Print("%-*sMISSING VALUE\n", PRINT_KEY_WIDTH, key);
            return;
        }
        p = readField(p + 1, value, sizeof(value));
        Com_Print("%-*s%s\n", PRINT_KEY_WIDTH, key, value);
    }
}
