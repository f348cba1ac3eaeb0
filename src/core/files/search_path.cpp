// The search path: its roots and game folders, how it is built, printed, restarted and taken down.
#include "core/files/fs_local.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstring>
#include <new>

// Builds and maintains the linked list at fs.searchPath, in which the first node that has a file
// wins. Folders and packs are mostly put at the front, so what is added last is searched first:
// FS_Startup adds the base folder, then fs_basegame, then fs_game. A path counts as valid once the
// default config can be read through it, and its settings are then remembered. FS_Reinitialize
// tears the path down and builds it again, returning to the remembered settings when the new ones
// fail. A null fs.searchPath means that the file system is not running.
FileSystemState fs;
// The hook starts as a function that does nothing, so it can be called before another is
// installed; constinit sets it before any dynamic initialisation.
constinit fsHooks_t fsHooks = {[] {}};

namespace {
// Reading this file is the test of whether a search path is usable.
constexpr const char* kDefaultConfig = "vuruvo_default.cfg";

// A null text becomes an empty one, and a long text is cut to fit with its terminator.
void copyText(char (&target)[MAX_OSPATH], const char* text) {
    std::snprintf(target, sizeof target, "%s", text ? text : "");
}

void registerVariables() {
    fs.debug = Cvar_Get("fs_debug", "0", 0);
    fs.copyFiles = Cvar_Get("fs_copyfiles", "0", CVAR_WRITE_PROTECTED);
    fs.cdPath = Cvar_Get("fs_cdpath", Sys_EmptyCDPath(), CVAR_WRITE_PROTECTED);
    fs.basePath = Cvar_Get("fs_basepath", Sys_CurrentDirPath(), CVAR_WRITE_PROTECTED);
    fs.baseGame = Cvar_Get("fs_basegame", "", CVAR_WRITE_PROTECTED);
    const char* home = Sys_UserHomePath();
    // fs_basepath must be registered before this line, because its value stands in when the
    // platform gives no home folder.
    fs.homePath = Cvar_Get("fs_homepath", home ? home : fs.basePath->value, CVAR_WRITE_PROTECTED);
    fs.game = Cvar_Get("fs_game", "", CVAR_WRITE_PROTECTED | CVAR_IN_SYSTEMINFO);
    fs.dirBeforePak = Cvar_Get("fs_dirbeforepak", "0", CVAR_WRITE_PROTECTED);
}

// Both root and folder must match, ignoring case; the same folder under another root is a separate
// node.
bool directoryNodeExists(const char* root, const char* folder) {
    for (const searchentry_t* node = fs.searchPath; node != nullptr; node = node->next) {
        if (node->dir && !Str_ICompare(node->dir->path, root) && !Str_ICompare(node->dir->gamedir, folder)) {
            return true;
        }
    }
    return false;
}

// The node is constructed in zone memory and later released with Z_Free alone. No destructor runs,
// so the type must not gain members that need one.
searchentry_t* newNode() {
    return new (Z_Malloc(sizeof(searchentry_t), TAG_FILESYS, true)) searchentry_t{};
}

// The ".pk3" names of a folder: the first 1024 of the platform's listing, in FS_PathOrder.
std::int32_t listPacks(const char* folderPath, char*** list) {
    std::int32_t count = 0;
    *list = Sys_ListDirectory(folderPath, ".pk3", nullptr, &count, false);
    // Only the count is lowered; the list keeps its full length and is released whole by the
    // caller.
    count = std::min(count, MAX_PAKFILES);
    FS_SortNames(*list, count);
    return count;
}

// Adds a folder under each root that has one; the home path only when it is not the base path.
void addFolderForRoots(const char* folder) {
    // The names come from fs_game and fs_basegame too, so a parent step could lead out of the
    // roots.
    if (FS_ContainsParentStep(folder)) {
        Com_Print("WARNING: refusing game folder \"%s\"\n", folder);
        return;
    }
    // The order sets the priority: the home path is added last and so is searched before the base
    // path, which is searched before the CD path.
    if (fs.cdPath->value[0] != '\0') {
        FS_AddGameFolder(fs.cdPath->value, folder);
    }
    if (fs.basePath->value[0] != '\0') {
        FS_AddGameFolder(fs.basePath->value, folder);
        if (Str_ICompare(fs.homePath->value, fs.basePath->value) != 0) {
            FS_AddGameFolder(fs.homePath->value, folder);
        }
    }
}

// An empty name means "base", so a change of fs_game from "" to "base" is no change.
bool sameAsLastValidGame(const char* game) {
    const auto canonical = [](const char* name) { return name[0] == '\0' ? "base" : name; };
    return !FS_PathNamesDiffer(canonical(game), canonical(fs.lastValidGame));
}

// Call this only after the default config was read, because FS_Reinitialize falls back to these
// values.
void rememberValidFolders() {
    copyText(fs.lastValidBase, fs.basePath->value);
    copyText(fs.lastValidGame, fs.game->value);
}
} // namespace

