// The random map on the server: generating the mission when the game module asks, and the block of the game
// state that carries the generated grids, the seed and the automap symbols to clients.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "world/randommap/rm_generator.h"
#include "world/randommap/rm_instance.h"
#include "world/terrain.h"

#include <bit>
#include <zlib.h>

namespace {
// A compressed grid travels in one block of at most this many bytes.
constexpr int RANDOM_MAP_GRID_LIMIT = 15000;

// Compresses one grid at level 9 with a single flushing pass and writes its length, a set bit and the bytes.
void writeGrid(bitmsg_t* msg, const std::uint8_t* grid, int size) {
    static std::uint8_t packed[RANDOM_MAP_GRID_LIMIT];
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) {
        Com_RaiseError(ERRLVL_DROP, "SV_WriteRandomMapBlock: compressor would not start");
    }
    stream.next_in = const_cast<Bytef*>(grid);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = packed;
    stream.avail_out = sizeof(packed);
    const int result = deflate(&stream, Z_SYNC_FLUSH);
    const bool complete = result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0;
    const int length = static_cast<int>(sizeof(packed) - stream.avail_out);
    deflateEnd(&stream);
    if (!complete) {
        Com_RaiseError(ERRLVL_DROP, "SV_WriteRandomMapBlock: a random-map grid does not fit %i bytes",
                       RANDOM_MAP_GRID_LIMIT);
    }
    MSG_PutShort(msg, length);
    MSG_WriteBits(msg, 1, 1);
    MSG_PutBlock(msg, packed, length);
}
// A building settles on what a point trace through the world and its entities meets.
void traceForPlacement(traceResult_t* result, const float3_t& start, const float3_t& end, std::int32_t contentMask) {
    SV_TraceMove(result, start, nullptr, nullptr, end, ENTITYNUM_NONE, contentMask, 0);
}
} // namespace

void SV_InstallRandomMapServices() {
    rmServerServices.trace = traceForPlacement;
    rmServerServices.spawnEntity = SV_SpawnEntityFromText;
}

void SV_BuildRandomMap() {
    if (Cvar_IntegerOf("RMG") == 0) {
        return;
    }
    CCollisionTerrain* terrain = CM_CurrentTerrain();
    if (terrain == nullptr) {
        return;
    }
    CRMGenerator& generator = RMG_Generator();
    generator.AttachTerrain(terrain);
    if (generator.PrepareMission(true)) {
        generator.BuildMission(true);
    }
}

void SV_WriteRandomMapBlock(bitmsg_t* msg) {
    const CRMGenerator* generator = RMG_ExistingGenerator();
    CCollisionTerrain* terrain = generator != nullptr ? generator->Terrain() : nullptr;
    if (terrain == nullptr) {
        MSG_PutShort(msg, 0);
        MSG_PutLong(msg, 0);
        return;
    }
    const int cells = terrain->GridColumns() * terrain->GridRows();
    writeGrid(msg, terrain->Heights(), cells);
    writeGrid(msg, terrain->FlattenMask(), cells);
    MSG_PutLong(msg, static_cast<std::int32_t>(terrain->Seed()));
    MSG_PutShort(msg, generator->SymbolCount());
    for (int i = 0; i < generator->SymbolCount(); ++i) {
        const automapSymbol_t& symbol = generator->SymbolAt(i);
        MSG_PutByte(msg, symbol.kind);
        MSG_PutByte(msg, symbol.side);
        MSG_PutLong(msg, std::bit_cast<std::int32_t>(symbol.point[0]));
        MSG_PutLong(msg, std::bit_cast<std::int32_t>(symbol.point[1]));
    }
}
