// Shader texts as the collision model reads them: only the keywords that change contents, surface flags and the
// material. The texts are read once per program run and indexed by shader name.
#include "world/shader_table.h"

#include "world/shader_text_reader.h"

#include "core/common/common.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// One shader definition found in the loaded text. The body is a pointer into that text, not a
// copy, so a record is of use only while the text is still allocated.
struct shaderTextRecord_t {
    char name[64];
    shaderTextRecord_t* next;
    const char* body; // just after the name in the loaded text
};

// The position in this list is the value that applyMaterial merges into the surface flags, so the
// order is part of the data: "gravel" is 9 and "computer" 31. The 32 entries fill exactly the low
// five bits.
constexpr std::array<const char*, 32> MATERIAL_NAMES = {
    "none",   "solidwood", "hollowwood", "solidmetal", "hollowmetal", "shortgrass",   "longgrass", "dirt",
    "sand",   "gravel",    "glass",      "concrete",   "marble",      "water",        "snow",      "ice",
    "flesh",  "mud",       "bpglass",    "dryleaves",  "greenleaves", "fabric",       "canvas",    "rock",
    "rubber", "plastic",   "tiles",      "carpet",     "plaster",     "shatterglass", "armor",     "computer",
};

// What one surfaceParm keyword does to a record: contentBit and surfaceBit are added,
// clearContents is taken away. A zero leaves that part as it was.
struct surfaceParm_t {
    const char* name;
    std::uint32_t clearContents;
    std::uint32_t surfaceBit;
    std::uint32_t contentBit;
};

// Keywords that turn a brush into some other kind of volume also clear CF_SOLID. "water" on a
// record with CF_SOLID and CF_OPAQUE leaves CF_OPAQUE and CF_WATER, while "detail" and "trans"
// only add their bit.
constexpr surfaceParm_t SURFACE_PARMS[] = {
    {"sky", 0, SFL_SKY, 0},
    {"slick", 0, SFL_SLICK, 0},
    {"nodamage", 0, SFL_NODAMAGE, 0},
    {"noimpact", 0, SFL_NOIMPACT, 0},
    {"nomarks", 0, SFL_NOMARKS, 0},
    {"nodraw", 0, SFL_NODRAW, 0},
    {"nosteps", 0, SFL_NOSTEPS, 0},
    {"nodlight", 0, SFL_NODLIGHT, 0},
    {"nonsolid", CF_SOLID, 0, 0},
    {"nonopaque", CF_OPAQUE, 0, 0},
    {"lava", CF_SOLID, 0, CF_LAVA},
    {"water", CF_SOLID, 0, CF_WATER},
    {"fog", CF_SOLID, 0, CF_FOG},
    {"playerclip", CF_SOLID, 0, CF_PLAYERCLIP},
    {"monsterclip", CF_SOLID, 0, CF_MONSTERCLIP},
    {"botclip", CF_SOLID, 0, CF_BOTCLIP},
    {"shotclip", CF_SOLID, 0, CF_SHOTCLIP},
    {"trigger", CF_SOLID, 0, CF_TRIGGER},
    {"nodrop", CF_SOLID, 0, CF_NODROP},
    {"terrain", CF_SOLID, 0, CF_TERRAIN},
    {"ladder", CF_SOLID, 0, CF_LADDER},
    {"abseil", CF_SOLID, 0, CF_ABSEIL},
    {"outside", CF_SOLID, 0, CF_OUTSIDE},
    {"inside", CF_SOLID, 0, CF_INSIDE},
    {"detail", 0, 0, CF_DETAIL},
    {"trans", 0, 0, CF_TRANS},
};

constexpr int MAX_SHADER_FILES = 1024;

// The two tables differ in ownership. The records of textIndex are allocated with new and deleted
// by the table; those of cmShaderTable are map shaders or world allocations that it merely links,
// so it must be unlinked and not deleted.
struct ShaderTableState {
    char* text = nullptr; // the concatenated texts, kept for the program's life
    CShaderHashTable<shaderTextRecord_t> textIndex;
    CShaderHashTable<cmShader_t> cmShaderTable;
};
ShaderTableState shaderState;

