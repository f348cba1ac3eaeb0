// Game modules: native libraries or bytecode in a private image, interpreted or compiled, driven by numbered
// commands and serving numbered system calls. A bytecode module is untrusted: nothing it does may reach
// outside its image.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::int32_t VM_LOCAL_HEAP_BYTES = 2048000; // 0x1F4000, the local heap of every module
inline constexpr std::int32_t VM_STACK_BYTES = 0x20000;      // program stack at the top of a bytecode image
inline constexpr int MAX_VM = 3;                             // module records
inline constexpr int VM_CALL_ARGS = 16;                      // words after the command that VM_Call takes
inline constexpr int VM_BYTECODE_CALL_ARGS = 9;              // of those, the ones a bytecode module receives
inline constexpr int VM_MAX_TRAP_ARGS = 14;                  // system-call words after the number
inline constexpr std::int32_t VM_MAGIC = 0x12721444;         // first word of a bytecode file

// How VM_Create loads a module (the integer value of vm_game, vm_cgame and vm_ui).
enum vmLoadMode_t : std::int32_t {
    VMLOAD_NATIVE = 0,      // the native library first; compiled bytecode when there is none
    VMLOAD_INTERPRETED = 1, // every value below 2 but 0, negative ones too
    VMLOAD_COMPILED = 2,    // every value of 2 or more; interprets where the host is not 32-bit x86
};

// The owner's system-call handler. args[0] is the call number, args[1..14] the module's words: addresses as
// the module's own values, floats as their 32-bit patterns in the low half. Returns one word.
using vmTrapHandler_t = std::intptr_t (*)(std::intptr_t* args);
// A native module's vmMain: the command and sixteen words.
using vmNativeEntry_t = std::intptr_t (*)(std::intptr_t command, ...);

// The 32-byte header of a "vm/%s.jxvm" file, eight little-endian words.
struct bytecodeHeader_t {
    std::int32_t magic;            // VM_MAGIC
    std::int32_t instructionCount; // instructions in the code
    std::int32_t codeOffset;       // file offset of the code
    std::int32_t codeLength;       // bytes of code, at least 1
    std::int32_t dataOffset;       // file offset of the data words, the lit bytes right behind them
    std::int32_t dataLength;       // bytes of initialised 32-bit words
    std::int32_t litLength;        // bytes of initialised byte data
    std::int32_t bssLength;        // bytes of zeroed data
};
static_assert(sizeof(bytecodeHeader_t) == 32);
static_assert(offsetof(bytecodeHeader_t, codeLength) == 12 && offsetof(bytecodeHeader_t, bssLength) == 28);

// One entry of a module's symbol file, level memory.
struct vmSymbol_t {
    vmSymbol_t* next;          // file order
    std::int32_t codePosition; // code position of an instruction, or the file's value when it is none
    std::int32_t profileCount; // instructions counted in this function since the last "vmprofile"
    char name[1];              // terminated; the block runs on as far as the name needs
};

inline constexpr int VM_SYMBOL_CACHE_SIZE = 256; // direct-mapped cache of position -> symbol look-ups

struct vmSymbolCacheEntry_t {
    std::int32_t position;
    vmSymbol_t* symbol;
};

// One loaded module. The fields up to breakCount keep their order: the renderer module reads the data base
// and mask of the active module (bytes 104 and 108 in the 32-bit product).
struct vm_t {
    std::int32_t programStack;              // VM address of the program stack's top; the image size while idle
    vmTrapHandler_t trapHandler;            // the owner's system-call handler
    char name[64];                          // e.g. "vuruvo_game"; empty: a free record
    void* libraryHandle;                    // native library, or null
    vmNativeEntry_t entry;                  // the native library's vmMain, or null
    std::int32_t running;                   // 1 while a bytecode call runs
    std::int32_t compiled;                  // 1 for generated machine code
    std::uint8_t* codeBase;                 // interpreter: int code; compiled: machine code
    std::int32_t codeLength;                // bytes of bytecode, or of machine code when compiled
    std::intptr_t* instructionPointers;     // per instruction: int-code position or machine-code address
    std::int32_t instructionPointersLength; // bytes of the table (4 per instruction)
    std::uint8_t* dataBase;                 // the image, or null for a native module
    std::int32_t dataMask;                  // image size - 1
    std::int32_t heapBase;                  // image offset of the local heap (0 for native)
    std::int32_t heapHead;                  // bytes handed out from the heap's start
    std::int32_t heapTail;                  // start of the temporary area at the heap's end
    std::int32_t stackBottom;               // lowest address the program stack may reach
    std::int32_t symbolCount;               //
    vmSymbol_t* symbols;                    // file order
    std::int32_t callLevel;                 // debugging aid
    std::int32_t breakFunction;             // debugging aid, 0 at each interpreted call
    std::int32_t breakCount;                // OP_BREAK instructions executed

