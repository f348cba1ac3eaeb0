// String utilities: bounded copies, case-blind comparison, colour codes, paths, wildcards, a name hash, the
// shared tokenizer and info strings. Texts are zero-terminated bytes; "signed" means bytes 128..255 count as
// negative, as the peers' hashes and the tokenizer's blank test expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Info strings: "\key\value" pairs. A normal one stays below INFO_STRING_CHARS, a big one below BIG_INFO_STRING.
inline constexpr int INFO_STRING_CHARS = 1024;
inline constexpr int BIG_INFO_STRING = 8192;
// The shared token text holds at most this many characters (plus the terminator).
inline constexpr int MAX_TOKEN_CHARS = 1024;

// Copies at most destsize - 1 characters, zero-fills the rest of them and terminates; a null argument or
// destsize < 1 is fatal.
void Jx_strncpyz(char* dest, const char* src, int destsize);
// Appends src within size; fatal when dest already holds size or more characters.
void Jx_strcat(char* dest, int size, const char* src);

// The number at the start of text, read as atoi and atof read it (blanks, a sign, digits; 0 when there is
// none, or text is null), but clamped to the type's range where those would overflow.
std::int32_t Str_ToInt(const char* text);
// Always finite: an infinity reads as the largest float of its sign, and "nan" as 0, since the numbers of
// files and peers end in conversions and comparisons that only finite values survive.
float Str_ToFloat(const char* text);
// A hexadecimal digit's value, in either case; -1 for any other character.
std::int32_t Str_HexDigit(char c);
// -1, 0 or 1 over at most n characters, folding a-z to A-Z; a missing a gives -1 (0 when b is missing too),
// a missing b gives 1.
int Str_ICompareN(const char* a, const char* b, int n);
// Str_ICompareN over 99999 characters; -1 when either text is absent.
int Str_ICompare(const char* a, const char* b);
// The same as Str_ICompareN, case-sensitive.
int Str_CompareN(const char* a, const char* b, int n);
// ASCII case conversion in place; returns the text.
char* Str_ToLower(char* text);
char* Str_ToUpper(char* text);
// Drops every colour code ('^' and any character but '^' and the terminator), then every byte outside 32..126.
char* Str_StripColors(char* text);
// The length without colour codes; 0 for none.
int Str_VisibleLength(const char* text);
// Formats a text that came from outside (a string-package entry, a translation) with integers only: each %d,
// %i or %u (with optional flags and width) takes the next number, "%%" gives '%', and any other '%' stays
// as written, as does a conversion beyond the last number. Returns the length, or size when the text was cut.
int Str_FormatNumbers(char* buffer, int size, const char* format, std::span<const std::int32_t> numbers);

// Appends the extension unless the last '/'-separated component already holds a '.'.
void Path_AddDefaultExtension(char* path, int size, const char* extension);
// Copies the path without the text from the last '.' of its last component, bounded by size.
void Path_RemoveExtension(const char* in, char* out, int size);
// The text after the last '/'.
const char* Path_SkipDirectories(const char* path);
// Swaps the two bytes (ports in network order).
std::uint16_t Bytes_Swap16(std::uint16_t value);

// How a name is read for its hash.
enum nameHashRule_t : std::uint32_t {
    NAMEHASH_EXACT = 0,     // every character as it is
    NAMEHASH_FOLD_CASE = 1, // 'A'..'Z' counted as 'a'..'z'
    NAMEHASH_PATH = 3,      // case folded, '\\' counted as '/', and the name ends at its first '.'
};
// The one hash of names every table shares: the sum over the characters of (position + 119) * character (a
// signed byte), modulo 2^32.
std::uint32_t Com_NameSum(std::string_view name, nameHashRule_t rule);
// A sum folded by h ^ h>>10 ^ h>>20, the shifts arithmetic on the signed sum, as older data computed it.
std::int32_t Com_MixNameSum(std::uint32_t sum);
// The folded sum over at most maxLength characters of a text, exactly as written.
std::int32_t Com_NameHash(const char* text, int maxLength);
// The first occurrence of find in text, or null; case-blind compares fold both to upper case.
const char* Com_FindSubstring(const char* text, const char* find, bool caseSensitive);
// Wildcard match of * ? and [classes]; the pattern only has to match the start of the name.
bool Com_MatchPattern(const char* pattern, const char* name, bool caseSensitive);
// Com_MatchPattern reading ':' and '\' as '/' in both texts, over their whole length.
bool Com_MatchPathPattern(const char* pattern, const char* path, bool caseSensitive);

// The next token, in the shared token text (overwritten by every read): a quoted text or a run of bytes above
// 32. Without crossLines, a line end gives the empty token and leaves the cursor on the next line's token.
// At the end of the text the cursor becomes null.
const char* Text_ReadToken(const char** cursor, bool crossLines);
const char* Text_ReadTokenMultiline(const char** cursor);
// Reads tokens until the "{" "}" depth is back at 0; the first token must be "{" for anything to be skipped.
void Text_SkipBracedBlock(const char** cursor);
// Moves past the next newline, or onto the terminator.
void Text_SkipLine(const char** cursor);
// The first byte above 32 (signed), or null at the end; sets *crossed when a newline was passed.
const char* Text_SkipBlanks(const char* text, bool* crossed);
// Removes comments, folds blank runs to ' ' and line-break runs to '\n', keeps quoted texts; returns the length.
int Text_CompressScript(char* text);

// The value of the first key that equals key ignoring case, in the next of two 8192-byte buffers (so two
// results stay valid together); "" when absent. An info string of 8192 or more characters is a drop error.
const char* Info_ValueForKey(const char* info, const char* key);
// Cuts out the first pair whose key equals key exactly; 1024 (big: 8192) characters or more is a drop error.
void Info_RemoveKey(char* info, const char* key);
void Info_RemoveKey_Big(char* info, const char* key);
// Replaces the key's pair (in front of the rest); an empty value removes it. Refuses '\', ';' and '"'.
// info must have room for INFO_STRING_CHARS bytes.
void Info_SetValueForKey(char* info, const char* key, const char* value);
// The same for big strings (room for BIG_INFO_STRING bytes); the new pair goes at the end.
void Info_SetValueInBigString(char* info, const char* key, const char* value);
// Reads the next pair into key and value, cut to their sizes (at least 1 each); the cursor stops on the
// backslash after the value or on the terminator.
void Info_ReadPair(const char** cursor, char* key, int keySize, char* value, int valueSize);
// Prints one line a pair: the key padded to 20 characters, then the value (each cut at 511 characters).
void Info_PrintPairs(const char* info);
