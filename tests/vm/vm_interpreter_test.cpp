// The instruction set as the interpreter runs it, and hostile modules that must end in an error.
#include "vm_fixture.h"

#include "support/bytecode_reference.h"

#include <bit>
#include <random>

namespace {
struct exprCase_t {
    const char* body; // runs between "enter 8" and "leave 8"; leaves one value
    std::uint32_t expected;
};

std::uint32_t bitsOf(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

std::string wrap(std::string_view body, std::string_view tail = "") {
    return "enter 8\n" + std::string(body) + "\nleave 8\n" + std::string(tail);
}
} // namespace

TEST_F(VmTest, InstructionsComputeWhatTheyShould) {
    const exprCase_t cases[] = {
        {"const 5 const 0xFFFF bcom add", 0xFFFF0005},                 // BCOM leaves the value below alone
        {"const 6 const 0x11223344 store4 const 4 load4", 0x11223344}, // STORE4 to 6 writes at 4
        {"const 7 const 0xBEEF store2 const 6 load2", 0xBEEF},         // STORE2 to 7 writes at 6
        {"const 7 const 0x1AB store1 const 7 load1", 0xAB},
        {"const 0x400003 load1", 0x44}, // wraps to address 3
        {"const 0x7FC00000 const 0x7FC00000 eqf @yes const 0 leave 8 yes: const 1", 0},
        {"const 0x7FC00000 const 1.0f nef @yes const 0 leave 8 yes: const 1", 1},
        {"const 0x7FC00000 const 1.0f ltf @yes const 0 leave 8 yes: const 1", 0},
        {"const 2.9f cvfi", 2},
        {"const -2.9f cvfi", static_cast<std::uint32_t>(-2)},
        {"const 3000000000.0f cvfi", 0x80000000},
        {"const 0x7FC00000 cvfi", 0x80000000},
        {"const 1 const 33 lsh", 2},
        {"const -8 const 1 rshi", static_cast<std::uint32_t>(-4)},
        {"const 0x80000000 const 31 rshu", 1},
        {"const -7 const 2 modi", static_cast<std::uint32_t>(-1)},
        {"const 0xFFFFFFF9 const 2 modu", 1},
        {"const -7 const 2 divi", static_cast<std::uint32_t>(-3)},
        {"const 0xFFFFFFF9 const 2 divu", 0x7FFFFFFC},
        {"const 0x10000 const 0x10001 muli", 0x10000},
        {"const 0x80 sex8", 0xFFFFFF80},
        {"const 0x18000 sex16", 0xFFFF8000},
        {"const 5 negi", static_cast<std::uint32_t>(-5)},
        {"const 0xF0 const 0x3C band const 0x100 bor const 0x1 bxor", 0x131},
        {"const 10 const 3 sub", 7},
        {"const 1.0f negf", bitsOf(-1.0f)},
        {"const 1.5f const 2.25f addf", bitsOf(3.75f)},
        {"const 1.5f const 2.25f subf", bitsOf(-0.75f)},
        {"const 1.5f const 2.0f mulf", bitsOf(3.0f)},
        {"const 1.0f const 4.0f divf", bitsOf(0.25f)},
        {"const -3 cvif", bitsOf(-3.0f)},
        {"const -1 const 1 lti @yes const 0 leave 8 yes: const 1", 1},
        {"const -1 const 1 ltu @yes const 0 leave 8 yes: const 1", 0},
        {"const 3 const 3 gei @yes const 0 leave 8 yes: const 1", 1},
        {"const 3 const 3 gtu @yes const 0 leave 8 yes: const 1", 0},
        {"const 2.0f const 2.0f lef @yes const 0 leave 8 yes: const 1", 1},
        {"const 7 push pop", 7},
        {"break const 9", 9},
    };
    for (const exprCase_t& c : cases) {
        SCOPED_TRACE(c.body);
        releaseAll();
        vm_t* vm = load(wrap(c.body, ".data 0x44332211 0"));
        ASSERT_NE(vm, nullptr);
        EXPECT_EQ(static_cast<std::uint32_t>(callVm(vm, 0)), c.expected);
    }
}

TEST_F(VmTest, SwitchTablesJumpThroughDataWords) {
    // table[command] holds the instruction number of the case.
    vm_t* vm = load(R"(
        enter 8
        local 16 load4
        const 4 muli
        const 0 add
        load4
        jump
    zero:  const 100 leave 8
    one:   const 200 leave 8
    two:   const 300 leave 8
    .data @zero @one @two
    )");
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(callVm(vm, 0), 100);
    EXPECT_EQ(callVm(vm, 1), 200);
    EXPECT_EQ(callVm(vm, 2), 300);
}

TEST_F(VmTest, FunctionsCallFunctionsWithArguments) {
    // square(x) through a real call; returns square(a1) + 1.
    vm_t* vm = load(R"(
        enter 16
        local 28 load4 arg 8
        const @square call
        const 1 add
        leave 16
    square:
        enter 8
        local 16 load4
        local 16 load4
        muli
        leave 8
    )");
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(callVm(vm, 0, 12), 145);
    EXPECT_EQ(vm->programStack, vm->dataMask + 1);
}

TEST_F(VmTest, BlockCopyCopiesWordsFromTheLastAndStaysInTheImage) {
    vm_t* vm = load(wrap("const 4 const 0 block_copy 12 const 0", ".data 1 2 3 4"));
    ASSERT_NE(vm, nullptr);
    callVm(vm, 0);
    EXPECT_EQ((std::vector<std::int32_t>{word(vm, 0), word(vm, 4), word(vm, 8), word(vm, 12)}),
              (std::vector<std::int32_t>{1, 1, 2, 3}));

    releaseAll();
    // 16 bytes to the image's last word: one word is copied, nothing past the end.
    vm = load(wrap("const 0x3FFFFC const 0 block_copy 16 const 0", ".data 7 8 9 10"));
    ASSERT_NE(vm, nullptr);
    callVm(vm, 0);
    EXPECT_EQ(word(vm, 0x3FFFFC), 7);
    EXPECT_EQ(word(vm, 0x400000), 0) << "the padding behind the image is untouched";

    releaseAll();
    Cvar_Assign("vmdebug", "0");
    vm = load(wrap("const 16 const 0 block_copy 6 const 0"));
    ASSERT_NE(vm, nullptr);
    EXPECT_THROW(callVm(vm, 0), ErrorUnwind) << "an unaligned copy drops whatever vmdebug says";
}

TEST_F(VmTest, HostileModulesEndInADropError) {
    const char* hostile[] = {
        "const 1000 call",                            // call past the last instruction
        "const -100 const 2 add jump",                // jump to a negative instruction
        "local 8 const 3 store4 const 0",             // overwrites its return position
        "loop: const 1 const @loop jump",             // operand stack overflow
        "pop pop const 0",                            // operand stack underflow
        "const 1 const 0 divi",                       // division by zero
        "const 1 const 0 modu",                       //
        "const 0x80000000 const -1 divi",             // overflow
        "const 0x80000000 const -1 modi",             //
        "undef",                                      // loads, fails when it runs
        "ignore",                                     //
        "const 1 const 2",                            // two values left at the end
        "const 0x123 const 3 store4 leave 8 const 0", // falls off the end of the code
    };
    for (const char* body : hostile) {
        SCOPED_TRACE(body);
        releaseAll();
        vm_t* vm = load(wrap(body));
        ASSERT_NE(vm, nullptr);
        EXPECT_THROW(callVm(vm, 0), ErrorUnwind);
        EXPECT_EQ(vm->programStack, vm->dataMask + 1);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(vm->dataBase[vm->dataMask + 1 + i], 0) << "padding byte " << i;
        }
    }
}

