// Loading the renderer library, the services it receives and the engine's never-null copy of its table.
#include "client/renderer.h"

#include "client/avi_capture.h"
#include "client/cinematic.h"
#include "client/client.h"
#include "client/console_line.h"
#include "client/model_handles.h"
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/text/string_package.h"
#include "core/vm/vm.h"
#include "core/vm/vm_guard.h"
#include "effects/fx_scheduler.h"
#include "platform/sys.h"
#include "sound/sound.h"
#include "world/collision.h"
#include "world/patch_collide.h"
#include "world/terrain.h"

#include <cstdarg>
#include <cstring>
#include <type_traits>

namespace {

// Only the base name; LoadRendererLibrary adds the suffix. CL_LoadRenderer also compares against
// this name to decide whether a fallback is still left to try.
constexpr const char* DEFAULT_RENDERER = "ra-zeruzid";
// Room for one formatted message, terminator included. PrintService and CL_RendererPrint format
// the same message in turn, so they need to share this size for the second pass not to shorten it.
constexpr int RENDERER_PRINT_SIZE = 4096;

// What the engine remembers about the renderer besides the call table itself.
struct RendererState {
    sysLibrary_t library = nullptr;
    // Which slots the renderer filled itself. The table cannot tell, because its empty slots are
    // replaced by harmless functions.
    bool provided[RENDERER_SLOT_COUNT] = {};
    scratchBlock_t scratch = {};
    // Null until CL_StaticScratchBlock is first called; that is how it knows whether the block is
    // set up.
    std::uint8_t* scratchMemory = nullptr;
};
RendererState rendererState;

// ---- The harmless table -------------------------------------------------------------------------------

std::intptr_t ReturnZero() {
    return 0;
}

// A loose slot without a renderer: called as every loose slot is, with fourteen words.
std::intptr_t ForwardedNothing(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t, std::intptr_t) {
    return 0;
}

// Gives a typed slot a function of exactly its own type that ignores its arguments and returns an
// empty value: a null pointer, 0 or false. A lambda without captures converts to a plain function
// pointer, so the types are deduced from the slot and nothing is cast.
template <typename R, typename... A>
void SetHarmless(R (*&slot)(A...)) {
    slot = [](A...) -> R {
        if constexpr (!std::is_void_v<R>) {
            return R{};
        }
    };
}

// ZoneMalloc and its neighbours turn the renderer's tag numbers into engine tags by a plain cast,
// so a tag known to both sides must have the same value in both.
static_assert(RENDERER_TAG_TEMP_IMAGE == TAG_TEMP_IMAGE);

// Builds a table in which each entry can be called without a renderer. It serves as the initial
// table, as the state after a full shutdown and as the source for slots a renderer leaves empty.
rendererApi_t HarmlessTable() {
    rendererApi_t table;
    rendererEntry_t generic[RENDERER_SLOT_COUNT];
    for (rendererEntry_t& slot : generic) {
        slot = reinterpret_cast<rendererEntry_t>(reinterpret_cast<void (*)()>(&ForwardedNothing));
    }
    static_assert(sizeof(generic) == sizeof(table));
    // The generic filling has to come first, since it overwrites the whole table. The typed slots
    // are replaced afterwards, because the engine calls them through their real types and not with
    // fourteen words. A slot the engine starts to call by type needs its own line below.
    std::memcpy(&table, static_cast<const void*>(generic), sizeof(table));
    SetHarmless(table.shutdown);
    SetHarmless(table.beginRegistration);
    SetHarmless(table.registerModel);
    SetHarmless(table.registerShader);
    SetHarmless(table.registerShaderNoMip);
    SetHarmless(table.levelLoaded);
    SetHarmless(table.addEntityToScene);
    SetHarmless(table.setColor);
    SetHarmless(table.drawStretchPic);
    SetHarmless(table.drawRawImage);
    SetHarmless(table.uploadCinematic);
    SetHarmless(table.beginFrame);
    SetHarmless(table.endFrame);
    SetHarmless(table.modelBounds);
    SetHarmless(table.serverMapStart);
    SetHarmless(table.firstSnapshot);
    SetHarmless(table.mediaLevelCounter);
    SetHarmless(table.freeMemory);
    SetHarmless(table.freeMoreMemory);
    SetHarmless(table.takeVideoFrame);
    SetHarmless(table.hunkClear);
    SetHarmless(table.modelSystemTime);
    SetHarmless(table.terrainImageLoad);
    SetHarmless(table.terrainImageConvert);
    SetHarmless(table.terrainImageResample);
    SetHarmless(table.imageLoad);
    SetHarmless(table.modelSystemInterface);
    return table;
}

// ---- Services ------------------------------------------------------------------------------------------

// Every service runs under the foreign-call guard, so an error it raises never unwinds the renderer's frames.
template <auto F>
struct Guarded;
// Takes the result and parameter types from the function pointer itself. The resulting call has
// the same parameters and result as F, so it can be stored in a typed service field without a
// cast, and a mismatch fails to compile.
template <typename R, typename... A, R (*F)(A...)>
struct Guarded<F> {
    static R call(A... args) {
        if constexpr (std::is_void_v<R>) {
            VM_ServiceCall([&]() -> std::intptr_t {
                F(args...);
                return 0;
            });
        } else {
            // The guarded lambda must return a word, so the real result is carried out through
            // this variable. Qualifiers and references are stripped from its type so that it can
            // be assigned inside the lambda.
            std::remove_cvref_t<R> result{};
            VM_ServiceCall([&]() -> std::intptr_t {
                result = F(args...);
                return 0;
            });
            return result;
        }
    }
};

// Stored untyped; the renderer casts the entry back to its real type. The cast passes through void (*)(),
// the one function type that every other converts to without a warning.
template <typename Function>
rendererEntry_t AsEntry(Function* function) {
    return reinterpret_cast<rendererEntry_t>(reinterpret_cast<void (*)()>(function));
}

// Wraps the function in the guard first and only then drops its type. The renderer therefore has
// to cast the entry back to the signature of F itself, which is what Guarded keeps.
template <auto F>
rendererEntry_t Loose() {
    return AsEntry(&Guarded<F>::call);
}

// A variadic function does not fit Guarded, whose parameters are fixed, so the guard is applied by
// hand. The message is formatted completely before the guarded part begins.
void RaiseErrorService(std::int32_t level, const char* format, ...) {
    char text[RENDERER_PRINT_SIZE];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    // The argument list is closed before the error is raised, because control does not come back
    // here afterwards.
    va_end(args);
    VM_ServiceCall([&]() -> std::intptr_t { Com_RaiseError(static_cast<errorLevel_t>(level), "%s", text); });
}

void PrintService(std::int32_t level, const char* format, ...) {
    char text[RENDERER_PRINT_SIZE];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    VM_ServiceCall([&]() -> std::intptr_t {
        // The finished text is passed as an argument and not as the format, so a percent sign in
        // it, as in "50% done", is not read as a conversion.
        CL_RendererPrint(level, "%s", text);
        return 0;
    });
}

// The small functions from here on adapt engine functions to the plain types of the service table:
// tags arrive as integers, points by address, and truth values leave as 0 or 1.
void* ZoneMalloc(std::int32_t size, std::int32_t tag, bool zeroed, std::int32_t alignment) {
    return Z_Malloc(size, static_cast<memoryTag_t>(tag), zeroed, alignment);
}
std::int32_t ZoneTagBytes(std::int32_t tag) {
    return Z_TagBytes(static_cast<memoryTag_t>(tag));
}
void ZoneMorphTag(void* block, std::int32_t tag) {
    Z_MorphMallocTag(block, static_cast<memoryTag_t>(tag));
}
// The variable's record leaves as an untyped pointer, so the service table need not know the
// engine's type for it.
void* CvarGet(const char* name, const char* value, std::int32_t flags) {
    return Cvar_Get(name, value, flags);
}
const char* ArgAt(std::int32_t n) {
    return Cmd_ArgAt(n);
}
std::int32_t ArgCount() {
    return Cmd_ArgCount();
}
void ArgsJoinedInto(char* buffer, std::int32_t size) {
    Cmd_ArgsJoinedInto(buffer, size);
}
void CvarTextOfInto(const char* name, char* buffer, std::int32_t size) {
    Cvar_TextOfInto(name, buffer, size);
}
void AddCommand(const char* name, void (*handler)()) {
    Cmd_AddCommand(name, handler);
}
std::int32_t HunkMark2Current() {
    return Hunk_Mark2Current() ? 1 : 0;
}
std::int32_t ContentsAtPoint(const float3_t* point, std::int32_t model) {
    return CM_ContentsAtPoint(*point, model);
}
std::int32_t LeafAtPoint(const float3_t* point) {
    return CM_LeafAtPoint(*point);
}
void* CL_RefGetCGameSharedBuffer() {
    return cls.cgameSharedBuffer;
}
void* CL_RefGetCGameVM() {
    return cls.cgameVm;
}
void* CL_RefGetCurrentVM() {
    return VM_GetActive();
}
void* CL_RefGetGameVM() {
    // Asked through clServerLink, whose initial functions answer null, so this works without a
    // server as well.
    return clServerLink.gameVm();
}
void ServerGetConfigstring(std::int32_t index, char* buffer, std::int32_t size) {
    clServerLink.getConfigstring(index, buffer, size);
}
void ServerSetConfigstring(std::int32_t index, const char* text) {
    clServerLink.setConfigstring(index, text);
}
// The window layer's record: null on a host without a window.
void* CL_RefGetWindowState() {
    return Sys_WindowStateRecord();
}
// The collision model's kept world file, which the renderer reads its own lumps from instead of reading the
// file again; it may free it (a zone block) and set null, or hand over another block of the same file.
void* CL_RefGetBspBuffer() {
    // The length is required by the call but not passed on; the renderer gets the address alone.
    // The const is removed because the renderer may take the block over.
    std::int32_t length = 0;
    return const_cast<void*>(CM_BspDiskImage(&length));
}
void CL_RefSetBspBuffer(void* buffer) {
    CM_ReplaceBspDiskImage(buffer);
}
void CL_RefSetBspKeepFlag(std::int32_t keep) {
    CM_SetBspDiskImageKeep(keep);
}
void* CL_RefGetScratchBuffer() {
    return CL_StaticScratchBlock();
}

rendererServices_t BuildServices() {
    // The braces set every field to null first, so a service added to the record but not assigned
    // below is null and not random.
    rendererServices_t s{};
    s.print = &PrintService;
    s.raiseError = &RaiseErrorService;
    s.refTimeMsec = &Guarded<&Sys_RefTimeMsec>::call;
    s.hunkGrabTemp = &Guarded<&Hunk_GrabTemp>::call;
    // Temporary blocks and zone blocks are released by the same function, so the two fields hold
    // the same entry.
    s.freeTemp = &Guarded<&Z_Free>::call;
    s.hunkGrab = &Guarded<&Hunk_Grab>::call;
    s.hunkBytesLeft = &Guarded<&Hunk_BytesLeft>::call;
    s.zoneMalloc = &Guarded<&ZoneMalloc>::call;
    s.zoneFree = &Guarded<&Z_Free>::call;
    s.zoneTagBytes = &Guarded<&ZoneTagBytes>::call;
    s.zoneMorphTag = &Guarded<&ZoneMorphTag>::call;
    s.runCommandLine = &Guarded<&Cmd_RunLine>::call;
    s.argCount = &Guarded<&ArgCount>::call;
    s.argAt = &Guarded<&ArgAt>::call;
    s.argsJoinedInto = &Guarded<&ArgsJoinedInto>::call;
    s.addCommand = &Guarded<&AddCommand>::call;
    s.dropCommand = &Guarded<&Cmd_DropCommand>::call;
    s.cvarAssign = &Guarded<&Cvar_Assign>::call;
    s.cvarGet = &Guarded<&CvarGet>::call;
    s.cvarTextOfInto = &Guarded<&CvarTextOfInto>::call;
    s.cvarTextOf = &Guarded<&Cvar_TextOf>::call;
    s.cvarNumberOf = &Guarded<&Cvar_NumberOf>::call;
    s.cvarIntegerOf = &Guarded<&Cvar_IntegerOf>::call;
    s.isLowMemory = &Guarded<&Sys_IsLowMemory>::call;
    s.stringLookup = &Guarded<&SE_Lookup>::call;
    // From here on many fields are untyped entries. The compiler cannot compare their signatures
    // with what the renderer expects, so changing a parameter of one of these functions also means
    // changing the renderer's cast.
    s.fsFreeFile = Loose<&FS_FreeFile>();
    s.fsReleaseFileList = Loose<&FS_ReleaseFileList>();
    s.fsRead = Loose<&FS_Read>();
    s.fsReadFile = Loose<&FS_ReadFile>();
    s.fsCloseHandle = Loose<&FS_CloseHandle>();
    s.fsOpenFileRead = Loose<&FS_FOpenFileRead>();
    s.fsOpenFileWrite = Loose<&FS_FOpenFileWrite>();
    s.fsOpenFileHandle = Loose<&FSH_FOpenFile>();
    s.fsHomeFileExists = Loose<&FS_HomeFileExists>();
    s.fsPackHoldsFile = Loose<&FS_PackHoldsFile>();
    s.fsCollectFiles = Loose<&FS_CollectFiles>();
    s.fsWrite = Loose<&FS_Write>();
    s.fsWriteFile = Loose<&FS_WriteFile>();
    s.cmTraceBox = Loose<&CM_TraceBox>();
    s.cmDebugDrawPatchCollision = Loose<&CM_DebugDrawPatchCollision>();
    s.cmBoxCulledByPlanes = Loose<&CM_BoxCulledByPlanes>();
    s.cmForEachTerrainPatch = Loose<&CM_ForEachTerrainPatch>();
    s.cmAcquireTerrain = Loose<&CM_AcquireTerrain>();
    s.cmDropTerrainRef = Loose<&CM_DropTerrainRef>();
    s.cmClusterVisRow = Loose<&CM_ClusterVisRow>();
    s.cmLeafArea = Loose<&CM_LeafArea>();
    s.cmLeafCluster = Loose<&CM_LeafCluster>();
    s.cmLeafAtPoint = Loose<&LeafAtPoint>();
    s.cmContentsAtPoint = Loose<&ContentsAtPoint>();
    s.vmCall = AsEntry(&VM_Call);
    s.hunkMark2Current = Loose<&HunkMark2Current>();
    s.soundResumeBackgroundTrack = Loose<&S_ResumeBackgroundTrack>();
    s.soundLevelLoadEnd = Loose<&SND_RegisterAudio_LevelLoadEnd>();
    s.cinematicAdvanceVideo = Loose<&CIN_AdvanceVideo>();
    s.cinematicPlay = Loose<&trFMV::play>();
    s.cinematicPushFrame = Loose<&CIN_PushFrameToRenderer>();
    s.aviAddVideoFrame = Loose<&CL_AviAddVideoFrame>();
    s.cgameSharedBuffer = &CL_RefGetCGameSharedBuffer;
    s.cgameVm = &CL_RefGetCGameVM;
    s.currentVm = &CL_RefGetCurrentVM;
    s.gameVm = &CL_RefGetGameVM;
    s.serverGetConfigstring = Loose<&ServerGetConfigstring>();
    s.serverSetConfigstring = Loose<&ServerSetConfigstring>();
    s.windowState = &CL_RefGetWindowState;
    s.bspBuffer = &CL_RefGetBspBuffer;
    s.setBspBuffer = &CL_RefSetBspBuffer;
    s.setBspKeepFlag = &CL_RefSetBspKeepFlag;
    s.scratchBlock = &CL_RefGetScratchBuffer;
    return s;
}

// ---- Loading -------------------------------------------------------------------------------------------

// The value names a library in the search folders; anything that could point elsewhere is refused.
bool IsPlainLibraryName(const char* name) {
    // An empty value is refused too, since it would leave only the suffix as a file name. The test
    // for two dots looks anywhere in the name, so "a..b" fails as well as "../a".
    if (name[0] == '\0' || std::strstr(name, "..") != nullptr) {
        return false;
    }
    // Refuses both kinds of slash and the colon, so neither a folder nor a drive can be named.
    return std::strpbrk(name, "/\\:") == nullptr;
}

sysLibrary_t LoadRendererLibrary(const char* baseName) {
    if (!IsPlainLibraryName(baseName)) {
        Com_Print("^3cl_renderer \"%s\" is not a plain library name\n", baseName);
        return nullptr;
    }
    // The suffix takes 8 characters and the terminator one more, so the 16 extra bytes are enough
    // for any value within the variable limit.
    char fileName[MAX_CVAR_VALUE_STRING + 16];
    Com_sprintf(fileName, sizeof(fileName), "%s_x86.dll", baseName);
    return Sys_LoadLibraryFromPaths(fileName, true);
}

// Merges the renderer's table with the harmless one. Both are copied into uniform arrays first, so
// they can be walked by slot number whatever the type of each entry.
void CopyRendererTable(const rendererApi_t& returned) {
    const rendererApi_t harmless = HarmlessTable();
    rendererEntry_t from[RENDERER_SLOT_COUNT];
    rendererEntry_t fallback[RENDERER_SLOT_COUNT];
    std::memcpy(static_cast<void*>(from), &returned, sizeof(from));
    std::memcpy(static_cast<void*>(fallback), &harmless, sizeof(fallback));
    for (int slot = 0; slot < RENDERER_SLOT_COUNT; ++slot) {
        // Has to be noted before the null entry is replaced, as afterwards a missing slot looks
        // like a supplied one. CL_RendererProvides depends on this record.
        rendererState.provided[slot] = from[slot] != nullptr;
        if (from[slot] == nullptr) {
            from[slot] = fallback[slot];
        }
    }
    std::memcpy(&re, static_cast<const void*>(from), sizeof(re));
    // A renderer that starts again has issued no model instances yet.
    CL_ForgetModelHandles(nullptr);
}

} // namespace

