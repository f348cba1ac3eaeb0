#include "world_fixture.h"

#include "world/shader_table.h"

#include "core/files/files.h"

#include <cstring>
#include <string>

namespace {
cmShader_t parsed(const char* body, std::int32_t contents = CF_SOLID | CF_OPAQUE) {
    cmShader_t record{};
    std::strcpy(record.name, "test");
    record.contents = contents;
    CM_ParseShaderBody(&record, body);
    return record;
}
} // namespace

TEST(ShaderTable, HashSumsSignedCharactersByPosition) {
    EXPECT_EQ(CM_ShaderNameHash("a"), 279);
    EXPECT_EQ(CM_ShaderNameHash("ab"), (97 * 119 + 98 * 120) & 0x3FF);
    // Characters above 127 count as negative.
    EXPECT_EQ(CM_ShaderNameHash("\xE9"), (-23 * 119) & 0x3FF);
}

TEST(ShaderTable, SurfaceParametersAndMaterials) {
    const struct {
        const char* body;
        std::uint32_t contents;
        std::uint32_t surfaceFlags;
    } cases[] = {
        {"{ surfaceParm water }", CF_WATER | CF_OPAQUE, 0},
        {"{ surfaceparm NONOPAQUE }", CF_SOLID, 0},
        {"{ material concrete\n material glass }", CF_SOLID | CF_OPAQUE, 11},
        {"{ { map $lightmap\n surfaceParm sky } surfaceParm nodraw }", CF_SOLID | CF_OPAQUE, SFL_NODRAW},
        {"{ surfaceParm trans\n surfaceParm detail }", CF_SOLID | CF_OPAQUE | CF_TRANS | CF_DETAIL, 0},
        {"{ surfaceParm nosuchparm\n material nosuchstuff }", CF_SOLID | CF_OPAQUE, 0},
        {"{ kzmap_material Computer surfaceparm slick }", CF_SOLID | CF_OPAQUE, 31 | SFL_SLICK},
        {"{ sun 1 2 3 4 5 6\n surfaceParm nomarks }", CF_SOLID | CF_OPAQUE, SFL_NOMARKS},
        {"{ fogParms ( 1 2 3 ) 200\n surfaceParm fog }", CF_FOG | CF_OPAQUE, 0},
        // A bad vector ends the shader: what came before stays.
        {"{ surfaceParm lava fogParms 1 2 3 surfaceParm trans }", CF_LAVA | CF_OPAQUE, 0},
        {"surfaceParm water", CF_SOLID | CF_OPAQUE, 0},             // no opening brace
        {"{ surfaceParm playerclip", CF_PLAYERCLIP | CF_OPAQUE, 0}, // no closing brace
        {"{ // surfaceParm water\n /* surfaceParm lava */ surfaceParm ladder }", CF_LADDER | CF_OPAQUE, 0},
    };
    for (const auto& c : cases) {
        const cmShader_t record = parsed(c.body);
        EXPECT_EQ(static_cast<std::uint32_t>(record.contents), c.contents) << c.body;
        EXPECT_EQ(static_cast<std::uint32_t>(record.surfaceFlags), c.surfaceFlags) << c.body;
    }
}

TEST_F(WorldTest, ShaderTextsApplyToTheWorldAndTheFirstListedFileWins) {
    // Both files define "textures/liquid"; the first listed holds the winning body.
    writeFile("shaders/a_first.shader", "textures/liquid\n{\n surfaceParm water\n}\n");
    writeFile("shaders/b_second.shader",
              "textures/liquid\n{\n surfaceParm lava\n}\ntextures/Glass { material glass { stage } }\n");
    CM_FreeShaderTexts();
    mapDescription_t map;
    map.shaders = {{"textures/liquid", 0, CF_SOLID | CF_OPAQUE}, {"textures/glass", 0, CF_SOLID | CF_OPAQUE}};
    mbBrush_t brush = MB_BoxBrush({{0, 0, 0}}, {{8, 8, 8}}, 0);
    map.brushes.push_back(brush);
    loadWorld(map);
    // The body comes from the file the file system lists first.
    std::int32_t count = 0;
    char** list = FS_CollectFiles("shaders", ".shader", &count);
    ASSERT_EQ(count, 2);
    const bool firstIsA = std::string(list[0]).find("a_first") != std::string::npos;
    FS_ReleaseFileList(list);
    EXPECT_EQ(cms.cmg.shaders[0].contents, firstIsA ? CF_WATER | CF_OPAQUE : CF_LAVA | CF_OPAQUE);
    // Names are case-sensitive: "textures/Glass" is another shader.
    EXPECT_EQ(cms.cmg.shaders[1].surfaceFlags, 0);
    // Brush contents keep the file's values.
    EXPECT_EQ(cms.cmg.brushes[0].contents, CF_SOLID | CF_OPAQUE);
    // A name the map does not use gets a record parsed from the texts, and the same record again later.
    cmShader_t* glass = CM_FindOrAddShaderRecord("textures/Glass");
    EXPECT_EQ(glass->surfaceFlags, 10);
    EXPECT_EQ(glass->contents, CF_SOLID | CF_OPAQUE);
    EXPECT_EQ(CM_FindOrAddShaderRecord("textures/Glass"), glass);
    EXPECT_EQ(CM_FindOrAddShaderRecord("textures/liquid"), &cms.cmg.shaders[0]);
    CM_FreeShaderTexts();
}
