// The file calls of all three module kinds: a module reaches the handles it opened and no other, holds a
// bounded share of the table, and loses its handles when it is unloaded.
#include "client_fixture.h"
#include "module_probe.h"

#include "core/files/fs_local.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

// The game module's dispatcher; the server's own header clashes with the client's.
std::intptr_t SV_DispatchGameTrap(std::intptr_t* args);

namespace {

using namespace moduletest;

// A dispatcher and the number of its open call; read, write and close follow it.
struct moduleKind_t {
    const char* name;
    vmTrapHandler_t dispatcher;
    std::int32_t open;
};
const moduleKind_t KINDS[] = {
    {"vuruvo_game", SV_DispatchGameTrap, 10},
    {"vuruvo_cgame", CL_DispatchCgameTrap, 10},
    {"vuruvo_ui", CL_DispatchUITrap, 13},
};

class ModuleFilesTest : public clienttest::ClientTest {
protected:
    std::string fileText(const char* name) const {
        std::ifstream in(environment.gameFolder() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(ModuleFilesTest, AModuleReachesOnlyItsOwnHandlesAndLosesThemWhenUnloaded) {
    for (const moduleKind_t& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        const fshandle_t engine = FS_FOpenFileWrite("engine.txt");
        ASSERT_NE(engine, 0);
        FS_Write("engine", 6, engine);

        std::optional<ProbeModule> module;
        module.emplace(environment.gameFolder(), kind.name, kind.dispatcher);
        ASSERT_NE(module->vm, nullptr);
        const std::int32_t text = module->put("module");
        const std::int32_t name = module->put("mine.txt");
        const std::int32_t out = module->reserve(4);

        // The engine's handle: closing and writing do nothing, reading gives nothing.
        module->call(kind.open + 3, {Int(engine)});
        module->call(kind.open + 2, {Addr(text), Int(6), Int(engine)});

        ASSERT_EQ(module->call(kind.open, {Addr(name), Addr(out), Int(FSM_WRITE)}), 0);
        const fshandle_t mine = module->word(out);
        ASSERT_NE(mine, 0);
        EXPECT_NE(mine, engine) << "the engine's handle stayed taken";
        module->call(kind.open + 2, {Addr(text), Int(6), Int(mine)});

        // A share of the table, then refusals; the engine can still open files.
        int opened = 1;
        while (module->call(kind.open, {Addr(name), Addr(out), Int(FSM_READ)}) >= 0 && opened < MAX_FILE_HANDLES) {
            ++opened;
        }
        EXPECT_EQ(opened, MAX_MODULE_FILES);
        EXPECT_EQ(module->word(out), 0) << "a refused open hands out no handle";
        const fshandle_t spare = FS_FOpenFileWrite("spare.txt");
        EXPECT_NE(spare, 0);
        FS_CloseHandle(spare);

        // Unloading closes every handle it held, which flushes its file; the engine's stays open.
        VM_Destroy(std::exchange(module->vm, nullptr));
        module.reset();
        for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
            EXPECT_EQ(FS_OpenRecord(handle) != nullptr, handle == engine) << handle;
        }
        EXPECT_EQ(fileText("mine.txt"), "module");
        FS_CloseHandle(engine);
        EXPECT_EQ(fileText("engine.txt"), "engine");
    }
}

TEST_F(ModuleFilesTest, OneModuleCannotTouchAnothersHandle) {
    ProbeModule game(environment.gameFolder(), KINDS[0].name, KINDS[0].dispatcher);
    ProbeModule ui(environment.gameFolder(), KINDS[2].name, KINDS[2].dispatcher);
    const std::int32_t name = game.put("shared.txt");
    const std::int32_t out = game.reserve(4);
    ASSERT_EQ(game.call(KINDS[0].open, {Addr(name), Addr(out), Int(FSM_WRITE)}), 0);
    const fshandle_t handle = game.word(out);
    ui.call(KINDS[2].open + 3, {Int(handle)});
    EXPECT_EQ(FS_ModuleHandle(game.vm, handle), handle) << "still the game's";
    EXPECT_EQ(FS_ModuleHandle(ui.vm, handle), 0);
    game.call(KINDS[0].open + 3, {Int(handle)});
    EXPECT_EQ(FS_ModuleHandle(game.vm, handle), 0) << "closed by its owner";
}

} // namespace