// Compares a token, which is a view with a length of its own, with a terminated keyword. Lengths
// must match first, so a prefix such as "sun" in "sunny" fails. Only A to Z are folded, whatever
// the locale.
bool equalsNoCase(std::string_view a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Reads "( a b c )" on the current line; prints why and fails otherwise.
bool readVector(shaderTextCursor_t& cursor, int n, const cmShader_t* record) {
    if (ShaderText_ReadToken(cursor, false) != "(") {
        Com_Print("^3WARNING: missing parenthesis in shader '%s'\n", record->name);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const std::string_view token = ShaderText_ReadToken(cursor, false);
        if (token.empty()) {
            Com_Print("^3WARNING: missing vector element in shader '%s'\n", record->name);
            return false;
        }
        // The fog values are read past but not kept.
    }
    if (ShaderText_ReadToken(cursor, false) != ")") {
        Com_Print("^3WARNING: missing parenthesis in shader '%s'\n", record->name);
        return false;
    }
    return true;
}

// The index is ORed into the flags already there and the rest of them is kept. An unknown name
// changes nothing and prints nothing.
void applyMaterial(cmShader_t* record, std::string_view name) {
    for (std::size_t i = 0; i < MATERIAL_NAMES.size(); ++i) {
        if (equalsNoCase(name, MATERIAL_NAMES[i])) {
            record->surfaceFlags |= static_cast<std::int32_t>(i);
            return;
        }
    }
}

// Each call builds on the last, so several surfaceParm lines in one body add up. A name not in the
// table is ignored without a message.
void applySurfaceParm(cmShader_t* record, std::string_view name) {
    for (const surfaceParm_t& parm : SURFACE_PARMS) {
        if (equalsNoCase(name, parm.name)) {
            record->contents = static_cast<std::int32_t>(
                (static_cast<std::uint32_t>(record->contents) | parm.contentBit) & ~parm.clearContents);
            record->surfaceFlags |= static_cast<std::int32_t>(parm.surfaceBit);
            return;
        }
    }
}

} // namespace

// Joins the files into one block so that a single cursor can index them all. When no files are
// listed the text pointer stays null, which the other functions take to mean that there are no
// texts.
void CM_LoadShaderTexts() {
    std::int32_t count = 0;
    char** list = FS_CollectFiles("shaders", ".shader", &count);
    if (list == nullptr || count == 0) {
        FS_ReleaseFileList(list);
        Com_Print("^3WARNING: no shader files found\n");
        return;
    }
    const int n = std::min(count, MAX_SHADER_FILES);
    // The files are all kept in memory until their total length is known, so that the joined text
    // needs just one allocation.
    std::vector<char*> buffers(static_cast<std::size_t>(n));
    std::int64_t total = 0;
    for (int i = 0; i < n; ++i) {
        char path[MAX_JXPATH];
        Com_sprintf(path, sizeof(path), "shaders/%s", list[i]);
        Com_DevPrint("...loading '%s'\n", path);
        void* buffer = nullptr;
        if (FS_ReadFile(path, &buffer) < 0 || buffer == nullptr) {
            Com_RaiseError(ERRLVL_FATAL, "Couldn't load %s", path);
        }
        buffers[static_cast<std::size_t>(i)] = static_cast<char*>(buffer);
        total += static_cast<std::int64_t>(std::strlen(static_cast<char*>(buffer))); // a text ends at its first zero
    }
    // Last file first, so that the index, which lets later records shadow earlier ones, prefers the first file.
    char* text = static_cast<char*>(Z_Malloc(static_cast<std::int32_t>(total + 2 * n + 1), TAG_SHADERTEXT, true));
    char* at = text;
    // The newline put before each text keeps the last word of one file from running into the first
    // word of the next.
    for (int k = n - 1; k >= 0; --k) {
        *at++ = '\n';
        const std::size_t length = std::strlen(buffers[static_cast<std::size_t>(k)]);
        std::memcpy(at, buffers[static_cast<std::size_t>(k)], length);
        at += length;
        FS_FreeFile(buffers[static_cast<std::size_t>(k)]);
    }
    FS_ReleaseFileList(list);
    shaderState.text = text;
}

// Walks the text as a sequence of names, each followed by a braced body. Bodies are only stepped
// over here; CM_ParseShaderBody reads one when a shader of that name is wanted.
void CM_IndexShaderTexts() {
    shaderTextCursor_t cursor{shaderState.text};
    while (ShaderText_SkipBlanks(cursor)) {
        const std::string_view name = ShaderText_ReadToken(cursor, true);
        if (name.empty()) {
            break;
        }
        auto* record = new shaderTextRecord_t{};
        // A name is cut to 63 characters, and the zeroed record supplies the terminator. Longer
        // names that agree in those 63 share one entry, where the last indexed wins.
        const std::size_t length = std::min<std::size_t>(name.size(), sizeof(record->name) - 1);
        std::memcpy(record->name, name.data(), length);
        // Has to be taken before the brace is read, because CM_ParseShaderBody expects "{" as its
        // first token.
        record->body = cursor.at;
        shaderState.textIndex.Insert(record);
        // Skip the body: its opening brace, then everything to the matching close.
        const std::string_view open = ShaderText_ReadToken(cursor, true);
        if (!open.empty() && open[0] == '{') {
            ShaderText_SkipBraced(cursor, 1);
        }
    }
}
// The name ends at its first zero, so a view over a padded buffer hashes like the bare name. The
// mask gives a bucket from 0 to 1023 and works only while the table size is a power of two.
int CM_ShaderNameHash(std::string_view name) {
    return static_cast<int>(Com_NameSum(name.substr(0, name.find('\0')), NAMEHASH_EXACT) & (SHADER_HASH_SIZE - 1));
}