rendererServices_t CL_RendererServices() {
    return BuildServices();
}

std::vector<std::uintptr_t> CL_RendererConstantServices() {
    const auto address = [](auto function) { return reinterpret_cast<std::uintptr_t>(function); };
    return {address(&ReturnZero)};
}

rendererApi_t CL_DefaultRendererTable() {
    return HarmlessTable();
}

// Makes the table callable before a renderer is loaded. The value comes from a function run during
// static initialisation, so static constructors in other source files must not rely on it.
rendererApi_t re = HarmlessTable();

// Stands in until a server fills the link. Being constant initialised, it is ready before any
// static constructor runs. The three functions are matched by position: game module, read a config
// string, write one.
constinit clServerLink_t clServerLink = {
    [] { return static_cast<void*>(nullptr); },
    [](std::int32_t, char* buffer, std::int32_t size) {
        // Leaves an empty string, so a caller that reads its buffer afterwards does not see old
        // contents. A size below 1 has no room even for the terminator.
        if (buffer != nullptr && size >= 1) {
            buffer[0] = '\0';
        }
    },
    [](std::int32_t, const char*) {},
};

void CL_ResetRendererTable() {
    re = HarmlessTable();
    CL_ForgetModelHandles(nullptr);
    // The flags must be cleared together with the table, or CL_RendererProvides would go on
    // reporting entries that are now only harmless ones.
    std::memset(rendererState.provided, 0, sizeof(rendererState.provided));
}

