// Built into each test program on its own, so that the rows it keeps are those of the libraries that program
// links (table_index.h reads them from VV_LINKS_<library>).
#include "support/table_guard.h"

#include "table_index.h"

namespace {
template <typename Table>
std::function<void()> restorerOf(Table& table) {
    return [&table, saved = table] { table = saved; };
}
} // namespace

TableGuard::TableGuard() {
#define VV_KEEP_TABLE(object, ...) restores_.push_back(restorerOf(object));
    VV_INITIAL_TABLES(VV_KEEP_TABLE);
    VV_DEFAULTED_TABLES(VV_KEEP_TABLE);
#undef VV_KEEP_TABLE
}

TableGuard::~TableGuard() {
    for (auto restore = restores_.rbegin(); restore != restores_.rend(); ++restore) {
        (*restore)();
    }
}
