// The bot library's one public header: the services the server lends it, the table of 138 functions it hands
// back, and the records that cross between them. The server (and through it the game modules) reaches the
// library only through BotLibAttach and the returned table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/common/mathlib.h"
#include "core/files/files.h"

// This number goes up whenever a slot, a signature or a record layout changes. BotLibAttach
// compares it for equality, so a host built against another table gets null instead of calling
// through shifted slots.
inline constexpr std::int32_t BOTLIB_API_VERSION = 2;

// Print kinds of SV_BotPrint. The library uses 1 to 4 only; 5 is a drop error on the server.
enum botPrintKind_t : std::int32_t {
    BLPRINT_MESSAGE = 1,
    BLPRINT_WARNING = 2,
    BLPRINT_ERROR = 3,
    BLPRINT_FATAL = 4,
    BLPRINT_EXIT = 5,
};

// Results of the library's entries; 0 is success. No entry returns 10.
enum botlibError_t : std::int32_t {
    BOTERR_NONE = 0,
    BOTERR_LIBRARYNOTSETUP = 1,
    BOTERR_INVALIDENTITYNUMBER = 2,
    BOTERR_AASNOTLOADED = 3,
    BOTERR_AASFILEOPEN = 4,
    BOTERR_AASNOTAAS = 5,
    BOTERR_AASVERSION = 6,
    BOTERR_AASLUMP = 7,
    BOTERR_CHATLOAD = 8,
    BOTERR_ITEMWEIGHTS = 9,
    // The written-out value keeps the hole at 10. Left to count up from BOTERR_ITEMWEIGHTS this
    // would become 10 and BOTERR_NOWEAPONCONFIG 11, and callers comparing numbers would read the
    // wrong error.
    BOTERR_WEAPONWEIGHTS = 11,
    BOTERR_NOWEAPONCONFIG = 12,
};

// The trace record that services 1 and 2 fill (little-endian, 84 bytes; the gaps are not written).
struct bot_world_trace_t {
    std::int32_t allsolid;
    std::int32_t startsolid;
    float fraction;
    float3_t endpos;
    float3_t planeNormal;
    float planeDist;
    std::uint8_t planeType;
    std::uint8_t planeSignbits;
    std::uint8_t unused42[2];
    float exp_dist;       // always 0
    std::int32_t sidenum; // always 0
    std::uint8_t unused52[16];
    std::int32_t unused68;
    std::int32_t surfaceFlags;
    // A hit cannot be classified from this field, since 0 is all it holds. The contents of a point
    // are asked for separately through slot 3.
    std::int32_t contents; // always 0
    // Both special values are nonzero, so a plain truth test does not separate a hit from a miss.
    // Compare with 1023 for nothing hit and with 1022 for the world before using the number as an
    // entity index.
    std::int32_t ent;      // 1022 world, 1023 nothing
};
// The size alone would miss two fields of equal width changing places, so the offset checks below
// pin the fields on either side of the vectors and the gaps.
static_assert(sizeof(bot_world_trace_t) == 84);
// Two 4-byte integers put fraction at 8. Then 4 bytes of fraction and two 12-byte vectors give 8 +
// 4 + 24 = 36 for planeDist, which also proves that float3_t has no padding.
static_assert(offsetof(bot_world_trace_t, fraction) == 8 && offsetof(bot_world_trace_t, planeDist) == 36);
// From planeType at 40, two single bytes and the 2-byte gap reach 44, exp_dist and sidenum reach
// 52, and the 16-byte and 4-byte gaps reach 72. Dropping a gap because nothing reads it would
// break this sum.
static_assert(offsetof(bot_world_trace_t, planeType) == 40 && offsetof(bot_world_trace_t, surfaceFlags) == 72);
static_assert(offsetof(bot_world_trace_t, ent) == 80);

// Solid kinds of an entity update.
enum botEntitySolid_t : std::int32_t {
    BOTSOLID_BBOX = 2,
    BOTSOLID_BSP = 3,
};

