// Building the terrain's collision from its definition and heights, and walking a move across its patches.
#include "world/terrain.h"

#include "world/shader_table.h"
#include "world/shader_text_reader.h"
#include "world/trace_work.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <xmmintrin.h>

constinit cmTerrainServices_t cmTerrainServices = {
    [](const char*, std::uint8_t*, int, int) { return 0; },
    [](CCollisionTerrain*, const char*, std::uint8_t*, int, int) { return 0; },
    [] {},
};

namespace {
CCollisionTerrain* currentTerrain = nullptr;

// How far past a prism's sides a walk looks for a hit: well beyond the sweep's clip distance.
constexpr float CULL_MARGIN = 1.0f;

// The highest a point can lie and still meet the prism under this top. A sweep meets a prism wherever the point
// comes within the clip distance of every side, which above a steep top reaches past the highest corner: this is
// the top raised by the margin, over the triangle grown by the margin on every edge (a corner of angle a moves
// out by margin / sin(a / 2)).
double highestPointMeeting(const std::array<float3_t, 3>& corners, const plane3_t& top) {
    if (!(top.normal[2] > 0)) {
        return HUGE_VAL;
    }
    const auto x = [&](int i) { return static_cast<double>(corners[static_cast<std::size_t>(i % 3)][0]); };
    const auto y = [&](int i) { return static_cast<double>(corners[static_cast<std::size_t>(i % 3)][1]); };
    const double turn = (x(1) - x(0)) * (y(2) - y(0)) - (y(1) - y(0)) * (x(2) - x(0));
    const double outward = turn > 0 ? 1 : -1;
    // The outward unit normal of the edge from corner i to corner i + 1.
    const auto edgeNormal = [&](int i, double& nx, double& ny) {
        const double ex = x(i + 1) - x(i), ey = y(i + 1) - y(i);
        const double length = std::sqrt(ex * ex + ey * ey);
        nx = outward * ey / length;
        ny = -outward * ex / length;
    };
    double highest = -HUGE_VAL;
    for (int i = 0; i < 3; ++i) {
        double ax = 0, ay = 0, bx = 0, by = 0;
        edgeNormal(i + 2, ax, ay);
        edgeNormal(i, bx, by);
        const double grow = CULL_MARGIN / (1 + ax * bx + ay * by);
        const double cornerX = x(i) + (ax + bx) * grow, cornerY = y(i) + (ay + by) * grow;
        highest = std::max(highest, (top.dist + CULL_MARGIN - top.normal[0] * cornerX - top.normal[1] * cornerY) /
                                        static_cast<double>(top.normal[2]));
    }
    return highest;
}

void fillLanes(const cmBrush_t& brush, terrainPrismLanes_t& lanes) {
    for (int i = 0; i < TERRAIN_BRUSH_SIDES; ++i) {
        const bool side = i < brush.numSides;
        const plane3_t plane = side ? *brush.sides[i].plane : plane3_t{{{0, 0, 0}}, 1, 0, 0, {}};
        lanes.normalX[i] = plane.normal[0];
        lanes.normalY[i] = plane.normal[1];
        lanes.normalZ[i] = plane.normal[2];
        lanes.dist[i] = plane.dist;
    }
}

__m128 laneMax(__m128 v) {
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
}

__m128 laneMin(__m128 v) {
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
}

// What four sides of a prism tell a point's sweep, one lane each.
struct sideTally_t {
    __m128 miss, startOut, getOut, leave;
};

// Four sides of a prism measured against a point's start s and end e, into the tally; gives the enter fractions
// of the sides the point moves in through (-1 for the others).
[[gnu::always_inline]] inline __m128 tallyFourSides(const terrainPrismLanes_t& lanes, int at, const __m128 (&s)[3],
                                                    const __m128 (&e)[3], sideTally_t& tally) {
    const __m128 epsilon = _mm_set1_ps(SURFACE_CLIP_EPSILON), zero = _mm_setzero_ps();
    const __m128 nx = _mm_load_ps(lanes.normalX + at), ny = _mm_load_ps(lanes.normalY + at);
    const __m128 nz = _mm_load_ps(lanes.normalZ + at), dist = _mm_load_ps(lanes.dist + at);
    const __m128 d1 =
        _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(s[0], nx), _mm_mul_ps(s[1], ny)), _mm_mul_ps(s[2], nz)), dist);
    const __m128 d2 =
        _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0], nx), _mm_mul_ps(e[1], ny)), _mm_mul_ps(e[2], nz)), dist);
    const __m128 startsOut = _mm_cmpgt_ps(d1, zero);
    tally.startOut = _mm_or_ps(tally.startOut, startsOut);
    tally.getOut = _mm_or_ps(tally.getOut, _mm_cmpgt_ps(d2, zero));
    // Starting in front of a side and staying in front of it misses the prism.
    tally.miss =
        _mm_or_ps(tally.miss, _mm_and_ps(startsOut, _mm_or_ps(_mm_cmpge_ps(d2, epsilon), _mm_cmpge_ps(d2, d1))));
    const __m128 span = _mm_sub_ps(d1, d2);
    const __m128 entering = _mm_and_ps(_mm_cmpgt_ps(d1, d2), startsOut);
    const __m128 leaving = _mm_and_ps(_mm_cmple_ps(d1, d2), _mm_cmpgt_ps(d2, zero));
    const __m128 in = _mm_max_ps(_mm_div_ps(_mm_sub_ps(d1, epsilon), span), zero);
    const __m128 out = _mm_div_ps(_mm_add_ps(d1, epsilon), span);
    tally.leave =
        _mm_min_ps(tally.leave, _mm_or_ps(_mm_and_ps(leaving, out), _mm_andnot_ps(leaving, _mm_set1_ps(1.0f))));
    return _mm_or_ps(_mm_and_ps(entering, in), _mm_andnot_ps(entering, _mm_set1_ps(-1.0f)));
}

// What a point's sweep through a prism did to the result.
enum class pointSweep_t {
    Missed,   // no nearer fraction (start-solid and all-solid may still be set)
    AllSolid, // the fraction went to 0 inside the prism (contents stay)
    Hit,      // a nearer fraction, on the plane of the side that leads
};

