/*
 * Keeps a table of chat states, reached by integer handles, and turns message templates into the
 * text a bot says. A state is created first, then given a chat set by BotChat_LoadFile.
 * BotChat_ComposeIChat picks a template from that set, packs the caller's variables into a match
 * record and builds the result directly in the state's message buffer. The text waits there until
 * BotChat_Send or BotChat_TakeMessage consumes and clears it. Calls taking a handle resolve it
 * through chatState, which prints a message for a bad one. Console lines and reply chats are
 * accepted but give nothing back.
 */
#include "botlib/ai/bot_chat.h"

#include <cstdio>
#include <cstring>

#include "botlib/aas/aas_main.h"
#include "botlib/ai/chat_file.h"
#include "botlib/ai/elementary_actions.h"
#include "botlib/botlib_local.h"
#include "botlib/botlib_random.h"
#include "botlib/libvar.h"
#include "core/strings/strings.h"

namespace {

// Seconds a chosen message rests before it may be chosen at random again.
constexpr float kMessageRestTime = 20.0f;

// One bot's chat data, allocated by BotChat_NewState and freed by BotChat_DropState.
struct bot_chat_context_t {
    std::int32_t gender; // botChatGender_t
    // Set together with the name by BotChat_AssignName; BotChat_Send issues its command as this
    // client.
    std::int32_t client;
    char name[32];
    char chatmessage[MAX_MESSAGE_SIZE]; // the pending message; empty when none
    std::int32_t handle;                // last console-line handle given out
    std::int32_t numconsolemessages;    // always 0: console lines are never stored
    // Null until a load succeeds, and null again after a failed one. A cached set can be in use by
    // several states, so it is given back through BotChat_ReleaseChat and not freed here directly.
    bot_chat_set_t* chat;
};

// The extra element lets a handle be used as the index directly: entry 0 stays empty because 0
// means no state.
struct chatStates_t {
    bot_chat_context_t* states[MAX_CHATSTATES + 1];
};

// Static storage starts zeroed, so every handle is free before the first BotChat_NewState.
chatStates_t chatStates;

// Resolves a handle or prints why it can't. The range test must come before the lookup, since the
// handle comes straight from the caller. Callers get null for a bad handle and leave without doing
// anything.
bot_chat_context_t* chatState(std::int32_t handle) {
    if (handle <= 0 || handle > MAX_CHATSTATES) {
        BotLib_Print(BLPRINT_FATAL, "chat state handle %d out of range\n", handle);
        return nullptr;
    }
    if (chatStates.states[handle] == nullptr) {
        BotLib_Print(BLPRINT_FATAL, "invalid chat state %d\n", handle);
        return nullptr;
    }
    return chatStates.states[handle];
}

// ---- choosing ----

const bot_chat_group_t* findType(const bot_chat_set_t& chat, const char* name) {
    // The first group with a matching name wins; a later duplicate in the list is never reached.
    for (const bot_chat_group_t* type = chat.types; type != nullptr; type = type->next) {
        if (Str_ICompare(type->name, name) == 0) {
            return type;
        }
    }
    return nullptr;
}

// A message of the type at random among those resting no more, which then rests; when all rest, the one that
// has rested longest (without changing its time).
const char* chooseInitialMessage(const bot_chat_context_t& state, const char* typeName) {
    const bot_chat_group_t* type = findType(*state.chat, typeName);
    if (type == nullptr) {
        return nullptr;
    }
    // A message's time field holds the moment its rest ends, not the moment it was chosen. It is
    // stored in the chat set, so states sharing a set also share the rest times.
    const float now = AAS_CurrentTime();
    std::int32_t usable = 0;
    for (const bot_chat_template_t* m = type->firstchatmessage; m != nullptr; m = m->next) {
        usable += m->time <= now ? 1 : 0;
    }
    if (usable > 0) {
        // Scales the draw to an index among the usable messages only. With end times 0, 35 and 10
        // at time 20, two are usable; a draw of 0.6 gives 1.2, cut to 1, which is the second
        // usable one: the third message.
        auto pick = static_cast<std::int32_t>(BotLib_RandomUnit() * static_cast<float>(usable));
        pick = pick < usable ? pick : usable - 1; // a draw of exactly 1 would pick past the last
        for (bot_chat_template_t* m = type->firstchatmessage; m != nullptr; m = m->next) {
            // The time test comes first so that resting messages don't use up the count. In the
            // example above pick goes from 1 to 0 on the first message, skips the second and
            // reaches -1 on the third, whose rest then ends at 40.
            if (m->time <= now && --pick < 0) {
                m->time = now + kMessageRestTime;
                return m->text;
            }
        }
        return nullptr;
    }
    // Reached when all messages rest or the group has none. With end times 25, 30 and 40 at time
    // 22 the first is returned, and again on each call until time 25, when it becomes usable in
    // the normal way. An empty group leaves best null.
    const bot_chat_template_t* best = nullptr;
    for (const bot_chat_template_t* m = type->firstchatmessage; m != nullptr; m = m->next) {
        if (best == nullptr || best->time == 0.0f || m->time < best->time) {
            best = m;
        }
    }
    return best != nullptr ? best->text : nullptr;
}

// ---- constructing ----

// Builds the pending message of a state from a template, inserting the match's variables.
class chatComposer_t {
public:
    // Empties the buffer at once, so an earlier pending message is lost as soon as a composer is
    // made. Both the buffer and the template are only referred to and must outlive the composer.
    chatComposer_t(char (&message)[MAX_MESSAGE_SIZE], const char* source) : message_(message), source_(source) {
        message_[0] = '\0';
    }

