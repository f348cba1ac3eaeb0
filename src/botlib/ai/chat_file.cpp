/*
 * Loads the chat of one name from a script file into a single memory block and keeps it in a fixed
 * cache. A load first searches the cache; on a miss the file is parsed twice by the same code,
 * once to measure and once to fill a block of exactly that size. The parser goes from blocks to
 * types to messages and hands each record to a chatBuilder_t, which either counts it or places it.
 * Since everything lies in one block that starts with the set, freeing the set's pointer frees the
 * whole chat.
 */
#include "botlib/ai/chat_file.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "botlib/ai/bot_chat.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"
#include "botlib/script/precomp.h"
#include "core/strings/strings.h"

namespace {

// A null chat marks a free entry. A filled entry owns its chat until BotChat_FreeChatCache.
struct chatCacheEntry_t {
    bot_chat_set_t* chat;
    char filename[64];
    char chatname[64];
};

struct chatCache_t {
    chatCacheEntry_t entries[MAX_CHATFILES];
};

chatCache_t chatCache;

// Copies at most N - 1 characters and a terminator; names longer than the record keeps are cut.
template <std::size_t N>
void copyCut(char (&to)[N], const char* from) {
    const std::size_t length = strnlen(from, N - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// Records and texts share one block, so each piece starts on the strictest alignment of its records.
constexpr std::size_t kPieceAlignment = alignof(bot_chat_template_t) > alignof(bot_chat_group_t)
                                            ? alignof(bot_chat_template_t)
                                            : alignof(bot_chat_group_t);

// Rounds up to the next multiple of the alignment: with an alignment of 8, a size of 13 becomes
// (13 + 7) / 8 * 8 = 16, and 16 stays 16.
constexpr std::size_t alignPiece(std::size_t size) {
    return (size + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment;
}

// The two passes of a read: the first only measures, the second places every record in the one block. A
// file that grew between the passes fails the second rather than writing past the block.
class chatBuilder_t {
public:
    // The measuring builder has no block, so take only counts and set() stays null.
    chatBuilder_t() = default;
    chatBuilder_t(std::byte* block, std::size_t capacity) : block_(block), capacity_(capacity) {
        // The set must be the first piece: it then lies at the start of the block, and its pointer
        // is the one BotMem_Free needs.
        set_ = static_cast<bot_chat_set_t*>(take(sizeof(bot_chat_set_t)));
    }
    // Meant for the measuring pass, whose constructor takes no set; the set's own share is
    // therefore added here.
    std::size_t size() const { return used_ + alignPiece(sizeof(bot_chat_set_t)); }
    // False once a piece did not fit the block.
    bool complete() const { return block_ == nullptr || used_ <= capacity_; }
    bot_chat_set_t* set() const { return set_; }

    // A new type at the head of the list; in the measuring pass (and when the block is full) null.
    bot_chat_group_t* addType(const char* name) {
        // The piece is counted even when null comes back, which is how the measuring pass learns
        // the size.
        auto* type = static_cast<bot_chat_group_t*>(take(sizeof(bot_chat_group_t)));
        if (type != nullptr) {
            copyCut(type->name, name);
            type->next = set_->types;
            set_->types = type;
        }
        return type;
    }
    // A message at the head of the type's list, not to be chosen before the first choice; false when the
    // block is full.
    bool addMessage(bot_chat_group_t* type, const char* text) {
        // Both pieces are taken before the check for the measuring pass, so the two passes count
        // the same sizes in the same order. The text takes one byte more than its length, for the
        // terminator.
        const std::size_t length = std::strlen(text);
        auto* message = static_cast<bot_chat_template_t*>(take(sizeof(bot_chat_template_t)));
        auto* copy = static_cast<char*>(take(length + 1));
        if (block_ == nullptr) {
            return true;
        }
        // A null type means an earlier addType found the block full.
        if (message == nullptr || copy == nullptr || type == nullptr) {
            return false;
        }
        std::memcpy(copy, text, length + 1);
        message->text = copy;
        // A time below zero leaves a new message open to choice at any library time from 0 on.
        message->time = -40.0f;
        message->next = type->firstchatmessage;
        type->firstchatmessage = message;
        ++type->numchatmessages;
        return true;
    }

private:
    // Returns the start of the next piece, or null when measuring or when the piece does not fit.
    // The count grows in every case and never goes back, so after one failure all later pieces
    // fail too and complete() reports it.
    void* take(std::size_t size) {
        const std::size_t start = used_;
        used_ += alignPiece(size);
        if (block_ == nullptr || used_ > capacity_) {
            return nullptr;
        }
        return block_ + start;
    }

    std::byte* block_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    bot_chat_set_t* set_ = nullptr;
};

// Appends a piece to a message, false when the message would exceed MAX_MESSAGE_SIZE - 1 characters.
bool appendPiece(char* message, const char* piece) {
    const std::size_t length = std::strlen(message);
    const std::size_t add = std::strlen(piece);
    // The limit leaves room for the terminator. Nothing is written on failure, so the message
    // stays as it was.
    if (length + add > static_cast<std::size_t>(MAX_MESSAGE_SIZE - 1)) {
        return false;
    }
    std::memcpy(message + length, piece, add + 1);
    return true;
}

// Components separated by "," up to ";": texts, variable numbers and random-string names.
bool readMessage(precomp_source_t* source, char (&message)[MAX_MESSAGE_SIZE]) {
    // The message starts empty because appendPiece looks for its end with strlen. As an example,
    // the components "hi ", 3, name; give the text hi followed by a space, then v3 and rname, each
    // between two escape characters. At least one component is required.
    message[0] = '\0';
    lexer_token_t token;
    for (;;) {
        if (Precomp_ExpectAnyToken(source, &token) == 0) {
            return false;
        }
        // The spare bytes hold what is put around a name: two escape characters, the letter and
        // the terminator.
        char piece[MAX_TOKEN + 16];
        if (token.type == LEXTOKEN_STRING) {
            Lexer_StripDoubleQuotes(token.text);
            std::snprintf(piece, sizeof(piece), "%s", token.text);
        } else if (token.type == LEXTOKEN_NUMBER && (token.subtype & LEXNUM_INTEGER) != 0) {
            std::snprintf(piece, sizeof(piece), "%cv%u%c", CHAT_ESCAPE, token.intvalue, CHAT_ESCAPE);
        } else if (token.type == LEXTOKEN_NAME) {
            std::snprintf(piece, sizeof(piece), "%cr%s%c", CHAT_ESCAPE, token.text, CHAT_ESCAPE);
        } else {
            Precomp_SourceError(source, "unknown message component %s", token.text);
            return false;
        }
        if (!appendPiece(message, piece)) {
            Precomp_SourceError(source, "chat message too long");
            return false;
        }
        // A component is followed either by the ";" that ends the message or by a "," that
        // promises another component.
        if (Precomp_CheckTokenString(source, ";") != 0) {
            return true;
        }
        if (Precomp_ExpectTokenString(source, ",") == 0) {
            return false;
        }
    }
}

// The types of a matching block, after its "{".
bool readChatBlock(precomp_source_t* source, chatBuilder_t& builder) {
    lexer_token_t token;
    for (;;) {
        if (Precomp_ExpectAnyToken(source, &token) == 0) {
            return false;
        }
        if (Lexer_TokenIs(token, "}")) {
            return true;
        }
        if (!Lexer_TokenIs(token, "type")) {
            Precomp_SourceError(source, "expected type found %s", token.text);
            return false;
        }
        // The check for the brace does not touch token, so it still holds the quoted type name
        // afterwards.
        if (Precomp_ExpectTokenType(source, LEXTOKEN_STRING, 0, &token) == 0 ||
            Precomp_ExpectTokenString(source, "{") == 0) {
            return false;
        }
        Lexer_StripDoubleQuotes(token.text);
        // Null in the measuring pass, which addMessage accepts. In the filling pass null makes the
        // first message fail, and for a type without messages complete() catches it.
        bot_chat_group_t* type = builder.addType(token.text);
        while (Precomp_CheckTokenString(source, "}") == 0) {
            char message[MAX_MESSAGE_SIZE];
            if (!readMessage(source, message) || !builder.addMessage(type, message)) {
                return false;
            }
        }
    }
}

// Reads to the end of the file even after a match, so several blocks of the same name add up to
// one chat. An error anywhere, also in a block behind the wanted one, fails the whole read.
bool readBlocks(precomp_source_t* source, const char* chatname, chatBuilder_t& builder, bool& found) {
    lexer_token_t token;
    while (Precomp_ReadToken(source, &token) != 0) {
        if (!Lexer_TokenIs(token, "chat")) {
            Precomp_SourceError(source, "unknown definition %s", token.text);
            return false;
        }
        if (Precomp_ExpectTokenType(source, LEXTOKEN_STRING, 0, &token) == 0 ||
            Precomp_ExpectTokenString(source, "{") == 0) {
            return false;
        }
        Lexer_StripDoubleQuotes(token.text);
        if (Str_ICompare(token.text, chatname) == 0) {
            found = true;
            if (!readChatBlock(source, builder)) {
                // The section is skipped with its "{" already read, so the next token is again a
                // "chat" or the end of the file.
                return false;
            }
        } else if (!Precomp_SkipBracedSection(source)) {
            return false;
        }
    }
    return true;
}

// One pass over the file; every block of the chat name feeds the builder.
bool readPass(const char* chatfile, const char* chatname, chatBuilder_t& builder) {
    // The base folder is set before each load, as the chat file is looked up from there.
    Precomp_SetBaseFolder("botfiles");
    precomp_source_t* source = Precomp_LoadSourceFile(chatfile);
    if (source == nullptr) {
        BotLib_Print(BLPRINT_ERROR, "counldn't load %s\n", chatfile);
        return false;
    }
    bool found = false;
    const bool read = readBlocks(source, chatname, builder, found);
    // The source is released on success and failure alike; the results are already in the builder
    // and in found.
    Precomp_FreeSource(source);
    // Only a clean end without a match is reported here, since a failed parse has its own reason.
    if (read && !found) {
        BotLib_Print(BLPRINT_ERROR, "couldn't find chat %s in %s\n", chatname, chatfile);
    }
    return read && found;
}

// Reports escape codes other than variables and random strings, and logs every random string a message uses
// (none is known), once per name.
void BotCheckChatMessageIntegrety(const bot_chat_set_t& chat) {
    constexpr std::int32_t kMaxNames = 256;
    char names[kMaxNames][MAX_MESSAGE_SIZE];
    std::int32_t count = 0;
    for (const bot_chat_group_t* type = chat.types; type != nullptr; type = type->next) {
        for (const bot_chat_template_t* message = type->firstchatmessage; message != nullptr; message = message->next) {
            for (const char* p = message->text; *p != '\0'; ++p) {
                if (*p != CHAT_ESCAPE) {
                    continue;
                }
                // Steps onto the code letter behind the escape character.
                const char code = *++p;
                if (code != 'v' && code != 'r') {
                    BotLib_Print(BLPRINT_FATAL, "BotCheckChatMessageIntegrety: message \"%s\" invalid escape char\n",
                                 message->text);
                    // The text ends right after the escape. Leaving the loop here keeps its ++p
                    // from stepping over the terminator.
                    if (code == '\0') {
                        break;
                    }
                    continue;
                }
                const char* start = ++p;
                // Stops on the closing escape, which the loop's ++p then passes, so it is not
                // taken for the start of another code.
                while (*p != '\0' && *p != CHAT_ESCAPE) {
                    ++p;
                }
                char name[MAX_MESSAGE_SIZE];
                std::snprintf(name, sizeof(name), "%.*s", static_cast<int>(p - start), start);
                if (code == 'r') {
                    bool known = false;
                    for (std::int32_t i = 0; i < count && !known; ++i) {
                        known = std::strcmp(names[i], name) == 0;
                    }
                    // With 256 names stored, further new names are neither stored nor logged.
                    if (!known && count < kMaxNames) {
                        std::snprintf(names[count++], sizeof(names[0]), "%s", name);
                        BotLog_Write("%s = {\"%s\"} //MISSING RANDOM\r\n", name, name);
                    }
                }
                // Without a closing escape p stands on the terminator, and the loop must not
                // advance past it.
                if (*p == '\0') {
                    break;
                }
            }
        }
    }
}

// Returns a block the caller owns, or null. The file is opened and parsed twice.
bot_chat_set_t* readChat(const char* chatfile, const char* chatname) {
    chatBuilder_t measure;
    if (!readPass(chatfile, chatname, measure)) {
        return nullptr;
    }
    const std::size_t size = measure.size();
    // The allocator takes a signed 32-bit size, so a larger one would be changed by the cast
    // below.
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        BotLib_Print(BLPRINT_ERROR, "chat %s in %s is too large\n", chatname, chatfile);
        return nullptr;
    }
    // The builder relies on cleared memory: the list heads and the message counts are never set to
    // zero by it.
    auto* block = static_cast<std::byte*>(BotMem_ZoneAllocCleared(static_cast<std::int32_t>(size)));
    if (block == nullptr) {
        return nullptr;
    }
    chatBuilder_t fill(block, size);
    // complete() is needed besides the pass itself, because a type that did not fit and has no
    // messages does not stop the parse.
    if (!readPass(chatfile, chatname, fill) || !fill.complete()) {
        BotMem_Free(block);
        return nullptr;
    }
    BotLib_Print(BLPRINT_MESSAGE, "loaded %s from %s\n", chatname, chatfile);
    if (botlibGlobals.developer != 0) {
        BotCheckChatMessageIntegrety(*fill.set());
    }
    return fill.set();
}

// Compares addresses, not names. A null chat would match a free entry, so callers rule null out
// first.
bool isCached(const bot_chat_set_t* chat) {
    for (const chatCacheEntry_t& entry : chatCache.entries) {
        if (entry.chat == chat) {
            return true;
        }
    }
    return false;
}

} // namespace

bot_chat_set_t* BotChat_LoadChatFile(const char* chatfile, const char* chatname) {
    // With reloading on, the cache is neither searched nor filled. freeEntry then stays null and
    // the chat belongs to the caller, who frees it through BotChat_ReleaseChat.
    const bool reload = BotLibVar_Value("bot_reloadcharacters") != 0.0f;
    chatCacheEntry_t* freeEntry = nullptr;
    if (!reload) {
        for (chatCacheEntry_t& entry : chatCache.entries) {
            if (entry.chat == nullptr) {
                // Keeps the first free entry but goes on searching, since a match may stand behind
                // it.
                freeEntry = freeEntry == nullptr ? &entry : freeEntry;
            } else if (std::strcmp(entry.filename, chatfile) == 0 && std::strcmp(entry.chatname, chatname) == 0) {
                return entry.chat;
            }
        }
        // A full table is refused before the file is read; a chat already cached is still found
        // above.
        if (freeEntry == nullptr) {
            BotLib_Print(BLPRINT_FATAL, "ichatdata table full; couldn't load chat %s from %s\n", chatname, chatfile);
            return nullptr;
        }
    }
    bot_chat_set_t* chat = readChat(chatfile, chatname);
    if (chat == nullptr) {
        BotLib_Print(BLPRINT_FATAL, "couldn't load chat %s from %s\n", chatname, chatfile);
        return nullptr;
    }
    // The entry is filled only after a successful read, so a failed load takes no slot and a later
    // call tries again.
    if (freeEntry != nullptr) {
        freeEntry->chat = chat;
        copyCut(freeEntry->filename, chatfile);
        copyCut(freeEntry->chatname, chatname);
    }
    return chat;
}

void BotChat_ReleaseChat(bot_chat_set_t* chat) {
    if (chat != nullptr && !isCached(chat)) {
        BotMem_Free(chat);
    }
}

// Pointers handed out from the cache dangle after this, so their users must have let go of them.
// The emptied entries can be filled again.
void BotChat_FreeChatCache() {
    for (chatCacheEntry_t& entry : chatCache.entries) {
        if (entry.chat != nullptr) {
            BotMem_Free(entry.chat);
        }
        entry = {};
    }
}
