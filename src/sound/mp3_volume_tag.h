// "mp3_calcvols": the peak level of each MP3 file, kept in a tag at the file's end for the loader to read back.
#pragma once

#include <cstring>
#include <string_view>

// "mp3_calcvols"
void S_CalcVolsCmd();
// The path without its extension, in a static buffer of 128 characters.
const char* S_StripExtension(const char* path);

// Writes the characters of text over dest without a terminator: a fixed-width field, or a piece of a name.
inline void S_PutChars(void* dest, std::string_view text) {
    std::memcpy(dest, text.data(), text.size());
}
