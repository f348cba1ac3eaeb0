// Reading, checking and writing the navigation-area file "maps/<map>.aas".
#pragma once

#include <cstdint>

#include "botlib/aas/aas_world.h"

inline constexpr std::int32_t AASID = 0x53414145; // "EAAS"
inline constexpr std::int32_t AASVERSION_OLD = 4;
inline constexpr std::int32_t AASVERSION = 5;
inline constexpr std::int32_t AAS_HEADER_SIZE = 124;

struct aas_lump_entry_t {
    std::int32_t fileofs;
    std::int32_t filelen;
};

struct aas_header_t {
    std::int32_t ident;
    std::int32_t version;
    std::int32_t bspchecksum;
    aas_lump_entry_t lumps[AAS_LUMPS];
};
static_assert(sizeof(aas_header_t) == AAS_HEADER_SIZE && offsetof(aas_header_t, lumps) == 12);

// Scrambles (or unscrambles: the step is its own inverse) header bytes 8..123 of a version 5 file.
void AAS_ScrambleHeader(std::uint8_t* header);
// Loads and checks the file: 0, or BOTERR_AASFILEOPEN (4), BOTERR_AASNOTAAS (5),
// BOTERR_AASVERSION (6, also a stale checksum), BOTERR_AASLUMP (7: a short read, a lump outside
// the file, or any index, count or table that does not hold together). A failed read leaves no world.
std::int32_t AAS_ReadWorldFile(const char* path);
// Writes the world as a version 5 file; false when it could not be opened or a write fell short.
bool AAS_WriteWorldFile(const char* path);
// Turns the lumps between the file's little-endian order and the host's: nothing on a little-endian host.
void AAS_SwapWorldBytes();
// Forgets every lump (hunk blocks stay with the server) and clears loaded, initialised and write back.
void AAS_FreeWorldData();
// Prints through the host with the fatal kind.
void AAS_Fatal(const char* format, ...) VV_PRINTF(1, 2);
