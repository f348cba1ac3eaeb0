// The argument reader and the id table, as a dispatcher uses them on a bytecode module's words.
#include "vm_fixture.h"

#include "core/vm/vm_args.h"
#include "core/vm/vm_ids.h"

#include <bit>

// Checks how system call words become buffers, strings, records and objects of a module, at and
// just past the limits of its image. SetUp loads a tiny module and calls it once, since the reader
// works on the active module; args() then lays out the words of a call as that module would pass
// them.
class VmArgsTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        vm = load("enter 8\nconst 0\nleave 8\n.data 0\n.lit \"hello\"\n.bss 64");
        ASSERT_NE(vm, nullptr);
        callVm(vm, 0); // makes it the active module
        size = vm->dataMask + 1;
    }
    // A system call's words: number 5, then the given arguments.
    vmArgs_t args(std::initializer_list<std::intptr_t> values) {
        // Unset arguments read as 0. The list may hold at most VM_MAX_TRAP_ARGS values, and since
        // word 0 is the call number, the first of them has index 1.
        words.assign(1 + VM_MAX_TRAP_ARGS, 0);
        words[0] = 5;
        std::copy(values.begin(), values.end(), words.begin() + 1);
        return vmArgs_t(words.data());
    }
    vm_t* vm = nullptr;
    std::intptr_t size = 0; // image bytes
    std::vector<std::intptr_t> words;
};

TEST_F(VmArgsTest, BuffersMustEndInsideTheImage) {
    EXPECT_EQ(args({16}).buffer(1, 16).data(), reinterpret_cast<std::byte*>(vm->dataBase + 16));
    EXPECT_EQ(args({size - 8}).buffer(1, 8).size(), 8u) << "ends exactly at the image's end";
    EXPECT_EQ(args({size + 16}).buffer(1, 4).data(), reinterpret_cast<std::byte*>(vm->dataBase + 16)) << "wraps";
    EXPECT_TRUE(args({0}).buffer(1, 100).empty()) << "address 0 is no buffer";
    EXPECT_THROW(args({size - 8}).buffer(1, 9), ErrorUnwind);
    EXPECT_THROW(args({16}).buffer(1, -1), ErrorUnwind);
    // 16 + 0x7FFFFFFF does not fit in a signed 32-bit integer, so a limit check that adds in that
    // width would miss this one.
    EXPECT_THROW(args({16}).buffer(1, 0x7FFFFFFF), ErrorUnwind);
}

TEST_F(VmArgsTest, StringsMustEndInsideTheImage) {
    EXPECT_STREQ(args({4}).string(1), "hello") << "lit bytes follow the data word";
    EXPECT_STREQ(args({size + 5}).string(1), "ello");
    EXPECT_STREQ(args({0, 0}).string(2), "") << "address 0 reads as an empty string";
    // The bytes behind the image are zero padding, so a plain search for the terminator would stop
    // there and accept the string.
    std::memset(vm->dataBase + size - 4, 'x', 4);
    EXPECT_THROW(args({size - 4}).string(1), ErrorUnwind) << "no terminator before the image ends";
    vm->dataBase[size - 1] = '\0';
    EXPECT_EQ(args({size - 4}).text(1), "xxx") << "a terminator in the last byte is inside";
}

TEST_F(VmArgsTest, RecordsMustFitAndBeAligned) {
    struct pair_t {
        std::int32_t a, b;
    };
    pair_t* record = args({32}).record<pair_t>(1);
    ASSERT_NE(record, nullptr);
    record->b = 7;
    EXPECT_EQ(word(vm, 36), 7);
    EXPECT_EQ(args({0}).record<pair_t>(1), nullptr);
    // 34 is not a multiple of 4. On the next line the address is aligned, but the 8-byte record
    // would end 4 bytes past the image.
    EXPECT_THROW(args({34}).record<pair_t>(1), ErrorUnwind);
    EXPECT_THROW(args({size - 4}).record<pair_t>(1), ErrorUnwind);
    EXPECT_EQ(args({40}).array<float>(1, 4).size(), 4u);
    EXPECT_THROW(args({40}).array<float>(1, -1), ErrorUnwind);
    // A float travels as its bits, here 0x40200000, and real() must reinterpret the word, not
    // convert its integer value.
    EXPECT_FLOAT_EQ(args({std::bit_cast<std::int32_t>(2.5f)}).real(1), 2.5f);
}

TEST_F(VmArgsTest, IdsNameObjectsOnlyForTheirModuleAndKind) {
    int node = 0, other = 0;
    const std::int32_t id = VM_IdRegister(vm, &node, VMID_PARSE_GROUP);
    EXPECT_GT(id, 0);
    EXPECT_EQ(VM_IdRegister(vm, &node, VMID_PARSE_GROUP), id) << "the same object keeps its id";
    EXPECT_EQ(args({id}).object<int>(1, VMID_PARSE_GROUP), &node);
    EXPECT_EQ(args({id}).object<int>(1, VMID_PARSE_PAIR), nullptr) << "another kind";
    EXPECT_EQ(args({id + 1}).object<int>(1, VMID_PARSE_GROUP), nullptr);
    EXPECT_EQ(args({0}).object<int>(1, VMID_PARSE_GROUP), nullptr);
    EXPECT_EQ(args({-id}).object<int>(1, VMID_PARSE_GROUP), nullptr);
    EXPECT_EQ(VM_IdLookup(nullptr, id, VMID_PARSE_GROUP), nullptr) << "another module";

    VM_IdReleaseObject(&node);
    EXPECT_EQ(VM_IdLookup(vm, id, VMID_PARSE_GROUP), nullptr) << "released";
    const std::int32_t reused = VM_IdRegister(vm, &other, VMID_PARSE_GROUP);
    EXPECT_NE(reused, id) << "a slot used again gets a new generation";
    // The slot now holds the other object, so only the generation keeps an id the module still
    // remembers from reaching it.
    EXPECT_EQ(VM_IdLookup(vm, id, VMID_PARSE_GROUP), nullptr);

    VM_Destroy(vm);
    EXPECT_EQ(VM_IdLookup(vm, reused, VMID_PARSE_GROUP), nullptr) << "a destroyed module's ids go with it";
}
