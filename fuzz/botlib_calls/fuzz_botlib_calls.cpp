#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "botlib/ai/bot_chat.h"
#include "botlib/ai/bot_goal.h"
#include "botlib/ai/bot_move.h"
#include "botlib/botlib.h"
#include "standin_host.h"

namespace {

// Commands the bots issue are dropped.
void runCommand(std::int32_t, const char*) {}
// Answers each trace as if the world were empty: nothing is hit and the end is reached.
void openTrace(bot_world_trace_t* trace, const float3_t*, const float3_t*, const float3_t*, const float3_t* end,
               std::int32_t, std::int32_t) {
    *trace = {};
    trace->fraction = 1.0f;
    trace->endpos = *end;
}

// The bot files the calls read: fixed ones of each kind, and "botfiles/fuzz.c", whose text leads the input and
// serves as a character, chat and weight file alike.
struct botFile_t {
    const char* path;
    // Owned here because the last entry's text is replaced for each input.
    std::string text;
};
// "botfiles/fuzz.c" has to stay at index 4, where the entry point writes the input's text.
botFile_t files[] = {
    {"botfiles/bots/default_c.c", "skill 1 { 0 \"d\" 2 0.5 3 7 } skill 4 { 2 0.75 } skill 5 { 2 1.0 80 2 }"},
    {"botfiles/bots/f_c.c", "skill 1 { 0 \"f\" 2 0.25 } skill 4 { 2 0.5 4 9 }"},
    {"botfiles/bots/f_t.c", "chat \"c\" { type \"t\" { \"hi \", 0, \"!\"; 1, \" ~~\", taunt; \"x\"; } }"},
    {"botfiles/bots/f_i.c", "weight \"w\" switch(1) { case 5: return balance(10, 0, 20); case 9: { switch(2) "
                            "{ case 1: return 3; default: return 4; } } default: return 1; } weight \"v\" return 2;"},
    {"botfiles/fuzz.c", ""},
};
// One camp spot and one named location next to the worldspawn, so entity lookups have something to
// find. The text is a literal, so the pointer stays valid for the whole process.
const char* entityText() {
    return "{ \"classname\" \"worldspawn\" }\n"
           "{ \"classname\" \"info_camp\" \"origin\" \"1 2 3\" \"range\" \"9\" }\n"
           "{ \"classname\" \"target_location\" \"origin\" \"4 5 6\" \"message\" \"gate\" }";
}

botlib_api_t* attach() {
    for (const botFile_t& file : files) {
        botlibtest::ServeFile(file.path, file.text);
    }
    botlibServices_t services = botlibtest::MemoryHostServices(0);
    services.SV_BotRunClientCommand = runCommand;
    services.SV_BotTrace = openTrace;
    services.SV_BotEntityString = entityText;
    return BotLibAttach(BOTLIB_API_VERSION, &services);
}

// Reads the input as call after call: one byte picks the call, the next four bytes give each number.
class Reader {
public:
    // Keeps only a pointer to the input, so a Reader must not outlive the run it was made for.
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    // Gives 0 once the input is used up, so a call whose arguments are cut short still goes ahead
    // with zeros.
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Finite and between about -8 and 8 in steps of 1/512, as the remainder keeps the sign: 256
    // gives 0.5 and -1024 gives -2.
    float real() { return static_cast<float>(number() % 4096) / 512.0f; }
    // Up to max bytes of the input as a text.
    std::string text(std::size_t max) {
        const std::size_t length = std::min<std::size_t>(byte() % (max + 1), size_ - at_);
        std::string out(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return out;
    }
    std::int32_t number() {
        // The first byte is the highest: 0, 0, 1, 44 gives 300. Shifting an unsigned value keeps
        // the top bit well defined, and the cast then lets half of the patterns come out negative.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | byte();
        }
        return static_cast<std::int32_t>(value);
    }
    // A short name from a small set, so variables and lookups collide.
    const char* name() {
        static constexpr const char* kNames[] = {
            "maxclients", "maxentities",    "bot_developer",        "log",           "saveroutingcache", "x",
            "",           "sv_mapChecksum", "bot_reloadcharacters", "bot_testichat", "max_levelitems",   "t"};
        // The divisor has to match the number of names, as it does in file() below. These names
        // also serve as map and source file names.
        return kNames[byte() % 12];
    }
    // A bot file's name, one that is missing included.
    const char* file() {
        // Written without the "botfiles/" that the served paths begin with.
        static constexpr const char* kFiles[] = {"bots/f_c.c", "bots/default_c.c", "bots/f_t.c",
                                                 "bots/f_i.c", "fuzz.c",           "absent.c"};
        return kFiles[byte() % 6];
    }
    // A handle near the valid range, so that most calls reach a state.
    std::int32_t handle() { return static_cast<std::int32_t>(byte() % 68) - 1; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The AI slots: characters, chat, goals, weapons and the genetic selection.
void aiCall(botlib_api_t& api, Reader& in) {
    char text[300];
    // "c" is the chat defined in the fixed file bots/f_t.c; the others exist only if the input's
    // own file defines them.
    const char* chatNames[] = {"c", "fuzz", "t"};
    bot_goal_spec_t goal{};
    std::int32_t inventory[256] = {};
    float3_t v{};
    // 35 numbered cases and the default make 36. A new case needs a larger divisor, which also
    // changes what saved inputs decode to.
    switch (in.byte() % 36) {
    case 0: api.BotChar_Load(in.file(), in.real()); break;
    case 1: api.BotChar_Release(in.handle()); break;
    case 2: api.BotChar_Float(in.handle(), in.number() % 90); break;
    case 3: api.BotChar_IntInRange(in.handle(), in.number() % 90, in.number(), in.number()); break;
    // The remainder runs from -299 to 299, so the size passed never exceeds the 300 bytes of text,
    // while zero and negative sizes are tried too.
    case 4: api.BotChar_String(in.handle(), in.number() % 90, text, in.number() % 300); break;
    case 5: api.BotChat_NewState(); break;
    case 6: api.BotChat_DropState(in.handle()); break;
    case 7: api.BotChat_LoadFile(in.handle(), in.file(), chatNames[in.byte() % 3]); break;
    case 8: {
        // Separate statements fix the order in which the two texts are taken from the input; among
        // the arguments of one call the order is up to the compiler.
        const std::string var0 = in.text(200);
        const std::string var1 = in.text(200);
        // The null pointers leave gaps between and after the variables that are set.
        api.BotChat_ComposeIChat(in.handle(), chatNames[in.byte() % 3], 0, var0.c_str(), nullptr, var1.c_str(), nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
        break;
    }
    case 9: api.BotChat_Send(in.handle(), in.number(), in.number() % 4); break;
    case 10: api.BotChat_TakeMessage(in.handle(), text, in.number() % 300); break;
    case 11: api.BotChat_IChatLineCount(in.handle(), chatNames[in.byte() % 3]); break;
    case 12: {
        const std::string subject = in.text(40);
        const std::string pattern = in.text(8);
        api.BotChat_FindText(subject.c_str(), pattern.c_str(), in.byte() % 2);
        // At most 40 characters, so the copy fits. It gives the next call a buffer that it can
        // write to.
        std::snprintf(text, sizeof(text), "%s", subject.c_str());
        api.BotChat_NormalizeSpaces(text);
        break;
    }
    case 13: {
        bot_chat_match_t match;
        // Fills the whole struct with one input byte, so the matching starts from arbitrary old
        // contents and not from zeros.
        std::memset(&match, in.byte(), sizeof(match));
        const std::string matched = in.text(255);
        api.BotChat_MatchTemplates(matched.c_str(), &match, 0);
        // Overwrites one variable after the matching with a first value from -128 to 127 and an
        // arbitrary second one, so the lookup below also meets entries that no match produced.
        match.variables[1] = {static_cast<std::int8_t>(in.byte()), in.number()};
        api.BotMatchVariable(&match, in.number() % 10, text, in.number() % 300);
        break;
    }
    case 14: api.BotChat_AssignName(in.handle(), in.text(64).c_str(), in.number()); break;
    case 15: api.BotGoal_NewState(in.number()); break;
    case 16: api.BotGoal_DropState(in.handle()); break;
    case 17:
        // Only the number varies; the rest of the goal stays zero.
        goal.number = in.number();
        api.BotGoal_Push(in.handle(), &goal);
        break;
    case 18: api.BotGoal_Pop(in.handle()); break;
    case 19: api.BotGoal_Top(in.handle(), &goal); break;
    case 20: api.BotGoal_BelowTop(in.handle(), &goal); break;
    // Taking 1 off moves the range to about -9 to 7, so negative times occur more often than
    // positive ones.
    case 21: api.BotGoal_AvoidFor(in.handle(), in.number() % 8, in.real() - 1.0f); break;
    case 22: api.BotGoal_AvoidTimeLeft(in.handle(), in.number() % 8); break;
    case 23: api.BotGoal_UnAvoid(in.handle(), in.number() % 8); break;
    case 24: api.BotGoal_ReadItemWeights(in.handle(), in.file()); break;
    case 25: api.BotGoal_MutateItemWeights(in.handle(), 1.0f); break;
    // The three handles are drawn separately and may name the same state twice or more.
    case 26: api.BotGoal_CrossItemWeights(in.handle(), in.handle(), in.handle()); break;
    case 27: api.BotGoal_CampSpotAt(in.number(), &goal); break;
    case 28: api.BotGoal_BuildLevelItems(); break;
    case 29:
        v = float3_t{{in.real(), in.real(), in.real()}};
        goal.flags = in.number();
        // From -1999 to 1999, so negative entity numbers are included.
        goal.entitynum = in.number() % 2000;
        api.BotGoal_Touches(&v, &goal);
        api.BotGoal_VisibleButMissing(in.number(), &v, &v, &goal);
        break;
    // The inventory is all zeros, as for a bot that carries nothing.
    case 30: api.BotGoal_PickLongTermItem(in.handle(), &v, inventory, in.number()); break;
    case 31: api.BotWeap_NewState(); break;
    case 32: api.BotWeap_DropState(in.handle()); break;
    case 33: api.BotWeap_ReadWeights(in.handle(), in.file()); break;
    case 34: api.BotWeap_Describe(in.handle(), in.number(), nullptr); break;
    default: {
        float ranks[300];
        // A single byte, so 0 to 255 whatever the divisor, which stays within the 300 ranks. Zero
        // asks for a selection among none.
        const std::int32_t count = in.byte() % 300;
        for (std::int32_t i = 0; i < count; ++i) {
            // The signed cast makes the ranks whole numbers from -128 to 127, so negative ones
            // occur.
            ranks[i] = static_cast<float>(static_cast<std::int8_t>(in.byte()));
        }
        std::int32_t p1 = 0;
        std::int32_t p2 = 0;
        std::int32_t child = 0;
        api.GeneticParentsAndChildSelection(count, ranks, &p1, &p2, &child);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Attached at the first input only; later inputs use the same function table.
    static botlib_api_t* api = attach();
    Reader in(data, size);
    // Taken before any call, so a saved input begins with one length byte and then the file's
    // text.
    files[4].text = in.text(255);
    // Served again for each input because the text has just been replaced.
    botlibtest::ServeFile(files[4].path, files[4].text);
    char text[64];
    bot_action_input_t input;
    botlib_script_token_t token;
    float3_t v{{1.0f, 2.0f, 3.0f}};
    while (in.more()) {
        // 28 numbered cases and the default make 29, so the divisor has to grow with each case
        // added.
        switch (in.byte() % 29) {
        case 0: api->BotLibStartUp(); break;
        case 1: api->BotLibShutdown(); break;
        // The second value is beyond the range of a 32-bit integer, so number conversion is tried
        // at its limit.
        case 2: api->BotLibSetVariable(in.name(), in.byte() % 2 != 0 ? "8" : "99999999999"); break;
        // At most 64, exactly the size of text; zero and negative sizes are passed as well.
        case 3: api->BotLibReadVariable(in.name(), text, in.number() % 65); break;
        // The time can jump forwards, backwards or below zero from one frame to the next.
        case 4: api->BotStartFrame(static_cast<float>(in.number())); break;
        case 5: api->BotLoadMap(in.name()); break;
        // An entity update without a state, the null case.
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
        // The limit is -1, 0 or 1, so token.type, borrowed here as a single integer, has room for
        // the one area that can be asked for.
        case 19: api->AAS_TraceAreas(&v, &v, &token.type, nullptr, in.number() % 2); break;
        case 20: api->BotMove_NewState(); break;
        // Handles from -69 to 69: some negative, some that may name a state.
        case 21: api->BotMove_DropState(in.number() % 70); break;
        case 22: {
            bot_move_setup_t setup{};
            // The fixed vector 1, 2, 3 is scaled by up to 4095 either way: a factor of 100 gives
            // 100, 200, 300.
            setup.origin = v * static_cast<float>(in.number() % 4096);
            setup.client = in.number();
            setup.entitynum = in.number();
            setup.presencetype = in.number();
            // Between -0.99 and 0.99 seconds, so a negative think time is possible.
            setup.thinktime = static_cast<float>(in.number() % 100) / 100.0f;
            setup.flags = in.number();
            api->BotMove_SetupState(in.number() % 70, &setup);
            break;
        }
        case 23: {
            bot_goal_spec_t goal{};
            goal.areanum = in.number();
            goal.origin = v;
            bot_move_outcome_t outcome{};
            // Half of the byte values pass no goal at all.
            api->BotMove_TowardsGoal(&outcome, in.number() % 70, in.byte() % 2 != 0 ? &goal : nullptr, in.number());
            break;
        }
        case 24: api->BotMove_AlongDirection(in.number() % 70, &v, static_cast<float>(in.number()), in.number()); break;
        case 25: api->BotMove_PushAvoidSpot(in.number() % 70, &v, static_cast<float>(in.number()), in.number()); break;
        case 26: {
            bot_goal_spec_t goal{};
            goal.areanum = in.number();
            float3_t target;
            api->BotMove_LookTarget(in.number() % 70, &goal, in.number(), static_cast<float>(in.number()), &target);
            api->BotMove_ForecastVisiblePos(&v, in.number(), &goal, in.number(), &target);
            break;
        }
        case 27: aiCall(*api, in); break;
        default: api->BotMove_StandingReachArea(&v, in.number()); break;
        }
    }
    // Runs whether or not the input started the library or already shut it down, so that the next
    // input does not begin in a library left running by this one.
    api->BotLibShutdown();
    return 0;
}