void FS_RequireReady() {
    if (fs.searchPath == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "Filesystem call made without initialization\n");
    }
}

int FS_IsReady() {
    return fs.searchPath != nullptr ? 1 : 0;
}

// Adds one folder and its packs to the front of the path. With packs sorted as pak0, pak1 the path
// becomes pak1, pak0, folder, old path; with fs_dirbeforepak set it becomes folder, pak1, pak0,
// old path. A later pack therefore overrides an earlier one in both cases.
void FS_AddGameFolder(const char* root, const char* folder) {
    if (directoryNodeExists(root, folder)) {
        return;
    }
    // The last folder added stays here, and the home file functions use it as the folder they work
    // in.
    copyText(fs.currentGameFolder, folder);

    searchentry_t* dirNode = newNode();
    dirNode->dir = new (Z_Malloc(sizeof(gamedir_t), TAG_FILESYS, true)) gamedir_t{};
    copyText(dirNode->dir->path, root);
    copyText(dirNode->dir->gamedir, folder);
    dirNode->next = fs.searchPath;
    fs.searchPath = dirNode;

    char folderPath[MAX_OSPATH];
    copyText(folderPath, FS_MakeSystemPath(root, folder, ""));
    if (const std::size_t length = std::strlen(folderPath); length > 0) {
        folderPath[length - 1] = '\0'; // the final separator
    }
    char** names = nullptr;
    const std::int32_t count = listPacks(folderPath, &names);
    for (std::int32_t i = 0; i < count; ++i) {
        const char* packPath = FS_MakeSystemPath(root, folder, names[i]);
        packarchive_t* pack = packPath[0] ? FS_OpenPackArchive(packPath, names[i]) : nullptr;
        if (pack == nullptr) {
            continue; // not a zip archive: skipped without a word
        }
        copyText(pack->gameName, folder);
        searchentry_t* node = newNode();
        node->pack = pack;
        if (fs.dirBeforePak->integer != 0) {
            // Each pack goes directly behind the folder node, so the newest one still comes before
            // the earlier ones.
            node->next = dirNode->next;
            dirNode->next = node;
        } else {
            node->next = fs.searchPath;
            fs.searchPath = node;
        }
    }
    Sys_ReleaseFileList(names);
}

void FS_Startup(const char* gameFolder) {
    Com_Print("----- FS_Startup -----\n");
    registerVariables();
    fs.packedFileCount = 0;

    addFolderForRoots(gameFolder);
    const bool baseFolder = !Str_ICompare(gameFolder, "base");
    // The extra game folders are added only on top of "base", and not when they name that same
    // folder. If both settings name one folder, directoryNodeExists stops the second addition.
    if (fs.baseGame->value[0] && baseFolder && Str_ICompare(fs.baseGame->value, gameFolder) != 0) {
        addFolderForRoots(fs.baseGame->value);
    }
    if (fs.game->value[0] && baseFolder && Str_ICompare(fs.game->value, gameFolder) != 0) {
        addFolderForRoots(fs.game->value);
    }

    Cmd_AddCommand("path", FS_PathCommand);
    Cmd_AddCommand("dir", FS_DirCommand);
    Cmd_AddCommand("fdir", FS_FdirCommand);
    Cmd_AddCommand("touchFile", FS_TouchCommand);
    // Must follow all the folder additions, because it can move only packs that are already on the
    // path.
    FS_ApplyServerPackOrder();
    FS_PathCommand();
    // The new value has just been applied; a flag left set would make FS_RestartIfNeeded look at
    // it again.
    fs.game->modified = 0;
    Com_Print("----------------------\n");
    Com_Print("%d files in pk3 files\n", fs.packedFileCount);
}

void FS_FirstInit() {
    FS_Teardown(); // only a program that starts its engine twice (a test) has one already
    // Command line settings must be in place before FS_Startup reads these variables to find its
    // folders.
    for (const char* name : {"fs_cdpath", "fs_basepath", "fs_homepath", "fs_game", "fs_copyfiles"}) {
        Com_ApplyStartupSets(name);
    }
    FS_Startup("base");
    // A null buffer asks only for the length, so a missing or an empty config both fail here.
    if (FS_ReadFile(kDefaultConfig, nullptr) < 1) {
        Com_RaiseError(ERRLVL_FATAL, "Couldn't load vuruvo_default.cfg");
    }
    rememberValidFolders();
}