    // Copies plain characters and handles what follows each escape byte. A variable is written as
    // an escape byte, 'v', its number and a closing escape byte: "hi ", variable 0 and "!" with
    // "Bob" as variable 0 give "hi Bob!". When a step fails the run stops, and the text built so
    // far stays as the pending message.
    void run(const bot_chat_match_t& match) {
        const char* p = source_;
        while (*p != '\0') {
            if (*p != CHAT_ESCAPE) {
                if (!appendCharacter(*p++)) {
                    return;
                }
                continue;
            }
            const char code = *++p;
            if (code == '\0') {
                return; // an escape byte that ends the template opens nothing
            }
            if (code == 'v') {
                if (!insertVariable(match, p)) {
                    return;
                }
            } else if (code == 'r') {
                char name[MAX_MESSAGE_SIZE];
                readUpToEscape(++p, name);
                BotLib_Print(BLPRINT_ERROR, "BotConstructChat: unknown random string %s\n", name);
                return;
            } else {
                // Unlike the other failures this one does not stop the run: the unknown code is
                // kept as an ordinary character and copying goes on after it.
                BotLib_Print(BLPRINT_FATAL, "BotConstructChat: message \"%s\" invalid escape char\n", source_);
                if (!appendCharacter(*p++)) {
                    return;
                }
            }
        }
    }

private:
    bool appendCharacter(char c) {
        // Keeps one byte for the terminator, which is rewritten after each character so that the
        // buffer is a valid string wherever the run stops.
        if (length_ >= MAX_MESSAGE_SIZE - 1) {
            BotLib_Print(BLPRINT_ERROR, "BotConstructChat: message \"%s\" too long\n", source_);
            return false;
        }
        message_[length_++] = c;
        message_[length_] = '\0';
        return true;
    }

    // Copies the text up to the next escape byte or the end into out and moves p past the escape byte.
    static void readUpToEscape(const char*& p, char (&out)[MAX_MESSAGE_SIZE]) {
        // Text that doesn't fit in out is cut, but p still moves over all of it, so the caller
        // resumes at the right place. Without a closing escape byte p stays on the terminator,
        // which ends the loop in run.
        std::size_t n = 0;
        while (*p != '\0' && *p != CHAT_ESCAPE) {
            if (n + 1 < sizeof(out)) {
                out[n++] = *p;
            }
            ++p;
        }
        out[n] = '\0';
        if (*p == CHAT_ESCAPE) {
            ++p;
        }
    }