// The brush sweep of a point through one prism, with four sides at a time: each side's distances are the same sums
// in the same order (a point's corner offsets are 0), and the side met first among equals leads, so the fraction
// and plane come out the same. Without branches on the sides, whose outcomes a walk cannot foresee.
pointSweep_t sweepPointThroughPrism(const cmTraceWork_t& tw, traceResult_t& result, const terrainPrismLanes_t& lanes) {
    const __m128 s[3] = {_mm_set1_ps(tw.start[0]), _mm_set1_ps(tw.start[1]), _mm_set1_ps(tw.start[2])};
    const __m128 e[3] = {_mm_set1_ps(tw.end[0]), _mm_set1_ps(tw.end[1]), _mm_set1_ps(tw.end[2])};
    sideTally_t tally{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_set1_ps(1.0f)};
    const __m128 enter[2] = {tallyFourSides(lanes, 0, s, e, tally), tallyFourSides(lanes, 4, s, e, tally)};
    const __m128 miss = tally.miss, startOut = tally.startOut, getOut = tally.getOut, leave = tally.leave;
    if (_mm_movemask_ps(miss) != 0) {
        return pointSweep_t::Missed;
    }
    if (_mm_movemask_ps(startOut) == 0) {
        result.startSolid = 1;
        if (_mm_movemask_ps(getOut) != 0) {
            return pointSweep_t::Missed;
        }
        const bool lowered = result.fraction > 0;
        result.allSolid = 1;
        result.fraction = 0;
        return lowered ? pointSweep_t::AllSolid : pointSweep_t::Missed;
    }
    const __m128 nearest = laneMax(_mm_max_ps(enter[0], enter[1]));
    const float enterFrac = _mm_cvtss_f32(nearest);
    const bool nearer = enterFrac < _mm_cvtss_f32(laneMin(leave)) && enterFrac > -1 && enterFrac < result.fraction;
    if (!nearer) {
        return pointSweep_t::Missed;
    }
    const unsigned leads = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(enter[0], nearest))) |
                           static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(enter[1], nearest))) << 4;
    const int lead = std::countr_zero(leads);
    result.fraction = enterFrac;
    result.plane.normal = {{lanes.normalX[lead], lanes.normalY[lead], lanes.normalZ[lead]}};
    result.plane.dist = lanes.dist[lead];
    // What planes built from a normal hold beside it.
    result.plane.type = CM_PlaneTypeForNormal(result.plane.normal);
    result.plane.signbits = CM_SignbitsForNormal(result.plane.normal);
    result.plane.pad[0] = result.plane.pad[1] = 0;
    return pointSweep_t::Hit;
}

float3_t cross(const float3_t& a, const float3_t& b) {
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}

plane3_t planeFrom(const float3_t& u, const float3_t& v, const float3_t& p) {
    plane3_t plane{};
    float3_t n = cross(u, v);
    const float length = std::sqrt(Vec3_Dot(n, n));
    if (length > 0) {
        n = n * (1.0f / length);
    }
    plane.normal = n;
    plane.dist = Vec3_Dot(n, p);
    plane.type = CM_PlaneTypeForNormal(n);
    plane.signbits = CM_SignbitsForNormal(n);
    return plane;
}

void addSide(terrainBrush_t& b, const plane3_t& plane) {
    if (b.brush.numSides >= TERRAIN_BRUSH_SIDES) {
        return;
    }
    b.planes[b.brush.numSides] = plane;
    b.sides[b.brush.numSides] = {&b.planes[b.brush.numSides], -1}; // terrain sides name no shader
    ++b.brush.numSides;
}

// Reads a whole small text file; empty when missing.
std::string readText(const std::string& path) {
    void* buffer = nullptr;
    if (FS_ReadFile(path.c_str(), &buffer) < 0 || buffer == nullptr) {
        return {};
    }
    std::string text(static_cast<const char*>(buffer));
    FS_FreeFile(buffer);
    return text;
}

// A group of a terrain definition: its pairs (name and the rest of the line) and sub-groups. A narrow reader
// of the generic parser's syntax: braces, pairs, comments.
struct defGroup_t {
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<defGroup_t> groups;

    std::string value(const char* key, const char* fallback) const {
        for (const auto& [k, v] : pairs) {
            if (Str_ICompare(k.c_str(), key) == 0) {
                return v;
            }
        }
        return fallback;
    }
};

void readGroupBody(shaderTextCursor_t& cursor, defGroup_t& group, int depth) {
    while (true) {
        // A copy: the next read reuses the shared token text.
        const std::string token(ShaderText_ReadToken(cursor, true));
        if (token.empty() || token[0] == '}') {
            return;
        }
        const char* afterName = cursor.at;
        const std::string_view next = ShaderText_ReadToken(cursor, true);
        if (next == "{") {
            defGroup_t sub;
            sub.name = token;
            if (depth < 8) {
                readGroupBody(cursor, sub, depth + 1);
                group.groups.push_back(std::move(sub));
            } else {
                ShaderText_SkipBraced(cursor, 1);
            }
            continue;
        }
        // A pair: the rest of the line after the name.
        cursor.at = afterName;
        std::string rest;
        while (*cursor.at != '\0' && *cursor.at != '\n') {
            rest += *cursor.at++;
        }
        const std::size_t first = rest.find_first_not_of(" \t\r\"");
        const std::size_t last = rest.find_last_not_of(" \t\r\"");
        group.pairs.emplace_back(token, first == std::string::npos ? "" : rest.substr(first, last - first + 1));
    }
}

// A decimal integer by 32-bit rules: out-of-range values stop at the int32 limits on every build.
std::int32_t parseInt32(const std::string& text) {
    const std::int64_t value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

int toInt(const std::string& text) {
    return parseInt32(text);
}
} // namespace

std::string CM_InfoValue(const char* info, const char* key) {
    return Info_ValueForKey(info ? info : "", key);
}