// Closes handles first and packs second, then frees the nodes. Calling it with no search path does
// nothing.
void FS_Teardown() {
    if (fs.searchPath == nullptr) {
        return;
    }
    for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
        const openfile_t& file = fs.handles[handle];
        // A handle on a pack's shared reader would dangle once the pack closes; a private reader survives.
        const bool sharesPackReader = file.reader != nullptr && !file.uniqueReader;
        // An open stream with a fileSize of 0 is left open across a restart.
        if ((file.stream || file.reader) && (file.fileSize != 0 || sharesPackReader)) {
            FS_CloseHandle(handle);
        }
    }
    for (searchentry_t* node = fs.searchPath; node != nullptr;) {
        // The link is read before the node that holds it is freed.
        searchentry_t* next = node->next;
        if (node->pack) {
            FS_ClosePackArchive(node->pack);
        }
        Z_Free(node->dir);
        Z_Free(node);
        node = next;
    }
    fs.searchPath = nullptr;
    // The rebuilt path starts in its normal order, so the server's order counts as not yet
    // applied.
    fs.reordered = false;
    for (const char* name : {"path", "dir", "fdir", "touchFile"}) {
        Cmd_DropCommand(name);
    }
}

// Rebuilds the path and checks it by reading the default config. On failure it restores the last
// valid settings, calls itself once more, and then raises an error that reports the bad game
// folder.
void FS_Reinitialize(std::int32_t checksumFeed) {
    FS_Teardown();
    fs.checksumFeed = checksumFeed;
    FS_Startup("base");
    if (FS_ReadFile(kDefaultConfig, nullptr) > 0) {
        // Compared before the remembered game is overwritten; the player's config runs again only
        // when the game changed and no safe start was asked for.
        if (Str_ICompare(fs.lastValidGame, fs.game->value) != 0 && !Com_SafeStartRequested()) {
            Cbuf_AddText("exec vuruvo.cfg\n");
        }
        rememberValidFolders();
        return;
    }
    if (fs.lastValidBase[0] == '\0') {
        Com_RaiseError(ERRLVL_FATAL, "Couldn't load vuruvo_default.cfg");
    }
    // The server's list must go first, since it could forbid the pack that holds the default
    // config.
    FS_ClearPureList();
    Cvar_Assign("fs_basepath", fs.lastValidBase);
    Cvar_Assign("fs_game", fs.lastValidGame);
    // Emptying the remembered base makes a second failure fatal at the test above instead of
    // recursing without end.
    fs.lastValidBase[0] = '\0';
    fs.lastValidGame[0] = '\0';
    FS_Reinitialize(checksumFeed);
    Com_RaiseError(ERRLVL_DROP, "Invalid game folder\n");
}

// Restarts for a different game folder or a new checksum feed. A pure list that arrives without
// either change only needs the packs moved, so open files stay open.
void FS_RestartIfNeeded(std::int32_t checksumFeed) {
    if (fs.game->modified && !sameAsLastValidGame(fs.game->value)) {
        FS_Reinitialize(checksumFeed);
        return;
    }
    // The variable was set, but to the same game, so the change is considered handled.
    fs.game->modified = 0;
    if (checksumFeed != fs.checksumFeed) {
        FS_Reinitialize(checksumFeed);
    } else if (fs.pure.checksumCount > 0 && !fs.reordered) {
        FS_ApplyServerPackOrder();
    }
}

void FS_PathCommand() {
    Com_Print("Current search path:\n");
    for (const searchentry_t* node = fs.searchPath; node != nullptr; node = node->next) {
        // A node holds either a pack or a folder, which is why the other branch may read dir
        // without a test.
        if (node->pack) {
            Com_Print("%s (%i files)\n", node->pack->fileName, node->pack->entryCount);
            if (fs.pure.checksumCount > 0) {
                Com_Print(FS_PackIsPermitted(node->pack) ? "    on the pure list\n" : "    not on the pure list\n");
            }
        } else {
            Com_Print("%s%c%s\n", node->dir->path, SYS_PATH_SEPARATOR, node->dir->gamedir);
        }
    }
    Com_Print("\n");
    for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
        if (fs.handles[handle].stream || fs.handles[handle].reader) {
            Com_Print("handle %i: %s\n", handle, fs.handles[handle].gamePath);
        }
    }
}