// Flags are changed as the keywords are met, so a body that breaks off early keeps what was
// applied up to then. Unrecognised words are passed over one token at a time.
void CM_ParseShaderBody(cmShader_t* record, const char* text) {
    shaderTextCursor_t cursor{text};
    const std::string_view first = ShaderText_ReadToken(cursor, true);
    if (first.empty() || first[0] != '{') {
        Com_Print("^3WARNING: expecting '{', found '%s' instead in shader '%s'\n", std::string(first).c_str(),
                  record->name);
        return;
    }
    for (;;) {
        const std::string_view token = ShaderText_ReadToken(cursor, true);
        if (token.empty()) {
            Com_Print("^3WARNING: no concluding '}' in shader %s\n", record->name);
            return;
        }
        // Nested blocks are skipped whole below, so a closing brace seen here ends the shader
        // itself.
        if (token[0] == '}') {
            return;
        }
        if (token[0] == '{') {
            ShaderText_SkipBraced(cursor, 1); // a rendering stage; its "{" is already read
        } else if (equalsNoCase(token, "material") || equalsNoCase(token, "kzmap_material")) {
            const std::string_view name = ShaderText_ReadToken(cursor, false);
            if (name.empty()) {
                Com_Print("^3WARNING: missing material in shader '%s'\n", record->name);
            } else {
                applyMaterial(record, name);
            }
        } else if (equalsNoCase(token, "sun") || equalsNoCase(token, "kzmap_sun")) {
            // The six values are read and dropped so that they are not taken for keywords.
            for (int i = 0; i < 6; ++i) {
                ShaderText_ReadToken(cursor, false);
            }
        } else if (equalsNoCase(token, "surfaceParm")) {
            // If the keyword has no argument, the empty token matches no row and the record stays
            // as it is.
            applySurfaceParm(record, ShaderText_ReadToken(cursor, false));
        } else if (equalsNoCase(token, "fogParms")) {
            // A malformed vector abandons the rest of the body, unlike the absent parameter below,
            // which only warns.
            if (!readVector(cursor, 3, record)) {
                return;
            }
            if (!ShaderText_ReadToken(cursor, false).empty()) {
                ShaderText_SkipLine(cursor);
            } else {
                Com_Print("^3WARNING: missing parm for 'fogParms' keyword in shader '%s'\n", record->name);
            }
        }
    }
}

// The text pointer doubles as the "already loaded" mark, so repeated calls cost nothing. If no
// files were found it is still null, and the next call searches again.
void CM_InitShaderTable() {
    if (shaderState.text != nullptr) {
        return;
    }
    CM_LoadShaderTexts();
    if (shaderState.text != nullptr) {
        CM_IndexShaderTexts();
    }
}

void CM_IndexShaderText(const char* text) {
    CM_FreeShaderTexts();
    const std::size_t length = std::strlen(text);
    // Room for the leading newline, the text and a final zero: a text of 5 characters takes 7
    // bytes.
    shaderState.text = static_cast<char*>(Z_Malloc(static_cast<std::int32_t>(length + 2), TAG_SHADERTEXT, true));
    shaderState.text[0] = '\n';
    std::memcpy(shaderState.text + 1, text, length);
    CM_IndexShaderTexts();
}

// Index and text go together, since the records' body pointers would dangle without the text.
// Records in cmShaderTable keep their parsed flags and are not touched.
void CM_FreeShaderTexts() {
    shaderState.textIndex.DeleteAll();
    Z_Free(shaderState.text);
    shaderState.text = nullptr;
}

// Links the map's own shader records into the table in place, so the array must not move while
// they are linked. This happens even without texts, so that CM_FindOrAddShaderRecord finds them.
// Texts then adjust the contents and flags each record already has.
void CM_ApplyShaderTexts() {
    cmWorld_t& world = cms.cmg;
    for (int i = 0; i < world.numShaders; ++i) {
        shaderState.cmShaderTable.Insert(&world.shaders[i]);
    }
    if (shaderState.text == nullptr) {
        return;
    }
    for (int i = 0; i < world.numShaders; ++i) {
        if (const shaderTextRecord_t* found = shaderState.textIndex.Find(world.shaders[i].name)) {
            CM_ParseShaderBody(&world.shaders[i], found->body);
        }
    }
}

cmShader_t* CM_FindOrAddShaderRecord(const char* name) {
    if (cmShader_t* found = shaderState.cmShaderTable.Find(name)) {
        return found;
    }
    auto* record = static_cast<cmShader_t*>(CM_WorldAlloc(&cms.cmg, sizeof(cmShader_t)));
    Jx_strncpyz(record->name, name, sizeof(record->name));
    // The defaults must be set before the text is parsed, because keywords such as "nonsolid" work
    // by clearing these bits.
    record->contents = CF_SOLID | CF_OPAQUE;
    if (shaderState.text != nullptr) {
        if (const shaderTextRecord_t* text = shaderState.textIndex.Find(record->name)) {
            CM_ParseShaderBody(record, text->body);
        }
    }
    shaderState.cmShaderTable.Insert(record);
    return record;
}

// Only the links are dropped, as the records belong to the world's memory. The loaded texts and
// their index stay for the next map.
void CM_ShutdownShaderTable() {
    if (shaderState.cmShaderTable.Count() > 0) {
        Com_Print("Shutting down cmShaderTable .....\n");
    }
    shaderState.cmShaderTable.UnlinkAll();
}