TEST_F(VmTest, CodeBytesAboveTheInstructionSetAreBadInstructions) {
    // The interpreter numbers its own combined instructions above the sixty; no code byte may reach them.
    for (const int byte : {60, 63, 64, 65, 66, 67, 80, 120, 160, 255}) {
        SCOPED_TRACE(byte);
        releaseAll();
        // One-byte instructions behind it, so that wherever a misread instruction went on, it would run.
        std::string source = "enter 8\nconst 0\n.code " + std::to_string(byte) + "\n";
        for (int i = 0; i < 24; ++i) {
            source += "bcom\n";
        }
        vm_t* vm = load(source + "leave 8\n.data 5 6 7");
        ASSERT_NE(vm, nullptr);
        EXPECT_THROW(callVm(vm, 0), ErrorUnwind);
        EXPECT_STREQ(Com_LastErrorText(), "Bad VM instruction");
        EXPECT_EQ(word(vm, 0), 5);
        EXPECT_EQ(word(vm, 8), 7);
    }
}

TEST_F(VmTest, JumpsIntoTheMiddleOfCommonSequencesRunTheRestAsWritten) {
    // Runs that the interpreter combines (a local's step, loads of locals, constant and local operands,
    // compares, a jump and a call to known instructions), entered at every instruction through a computed
    // jump, against the reference model. Six words below keep every entry from running dry.
    const assembledModule_t module = VM_Assemble(R"(
        enter 32
        local 8 const 3 store4
        local 12 const 0x40 store4
        const 0 const 4 const 8 const 12 const 16 const 20
        local 44 load4 jump
    body:
        local 8 local 8 load4 const 1 add store4
        const 24 local 8 load4 const 5 add store4
        const 28 local 12 load4 local 8 load4 muli store4
        const 32 local 12 load4 const 3 divi store4
        local 8 load4 local 12 load4 gei @x
        local 8 load4 const 1 lti @x
        const @y
    j:  jump
    x:  const 36 const 1 store4
    y:  const 40 const @f
    c:  call store4
        const 44 local 8 load4 store4
        leave 32
    f:  enter 8 const 77 leave 8
    .data 0 0 0 0 0 0 0 0 0 0 0 0
    )");
    const std::int32_t dataBytes = module.dataLength;
    for (const char* debug : {"1", "2"}) {
        for (std::int32_t entry = module.label("body"); entry < module.instructionCount; ++entry) {
            if (entry == module.label("j") || entry == module.label("c")) {
                continue; // a computed jump or call to whatever word lies below: the model does not follow those
            }
            SCOPED_TRACE(std::string("vmdebug ") + debug + ", entry " + std::to_string(entry));
            const referenceRun_t expected = VM_ReferenceRun(module.file, 0, {entry});
            releaseAll();
            Cvar_Assign("vmdebug", debug);
            vm_t* vm = load(module);
            ASSERT_NE(vm, nullptr);
            VM_SetBranchBudget(100000);
            if (expected.result.has_value()) {
                EXPECT_EQ(callVm(vm, 0, entry), *expected.result);
            } else {
                EXPECT_THROW(callVm(vm, 0, entry), ErrorUnwind);
            }
            VM_SetBranchBudget(0);
            EXPECT_TRUE(std::equal(vm->dataBase, vm->dataBase + dataBytes, expected.image.begin()));
        }
    }
}