bool CL_RendererProvides(std::int32_t slot) {
    // The range is tested before the array is read, so any integer may be asked about; numbers
    // outside the table count as not provided.
    return slot >= 0 && slot < RENDERER_SLOT_COUNT && rendererState.provided[slot];
}

scratchBlock_t* CL_StaticScratchBlock() {
    scratchBlock_t& block = rendererState.scratch;
    // Only the first call sets the block up, with both pointers at the start of the memory. Later
    // calls return the same block as its users left it, without rewinding it.
    if (rendererState.scratchMemory == nullptr) {
        static std::uint8_t memory[SCRATCH_BLOCK_SIZE];
        rendererState.scratchMemory = memory;
        block = {memory, memory, SCRATCH_BLOCK_SIZE};
    }
    return &block;
}

// Finds a library, exchanges tables with it and installs the result in re. Any failure that
// remains after the fallback is fatal. CL_InitRenderer has to follow, since registration starts
// there.
void CL_LoadRenderer() {
    Com_Print("----- Initializing Renderer ----\n");
    configVar_t* rendererName = Cvar_Get("cl_renderer", DEFAULT_RENDERER, CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);

    sysLibrary_t library = LoadRendererLibrary(rendererName->value);
    if (library == nullptr) {
        // When the name that failed is already the default, a second attempt would only repeat the
        // first, so the error is raised at once.
        if (std::strcmp(rendererName->value, DEFAULT_RENDERER) == 0) {
            Com_RaiseError(ERRLVL_FATAL, "Failed to load renderer");
        }
        Com_Print("failed: trying to load fallback renderer\n");
        // The variable goes back to its default, so that it names the library now being tried and
        // the failed name is not kept as the setting.
        Cvar_ResetUnchecked("cl_renderer");
        library = LoadRendererLibrary(DEFAULT_RENDERER);
        if (library == nullptr) {
            Com_RaiseError(ERRLVL_FATAL, "Failed to load renderer");
        }
    }
    rendererState.library = library;

    const auto getRefApi = reinterpret_cast<getRefApi_t>(Sys_LibrarySymbol(library, "GetRefAPI"));
    if (getRefApi == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "Can't load symbol GetRefAPI: '%s'", "unknown");
    }

    // This record lives on the stack of this function, so the renderer must copy what it needs
    // during GetRefAPI and not keep the address.
    const rendererServices_t services = BuildServices();
    // Prepares the scratch block before the renderer gets control, as it may ask for it through
    // its service from its first call on.
    CL_StaticScratchBlock();
    rendererApi_t* returned = nullptr;
    VM_ForeignCall([&]() -> std::intptr_t {
        returned = getRefApi(RENDERER_API_VERSION, &services);
        return 0;
    });
    // Null is the renderer's way to decline, for example when it does not accept the interface
    // version it was given.
    if (returned == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "Couldn't initialize refresh");
    }
    // The engine works on its own copy, completed with harmless entries, so the returned table is
    // not consulted again.
    CopyRendererTable(*returned);
    Cvar_Assign("cl_paused", "0");
}

