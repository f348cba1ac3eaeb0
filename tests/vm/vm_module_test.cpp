// Module records, calls, system calls, the local heap, symbols and the commands.
#include "vm_fixture.h"

#include "core/vm/vm_guard.h"

namespace {
std::string sumAll() {
    std::string text = "enter 8\nlocal 16\nload4\n";
    for (int i = 1; i <= 9; ++i) {
        text += "local " + std::to_string(16 + 4 * i) + "\nload4\nadd\n";
    }
    return text + "leave 8\n";
}
} // namespace

TEST_F(VmTest, CreateFindsAnExistingModuleByNameInAnyCase) {
    vm_t* vm = load("enter 8\nconst 7\nleave 8\n");
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(VM_Create("TEST", [](std::intptr_t*) -> std::intptr_t { return 1; }, VMLOAD_COMPILED), vm);
    EXPECT_EQ(vm->trapHandler, &VmTest::trap);
    EXPECT_EQ(VM_Create("missing", trap, VMLOAD_INTERPRETED), nullptr);
}

TEST_F(VmTest, ImageSizeIsTheNextPowerOfTwoAboveDataHeapAndStack) {
    vm_t* empty = load("enter 8\nconst 0\nleave 8\n", VMLOAD_INTERPRETED, "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->dataMask + 1, 4194304);
    EXPECT_EQ(empty->stackBottom, 4194304 - VM_STACK_BYTES);
    EXPECT_EQ(empty->programStack, 4194304);

    vm_t* big = load("enter 8\nconst 0\nleave 8\n.bss 3000000", VMLOAD_INTERPRETED, "big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->dataMask + 1, 8388608);
    EXPECT_EQ(big->heapBase, 3000000);
}

TEST_F(VmTest, BytecodeReceivesNineArgumentsAndTheCommand) {
    vm_t* vm = load(sumAll());
    ASSERT_NE(vm, nullptr);
    // The tenth argument never arrives.
    EXPECT_EQ(callVm(vm, 1000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100000), 1045);
    EXPECT_EQ(vm->programStack, vm->dataMask + 1);
    EXPECT_EQ(VM_GetActive(), vm);
    EXPECT_EQ(VM_GetLastCalled(), vm);
}

TEST_F(VmTest, HostPointerWrapsIntoTheImage) {
    vm_t* vm = load("enter 8\nconst 0\nleave 8\n");
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(VM_HostPointer(16), nullptr) << "no module is active before the first call";
    callVm(vm, 0);
    EXPECT_EQ(VM_HostPointer(0), nullptr);
    EXPECT_EQ(VM_HostPointer(vm->dataMask + 1 + 16), vm->dataBase + 16);
    EXPECT_EQ(VM_HostPointerFor(vm, 12), vm->dataBase + 12);
}

TEST_F(VmTest, SystemCallsSeeArgumentsAndReturnTheirResult) {
    // syscall 5 (target -6) with arguments 11 and 22, then adds 1 to the result.
    vm_t* vm = load(R"(
        enter 16
        const 11  arg 8
        const 22  arg 12
        const -6  call
        const 1   add
        leave 16
    )");
    ASSERT_NE(vm, nullptr);
    std::vector<std::intptr_t> seen;
    onTrap = [&](std::intptr_t* args) -> std::intptr_t {
        seen.assign(args, args + 3);
        EXPECT_EQ(VM_GetActive(), vm);
        return args[1] * args[2];
    };
    EXPECT_EQ(callVm(vm, 0), 243);
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{5, 11, 22}));
    // The frame word that received the number keeps it.
    const std::int32_t frame = vm->dataMask + 1 - 48 - 16;
    EXPECT_EQ(word(vm, static_cast<std::uint32_t>(frame + 4)), 5);
}

TEST_F(VmTest, SystemCallsMayCallBackIntoTheSameModule) {
    // command 0: returns syscall 0 (which calls the module with command 1) + 1; command 1: returns 40.
    vm_t* vm = load(R"(
        enter 8
        local 16 load4
        const 1
        eq @inner
        const -1 call
        const 1 add
        leave 8
    inner:
        const 40
        leave 8
    )");
    ASSERT_NE(vm, nullptr);
    int depth = 0;
    onTrap = [&](std::intptr_t*) -> std::intptr_t {
        ++depth;
        EXPECT_LT(vm->programStack, vm->dataMask + 1 - 48);
        return callVm(vm, 1);
    };
    EXPECT_EQ(callVm(vm, 0), 41);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(vm->programStack, vm->dataMask + 1);
}

TEST_F(VmTest, LocalHeapEdges) {
    vm_t* vm = load("enter 8\nconst 0\nleave 8\n.bss 10");
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(VM_Local_Alloc(4), 0) << "no active module";
    callVm(vm, 0);
    EXPECT_EQ(VM_Local_Alloc(3), vm->heapBase);
    EXPECT_EQ(VM_Local_Alloc(0), vm->heapBase + 4);
    EXPECT_EQ(vm->heapHead, 4);
    EXPECT_EQ(VM_Local_AllocUnaligned(3), vm->heapBase + 4);
    EXPECT_EQ(vm->heapHead, 7);
    const std::intptr_t text = VM_Local_CopyString("abc");
    EXPECT_STREQ(static_cast<const char*>(VM_HostPointer(text)), "abc");

    EXPECT_EQ(VM_Local_TempAlloc(1), vm->heapBase + VM_LOCAL_HEAP_BYTES - 4);
    BG_TempFree(1);
    EXPECT_EQ(vm->heapTail, VM_LOCAL_HEAP_BYTES);
    EXPECT_THROW(BG_TempFree(1), ErrorUnwind);
    EXPECT_THROW(VM_Local_Alloc(-1), ErrorUnwind);
    EXPECT_THROW(VM_Local_TempAlloc(-8), ErrorUnwind);
    EXPECT_THROW(VM_Local_Alloc(VM_LOCAL_HEAP_BYTES), ErrorUnwind);
    EXPECT_THROW(VM_Local_TempAlloc(VM_LOCAL_HEAP_BYTES), ErrorUnwind);
}