    // Engine-only fields below.
    std::uint32_t generation;        // changes whenever the record is created or cleared
    std::int32_t instructionCount;   // from the header
    std::int32_t bytecodeLength;     // codeLength of the header (kept when compiled)
    std::int32_t dataSize;           // data + lit + bss bytes at the image start
    std::int32_t callDepth;          // VM_Call frames of this module on the host stack
    std::uint8_t* nativeHeap;        // a native module's own heap block (level memory)
    std::uint8_t* returnPoints;      // interpreter: 1 at each position right behind an OP_CALL
    void* executable;                // compiled: the executable block, owned by the platform
    std::int32_t executableBytes;    //
    std::int32_t compiledEnter;      // compiled: offset of the entry routine in the executable block
    std::uint32_t* compiledPointers; // compiled: the routines that generated code calls through
    vmSymbolCacheEntry_t symbolCache[VM_SYMBOL_CACHE_SIZE];
};
#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(vm_t, dataBase) == 104 && offsetof(vm_t, dataMask) == 108);
#endif

// Registers vm_game, vm_cgame, vm_ui, "vmprofile" and "vminfo"; clears the records. Once at start-up.
void VM_Startup();
// Finds the module of that name (any case) or loads it; null when no bytecode file exists.
vm_t* VM_Create(const char* name, vmTrapHandler_t trapHandler, std::int32_t loadMode);
// Reloads a module for a map restart and returns the record to use from now on.
vm_t* VM_Restart(vm_t* vm);
// Frees a module. Inside the module's own call the machine code and library stay until that call ends.
void VM_Destroy(vm_t* vm);
// Unloads every native library and clears every record (the level memory is freed by its owner).
void VM_ReleaseAll();
// Calls a module: the command and up to sixteen words (nine reach bytecode). A drop error raised inside,
// even under generated code or a library, is rethrown here.
std::intptr_t VM_Call(vm_t* vm, std::intptr_t command, ...);

// The module whose code runs or whose system call is served, or null.
vm_t* VM_GetActive();
// The module of the latest VM_Call, or null.
vm_t* VM_GetLastCalled();

// Host pointer for an address word of the active module: null for 0 or with no active module; bytecode
// addresses wrap into the image. Checks no length: dispatchers read arguments through vmArgs_t.
void* VM_HostPointer(std::intptr_t value);
// The same for a given module (addresses that VM_Call returns).
void* VM_HostPointerFor(vm_t* vm, std::intptr_t value);
// The system-call entry of native modules: the number and up to fourteen words.
std::intptr_t VM_NativeTrapBridge(std::intptr_t number, ...);

// The local heap of the active module; results are module-side addresses, 0 with no active module.
std::intptr_t VM_Local_Alloc(std::int32_t size);          // 4-aligned; drops when it reaches the tail
std::intptr_t VM_Local_AllocUnaligned(std::int32_t size); // no rounding
std::intptr_t VM_Local_CopyString(const char* text);      // a copy with its terminating zero
std::intptr_t VM_Local_TempAlloc(std::int32_t size);      // from the heap's end, sizes rounded to 4
void BG_TempFree(std::int32_t size);                      // gives back the latest temporary blocks

// Reads "vm/<name>.map" when developer is set.
void VM_ReadSymbolFile(vm_t* vm);
// The function at or before a code position; a shared empty symbol for a module without symbols.
vmSymbol_t* VM_FunctionSymbolAt(vm_t* vm, std::int32_t position);
// Orders symbols by profile count (-1, 0, 1); a qsort comparator over vmSymbol_t pointers.
int VM_CompareProfileCounts(const void* a, const void* b);
void VM_ListCmd();    // "vminfo"
void VM_ProfileCmd(); // "vmprofile"

// Stops every bytecode run after that many taken branches, calls and jumps with a drop error (0: no limit).
// For hosts that run untrusted images without a frame to bound them, such as the fuzz harness.
void VM_SetBranchBudget(std::int64_t branches);
