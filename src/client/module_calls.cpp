// The system calls the client game and the user interface share.
#include "client/module_calls.h"

#include "client/cgame.h"
#include "client/client_main.h"
#include "client/model_handles.h"
#include "client/renderer.h"
#include "interfaces/cgame_module.h"

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "core/files/files.h"
#include "core/strings/strings.h"
#include "core/text/parse_handles.h"
#include "core/vm/vm.h"
#include "core/vm/vm_guard.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The parser's text cursor lives in the module: a module address (a host pointer for a native module).
std::intptr_t ParseTextAt(const vmArgs_t& args, bool cleanFirst, bool writable) {
    // The parser moves the caller's cursor, so argument 1 is the address of a cursor, not of the
    // text. Without an active module, or with a null address, no parse is started and the call
    // gives 0.
    vm_t* vm = VM_GetActive();
    if (vm == nullptr || args.isNull(1)) {
        return 0;
    }
    // A missing dataBase marks a native module, the same test model_handles.cpp uses. Such a
    // module keeps a real host pointer in its cursor, so the parser may advance it in place.
    if (vm->dataBase == nullptr) {
        // A native module shares the engine's address space: its cursor is a host pointer.
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the call word is that module's pointer
        auto* cursor = reinterpret_cast<const char**>(args.word(1));
        return PTree_ParseText(cursor, cleanFirst, writable ? 1 : 0);
    }
    // In a bytecode module the cursor is a 32-bit module address, which the parser cannot use
    // directly. It is turned into a host pointer for the call and its movement is carried back
    // afterwards.
    std::int32_t* cursorWord = args.record<std::int32_t>(1);
    // A second argument list is built whose word 1 is the value inside the cursor cell, so the
    // text address goes through the same string reader as an ordinary argument. Word 0 keeps the
    // system call's own number.
    const std::intptr_t words[2] = {args.number(), *cursorWord};
    const char* text = vmArgs_t(vm, words).string(1);
    // The parser moves this copy while text keeps the start, so the difference is the number of
    // characters consumed. A cell holding 5000 whose text is read 120 characters far ends up
    // holding 5120.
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

// The buffer is asked for at its full fixed size whatever the length of the text. The result is a
// span, so the parser functions receive the bound together with the address.
std::span<char> ParserBuffer(const vmArgs_t& args, int n) {
    return args.textBuffer(n, PARSER_TEXT_BYTES);
}

using T = CgameTrap;

constexpr std::int32_t BOLT_MATRIX_BYTES = 48; // 3x4 floats
constexpr std::int32_t MODEL_NAME_BYTES = 64;  // names the model calls copy out
constexpr std::int32_t MODEL_TEXT_COPY = 1024; // the longest text a model call copies out

using namespace moduleWords;

// Copies at most limit characters of a renderer text into argument n; no terminator when it is longer.
void CopyModelName(const vmArgs_t& args, int n, const char* text, std::size_t limit) {
    // A renderer without that text may hand back null; the module's buffer is then left exactly as
    // it was, not emptied.
    if (text == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(text);
    // The count includes the terminator if there is room for it. With a limit of 64, a 5-character
    // text gives 6, a 63-character one gives 64, and a 64-character one also gives 64, with no
    // place for the terminator.
    const std::size_t count = std::min(length + 1, limit);
    // Only the bytes that will be written are requested, so the module's buffer is checked for
    // this text and not for the whole limit.
    const std::span<char> out = args.array<char>(n, static_cast<std::int32_t>(count));
    // Copies the characters alone: 5 of them for a count of 6. The terminator is added separately
    // when the count reaches past the text.
    std::memcpy(out.data(), text, std::min(count, length));
    if (count > length) {
        out[length] = '\0';
    }
}

// Tells CModelHandleCall where to look before ModelEntry runs, so the two switches must agree on
// the argument layout. A new model call that carries its handle in a cell needs a case here, or
// the cell's address would be checked as if it were the handle.
modelHandleAt_t HandleAt(std::int32_t cgameNumber) {
    switch (static_cast<T>(cgameNumber)) {
    case T::ModelInitialise: return modelHandleAt_t::NewInstance1;
    case T::ModelListModels:
    case T::ModelCheckAnimation: return modelHandleAt_t::Cell1;
    case T::ModelDetachBolts: return modelHandleAt_t::Cell2;
    case T::ModelGetBoneIndex:
    case T::ModelCollisionDetect: return modelHandleAt_t::None;
    // Most model calls pass the handle itself first. Numbers that are no model call land here too,
    // and ModelEntry answers those with 0.
    default: return modelHandleAt_t::Argument1;
    }
}

// Translates a module's arguments into the words of the matching renderer entry. Where the
// renderer's result is not meant for the module, the case drops it and returns 0. The handle must
// already have been checked, which is why CL_ModelCall is the way in.
std::intptr_t ModelEntry(const vmArgs_t& args, std::int32_t cgameNumber) {
    // Some entries take a list element and not a handle. The lambda finds it from handle and list
    // index only in the cases that use it, because the lookup itself calls into the renderer.
    auto element = [&] { return CL_ModelListElement(args.integer(1), args.integer(2)); };
    switch (static_cast<T>(cgameNumber)) {
    case T::ModelRemoveInstance: CL_RendererSlot(RSL_MODEL_REMOVE_INSTANCE, I(args, 1), I(args, 2)); return 0;
    case T::ModelCleanInstance: CL_RendererSlot(RSL_MODEL_CLEAN_INSTANCE, I(args, 1)); return 0;
    case T::ModelAddInstance: return CL_RendererSlot(RSL_MODEL_ADD_INSTANCE, I(args, 1), I(args, 2), P(args, 3, 4));
    case T::ModelSetSkin: CL_RendererSlot(RSL_MODEL_SET_SKIN, I(args, 1), I(args, 2), I(args, 3)); return 0;
    case T::ModelSetBoneAngles:
        return CL_RendererSlot(RSL_MODEL_SET_BONE_ANGLES, I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5));
    case T::ModelRemoveBone: return CL_RendererSlot(RSL_MODEL_REMOVE_BONE, element());
    case T::ModelInstanceValid:
        // The slot is tested first, so a renderer that lacks this entry reports every instance as
        // not valid.
        return CL_RendererProvides(RSL_MODEL_INSTANCE_VALID) ? CL_RendererSlot(RSL_MODEL_INSTANCE_VALID, I(args, 1))
                                                             : 0;
    case T::ModelSetScale: CL_RendererSlot(RSL_MODEL_SET_SCALE, I(args, 1), V(args, 2), V(args, 3)); return 0;
    case T::ModelBoltMatrix:
        return CL_RendererSlot(RSL_MODEL_BOLT_MATRIX, I(args, 1), I(args, 2), I(args, 3), P(args, 4, BOLT_MATRIX_BYTES),
                               V(args, 5), V(args, 6), I(args, 7), P(args, 8, 4), V(args, 9));
    case T::ModelInitialise:
        return CL_RendererSlot(RSL_MODEL_INITIALISE, P(args, 1, 4), S(args, 2), I(args, 3), I(args, 4), I(args, 5),
                               I(args, 6), I(args, 7));
    case T::ModelListModels:
        // This entry is optional as well. When the renderer does not supply it, the cell in
        // argument 1 is not even read here.
        if (CL_RendererProvides(RSL_MODEL_LIST_MODELS)) {
            CL_RendererSlot(RSL_MODEL_LIST_MODELS, P(args, 1, 4));
        }
        return 0;
    case T::ModelSetBoneAnim:
        return CL_RendererSlot(RSL_MODEL_SET_BONE_ANIM, I(args, 1), I(args, 2), S(args, 3), V(args, 4), I(args, 5),
                               I(args, 6), I(args, 7), I(args, 8), V(args, 9), I(args, 10), I(args, 11));
    case T::ModelSetBoneAnimFull:
        return CL_RendererSlot(RSL_MODEL_SET_BONE_ANIM_FULL, I(args, 1), I(args, 2), S(args, 3), I(args, 4), I(args, 5),
                               I(args, 6), F(args, 7), I(args, 8), F(args, 9), I(args, 10));
    case T::ModelAddBolt: return CL_RendererSlot(RSL_MODEL_ADD_BOLT, I(args, 1), I(args, 2), S(args, 3), I(args, 4));
    case T::ModelAddBoltToSurface:
        return CL_RendererSlot(RSL_MODEL_ADD_BOLT_TO_SURFACE, I(args, 1), I(args, 2), S(args, 3));
    case T::ModelSetSurfaceOnOff:
        return CL_RendererSlot(RSL_MODEL_SET_SURFACE_ON_OFF, I(args, 1), I(args, 2), I(args, 3));
    case T::ModelGetName: {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the entry's result word is the renderer's text
        const auto* text = reinterpret_cast<const char*>(CL_RendererSlot(RSL_MODEL_NAME, I(args, 1), I(args, 2)));
        // The text belongs to the renderer, at an address a bytecode module could not follow, so
        // its characters are copied into the module's buffer.
        CopyModelName(args, 3, text, MODEL_TEXT_COPY);
        return 0;
    }
    case T::ModelAttachBolt: return CL_RendererSlot(RSL_MODEL_ATTACH_BOLT, I(args, 1), I(args, 2), I(args, 3));
    case T::ModelAttachBoltToSurface:
        return CL_RendererSlot(RSL_MODEL_ATTACH_BOLT_TO_SURFACE, I(args, 1), I(args, 2), I(args, 3), I(args, 4));
    case T::ModelDetachBolts: CL_RendererSlot(RSL_MODEL_DETACH_BOLTS, I(args, 1), P(args, 2, 4)); return 0;
    case T::ModelCheckAnimation: return CL_RendererSlot(RSL_MODEL_CHECK_ANIMATION, P(args, 1, 4), I(args, 2));
    case T::ModelKeepInstance: CL_RendererSlot(RSL_MODEL_KEEP_INSTANCE, I(args, 1), P(args, 2, 4)); return 0;
    case T::ModelReleaseInstance: CL_RendererSlot(RSL_MODEL_RELEASE_INSTANCE, I(args, 1)); return 0;
    case T::ModelSetSurfaceVisible: CL_RendererSlot(RSL_MODEL_SET_SURFACE_VISIBLE, element(), I(args, 3)); return 0;
    case T::ModelHasSkin: return CL_RendererSlot(RSL_MODEL_HAS_SKIN, element());
    case T::ModelGetSkeletonName: {
        // The entry delivers the name through a pointer to this local, which travels as a word
        // like the other arguments. It starts as null, so an entry that writes nothing makes
        // CopyModelName leave the module's buffer alone.
        const char* name = nullptr;
        const std::intptr_t result =
            CL_RendererSlot(RSL_MODEL_SKELETON_NAME, element(), reinterpret_cast<std::intptr_t>(&name));
        CopyModelName(args, 3, name, MODEL_NAME_BYTES);
        return result;
    }
    case T::ModelSetNewOrigin: return CL_RendererSlot(RSL_MODEL_SET_NEW_ORIGIN, element(), I(args, 2));
    case T::ModelGetBoneIndex: return CL_RendererSlot(RSL_REGISTER_SKIN, S(args, 1), I(args, 2), S(args, 3));
    case T::ModelSetBoneAnglesIndex: return CL_RendererSlot(RSL_MODEL_SET_BONE_ANGLES_INDEX, element(), I(args, 3), 0);
    case T::ModelCollisionDetect: {
        // The engine supplies the scratch block itself; the module's argument 9 is followed
        // directly by argument 10 in its own numbering, with the block placed between them for the
        // renderer.
        scratchBlock_t* scratch = CL_ClientScratchBlock();
        // The last word is the bit pattern of a float, not the integer -1: -1.0 is 0xBF800000,
        // which FloatResult passes as -1082130432.
        CL_RendererSlot(RSL_MODEL_COLLISION_DETECT, P(args, 1, 4), I(args, 2), V(args, 3), V(args, 4), I(args, 5),
                        I(args, 6), V(args, 7), V(args, 8), V(args, 9), reinterpret_cast<std::intptr_t>(scratch),
                        I(args, 10), I(args, 11), FloatResult(-1.0f));
        return 0;
    }
    default: return 0;
    }
}

} // namespace

