// The x86 translation, read back by an independent disassembler (objdump) on every host.
#include "vm_fixture.h"

#include "core/memory/zone.h"
#include "core/vm/vm_local.h"
#include "core/vm/vm_x86.h"
#include "support/host_shell.h"

#include <array>
#include <cstdio>
#include <regex>
#include <sstream>

namespace {
constexpr x86Addresses_t addresses{
    0x10000000, // data base
    0x003FFFFF, // mask
    0x003E0000, // stack bottom
    0x20000000, // instruction table
    0x30000000, // call dispatch pointer
    0x30000004, // float-to-int pointer
    0x30000008, // error routines
    0x30000100, // operand stack low
};

struct listing_t {
    std::vector<std::int32_t> offsets; // instruction starts
    std::vector<std::string> text;     // "mov eax,DWORD PTR [edi]"
    std::vector<std::int32_t> entries; // per bytecode instruction
    std::int32_t badTarget = 0;
    std::string all; // one instruction a line

    // Instructions from bytecode instruction `from` up to (not including) `to`.
    std::string between(std::int32_t from, std::int32_t to) const {
        std::string out;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] >= from && offsets[i] < to) {
                out += text[i] + "\n";
            }
        }
        return out;
    }
};

std::string run(const std::string& command) {
    std::string output;
    if (!testsupport::HOST_SHELL) {
        return output;
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer{};
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), got);
    }
    pclose(pipe);
    return output;
}

// Translates assembled bytecode and disassembles the machine code with objdump.
listing_t translate(std::string_view source) {
    const assembledModule_t module = VM_Assemble(source);
    bytecodeHeader_t header;
    std::memcpy(&header, module.file.data(), sizeof(header));
    const std::span<const std::uint8_t> code(module.file.data() + header.codeOffset,
                                             static_cast<std::size_t>(header.codeLength));
    const std::span<const std::uint8_t> data(module.file.data() + header.dataOffset,
                                             static_cast<std::size_t>(header.dataLength));
    vm_t vm{};
    std::strcpy(vm.name, "x86");
    vm.instructionCount = header.instructionCount;
    std::vector<std::int32_t> positions(static_cast<std::size_t>(header.instructionCount));
    VM_DecodeCode(&vm, code, positions, "VM_CompileX86");
    const x86Translation_t out = X86_Translate(&vm, code, positions, data, addresses);

    listing_t listing;
    listing.entries.assign(out.entries, out.entries + header.instructionCount);
    listing.badTarget = out.badTarget;
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vv-x86-" +
                             std::to_string(::getpid()) + ".bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(out.code, 1, static_cast<std::size_t>(out.length), file);
    std::fclose(file);
    Z_Free(out.code);
    Z_Free(out.entries);
    const std::string dump = run("objdump -D -b binary -mi386 -M intel " + path);
    std::remove(path.c_str());

    static const std::regex line(R"(^\s*([0-9a-f]+):\t(?:[0-9a-f]{2} )+\s*\t(.*)$)");
    std::istringstream lines(dump);
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch match;
        if (std::regex_match(text, match, line)) {
            std::string instruction = std::regex_replace(match[2].str(), std::regex(R"(\s+)"), " ");
            while (!instruction.empty() && instruction.back() == ' ') {
                instruction.pop_back();
            }
            listing.offsets.push_back(static_cast<std::int32_t>(std::stoul(match[1].str(), nullptr, 16)));
            listing.text.push_back(instruction);
            listing.all += instruction + "\n";
        }
    }
    return listing;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}
} // namespace

class X86Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The Windows build runs its tests under emulation, without the host's binutils; the emitter's
        // output is the same there, and is read back wherever objdump runs.
        if (run("objdump --version").empty()) {
            GTEST_SKIP() << "objdump is not available to read the generated code back";
        }
    }
};

