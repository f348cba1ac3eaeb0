// The one reader of system-call arguments, used by every dispatcher. For a bytecode module every address is
// checked against its image: a buffer must end inside it, a string must end in it, a record must fit and be
// aligned. What it hands out is safe to use as it stands; anything else is a drop error.
#pragma once

#include "core/vm/vm.h"
#include "core/vm/vm_ids.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

// strncpy for the modules' copy call: at most to.size() bytes of from, the rest of `to` zeroed, and no
// terminator when from is as long or longer. Both may lie anywhere in the module's memory, overlapping too.
void VM_CopyModuleText(std::span<char> to, std::string_view from);

class vmArgs_t {
public:
    // words[0] is the call number, words[1..VM_MAX_TRAP_ARGS] the arguments, as a trap handler receives them.
    vmArgs_t(vm_t* vm, const std::intptr_t* words) : vm_(vm), words_(words) {}
    // The arguments of the active module's system call.
    explicit vmArgs_t(const std::intptr_t* words) : vmArgs_t(VM_GetActive(), words) {}

    std::int32_t number() const { return static_cast<std::int32_t>(words_[0]); }
    // The module that made the call.
    const vm_t* module() const { return vm_; }
    // Argument n (1..14) as a 32-bit integer, a float from its low 32 bits, or the whole word.
    std::int32_t integer(int n) const { return static_cast<std::int32_t>(word(n)); }
    float real(int n) const;
    std::intptr_t word(int n) const;
    // True when argument n is the address 0 (no buffer, record or string).
    bool isNull(int n) const { return word(n) == 0; }

    // length bytes at argument n: empty with a null data pointer for the address 0.
    std::span<std::byte> buffer(int n, std::int32_t length) const;
    // count records of size bytes each at argument n, the product taken without wrapping; empty for the
    // address 0. For records whose size the module chooses.
    std::span<std::byte> records(int n, std::int32_t count, std::int32_t size) const;
    // count values of T at argument n; empty for the address 0.
    template <class T>
    std::span<T> array(int n, std::int32_t count) const {
        static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 4, "module memory holds plain words");
        auto* at = checked(word(n), static_cast<std::int64_t>(count) * static_cast<std::int64_t>(sizeof(T)), alignof(T),
                           count < 0);
        return at == nullptr ? std::span<T>() : std::span<T>(reinterpret_cast<T*>(at), static_cast<std::size_t>(count));
    }
    // One record at argument n, or null for the address 0.
    template <class T>
    T* record(int n) const {
        return array<T>(n, 1).data();
    }
    // A terminated string at argument n; "" for the address 0.
    const char* string(int n) const;
    // The same as a view, without its terminator.
    std::string_view text(int n) const;
    // A string buffer of size bytes that the engine fills (always terminated by the writer).
    std::span<char> textBuffer(int n, std::int32_t size) const;
    // The file handle in argument n when this module opened it, else 0 (no file): a module reaches neither the
    // engine's files nor another module's.
    std::int32_t fileHandle(int n) const;
    // The engine object behind the id in argument n, or null when it is no live id of this module and kind.
    template <class T>
    T* object(int n, vmIdKind_t kind) const {
        return static_cast<T*>(VM_IdLookup(vm_, integer(n), kind));
    }

private:
    std::byte* checked(std::intptr_t address, std::int64_t bytes, std::size_t alignment, bool negative) const;

    vm_t* vm_;
    const std::intptr_t* words_;
};