// One entity's state, handed to BotUpdateEntity every frame (112 bytes).
struct bot_entity_update_t {
    std::int32_t type;
    std::int32_t flags;
    float3_t origin;
    float3_t angles;
    float3_t old_origin;
    float3_t mins;
    float3_t maxs;
    std::int32_t groundent;
    std::int32_t solid; // botEntitySolid_t
    std::int32_t modelindex;
    // The array starts at byte 80, so the weapon in extra[5] sits at 80 + 5 * 4 = 100. Reordering
    // the elements passes the size check below yet makes the library read another value as the
    // weapon.
    std::int32_t extra[8]; // copied; extra[5] is the weapon
};
// Nineteen 4-byte values up to modelindex, vectors counted as three each, end at byte 80 with
// modelindex itself; the eight extras add 32 and give 112.
static_assert(sizeof(bot_entity_update_t) == 112);
static_assert(offsetof(bot_entity_update_t, groundent) == 68 && offsetof(bot_entity_update_t, modelindex) == 76);

// A finished script token as the modules receive it (1040 bytes).
struct botlib_script_token_t {
    std::int32_t type;
    std::int32_t subtype;
    std::int32_t intvalue;
    float floatvalue;
    char text[1024];
};
static_assert(sizeof(botlib_script_token_t) == 1040 && offsetof(botlib_script_token_t, text) == 16);

// A client's elementary actions of one frame (40 bytes).
struct bot_action_input_t {
    float thinktime;
    float3_t dir;
    // The range is symmetric, so a negative value such as -400 is legal and must not be taken for
    // an error. The float type does not enforce the limits.
    float speed; // -400..400
    float3_t viewangles;
    std::int32_t actionflags;
    std::int32_t weapon;
};
static_assert(sizeof(bot_action_input_t) == 40 && offsetof(bot_action_input_t, actionflags) == 32);

// Records owned by parts of the library that take pointers to them; their layouts live with their code.
struct aas_entity_record_t;
struct aas_area_summary_t;
struct aas_route_forecast_t;
struct aas_detour_goal_t;
struct aas_motion_forecast_t;
struct bot_goal_spec_t;
struct bot_console_line_t;
struct bot_chat_match_t;
struct bot_move_outcome_t;
struct bot_move_setup_t;
struct bot_weaponinfo_t;

// Bytes of each of those records as a module hands it over. The glue checks a module's record at this size, and
// each record's own header asserts its layout against it, so the two cannot drift apart.
inline constexpr std::int32_t BOT_GOAL_BYTES = 56;
inline constexpr std::int32_t AAS_AREA_SUMMARY_BYTES = 52;
inline constexpr std::int32_t AAS_ENTITY_RECORD_BYTES = 140;
inline constexpr std::int32_t AAS_MOTION_FORECAST_BYTES = 84;
inline constexpr std::int32_t AAS_ROUTE_FORECAST_BYTES = 36;
inline constexpr std::int32_t AAS_DETOUR_GOAL_BYTES = 24;
inline constexpr std::int32_t BOT_CONSOLE_LINE_BYTES = 268;
inline constexpr std::int32_t BOT_CHAT_MATCH_BYTES = 328;
inline constexpr std::int32_t BOT_MOVE_OUTCOME_BYTES = 52;
inline constexpr std::int32_t BOT_MOVE_SETUP_BYTES = 68;
// The weapon description a module hands over; the library writes nothing into it.
inline constexpr std::int32_t BOT_WEAPON_DESCRIPTION_BYTES = 552;

