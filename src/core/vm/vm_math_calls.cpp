/*
 * Answers the memory, text and maths system calls that the game, client game and menu modules have
 * in common. The call number picks a case in one switch; vmArgs_t turns the module's words into
 * spans, text, records or floats, and the result goes back as a single word. Nothing is kept
 * between calls.
 */
#include "core/vm/vm_math_calls.h"

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "interfaces/cgame_module.h"
#include "interfaces/game_module.h"
#include "interfaces/ui_module.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <span>

namespace {

using M = GameTrap;

// The three modules number their maths alike; this file serves them all by the game's names.
template <class Trap>
constexpr bool NumberedAsTheGame() {
    return static_cast<int>(Trap::Memset) == static_cast<int>(M::Memset) &&
           static_cast<int>(Trap::MatrixMultiply) == static_cast<int>(M::MatrixMultiply) &&
           static_cast<int>(Trap::MathReserved1) == static_cast<int>(M::MathReserved1) &&
           static_cast<int>(Trap::Asin) == static_cast<int>(M::Asin);
}
// The switch below casts the call number to the game's enum whichever module made the call, so
// different numbering must stop the build here; otherwise a module would get the wrong function.
static_assert(NumberedAsTheGame<CgameTrap>() && NumberedAsTheGame<UiTrap>());

// A float travels as its bits, not as a converted number: 1.0f becomes 0x3F800000. On a 64-bit
// host the sign bit is extended upwards, and the low 32 bits still hold the float.
std::intptr_t FloatWord(float value) {
    return static_cast<std::intptr_t>(std::bit_cast<std::int32_t>(value));
}

// Taken in double precision and rounded once, so that every build's library gives the same float.
std::intptr_t RoundedWord(double value) {
    return FloatWord(static_cast<float>(value));
}

double Real(const vmArgs_t& args, int n) {
    return static_cast<double>(args.real(n));
}

template <class T>
T& Required(const vmArgs_t& args, int n) {
    T* record = args.record<T>(n);
    if (record == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "module system call %i: null argument %i", args.number(), n);
    }
    return *record;
}

} // namespace

std::intptr_t VM_MathCall(const vmArgs_t& args) {
    switch (static_cast<M>(args.number())) {
    // A null destination is an empty span, which the C library may not be handed even for no bytes.
    case M::Memset: {
        const std::span<std::byte> target = args.buffer(1, args.integer(3));
        if (!target.empty()) {
            std::memset(target.data(), args.integer(2), target.size());
        }
        return 0;
    }
    case M::Memcpy: {
        const std::span<std::byte> target = args.buffer(1, args.integer(3));
        const std::span<std::byte> source = args.buffer(2, args.integer(3));
        if (!target.empty() && !source.empty()) {
            // The two ranges come from the module and may overlap, which memmove allows and memcpy
            // does not.
            std::memmove(target.data(), source.data(), target.size());
        }
        return 0;
    }
    case M::Strncpy: VM_CopyModuleText(args.textBuffer(1, args.integer(3)), args.text(2)); return args.word(1);
    case M::Sin: return RoundedWord(std::sin(Real(args, 1)));
    case M::Cos: return RoundedWord(std::cos(Real(args, 1)));
    case M::Atan2: return RoundedWord(std::atan2(Real(args, 1), Real(args, 2)));
    case M::Sqrt: return RoundedWord(std::sqrt(Real(args, 1)));
    case M::MatrixMultiply:
        // With several nulls, the message may name any of them: C++ leaves the evaluation order of
        // arguments open.
        Mat3_Multiply(Required<axis3_t>(args, 1), Required<axis3_t>(args, 2), Required<axis3_t>(args, 3));
        return 0;
    case M::AngleVectors:
        // Only the angles go through Required; the three outputs are handed on as pointers, null
        // included.
        Angles_ToBasisVectors(Required<float3_t>(args, 1), args.record<float3_t>(2), args.record<float3_t>(3),
                              args.record<float3_t>(4));
        return 0;
    case M::PerpendicularVector: Vec3_Perpendicular(Required<float3_t>(args, 1), Required<float3_t>(args, 2)); return 0;
    case M::Floor: return RoundedWord(std::floor(Real(args, 1)));
    case M::Ceil: return RoundedWord(std::ceil(Real(args, 1)));
    case M::Acos: return FloatWord(Math_ArcCos(args.real(1)));
    case M::Asin: return FloatWord(Math_ArcSin(args.real(1)));
    case M::MathReserved1:
    case M::MathReserved2:
    default: return 0;
    }
}