TEST_F(VmTest, RestartReloadsDataAndGivesAFreshHeap) {
    const char* source = "enter 8\nconst 4\nconst 9\nstore4\nconst 0\nleave 8\n.data 1 2\n.bss 8";
    vm_t* vm = load(source);
    ASSERT_NE(vm, nullptr);
    callVm(vm, 0);
    EXPECT_EQ(word(vm, 4), 9);
    VM_Local_Alloc(100);
    VM_Local_TempAlloc(100);
    EXPECT_EQ(VM_Restart(vm), vm);
    EXPECT_EQ(word(vm, 4), 2);
    EXPECT_EQ(vm->heapHead, 0);
    EXPECT_EQ(vm->heapTail, VM_LOCAL_HEAP_BYTES);

    writeFile("vm/test.jxvm", VM_Assemble("enter 8\nconst 0\nleave 8\n.data 1 2 3").file);
    EXPECT_THROW(VM_Restart(vm), ErrorUnwind) << "a file of other sizes does not fit the loaded code";
    std::filesystem::remove(root / "base" / "vm" / "test.jxvm");
    EXPECT_THROW(VM_Restart(vm), ErrorUnwind);
}

TEST_F(VmTest, DestroyClearsOnlyItsOwnActiveRecord) {
    vm_t* first = load("enter 8\nconst -1\ncall\nleave 8\n", VMLOAD_INTERPRETED, "first");
    vm_t* second = load("enter 8\nconst 0\nleave 8\n", VMLOAD_INTERPRETED, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    onTrap = [&](std::intptr_t*) -> std::intptr_t {
        VM_Destroy(second);
        EXPECT_EQ(VM_GetActive(), first);
        return 3;
    };
    EXPECT_EQ(callVm(first, 0), 3);
    EXPECT_EQ(second->name[0], '\0');
}

TEST_F(VmTest, ModuleDestroyedInItsOwnCallUnwindsInsteadOfRunningOn) {
    vm_t* vm = load("enter 8\nconst -1\ncall\nconst 1\nadd\nleave 8\n");
    ASSERT_NE(vm, nullptr);
    onTrap = [&](std::intptr_t*) -> std::intptr_t {
        VM_Destroy(vm);
        return 0;
    };
    EXPECT_THROW(callVm(vm, 0), ErrorUnwind);
    EXPECT_EQ(VM_GetActive(), nullptr);
    EXPECT_NE(load("enter 8\nconst 5\nleave 8\n"), nullptr) << "the record is free again";
}

TEST_F(VmTest, DropInsideASystemCallReachesTheCallerAndTheModuleRunsAgain) {
    vm_t* outer = load("enter 8\nconst -1\ncall\nleave 8\n", VMLOAD_INTERPRETED, "outer");
    vm_t* inner = load("enter 8\nconst -2\ncall\nleave 8\n", VMLOAD_INTERPRETED, "inner");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    onTrap = [&](std::intptr_t* args) -> std::intptr_t {
        if (args[0] == 0) {
            return callVm(inner, 0); // nested: inner's system call 1 drops
        }
        Com_RaiseError(ERRLVL_DROP, "game error");
    };
    EXPECT_THROW(callVm(outer, 0), ErrorUnwind);
    EXPECT_EQ(VM_GetActive(), outer) << "with none active before, the called module stays active";
    EXPECT_EQ(VM_ForeignCallDepth(), 0);
    EXPECT_EQ(outer->programStack, outer->dataMask + 1);
    EXPECT_EQ(inner->programStack, inner->dataMask + 1);
    onTrap = [](std::intptr_t*) -> std::intptr_t { return 12; };
    EXPECT_EQ(callVm(outer, 0), 12);
}

TEST_F(VmTest, CallsNestedWithoutEndDrop) {
    vm_t* vm = load("enter 8\nconst -1\ncall\nleave 8\n");
    ASSERT_NE(vm, nullptr);
    onTrap = [&](std::intptr_t*) -> std::intptr_t { return callVm(vm, 0); };
    EXPECT_THROW(callVm(vm, 0), ErrorUnwind);
    EXPECT_EQ(vm->programStack, vm->dataMask + 1);
}

TEST_F(VmTest, SymbolFileNamesFunctionsAndSkipsOtherSegments) {
    Cvar_Assign("developer", "1");
    writeText("vm/test.map", "0 0 vmMain\n1 5 skipped\n0 2 helper\n0 100 data_item\n0 3");
    vm_t* vm = load("enter 8\nconst 0\nleave 8\n");
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(vm->symbolCount, 3);
    EXPECT_STREQ(vm->symbols->name, "vmMain");
    EXPECT_EQ(vm->symbols->next->codePosition, 10) << "instruction 2 starts at byte 10";
    EXPECT_EQ(vm->symbols->next->next->codePosition, 0x100);
    EXPECT_STREQ(VM_FunctionSymbolAt(vm, 9)->name, "vmMain");
    EXPECT_STREQ(VM_FunctionSymbolAt(vm, 12)->name, "helper");
    EXPECT_STREQ(VM_FunctionSymbolAt(vm, 12)->name, "helper"); // from the cache
    VM_ProfileCmd();                                           // all counts 0: must not divide by zero
    VM_ListCmd();
}