// The server's services, in slot order. The library calls slots 0-3, 5-17, 19, 22 and 23.
struct botlibServices_t {
    // The arguments after format are variadic, so the compiler does not convert them to the type
    // the format expects. Text that may hold a percent sign belongs in an argument, not in format.
    void (*SV_BotPrint)(std::int32_t kind, const char* format, ...);                           // 0
    // The outcome comes back only in the trace record, as the return type is void. This slot and
    // the next have the same function type, so assigning them the wrong way round compiles; the
    // sixth argument differs in meaning, passent here and entnum there.
    void (*SV_BotTrace)(bot_world_trace_t* trace, const float3_t* start, const float3_t* mins, // 1
                        const float3_t* maxs, const float3_t* end, std::int32_t passent, std::int32_t mask);
    void (*SV_BotEntityTrace)(bot_world_trace_t* trace, const float3_t* start, const float3_t* mins, // 2
                              const float3_t* maxs, const float3_t* end, std::int32_t entnum, std::int32_t mask);
    std::int32_t (*SV_BotPointContents)(const float3_t* point);                                           // 3
    std::int32_t (*SV_BotInPVS)(const float3_t* a, const float3_t* b);                                    // 4
    const char* (*SV_BotEntityString)();                                                                  // 5
    void (*SV_BotModelBounds)(std::int32_t model, const float3_t* angles, float3_t* mins, float3_t* maxs, // 6
                              float3_t* origin);
    void (*SV_BotRunClientCommand)(std::int32_t client, const char* text);                      // 7
    // The size is a signed 32-bit number, so a size computed as size_t must be known to fit before
    // it is narrowed.
    void* (*SV_BotZoneAlloc)(std::int32_t size);                                                // 8
    void (*SV_BotZoneFree)(void* block);                                                        // 9
    std::int32_t (*SV_BotMemoryLeft)();                                                         // 10
    // No slot gives hunk memory back, unlike the zone pair 8 and 9, so this suits only blocks that
    // may stay until the server clears the hunk itself.
    void* (*SV_Bot_HunkAlloc)(std::int32_t size);                                               // 11
    std::int32_t (*FSH_FOpenFile)(const char* name, fshandle_t* handle, fileopenmode_t mode);   // 12
    std::int32_t (*FS_ReadStreamed)(void* buffer, std::int32_t length, fshandle_t handle);      // 13
    std::int32_t (*FS_Write)(const void* buffer, std::int32_t length, fshandle_t handle);       // 14
    // Nothing is returned, so a write that fails as late as the close goes unreported here. Slot
    // 23 exists for files where that matters.
    void (*FS_CloseHandle)(fshandle_t handle);                                                  // 15
    std::int32_t (*FS_Seek)(fshandle_t handle, std::int32_t offset, seekorigin_t origin);       // 16
    // The index returned here names the line for slot 19. The library does not call slot 18, so a
    // line it has obtained is better moved again than replaced by a new one each frame.
    std::int32_t (*SV_BotNewDebugLine)();                                                       // 17
    void (*SV_BotDeleteDebugLine)(std::int32_t index);                                          // 18
    void (*SV_BotShowDebugLine)(std::int32_t index, const float3_t* start, const float3_t* end, // 19
                                std::int32_t colour);
    std::int32_t (*SV_BotNewDebugPolygon)(std::int32_t colour, std::int32_t count, const float3_t* points); // 20
    void (*SV_BotRemoveDebugPolygon)(std::int32_t index);                                                   // 21
    // A file written aside that replaces the older one only when it closes complete; without these two the
    // library writes its files in place through slot 12.
    fshandle_t (*FS_FOpenFileReplace)(const char* name); // 22
    // Only this result shows that the write succeeded, because earlier writes may still be
    // buffered. On false the older file is still the one in place, so the caller must not report
    // the new one as saved.
    bool (*FS_CloseWrittenFile)(fshandle_t handle);      // 23: true when every byte reached the file
};
// This catches an added or dropped slot, for example 192 bytes on a 64-bit build, but not two
// slots that changed places.
static_assert(sizeof(botlibServices_t) == 24 * sizeof(void*));

// The library's functions, in slot order: AAS 0-21, elementary actions 22-47, AI 48-122, control 123-137.
struct botlib_api_t {
    using i32 = std::int32_t;