    // p points at the 'v'; on return past the closing escape byte.
    bool insertVariable(const bot_chat_match_t& match, const char*& p) {
        char digits[MAX_MESSAGE_SIZE];
        readUpToEscape(++p, digits);
        std::int64_t number = 0;
        // Stops adding digits once the number exceeds the limit, so a long run of digits can't
        // overflow and is still refused below. Reading ends at the first character that is not a
        // digit; with no digits at all the number is 0.
        for (const char* d = digits; *d >= '0' && *d <= '9' && number <= MAX_MATCHVARIABLES; ++d) {
            number = number * 10 + (*d - '0');
        }
        if (number >= MAX_MATCHVARIABLES) {
            BotLib_Print(BLPRINT_ERROR, "BotConstructChat: message %s variable %d out of range\n", source_,
                         static_cast<int>(number));
            return false;
        }
        const bot_matchvariable_t& var = match.variables[number];
        // A negative offset marks a variable without usable text. It inserts nothing and the rest
        // of the message is still built.
        if (var.offset < 0) {
            return true;
        }
        // A variable goes in whole or not at all; reaching MAX_MESSAGE_SIZE exactly is refused
        // too, because the terminator needs the last byte.
        if (length_ + var.length >= MAX_MESSAGE_SIZE) {
            BotLib_Print(BLPRINT_ERROR, "BotConstructChat: message %s too long\n", source_);
            return false;
        }
        std::memcpy(message_ + length_, match.string + var.offset, static_cast<std::size_t>(var.length));
        length_ += var.length;
        message_[length_] = '\0';
        return true;
    }

    // Refers to the state's own chatmessage, so nothing has to be copied back after run.
    char (&message_)[MAX_MESSAGE_SIZE];
    const char* source_;
    std::int32_t length_ = 0;
};

// The match record of the present variables, appended one after another to its text.
bot_chat_match_t matchFromVariables(const char* const (&vars)[MAX_MATCHVARIABLES]) {
    // Texts are packed without separators and told apart by offset and length: "Ann" and "railgun"
    // become "Annrailgun", with offsets 0 and 3 and lengths 3 and 7. A null variable takes no room
    // and keeps its index, so later ones are not renumbered.
    bot_chat_match_t match{};
    std::int32_t length = 0;
    for (std::int32_t i = 0; i < MAX_MATCHVARIABLES; ++i) {
        if (vars[i] == nullptr) {
            continue;
        }
        // Space left with one byte held back for the terminator. It can't go negative, since kept
        // never exceeds it; once it is 0, further variables are stored with length 0.
        const auto room = static_cast<std::int32_t>(sizeof(match.string)) - 1 - length;
        const auto varLength = static_cast<std::int32_t>(strnlen(vars[i], sizeof(match.string)));
        const std::int32_t kept = varLength < room ? varLength : room;
        // the offset is a signed byte: a variable that starts beyond 127 cannot be told and stays unset
        match.variables[i].offset = length <= 127 ? static_cast<std::int8_t>(length) : static_cast<std::int8_t>(-1);
        match.variables[i].length = kept;
        std::memcpy(match.string + length, vars[i], static_cast<std::size_t>(kept));
        // Advances even when the offset was stored as -1. With lengths 100, 40 and 5 the starts
        // are 0, 100 and 140: the third is marked unset, though its text is in the string.
        length += kept;
    }
    return match;
}

} // namespace

// Hands out the lowest free handle, so a dropped handle is soon reused and an old copy of it may
// then reach another bot's state. Returns 0 when the table is full or memory runs out.
std::int32_t BotChat_NewState() {
    for (std::int32_t handle = 1; handle <= MAX_CHATSTATES; ++handle) {
        if (chatStates.states[handle] == nullptr) {
            // No field is set afterwards: the empty message and the null chat both rely on the
            // memory being zeroed.
            auto* state = static_cast<bot_chat_context_t*>(BotMem_ZoneAllocCleared(sizeof(bot_chat_context_t)));
            if (state == nullptr) {
                return 0;
            }
            chatStates.states[handle] = state;
            return handle;
        }
    }
    return 0;
}

// Gives the chat back before freeing the state, because the pointer to it is read from the state.
// Clearing the table entry makes the handle free again.
void BotChat_DropState(std::int32_t chatstate) {
    bot_chat_context_t* state = chatState(chatstate);
    if (state == nullptr) {
        return;
    }
    // A private chat (read while characters were reloaded) goes with its state whatever the setting is now;
    // a cached one stays for the other states.
    BotChat_ReleaseChat(state->chat);
    BotMem_Free(state);
    chatStates.states[chatstate] = nullptr;
}

