// Chat files: the initial chats of one chat name, read into a single block and cached by file and chat name.
#pragma once

#include <cstdint>

// One message of a chat type.
struct bot_chat_template_t {
    char* text; // escape-coded, at most 255 characters
    float time; // library seconds; the message is not chosen at random before it
    bot_chat_template_t* next;
};

// One chat type: its messages, in the reverse of their file order.
struct bot_chat_group_t {
    char name[32];
    std::int32_t numchatmessages;
    bot_chat_template_t* firstchatmessage;
    bot_chat_group_t* next;
};

// A loaded chat: its types, in the reverse of their file order. One block holds the set, its types, messages
// and texts.
struct bot_chat_set_t {
    bot_chat_group_t* types;
};

// The chat of the name in the file: shared from the cache with "bot_reloadcharacters" 0, else a private read.
// Null when the cache is full or the read fails (with a message).
bot_chat_set_t* BotChat_LoadChatFile(const char* chatfile, const char* chatname);
// Gives a chat back: freed unless the cache holds it. Null is ignored.
void BotChat_ReleaseChat(bot_chat_set_t* chat);
// Frees every cached chat.
void BotChat_FreeChatCache();
