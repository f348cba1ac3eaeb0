// The game module's calls into the bot library. Each argument goes through the checked reader before the
// library sees it: a buffer or record that leaves a bytecode module's image is a drop error, and a vector or
// record the library would write through must be present. Where the library answers a missing record itself
// (no goal, no point, no update), the address 0 reaches it as null.
#include "server/sv_local.h"

#include "botlib/botlib.h"
#include "core/common/common.h"
#include "core/vm/vm_args.h"

#include <algorithm>
#include <bit>
#include <span>

namespace {
// A script source's file name as the library writes it: 63 characters and the terminator.
constexpr std::int32_t BOT_SOURCE_NAME_BYTES = 64;
// The inventory a bot's weights read: one word per item number.
constexpr std::int32_t BOT_INVENTORY_WORDS = 256;

// Passes a float answer back through the integer return of a system call by copying its bits, not
// its value: 0.5f becomes 0x3F000000, or 1056964608, where an ordinary conversion would give 0.
// The module has to read the word back as a float.
std::intptr_t floatWord(float value) {
    // The cast through a signed 32-bit word sign-extends, so a negative float such as -1.0f (bits
    // 0xBF800000) gives a negative intptr_t on a 64-bit host. Its low 32 bits are still the float.
    return static_cast<std::intptr_t>(std::bit_cast<std::int32_t>(value));
}

// Argument n as a record that must be there. No byte count is passed, so the size has to come from
// T itself; records known here only by name go through libraryRecord with an explicit size
// instead.
template <class T>
T& recordArg(const vmArgs_t& args, int n) {
    T* record = args.record<T>(n);
    if (record == nullptr) {
        // The error names the system call by number, which is all this helper knows about its
        // caller. Control must not come back from it, because the next statement dereferences the
        // pointer.
        Com_RaiseError(ERRLVL_DROP, "game system call %i: null record", args.number());
    }
    return *record;
}

// A vector that must be present. It comes back as a reference into the module's memory, so callers
// take its address and whatever the library writes there is seen by the module directly.
float3_t& vectorArg(const vmArgs_t& args, int n) {
    return recordArg<float3_t>(args, n);
}

// The start of exactly size bytes at argument n. size must be positive: a view of zero bytes is
// empty too and would be reported as a null record.
std::byte* bytesArg(const vmArgs_t& args, int n, std::int32_t size) {
    const std::span<std::byte> bytes = args.buffer(n, size);
    if (bytes.empty()) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: null record", args.number());
    }
    return bytes.data();
}

// A record of the library's own layout, size bytes at argument n, which must be present. The library's records
// are 32-bit words read in place (the glue sees only their names), so an address off a word boundary is a drop
// error, not a misaligned read.
template <class T>
T* libraryRecord(const vmArgs_t& args, int n, std::int32_t size) {
    std::byte* bytes = bytesArg(args, n, size);
    // The test is on the host address the library will really read, not on the module's own number
    // for it. An address ending in 6 leaves 6 % 4 = 2 and is refused, one ending in 8 passes.
    // Four-byte alignment is all that is checked, which suits records made only of 32-bit words.
    if (reinterpret_cast<std::uintptr_t>(bytes) % sizeof(std::int32_t) != 0) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: misaligned record", args.number());
    }
    return reinterpret_cast<T*>(bytes);
}

// The same where the library takes a missing record as an answer of its own: the address 0 stays null.
template <class T>
T* optionalRecord(const vmArgs_t& args, int n, std::int32_t size) {
    // Null has to be tested first, since libraryRecord turns a missing record into a drop error. A
    // non-null address still gets the full size and alignment checks, so optional means it may be
    // absent, not that it may be malformed.
    return args.isNull(n) ? nullptr : libraryRecord<T>(args, n, size);
}

// A goal the library only reads and may go without. Calls where a goal is written, or where it is
// required, use libraryRecord with the same BOT_GOAL_BYTES.
const bot_goal_spec_t* optionalGoal(const vmArgs_t& args, int n) {
    return optionalRecord<const bot_goal_spec_t>(args, n, BOT_GOAL_BYTES);
}

// A vector the library may go without: null for the address 0.
float3_t* optionalVector(const vmArgs_t& args, int n) {
    // Unlike vectorArg, this hands the pointer on without a null test, so it belongs only where
    // the library entry accepts a null vector.
    return args.record<float3_t>(n);
}