    // AAS queries
    void (*AAS_EntityInfo)(i32 entnum, aas_entity_record_t* info);                                  // 0
    i32 (*AAS_WorldReady)();                                                                        // 1
    void (*AAS_PresenceTypeBoundingBox)(i32 presencetype, float3_t* mins, float3_t* maxs);          // 2
    float (*AAS_CurrentTime)();                                                                     // 3
    i32 (*AAS_PointAreaNum)(const float3_t* point);                                                 // 4
    i32 (*AAS_ReachAreaIndexAtPoint)(const float3_t* point);                                        // 5
    // One maxareas bounds two parallel arrays. With 10, areas needs room for 10 integers and
    // points for 10 vectors, 40 and 120 bytes.
    i32 (*AAS_TraceAreas)(const float3_t* start, const float3_t* end, i32* areas, float3_t* points, // 6
                          i32 maxareas);
    // The limit counts elements, not bytes; passing sizeof of an integer array would claim four
    // times its room.
    i32 (*AAS_AreasTouchingBox)(const float3_t* mins, const float3_t* maxs, i32* areas, i32 maxareas);    // 7
    i32 (*AAS_AreaInfo)(i32 areanum, aas_area_summary_t* info);                                           // 8
    i32 (*AAS_ContentsAtPoint)(const float3_t* point);                                                    // 9
    i32 (*AAS_BspEntityAfter)(i32 ent);                                                                   // 10
    i32 (*AAS_BspEntityKeyString)(i32 ent, const char* key, char* value, i32 size);                       // 11
    // The value goes out through the pointer and the i32 result travels apart from it, so a key
    // that holds zero need not look like a key that is absent. Slots 13 and 14 share this form.
    i32 (*AAS_BspEntityKeyVector)(i32 ent, const char* key, float3_t* v);                                 // 12
    i32 (*AAS_BspEntityKeyFloat)(i32 ent, const char* key, float* value);                                 // 13
    i32 (*AAS_BspEntityKeyInt)(i32 ent, const char* key, i32* value);                                     // 14
    i32 (*AAS_AreaReachability)(i32 areanum);                                                             // 15
    i32 (*AAS_GoalAreaTravelTime)(i32 areanum, const float3_t* origin, i32 goalareanum, i32 travelflags); // 16
    i32 (*AAS_EnableRoutingArea)(i32 areanum, i32 enable);                                                // 17
    // There is no array argument, so maxareas limits the forecast and not a buffer as in slots 6
    // and 7. Eight integers follow origin in a row, and swapping two of them, such as maxareas and
    // maxtime, compiles silently.
    i32 (*AAS_ForecastRoute)(aas_route_forecast_t* route, i32 areanum, const float3_t* origin,            // 18
                             i32 goalareanum, i32 travelflags, i32 maxareas, i32 maxtime, i32 stopevent,
                             i32 stopcontents, i32 stoptfl, i32 stopareanum);
    // The goals pointer refers to an array of maxgoals records of AAS_DETOUR_GOAL_BYTES each, so 4
    // goals need 96 bytes.
    i32 (*AAS_MidRangeDetourGoals)(const float3_t* origin, i32 areanum, const float3_t* goalorigin, // 19
                                   i32 goalareanum, i32 travelflags, aas_detour_goal_t* goals, i32 maxgoals,
                                   i32 detourflags);
    i32 (*AAS_OriginInLiquid)(const float3_t* origin);                                                  // 20
    i32 (*AAS_PredictMovementNoHitBox)(aas_motion_forecast_t* move, i32 entnum, const float3_t* origin, // 21
                                       i32 presencetype, i32 onground, const float3_t* velocity,
                                       const float3_t* cmdmove, i32 cmdframes, i32 maxframes, float frametime,
                                       i32 stopevent, i32 stopareanum, i32 visualize);
    // Elementary actions
    void (*BotInput_Command)(i32 client, const char* command);                      // 22
    void (*BotInput_Say)(i32 client, const char* text);                             // 23
    void (*BotInput_SayTeam)(i32 client, const char* text);                         // 24
    i32 (*BotInput_AddActionFlags)(i32 client, i32 bits);                           // 25
    void (*BotInput_FlagBit17)(i32 client);                                         // 26
    void (*BotInput_FlagBit16)(i32 client);                                         // 27
    void (*BotInput_Attack)(i32 client);                                            // 28
    void (*BotInput_FlagBit1)(i32 client);                                          // 29
    void (*BotInput_FlagBit3)(i32 client);                                          // 30
    void (*BotInput_MoveUp)(i32 client);                                            // 31
    void (*BotInput_FlagBit8)(i32 client);                                          // 32
    void (*BotInput_MoveForward)(i32 client);                                       // 33
    void (*BotInput_FlagBit11)(i32 client);                                         // 34
    void (*BotInput_FlagBit12)(i32 client);                                         // 35
    void (*BotInput_FlagBit13)(i32 client);                                         // 36
    void (*BotInput_Crouch)(i32 client);                                            // 37
    void (*BotInput_FlagBit21)(i32 client);                                         // 38
    void (*BotInput_FlagBit20)(i32 client);                                         // 39
    void (*BotInput_SelectWeapon)(i32 client, i32 weapon);                          // 40
    void (*BotInput_Jump)(i32 client);                                              // 41
    void (*BotInput_DelayedJump)(i32 client);                                       // 42
    void (*BotInput_Move)(i32 client, const float3_t* dir, float speed);            // 43
    void (*BotInput_View)(i32 client, const float3_t* viewangles);                  // 44
    // This placeholder keeps BotInput_Fetch at 46 and everything behind it in position.
    // NullOperation100 does the same for the slots from 101 on.
    void (*NullOperation45)();                                                      // 45
    void (*BotInput_Fetch)(i32 client, float thinktime, bot_action_input_t* input); // 46
    void (*BotInput_Reset)(i32 client);                                             // 47
    // AI services
    i32 (*BotChar_Load)(const char* file, float skill);                                           // 48
    void (*BotChar_Release)(i32 character);                                                       // 49
    float (*BotChar_Float)(i32 character, i32 index);                                             // 50
    float (*BotChar_FloatInRange)(i32 character, i32 index, float min, float max);                // 51
    i32 (*BotChar_Int)(i32 character, i32 index);                                                 // 52
    i32 (*BotChar_IntInRange)(i32 character, i32 index, i32 min, i32 max);                        // 53
    // With a void return the caller is not told whether the text fitted into size bytes. The same
    // holds for the other slots that fill a buffer and return nothing, such as 66, 69 and 83.
    void (*BotChar_String)(i32 character, i32 index, char* buffer, i32 size);                     // 54
    i32 (*BotChat_NewState)();                                                                    // 55
    void (*BotChat_DropState)(i32 chatstate);                                                     // 56
    void (*BotChat_QueueConsoleLine)(i32 chatstate, i32 type, const char* message);               // 57
    void (*BotChat_RemoveConsoleLine)(i32 chatstate, i32 handle);                                 // 58
    i32 (*BotChat_PeekConsoleLine)(i32 chatstate, bot_console_line_t* line);                      // 59
    i32 (*BotChat_ConsoleLineCount)(i32 chatstate);                                               // 60
    // There is no count of variables, so each call passes all eight. BotChat_ComposeRChat takes
    // the same eight but has a second context before them and returns a result.
    void (*BotChat_ComposeIChat)(i32 chatstate, const char* type, i32 mcontext, const char* var0, // 61
                                 const char* var1, const char* var2, const char* var3, const char* var4,
                                 const char* var5, const char* var6, const char* var7);
    i32 (*BotChat_IChatLineCount)(i32 chatstate, const char* type);                             // 62
    i32 (*BotChat_ComposeRChat)(i32 chatstate, const char* message, i32 mcontext, i32 vcontext, // 63
                                const char* var0, const char* var1, const char* var2, const char* var3,
                                const char* var4, const char* var5, const char* var6, const char* var7);
    i32 (*BotChat_MessageLength)(i32 chatstate);                                                 // 64
    void (*BotChat_Send)(i32 chatstate, i32 sendto, i32 client);                                 // 65
    void (*BotChat_TakeMessage)(i32 chatstate, char* buffer, i32 size);                          // 66
    i32 (*BotChat_FindText)(const char* str1, const char* str2, i32 casesensitive);              // 67
    // The match record filled here is what BotMatchVariable takes its variables from, so it has to
    // stay alive and unchanged between the two calls.
    i32 (*BotChat_MatchTemplates)(const char* str, bot_chat_match_t* match, i32 context);        // 68
    void (*BotMatchVariable)(bot_chat_match_t* match, i32 variable, char* buffer, i32 size);     // 69
    // The string is edited in place, so it must be a writable, terminated buffer; a string literal
    // will not do. The next slot works the same way.
    void (*BotChat_NormalizeSpaces)(char* string);                                               // 70
    void (*BotChat_SubstituteSynonyms)(char* string, i32 context);                               // 71
    i32 (*BotChat_LoadFile)(i32 chatstate, const char* chatfile, const char* chatname);          // 72
    void (*BotChat_AssignGender)(i32 chatstate, i32 gender);                                     // 73
    void (*BotChat_AssignName)(i32 chatstate, const char* name, i32 client);                     // 74
    void (*BotGoal_ClearState)(i32 goalstate);                                                   // 75
    void (*BotGoal_ClearAvoidList)(i32 goalstate);                                               // 76
    void (*BotGoal_UnAvoid)(i32 goalstate, i32 number);                                          // 77
    void (*BotGoal_Push)(i32 goalstate, const bot_goal_spec_t* goal);                            // 78
    void (*BotGoal_Pop)(i32 goalstate);                                                          // 79
    void (*BotGoal_ClearStack)(i32 goalstate);                                                   // 80
    void (*BotGoal_LogAvoidList)(i32 goalstate);                                                 // 81
    void (*BotGoal_LogStack)(i32 goalstate);                                                     // 82
    void (*BotGoal_ItemName)(i32 number, char* name, i32 size);                                  // 83
    // Check the result before reading the goal. A stack of one goal has a top but nothing for
    // BotGoal_BelowTop to deliver.
    i32 (*BotGoal_Top)(i32 goalstate, bot_goal_spec_t* goal);                                    // 84
    i32 (*BotGoal_BelowTop)(i32 goalstate, bot_goal_spec_t* goal);                               // 85
    // The inventory comes without a length, so its size has to be agreed between the module and
    // the library; slots 87 and 116 take it the same way.
    i32 (*BotGoal_PickLongTermItem)(i32 goalstate, const float3_t* origin, const i32* inventory, // 86
                                    i32 travelflags);
    i32 (*BotGoal_PickNearbyItem)(i32 goalstate, const float3_t* origin, const i32* inventory, // 87
                                  i32 travelflags, const bot_goal_spec_t* ltg, float maxtime);
    i32 (*BotGoal_Touches)(const float3_t* origin, const bot_goal_spec_t* goal);                  // 88
    i32 (*BotGoal_VisibleButMissing)(i32 viewer, const float3_t* eye, const float3_t* viewangles, // 89
                                     const bot_goal_spec_t* goal);
    i32 (*BotGoal_LevelItemByName)(i32 number, const char* name, bot_goal_spec_t* goal);             // 90
    i32 (*BotGoal_CampSpotAt)(i32 num, bot_goal_spec_t* goal);                                       // 91
    i32 (*BotGoal_MapLocationByName)(const char* name, bot_goal_spec_t* goal);                       // 92
    float (*BotGoal_AvoidTimeLeft)(i32 goalstate, i32 number);                                       // 93
    void (*BotGoal_AvoidFor)(i32 goalstate, i32 number, float avoidtime);                            // 94
    void (*BotGoal_BuildLevelItems)();                                                               // 95
    void (*BotGoal_TrackEntityItems)();                                                              // 96
    i32 (*BotGoal_ReadItemWeights)(i32 goalstate, const char* filename);                             // 97
    void (*BotGoal_ReleaseItemWeights)(i32 goalstate);                                               // 98
    // All three handles must name existing goal states, the child included, as no new handle is
    // returned. The order of parents and child is the same as in slot 122.
    void (*BotGoal_CrossItemWeights)(i32 parent1, i32 parent2, i32 child);                           // 99
    void (*NullOperation100)();                                                                      // 100
    void (*BotGoal_MutateItemWeights)(i32 goalstate, float range);                                   // 101
    // This is the only one of the four state makers that takes a client; slots 55, 112 and 119
    // take nothing. Each has its own drop slot, and handles are not interchangeable between the
    // kinds.
    i32 (*BotGoal_NewState)(i32 client);                                                             // 102
    void (*BotGoal_DropState)(i32 goalstate);                                                        // 103
    void (*BotMove_ClearState)(i32 movestate);                                                       // 104
    void (*BotMove_TowardsGoal)(bot_move_outcome_t* out, i32 movestate, const bot_goal_spec_t* goal, // 105
                                i32 travelflags);
    i32 (*BotMove_AlongDirection)(i32 movestate, const float3_t* dir, float speed, i32 type);               // 106
    void (*BotMove_ClearAvoidReach)(i32 movestate);                                                         // 107
    void (*BotMove_ClearLastAvoidReach)(i32 movestate);                                                     // 108
    i32 (*BotMove_StandingReachArea)(const float3_t* origin, i32 testground);                               // 109
    i32 (*BotMove_LookTarget)(i32 movestate, const bot_goal_spec_t* goal, i32 travelflags, float lookahead, // 110
                              float3_t* target);
    i32 (*BotMove_ForecastVisiblePos)(const float3_t* origin, i32 areanum, const bot_goal_spec_t* goal, // 111
                                      i32 travelflags, float3_t* target);
    i32 (*BotMove_NewState)();                                                                    // 112
    void (*BotMove_DropState)(i32 movestate);                                                     // 113
    void (*BotMove_SetupState)(i32 movestate, const bot_move_setup_t* setup);                     // 114
    void (*BotMove_PushAvoidSpot)(i32 movestate, const float3_t* origin, float radius, i32 type); // 115
    i32 (*BotWeap_PickFightWeapon)(i32 weaponstate, const i32* inventory);                        // 116
    void (*BotWeap_Describe)(i32 weaponstate, i32 weapon, bot_weaponinfo_t* info);                // 117
    i32 (*BotWeap_ReadWeights)(i32 weaponstate, const char* filename);                            // 118
    i32 (*BotWeap_NewState)();                                                                    // 119
    void (*BotWeap_DropState)(i32 weaponstate);                                                   // 120
    void (*BotWeap_ClearState)(i32 weaponstate);                                                  // 121
    // The choices are delivered through the three pointers and refer to entries of ranks, so the
    // caller has to map them to its goal states before calling BotGoal_CrossItemWeights.
    i32 (*GeneticParentsAndChildSelection)(i32 numranks, const float* ranks, i32* parent1,        // 122
                                           i32* parent2, i32* child);
    // Library control
    i32 (*BotLibStartUp)();                                                               // 123
    i32 (*BotLibShutdown)();                                                              // 124
    // Values cross as text in both directions, so a number such as 0.5 is set as its characters
    // and has to be parsed again after BotLibReadVariable.
    i32 (*BotLibSetVariable)(const char* name, const char* value);                        // 125
    i32 (*BotLibReadVariable)(const char* name, char* buffer, i32 size);                  // 126
    i32 (*BotLibGlobalDefineAdd)(const char* text);                                       // 127
    // The result is the source handle for slots 129 to 131, and it has to be given back through
    // BotLibSourceFree once the last token is read.
    i32 (*BotLibSourceLoad)(const char* filename);                                        // 128
    i32 (*BotLibSourceFree)(i32 handle);                                                  // 129
    i32 (*BotLibSourceReadToken)(i32 handle, botlib_script_token_t* token);               // 130
    i32 (*BotLibSourceFileLine)(i32 handle, char* filename, i32* line);                   // 131
    i32 (*BotLibGlobalDefinesLoad)(const char* filename);                                 // 132
    i32 (*BotLibGlobalDefinesClear)();                                                    // 133
    i32 (*BotStartFrame)(float time);                                                     // 134
    i32 (*BotLoadMap)(const char* mapname);                                               // 135
    i32 (*BotUpdateEntity)(i32 ent, const bot_entity_update_t* state);                    // 136
    i32 (*BotLibTest)(i32 flags, const char* text, const float3_t* a, const float3_t* b); // 137
};
// The total alone would accept a slot removed from one group and another added to a later one,
// since the count stays 138. The checks below pin where each group starts to catch that.
static_assert(sizeof(botlib_api_t) == 138 * sizeof(void*));
static_assert(offsetof(botlib_api_t, BotInput_Command) == 22 * sizeof(void*));
// The 22 query slots and 26 elementary actions make 48. A swap inside a group still passes, so the
// slot numbers beside the members must be kept right by hand.
static_assert(offsetof(botlib_api_t, BotChar_Load) == 48 * sizeof(void*));
static_assert(offsetof(botlib_api_t, BotLibStartUp) == 123 * sizeof(void*));
// Control starts at 123 and has 15 slots, so the last is 137; a new entry added at the end means
// changing the size check and this one.
static_assert(offsetof(botlib_api_t, BotLibTest) == 137 * sizeof(void*));

// Copies the services (always) and returns the one function table, or null when version is not 2.
botlib_api_t* BotLibAttach(std::int32_t version, const botlibServices_t* services);
