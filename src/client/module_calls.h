// What the client game and the user interface share among their system calls: the renderer's forwarded
// entries, the generic parser, the skeletal-model calls and their list elements, the script reader and the
// module heap (the maths are the core's, shared with the game).
// Every argument is read through the checked reader, so a bytecode module reaches nothing outside its image.
#pragma once

#include "core/vm/vm_args.h"
#include "interfaces/renderer_api.h"

#include <bit>
#include <cstdint>

// A float result travels as its bit pattern.
inline std::intptr_t FloatResult(float value) {
    return static_cast<std::intptr_t>(std::bit_cast<std::int32_t>(value));
}

// Forwards up to fourteen words to a renderer entry that the engine does not call itself, as a foreign call. Loose
// entries take every argument as a word: integers, host pointers and float bit patterns.
std::intptr_t CL_RendererSlot(rendererSlot_t slot, std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0,
                              std::intptr_t d = 0, std::intptr_t e = 0, std::intptr_t f = 0, std::intptr_t g = 0,
                              std::intptr_t h = 0, std::intptr_t i = 0, std::intptr_t j = 0, std::intptr_t k = 0,
                              std::intptr_t l = 0, std::intptr_t m = 0, std::intptr_t n = 0);

// Argument n as a host pointer to a record of at least bytes bytes in the module's memory (null for 0);
// a record that would leave the module's memory is a drop error.
std::intptr_t CL_ModulePointer(const vmArgs_t& args, int n, std::int32_t bytes);
// Bytes of count records of each bytes (times over): a negative count or a product past 2^31 - 1 is a drop.
std::int32_t CL_RecordBytes(const vmArgs_t& args, std::int32_t count, std::int32_t each, std::int32_t times = 1);
// Argument n as a host pointer to a terminated string (null for the address 0).
std::intptr_t CL_ModuleString(const vmArgs_t& args, int n);

// The element of model-list index of a model-instance handle: the model system's list base plus index
// records of MODEL_LIST_ELEMENT_BYTES; 0 without a model system or list.
std::intptr_t CL_ModelListElement(std::int32_t handle, std::int32_t index);

// The parser calls, numbered as the client game numbers them (parse text to first list item); 0 for others.
std::intptr_t CL_ParserCall(const vmArgs_t& args, std::int32_t cgameNumber);
// The skeletal-model calls, numbered as the client game numbers them (remove instance to collision detect): the
// handle checked first, the renderer entry's result as the client game receives it; 0 for others.
std::intptr_t CL_ModelCall(const vmArgs_t& args, std::int32_t cgameNumber);
// The bot library's script reader, numbered as the client game numbers it (add global define to clear them).
std::intptr_t CL_ScriptCall(const vmArgs_t& args, std::int32_t cgameNumber);
// The module heap calls, numbered as the client game numbers them (alloc, unaligned, temp, free, string).
std::intptr_t CL_ModuleHeapCall(const vmArgs_t& args, std::int32_t cgameNumber);

// Short readers of a module's arguments as the words a loose renderer entry takes, for the dispatchers'
// forwarding tables: integer, float bit pattern, checked record of bytes, string, vector.
namespace moduleWords {
inline constexpr std::int32_t VECTOR_BYTES = 12;
inline std::intptr_t I(const vmArgs_t& args, int n) {
    return args.integer(n);
}
inline std::intptr_t F(const vmArgs_t& args, int n) {
    return static_cast<std::intptr_t>(static_cast<std::uint32_t>(args.integer(n)));
}
inline std::intptr_t P(const vmArgs_t& args, int n, std::int32_t bytes) {
    return CL_ModulePointer(args, n, bytes);
}
inline std::intptr_t S(const vmArgs_t& args, int n) {
    return CL_ModuleString(args, n);
}
inline std::intptr_t V(const vmArgs_t& args, int n) {
    return CL_ModulePointer(args, n, VECTOR_BYTES);
}
} // namespace moduleWords

// Copies at most size - 1 characters of text into argument n's buffer of size bytes, always terminated.
void CL_CopyTextOut(const vmArgs_t& args, int n, std::int32_t size, const char* text);