// count records of recordBytes each at argument n (a negative count: none). The size is taken in 64 bits,
// so a count that would wrap it is a drop error rather than a short buffer.
std::span<std::byte> recordList(const vmArgs_t& args, int n, std::int32_t count, std::int32_t recordBytes) {
    // The count is widened before the multiplication, so the product itself cannot wrap. With
    // 48-byte records, a count of 100,000,000 gives 4,800,000,000 here, while 32-bit arithmetic
    // would wrap to 505,032,704 and pass for a valid size.
    const std::int64_t bytes = static_cast<std::int64_t>(std::max(0, count)) * recordBytes;
    if (bytes > INT32_MAX) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: %lld bytes of records", args.number(),
                       static_cast<long long>(bytes));
    }
    // The limit test above makes this narrowing lossless.
    const std::span<std::byte> list = args.buffer(n, static_cast<std::int32_t>(bytes));
    // An empty view is an error only when records were asked for. A count of 0, or a negative one
    // clamped to 0, may come with any answer from the reader, including a null list.
    if (bytes > 0 && list.empty()) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: null record list", args.number());
    }
    return list;
}

// A text the library rewrites in place without lengthening it: its own length bounds the writes.
char* rewritableText(const vmArgs_t& args, int n) {
    // The text is measured first and then requested again as a writable buffer of that length plus
    // the terminator: "a  b" is 4 characters, so 5 bytes. An empty string still gives 1 byte, so
    // the test below does not trip on it. Both callers deal with a null address before they get
    // here.
    const std::span<char> text = args.textBuffer(n, static_cast<std::int32_t>(args.text(n).size()) + 1);
    if (text.empty()) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: null text", args.number());
    }
    return text.data();
}

// A text buffer the library fills: at least the terminator must fit.
std::span<char> textArg(const vmArgs_t& args, int n, int sizeArgument) {
    // sizeArgument is the index of the argument that holds the size, not the size itself. The
    // module chooses that size, and the reader checks the buffer against it.
    const std::span<char> text = args.textBuffer(n, args.integer(sizeArgument));
    if (text.empty()) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: empty text buffer", args.number());
    }
    return text;
}

// The size that goes with a textArg buffer, read from the same argument. The two are evaluated in
// no fixed order within a library call, but both finish before the library is entered, so a size
// that textArg refuses never reaches it.
std::int32_t textSize(const vmArgs_t& args, int sizeArgument) {
    return args.integer(sizeArgument);
}

// A list of area numbers the library fills, at most the count in argument countArgument (negative: none).
std::span<std::int32_t> areaList(const vmArgs_t& args, int n, int countArgument) {
    // A count of -3 becomes 0 and yields an empty list without an error. Callers that also pass
    // the count to the library must clamp it the same way, or the library would see a number that
    // differs from the list.
    const std::int32_t count = std::max(0, args.integer(countArgument));
    const std::span<std::int32_t> areas = args.array<std::int32_t>(n, count);
    if (count > 0 && areas.empty()) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: null area list", args.number());
    }
    return areas;
}

// The call carries no inventory size, so the module's array must always have the full 256 words
// (1024 bytes), even if the bot's weights look at only a few of them.
const std::int32_t* inventoryArg(const vmArgs_t& args, int n) {
    const std::span<std::int32_t> inventory = args.array<std::int32_t>(n, BOT_INVENTORY_WORDS);
    if (inventory.empty()) {
        Com_RaiseError(ERRLVL_DROP, "game system call %i: null inventory", args.number());
    }
    return inventory.data();
}

// The client slot a bot call names; one outside the slots is a drop error.
std::int32_t botClient(const vmArgs_t& args, const char* call) {
    // The slot is always argument 1 in the calls that use this helper. The call text serves only
    // the error message.
    const std::int32_t client = args.integer(1);
    // With 8 client slots the valid numbers are 0 to 7. The user command case indexes svs.clients
    // with the result directly, so this test is what keeps that access inside the array.
    if (client < 0 || client >= svs.clientCount) {
        Com_RaiseError(ERRLVL_DROP, "%s: bad clientNum: %i", call, client);
    }
    return client;
}

// The five calls the server answers itself, without the library's table of entries.
// SV_BotLibraryTrap sends only these numbers here, so the -1 at the end is reached only if its
// list and this switch drift apart.
std::intptr_t controlCall(const vmArgs_t& args) {
    switch (static_cast<GameTrap>(args.number())) {
    case GameTrap::BotLibSetup: return SV_BotLibSetup();
    case GameTrap::BotLibShutdown: return SV_BotLibClose();
    case GameTrap::BotGetSnapshotEntity:
        return SV_BotSnapshotEntityNumber(botClient(args, "SV_BotGetSnapshotEntity"), args.integer(2));
    case GameTrap::BotGetServerCommand: {
        const std::int32_t client = botClient(args, "SV_BotGetConsoleMessage");
        // The client is checked before the buffer is looked at, so a call with both wrong reports
        // the client number.
        const std::span<char> buffer = textArg(args, 2, 3);
        return SV_BotNextServerCommand(client, buffer.data(), static_cast<int>(buffer.size()));
    }
    case GameTrap::BotUserCommand: {
        const std::int32_t client = botClient(args, "SV_BotUserCommand");
        // The command is used in place in the module's memory; no copy is made here before the
        // move runs.
        SV_RunUserMove(&svs.clients[client], &recordArg<inputcmd_t>(args, 2));
        return 0;
    }
    default: break;
    }
    return -1;
}

