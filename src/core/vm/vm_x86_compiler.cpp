// Bytecode to 32-bit x86: one template per opcode, three peephole devices on the operand stack (a pop
// cancelled by a push, the top kept in EAX, constants folded into immediates and absolute addresses) and a
// few fused sequences. The generated code masks every image address and checks targets, stacks and divisors.
#include "core/common/common.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/vm/vm_local.h"
#include "core/vm/vm_opcodes.h"
#include "core/vm/vm_x86.h"

#include <climits>

namespace {
constexpr std::int32_t MAX_MACHINE_CODE = 256 * 1024 * 1024;
constexpr std::int32_t TAKEN_IN = -1; // entry of an instruction that a fused template took in
constexpr int NO_OPCODE = -1;

// What an instruction's code must begin with.
enum mark_t : std::uint8_t {
    MARK_ENTRY = 1, // control may arrive other than by falling through: no peephole or fusion reaches across
    MARK_CHECK = 2, // the operand stack is checked here
};

// What the end of the output holds, for the peephole rules.
enum lastEmit_t : int {
    EMIT_OTHER = 0,     // nothing the rules know
    EMIT_STORE_TOP = 1, // "89 07": the top slot was just written from EAX
    EMIT_POP1 = 2,      // "83 EF 04"
    EMIT_POP2 = 3,      // "83 EF 08"
    EMIT_CONST_TOP = 4, // "C7 07" and the last constant
};

struct compiler_t {
    const vm_t* vm;
    std::span<const std::uint8_t> code;
    std::span<const std::int32_t> positions;
    const x86Addresses_t* at;
    x86Translation_t out;
    std::uint8_t* marks; // per instruction, mark_t bits
    std::int32_t instruction;
    std::int32_t pc; // read position in the bytecode
    int lastEmit;
    std::int32_t lastConst;
    int previousOps[2]; // opcodes of the last two instructions, [0] the latest
    std::int32_t localOperands[2];
    std::int32_t plainLocalEnd; // output length right after a LOCAL emitted as its plain eleven bytes, or -1
};

// The output -------------------------------------------------------------------------------------------

void grow(x86Translation_t& out, std::int32_t needed) {
    if (out.length + needed <= out.capacity) {
        return;
    }
    std::int64_t capacity = out.capacity;
    while (capacity < out.length + needed) {
        capacity *= 2;
    }
    if (capacity > MAX_MACHINE_CODE) {
        Com_RaiseError(ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
    }
    auto* bigger = static_cast<std::uint8_t*>(Z_Malloc(static_cast<std::int32_t>(capacity), TAG_VM));
    std::memcpy(bigger, out.code, static_cast<std::size_t>(out.length));
    Z_Free(out.code);
    out.code = bigger;
    out.capacity = static_cast<std::int32_t>(capacity);
}

void emitByte(compiler_t& c, std::uint8_t value) {
    grow(c.out, 1);
    c.out.code[c.out.length++] = value;
    c.lastEmit = EMIT_OTHER;
}

void X86_EmitDword(compiler_t& c, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        emitByte(c, static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

int hexDigit(char ch) {
    const std::int32_t value = Str_HexDigit(ch);
    if (value < 0) {
        Com_RaiseError(ERRLVL_DROP, "Hex: bad char '%c'", ch);
    }
    return value;
}

void X86_EmitHex(compiler_t& c, const char* text) {
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        const int high = hexDigit(p[0]);
        const int low = hexDigit(p[1]);
        emitByte(c, static_cast<std::uint8_t>(high * 16 + low));
        p += 2;
    }
}

// Takes bytes back off the end; the current instruction's code then starts no later than the new end.
void removeTail(compiler_t& c, std::int32_t bytes) {
    c.out.length -= bytes;
    if (c.out.entries[c.instruction] > c.out.length) {
        c.out.entries[c.instruction] = c.out.length;
    }
    c.lastEmit = EMIT_OTHER;
}

std::int32_t X86_ReadOperand(compiler_t& c) {
    const auto value = static_cast<std::int32_t>(VM_ReadWord(&c.code[static_cast<std::size_t>(c.pc)]));
    c.pc += 4;
    return value;
}

void callThrough(compiler_t& c, std::uint32_t pointer) {
    X86_EmitHex(c, "FF 15"); // call [pointer]
    X86_EmitDword(c, pointer);
}

std::uint32_t errorRoutine(const compiler_t& c, x86Error_t error) {
    return c.at->errors + 4 * static_cast<std::uint32_t>(error);
}

// The three peephole-aware helpers --------------------------------------------------------------------

void X86_EmitPushSlot(compiler_t& c) {
    if (c.lastEmit == EMIT_POP1) {
        removeTail(c, 3); // a pop and a push cancel
    } else if (c.lastEmit == EMIT_POP2) {
        removeTail(c, 3);
        X86_EmitHex(c, "83 EF 04"); // sub edi,4
    } else {
        X86_EmitHex(c, "83 C7 04"); // add edi,4
    }
    c.lastEmit = EMIT_OTHER;
}

bool previousLeavesTopInEAX(const compiler_t& c) {
    const int op = c.previousOps[0];
    return op == OP_DIVI || op == OP_DIVU || op == OP_MULI || op == OP_MULU;
}

void X86_EmitLoadTopEAX(compiler_t& c) {
    if (c.lastEmit == EMIT_STORE_TOP) {
        removeTail(c, 2); // EAX already holds the top
    } else if (previousLeavesTopInEAX(c)) {
        // nothing to do
    } else if (c.lastEmit == EMIT_CONST_TOP) {
        removeTail(c, 6);
        X86_EmitHex(c, "B8"); // mov eax,imm32
        X86_EmitDword(c, static_cast<std::uint32_t>(c.lastConst));
    } else {
        X86_EmitHex(c, "8B 07"); // mov eax,[edi]
    }
}

void maskEBX(compiler_t& c, std::uint32_t mask) {
    X86_EmitHex(c, "81 E3"); // and ebx,mask
    X86_EmitDword(c, mask);
}

void X86_EmitLoadTopEBX(compiler_t& c, std::uint32_t mask) {
    if (c.lastEmit == EMIT_STORE_TOP) {
        removeTail(c, 2);
        X86_EmitHex(c, "8B D8"); // mov ebx,eax
        maskEBX(c, mask);
    } else if (previousLeavesTopInEAX(c)) {
        X86_EmitHex(c, "8B D8");
        maskEBX(c, mask);
    } else if (c.lastEmit == EMIT_CONST_TOP) {
        removeTail(c, 6);
        X86_EmitHex(c, "BB"); // mov ebx,imm32: the constant masked as it is folded
        X86_EmitDword(c, static_cast<std::uint32_t>(c.lastConst) & mask);
    } else {
        X86_EmitHex(c, "8B 1F"); // mov ebx,[edi]
        maskEBX(c, mask);
    }
}

// Checks and flags ------------------------------------------------------------------------------------

// One unsigned compare: EDI below the lowest slot wraps around to a large distance. ECX holds nothing between
// instructions.
void emitOperandStackCheck(compiler_t& c) {
    X86_EmitHex(c, "8B CF 2B 0D"); // mov ecx,edi; sub ecx,[low]
    X86_EmitDword(c, c.at->operandStackLow);
    X86_EmitHex(c, "81 F9"); // cmp ecx,span
    X86_EmitDword(c, 4 * (X86_OPERAND_SLOTS - 1));
    X86_EmitHex(c, "76 06"); // jbe ok
    callThrough(c, errorRoutine(c, X86ERR_OPERAND_STACK));
}

std::uint8_t opcodeAt(const compiler_t& c, std::int32_t instruction) {
    return c.code[static_cast<std::size_t>(c.positions[static_cast<std::size_t>(instruction)])];
}

std::int32_t operandAt(const compiler_t& c, std::int32_t instruction) {
    return static_cast<std::int32_t>(
        VM_ReadWord(&c.code[static_cast<std::size_t>(c.positions[static_cast<std::size_t>(instruction)]) + 1]));
}

// Marks every instruction that control can reach other than by falling through: branch targets, constants
// that a jump or call takes, every data word that could be a switch table's entry, and the instruction after
// each call. The operand stack is checked at branch targets, at each return point, before each jump and call
// (whose targets are computed), and wherever X86_CHECK_INTERVAL instructions of straight code have gone
// unchecked, so that between two checks no path runs more than that many instructions. A chain of returns
// meets a check at each return point.
void markInstructions(compiler_t& c, std::span<const std::uint8_t> data) {
    const auto count = static_cast<std::int32_t>(c.positions.size());
    auto mark = [&](std::int64_t target, std::uint8_t bits) {
        if (target >= 0 && target < count) {
            c.marks[target] |= bits;
        }
    };
    for (std::size_t offset = 0; offset + 4 <= data.size(); offset += 4) {
        mark(static_cast<std::int32_t>(VM_ReadWord(&data[offset])), MARK_ENTRY);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t op = opcodeAt(c, i);
        if (VM_IsBranch(op)) {
            mark(operandAt(c, i), MARK_ENTRY | MARK_CHECK);
        }
        if (op == OP_CONST && i + 1 < count && (opcodeAt(c, i + 1) == OP_JUMP || opcodeAt(c, i + 1) == OP_CALL)) {
            mark(operandAt(c, i), MARK_ENTRY);
        }
        if (op == OP_CALL) {
            mark(i + 1, MARK_ENTRY | MARK_CHECK);
        }
        if (op == OP_JUMP || op == OP_CALL) {
            c.marks[i] |= MARK_CHECK;
        }
    }
    std::int32_t unchecked = 0; // instructions of straight code since the last check
    for (std::int32_t i = 0; i < count; ++i) {
        if ((c.marks[i] & MARK_CHECK) != 0 || ++unchecked == X86_CHECK_INTERVAL) {
            c.marks[i] |= MARK_CHECK;
            unchecked = 0;
        }
    }
}

// True when the next `ahead` instructions exist and none of them is marked.
bool canTakeIn(const compiler_t& c, int ahead) {
    for (int k = 1; k <= ahead; ++k) {
        const std::int32_t next = c.instruction + k;
        if (next >= static_cast<std::int32_t>(c.positions.size()) || c.marks[next] != 0) {
            return false;
        }
    }
    return true;
}

// Templates -------------------------------------------------------------------------------------------

void emitImageAccess(compiler_t& c, const char* opcodeBytes) {
    X86_EmitHex(c, opcodeBytes); // op [ebx+db]
    X86_EmitDword(c, c.at->dataBase);
}

std::uint32_t storeMask(const compiler_t& c, int op) {
    const std::uint32_t mask = c.at->dataMask;
    return op == OP_STORE4 ? mask & ~3u : op == OP_STORE2 ? mask & ~1u : mask;
}

const char* storeBytes(int op) {
    return op == OP_STORE4 ? "89 83" : op == OP_STORE2 ? "66 89 83" : "88 83";
}

// OP_CONST with what follows it; returns the instructions it took in.
int translateConst(compiler_t& c) {
    const std::int32_t value = X86_ReadOperand(c);
    const std::uint32_t mask = c.at->dataMask;
    const int next = canTakeIn(c, 1) ? opcodeAt(c, c.instruction + 1) : NO_OPCODE;
    if (next == OP_LOAD4 || next == OP_LOAD2 || next == OP_LOAD1) {
        X86_EmitPushSlot(c);
        X86_EmitHex(c, "BB"); // mov ebx,absolute address
        X86_EmitDword(c, c.at->dataBase + (static_cast<std::uint32_t>(value) & mask));
        X86_EmitHex(c, next == OP_LOAD4 ? "8B 03" : next == OP_LOAD2 ? "0F B7 03" : "0F B6 03");
        X86_EmitHex(c, "89 07");
        c.lastEmit = EMIT_STORE_TOP;
        return 1;
    }
    if (next == OP_STORE4 || next == OP_STORE2 || next == OP_STORE1) {
        X86_EmitLoadTopEBX(c, storeMask(c, next));
        X86_EmitHex(c, "B8"); // mov eax,value
        X86_EmitDword(c, static_cast<std::uint32_t>(value));
        emitImageAccess(c, storeBytes(next));
        X86_EmitHex(c, "83 EF 04");
        c.lastEmit = EMIT_POP1;
        return 1;
    }
    if (next == OP_ADD || next == OP_SUB) {
        X86_EmitHex(c, next == OP_ADD ? "81 07" : "81 2F"); // add/sub dword [edi],value
        X86_EmitDword(c, static_cast<std::uint32_t>(value));
        return 1;
    }
    X86_EmitPushSlot(c);
    X86_EmitHex(c, "C7 07"); // mov dword [edi],value
    X86_EmitDword(c, static_cast<std::uint32_t>(value));
    c.lastConst = value;
    c.lastEmit = EMIT_CONST_TOP;
    return 0;
}

void translateLocal(compiler_t& c) {
    const std::int32_t value = X86_ReadOperand(c);
    const std::int32_t start = c.out.length;
    X86_EmitPushSlot(c);
    const bool plainPush = c.out.length == start + 3 && c.out.code[start + 1] == 0xC7;
    X86_EmitHex(c, "8D 86"); // lea eax,[esi+value]
    X86_EmitDword(c, static_cast<std::uint32_t>(value));
    X86_EmitHex(c, "89 07");
    c.lastEmit = EMIT_STORE_TOP;
    c.localOperands[1] = c.localOperands[0];
    c.localOperands[0] = value;
    c.plainLocalEnd = plainPush && c.marks[c.instruction] == 0 ? c.out.length : -1;
}

// OP_LOAD4, possibly an update in place: LOAD4, CONST c, ADD or SUB, STORE4.
int translateLoad4(compiler_t& c) {
    const std::uint32_t mask = c.at->dataMask;
    const bool update = canTakeIn(c, 3) && opcodeAt(c, c.instruction + 1) == OP_CONST &&
                        (opcodeAt(c, c.instruction + 2) == OP_ADD || opcodeAt(c, c.instruction + 2) == OP_SUB) &&
                        opcodeAt(c, c.instruction + 3) == OP_STORE4;
    if (update) {
        const std::int32_t constant = operandAt(c, c.instruction + 1);
        const bool add = opcodeAt(c, c.instruction + 2) == OP_ADD;
        // The same local twice in front: the address is on the stack once, and the second copy goes.
        const bool sameLocal = c.previousOps[0] == OP_LOCAL && c.previousOps[1] == OP_LOCAL &&
                               c.localOperands[0] == c.localOperands[1] && c.plainLocalEnd == c.out.length;
        if (sameLocal) {
            removeTail(c, 11);
            c.lastEmit = EMIT_STORE_TOP; // the first local's "89 07" ends the output again
        }
        X86_EmitLoadTopEBX(c, sameLocal ? mask & ~3u : mask);
        bool inPlace = false;
        if (sameLocal && constant == 1) {
            emitImageAccess(c, add ? "FF 83" : "FF 8B"); // inc/dec dword [ebx+db]
            inPlace = true;
        } else {
            emitImageAccess(c, "8B 83");       // mov eax,[ebx+db]
            X86_EmitHex(c, add ? "05" : "2D"); // add/sub eax,constant
            X86_EmitDword(c, static_cast<std::uint32_t>(constant));
        }
        if (!inPlace) {
            if (!sameLocal) {
                X86_EmitHex(c, "83 EF 04 8B 1F"); // the store address: the slot below
                maskEBX(c, mask & ~3u);
            }
            emitImageAccess(c, "89 83"); // mov [ebx+db],eax
        }
        X86_EmitHex(c, "83 EF 04");
        c.lastEmit = EMIT_POP1;
        return 3;
    }
    if (c.lastEmit == EMIT_STORE_TOP) {
        removeTail(c, 2);
        X86_EmitHex(c, "25"); // and eax,mask
        X86_EmitDword(c, mask);
        emitImageAccess(c, "8B 80"); // mov eax,[eax+db]
        X86_EmitHex(c, "89 07");
    } else {
        X86_EmitLoadTopEBX(c, mask);
        emitImageAccess(c, "8B 83");
        X86_EmitHex(c, "89 07");
    }
    c.lastEmit = EMIT_STORE_TOP;
    return 0;
}

void translateBranch(compiler_t& c, int op) {
    static constexpr const char* skipInteger[] = {"75 06", "74 06", "7D 06", "7F 06", "7E 06",
                                                  "7C 06", "73 06", "77 06", "76 06", "72 06"};
    static constexpr const char* testFloat[] = {"F6 C4 40 74 06", "F6 C4 40 75 06", "F6 C4 01 74 06",
                                                "F6 C4 41 74 06", "F6 C4 41 75 06", "F6 C4 01 75 06"};
    const std::int32_t target = X86_ReadOperand(c);
    X86_EmitHex(c, "83 EF 08");
    if (op <= OP_GEU) {
        X86_EmitHex(c, "8B 47 04 3B 47 08"); // mov eax,[edi+4]; cmp eax,[edi+8]
        X86_EmitHex(c, skipInteger[op - OP_EQ]);
    } else {
        X86_EmitHex(c, "D9 47 04 D8 5F 08 DF E0"); // fld [edi+4]; fcomp [edi+8]; fnstsw ax
        X86_EmitHex(c, testFloat[op - OP_EQF]);
    }
    X86_EmitHex(c, "FF 25"); // jmp [T + 4 * target]
    X86_EmitDword(c, c.at->instructionTable + 4 * static_cast<std::uint32_t>(target));
}

void checkDivisor(compiler_t& c, bool isSigned) {
    X86_EmitHex(c, "8B 0F 85 C9 75 06"); // mov ecx,[edi]; test ecx,ecx; jnz
    callThrough(c, errorRoutine(c, X86ERR_DIVIDE_BY_ZERO));
    if (isSigned) {
        X86_EmitHex(c, "83 F9 FF 75 0F 81 7F FC 00 00 00 80 75 06"); // ecx == -1 and [edi-4] == INT_MIN
        callThrough(c, errorRoutine(c, X86ERR_DIVIDE_OVERFLOW));
    }
}

void translateBlockCopy(compiler_t& c) {
    const auto words = static_cast<std::uint32_t>(X86_ReadOperand(c)) / 4;
    X86_EmitHex(c, "56 57 8B 37 8B 7F FC"); // push esi; push edi; esi := source; edi := destination
    X86_EmitHex(c, "B8");                   // mov eax,mask
    X86_EmitDword(c, c.at->dataMask);
    X86_EmitHex(c, "23 F0 23 F8"); // and esi,eax; and edi,eax
    // ecx := min(words, (image size - max(esi, edi)) / 4): neither range passes the image's end.
    X86_EmitHex(c, "8B C6 3B C7 73 02 8B C7"); // eax := max(esi, edi)
    X86_EmitHex(c, "BA");                      // mov edx,image size
    X86_EmitDword(c, c.at->dataMask + 1);
    X86_EmitHex(c, "2B D0 C1 EA 02"); // sub edx,eax; shr edx,2
    X86_EmitHex(c, "B9");             // mov ecx,words
    X86_EmitDword(c, words);
    X86_EmitHex(c, "3B CA 76 02 8B CA"); // cmp ecx,edx; jbe; mov ecx,edx
    X86_EmitHex(c, "BB");                // mov ebx,db
    X86_EmitDword(c, c.at->dataBase);
    X86_EmitHex(c, "03 F3 03 FB F3 A5 5F 5E 83 EF 08"); // add esi,ebx; add edi,ebx; rep movsd; pop; pop; pop two
    c.lastEmit = EMIT_POP2;
}

// True when the jump being translated can only be reached from the constant before it, and that constant
// names an instruction: its target needs no check at run time.
bool jumpsToAKnownInstruction(const compiler_t& c) {
    if (c.instruction == 0 || (c.marks[c.instruction] & MARK_ENTRY) != 0 ||
        opcodeAt(c, c.instruction - 1) != OP_CONST) {
        return false;
    }
    const std::int32_t target = operandAt(c, c.instruction - 1);
    return target >= 0 && target < static_cast<std::int32_t>(c.positions.size());
}

// One instruction; returns how many following instructions its template took in.
int translate(compiler_t& c, int op) {
    const std::uint32_t mask = c.at->dataMask;
    switch (op) {
    case OP_UNDEF:
    case OP_BREAK: return 0;
    case OP_ENTER:
        X86_EmitHex(c, "81 EE"); // sub esi,frame
        X86_EmitDword(c, static_cast<std::uint32_t>(X86_ReadOperand(c)));
        X86_EmitHex(c, "81 FE"); // cmp esi,stack bottom
        X86_EmitDword(c, c.at->stackBottom);
        X86_EmitHex(c, "77 06"); // ja ok
        callThrough(c, errorRoutine(c, X86ERR_PROGRAM_STACK));
        X86_EmitHex(c, "81 FE"); // cmp esi,image size
        X86_EmitDword(c, mask + 1);
        X86_EmitHex(c, "76 06"); // jbe ok
        callThrough(c, errorRoutine(c, X86ERR_PROGRAM_STACK));
        return 0;
    case OP_LEAVE:
        X86_EmitHex(c, "81 C6"); // add esi,frame
        X86_EmitDword(c, static_cast<std::uint32_t>(X86_ReadOperand(c)));
        X86_EmitHex(c, "C3");
        return 0;
    case OP_CALL:
        X86_EmitHex(c, "8B DE"); // mov ebx,esi, masked: the frame word stays in the image
        maskEBX(c, mask & ~3u);
        X86_EmitHex(c, "C7 83"); // mov dword [ebx+db],return position
        X86_EmitDword(c, c.at->dataBase);
        X86_EmitDword(c, static_cast<std::uint32_t>(c.pc));
        callThrough(c, c.at->callDispatch);
        return 0;
    case OP_PUSH: X86_EmitPushSlot(c); return 0;
    case OP_POP:
        X86_EmitHex(c, "83 EF 04");
        c.lastEmit = EMIT_POP1;
        return 0;
    case OP_CONST: return translateConst(c);
    case OP_LOCAL: translateLocal(c); return 0;
    case OP_JUMP:
        X86_EmitHex(c, "83 EF 04 8B 47 04"); // pop; mov eax,[edi+4]
        if (!jumpsToAKnownInstruction(c)) {
            X86_EmitHex(c, "3D"); // cmp eax,count
            X86_EmitDword(c, static_cast<std::uint32_t>(c.positions.size()));
            X86_EmitHex(c, "72 06"); // jb ok
            callThrough(c, errorRoutine(c, X86ERR_BAD_TARGET));
        }
        X86_EmitHex(c, "FF 24 85"); // jmp [eax*4+T]
        X86_EmitDword(c, c.at->instructionTable);
        return 0;
    case OP_LOAD4: return translateLoad4(c);
    case OP_LOAD2:
    case OP_LOAD1:
        X86_EmitLoadTopEBX(c, mask);
        emitImageAccess(c, op == OP_LOAD2 ? "0F B7 83" : "0F B6 83");
        X86_EmitHex(c, "89 07");
        c.lastEmit = EMIT_STORE_TOP;
        return 0;
    case OP_STORE4:
    case OP_STORE2:
    case OP_STORE1:
        X86_EmitLoadTopEAX(c);
        X86_EmitHex(c, "8B 5F FC"); // mov ebx,[edi-4]
        maskEBX(c, storeMask(c, op));
        emitImageAccess(c, storeBytes(op));
        X86_EmitHex(c, "83 EF 08");
        c.lastEmit = EMIT_POP2;
        return 0;
    case OP_ARG: {
        const std::uint32_t offset = c.code[static_cast<std::size_t>(c.pc++)];
        X86_EmitLoadTopEAX(c);
        X86_EmitHex(c, "8D 9E"); // lea ebx,[esi+offset], masked
        X86_EmitDword(c, offset);
        maskEBX(c, mask & ~3u);
        emitImageAccess(c, "89 83");
        X86_EmitHex(c, "83 EF 04");
        c.lastEmit = EMIT_POP1;
        return 0;
    }
    case OP_BLOCK_COPY: translateBlockCopy(c); return 0;
    case OP_SEX8:
        X86_EmitHex(c, "0F BE 07 89 07");
        c.lastEmit = EMIT_STORE_TOP;
        return 0;
    case OP_SEX16:
        X86_EmitHex(c, "0F BF 07 89 07");
        c.lastEmit = EMIT_STORE_TOP;
        return 0;
    case OP_NEGI: X86_EmitHex(c, "F7 1F"); return 0;
    case OP_DIVI:
    case OP_DIVU:
    case OP_MODI:
    case OP_MODU: {
        const bool isSigned = op == OP_DIVI || op == OP_MODI;
        checkDivisor(c, isSigned);
        X86_EmitHex(c, isSigned ? "8B 47 FC 99 F7 3F" : "8B 47 FC 33 D2 F7 37");
        X86_EmitHex(c, op == OP_DIVI || op == OP_DIVU ? "89 47 FC 83 EF 04" : "89 57 FC 83 EF 04");
        c.lastEmit = EMIT_POP1;
        return 0;
    }
    case OP_MULI:
    case OP_MULU:
        X86_EmitHex(c, op == OP_MULI ? "8B 47 FC F7 2F 89 47 FC 83 EF 04" : "8B 47 FC F7 27 89 47 FC 83 EF 04");
        c.lastEmit = EMIT_POP1;
        return 0;
    case OP_ADD:
    case OP_SUB:
    case OP_BAND:
    case OP_BOR:
    case OP_BXOR: {
        X86_EmitLoadTopEAX(c);
        const char* apply = op == OP_ADD    ? "01 47 FC"
                            : op == OP_SUB  ? "29 47 FC"
                            : op == OP_BAND ? "21 47 FC"
                            : op == OP_BOR  ? "09 47 FC"
                                            : "31 47 FC";
        X86_EmitHex(c, apply);
        X86_EmitHex(c, "83 EF 04");
        c.lastEmit = EMIT_POP1;
        return 0;
    }
    case OP_BCOM: X86_EmitHex(c, "F7 17"); return 0;
    case OP_LSH:
    case OP_RSHI:
    case OP_RSHU:
        X86_EmitHex(c, "8B 0F");
        X86_EmitHex(c, op == OP_LSH ? "D3 67 FC" : op == OP_RSHI ? "D3 7F FC" : "D3 6F FC");
        X86_EmitHex(c, "83 EF 04");
        c.lastEmit = EMIT_POP1;
        return 0;
    case OP_NEGF: X86_EmitHex(c, "D9 07 D9 E0 D9 1F"); return 0;
    case OP_ADDF:
        X86_EmitHex(c, "D9 47 FC D8 07 D9 5F FC 83 EF 04");
        c.lastEmit = EMIT_POP1;
        return 0;
    case OP_SUBF: X86_EmitHex(c, "83 EF 04 D9 07 D8 67 04 D9 1F"); return 0;
    case OP_DIVF: X86_EmitHex(c, "83 EF 04 D9 07 D8 77 04 D9 1F"); return 0;
    case OP_MULF: X86_EmitHex(c, "83 EF 04 D9 07 D8 4f 04 D9 1F"); return 0;
    case OP_CVIF: X86_EmitHex(c, "DB 07 D9 1F"); return 0;
    case OP_CVFI:
        X86_EmitHex(c, "D9 07");
        callThrough(c, c.at->floatToInt);
        X86_EmitHex(c, "89 07");
        c.lastEmit = EMIT_STORE_TOP;
        return 0;
    default:
        if (VM_IsBranch(static_cast<std::uint8_t>(op))) {
            translateBranch(c, op);
            return 0;
        }
        Com_RaiseError(ERRLVL_DROP, "VM_CompileX86: bad opcode %i at offset %i", op, c.pc - 1);
    }
}

void translateAll(compiler_t& c) {
    const auto count = static_cast<std::int32_t>(c.positions.size());
    c.previousOps[0] = c.previousOps[1] = NO_OPCODE;
    c.plainLocalEnd = -1;
    for (c.instruction = 0; c.instruction < count;) {
        c.pc = c.positions[static_cast<std::size_t>(c.instruction)];
        c.out.entries[c.instruction] = c.out.length;
        if (c.marks[c.instruction] != 0) {
            if ((c.marks[c.instruction] & MARK_CHECK) != 0) {
                emitOperandStackCheck(c);
            }
            c.lastEmit = EMIT_OTHER;
            c.previousOps[0] = c.previousOps[1] = NO_OPCODE;
            c.plainLocalEnd = -1;
        }
        const int op = c.code[static_cast<std::size_t>(c.pc++)];
        const int takenIn = translate(c, op);
        for (int k = 0; k <= takenIn; ++k) {
            if (k > 0) {
                c.out.entries[c.instruction + k] = TAKEN_IN;
            }
            c.previousOps[1] = c.previousOps[0];
            c.previousOps[0] = k == 0 ? op : opcodeAt(c, c.instruction + k);
        }
        if (op != OP_LOCAL) {
            c.plainLocalEnd = -1;
        }
        c.instruction += 1 + takenIn;
    }
    // Falling off the end, and every jump or call to an instruction that a template took in, lands here.
    c.out.badTarget = c.out.length;
    callThrough(c, errorRoutine(c, X86ERR_BAD_TARGET));
    for (std::int32_t i = 0; i < count; ++i) {
        if (c.out.entries[i] == TAKEN_IN) {
            c.out.entries[i] = c.out.badTarget;
        }
    }
}
} // namespace

void X86_EmitHexTo(x86Translation_t& out, const char* text) {
    compiler_t c{};
    c.out = out;
    std::int32_t entry = 0;
    c.out.entries = &entry;
    X86_EmitHex(c, text);
    c.out.entries = out.entries;
    out = c.out;
}

x86Translation_t X86_Translate(const vm_t* vm, std::span<const std::uint8_t> code,
                               std::span<const std::int32_t> positions, std::span<const std::uint8_t> data,
                               const x86Addresses_t& addresses) {
    compiler_t c{};
    c.vm = vm;
    c.code = code;
    c.positions = positions;
    c.at = &addresses;
    const auto count = static_cast<std::int32_t>(positions.size());
    c.out.capacity = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(code.size()) * 8 + 256, MAX_MACHINE_CODE));
    c.out.code = static_cast<std::uint8_t*>(Z_Malloc(c.out.capacity, TAG_VM));
    c.out.entries = static_cast<std::int32_t*>(Z_Malloc(count * 4, TAG_VM));
    c.marks = static_cast<std::uint8_t*>(Z_Malloc(count + 2, TAG_VM, true));
    try {
        markInstructions(c, data);
        translateAll(c);
    } catch (...) {
        Z_Free(c.out.code);
        Z_Free(c.out.entries);
        Z_Free(c.marks);
        throw;
    }
    Z_Free(c.marks);
    return c.out;
}
