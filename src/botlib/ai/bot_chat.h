// Bot chat: per bot a chat state with a name, a gender, the initial chats of a chat file grouped by chat type,
// and one pending message composed from a template and then sent as a client command or taken as text.
// The library holds no match templates, synonyms, random strings, replies or console lines, so the operations
// that would consult them find nothing and change nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "botlib/botlib.h"

// Chat state handles 1..MAX_CHATSTATES; 0 is none. Chats the cache holds at most.
inline constexpr std::int32_t MAX_CHATSTATES = 64;
inline constexpr std::int32_t MAX_CHATFILES = 64;
// Pending messages and templates hold at most MAX_MESSAGE_SIZE - 1 characters.
inline constexpr std::int32_t MAX_MESSAGE_SIZE = 256;
inline constexpr std::int32_t MAX_MATCHVARIABLES = 8;
// The byte that opens and closes an escape inside a template: 'v' and a number for a variable, 'r' and a name
// for a random string.
inline constexpr char CHAT_ESCAPE = '\x01';

enum botChatGender_t : std::int32_t {
    CHAT_GENDERLESS = 0,
    CHAT_GENDERFEMALE = 1,
    CHAT_GENDERMALE = 2,
};

enum botChatSendMode_t : std::int32_t {
    CHAT_ALL = 0,
    CHAT_TEAM = 1,
    CHAT_TELL = 2,
};

// A variable of a match: the part of the text from offset with length characters; a negative offset is unset.
struct bot_matchvariable_t {
    std::int8_t offset;
    std::int32_t length;
};

// The record of a matched text (328 bytes, exchanged with the game module).
struct bot_chat_match_t {
    char string[MAX_MESSAGE_SIZE];
    std::int32_t type;
    std::int32_t subtype;
    bot_matchvariable_t variables[MAX_MATCHVARIABLES];
};
static_assert(sizeof(bot_matchvariable_t) == 8);
static_assert(sizeof(bot_chat_match_t) == BOT_CHAT_MATCH_BYTES);
static_assert(offsetof(bot_chat_match_t, type) == 256 && offsetof(bot_chat_match_t, variables) == 264);

// A console line as the game module reads it (268 bytes); the library never stores one.
struct bot_console_line_t {
    std::int32_t handle;
    float time;
    std::int32_t type;
    char message[MAX_MESSAGE_SIZE];
};
static_assert(sizeof(bot_console_line_t) == BOT_CONSOLE_LINE_BYTES && offsetof(bot_console_line_t, message) == 12);

// Slots 55-74 (see the table of functions): states, console lines, composing, sending, texts, files, names.
std::int32_t BotChat_NewState();
void BotChat_DropState(std::int32_t chatstate);
void BotChat_QueueConsoleLine(std::int32_t chatstate, std::int32_t type, const char* message);
void BotChat_RemoveConsoleLine(std::int32_t chatstate, std::int32_t handle);
std::int32_t BotChat_PeekConsoleLine(std::int32_t chatstate, bot_console_line_t* line);
std::int32_t BotChat_ConsoleLineCount(std::int32_t chatstate);
// Composes the pending message from a message of the type, filling variables from the eight texts (null ones
// are absent).
void BotChat_ComposeIChat(std::int32_t chatstate, const char* type, std::int32_t mcontext, const char* var0,
                          const char* var1, const char* var2, const char* var3, const char* var4, const char* var5,
                          const char* var6, const char* var7);
std::int32_t BotChat_IChatLineCount(std::int32_t chatstate, const char* type);
std::int32_t BotChat_ComposeRChat(std::int32_t chatstate, const char* message, std::int32_t mcontext,
                                  std::int32_t vcontext, const char* var0, const char* var1, const char* var2,
                                  const char* var3, const char* var4, const char* var5, const char* var6,
                                  const char* var7);
std::int32_t BotChat_MessageLength(std::int32_t chatstate);
// Sends the pending message for the state's client as "say", "say_team" or "tell <addressee>" (botChatSendMode_t).
void BotChat_Send(std::int32_t chatstate, std::int32_t addressee, std::int32_t mode);
// Moves the pending message into the buffer (at most size - 1 characters and a terminator).
void BotChat_TakeMessage(std::int32_t chatstate, char* buffer, std::int32_t size);
std::int32_t BotChat_LoadFile(std::int32_t chatstate, const char* chatfile, const char* chatname);
void BotChat_AssignGender(std::int32_t chatstate, std::int32_t gender);
void BotChat_AssignName(std::int32_t chatstate, const char* name, std::int32_t client);
// Frees every chat state and every cached chat.
void BotChat_Shutdown();

// Text operations that need no state.
// The first position of the pattern in the text, -1 when absent or either is null; an empty pattern gives 0.
std::int32_t BotChat_FindText(const char* text, const char* pattern, std::int32_t casesensitive);
// Copies the text into the match (at most 255 characters, trailing line feeds removed); matches nothing, 0.
std::int32_t BotChat_MatchTemplates(const char* text, bot_chat_match_t* match, std::int32_t context);
// Copies a variable of the match, clamped to the match's text, into the buffer; unset ones give "".
void BotMatchVariable(bot_chat_match_t* match, std::int32_t variable, char* buffer, std::int32_t size);
// Turns every run of characters other than letters, digits and ( ) ? : ' / , . [ ] - _ + = into one blank, and
// removes such runs at both ends.
void BotChat_NormalizeSpaces(char* text);
// There are no synonyms: the text stays as it is.
void BotChat_SubstituteSynonyms(char* text, std::int32_t context);
// Removes tildes in place; of two adjacent ones the second stays.
void BotChat_RemoveTildes(char* text);

// Fills the chat slots 55-74.
void BotChat_FillApi(botlib_api_t& api);