TEST_F(X86Test, ConstantLoadFoldsIntoAnAbsoluteMaskedAddress) {
    const listing_t l = translate("enter 8\nconst 8\nload4\nconst 0x400010\nload1\nadd\nleave 8\n");
    EXPECT_TRUE(contains(l.all, "mov ebx,0x10000008\nmov eax,DWORD PTR [ebx]\nmov DWORD PTR [edi],eax\n")) << l.all;
    EXPECT_TRUE(contains(l.all, "mov ebx,0x10000010\nmovzx eax,BYTE PTR [ebx]\n")) << l.all;
    EXPECT_EQ(l.entries[2], l.badTarget) << "the load was taken into the constant";
}

TEST_F(X86Test, PopAndPushCancelExceptAtAJumpTarget) {
    // Instruction 3 (push) follows a pop and is no target: both vanish. Instruction 6 is a branch target.
    const listing_t l = translate(R"(
        enter 8
        const 1
        pop
        push
        pop
        const 0 const 0
        eq @target
        pop
    target:
        push
        leave 8
    )");
    const std::string cancelled = l.between(l.entries[2], l.entries[5]);
    EXPECT_FALSE(contains(cancelled, "add edi,0x4")) << cancelled;
    const std::string kept = l.between(l.entries[8], l.entries[10]);
    EXPECT_TRUE(contains(kept, "sub edi,0x4")) << kept;
    EXPECT_TRUE(contains(kept, "add edi,0x4")) << kept;
    EXPECT_TRUE(contains(kept, "sub ecx,DWORD PTR ds:0x30000100")) << "a target checks the operand stack";
}

TEST_F(X86Test, AConstantEndingInTheStoreBytesIsNotMistakenForAStore) {
    // const 0x07890000 + add emits "81 07 00 00 89 07": its tail looks like "mov [edi],eax".
    const listing_t l = translate("enter 8\nlocal 0\nconst 0x07890000\nadd\nload4\nleave 8\n");
    EXPECT_TRUE(contains(l.all, "add DWORD PTR [edi],0x7890000\nmov ebx,DWORD PTR [edi]\nand ebx,0x3fffff\n")) << l.all;
}

TEST_F(X86Test, SwitchTableEntriesAreTargetsThatNoPeepholeCrosses) {
    // The data word names instruction 3 (push after a pop): the push must stay. The jump that would take
    // the entry checks the operand stack itself, so the entry needs no check of its own.
    const listing_t l = translate(R"(
        enter 8
        const 0
        pop
    case: push
        leave 8
        .data @case
    )");
    const std::string atCase = l.between(l.entries[3], l.entries[4]);
    EXPECT_TRUE(contains(atCase, "add edi,0x4")) << atCase;
    EXPECT_FALSE(contains(atCase, "sub ecx,DWORD PTR ds:0x30000100")) << atCase;
}

TEST_F(X86Test, UpdatesInPlaceBecomeOneIncrement) {
    const listing_t l = translate("enter 8\nlocal 8\nlocal 8\nload4\nconst 1\nadd\nstore4\nconst 0\nleave 8\n");
    EXPECT_TRUE(contains(l.all, "inc DWORD PTR [ebx+0x10000000]")) << l.all;
    EXPECT_EQ(std::count(l.all.begin(), l.all.end(), '\n') > 0, true);
    const listing_t other = translate("enter 8\nlocal 8\nlocal 12\nload4\nconst 5\nsub\nstore4\nconst 0\nleave 8\n");
    EXPECT_TRUE(contains(other.all, "sub eax,0x5")) << other.all;
    EXPECT_FALSE(contains(other.all, "dec DWORD PTR")) << other.all;
}

TEST_F(X86Test, BranchesJumpThroughTheTableAndDivisionsAreChecked) {
    const listing_t l = translate(R"(
        enter 8
        const 1 const 2
        lti @done
        const 7 const 3 divi pop
        const 1.0f const 2.0f
        gtf @done
    done:
        const 0
        leave 8
    )");
    EXPECT_TRUE(contains(l.all, "jge 0x")) << l.all;
    EXPECT_TRUE(contains(l.all, "jmp DWORD PTR ds:0x2000002c")) << "T + 4 * 11:\n" << l.all;
    EXPECT_TRUE(contains(l.all, "test ecx,ecx")) << l.all;
    EXPECT_TRUE(contains(l.all, "call DWORD PTR ds:0x3000000c")) << "the division-by-zero routine\n" << l.all;
    EXPECT_TRUE(contains(l.all, "cmp DWORD PTR [edi-0x4],0x80000000")) << l.all;
    EXPECT_TRUE(contains(l.all, "fcomp DWORD PTR [edi+0x8]\nfnstsw ax\ntest ah,0x41\njne")) << l.all;
}

