// The system calls the client game and the user interface share.
#include "client/module_calls.h"

#include "client/renderer.h"
#include "interfaces/cgame_module.h"

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "core/files/files.h"
#include "core/strings/strings.h"
#include "core/text/parse_handles.h"
#include "core/vm/vm.h"
#include "core/vm/vm_guard.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The parser's text cursor lives in the module: a module address (a host pointer for a native module).
std::intptr_t ParseTextAt(const vmArgs_t& args, bool cleanFirst, bool writable) {
    vm_t* vm = VM_GetActive();
    if (vm == nullptr || args.isNull(1)) {
        return 0;
    }
    if (vm->dataBase == nullptr) {
        // A native module shares the engine's address space: its cursor is a host pointer.
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the call word is that module's pointer
        auto* cursor = reinterpret_cast<const char**>(args.word(1));
        return PTree_ParseText(cursor, cleanFirst, writable ? 1 : 0);
    }
    std::int32_t* cursorWord = args.record<std::int32_t>(1);
    const std::intptr_t words[2] = {args.number(), *cursorWord};
    const char* text = vmArgs_t(vm, words).string(1);
    const char* cursor = text;
    const parseHandle_t tree = PTree_ParseText(&cursor, cleanFirst, writable ? 1 : 0);
    // The parser leaves a null cursor at the end of the text, as a native module would see it.
    *cursorWord = cursor == nullptr ? 0 : *cursorWord + static_cast<std::int32_t>(cursor - text);
    return tree;
}

std::intptr_t ParseFile(const vmArgs_t& args) {
    return PTree_ParseFile(args.string(1), args.integer(2) != 0, args.integer(3) != 0 ? 1 : 0);
}

// The parser's fixed name and text buffers in the module.
constexpr std::int32_t PARSER_TEXT_BYTES = 1024;

std::span<char> ParserBuffer(const vmArgs_t& args, int n) {
    return args.textBuffer(n, PARSER_TEXT_BYTES);
}

} // namespace

std::intptr_t CL_RendererSlot(rendererSlot_t slot, std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d,
                              std::intptr_t e, std::intptr_t f, std::intptr_t g, std::intptr_t h, std::intptr_t i,
                              std::intptr_t j, std::intptr_t k, std::intptr_t l, std::intptr_t m, std::intptr_t n) {
    rendererEntry_t entries[RENDERER_SLOT_COUNT];
    static_assert(sizeof(entries) == sizeof(re));
    std::memcpy(static_cast<void*>(entries), &re, sizeof(entries));
    const auto entry = reinterpret_cast<rendererWordEntry_t>(reinterpret_cast<void (*)()>(entries[slot]));
    return VM_ForeignCall([&] { return entry(a, b, c, d, e, f, g, h, i, j, k, l, m, n); });
}

std::intptr_t CL_ModulePointer(const vmArgs_t& args, int n, std::int32_t bytes) {
    return reinterpret_cast<std::intptr_t>(args.buffer(n, bytes).data());
}

std::int32_t CL_RecordBytes(const vmArgs_t& args, std::int32_t count, std::int32_t each, std::int32_t times) {
    // The products are taken only of factors that are not negative, so each stays below 2^62.
    const std::int64_t one = static_cast<std::int64_t>(count) * each;
    const bool fits = count >= 0 && each >= 0 && times >= 0 && one <= INT32_MAX && one * times <= INT32_MAX;
    if (!fits) {
        Com_RaiseError(ERRLVL_DROP, "system call %i: %i records of %i bytes", args.number(), count, each);
    }
    return static_cast<std::int32_t>(one * times);
}

std::intptr_t CL_ModuleString(const vmArgs_t& args, int n) {
    return args.isNull(n) ? 0 : reinterpret_cast<std::intptr_t>(args.string(n));
}

