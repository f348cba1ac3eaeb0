// What both engines must do alike: hostile code ends in an error, and a drop raised in a system call,
// nested or not, reaches the engine's call site with the module ready for the next frame. Compiled mode
// interprets where the host cannot run generated code.
#include "vm_fixture.h"

#include "core/vm/vm_guard.h"

class VmEnginesTest : public VmTest, public ::testing::WithParamInterface<std::int32_t> {};

INSTANTIATE_TEST_SUITE_P(Engines, VmEnginesTest, ::testing::Values(VMLOAD_INTERPRETED, VMLOAD_COMPILED),
                         [](const auto& info) { return info.param == VMLOAD_COMPILED ? "Compiled" : "Interpreted"; });

TEST_P(VmEnginesTest, HostileCodeEndsInADropError) {
    const char* hostile[] = {
        "enter 8\nconst 1000\ncall\nleave 8\n",                 // call past the last instruction
        "enter 8\nconst -100\nconst 2\nadd\njump\n",            // jump to a negative instruction
        "enter 8\nloop: const 1\nconst @loop\njump\n",          // operand stack overflow
        "enter 8\nloop: pop\nconst @loop\njump\n",              // underflow
        "enter 8\nloop: const 1\nconst 0\nconst 0\neq @loop\n", // overflow through a branch
        "enter 8\nconst 1\nconst 0\nconst 1\nadd\njump\n",      // overflow through a computed jump
        "enter 8\nconst 1\nconst 0\ndivi\nleave 8\n",           // division by zero
        "enter 8\nconst 1\nconst 0\nmodu\nleave 8\n",           //
        "enter 8\nconst 0x80000000\nconst -1\ndivi\nleave 8\n", // overflow
        "f: enter 1024\nconst @f\ncall\nleave 1024\n",          // program stack overflow
        "enter 8\nconst 1\nconst 2\nleave 8\n",                 // two values left
        "enter 8\nconst 0\nleave 12\n",                         // leaves with another frame size
        "enter 8\nconst 3\nconst 4\nadd\njump\nconst 1\nconst 2\nadd\nconst 0\nleave 8\n", // into a fused pair
    };
    for (const char* source : hostile) {
        SCOPED_TRACE(source);
        releaseAll();
        vm_t* vm = load(source, GetParam());
        ASSERT_NE(vm, nullptr);
        EXPECT_THROW(callVm(vm, 0), ErrorUnwind);
        EXPECT_EQ(VM_ForeignCallDepth(), 0);
        EXPECT_EQ(vm->programStack, vm->dataMask + 1);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(vm->dataBase[vm->dataMask + 1 + i], 0) << "padding byte " << i;
        }
    }
}

// Calls without a frame never lower the program stack: the interpreter sees an endless loop, which only a
// budget ends, but generated code would run out of host stack, so its calls have a share of it.
TEST_P(VmEnginesTest, EndlessCallsWithoutAFrameEndInADropError) {
    vm_t* vm = load("f: enter 0\nconst @f\ncall\nleave 0\n", GetParam());
    ASSERT_NE(vm, nullptr);
    VM_SetBranchBudget(100000);
    EXPECT_THROW(callVm(vm, 0), ErrorUnwind);
    VM_SetBranchBudget(0);
    EXPECT_EQ(vm->programStack, vm->dataMask + 1);
}

TEST_P(VmEnginesTest, ADropInANestedSystemCallReachesTheCallSiteAndTheNextFrameRuns) {
    // outer's system call 0 calls inner, whose system call 1 drops.
    vm_t* outer = load("enter 16\nconst 5\narg 8\nconst -1\ncall\nconst 1\nadd\nleave 16\n", GetParam(), "outer");
    vm_t* inner = load("enter 8\nconst -2\ncall\nleave 8\n", GetParam(), "inner");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    bool fail = true;
    onTrap = [&](std::intptr_t* args) -> std::intptr_t {
        if (args[0] == 0) {
            return callVm(inner, 0) + args[1];
        }
        if (fail) {
            Com_RaiseError(ERRLVL_DROP, "game error");
        }
        return 30;
    };
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_THROW(callVm(outer, 0), ErrorUnwind);
        EXPECT_EQ(VM_ForeignCallDepth(), 0);
        EXPECT_EQ(outer->programStack, outer->dataMask + 1);
        EXPECT_EQ(inner->programStack, inner->dataMask + 1);
    }
    fail = false;
    EXPECT_EQ(callVm(outer, 0), 36);

    // The module loads again after the level is released.
    releaseAll();
    outer = load("enter 8\nconst 2\nleave 8\n", GetParam(), "outer");
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(callVm(outer, 0), 2);
}

TEST_P(VmEnginesTest, SystemCallsKeepTheirNumberInTheFrameAndReenter) {
    vm_t* vm = load(R"(
        enter 16
        local 24 load4
        const 1 eq @inner
        const 9 arg 8
        const -4 call
        leave 16
    inner:
        local 28 load4 const 100 add
        leave 16
    )",
                    GetParam());
    ASSERT_NE(vm, nullptr);
    onTrap = [&](std::intptr_t* args) -> std::intptr_t {
        EXPECT_EQ(args[0], 3);
        return callVm(vm, 1, args[1]);
    };
    EXPECT_EQ(callVm(vm, 0), 109);
    EXPECT_EQ(word(vm, static_cast<std::uint32_t>(vm->dataMask + 1 - 48 - 16 + 4)), 3);
}
