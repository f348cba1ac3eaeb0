// String utilities: bounded copies, case-blind comparison, paths.
#pragma once

#include <cstddef>

// Copies at most size - 1 characters and terminates; a null argument or size < 1 is fatal.
void Jx_strncpyz(char* dest, const char* src, int destsize);
// Appends src within size; fatal when dest already holds size or more characters.
void Jx_strcat(char* dest, int size, const char* src);
// 0 when equal ignoring ASCII case (99999 characters at most); -1 when either text is absent.
int Str_ICompare(const char* a, const char* b);
int Str_ICompareN(const char* a, const char* b, int n);
int Str_CompareN(const char* a, const char* b, int n);
// Com_MatchPattern on copies (63 characters each) in which ':' and '\' became '/'.
bool Com_MatchPathPattern(const char* pattern, const char* path, bool caseSensitive);