std::intptr_t CL_ModelListElement(std::int32_t handle, std::int32_t index) {
    auto* system = static_cast<IModelSystem*>(CL_ModelSystemInterface());
    if (system == nullptr || handle == 0) {
        return 0;
    }
    // The model system names a list by the first word of the instance record, which a 32-bit handle points
    // at; a 64-bit renderer resolves its token itself.
    std::int32_t list = handle;
    if constexpr (sizeof(void*) == sizeof(std::int32_t)) {
        const auto address = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(handle));
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is the renderer's address
        std::memcpy(&list, reinterpret_cast<const void*>(address), sizeof(list));
    }
    std::uint8_t* base = nullptr;
    VM_ForeignCall([&] {
        base = system->ModelListBase(list);
        return std::intptr_t{0};
    });
    if (base == nullptr) {
        return 0;
    }
    return reinterpret_cast<std::intptr_t>(base) + static_cast<std::intptr_t>(index) * MODEL_LIST_ELEMENT_BYTES;
}

void CL_CopyTextOut(const vmArgs_t& args, int n, std::int32_t size, const char* text) {
    const std::span<char> buffer = args.textBuffer(n, size);
    if (!buffer.empty()) {
        Jx_strncpyz(buffer.data(), text, static_cast<int>(buffer.size()));
    }
}

std::intptr_t CL_ParserCall(const vmArgs_t& args, std::int32_t cgameNumber) {
    const parseHandle_t node = args.integer(1);
    using P = CgameTrap;
    switch (static_cast<P>(cgameNumber)) {
    case P::ParserParseText: return ParseTextAt(args, args.integer(2) != 0, args.integer(3) != 0);
    case P::ParserParseFile: return ParseFile(args);
    case P::ParserReset: PTree_Reset(node); return 0;
    case P::ParserDelete:
        if (parseHandle_t* handle = args.record<parseHandle_t>(1)) {
            PTree_Delete(handle);
        }
        return 0;
    case P::ParserTopGroup: return PTree_TopGroup(node);
    case P::ParserGroupName:
    case P::ParserPairName: return PNode_NameInto(node, ParserBuffer(args, 2)) ? 1 : 0;
    case P::ParserNextGroup:
    case P::ParserNextPair: return PNode_Next(node);
    case P::ParserSortedNextGroup:
    case P::ParserSortedNextPair: return PNode_SortedNext(node);
    case P::ParserSortedPrevGroup:
    case P::ParserSortedPrevPair: return PNode_SortedPrev(node);
    case P::ParserFirstPair:
    case P::ParserFirstListItem: return PNode_FirstItem(node);
    case P::ParserSortedFirstPair: return PGroup_SortedPairs(node);
    case P::ParserFirstSubGroup: return PGroup_FirstSubGroup(node);
    case P::ParserSortedFirstSubGroup: return PGroup_SortedSubGroups(node);
    case P::ParserFindSubGroup: return PGroup_LookupSubGroup(node, args.string(2));
    case P::ParserFindPair: return PGroup_LookupPair(node, args.string(2));
    case P::ParserPairTextWithDefault:
        return PGroup_PairTextInto(node, args.string(2), args.string(3), ParserBuffer(args, 4)) ? 1 : 0;
    case P::ParserPairHasSeveralValues: return PPair_HasSeveralValues(node) ? 1 : 0;
    case P::ParserPairText: PPair_TopText(node, ParserBuffer(args, 2)); return 0;
    default: return 0;
    }
}

std::intptr_t CL_ModuleHeapCall(const vmArgs_t& args, std::int32_t cgameNumber) {
    using H = CgameTrap;
    switch (static_cast<H>(cgameNumber)) {
    case H::LocalAlloc: return VM_Local_Alloc(args.integer(1));
    case H::LocalAllocUnaligned: return VM_Local_AllocUnaligned(args.integer(1));
    case H::LocalTempAlloc: return VM_Local_TempAlloc(args.integer(1));
    case H::LocalTempFree: BG_TempFree(args.integer(1)); return 0;
    default: return VM_Local_CopyString(args.string(1));
    }
}