// The slot is used as an index unchecked, so it must lie below RENDERER_SLOT_COUNT. The call
// cannot meet a null entry, since CopyRendererTable and HarmlessTable put a callable function in
// each slot.
std::intptr_t CL_RendererSlot(rendererSlot_t slot, std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d,
                              std::intptr_t e, std::intptr_t f, std::intptr_t g, std::intptr_t h, std::intptr_t i,
                              std::intptr_t j, std::intptr_t k, std::intptr_t l, std::intptr_t m, std::intptr_t n) {
    // The table is a struct of differently typed function pointers, so its bytes are copied into a
    // uniform array that can be indexed by slot number. The assertion holds the two layouts to the
    // same size. Copying on each call means a newly loaded or reset table takes effect at once.
    rendererEntry_t entries[RENDERER_SLOT_COUNT];
    static_assert(sizeof(entries) == sizeof(re));
    std::memcpy(static_cast<void*>(entries), &re, sizeof(entries));
    const auto entry = reinterpret_cast<rendererWordEntry_t>(reinterpret_cast<void (*)()>(entries[slot]));
    // All fourteen words are passed whatever the entry really takes; those the caller left out are
    // 0.
    return VM_ForeignCall([&] { return entry(a, b, c, d, e, f, g, h, i, j, k, l, m, n); });
}

