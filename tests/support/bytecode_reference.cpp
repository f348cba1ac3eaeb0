// Deliberately simple: decode on the fly, a std::vector image, recursion for nested calls.
#include "support/bytecode_reference.h"

#include "core/vm/vm.h"
#include "core/vm/vm_opcodes.h"

#include <bit>
#include <cstring>

namespace {
// State shared by a top-level call and the calls nested in it: one image, one depth count and one
// programStack. The operand stack and the return list are local to each call instead.
struct machine_t {
    std::vector<std::uint8_t> code;
    std::vector<std::int32_t> starts; // byte position of each instruction
    std::vector<std::uint8_t> image;
    std::uint32_t mask = 0;
    std::int32_t programStack = 0;
    int depth = 0;

    // Builds the word from four bytes, lowest first, and masks each byte's address, so a read at
    // the image's last byte continues at address 0. Bytes 01 02 00 00 give 0x0201.
    std::uint32_t rd(std::uint32_t a) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(image[(a + static_cast<std::uint32_t>(i)) & mask]) << (8 * i);
        }
        return v;
    }
    void wr(std::uint32_t a, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            image[(a + static_cast<std::uint32_t>(i)) & mask] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    std::int32_t operand(std::int32_t at) const {
        std::int32_t v;
        std::memcpy(&v, &code[static_cast<std::size_t>(at) + 1], 4);
        return v;
    }
    int indexOf(std::int32_t position) const {
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (starts[i] == position) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::optional<std::int32_t> call(std::int32_t command, const std::vector<std::int32_t>& args);
    std::optional<std::int32_t> systemCall(std::int32_t number, std::int32_t at);
};

float f(std::uint32_t v) {
    return std::bit_cast<float>(v);
}
std::uint32_t u(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// The test modules' system calls: 0 returns a1 * 3 + 1; 1 calls the module again with command 1 and a1.
std::optional<std::int32_t> machine_t::systemCall(std::int32_t number, std::int32_t at) {
    // The first argument lies 8 bytes above the frame address, past the return slot and the call
    // number. An a1 of 5 makes call 0 answer 16.
    const auto a1 = static_cast<std::int32_t>(rd(static_cast<std::uint32_t>(at) + 8));
    if (number == 0) {
        return a1 * 3 + 1;
    }
    if (number == 1) {
        const std::int32_t saved = programStack;
        // The nested call builds its frame below the caller's, which therefore stays intact.
        programStack = at - 4;
        std::optional<std::int32_t> result = call(1, {a1});
        programStack = saved;
        return result;
    }
    return std::nullopt;
}

std::optional<std::int32_t> machine_t::call(std::int32_t command, const std::vector<std::int32_t>& args) {
    // Nested calls recurse on the host's stack, so the ninth level is refused.
    if (++depth > 8) {
        return std::nullopt;
    }
    const std::int32_t start = programStack;
    // The entry frame is 48 bytes: return slot, zero word, command at +8 and nine arguments from
    // +12 to +47. Missing arguments are written as 0 and those past the ninth are dropped.
    std::int32_t ps = start - 48;
    wr(static_cast<std::uint32_t>(ps), 0xFFFFFFFF);
    wr(static_cast<std::uint32_t>(ps) + 4, 0);
    wr(static_cast<std::uint32_t>(ps) + 8, static_cast<std::uint32_t>(command));
    for (std::size_t i = 0; i < 9; ++i) {
        wr(static_cast<std::uint32_t>(ps) + 12 + 4 * static_cast<std::uint32_t>(i),
           i < args.size() ? static_cast<std::uint32_t>(args[i]) : 0);
    }
    std::vector<std::uint32_t> stack;
    // Return points of calls inside the module stay here and never enter the image, so the
    // module's stores cannot alter them.
    std::vector<int> returns; // instruction indices
    int pc = 0;
    for (long steps = 0; steps < 10000000; ++steps) {
        // pc counts instructions, not bytes. Jump targets come straight from the module, so this
        // stops a bad one before starts is indexed.
        if (pc < 0 || pc >= static_cast<int>(starts.size())) {
            return std::nullopt;
        }
        const std::int32_t at = starts[static_cast<std::size_t>(pc)];
        const std::uint8_t op = code[static_cast<std::size_t>(at)];
        // Advancing first makes pc the return point for OP_CALL and the fall-through of a branch
        // not taken.
        ++pc;
        auto pop = [&] {
            const std::uint32_t v = stack.back();
            stack.pop_back();
            return v;
        };
        if (op >= OP_EQ && op <= OP_GEF) {
            const std::uint32_t b = pop(), a = pop();
            const auto sa = static_cast<std::int32_t>(a), sb = static_cast<std::int32_t>(b);
            // The table depends on the opcodes running from OP_EQ to OP_GEF in this order:
            // equality, signed, unsigned, float. With a = 0xFFFFFFFF and b = 1 the signed
            // less-than is taken and the unsigned one is not. With a NaN only the float != is
            // taken.
            const bool taken[] = {a == b,
                                  a != b,
                                  sa<sb, sa <= sb, sa>
                                      sb,
                                  sa >= sb,
                                  a<b, a <= b, a>
                                      b,
                                  a >= b,
                                  f(a) == f(b),
                                  f(a) != f(b),
                                  f(a) < f(b),
                                  f(a) <= f(b),
                                  f(a) > f(b),
                                  f(a) >= f(b)};
            if (taken[op - OP_EQ]) {
                pc = operand(at);
            }
            continue;
        }
        std::uint32_t b = 0, a = 0;
        switch (op) {
        case OP_ENTER: ps -= operand(at); break;
        case OP_LEAVE:
            ps += operand(at);
            // An empty return list means the entry function is leaving. Exactly one value must
            // remain on the operand stack, else the run counts as refused.
            if (returns.empty()) {
                --depth;
                return stack.size() == 1 ? std::optional<std::int32_t>(static_cast<std::int32_t>(stack[0]))
                                         : std::nullopt;
            }
            pc = returns.back();
            returns.pop_back();
            break;
        case OP_CALL: {
            // Negative targets are system calls: -1 is number 0, -2 is number 1.
            const auto t = static_cast<std::int32_t>(pop());
            if (t >= 0) {
                returns.push_back(pc);
                pc = t;
            } else {
                wr(static_cast<std::uint32_t>(ps) + 4, static_cast<std::uint32_t>(-t - 1));
                const std::int32_t saved = programStack;
                programStack = ps - 4;
                const std::optional<std::int32_t> r = systemCall(-t - 1, ps);
                programStack = saved;
                if (!r) {
                    return std::nullopt;
                }
                stack.push_back(static_cast<std::uint32_t>(*r));
            }
            break;
        }
        case OP_PUSH: stack.push_back(0); break;
        case OP_POP: pop(); break;
        case OP_CONST: stack.push_back(static_cast<std::uint32_t>(operand(at))); break;
        case OP_LOCAL: stack.push_back(static_cast<std::uint32_t>(ps + operand(at))); break;
        case OP_JUMP: pc = static_cast<int>(pop()); break;
        case OP_LOAD1:
            b = pop();
            stack.push_back(image[b & mask]);
            break;
        case OP_LOAD2:
            b = pop();
            stack.push_back(rd(b & mask) & 0xFFFF);
            break;
        case OP_LOAD4:
            b = pop();
            stack.push_back(rd(b & mask));
            break;
        case OP_STORE1:
            b = pop();
            a = pop();
            image[a & mask] = static_cast<std::uint8_t>(b);
            break;
        case OP_STORE2:
            b = pop();
            a = pop();
            // Two- and four-byte stores round the address down, while the loads use it as given.
            // The cleared low bit also keeps the + 1 inside the image.
            image[a & mask & ~1u] = static_cast<std::uint8_t>(b);
            image[(a & mask & ~1u) + 1] = static_cast<std::uint8_t>(b >> 8);
            break;
        case OP_STORE4:
            b = pop();
            a = pop();
            wr(a & mask & ~3u, b);
            break;
        case OP_ARG: wr(static_cast<std::uint32_t>(ps) + code[static_cast<std::size_t>(at) + 1], pop()); break;
        case OP_BLOCK_COPY: {
            b = pop();
            a = pop();
            const std::int32_t n = operand(at) / 4;
            for (std::int32_t i = 0; i < n; ++i) { // the generator never overlaps the two ranges
                wr((a & mask) + 4 * static_cast<std::uint32_t>(i), rd((b & mask) + 4 * static_cast<std::uint32_t>(i)));
            }
            break;
        }
        case OP_SEX8:
            b = pop();
            // The narrowing keeps the low byte and the widening repeats its sign bit: 0x80 becomes
            // 0xFFFFFF80.
            stack.push_back(static_cast<std::uint32_t>(static_cast<std::int8_t>(b)));
            break;
        case OP_SEX16:
            b = pop();
            stack.push_back(static_cast<std::uint32_t>(static_cast<std::int16_t>(b)));
            break;
        case OP_NEGI:
            b = pop();
            stack.push_back(0u - b);
            break;
        case OP_BCOM:
            b = pop();
            stack.push_back(~b);
            break;
        case OP_NEGF:
            b = pop();
            stack.push_back(u(-f(b)));
            break;
        case OP_CVIF:
            b = pop();
            stack.push_back(u(static_cast<float>(static_cast<std::int32_t>(b))));
            break;
        case OP_CVFI: {
            const float v = f(pop());
            // Casting a float outside the int32 range is undefined in C++, so the range is tested
            // first. NaN fails both comparisons and gives 0x80000000 too; -1.9 truncates to -1.
            stack.push_back(v >= -2147483648.0f && v < 2147483648.0f
                                ? static_cast<std::uint32_t>(static_cast<std::int32_t>(v))
                                : 0x80000000u);
            break;
        }
        default: {
            // What remains must be two-operand arithmetic; other opcodes end the run before
            // anything is popped.
            if (op < OP_ADD || op > OP_MULF || op == OP_BCOM || op == OP_NEGF) {
                return std::nullopt;
            }
            b = pop();
            a = pop();
            const auto sa = static_cast<std::int32_t>(a), sb = static_cast<std::int32_t>(b);
            // Both cases are undefined in C++, the second because 2147483648 does not fit in
            // int32.
            if ((op == OP_DIVI || op == OP_MODI) && (sb == 0 || (sa == INT32_MIN && sb == -1))) {
                return std::nullopt;
            }
            if ((op == OP_DIVU || op == OP_MODU) && b == 0) {
                return std::nullopt;
            }
            std::uint32_t r = 0;
            switch (op) {
            case OP_ADD: r = a + b; break;
            case OP_SUB: r = a - b; break;
            case OP_DIVI: r = static_cast<std::uint32_t>(sa / sb); break;
            case OP_DIVU: r = a / b; break;
            case OP_MODI: r = static_cast<std::uint32_t>(sa % sb); break;
            case OP_MODU: r = a % b; break;
            case OP_MULI:
            // The low 32 bits of a product are the same for signed and unsigned operands, so one
            // unsigned multiply serves both.
            case OP_MULU: r = a * b; break;
            case OP_BAND: r = a & b; break;
            case OP_BOR: r = a | b; break;
            case OP_BXOR: r = a ^ b; break;
            // Only the low five bits of the count matter, so a shift by 33 shifts by 1.
            case OP_LSH: r = a << (b & 31); break;
            case OP_RSHI: r = static_cast<std::uint32_t>(sa >> (b & 31)); break;
            case OP_RSHU: r = a >> (b & 31); break;
            case OP_ADDF: r = u(f(a) + f(b)); break;
            case OP_SUBF: r = u(f(a) - f(b)); break;
            case OP_DIVF: r = u(f(a) / f(b)); break;
            case OP_MULF: r = u(f(a) * f(b)); break;
            default: return std::nullopt;
            }
            stack.push_back(r);
        }
        }
        if (stack.size() > 200) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}
} // namespace

// Loads the file into a fresh machine and makes one call; the image is returned even when the
// result is empty. The header's offsets and lengths are used as they stand, so the file must be
// well formed.
referenceRun_t VM_ReferenceRun(const std::vector<std::uint8_t>& file, std::int32_t command,
                               const std::vector<std::int32_t>& args) {
    bytecodeHeader_t header;
    std::memcpy(&header, file.data(), sizeof(header));
    machine_t m;
    m.code.assign(file.begin() + header.codeOffset, file.begin() + header.codeOffset + header.codeLength);
    // Maps instruction numbers to byte positions, since jumps name instructions: an opcode at 0
    // with four operand bytes puts the next at 5.
    for (std::int32_t p = 0; static_cast<std::int32_t>(m.starts.size()) < header.instructionCount;) {
        m.starts.push_back(p);
        p += 1 + VM_OperandBytes(m.code[static_cast<std::size_t>(p)]);
    }
    const std::uint32_t d = static_cast<std::uint32_t>(header.dataLength + header.litLength + header.bssLength);
    std::uint32_t size = 1;
    // A power of two lets size - 1 serve as the address mask: a need of 70000 bytes gives 131072
    // and mask 0x1FFFF.
    while (size < d + VM_LOCAL_HEAP_BYTES + VM_STACK_BYTES) {
        size *= 2;
    }
    // The zero fill is the starting state of bss, heap and stack.
    m.image.assign(size, 0);
    std::memcpy(m.image.data(), file.data() + header.dataOffset,
                static_cast<std::size_t>(header.dataLength + header.litLength));
    m.mask = size - 1;
    // The stack starts one past the image's end and grows down.
    m.programStack = static_cast<std::int32_t>(size);
    referenceRun_t run;
    run.result = m.call(command, args);
    run.image = std::move(m.image);
    return run;
}
