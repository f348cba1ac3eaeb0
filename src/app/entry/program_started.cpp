// The program itself adds nothing once it has started (the census build of it does, tests/e2e/census).
#include "app/entry/engine_loop.h"

void App_ProgramStarted() {}
