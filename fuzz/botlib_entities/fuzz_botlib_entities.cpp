/*
 * Loads the input as a map's entity text and reads four keys of each entity as string, vector,
 * float and integer. The bot library gets the text through a host callback that returns the shared
 * string, so each run must fill that string before loading, and frees the entities after the walk.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/botlib.h"
#include "standin_host.h"

namespace {

std::string entityText;

const char* entityString() {
    return entityText.c_str();
}

botlib_api_t* attach() {
    botlibServices_t services = botlibtest::MemoryHostServices(0);
    services.SV_BotEntityString = entityString;
    return BotLibAttach(BOTLIB_API_VERSION, &services);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static botlib_api_t* api = attach();
    entityText.assign(reinterpret_cast<const char*>(data), size); // the text ends at its first zero byte
    AAS_LoadBspEntities();
    // Entity 0 is no entity: passing it starts the walk, and getting it back ends it.
    for (std::int32_t ent = api->AAS_BspEntityAfter(0); ent != 0; ent = api->AAS_BspEntityAfter(ent)) {
        char value[16];
        float3_t v;
        float f;
        std::int32_t i;
        for (const char* key : {"classname", "origin", "model", "angle"}) {
            api->AAS_BspEntityKeyString(ent, key, value, sizeof(value));
            api->AAS_BspEntityKeyVector(ent, key, &v);
            api->AAS_BspEntityKeyFloat(ent, key, &f);
            api->AAS_BspEntityKeyInt(ent, key, &i);
        }
    }
    AAS_FreeBspEntities();
    return 0;
}
