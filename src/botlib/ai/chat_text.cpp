// The chat operations on plain texts: finding, normalising, tildes, and the match record's variables.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "botlib/ai/bot_chat.h"
#include "botlib/botlib_local.h"

namespace {

// The cast matters because isalnum is undefined for negative values other than EOF. strchr also
// finds the terminator, so a '\0' would count as kept; the caller's loop ends before passing one.
bool keptCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) != 0 || std::strchr("()?:'/,.[]-_+=", c) != nullptr;
}

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

// Returns the offset of the first match, or -1 for none or a null argument. Searching "hello" for
// "lo" tries offsets 0 to 3 and returns 3; an empty pattern matches at 0.
std::int32_t BotChat_FindText(const char* text, const char* pattern, std::int32_t casesensitive) {
    if (text == nullptr || pattern == nullptr) {
        return -1;
    }
    const std::size_t textLength = std::strlen(text);
    const std::size_t patternLength = std::strlen(pattern);
    // Written as a sum because the lengths are unsigned: textLength - patternLength would wrap for
    // a pattern longer than the text.
    for (std::size_t start = 0; start + patternLength <= textLength; ++start) {
        std::size_t i = 0;
        while (i < patternLength &&
               (casesensitive != 0 ? text[start + i] == pattern[i] : upper(text[start + i]) == upper(pattern[i]))) {
            ++i;
        }
        if (i == patternLength) {
            return static_cast<std::int32_t>(start);
        }
    }
    return -1;
}

// Stores the text in the record, cut to its size and without trailing newlines, but reports no
// match and leaves the variables untouched.
std::int32_t BotChat_MatchTemplates(const char* text, bot_chat_match_t* match, std::int32_t) {
    if (text == nullptr || match == nullptr) {
        return 0;
    }
    std::snprintf(match->string, sizeof(match->string), "%s", text);
    std::size_t length = std::strlen(match->string);
    while (length > 0 && match->string[length - 1] == '\n') {
        match->string[--length] = '\0';
    }
    return 0;
}

void BotMatchVariable(bot_chat_match_t* match, std::int32_t variable, char* buffer, std::int32_t size) {
    if (match == nullptr || buffer == nullptr || size <= 0) {
        return;
    }
    // Emptied first, so each later early return leaves an empty string.
    buffer[0] = '\0';
    if (variable < 0 || variable >= MAX_MATCHVARIABLES) {
        BotLib_Print(BLPRINT_FATAL, "BotMatchVariable: variable out of range\n");
        return;
    }
    const bot_matchvariable_t& var = match->variables[variable];
    // The record comes from the game module: its offset and length are held to the text it carries.
    const std::int32_t textLength = static_cast<std::int32_t>(strnlen(match->string, sizeof(match->string)));
    if (var.offset < 0 || var.offset > textLength) {
        return;
    }
    // The length is held to the rest of the text, then to the buffer. With 10 characters of text,
    // offset 7, length 9 and size 3 it becomes 3 and then 2. A negative length copies nothing.
    std::int32_t length = var.length < textLength - var.offset ? var.length : textLength - var.offset;
    length = length < size - 1 ? length : size - 1;
    if (length > 0) {
        std::memcpy(buffer, match->string + var.offset, static_cast<std::size_t>(length));
        buffer[length] = '\0';
    }
}

// Works in place: each run of dropped characters becomes one space, and none is written at the
// start or the end. "  hi!! you " becomes "hi you".
void BotChat_NormalizeSpaces(char* text) {
    if (text == nullptr) {
        return;
    }
    std::size_t out = 0;
    bool separated = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!keptCharacter(*p)) {
            separated = true;
            continue;
        }
        // The space takes the place of at least one dropped character, so writing never overtakes
        // reading.
        if (separated && out > 0) {
            text[out++] = ' ';
        }
        separated = false;
        text[out++] = *p;
    }
    text[out] = '\0';
}

void BotChat_SubstituteSynonyms(char*, std::int32_t) {}

// Works in place: "a~~b" becomes "a~b", and a lone tilde at the end is dropped.
void BotChat_RemoveTildes(char* text) {
    std::size_t out = 0;
    for (std::size_t in = 0; text[in] != '\0'; ++in) {
        if (text[in] == '~') {
            ++in; // the character after a tilde stays, whatever it is
            if (text[in] == '\0') {
                break;
            }
        }
        text[out++] = text[in];
    }
    text[out] = '\0';
}
