// Scrolling the console's text back and forth; the console buffer keeps current and totalLines up to date.
#include "client/console_line.h"
#include "client/console_view.h"

#include <algorithm>

consoleView_t consoleView = {};

namespace {

constexpr int PAGE_LINES = 2;

std::int32_t OldestKept() {
    return consoleView.current - consoleView.totalLines + 1;
}

} // namespace

void Con_PageUp() {
    consoleView.display = std::max(consoleView.display - PAGE_LINES, OldestKept());
}

void Con_PageDown() {
    consoleView.display = std::min(consoleView.display + PAGE_LINES, consoleView.current);
}

void Con_Top() {
    consoleView.display = std::max(consoleView.totalLines, OldestKept());
}

void Con_Bottom() {
    consoleView.display = consoleView.current;
}