std::intptr_t CL_ModulePointer(const vmArgs_t& args, int n, std::int32_t bytes) {
    return reinterpret_cast<std::intptr_t>(args.buffer(n, bytes).data());
}

std::int32_t CL_RecordBytes(const vmArgs_t& args, std::int32_t count, std::int32_t each, std::int32_t times) {
    // The products are taken only of factors that are not negative, so each stays below 2^62.
    const std::int64_t one = static_cast<std::int64_t>(count) * each;
    // The tests run from left to right, so the second product is formed only when the first is at
    // most 2^31 - 1. For example, 100 records of 40 bytes taken twice give 4000 and then 8000,
    // while 65536 records of 32768 bytes give 2^31, one too many.
    const bool fits = count >= 0 && each >= 0 && times >= 0 && one <= INT32_MAX && one * times <= INT32_MAX;
    if (!fits) {
        Com_RaiseError(ERRLVL_DROP, "system call %i: %i records of %i bytes", args.number(), count, each);
    }
    return static_cast<std::int32_t>(one * times);
}

std::intptr_t CL_ModuleString(const vmArgs_t& args, int n) {
    // The null address is answered before the string reader is asked, so the renderer can tell a
    // missing string from an empty one.
    return args.isNull(n) ? 0 : reinterpret_cast<std::intptr_t>(args.string(n));
}

