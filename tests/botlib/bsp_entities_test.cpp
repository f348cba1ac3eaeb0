/*
 * Feeds entity text to the library through a replaced service and reads the parsed keys back
 * through the API table. The text sits in a file-level string because the service is a plain
 * function pointer with no context argument. The tests cover entity and key order, clamping of
 * numbers, rejected text and the limit on entities.
 */
#include <cfloat>
#include <cstdint>
#include <string>

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib_fixture.h"

namespace botlibtest {
namespace {

// A new assignment can invalidate the pointer entityString gave out before, so load() parses right
// after it assigns.
std::string entityText;
const char* entityString() {
    return entityText.c_str();
}

class BspEntitiesTest : public BotLibFixture {
protected:
    BspEntitiesTest() {
        // The base constructor has already attached with the plain services; attaching again
        // brings in the entity callback.
        botlibServices_t services = CoreServices();
        services.SV_BotEntityString = entityString;
        api = BotLibAttach(BOTLIB_API_VERSION, &services);
    }
    void load(std::string text) {
        entityText = std::move(text);
        AAS_LoadBspEntities();
    }
};

TEST_F(BspEntitiesTest, KeysOfEachEntityInTextOrder) {
    // The empty second entity still takes number 2, so the last one is 3.
    load("{ \"classname\" \"worldspawn\" }\n{}\n{ \"origin\" \"1 2\" \"angle\" \"90\" \"angle\" \"45.5\" "
         "\"path\" \"a\\b\" }");
    EXPECT_EQ(api->AAS_BspEntityAfter(0), 1);
    EXPECT_EQ(api->AAS_BspEntityAfter(2), 3);
    EXPECT_EQ(api->AAS_BspEntityAfter(3), 0);
    char value[8];
    EXPECT_EQ(api->AAS_BspEntityKeyString(1, "classname", value, sizeof(value)), 1);
    EXPECT_STREQ(value, "worldsp"); // cut to size - 1
    // A missing key also empties the buffer, which still held "worldsp".
    EXPECT_EQ(api->AAS_BspEntityKeyString(2, "classname", value, sizeof(value)), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(api->AAS_BspEntityKeyString(1, "Classname", value, sizeof(value)), 0); // keys are case-sensitive
    float3_t origin{};
    EXPECT_EQ(api->AAS_BspEntityKeyVector(3, "origin", &origin), 1);
    EXPECT_EQ(origin[0], 1.0f);
    EXPECT_EQ(origin[1], 2.0f);
    EXPECT_EQ(origin[2], 0.0f);
    float angle = 0.0f;
    std::int32_t whole = 0;
    EXPECT_EQ(api->AAS_BspEntityKeyFloat(3, "angle", &angle), 1);
    EXPECT_EQ(angle, 45.5f); // the later of two equal keys
    EXPECT_EQ(api->AAS_BspEntityKeyInt(3, "angle", &whole), 1);
    EXPECT_EQ(whole, 45);
    EXPECT_EQ(api->AAS_BspEntityKeyString(3, "path", value, sizeof(value)), 1);
    EXPECT_STREQ(value, "a\\b"); // no escapes in entity text
    Prints().clear();
    // Entity 4 is one past the last, and 0 is what the walk returns at its end; neither names an
    // entity.
    EXPECT_EQ(api->AAS_BspEntityKeyInt(4, "angle", &whole), 0);
    EXPECT_TRUE(Printed("1:bsp entity out of range"));
    EXPECT_EQ(api->AAS_BspEntityKeyInt(0, "angle", &whole), 0);
}

// Numbers beyond their type's range are clamped to it; a vector ends at its first word that is no number.
TEST_F(BspEntitiesTest, NumbersOutOfRangeAreClamped) {
    // 1e39 exceeds the largest float, about 3.4e38, and -99999999999 lies below the 32-bit minimum
    // of -2147483648.
    load("{ \"origin\" \"1e39 -1e300 5\" \"angle\" \"1e300\" \"count\" \"-99999999999\" }\n"
         "{ \"origin\" \"7 up 9\" }");
    float3_t origin{};
    EXPECT_EQ(api->AAS_BspEntityKeyVector(1, "origin", &origin), 1);
    EXPECT_EQ(origin[0], FLT_MAX);
    EXPECT_EQ(origin[1], -FLT_MAX);
    EXPECT_EQ(origin[2], 5.0f);
    float angle = 0.0f;
    EXPECT_EQ(api->AAS_BspEntityKeyFloat(1, "angle", &angle), 1);
    EXPECT_EQ(angle, FLT_MAX);
    std::int32_t count = 0;
    EXPECT_EQ(api->AAS_BspEntityKeyInt(1, "count", &count), 1);
    EXPECT_EQ(count, INT32_MIN);
    // origin still holds entity 1's clamped values, so the zeros show that y and z are written
    // even though the scan ended at "up".
    EXPECT_EQ(api->AAS_BspEntityKeyVector(2, "origin", &origin), 1);
    EXPECT_EQ(origin[0], 7.0f);
    EXPECT_EQ(origin[1], 0.0f);
    EXPECT_EQ(origin[2], 0.0f);
}

TEST_F(BspEntitiesTest, MalformedTextLeavesNoEntities) {
    // In turn: a key without a value, a missing closing brace, text outside braces, an unquoted
    // key. The second has a complete pair, yet nothing of it is kept.
    for (const char* text : {"{ \"a\" }", "{ \"a\" \"b\"", "x { }", "{ a \"b\" }"}) {
        Prints().clear();
        load(text);
        EXPECT_EQ(api->AAS_BspEntityAfter(0), 0) << text;
        EXPECT_TRUE(Printed("file entdata, line 1:")) << text;
    }
}

TEST_F(BspEntitiesTest, KeepsTheFirst2047Entities) {
    std::string text;
    // n is the entity's own number, so a kept entity must read back the number it is asked for by.
    for (int i = 0; i < 2100; ++i) {
        text += "{ \"n\" \"" + std::to_string(i + 1) + "\" }\n";
    }
    Prints().clear();
    load(text);
    std::int32_t last = 0;
    std::int32_t n = 0;
    for (std::int32_t ent = api->AAS_BspEntityAfter(0); ent != 0; ent = api->AAS_BspEntityAfter(ent)) {
        last = ent;
    }
    EXPECT_EQ(last, 2047);
    EXPECT_EQ(api->AAS_BspEntityKeyInt(2047, "n", &n), 1);
    EXPECT_EQ(n, 2047);
    // 53 of the 2100 entities are over the limit, but the message may come only once.
    std::size_t messages = 0;
    for (const std::string& line : Prints()) {
        messages += line == "1:too many entities in BSP file\n" ? 1 : 0;
    }
    EXPECT_EQ(messages, 1u);
    AAS_FreeBspEntities();
}

} // namespace
} // namespace botlibtest