TEST_F(X86Test, OnlyComputedJumpsCheckTheirTargetAtRunTime) {
    // Instruction 3 jumps to a constant that names an instruction; instruction 7 to a sum; instruction 10 to a
    // constant it can also be reached without (the constant before it is not the only way in).
    const listing_t l = translate(R"(
        enter 8
    top: const 1
        const @next jump
    next: const 4 const 5 add jump
        const 0 const @top
    join: jump
        leave 8
        .data @join
    )");
    EXPECT_FALSE(contains(l.between(l.entries[3], l.entries[4]), "cmp eax,0xc")) << l.all;
    EXPECT_TRUE(contains(l.between(l.entries[7], l.entries[8]), "cmp eax,0xc")) << l.all;
    EXPECT_TRUE(contains(l.between(l.entries[10], l.entries[11]), "cmp eax,0xc")) << l.all;
}

TEST_F(X86Test, EveryInstructionDecodesAndEveryEntryIsAnInstructionStart) {
    std::string source = "enter 64\n";
    const char* body[] = {
        "const 4 load4 const 8 load2 add const 12 load1 add pop",
        "local 8 local 8 load4 const 1 add store4",
        "local 8 local 8 load4 const 1 sub store4",
        "local 12 load4 const 3 muli local 16 load4 divu pop",
        "const 0 const 2 modi pop const 9 const 2 modu pop",
        "const 20 const 5 store4 const 24 const 6 store2 const 25 const 7 store1",
        "local 8 const 2 store4 local 12 const 9 store2",
        "const 100 const 0 block_copy 16",
        "const 1 sex8 sex16 negi bcom const 3 lsh const 1 rshi const 1 rshu pop",
        "const 1.5f negf const 2.0f addf const 1.0f subf const 3.0f mulf const 2.0f divf cvfi cvif pop",
        "const 5 arg 8 const -3 call pop",
        "const 1 const 2 band const 3 bor const 4 bxor pop",
        "const @fn call pop",
        "const 1 const 2 ne @next next: const 1.0f const 1.0f eqf @n2 n2: const 3 const 4 geu @n3 n3:",
        "const 0 const @tab add load4 jump tab: undef",
    };
    for (const char* line : body) {
        source += std::string(line) + "\n";
    }
    source += "const 0\nleave 64\nfn: enter 8\nconst 1\nleave 8\n.data @tab 0\n";
    const listing_t l = translate(source);
    EXPECT_FALSE(contains(l.all, "(bad)")) << l.all;
    for (std::size_t i = 0; i < l.entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::find(l.offsets.begin(), l.offsets.end(), l.entries[i]) != l.offsets.end() ||
                    l.entries[i] == l.offsets.back() + 0 || l.entries[i] == l.badTarget);
    }
    EXPECT_TRUE(std::find(l.offsets.begin(), l.offsets.end(), l.badTarget) != l.offsets.end());
}

TEST_F(X86Test, BadOpcodesAndBadTemplateTextDrop) {
    EXPECT_THROW(translate("enter 8\nignore\nleave 8\n"), ErrorUnwind);
    EXPECT_THROW(translate("enter 8\n.code 60\nleave 8\n"), ErrorUnwind);
    std::uint8_t bytes[8];
    std::int32_t entry = 0;
    x86Translation_t out{bytes, 0, 8, &entry, 0};
    X86_EmitHexTo(out, "8B 07");
    EXPECT_EQ(out.length, 2);
    EXPECT_EQ(bytes[0], 0x8B);
    EXPECT_THROW(X86_EmitHexTo(out, "8G"), ErrorUnwind);
}