// The navigation calls whose records and argument lists are long.
std::intptr_t predictionCall(const botlib_api_t& api, const vmArgs_t& args) {
    // Reached only from libraryCall, for the three numbers handled here. A new case needs its
    // number added to the forwarding labels there as well, or it falls to that switch's default
    // and returns 0.
    switch (static_cast<GameTrap>(args.number())) {
    case GameTrap::AasPredictMovementNoHitBox:
        // Argument 10 is the one float among the integers and must be read with real; integer
        // would hand the library its bit pattern as a huge whole number.
        return api.AAS_PredictMovementNoHitBox(
            libraryRecord<aas_motion_forecast_t>(args, 1, AAS_MOTION_FORECAST_BYTES), args.integer(2),
            &vectorArg(args, 3), args.integer(4), args.integer(5), &vectorArg(args, 6), &vectorArg(args, 7),
            args.integer(8), args.integer(9), args.real(10), args.integer(11), args.integer(12), args.integer(13));
    case GameTrap::AasMidRangeDetourGoals: {
        // Clamped before both uses, so the list view and the maximum told to the library agree: -1
        // gives an empty list and a maximum of 0. Passing argument 7 on unclamped would break that
        // match.
        const std::int32_t maximum = std::max(0, args.integer(7));
        const std::span<std::byte> goals = recordList(args, 6, maximum, AAS_DETOUR_GOAL_BYTES);
        // The library's goal type is known here only by name, so the list was measured in bytes
        // with AAS_DETOUR_GOAL_BYTES and gets its type only at this point.
        return api.AAS_MidRangeDetourGoals(&vectorArg(args, 1), args.integer(2), &vectorArg(args, 3), args.integer(4),
                                           args.integer(5), reinterpret_cast<aas_detour_goal_t*>(goals.data()), maximum,
                                           args.integer(8));
    }
    case GameTrap::AasForecastRoute:
        return api.AAS_ForecastRoute(libraryRecord<aas_route_forecast_t>(args, 1, AAS_ROUTE_FORECAST_BYTES),
                                     args.integer(2), &vectorArg(args, 3), args.integer(4), args.integer(5),
                                     args.integer(6), args.integer(7), args.integer(8), args.integer(9),
                                     args.integer(10), args.integer(11));
    default: break;
    }
    return 0;
}