CCollisionTerrain::CCollisionTerrain(const char* info) {
    const std::string heightMap = CM_InfoValue(info, "heightMap").substr(0, 63);
    const std::int64_t numPatches = parseInt32(CM_InfoValue(info, "numPatches"));
    terxels = parseInt32(CM_InfoValue(info, "terxels"));
    for (int axis = 0; axis < 3; ++axis) {
        static const char* const minKeys[3] = {"minx", "miny", "minz"};
        static const char* const maxKeys[3] = {"maxx", "maxy", "maxz"};
        mins[axis] = Str_ToFloat(CM_InfoValue(info, minKeys[axis]).c_str());
        maxs[axis] = Str_ToFloat(CM_InfoValue(info, maxKeys[axis]).c_str());
    }
    size = maxs - mins;
    // The string can come from a server: refuse what cannot be built rather than divide by zero or
    // allocate without bound.
    if (heightMap.empty()) {
        Com_RaiseError(ERRLVL_DROP, "Terrain has no heightmap specified\n");
    }
    if (numPatches <= 0 || numPatches > 4096 || terxels <= 0 || terxels > 256 || !(size[0] > 0) || !(size[1] > 0) ||
        !(size[2] >= 0) || size[0] > 1e6f || size[1] > 1e6f || size[2] > 1e6f) {
        Com_RaiseError(ERRLVL_DROP,
                       "CM_Terrain: bad terrain definition (patches %" PRId64 ", terxels %i, size %g %g %g)",
                       static_cast<std::int64_t>(numPatches), terxels, size[0], size[1], size[2]);
    }
    patchesX = static_cast<std::int32_t>(std::floor(std::sqrt(numPatches * size[0] / size[1]) + 0.5));
    patchesY = static_cast<std::int32_t>(std::floor(std::sqrt(numPatches * size[1] / size[0]) + 0.5));
    const std::int64_t w = std::int64_t{patchesX} * terxels, h = std::int64_t{patchesY} * terxels;
    if (patchesX < 1 || patchesY < 1 || w + 1 > MAX_TERRAIN_SAMPLES_SIDE || h + 1 > MAX_TERRAIN_SAMPLES_SIDE ||
        w * h > MAX_TERRAIN_SQUARES) {
        Com_RaiseError(ERRLVL_DROP, "CM_Terrain: terrain of %" PRId64 " x %" PRId64 " squares is too large",
                       static_cast<std::int64_t>(w), static_cast<std::int64_t>(h));
    }
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    const std::size_t samples = static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height + 1);
    heights.assign(samples, 0); // no image: height 0 everywhere
    flattenMask.assign(samples, 0);

    Com_DevPrint("CM_Terrain: Loading heightmap %s.....\n", heightMap.c_str());
    if (heightMap.find("random_") != std::string::npos) {
        CreateSynth(info);
    } else {
        // An image that cannot be read leaves the ground at height 0.
        cmTerrainServices.loadHeightmap(heightMap.c_str(), heights.data(), width + 1, height + 1);
    }

    terxelSizeX = size[0] / static_cast<float>(width);
    terxelSizeY = size[1] / static_cast<float>(height);
    heightScale = size[2] / 255.0f;
    patchSize = {{size[0] / static_cast<float>(patchesX), size[1] / static_cast<float>(patchesY), 1.0f}};
    patchDiagonal = std::sqrt(Vec3_Dot(patchSize, patchSize));

    gridCell[0] = terxelSizeX;
    gridCell[1] = terxelSizeY;
    for (int a = 0; a < 2; ++a) {
        gridScale[a] = 1.0f / gridCell[a];
    }
    gridCount[0] = width;
    gridCount[1] = height;
    WalkReach(0, 0, pointWalkReach);
    // The diagonals' unit normals toward +x, and how far past its diagonal a point can still meet a prism: as far
    // as a corner of the triangle grown by the margin reaches, margin / sin(a / 2) at the sharpest corner a.
    const float diagonal = std::sqrt(terxelSizeX * terxelSizeX + terxelSizeY * terxelSizeY);
    diagonalNormals[0] = {{terxelSizeY / diagonal, -terxelSizeX / diagonal, 0}};
    diagonalNormals[1] = {{terxelSizeY / diagonal, terxelSizeX / diagonal, 0}};
    pointDiagonalReach = static_cast<float>(
        CULL_MARGIN / std::sin(std::atan2(std::min(terxelSizeX, terxelSizeY), std::max(terxelSizeX, terxelSizeY)) / 2));
    LoadTerrainDef(info);

    Com_DevPrint("CM_Terrain: Creating patches.....\n");
    patches.resize(static_cast<std::size_t>(patchesX) * static_cast<std::size_t>(patchesY));
    store.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2);
    squares.resize(static_cast<std::size_t>(width) * height);
    squareTopPlanes.resize(squares.size());
    squareBrushIndex.resize(squares.size());
    prismLanes.resize(store.size());
    // Where each square's prisms lie in the store, so that a walk finds them without dividing.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int patch = (y / terxels) * patchesX + x / terxels;
            const int local = (y % terxels) * terxels + x % terxels;
            squareBrushIndex[SquareIndex(x, y)] = (patch * terxels * terxels + local) * 2;
        }
    }
    BuildPatches();
}

void CCollisionTerrain::CreateSynth(const char* info) {
    seed = static_cast<std::uint32_t>(std::strtoul(CM_InfoValue(info, "seed").c_str(), nullptr, 10));
    Com_Print("rand_seed = %d\n", static_cast<int>(seed));
    cmTerrainServices.synthesise(this, info, heights.data(), width + 1, height + 1);
}

