// Keeps every hook and service table that docs/tables.md names (those of the libraries the test program links)
// as it was when the guard was made, and puts each back when the guard goes, however the test ends: a failed
// assertion that returns early restores the tables as surely as the last line does. A test or fixture that
// writes into a table holds one for as long as its stand-ins are in place.
#pragma once

#include <functional>
#include <vector>

class TableGuard {
public:
    TableGuard();
    ~TableGuard();
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;

private:
    std::vector<std::function<void()>> restores_;
};
