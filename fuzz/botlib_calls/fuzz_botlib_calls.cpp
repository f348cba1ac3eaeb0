#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "botlib/ai/bot_move.h"
#include "botlib/botlib.h"

namespace {

void quietPrint(std::int32_t, const char*, ...) {}
void* zoneAlloc(std::int32_t size) {
    return std::calloc(1, static_cast<std::size_t>(size));
}
void zoneFree(void* block) {
    std::free(block);
}
void runCommand(std::int32_t, const char*) {}
std::int32_t noFile(const char*, fshandle_t* handle, fileopenmode_t) {
    *handle = 0;
    return -1;
}
const char* entityText() {
    return "{ \"classname\" \"worldspawn\" }";
}

botlib_api_t* attach() {
    botlibServices_t services{};
    services.SV_BotPrint = quietPrint;
    services.SV_BotZoneAlloc = zoneAlloc;
    services.SV_BotZoneFree = zoneFree;
    services.SV_BotRunClientCommand = runCommand;
    services.FSH_FOpenFile = noFile;
    services.SV_BotEntityString = entityText;
    return BotLibAttach(BOTLIB_API_VERSION, &services);
}

// Reads the input as call after call: one byte picks the call, the next four bytes give each number.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int32_t number() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | byte();
        }
        return static_cast<std::int32_t>(value);
    }
    // A short name from a small set, so variables and lookups collide.
    const char* name() {
        static constexpr const char* kNames[] = {
            "maxclients", "maxentities", "bot_developer", "log", "saveroutingcache", "x", "", "sv_mapChecksum"};
        return kNames[byte() % 8];
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static botlib_api_t* api = attach();
    Reader in(data, size);
    char text[64];
    bot_action_input_t input;
    botlib_script_token_t token;
    float3_t v{{1.0f, 2.0f, 3.0f}};
    while (in.more()) {
        switch (in.byte() % 28) {
        case 0: api->BotLibStartUp(); break;
        case 1: api->BotLibShutdown(); break;
        case 2: api->BotLibSetVariable(in.name(), in.byte() % 2 != 0 ? "8" : "99999999999"); break;
        case 3: api->BotLibReadVariable(in.name(), text, in.number() % 65); break;
        case 4: api->BotStartFrame(static_cast<float>(in.number())); break;
        case 5: api->BotLoadMap(in.name()); break;
        case 6: api->BotUpdateEntity(in.number(), nullptr); break;
        case 7: api->BotInput_Attack(in.number()); break;
        case 8: api->BotInput_Move(in.number(), &v, static_cast<float>(in.number())); break;
        case 9: api->BotInput_Fetch(in.number(), 0.1f, &input); break;
        case 10: api->BotInput_Reset(in.number()); break;
        case 11: api->BotInput_Jump(in.number()); break;
        case 12: api->BotInput_Say(in.number(), "hello"); break;
        case 13: api->BotLibSourceLoad(in.name()); break;
        case 14: api->BotLibSourceFree(in.number()); break;
        case 15: api->BotLibSourceReadToken(in.number(), &token); break;
        case 16: api->BotLibSourceFileLine(in.number(), text, &token.type); break;
        case 17: api->AAS_PointAreaNum(&v); break;
        case 18: api->AAS_BspEntityKeyString(in.number(), in.name(), text, in.number() % 65); break;
        case 19: api->AAS_TraceAreas(&v, &v, &token.type, nullptr, in.number() % 2); break;
        case 20: api->BotMove_NewState(); break;
        case 21: api->BotMove_DropState(in.number() % 70); break;
        case 22: {
            bot_move_setup_t setup{};
            setup.origin = v * static_cast<float>(in.number() % 4096);
            setup.client = in.number();
            setup.entitynum = in.number();
            setup.presencetype = in.number();
            setup.thinktime = static_cast<float>(in.number() % 100) / 100.0f;
            setup.flags = in.number();
            api->BotMove_SetupState(in.number() % 70, &setup);
            break;
        }
        case 23: {
            bot_goal_t goal{};
            goal.areanum = in.number();
            goal.origin = v;
            bot_move_outcome_t outcome{};
            api->BotMove_TowardsGoal(&outcome, in.number() % 70, in.byte() % 2 != 0 ? &goal : nullptr, in.number());
            break;
        }
        case 24: api->BotMove_AlongDirection(in.number() % 70, &v, static_cast<float>(in.number()), in.number()); break;
        case 25: api->BotMove_PushAvoidSpot(in.number() % 70, &v, static_cast<float>(in.number()), in.number()); break;
        case 26: {
            bot_goal_t goal{};
            goal.areanum = in.number();
            float3_t target;
            api->BotMove_LookTarget(in.number() % 70, &goal, in.number(), static_cast<float>(in.number()), &target);
            api->BotMove_ForecastVisiblePos(&v, in.number(), &goal, in.number(), &target);
            break;
        }
        default: api->BotMove_StandingReachArea(&v, in.number()); break;
        }
    }
    api->BotLibShutdown();
    return 0;
}