void CCollisionTerrain::LoadTerrainDef(const char* info) {
    const std::string def = CM_InfoValue(info, "terrainDef");
    std::string text;
    char path[MAX_JXPATH];
    Com_sprintf(path, sizeof(path), "ext_data/RMG/%s.terrain", def.c_str());
    Com_DevPrint("CM_Terrain: Loading and parsing terrainDef %s.....\n", def.c_str());
    text = readText(path);
    if (text.empty()) {
        Com_sprintf(path, sizeof(path), "ext_data/velmora/%s.terrain", def.c_str());
        text = readText(path);
    }
    if (text.empty()) {
        Com_Print("Could not open %s\n", path);
        return;
    }
    defGroup_t top;
    shaderTextCursor_t cursor{text.c_str()};
    while (ShaderText_SkipBlanks(cursor)) {
        const std::string name(ShaderText_ReadToken(cursor, true));
        if (name.empty()) {
            break;
        }
        if (ShaderText_ReadToken(cursor, true) != "{") {
            continue;
        }
        defGroup_t group;
        group.name = name;
        readGroupBody(cursor, group, 1);
        top.groups.push_back(std::move(group));
    }
    for (const defGroup_t& group : top.groups) {
        for (const defGroup_t& sub : group.groups) {
            if (Str_ICompare(sub.name.c_str(), "altitudetexture") == 0) {
                // Bands below 0 start at 0: the table covers heights 0..255.
                const int from = std::clamp(toInt(sub.value("height", "0")), 0, 256);
                const std::string shader = sub.value("shader", "");
                if (shader.empty()) {
                    continue;
                }
                const cmShader_t* record = CM_FindOrAddShaderRecord(shader.c_str());
                for (int h = from; h < 256; ++h) {
                    if (altitude[h].surfaceFlags == 0) {
                        altitude[h] = {record->contents, record->surfaceFlags};
                    }
                }
            } else if (Str_ICompare(sub.name.c_str(), "water") == 0) {
                waterHeight = toInt(sub.value("height", "0"));
                waterLevel = static_cast<float>(waterHeight) * heightScale;
                const std::string shader = sub.value("shader", "");
                if (!shader.empty()) {
                    const cmShader_t* record = CM_FindOrAddShaderRecord(shader.c_str());
                    waterContents = record->contents;
                    waterSurfaceFlags = record->surfaceFlags;
                }
                hasWater = true;
            }
        }
    }
}

terrainBrush_t* CCollisionTerrain::SquareBrushes(int x, int y) {
    return store.data() + squareBrushIndex[SquareIndex(x, y)];
}

void CCollisionTerrain::BuildPatches() {
    vertices.resize(heights.size());
    for (int y = 0; y <= height; ++y) {
        for (int x = 0; x <= width; ++x) {
            vertices[SampleIndex(x, y)] = {{static_cast<float>(x) * terxelSizeX + mins[0],
                                            static_cast<float>(y) * terxelSizeY + mins[1],
                                            static_cast<float>(HeightAt(x, y)) * heightScale + mins[2]}};
        }
    }
    for (int py = 0; py < patchesY; ++py) {
        for (int px = 0; px < patchesX; ++px) {
            const int index = py * patchesX + px;
            patches[static_cast<std::size_t>(index)].Init(*this, px * terxels, py * terxels,
                                                          store.data() + static_cast<std::ptrdiff_t>(index) * terxels *
                                                                             terxels * 2);
        }
    }
    // Only now are the shared sides all in place.
    for (std::size_t square = 0; square < squares.size(); ++square) {
        for (std::size_t prism = 0; prism < 2; ++prism) {
            fillLanes(store[static_cast<std::size_t>(squareBrushIndex[square]) + prism].brush,
                      prismLanes[2 * square + prism]);
        }
    }
    vertices.clear();
    vertices.shrink_to_fit();
}

void CTerrainPatch::Init(CCollisionTerrain& terrain, int firstColumn, int firstRow, terrainBrush_t* store) {
    owner = &terrain;
    x0 = firstColumn;
    y0 = firstRow;
    corners[0] = terrain.HeightAt(x0, y0);
    corners[1] = terrain.HeightAt(x0 + terrain.terxels, y0);
    corners[2] = terrain.HeightAt(x0, y0 + terrain.terxels);
    corners[3] = terrain.HeightAt(x0 + terrain.terxels, y0 + terrain.terxels);
    origin = {{static_cast<float>(x0) * terrain.terxelSizeX + terrain.mins[0],
               static_cast<float>(y0) * terrain.terxelSizeY + terrain.mins[1], terrain.mins[2]}};
    int lowest = 255, highest = 0;
    for (int y = std::max(y0 - 1, 0); y <= std::min(y0 + terrain.terxels, terrain.height); ++y) {
        for (int x = std::max(x0 - 1, 0); x <= std::min(x0 + terrain.terxels, terrain.width); ++x) {
            lowest = std::min<int>(lowest, terrain.HeightAt(x, y));
            highest = std::max<int>(highest, terrain.HeightAt(x, y));
        }
    }
    bounds.mins = {{origin[0], origin[1], static_cast<float>(lowest) * terrain.heightScale + origin[2]}};
    bounds.maxs = {{origin[0] + terrain.patchSize[0], origin[1] + terrain.patchSize[1],
                    static_cast<float>(highest) * terrain.heightScale + origin[2]}};
    numBrushes = 2 * terrain.terxels * terrain.terxels;
    brushes = store;
    const auto& band = terrain.altitude[(lowest + highest) >> 1];
    surfaceFlags = band.surfaceFlags;
    contents = band.contents;
    BuildBrushes();
}