// Everything that goes straight to a library entry.
std::intptr_t libraryCall(const botlib_api_t& api, const vmArgs_t& args) {
    // Arguments are checked as they are evaluated, so every check in a call's argument list has
    // passed before the library entry runs. C++ does not fix the order among them, so when two
    // arguments are bad either error may be the one raised. Entries called as plain statements
    // have no answer to hand back, and their cases return 0.
    switch (static_cast<GameTrap>(args.number())) {
    case GameTrap::BotLibVarSet: return api.BotLibSetVariable(args.string(1), args.string(2));
    case GameTrap::BotLibVarGet:
        // Argument 2 is the buffer and argument 3 its size. The text calls below follow the same
        // pairing, with textArg and textSize naming the same size argument; if the two indexes
        // differ, the library is told a size that was not checked.
        return api.BotLibReadVariable(args.string(1), textArg(args, 2, 3).data(), textSize(args, 3));
    case GameTrap::BotLibDefine: return api.BotLibGlobalDefineAdd(args.string(1));
    case GameTrap::BotLibStartFrame: return api.BotStartFrame(args.real(1));
    case GameTrap::BotLibLoadMap: return api.BotLoadMap(args.string(1));
    case GameTrap::BotLibUpdateEntity:
        // no record: the entity leaves the world
        return api.BotUpdateEntity(args.integer(1), args.record<bot_entity_update_t>(2));
    case GameTrap::BotLibTest:
        // Both vectors may be absent, in which case the library entry gets null for them.
        api.BotLibTest(args.integer(1), args.string(2), optionalVector(args, 3), optionalVector(args, 4));
        return 0;
    case GameTrap::AasEnableRoutingArea: return api.AAS_EnableRoutingArea(args.integer(1), args.integer(2));
    case GameTrap::AasAreasTouchingBox:
        // The maximum is clamped just as areaList clamps it, so a negative argument 4 reaches the
        // library as 0 together with an empty list.
        return api.AAS_AreasTouchingBox(&vectorArg(args, 1), &vectorArg(args, 2), areaList(args, 3, 4).data(),
                                        std::max(0, args.integer(4)));
    case GameTrap::AasAreaInfo:
        return api.AAS_AreaInfo(args.integer(1), libraryRecord<aas_area_summary_t>(args, 2, AAS_AREA_SUMMARY_BYTES));
    case GameTrap::AasEntityInfo:
        api.AAS_EntityInfo(args.integer(1), libraryRecord<aas_entity_record_t>(args, 2, AAS_ENTITY_RECORD_BYTES));
        return 0;
    case GameTrap::AasPredictMovementNoHitBox:
    case GameTrap::AasMidRangeDetourGoals:
    case GameTrap::AasForecastRoute: return predictionCall(api, args);
    case GameTrap::AasWorldReady: return api.AAS_WorldReady();
    case GameTrap::AasPresenceTypeBoundingBox:
        api.AAS_PresenceTypeBoundingBox(args.integer(1), &vectorArg(args, 2), &vectorArg(args, 3));
        return 0;
    // Returning the float directly would compile but convert it: a time of 12.5 would arrive as
    // the integer 12, whose bits read as a float are almost zero. The other float answers below go
    // through floatWord for the same reason.
    case GameTrap::AasCurrentTime: return floatWord(api.AAS_CurrentTime());
    case GameTrap::AasPointAreaNum: return api.AAS_PointAreaNum(&vectorArg(args, 1));
    case GameTrap::AasTraceAreas: {
        // Argument 5 is the capacity of both output lists, the area numbers and the points. It is
        // clamped here for the points and inside areaList for the areas, so -1 asks for zero
        // entries in each.
        const std::int32_t count = std::max(0, args.integer(5));
        const std::span<std::int32_t> areas = areaList(args, 3, 5);
        const std::span<float3_t> points = args.array<float3_t>(4, count);
        return api.AAS_TraceAreas(&vectorArg(args, 1), &vectorArg(args, 2), areas.data(), points.data(),
                                  static_cast<std::int32_t>(areas.size()));
    }
    case GameTrap::AasContentsAtPoint: return api.AAS_ContentsAtPoint(&vectorArg(args, 1));
    case GameTrap::AasBspEntityAfter: return api.AAS_BspEntityAfter(args.integer(1));
    case GameTrap::AasBspEntityKeyString:
        return api.AAS_BspEntityKeyString(args.integer(1), args.string(2), textArg(args, 3, 4).data(),
                                          textSize(args, 4));
    case GameTrap::AasBspEntityKeyVector:
        return api.AAS_BspEntityKeyVector(args.integer(1), args.string(2), &vectorArg(args, 3));
    case GameTrap::AasBspEntityKeyFloat: {
        // The value goes out through argument 3, and the return word carries the library's own
        // answer. That is why the float needs no floatWord here. The integer form below works the
        // same way.
        return api.AAS_BspEntityKeyFloat(args.integer(1), args.string(2), &recordArg<float>(args, 3));
    }
    case GameTrap::AasBspEntityKeyInt: {
        return api.AAS_BspEntityKeyInt(args.integer(1), args.string(2), &recordArg<std::int32_t>(args, 3));
    }
    case GameTrap::AasAreaReachability: return api.AAS_AreaReachability(args.integer(1));
    case GameTrap::AasGoalAreaTravelTime:
        // no origin: the time from the area's own reachability starts
        return api.AAS_GoalAreaTravelTime(args.integer(1), optionalVector(args, 2), args.integer(3), args.integer(4));
    case GameTrap::AasOriginInLiquid: return api.AAS_OriginInLiquid(&vectorArg(args, 1));
    case GameTrap::BotInputSay: api.BotInput_Say(args.integer(1), args.string(2)); return 0;
    case GameTrap::BotInputSayTeam: api.BotInput_SayTeam(args.integer(1), args.string(2)); return 0;
    case GameTrap::BotInputCommand: api.BotInput_Command(args.integer(1), args.string(2)); return 0;
    case GameTrap::BotInputAddActionFlags: return api.BotInput_AddActionFlags(args.integer(1), args.integer(2));
    case GameTrap::BotInputFlagBit17: api.BotInput_FlagBit17(args.integer(1)); return 0;
    case GameTrap::BotInputFlagBit16: api.BotInput_FlagBit16(args.integer(1)); return 0;
    case GameTrap::BotInputAttack: api.BotInput_Attack(args.integer(1)); return 0;
    case GameTrap::BotInputFlagBit21: api.BotInput_FlagBit21(args.integer(1)); return 0;
    case GameTrap::BotInputFlagBit20: api.BotInput_FlagBit20(args.integer(1)); return 0;
    case GameTrap::BotInputFlagBit1: api.BotInput_FlagBit1(args.integer(1)); return 0;
    case GameTrap::BotInputFlagBit3: api.BotInput_FlagBit3(args.integer(1)); return 0;
    case GameTrap::BotInputCrouch: api.BotInput_Crouch(args.integer(1)); return 0;
    case GameTrap::BotInputMoveUp: api.BotInput_MoveUp(args.integer(1)); return 0;
    case GameTrap::BotInputFlagBit8: api.BotInput_FlagBit8(args.integer(1)); return 0;
    case GameTrap::BotInputMoveForward: api.BotInput_MoveForward(args.integer(1)); return 0;
    case GameTrap::BotInputFlagBit11: api.BotInput_FlagBit11(args.integer(1)); return 0;
    case GameTrap::BotInputFlagBit12: api.BotInput_FlagBit12(args.integer(1)); return 0;
    case GameTrap::BotInputFlagBit13: api.BotInput_FlagBit13(args.integer(1)); return 0;
    case GameTrap::BotInputSelectWeapon: api.BotInput_SelectWeapon(args.integer(1), args.integer(2)); return 0;
    case GameTrap::BotInputJump: api.BotInput_Jump(args.integer(1)); return 0;
    case GameTrap::BotInputDelayedJump: api.BotInput_DelayedJump(args.integer(1)); return 0;
    case GameTrap::BotInputMove: api.BotInput_Move(args.integer(1), &vectorArg(args, 2), args.real(3)); return 0;
    case GameTrap::BotInputView: api.BotInput_View(args.integer(1), &vectorArg(args, 2)); return 0;
    // Answered with 0 without entering the library, the same result the default gives. The
    // explicit case shows that the number is known.
    case GameTrap::BotNoOperation423: return 0;
    case GameTrap::BotInputFetch:
        api.BotInput_Fetch(args.integer(1), args.real(2), &recordArg<bot_action_input_t>(args, 3));
        return 0;
    case GameTrap::BotInputReset: api.BotInput_Reset(args.integer(1)); return 0;
    case GameTrap::BotCharLoad: return api.BotChar_Load(args.string(1), args.real(2));
    case GameTrap::BotCharRelease: api.BotChar_Release(args.integer(1)); return 0;
    case GameTrap::BotCharFloat: return floatWord(api.BotChar_Float(args.integer(1), args.integer(2)));
    case GameTrap::BotCharFloatInRange:
        return floatWord(api.BotChar_FloatInRange(args.integer(1), args.integer(2), args.real(3), args.real(4)));
    case GameTrap::BotCharInt: return api.BotChar_Int(args.integer(1), args.integer(2));
    case GameTrap::BotCharIntInRange:
        return api.BotChar_IntInRange(args.integer(1), args.integer(2), args.integer(3), args.integer(4));
    case GameTrap::BotCharString:
        api.BotChar_String(args.integer(1), args.integer(2), textArg(args, 3, 4).data(), textSize(args, 4));
        return 0;
    case GameTrap::BotChatNewState: return api.BotChat_NewState();
    case GameTrap::BotChatDropState: api.BotChat_DropState(args.integer(1)); return 0;
    case GameTrap::BotChatQueueConsoleLine:
        api.BotChat_QueueConsoleLine(args.integer(1), args.integer(2), args.string(3));
        return 0;
    case GameTrap::BotChatRemoveConsoleLine: api.BotChat_RemoveConsoleLine(args.integer(1), args.integer(2)); return 0;
    case GameTrap::BotChatPeekConsoleLine:
        // The record may be left out, and the library then gets null. When it is given, it must
        // have the full BOT_CONSOLE_LINE_BYTES.
        return api.BotChat_PeekConsoleLine(args.integer(1),
                                           optionalRecord<bot_console_line_t>(args, 2, BOT_CONSOLE_LINE_BYTES));
    case GameTrap::BotChatConsoleLineCount: return api.BotChat_ConsoleLineCount(args.integer(1));
    case GameTrap::BotChatComposeIChat:
        // The eight texts at the end are arguments 4 to 11. In the BotChatComposeRChat call below
        // there is one more integer before them, so they sit at 5 to 12; using one call's
        // numbering for the other would shift every text by one place.
        api.BotChat_ComposeIChat(args.integer(1), args.string(2), args.integer(3), args.string(4), args.string(5),
                                 args.string(6), args.string(7), args.string(8), args.string(9), args.string(10),
                                 args.string(11));
        return 0;
    case GameTrap::BotChatComposeRChat:
        return api.BotChat_ComposeRChat(args.integer(1), args.string(2), args.integer(3), args.integer(4),
                                        args.string(5), args.string(6), args.string(7), args.string(8), args.string(9),
                                        args.string(10), args.string(11), args.string(12));
    case GameTrap::BotChatMessageLength: return api.BotChat_MessageLength(args.integer(1));
    case GameTrap::BotChatSend: api.BotChat_Send(args.integer(1), args.integer(2), args.integer(3)); return 0;
    case GameTrap::BotChatFindText: return api.BotChat_FindText(args.string(1), args.string(2), args.integer(3));
    case GameTrap::BotChatMatchTemplates:
        // The match record has the same type and byte count as in BotMatchVariable below, so a
        // record filled by one call fits the other. The two sizes have to change together.
        return api.BotChat_MatchTemplates(
            args.string(1), libraryRecord<bot_chat_match_t>(args, 2, BOT_CHAT_MATCH_BYTES), args.integer(3));
    case GameTrap::BotMatchVariable:
        api.BotMatchVariable(libraryRecord<bot_chat_match_t>(args, 1, BOT_CHAT_MATCH_BYTES), args.integer(2),
                             textArg(args, 3, 4).data(), textSize(args, 4));
        return 0;
    case GameTrap::BotChatNormalizeSpaces:
        // Collapsing spaces only shortens the text.
        if (!args.isNull(1)) {
            // Only a present text gets this far. A null address is taken as nothing to do and
            // returns 0, whereas rewritableText has no such quiet answer.
            api.BotChat_NormalizeSpaces(rewritableText(args, 1));
        }
        return 0;
    case GameTrap::BotChatSubstituteSynonyms:
        // The call carries no size, so the text's own length bounds what the library may write.
        if (!args.isNull(1)) {
            api.BotChat_SubstituteSynonyms(rewritableText(args, 1), args.integer(2));
        }
        return 0;
    case GameTrap::BotChatLoadFile: return api.BotChat_LoadFile(args.integer(1), args.string(2), args.string(3));
    case GameTrap::BotChatAssignGender: api.BotChat_AssignGender(args.integer(1), args.integer(2)); return 0;
    case GameTrap::BotChatAssignName:
        api.BotChat_AssignName(args.integer(1), args.string(2), args.integer(3));
        return 0;
    case GameTrap::BotGoalClearState: api.BotGoal_ClearState(args.integer(1)); return 0;
    case GameTrap::BotGoalClearAvoidList: api.BotGoal_ClearAvoidList(args.integer(1)); return 0;
    case GameTrap::BotGoalPush: api.BotGoal_Push(args.integer(1), optionalGoal(args, 2)); return 0;
    case GameTrap::BotGoalPop: api.BotGoal_Pop(args.integer(1)); return 0;
    case GameTrap::BotGoalClearStack: api.BotGoal_ClearStack(args.integer(1)); return 0;
    case GameTrap::BotGoalLogAvoidList: api.BotGoal_LogAvoidList(args.integer(1)); return 0;
    case GameTrap::BotGoalLogStack: api.BotGoal_LogStack(args.integer(1)); return 0;
    case GameTrap::BotGoalItemName:
        api.BotGoal_ItemName(args.integer(1), textArg(args, 2, 3).data(), textSize(args, 3));
        return 0;
    case GameTrap::BotGoalTop:
        // The goal is copied out to the module here and in the next call, so the record is
        // required, unlike the goal handed in by BotGoalPush, which may be null.
        return api.BotGoal_Top(args.integer(1), libraryRecord<bot_goal_spec_t>(args, 2, BOT_GOAL_BYTES));
    case GameTrap::BotGoalBelowTop:
        return api.BotGoal_BelowTop(args.integer(1), libraryRecord<bot_goal_spec_t>(args, 2, BOT_GOAL_BYTES));
    case GameTrap::BotGoalPickLongTermItem: {
        return api.BotGoal_PickLongTermItem(args.integer(1), &vectorArg(args, 2), inventoryArg(args, 3),
                                            args.integer(4));
    }
    case GameTrap::BotGoalPickNearbyItem: {
        // The goal in argument 5 is only read, as its const type shows, yet it must be present:
        // this entry is not among those given a null goal.
        return api.BotGoal_PickNearbyItem(args.integer(1), &vectorArg(args, 2), inventoryArg(args, 3), args.integer(4),
                                          libraryRecord<const bot_goal_spec_t>(args, 5, BOT_GOAL_BYTES), args.real(6));
    }
    // Both the vector and the goal may be null when they reach the library, so neither raises a
    // null record error here.
    case GameTrap::BotGoalTouches: return api.BotGoal_Touches(optionalVector(args, 1), optionalGoal(args, 2));
    case GameTrap::BotGoalVisibleButMissing:
        return api.BotGoal_VisibleButMissing(args.integer(1), &vectorArg(args, 2), &vectorArg(args, 3),
                                             libraryRecord<const bot_goal_spec_t>(args, 4, BOT_GOAL_BYTES));
    case GameTrap::BotGoalLevelItemByName:
        return api.BotGoal_LevelItemByName(args.integer(1), args.string(2),
                                           libraryRecord<bot_goal_spec_t>(args, 3, BOT_GOAL_BYTES));
    case GameTrap::BotGoalAvoidTimeLeft: return floatWord(api.BotGoal_AvoidTimeLeft(args.integer(1), args.integer(2)));
    case GameTrap::BotGoalBuildLevelItems: api.BotGoal_BuildLevelItems(); return 0;
    case GameTrap::BotGoalTrackEntityItems: api.BotGoal_TrackEntityItems(); return 0;
    case GameTrap::BotGoalReadItemWeights: return api.BotGoal_ReadItemWeights(args.integer(1), args.string(2));
    case GameTrap::BotGoalReleaseItemWeights: api.BotGoal_ReleaseItemWeights(args.integer(1)); return 0;
    case GameTrap::BotNoOperation545: return 0;
    case GameTrap::BotGoalNewState: return api.BotGoal_NewState(args.integer(1));
    case GameTrap::BotGoalDropState: api.BotGoal_DropState(args.integer(1)); return 0;
    case GameTrap::BotMoveClearState: api.BotMove_ClearState(args.integer(1)); return 0;
    case GameTrap::BotMoveTowardsGoal:
        // no goal: the outcome reports a failure
        api.BotMove_TowardsGoal(libraryRecord<bot_move_outcome_t>(args, 1, BOT_MOVE_OUTCOME_BYTES), args.integer(2),
                                optionalGoal(args, 3), args.integer(4));
        return 0;
    case GameTrap::BotMoveAlongDirection:
        return api.BotMove_AlongDirection(args.integer(1), &vectorArg(args, 2), args.real(3), args.integer(4));
    case GameTrap::BotMoveClearAvoidReach: api.BotMove_ClearAvoidReach(args.integer(1)); return 0;
    case GameTrap::BotMoveClearLastAvoidReach: api.BotMove_ClearLastAvoidReach(args.integer(1)); return 0;
    case GameTrap::BotMoveStandingReachArea: return api.BotMove_StandingReachArea(&vectorArg(args, 1), args.integer(2));
    case GameTrap::BotMoveLookTarget:
        // The goal and the vector in argument 5 are independent: either may be null without the
        // other.
        return api.BotMove_LookTarget(args.integer(1), optionalGoal(args, 2), args.integer(3), args.real(4),
                                      optionalVector(args, 5));
    case GameTrap::BotMoveNewState: return api.BotMove_NewState();
    case GameTrap::BotMoveDropState: api.BotMove_DropState(args.integer(1)); return 0;
    case GameTrap::BotMoveSetupState:
        // The setup record is input only. The const in the template argument keeps the pointer
        // read-only on its way to the library.
        api.BotMove_SetupState(args.integer(1), libraryRecord<const bot_move_setup_t>(args, 2, BOT_MOVE_SETUP_BYTES));
        return 0;
    case GameTrap::BotWeapPickFightWeapon: {
        return api.BotWeap_PickFightWeapon(args.integer(1), inventoryArg(args, 2));
    }
    case GameTrap::BotWeapDescribe:
        api.BotWeap_Describe(args.integer(1), args.integer(2),
                             libraryRecord<bot_weaponinfo_t>(args, 3, BOT_WEAPON_DESCRIPTION_BYTES));
        return 0;
    case GameTrap::BotWeapReadWeights: return api.BotWeap_ReadWeights(args.integer(1), args.string(2));
    case GameTrap::BotWeapNewState: return api.BotWeap_NewState();
    case GameTrap::BotWeapDropState: api.BotWeap_DropState(args.integer(1)); return 0;
    case GameTrap::BotWeapClearState: api.BotWeap_ClearState(args.integer(1)); return 0;
    case GameTrap::GeneticParentsAndChildSelection: {
        // A negative count becomes 0 before the view is taken.
        const std::span<float> ranks = args.array<float>(2, std::max(0, args.integer(1)));
        // The count passed on is the size of the view, not argument 1, so if the reader returns an
        // empty view the library is told 0 entries and does not follow the pointer for a count it
        // lacks. The three results go out through arguments 3 to 5, each of which must be present.
        return api.GeneticParentsAndChildSelection(static_cast<std::int32_t>(ranks.size()), ranks.data(),
                                                   &recordArg<std::int32_t>(args, 3), &recordArg<std::int32_t>(args, 4),
                                                   &recordArg<std::int32_t>(args, 5));
    }
    case GameTrap::BotGoalCrossItemWeights:
        api.BotGoal_CrossItemWeights(args.integer(1), args.integer(2), args.integer(3));
        return 0;
    case GameTrap::BotGoalMutateItemWeights: api.BotGoal_MutateItemWeights(args.integer(1), args.real(2)); return 0;
    case GameTrap::BotGoalCampSpotAt:
        return api.BotGoal_CampSpotAt(args.integer(1), libraryRecord<bot_goal_spec_t>(args, 2, BOT_GOAL_BYTES));
    case GameTrap::BotGoalMapLocationByName:
        return api.BotGoal_MapLocationByName(args.string(1), libraryRecord<bot_goal_spec_t>(args, 2, BOT_GOAL_BYTES));
    case GameTrap::BotChatIChatLineCount: return api.BotChat_IChatLineCount(args.integer(1), args.string(2));
    case GameTrap::BotChatTakeMessage:
        api.BotChat_TakeMessage(args.integer(1), textArg(args, 2, 3).data(), textSize(args, 3));
        return 0;
    case GameTrap::BotGoalUnAvoid: api.BotGoal_UnAvoid(args.integer(1), args.integer(2)); return 0;
    case GameTrap::BotMoveForecastVisiblePos:
        // The two vectors and the goal may each be null here; only the integers are always
        // meaningful.
        return api.BotMove_ForecastVisiblePos(optionalVector(args, 1), args.integer(2), optionalGoal(args, 3),
                                              args.integer(4), optionalVector(args, 5));
    case GameTrap::BotGoalAvoidFor: api.BotGoal_AvoidFor(args.integer(1), args.integer(2), args.real(3)); return 0;
    case GameTrap::BotMovePushAvoidSpot:
        api.BotMove_PushAvoidSpot(args.integer(1), &vectorArg(args, 2), args.real(3), args.integer(4));
        return 0;
    // no point: the number of reachability areas
    case GameTrap::AasReachAreaIndexAtPoint: return api.AAS_ReachAreaIndexAtPoint(optionalVector(args, 1));
    case GameTrap::BotLibSourceLoad: return api.BotLibSourceLoad(args.string(1));
    case GameTrap::BotLibSourceFree: return api.BotLibSourceFree(args.integer(1));
    case GameTrap::BotLibSourceReadToken:
        return api.BotLibSourceReadToken(args.integer(1), &recordArg<botlib_script_token_t>(args, 2));
    case GameTrap::BotLibSourceFileLine:
        // The call has no argument for the name's size, so the module's array must provide the
        // whole BOT_SOURCE_NAME_BYTES. Going through libraryRecord, it must also start on a word
        // boundary, although it holds characters.
        return api.BotLibSourceFileLine(args.integer(1), libraryRecord<char>(args, 2, BOT_SOURCE_NAME_BYTES),
                                        &recordArg<std::int32_t>(args, 3));
    default: break;
    }
    // A number with no case is answered with 0, the same word the module gets when there is no
    // library at all.
    return 0;
}
} // namespace