void CL_ShutdownRenderer(std::int32_t destroyWindow) {
    // The model instances go with the renderer.
    CL_ForgetModelHandles(nullptr);
    fxScheduler.ForgetModelInstances();
    VM_ForeignCall([&]() -> std::intptr_t {
        re.shutdown(destroyWindow);
        return 0;
    });
    // With 0 the table stays in place, so CL_InitRenderer can start the same renderer again
    // without loading it. Only when the window goes too does the engine fall back to the harmless
    // table.
    if (destroyWindow != 0) {
        CL_ResetRendererTable();
    }
}

void CL_InitRenderer() {
    VM_ForeignCall([&]() -> std::intptr_t {
        // Registration comes first: it receives the address of the video configuration, whose
        // width is needed below, and the shaders are registered only after it.
        re.beginRegistration(&cls.videoConfig);
        cls.charSetShader = re.registerShaderNoMip("gfx/2d/bigchars");
        cls.whiteShader = re.registerShader("white");
        cls.consoleShader = re.registerShader("gfx/menus/console/console_mp");
        return 0;
    });
    // The console field is measured in characters 8 pixels wide, less two: a width of 640 gives 80
    // - 2 = 78.
    Con_SetFieldWidth(cls.videoConfig.vidWidth / 8 - 2);
}

void CL_RendererPrint(std::int32_t level, const char* format, ...) {
    char text[RENDERER_PRINT_SIZE];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    // Level 0 is printed as it is, level 1 only while "developer" is set, and level 2 with another
    // colour prefix. Messages of any other level are dropped silently.
    switch (level) {
    case 0: Com_Print("%s", text); break;
    case 1:
        if (Cvar_IntegerOf("developer") != 0) {
            Com_Print("^1%s", text);
        }
        break;
    case 2: Com_Print("^3%s", text); break;
    default: break;
    }
}

// Returns null while the harmless table is installed, so callers must test the result, as
// CL_ModelListElement does. The pointer belongs to the renderer and should not be kept across a
// shutdown.
void* CL_ModelSystemInterface() {
    void* object = nullptr;
    VM_ForeignCall([&]() -> std::intptr_t {
        object = re.modelSystemInterface();
        return 0;
    });
    return object;
}