void CTerrainPatch::BuildBrushes() {
    CCollisionTerrain& terrain = *owner;
    const auto vertex = [&](int x, int y) { return terrain.vertices[terrain.SampleIndex(x, y)]; };
    const float3_t down{{0, 0, -1}};
    for (int y = y0; y < y0 + terrain.terxels; ++y) {
        for (int x = x0; x < x0 + terrain.terxels; ++x) {
            const bool even = ((x + y) & 1) == 0;
            float3_t t[4];
            if (even) {
                t[0] = vertex(x + 1, y), t[1] = vertex(x + 1, y + 1), t[2] = vertex(x, y), t[3] = vertex(x, y + 1);
            } else {
                t[0] = vertex(x, y), t[1] = vertex(x + 1, y), t[2] = vertex(x, y + 1), t[3] = vertex(x + 1, y + 1);
            }
            float3_t b[4];
            for (int i = 0; i < 4; ++i) {
                b[i] = t[i];
                b[i][2] = terrain.mins[2] - TERRAIN_FLOOR_DEPTH;
            }
            terrainBrush_t* pair = terrain.SquareBrushes(x, y);
            terrainBrush_t& a = pair[0];
            terrainBrush_t& bb = pair[1];
            cmBrush_t shape{};
            shape.mins = {{65536, 65536, 65536}};
            shape.maxs = {{-65536, -65536, -65536}};
            for (int i = 0; i < 4; ++i) {
                for (const float3_t& p : {t[i], b[i]}) {
                    for (int k = 0; k < 3; ++k) {
                        shape.mins[k] = std::min(shape.mins[k], p[k]);
                        shape.maxs[k] = std::max(shape.maxs[k], p[k]);
                    }
                }
            }
            const float3_t one{{1, 1, 1}};
            shape.mins -= one;
            shape.maxs += one;
            shape.contents = contents;
            shape.shaderNum = -1; // terrain sides name no shader
            for (terrainBrush_t* brush : {&a, &bb}) {
                const std::uint32_t stamp = brush->brush.visitStamp;
                brush->brush = shape;
                brush->brush.visitStamp = stamp;
                brush->brush.sides = brush->sides;
                brush->brush.numSides = 0;
            }
            // The walls stand on the edges and point straight down, so a square at height 0 (where the top and
            // bottom corners meet) still has them.
            addSide(a, planeFrom(t[1] - t[0], t[2] - t[0], t[0]));
            addSide(a, planeFrom(b[2] - b[0], b[1] - b[0], b[0]));
            addSide(a, planeFrom(t[2] - t[0], down, t[0]));
            addSide(a, planeFrom(down, t[1] - t[0], t[0]));
            addSide(a, planeFrom(t[1] - t[2], down, t[2]));
            addSide(bb, planeFrom(t[2] - t[3], t[1] - t[3], t[3]));
            addSide(bb, planeFrom(b[1] - b[3], b[2] - b[3], b[3]));
            addSide(bb, planeFrom(t[1] - t[3], down, t[3]));
            addSide(bb, planeFrom(down, t[2] - t[3], t[3]));
            addSide(bb, planeFrom(t[2] - t[1], down, t[1]));
            const std::size_t square = terrain.SquareIndex(x, y);
            terrain.squares[square].pointCeiling =
                static_cast<float>(std::max(highestPointMeeting({t[0], t[1], t[2]}, a.planes[0]),
                                            highestPointMeeting({t[3], t[2], t[1]}, bb.planes[0])));
            terrain.squares[square].top = shape.maxs[2];
            terrain.squareTopPlanes[square] = {a.planes[0], bb.planes[0]};
            // A square folded down along its diagonal: each prism is also cut by the other's top.
            if (Vec3_Dot(bb.planes[0].normal, t[0]) - bb.planes[0].dist < 0) {
                const plane3_t topA = a.planes[0], topB = bb.planes[0];
                addSide(a, topB);
                addSide(bb, topA);
            }
            // Sharing the tops of the terrain.squares one row and one column back, where the ground folds between them.
            if (y > 0 && static_cast<float>(y) < terrain.patchSize[1] - 1) {
                terrainBrush_t& back = terrain.SquareBrushes(x, y - 1)[1];
                const float3_t& probe = even ? t[1] : t[2];
                if (Vec3_Dot(back.planes[0].normal, probe) - back.planes[0].dist < 0) {
                    addSide(a, back.planes[0]);
                    addSide(back, a.planes[0]);
                }
            }
            if (x > 0 && static_cast<float>(x) < terrain.patchSize[0] - 1) {
                terrainBrush_t& side = terrain.SquareBrushes(x - 1, y)[even ? 1 : 0];
                terrainBrush_t& mine = even ? bb : a;
                if (Vec3_Dot(side.planes[0].normal, t[1]) - side.planes[0].dist < 0) {
                    addSide(mine, side.planes[0]);
                    addSide(side, mine.planes[0]);
                }
            }
        }
    }
}

namespace {
// One horizontal axis of a walk: the move's centre along it and the grid's squares.
struct walkAxis_t {
    float start, delta, inverse; // inverse = 1 / delta, or 0 when the move travels too little along the axis for it
    float origin, cell, scale;   // the grid's first edge, its square size and 1 / size
    float reach;                 // how far past a square's edges the centre can lie and still meet its prisms
    float boundsLo, boundsHi;    // the move's swept bounds (a point's, within the segment's and the trace's)
    int count;

    // The square that v lies over, or the nearest one.
    int Index(float v) const {
        const float x = (v - origin) * scale;
        return x >= 0 ? (x < static_cast<float>(count - 1) ? static_cast<int>(x) : count - 1) : 0;
    }
    float Edge(int i) const { return static_cast<float>(i) * cell + origin; }
    // The part [t0, t1] of the move whose centre lies within reach of square i; empty when t0 > t1.
    void Part(int i, float& t0, float& t1) const {
        const float lo = Edge(i) - reach, hi = Edge(i + 1) + reach;
        if (inverse == 0) {
            const bool within = start >= lo && start <= hi;
            t0 = within ? 0.0f : 1.0f;
            t1 = within ? 1.0f : 0.0f;
            return;
        }
        const float a = (lo - start) * inverse, b = (hi - start) * inverse;
        t0 = std::min(a, b);
        t1 = std::max(a, b);
    }
    // Whether the bounds of square i's prisms (its corners' and one unit more) meet the swept bounds.
    bool Meets(int i) const { return Edge(i) - 1.0f <= boundsHi && boundsLo <= Edge(i + 1) + 1.0f; }
};
} // namespace

void CCollisionTerrain::WalkReach(float halfX, float halfY, float reach[2]) const {
    // A sweep measures a box against each side pushed out by the box's corner and the clip distance. Two walls
    // pushed out meet beyond the box's own reach at a triangle's sharp corners: past the square's edge along x by
    // py * cx / cy + pd * |c| / cy, with py the push of the wall along x, pd that of the diagonal and c the
    // square's size (and likewise along y). Pushed by the margin rather than the clip distance, for room.
    const float cx = terxelSizeX, cy = terxelSizeY;
    const float diagonal = std::sqrt(cx * cx + cy * cy);
    const float px = halfX + CULL_MARGIN, py = halfY + CULL_MARGIN;
    const float pd = (cy * halfX + cx * halfY) / diagonal + CULL_MARGIN;
    reach[0] = std::max(px, (py * cx + pd * diagonal) / cy);
    reach[1] = std::max(py, (px * cy + pd * diagonal) / cx);
}

