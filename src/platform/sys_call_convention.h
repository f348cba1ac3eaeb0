// The calling convention of the COM-style tables that Windows libraries hand out (stdcall on 32-bit x86;
// there is one convention elsewhere, so the mark is empty).
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define SYS_STDCALL __stdcall
#else
#define SYS_STDCALL
#endif
