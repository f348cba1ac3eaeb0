// The tests' table guard against the index it is made from: every table that docs/tables.md names comes back
// byte for byte, whatever was written into it while the guard stood.
#include "support/table_guard.h"

#include "table_index.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct TableBytes {
    std::string name;
    std::vector<unsigned char> bytes;
};

template <typename Table>
TableBytes bytesOf(const char* name, const Table& table) {
    TableBytes kept{name, std::vector<unsigned char>(sizeof(Table))};
    std::memcpy(kept.bytes.data(), &table, sizeof(Table));
    return kept;
}

std::vector<TableBytes> everyTable() {
    std::vector<TableBytes> tables;
#define VV_KEEP_BYTES(object, ...) tables.push_back(bytesOf(#object, object));
    VV_INITIAL_TABLES(VV_KEEP_BYTES);
    VV_DEFAULTED_TABLES(VV_KEEP_BYTES);
#undef VV_KEEP_BYTES
    return tables;
}
} // namespace

TEST(TableGuard, PutsBackEveryTableOfTheIndex) {
    const std::vector<TableBytes> before = everyTable();
    ASSERT_GE(before.size(), 20u);
    {
        const TableGuard tables;
        // Nothing runs while the guard stands, so no slot is called with these bytes in it.
#define VV_SCRIBBLE(object, ...) std::memset(static_cast<void*>(&object), 0x5a, sizeof(object));
        VV_INITIAL_TABLES(VV_SCRIBBLE);
        VV_DEFAULTED_TABLES(VV_SCRIBBLE);
#undef VV_SCRIBBLE
    }
    const std::vector<TableBytes> after = everyTable();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].bytes, before[i].bytes) << before[i].name;
    }
}