void CCollisionTerrain::SweepPointThroughSquare(const cmTraceWork_t& tw, traceResult_t& result, int x, int y, float s0,
                                                float s1, std::uint32_t stamp) {
    const std::size_t index = SquareIndex(x, y);
    square_t& square = squares[index];
    const std::array<plane3_t, 2>& tops = squareTopPlanes[index];
    const float3_t delta = tw.end - tw.start;
    // The part of [s0, s1] within reach of each triangle: on its side of the square's diagonal, or no further past
    // it than a corner of the grown triangle reaches. The diagonal runs from corner (x, y) up to (x + 1, y + 1) on
    // even squares, where brush A lies on the side of +x; on odd ones from (x + 1, y) up to (x, y + 1), where brush
    // B lies on the side of +x.
    const int parity = (x + y) & 1;
    const float cornerX = static_cast<float>(x + parity) * terxelSizeX + mins[0];
    const float cornerY = static_cast<float>(y) * terxelSizeY + mins[1];
    const float3_t& across = diagonalNormals[parity];
    const float from = (tw.start[0] - cornerX) * across[0] + (tw.start[1] - cornerY) * across[1];
    const float rate = delta[0] * across[0] + delta[1] * across[1];
    float part[2][2] = {{s0, s1}, {s0, s1}}; // the +x side's prism, then the other
    for (int side = 0; side < 2; ++side) {
        // On the +x side the distance across the diagonal is at least -reach, on the other at most +reach.
        const float limit = side == 0 ? -pointDiagonalReach : pointDiagonalReach;
        const bool atLeast = side == 0;
        if (rate == 0) {
            if (atLeast ? from < limit : from > limit) {
                part[side][0] = 1;
                part[side][1] = 0;
            }
            continue;
        }
        const float t = (limit - from) / rate;
        if ((rate > 0) == atLeast) {
            part[side][0] = std::max(part[side][0], t);
        } else {
            part[side][1] = std::min(part[side][1], t);
        }
    }
    // Brush A is the +x side's on even squares, brush B on odd ones; the prism the point reaches first goes first.
    const int first = part[parity][0] <= part[parity ^ 1][0] ? 0 : 1;
    for (int n = 0; n < 2; ++n) {
        const int prism = first ^ n;
        const float* within = part[prism ^ parity];
        const float t0 = within[0];
        if (t0 > within[1] || t0 >= result.fraction) {
            continue;
        }
        // A point that stays in front of the prism's top all the while it is within reach of the triangle misses it.
        const plane3_t& top = tops[static_cast<std::size_t>(prism)];
        const float3_t q0 = tw.start + delta * t0, q1 = tw.start + delta * std::min(within[1], result.fraction);
        if (Vec3_Dot(q0, top.normal) > top.dist + CULL_MARGIN && Vec3_Dot(q1, top.normal) > top.dist + CULL_MARGIN) {
            continue;
        }
        if (square.pointStamps[prism] == stamp) {
            continue;
        }
        square.pointStamps[prism] = stamp;
        ++cmCounters.brushSweeps;
        const pointSweep_t outcome = sweepPointThroughPrism(tw, result, prismLanes[2 * index + prism]);
        if (outcome != pointSweep_t::Missed) {
            const int patchIndex = (y / terxels) * patchesX + x / terxels;
            const CTerrainPatch& patch = patches[static_cast<std::size_t>(patchIndex)];
            result.surfaceFlags = patch.surfaceFlags;
            if (outcome == pointSweep_t::Hit) {
                result.contents = patch.contents;
            }
        }
        if (result.fraction <= 0) {
            return;
        }
    }
}