std::intptr_t CL_ModelListElement(std::int32_t handle, std::int32_t index) {
    // The interface is fetched anew on each call, because the renderer behind it can be replaced.
    // The harmless table returns null here, which ends the lookup with 0.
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
    // The base comes back through this captured variable, as the guarded call itself only returns
    // a word. It stays null if the model system has no such list.
    std::uint8_t* base = nullptr;
    VM_ForeignCall([&] {
        base = system->ModelListBase(list);
        return std::intptr_t{0};
    });
    if (base == nullptr) {
        return 0;
    }
    // The index is widened to pointer size before it is multiplied, so the offset is not computed
    // in 32 bits. Index 3 lies three whole elements behind the base.
    return reinterpret_cast<std::intptr_t>(base) + static_cast<std::intptr_t>(index) * MODEL_LIST_ELEMENT_BYTES;
}

void CL_CopyTextOut(const vmArgs_t& args, int n, std::int32_t size, const char* text) {
    const std::span<char> buffer = args.textBuffer(n, size);
    // The bound is the size of the span that was granted, not the size asked for, and with an
    // empty span nothing is written.
    if (!buffer.empty()) {
        Jx_strncpyz(buffer.data(), text, static_cast<int>(buffer.size()));
    }
}

std::intptr_t CL_ParserCall(const vmArgs_t& args, std::int32_t cgameNumber) {
    // Argument 1 is read as a node handle up front for the many calls that take one. Parsing a
    // text, parsing a file and deleting a tree use that argument differently and read it again in
    // their own way.
    const parseHandle_t node = args.integer(1);
    using P = CgameTrap;
    switch (static_cast<P>(cgameNumber)) {
    case P::ParserParseText: return ParseTextAt(args, args.integer(2) != 0, args.integer(3) != 0);
    case P::ParserParseFile: return ParseFile(args);
    case P::ParserReset: PTree_Reset(node); return 0;
    case P::ParserDelete:
        // Deletion takes the address of the cell holding the handle, not the handle, so
        // PTree_Delete works on the module's own variable. A null address makes the call do
        // nothing.
        if (parseHandle_t* handle = args.record<parseHandle_t>(1)) {
            PTree_Delete(handle);
        }
        return 0;
    case P::ParserTopGroup: return PTree_TopGroup(node);
    case P::ParserGroupName:
    // Groups and pairs share the node functions for names and for stepping, which is why their
    // call numbers are joined in one case here and below.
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
        // Argument 2 is the key to look for, 3 the default text and 4 the buffer for the result,
        // which is why the buffer is not argument 2 as in the other text calls.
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
    // The string copy is the default case, so unlike the other dispatchers this one does not
    // answer unknown numbers with 0. Callers must pass only the five heap call numbers.
    default: return VM_Local_CopyString(args.string(1));
    }
}