// Entry point for the game module's bot calls. The whole dispatch is handed to SV_RunInBotLibrary,
// so the argument checks, and any drop error they raise, happen inside it as well as the library's
// own work. The lambda captures nothing and gets the arguments as its parameter.
std::intptr_t SV_BotLibraryTrap(const vmArgs_t& args) {
    return SV_RunInBotLibrary(
        [](const vmArgs_t& call) -> std::intptr_t {
            const GameTrap number = static_cast<GameTrap>(call.number());
            // This list must match the cases of controlCall. A number added only there would go to
            // libraryCall and return 0, and one added only here would return -1. These calls are
            // taken out before the library table is asked for, so setup still runs while that
            // table is null.
            if (number == GameTrap::BotLibSetup || number == GameTrap::BotLibShutdown ||
                number == GameTrap::BotGetSnapshotEntity || number == GameTrap::BotGetServerCommand ||
                number == GameTrap::BotUserCommand) {
                return controlCall(call);
            }
            // Asked for on every call and not kept, so a setup or shutdown between two calls is
            // seen by the next one.
            const botlib_api_t* api = SV_BotLibrary();
            // Without a library the call returns 0 before any argument is read, so a bad record
            // raises no error in that state. For the calls that answer with a float, the word 0
            // reads back as 0.0f.
            return api == nullptr ? 0 : libraryCall(*api, call);
        },
        args);
}