// Stores nothing: a valid state gets the heap message, a bad handle the one from chatState.
void BotChat_QueueConsoleLine(std::int32_t chatstate, std::int32_t, const char*) {
    if (chatState(chatstate) != nullptr) {
        BotLib_Print(BLPRINT_ERROR, "empty console message heap\n");
    }
}

void BotChat_RemoveConsoleLine(std::int32_t chatstate, std::int32_t) {
    // Called only for the message it prints on a bad handle; there is no line to remove.
    chatState(chatstate);
}

// The result 0 means no line is waiting, and the caller's structure is left as it was.
std::int32_t BotChat_PeekConsoleLine(std::int32_t chatstate, bot_console_line_t*) {
    chatState(chatstate);
    return 0;
}

std::int32_t BotChat_ConsoleLineCount(std::int32_t chatstate) {
    chatState(chatstate);
    return 0;
}

// Replaces the pending message with a new one of the given type. If no message is found it returns
// before the composer is made, so an earlier pending message stays. The chosen message starts its
// rest even if composing it then stops early.
void BotChat_ComposeIChat(std::int32_t chatstate, const char* type, std::int32_t, const char* var0, const char* var1,
                          const char* var2, const char* var3, const char* var4, const char* var5, const char* var6,
                          const char* var7) {
    bot_chat_context_t* state = chatState(chatstate);
    if (state == nullptr || state->chat == nullptr || type == nullptr) {
        return;
    }
    const char* message = chooseInitialMessage(*state, type);
    if (message == nullptr) {
        return;
    }
    // The position gives the number used in templates: var0 is variable 0.
    const char* const vars[MAX_MATCHVARIABLES] = {var0, var1, var2, var3, var4, var5, var6, var7};
    const bot_chat_match_t match = matchFromVariables(vars);
    chatComposer_t(state->chatmessage, message).run(match);
}

// Returns 0 for an unknown type, a bad handle or a state without a chat. Resting messages are
// counted too.
std::int32_t BotChat_IChatLineCount(std::int32_t chatstate, const char* type) {
    const bot_chat_context_t* state = chatState(chatstate);
    if (state == nullptr || state->chat == nullptr || type == nullptr) {
        return 0;
    }
    const bot_chat_group_t* group = findType(*state->chat, type);
    const std::int32_t count = group != nullptr ? group->numchatmessages : 0;
    if (group != nullptr && BotLibVar_Value("bot_testichat") != 0.0f) {
        BotLib_Print(BLPRINT_MESSAGE, "%s has %d chat lines\n", type, count);
        BotLib_Print(BLPRINT_MESSAGE, "-------------------\n");
    }
    return count;
}

// Composes nothing and leaves the pending message alone; 0 tells the caller there was no reply.
std::int32_t BotChat_ComposeRChat(std::int32_t chatstate, const char*, std::int32_t, std::int32_t, const char*,
                                  const char*, const char*, const char*, const char*, const char*, const char*,
                                  const char*) {
    chatState(chatstate);
    return 0;
}

// Measures the text as composed, before the BotChat_RemoveTildes pass that sending or taking it
// applies.
std::int32_t BotChat_MessageLength(std::int32_t chatstate) {
    const bot_chat_context_t* state = chatState(chatstate);
    return state != nullptr ? static_cast<std::int32_t>(std::strlen(state->chatmessage)) : 0;
}

// Sends the pending message once and clears it, so a second call does nothing until another is
// composed. With "bot_testichat" set the text is printed and no command is issued.
void BotChat_Send(std::int32_t chatstate, std::int32_t addressee, std::int32_t mode) {
    bot_chat_context_t* state = chatState(chatstate);
    if (state == nullptr || state->chatmessage[0] == '\0') {
        return;
    }
    BotChat_RemoveTildes(state->chatmessage);
    if (BotLibVar_Value("bot_testichat") != 0.0f) {
        BotLib_Print(BLPRINT_MESSAGE, "%s\n", state->chatmessage);
    } else {
        // The 32 extra bytes cover the longest prefix: "tell ", an addressee of up to 11
        // characters and a space make 17, so a full-length message is not cut.
        char command[MAX_MESSAGE_SIZE + 32];
        if (mode == CHAT_TEAM) {
            std::snprintf(command, sizeof(command), "say_team %s", state->chatmessage);
        } else if (mode == CHAT_TELL) {
            std::snprintf(command, sizeof(command), "tell %d %s", addressee, state->chatmessage);
        } else {
            std::snprintf(command, sizeof(command), "say %s", state->chatmessage);
        }
        // The command goes to the game module, whose answer may drop this state: it is done with first.
        const std::int32_t client = state->client;
        state->chatmessage[0] = '\0';
        BotInput_Command(client, command);
        return;
    }
    state->chatmessage[0] = '\0';
}

