// The lumps of a navigation file that a test world fills record by record, and the file they make.
#pragma once

#include <cstdint>
#include <string>

#include "botlib/aas/aas_file.h"

namespace botlibtest {

struct AasLumps {
    std::string lumps[AAS_LUMPS];

    // Appends a record to a lump.
    template <class Record>
    void add(std::int32_t lump, const Record& record) {
        lumps[lump].append(reinterpret_cast<const char*>(&record), sizeof(record));
    }
    std::string& operator[](std::int32_t lump) { return lumps[lump]; }
    const std::string& operator[](std::int32_t lump) const { return lumps[lump]; }

    // The file: a plain header of the older version, then the lumps in their order.
    std::string file() const {
        aas_header_t header{AASID, AASVERSION_OLD, 0, {}};
        std::string body;
        for (std::int32_t i = 0; i < AAS_LUMPS; ++i) {
            header.lumps[i] = {AAS_HEADER_SIZE + static_cast<std::int32_t>(body.size()),
                               static_cast<std::int32_t>(lumps[i].size())};
            body += lumps[i];
        }
        return std::string(reinterpret_cast<const char*>(&header), sizeof(header)) + body;
    }
};

} // namespace botlibtest