void CCollisionTerrain::TraceThroughPatches(cmTraceWork_t& tw, traceResult_t& result, std::uint32_t stamp) {
    const float3_t start = tw.start, delta = tw.end - tw.start;
    const bool point = tw.isPoint != 0 && !tw.capsuleForm;
    const int major = std::fabs(delta[0]) >= std::fabs(delta[1]) ? 0 : 1;
    const int minor = 1 - major;

    float reach[2] = {pointWalkReach[0], pointWalkReach[1]};
    if (!point) {
        WalkReach(tw.size[1][0], tw.size[1][1], reach);
    }
    // A prism is swept only where its bounds meet both the segment's and the trace's swept bounds: per axis, where
    // they meet the overlap of the two.
    float3_t boundsLo{}, boundsHi{};
    for (int a = 0; a < 3; ++a) {
        boundsLo[a] = std::max(tw.terrainBounds[0][a], tw.bounds[0][a]);
        boundsHi[a] = std::min(tw.terrainBounds[1][a], tw.bounds[1][a]);
    }
    const float floor = mins[2] - TERRAIN_FLOOR_DEPTH - 1.0f;
    if (point && floor > boundsHi[2]) {
        return;
    }
    const auto axis = [&](int a) {
        // A travel so short that its inverse overflows would make 0 x infinity of a part's ends.
        const float inverse = delta[a] != 0 ? 1.0f / delta[a] : 0.0f;
        return walkAxis_t{start[a],    delta[a],    std::isfinite(inverse) ? inverse : 0.0f,
                          mins[a],     gridCell[a], gridScale[a],
                          reach[a],    boundsLo[a], boundsHi[a],
                          gridCount[a]};
    };
    const walkAxis_t along = axis(major), across = axis(minor);
    const std::size_t alongStride = major == 0 ? 1 : static_cast<std::size_t>(width);
    const std::size_t acrossStride = major == 0 ? static_cast<std::size_t>(width) : 1;

    // Columns of squares along the major axis in travel order, and in each the squares the move's centre comes
    // within reach of, in travel order too: a hit lies where the centre is within reach of its square, so a square
    // (and a column) first reached beyond the nearest hit so far cannot beat it.
    const int step = delta[major] >= 0 ? 1 : -1;
    const int last = along.Index(tw.end[major] + static_cast<float>(step) * along.reach);
    const int acrossStep = delta[minor] >= 0 ? 1 : -1;
    for (int k = along.Index(start[major] - static_cast<float>(step) * along.reach);; k += step) {
        float t0 = 0, t1 = 0;
        along.Part(k, t0, t1);
        t0 = std::max(t0, 0.0f);
        t1 = std::min(t1, 1.0f);
        if (t0 <= t1 && (!point || along.Meets(k))) {
            if (t0 >= result.fraction) {
                return;
            }
            const float m0 = start[minor] + delta[minor] * t0, m1 = start[minor] + delta[minor] * t1;
            const int lo = across.Index(std::min(m0, m1) - across.reach);
            const int hi = across.Index(std::max(m0, m1) + across.reach);
            for (int j = acrossStep > 0 ? lo : hi; j >= lo && j <= hi; j += acrossStep) {
                float s0 = 0, s1 = 0;
                across.Part(j, s0, s1);
                s0 = std::max(s0, t0);
                s1 = std::min(s1, t1);
                if (s0 > s1) {
                    continue;
                }
                if (s0 >= result.fraction) {
                    break;
                }
                const std::size_t index =
                    static_cast<std::size_t>(k) * alongStride + static_cast<std::size_t>(j) * acrossStride;
                if (point) {
                    // A point that stays above the highest it could meet a prism of the square, all the while it
                    // is within reach of the square, misses both.
                    const float z0 = start[2] + delta[2] * s0;
                    const float z1 = start[2] + delta[2] * std::min(s1, result.fraction);
                    const square_t& square = squares[index];
                    if (std::min(z0, z1) > square.pointCeiling || boundsLo[2] > square.top || !across.Meets(j)) {
                        continue;
                    }
                    SweepPointThroughSquare(tw, result, major == 0 ? k : j, major == 0 ? j : k, s0, s1, stamp);
                } else {
                    terrainBrush_t* pair = store.data() + squareBrushIndex[index];
                    const std::int32_t surfaceFlags =
                        patches[static_cast<std::size_t>(squareBrushIndex[index] / (2 * terxels * terxels))]
                            .surfaceFlags;
                    const std::array<plane3_t, 2>& tops = squareTopPlanes[index];
                    for (int prism = 0; prism < 2 && s0 < result.fraction; ++prism) {
                        // The box stays in front of the prism's top, pushed out as the sweep pushes it, all the
                        // while it is within reach of the square: the sweep would find it misses.
                        const plane3_t& top = tops[static_cast<std::size_t>(prism)];
                        const float dist = top.dist - Vec3_Dot(tw.offsets[top.signbits], top.normal) + CULL_MARGIN;
                        const float3_t q0 = start + delta * s0, q1 = start + delta * std::min(s1, result.fraction);
                        if (Vec3_Dot(q0, top.normal) > dist && Vec3_Dot(q1, top.normal) > dist) {
                            continue;
                        }
                        CM_SweepTerrainPatchBrushes(tw, result, pair + prism, 1, stamp, surfaceFlags);
                        if (result.fraction <= 0) {
                            return;
                        }
                    }
                }
                if (result.fraction <= 0) {
                    return;
                }
            }
        }
        if (k == last) {
            return;
        }
    }
}

float CCollisionTerrain::WaterFraction(const float3_t& start, const float3_t& end, float fraction) const {
    const double w = waterLevel;
    if ((start[2] > w && end[2] > w) || (start[2] < w && end[2] < w)) {
        return fraction;
    }
    if (w - 0.125 > start[2]) {
        return static_cast<float>((w - 0.125 - start[2]) / (static_cast<double>(end[2]) - start[2]));
    }
    if (start[2] > w + 0.125) {
        return static_cast<float>((start[2] - (w + 0.125)) / (static_cast<double>(start[2]) - end[2]));
    }
    return fraction;
}

// Grid coordinates of positions that may lie anywhere (instance and mission files place sites, modules ask for
// any point) are kept to a range that the grid walks pass by.
constexpr int GRID_COORDINATE_LIMIT = 4 * MAX_TERRAIN_SAMPLES_SIDE;

float CCollisionTerrain::HeightAtPoint(float3_t& point, bool interpolate) const {
    const float gx = (point[0] - mins[0]) / terxelSizeX, gy = (point[1] - mins[1]) / terxelSizeY;
    const int x0 = std::clamp(CM_ClampedInt(std::floor(gx), GRID_COORDINATE_LIMIT), 0, width);
    const int x1 = std::clamp(CM_ClampedInt(std::ceil(gx), GRID_COORDINATE_LIMIT), 0, width);
    const int y0 = std::clamp(CM_ClampedInt(std::floor(gy), GRID_COORDINATE_LIMIT), 0, height);
    const int y1 = std::clamp(CM_ClampedInt(std::ceil(gy), GRID_COORDINATE_LIMIT), 0, height);
    float h = 0;
    if (interpolate) {
        const auto along = [&](int y) {
            if (x1 == x0) {
                return static_cast<float>(HeightAt(x0, y));
            }
            const float f = (gx - static_cast<float>(x0)) / static_cast<float>(x1 - x0);
            return HeightAt(x0, y) + f * (HeightAt(x1, y) - HeightAt(x0, y));
        };
        const float a = along(y0), b = along(y1);
        h = y1 == y0 ? a : a + (gy - static_cast<float>(y0)) / static_cast<float>(y1 - y0) * (b - a);
        h = std::trunc(h);
    } else {
        h = std::min({HeightAt(x0, y0), HeightAt(x1, y0), HeightAt(x0, y1), HeightAt(x1, y1)});
    }
    point[2] = h * heightScale + mins[2];
    const int xs = x1 == x0 ? std::min(x0 + 1, width) : x1;
    const int ys = y1 == y0 ? std::min(y0 + 1, height) : y1;
    return std::fabs(static_cast<float>(HeightAt(xs, ys)) - HeightAt(x0, y0)) * heightScale / terxelSizeX;
}