std::intptr_t CL_ModelCall(const vmArgs_t& args, std::int32_t cgameNumber) {
    // The order matters: the constructor notes the cell's old value, the renderer may change it,
    // and Settle compares. If a module initialises an instance from a cell holding 0 and the
    // renderer writes 7, Settle records 7 for that module, and later calls naming 7 pass.
    CModelHandleCall handles(args, HandleAt(cgameNumber));
    if (!handles.Allowed()) {
        return 0;
    }
    const std::intptr_t result = ModelEntry(args, cgameNumber);
    handles.Settle();
    return result;
}

std::intptr_t CL_ScriptCall(const vmArgs_t& args, std::int32_t cgameNumber) {
    // The script reader is reached through a table of function pointers, so this file does not
    // call the bot library directly.
    const clModuleServices_t& s = clModuleServices;
    switch (static_cast<T>(cgameNumber)) {
    case T::ScriptAddGlobalDefine: return s.scriptAddGlobalDefine(args.string(1));
    case T::ScriptLoadSource: return s.scriptLoadSource(args.string(1));
    case T::ScriptFreeSource: return s.scriptFreeSource(args.integer(1));
    case T::ScriptReadToken: {
        // The token record is checked at its full size before the reader writes into it. With no
        // buffer the reader is not called, so no token is consumed.
        const std::span<std::byte> token = args.buffer(2, SCRIPT_TOKEN_BYTES);
        return token.empty() ? 0 : s.scriptReadToken(args.integer(1), token.data());
    }
    case T::ScriptFileAndLine: {
        const std::span<char> name = args.textBuffer(2, SCRIPT_FILE_NAME_BYTES);
        return s.scriptFileAndLine(args.integer(1), name.data(), args.record<std::int32_t>(3));
    }
    case T::ScriptLoadGlobalDefines: return s.scriptLoadGlobalDefines(args.string(1));
    case T::ScriptClearGlobalDefines: s.scriptClearGlobalDefines(); return 0;
    default: return 0;
    }
}