// Takes the message out of the state. It is cleared even when the buffer is null or the size below
// 1, and when a small buffer holds only its first size - 1 characters, so what was not copied is
// gone.
void BotChat_TakeMessage(std::int32_t chatstate, char* buffer, std::int32_t size) {
    bot_chat_context_t* state = chatState(chatstate);
    if (state == nullptr) {
        return;
    }
    BotChat_RemoveTildes(state->chatmessage);
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", state->chatmessage);
    }
    state->chatmessage[0] = '\0';
}

std::int32_t BotChat_LoadFile(std::int32_t chatstate, const char* chatfile, const char* chatname) {
    bot_chat_context_t* state = chatState(chatstate);
    if (state == nullptr || chatfile == nullptr || chatname == nullptr) {
        return BOTERR_CHATLOAD;
    }
    // The old chat goes before the new one is read, so a failed load leaves the state with no chat
    // and composing does nothing. Null arguments are refused earlier and keep the old chat.
    BotChat_ReleaseChat(state->chat);
    state->chat = BotChat_LoadChatFile(chatfile, chatname);
    return state->chat != nullptr ? BOTERR_NONE : BOTERR_CHATLOAD;
}

void BotChat_AssignGender(std::int32_t chatstate, std::int32_t gender) {
    if (bot_chat_context_t* state = chatState(chatstate)) {
        // Any value other than female or male is stored as genderless.
        state->gender = gender == CHAT_GENDERFEMALE || gender == CHAT_GENDERMALE ? gender : CHAT_GENDERLESS;
    }
}

// A null name leaves the client unchanged as well. Names longer than 31 characters are cut to fit
// the field.
void BotChat_AssignName(std::int32_t chatstate, const char* name, std::int32_t client) {
    bot_chat_context_t* state = chatState(chatstate);
    if (state == nullptr || name == nullptr) {
        return;
    }
    state->client = client;
    std::snprintf(state->name, sizeof(state->name), "%s", name);
}

// States go first, while the chats they point to still exist; the cache is freed once no state
// refers to it. Empty entries are skipped because dropping one would print an invalid-state
// message.
void BotChat_Shutdown() {
    for (std::int32_t handle = 1; handle <= MAX_CHATSTATES; ++handle) {
        if (chatStates.states[handle] != nullptr) {
            BotChat_DropState(handle);
        }
    }
    BotChat_FreeChatCache();
}

// Only stores function pointers, so it can run before any state exists. It leaves the other slots
// of api as they are.
void BotChat_FillApi(botlib_api_t& api) {
    api.BotChat_NewState = BotChat_NewState;
    api.BotChat_DropState = BotChat_DropState;
    api.BotChat_QueueConsoleLine = BotChat_QueueConsoleLine;
    api.BotChat_RemoveConsoleLine = BotChat_RemoveConsoleLine;
    api.BotChat_PeekConsoleLine = BotChat_PeekConsoleLine;
    api.BotChat_ConsoleLineCount = BotChat_ConsoleLineCount;
    api.BotChat_ComposeIChat = BotChat_ComposeIChat;
    api.BotChat_IChatLineCount = BotChat_IChatLineCount;
    api.BotChat_ComposeRChat = BotChat_ComposeRChat;
    api.BotChat_MessageLength = BotChat_MessageLength;
    api.BotChat_Send = BotChat_Send;
    api.BotChat_TakeMessage = BotChat_TakeMessage;
    api.BotChat_FindText = BotChat_FindText;
    api.BotChat_MatchTemplates = BotChat_MatchTemplates;
    api.BotMatchVariable = BotMatchVariable;
    api.BotChat_NormalizeSpaces = BotChat_NormalizeSpaces;
    api.BotChat_SubstituteSynonyms = BotChat_SubstituteSynonyms;
    api.BotChat_LoadFile = BotChat_LoadFile;
    api.BotChat_AssignGender = BotChat_AssignGender;
    api.BotChat_AssignName = BotChat_AssignName;
}
