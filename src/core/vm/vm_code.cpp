// One decoding of the bytecode that both engines start from; whatever can be checked before the module
// runs is checked here, once.
#include "core/common/common.h"
#include "core/vm/vm_local.h"
#include "core/vm/vm_opcodes.h"

// Turns instruction numbers into byte positions in one pass over the code, then uses the number of
// instructions to check every branch target in a second pass.
void VM_DecodeCode(const vm_t* vm, std::span<const std::uint8_t> code, std::span<std::int32_t> positions,
                   const char* engine) {
    const auto length = static_cast<std::int64_t>(code.size());
    std::int64_t position = 0;
    for (std::int32_t& start : positions) {
        // The first test guards the read of the opcode in the second. With 10 bytes of code, a
        // five-byte instruction at 6 needs 11 and drops.
        if (position >= length || position + 1 + VM_OperandBytes(code[static_cast<std::size_t>(position)]) > length) {
            Com_RaiseError(ERRLVL_DROP, "%s: pc > header->codeLength", engine);
        }
        start = static_cast<std::int32_t>(position);
        position += 1 + VM_OperandBytes(code[static_cast<std::size_t>(position)]);
    }
    const auto count = static_cast<std::uint32_t>(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const std::uint8_t* at = code.data() + positions[i];
        // Branch operands are instruction numbers; compared unsigned, a negative one is too large
        // as well.
        if (VM_IsBranch(at[0]) && VM_ReadWord(at + 1) >= count) {
            Com_RaiseError(ERRLVL_DROP, "%s: %s branches from instruction %i to %i, outside its %u instructions",
                           engine, vm->name, static_cast<int>(i), static_cast<int>(VM_ReadWord(at + 1)), count);
        }
    }
}