namespace {
// A cell set to a value (clamped to 0..255).
void Terrain_SetCell(std::uint8_t& cell, int value) {
    cell = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// A cell added to a running sum and count.
void Terrain_SumCell(const std::uint8_t& cell, int& sum, int& count) {
    sum += cell;
    ++count;
}

// A cell moved toward the value: all the way at f = 0, not at all at f = 1, along a quarter sine.
void Terrain_BlendCell(std::uint8_t& cell, double f, int value) {
    cell = static_cast<std::uint8_t>(cell +
                                     static_cast<int>((std::sin((1 - f) * 1.5707964 + 4.712389) + 1) * (value - cell)));
}

// Calls back for every cell of the disc of radius outer around (cx, cy) that lies at inner or further, with the
// fraction of the way from inner to outer.
template <typename Callback>
void Terrain_ApplyInDisc(std::uint8_t* grid, int columns, int rows, int cx, int cy, int inner, int outer,
                         Callback callback) {
    // Only the rows and columns on the grid are walked, so a disc far larger than the grid costs the grid.
    for (int i = std::max(-outer, -cy); i <= std::min(outer, rows - 1 - cy); ++i) {
        const int j = static_cast<int>(std::sqrt(static_cast<double>(outer) * outer - static_cast<double>(i) * i));
        for (int k = std::max(-j, -cx); k <= std::min(j, columns - 1 - cx); ++k) {
            const double d = std::sqrt(static_cast<double>(k * k + i * i));
            if (d >= inner) {
                // A disc of no width has every cell at its edge.
                const double f = outer > inner ? (d - inner) / (outer - inner) : 0.0;
                callback(grid[(cy + i) * columns + cx + k], f);
            }
        }
    }
}
} // namespace

void CCollisionTerrain::FlattenArea(terrainFlatArea_t* area, int h, bool addToList, bool flatten, bool smooth) {
    const float3_t centre = area->centre;
    const float radius = area->radius;
    if (addToList) {
        AddFlattenedArea(area);
    }
    const int columns = width + 1, rows = height + 1;
    const int cx = CM_ClampedInt((centre[0] - mins[0]) / size[0] * static_cast<float>(columns), GRID_COORDINATE_LIMIT);
    const int cy = CM_ClampedInt((centre[1] - mins[1]) / size[1] * static_cast<float>(rows), GRID_COORDINATE_LIMIT);
    const int r = std::clamp(CM_ClampedInt(std::ceil(radius / terxelSizeY), GRID_COORDINATE_LIMIT), 0,
                             4 * MAX_TERRAIN_SAMPLES_SIDE);
    const int requested = h;
    if (h < 0) {
        int sum = 0, count = 0;
        Terrain_ApplyInDisc(heights.data(), columns, rows, cx, cy, 0, r,
                            [&](std::uint8_t& cell, double) { Terrain_SumCell(cell, sum, count); });
        if (count > 0) {
            h = sum / count;
        }
    } else {
        h &= 127;
    }
    const auto blend = [&](std::uint8_t& cell, double f) { Terrain_BlendCell(cell, f, h); };
    if (smooth) {
        Terrain_ApplyInDisc(heights.data(), columns, rows, cx, cy, r, 3 * r, blend);
    }
    if (flatten) {
        const std::uint8_t value = static_cast<std::uint8_t>(std::clamp(h, 0, 255));
        const std::uint8_t maskValue = static_cast<std::uint8_t>(std::clamp(requested, 0, 255));
        Terrain_ApplyInDisc(heights.data(), columns, rows, cx, cy, 0, r + 1,
                            [&](std::uint8_t& cell, double) { Terrain_SetCell(cell, value); });
        Terrain_ApplyInDisc(flattenMask.data(), columns, rows, cx, cy, 0, r + 1,
                            [&](std::uint8_t& cell, double) { Terrain_SetCell(cell, maskValue); });
    } else if (smooth) {
        Terrain_ApplyInDisc(heights.data(), columns, rows, cx, cy, 0, r, blend);
    }
}

float CCollisionTerrain::RandomFloat(float min, float max) {
    seed = seed * 214013u + 2531011u;
    const std::uint32_t r = seed >> 17;
    return static_cast<float>(r) * (max - min) * 0.000030517578f + min;
}

int CCollisionTerrain::RandomInt(int min, int max) {
    seed = seed * 214013u + 2531011u;
    const std::int64_t r = seed >> 17;
    // In 64 bits: the width of a range as wide as the int32 limits does not fit in 32.
    return static_cast<int>(((r * (std::int64_t{max} - min + 1)) >> 15) + min);
}

void CCollisionTerrain::SetSeed(std::uint32_t newSeed) {
    seed = newSeed;
    Com_Print("rand_seed = %d\n", static_cast<int>(seed));
}

void CCollisionTerrain::AddFlattenedArea(terrainFlatArea_t* area) {
    flatAreas.emplace_back(area);
}

terrainFlatArea_t* CCollisionTerrain::FirstFlattenedArea() {
    flatCursor = 0;
    return NextFlattenedArea();
}

terrainFlatArea_t* CCollisionTerrain::NextFlattenedArea() {
    return flatCursor < flatAreas.size() ? flatAreas[flatCursor++].get() : nullptr;
}

CCollisionTerrain* CCollisionTerrain::Create(const char* info, std::int32_t number, int) {
    auto* terrain = new CCollisionTerrain(info);
    terrain->number = number;
    return terrain;
}

CCollisionTerrain* CM_AcquireTerrain(const char* info, int sideFlag) {
    if (currentTerrain != nullptr) {
        ++currentTerrain->refCount;
        return currentTerrain;
    }
    currentTerrain = CCollisionTerrain::Create(info, 0, sideFlag);
    cms.cmg.terrain = currentTerrain;
    return currentTerrain;
}

void CM_DropTerrainRef() {
    if (currentTerrain != nullptr && --currentTerrain->refCount <= 0) {
        CM_DestroyTerrain();
    }
}

void CM_DestroyTerrain() {
    // The generator keeps the terrain, its mission plan and synthesiser read it: they go first, also when
    // there is no terrain (a generator can outlive one that a test or a failed load left behind).
    cmTerrainServices.releaseGenerator();
    delete currentTerrain;
    currentTerrain = nullptr;
    cms.cmg.terrain = nullptr;
}

CCollisionTerrain* CM_CurrentTerrain() {
    return currentTerrain;
}

void CM_ForEachTerrainPatch(CCollisionTerrain* terrain, void (*callback)(const CTerrainPatch* patch, void* user),
                            void* user) {
    for (int i = 0; terrain != nullptr && i < terrain->PatchCount(); ++i) {
        callback(&terrain->Patch(i), user);
    }
}
