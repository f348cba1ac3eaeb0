// Native modules: a real shared library loaded through the platform's loader.
#include "vm_fixture.h"

#include "core/vm/vm_args.h"
#include "core/vm/vm_guard.h"

TEST_F(VmTest, NativeModulesGetEveryWordAndServeSystemCalls) {
    vm_t* vm = VM_Create("vuruvo_test", trap, VMLOAD_NATIVE);
    ASSERT_NE(vm, nullptr);
    ASSERT_NE(vm->libraryHandle, nullptr) << "the test library is built beside the tests";
    EXPECT_EQ(vm->dataBase, nullptr);
    // Ten arguments reach a native module.
    EXPECT_EQ(callVm(vm, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 55);

    std::vector<std::intptr_t> seen;
    onTrap = [&](std::intptr_t* args) -> std::intptr_t {
        seen.assign(args, args + 1 + VM_MAX_TRAP_ARGS);
        return 40;
    };
    EXPECT_EQ(callVm(vm, 1, 1), 41);
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

    // The heap of a native module is its own block; addresses are host addresses.
    const std::intptr_t block = VM_Local_Alloc(16);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(block), vm->nativeHeap);
    EXPECT_EQ(VM_HostPointer(block), reinterpret_cast<void*>(block));
}

TEST_F(VmTest, ADropInANativeModulesSystemCallLandsAtTheCallSite) {
    vm_t* vm = VM_Create("vuruvo_test", trap, VMLOAD_NATIVE);
    ASSERT_NE(vm, nullptr);
    onTrap = [&](std::intptr_t* args) -> std::intptr_t {
        if (args[0] == 8) {
            VM_Destroy(vm); // the owner stops its module first, as the server does on a drop
            Com_RaiseError(ERRLVL_DROP, "dropped in a native system call");
        }
        return 0;
    };
    EXPECT_THROW(callVm(vm, 2, 0), ErrorUnwind);
    EXPECT_EQ(VM_ForeignCallDepth(), 0);
    // The library was unloaded only after its frames were gone; it loads again.
    vm = VM_Create("vuruvo_test", trap, VMLOAD_NATIVE);
    ASSERT_NE(vm, nullptr);
    onTrap = nullptr;
    EXPECT_EQ(callVm(vm, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), 10);
}

TEST_F(VmTest, WithoutALibraryNativeModeFallsBackToBytecode) {
    vm_t* vm = load("enter 8\nconst 3\nleave 8\n", VMLOAD_NATIVE, "bytecode_only");
    ASSERT_NE(vm, nullptr);
    EXPECT_NE(vm->dataBase, nullptr);
    EXPECT_EQ(callVm(vm, 0), 3);
}
