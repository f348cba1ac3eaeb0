// Checks of system-call arguments against the calling module's memory.
#include "core/vm/vm_args.h"

#include "core/common/common.h"
#include "core/files/files.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// Takes the low 32 bits of the word as the float's bit pattern, with no numeric conversion:
// 0x3F800000 gives 1.0f.
float vmArgs_t::real(int n) const {
    return std::bit_cast<float>(static_cast<std::int32_t>(word(n)));
}

void VM_CopyModuleText(std::span<char> to, std::string_view from) {
    const std::size_t copied = std::min(to.size(), from.size());
    // An empty view may hold a null pointer, which memmove must not receive even for zero bytes.
    if (copied > 0) {
        std::memmove(to.data(), from.data(), copied);
    }
    // The zeroing follows the copy because the tail of `to` may overlap `from`. With 8 bytes of
    // room and 3 of text, 5 zeros follow; with 8 or more of text, none do.
    std::fill(to.begin() + static_cast<std::ptrdiff_t>(copied), to.end(), '\0');
}

std::int32_t vmArgs_t::fileHandle(int n) const {
    return FS_ModuleHandle(vm_, integer(n));
}

std::intptr_t vmArgs_t::word(int n) const {
    // Index 0, the call number, passes too. The message uses number(), which reads words_[0]
    // directly and so can't recurse into this check.
    if (n < 0 || n > VM_MAX_TRAP_ARGS) {
        Com_RaiseError(ERRLVL_FATAL, "vmArgs_t: argument %d of system call %d does not exist", n, number());
    }
    return words_[n];
}

// The accessors that hand out module memory all pass through here. A negative size drops even when
// the address is 0; after that, 0 yields null before the module is looked at.
std::byte* vmArgs_t::checked(std::intptr_t address, std::int64_t bytes, std::size_t alignment, bool negative) const {
    if (negative) {
        Com_RaiseError(ERRLVL_DROP, "system call %d: negative size", number());
    }
    if (address == 0) {
        return nullptr;
    }
    if (vm_ == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "system call %d without a module", number());
    }
    if (vm_->dataBase == nullptr) {
        // A native module is machine code of its own: its pointers cannot be checked, only used.
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the call word is that module's pointer
        return reinterpret_cast<std::byte*>(address);
    }
    // The address wraps into the image before the range test: with a mask of 0xFFFF, 0x10010
    // becomes 0x10.
    const std::uint32_t start = static_cast<std::uint32_t>(address) & static_cast<std::uint32_t>(vm_->dataMask);
    // The sum is 64-bit, so it can't wrap. A range may end exactly at the image's end: with that
    // mask, 16 bytes at 0xFFF0 pass and 17 drop.
    if (start + bytes > static_cast<std::int64_t>(vm_->dataMask) + 1) {
        Com_RaiseError(ERRLVL_DROP, "system call %d: %lld bytes at %u leave the module's memory", number(),
                       static_cast<long long>(bytes), start);
    }
    // Tests the offset in the image, not the host pointer; byte buffers and text pass an alignment
    // of 1.
    if (start % alignment != 0) {
        Com_RaiseError(ERRLVL_DROP, "system call %d: misaligned record at %u", number(), start);
    }
    return reinterpret_cast<std::byte*>(vm_->dataBase + start);
}

std::span<std::byte> vmArgs_t::buffer(int n, std::int32_t length) const {
    std::byte* at = checked(word(n), length, 1, length < 0);
    return at == nullptr ? std::span<std::byte>() : std::span<std::byte>(at, static_cast<std::size_t>(length));
}

std::span<std::byte> vmArgs_t::records(int n, std::int32_t count, std::int32_t size) const {
    const std::int64_t bytes = static_cast<std::int64_t>(count) * size; // below 2^62 for two int32 factors
    if (bytes > INT32_MAX) {
        // No module memory is that large, and a native module's span must not wrap either.
        Com_RaiseError(ERRLVL_DROP, "system call %d: %d records of %d bytes", number(), count, size);
    }
    // The signs are tested on the factors, since two negative ones give a positive product.
    std::byte* at = checked(word(n), bytes, 1, count < 0 || size < 0);
    return at == nullptr ? std::span<std::byte>() : std::span<std::byte>(at, static_cast<std::size_t>(bytes));
}

std::span<char> vmArgs_t::textBuffer(int n, std::int32_t size) const {
    std::byte* at = checked(word(n), size, 1, size < 0);
    return at == nullptr ? std::span<char>()
                         : std::span<char>(reinterpret_cast<char*>(at), static_cast<std::size_t>(size));
}

std::string_view vmArgs_t::text(int n) const {
    const std::intptr_t address = word(n);
    if (address == 0) {
        return {};
    }
    // Zero bytes always fit, so this call only wraps the address and drops when there is no
    // module, before vm_ is dereferenced below.
    std::byte* start = checked(address, 0, 1, false);
    if (vm_->dataBase == nullptr) {
        return reinterpret_cast<const char*>(start);
    }
    const auto* end = vm_->dataBase + vm_->dataMask + 1;
    const auto* begin = reinterpret_cast<const std::uint8_t*>(start);
    // The wrapped start lies inside the image, so at least one byte is searched.
    const void* terminator = std::memchr(begin, 0, static_cast<std::size_t>(end - begin));
    if (terminator == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "system call %d: string at %u runs out of the module's memory", number(),
                       static_cast<unsigned>(begin - vm_->dataBase));
    }
    return {reinterpret_cast<const char*>(begin),
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(terminator) - begin)};
}

const char* vmArgs_t::string(int n) const {
    const std::string_view view = text(n);
    // The view's data can serve as a C string because text() has found a zero behind it or
    // measured a native string up to its own.
    return view.data() == nullptr ? "" : view.data();
}