TEST_F(VmTest, RecursionWithoutEndOverflowsTheProgramStack) {
    vm_t* vm = load("f: enter 1024\nconst @f\ncall\nleave 1024\n");
    ASSERT_NE(vm, nullptr);
    EXPECT_THROW(callVm(vm, 0), ErrorUnwind);
    EXPECT_EQ(vm->programStack, vm->dataMask + 1);
}

TEST_F(VmTest, BranchBudgetStopsEndlessLoops) {
    vm_t* vm = load("enter 8\nloop: const @loop\njump\n");
    ASSERT_NE(vm, nullptr);
    VM_SetBranchBudget(10000);
    EXPECT_THROW(callVm(vm, 0), ErrorUnwind);
    VM_SetBranchBudget(0);
}

TEST_F(VmTest, MalformedFilesAreRefusedAtLoad) {
    const char* good = "enter 8\nconst 1\nleave 8\n.data 5\n.lit \"x\"";
    struct patch_t {
        int word;
        std::int32_t value;
    };
    const patch_t patches[] = {
        {0, 0x12345678}, // magic
        {1, 0},          // no instructions
        {1, 1000},       // more instructions than code
        {3, 0},          // no code
        {2, 1 << 20},    // code outside the file
        {4, 1 << 20},    // data outside the file
        {5, -4},         // negative data
        {6, 1 << 20},    // lit outside the file
        {7, -1},         // negative bss
        {7, 0x7FFFFFFF}, // an image that cannot exist
    };
    for (const patch_t& patch : patches) {
        SCOPED_TRACE(patch.word);
        releaseAll();
        assembledModule_t module = VM_Assemble(good);
        VM_PatchHeader(module, patch.word, patch.value);
        EXPECT_THROW(load(module), ErrorUnwind);
    }
    // A branch to an instruction that does not exist, and an instruction cut short by the code's end.
    EXPECT_THROW(load("enter 8\nconst 0 const 0 eq 99\nconst 0\nleave 8\n"), ErrorUnwind);
    assembledModule_t cut = VM_Assemble("enter 8\nconst 0\nleave 8\n");
    VM_PatchHeader(cut, 3, 14);
    EXPECT_THROW(load(cut), ErrorUnwind);
    writeFile("vm/tiny.jxvm", {0x44, 0x14});
    EXPECT_THROW(VM_Create("tiny", trap, VMLOAD_INTERPRETED), ErrorUnwind);
}

TEST_F(VmTest, MutatedModulesFailCleanly) {
    const assembledModule_t base = VM_Assemble(R"(
        enter 16
        local 24 load4 const 4 muli load4 jump
    a:  const 64 const 0 block_copy 32
        const -3 call pop
        const @b jump
    b:  local 24 load4 const 3 lti @a
        const 0x100 const 77 store4
        const 1.5f cvfi
        leave 16
    .data @a @b @a @b 1 2 3 4 5 6 7 8
    )");
    std::mt19937 random(1234);
    VM_SetBranchBudget(20000);
    for (int round = 0; round < 300; ++round) {
        releaseAll();
        assembledModule_t module = base;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            module.file[32 + random() % (module.file.size() - 32)] = static_cast<std::uint8_t>(random());
        }
        try {
            vm_t* vm = load(module);
            if (vm != nullptr) {
                callVm(vm, static_cast<std::intptr_t>(random() % 4));
            }
        } catch (const ErrorUnwind&) {
        }
        VM_SetBranchBudget(20000);
    }
    VM_SetBranchBudget(0);
}
