// Server messages: the head and tail they share, the game state, the map change, downloads and the pure proof.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/net/delta.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {
// Block numbers travel in 16 bits: a larger file would wrap them.
constexpr std::int32_t MAX_DOWNLOAD_BYTES = DOWNLOAD_BLOCK * 0xffff;
// SV_MayResendGameState measures this against svs.time, so it limits a client to one granted
// resend per second of server time.
constexpr std::int32_t RESEND_INTERVAL_MSEC = 1000; // between game states sent again at a client's word

// The command number goes out with no opcode byte before it, so the reader can find it only by its
// place at the very start. The pending commands must follow it.
void writeMessageHead(svClient_t* client, bitmsg_t* msg) {
    MSG_PutLong(msg, client->lastClientCommand);
    SV_WritePendingCommands(client, msg);
}

// The state is tested again on every pass, so a client that becomes CS_FREE while sending ends the
// loop. Otherwise it runs until Netchan_SendFragment leaves unsentFragments at zero. The format
// gets the client's name as its single argument.
void sendAllFragments(svClient_t* client, const char* format) {
    while (client->state != CS_FREE && client->netchan.unsentFragments != 0) {
        Com_Print(format, client->name);
        Netchan_SendFragment(&client->netchan);
    }
}

// The refusal has the shape of block 0, with -1 where SV_WriteDownloadBlocks puts the file size,
// and the text follows it. Closing comes last and clears downloadName, so later calls of
// SV_WriteDownloadBlocks return at once instead of refusing again.
void refuseDownload(svClient_t* client, bitmsg_t* msg, const char* text) {
    MSG_PutByte(msg, svc_download);
    MSG_PutShort(msg, 0);
    MSG_PutLong(msg, -1);
    MSG_WriteString(msg, text);
    SV_CloseDownload(client);
}

void refuseUnreferenced(svClient_t* client, bitmsg_t* msg, const char* name) {
    Com_Print("clientDownload: %d : \"%s\" is not referenced and cannot be downloaded.\n", SV_ClientNumber(client),
              SV_PrintableCommand(name).c_str());
    refuseDownload(client, msg, Str_FormatTemp("File \"%s\" is not referenced and cannot be downloaded.", name));
}

// Whether a ".pk3" name is one of the referenced packs, and whether that pack is a protected asset pack.
// The pack's own listed name goes to `listed`, so that the file opened is the one the list holds, whatever
// case or separators the client wrote.
bool referencedPack(const char* name, bool* protectedPack, std::string* packGame, std::string* listed) {
    *protectedPack = false;
    // Both sides by the names they really are: "base/./assets0.pk3" asks for the game's own asset pack.
    char canonical[MAX_OSPATH];
    // A name that has no canonical form counts as not referenced, and the three output strings
    // then keep what the caller gave them.
    if (!FS_CanonicalGamePath(name, canonical)) {
        return false;
    }
    const std::size_t length = std::strlen(canonical);
    // The length test comes first, because canonical + length - 4 would point before the buffer
    // for a shorter name.
    if (length < 4 || Str_ICompare(canonical + length - 4, ".pk3") != 0) {
        return false;
    }
    // The listed names carry no extension, so it is cut before comparing: "base/map1.pk3" has 13
    // characters and leaves the 9 of "base/map1".
    const std::string stem(canonical, length - 4);
    // This replaces the current command arguments, so whatever a caller still needs from Cmd_ArgAt
    // has to be read before the call.
    Cmd_SplitLine(FS_ReferencedPackNameList());
    for (int i = 0; i < Cmd_ArgCount(); ++i) {
        const std::string entry = Cmd_ArgAt(i);
        char entryCanonical[MAX_OSPATH];
        if (!FS_CanonicalGamePath(entry.c_str(), entryCanonical) ||
            FS_PathNamesDiffer(entryCanonical, stem.c_str()) != 0) {
            continue;
        }
        // For the entry "base/map1" the game is "base" and the listed name "base/map1.pk3".
        // Without a slash, find returns npos and the whole entry becomes the game.
        const std::size_t slash = entry.find('/');
        *packGame = entry.substr(0, slash);
        *listed = entry + ".pk3";
        // A match overwrites the game cut from the entry with the exact literal, which
        // openDownload compares with "missionpack" to choose its text.
        for (const char* game : {"missionpack", "base"}) {
            if (FS_IsAssetPack(entry.c_str(), game) != 0) {
                *protectedPack = true;
                *packGame = game;
            }
        }
        return true;
    }
    return false;
}

// Opens the requested file, or refuses; false when the download ended here.
bool openDownload(svClient_t* client, bitmsg_t* msg) {
    const int slot = SV_ClientNumber(client);
    // This points into the client, and SV_CloseDownload empties it. Each refusal therefore formats
    // its text before refuseDownload closes the download.
    const char* name = client->downloadName;
    // The name as the client wrote it goes back to the client; the console gets it on one line.
    const std::string shown = SV_PrintableCommand(name);
    bool protectedPack = false;
    std::string game;
    std::string listed;
    const bool referenced = referencedPack(name, &protectedPack, &game, &listed);
    const bool allowed = svVars.allowDownload->integer != 0;
    if (!referenced && (!allowed || protectedPack)) {
        refuseUnreferenced(client, msg, name);
        return false;
    }
    if (protectedPack) {
        Com_Print("clientDownload: %d : \"%s\" cannot download Brannt pk3 files\n", slot, shown.c_str());
        refuseDownload(client, msg,
                       game == "missionpack"
                           ? Str_FormatTemp("Cannot autodownload Team Kolvat file \"%s\"\nThe Team Kolvat mission pack "
                                            "can be found in your local game store.",
                                            name)
                           : Str_FormatTemp("Cannot autodownload Brannt pk3 file \"%s\"", name));
        return false;
    }
    if (!allowed) {
        Com_Print("clientDownload: %d : \"%s\" download disabled\n", slot, shown.c_str());
        refuseDownload(client, msg,
                       SV_PureChecksApply()
                           ? Str_FormatTemp("Could not download \"%s\" because autodownloading is disabled on the "
                                            "server.\n\nYou will need to get this file elsewhere before you can "
                                            "connect to this pure server.\n",
                                            name)
                           : Str_FormatTemp("Could not download \"%s\" because autodownloading is disabled on the "
                                            "server.\n\nThe server you are connecting to is not a pure server, set "
                                            "autodownload to No in your settings and you might be able to join the "
                                            "game anyway.\n",
                                            name));
        return false;
    }
    // Only the referenced packs leave the server: any other file under its folders may hold its secrets.
    if (!referenced) {
        refuseUnreferenced(client, msg, name);
        return false;
    }
    fshandle_t handle = 0;
    // The file is opened by the name from the server's own list, not by the client's spelling. An
    // empty file is refused like a missing one.
    const std::int32_t size = FS_SV_FOpenFileRead(listed.c_str(), &handle);
    // With full blocks, a file of exactly MAX_DOWNLOAD_BYTES takes blocks 0 to 65534, and its
    // empty end block gets 65535, the last number that 16 bits hold.
    if (size <= 0 || handle == 0 || size > MAX_DOWNLOAD_BYTES) {
        // The handle is not yet in client->download, so the SV_CloseDownload inside refuseDownload
        // would not close it.
        if (handle != 0) {
            FS_CloseHandle(handle);
        }
        Com_Print("clientDownload: %d : \"%s\" file not found on server\n", slot, shown.c_str());
        refuseDownload(client, msg, Str_FormatTemp("File \"%s\" not found on server for autodownloading.\n", name));
        return false;
    }
    // From here the client owns the handle, and SV_CloseDownload releases it.
    client->download = handle;
    client->downloadSize = size;
    Com_Print("clientDownload: %d : beginning \"%s\"\n", slot, shown.c_str());
    // SV_CloseDownload leaves these counters alone, so each new file has to reset them. The client
    // block is the next one to be acknowledged, the transmit block the next to send and the
    // current block the next to read, while downloadSentBlocks is one past the highest block sent
    // so far.
    client->downloadCurrentBlock = client->downloadClientBlock = client->downloadXmitBlock = 0;
    client->downloadSentBlocks = 0;
    client->downloadCount = 0;
    client->downloadEOF = 0;
    return true;
}

// Reads ahead up to the window. A read that fails ends the file where it stands: the end block follows, and
// the client, short of the size block 0 announced, throws the partial file away.
void readAhead(svClient_t* client) {
    // Blocks share DOWNLOAD_WINDOW slots by their number modulo the window. Stopping when that
    // many are unacknowledged keeps a slot from being refilled while its old block may still have
    // to be sent again.
    while (client->downloadCurrentBlock - client->downloadClientBlock < DOWNLOAD_WINDOW &&
           client->downloadSize != client->downloadCount) {
        const int index = client->downloadCurrentBlock % DOWNLOAD_WINDOW;
        // A buffer is allocated when its slot is first used, then reused for later blocks until
        // SV_CloseDownload frees it.
        if (client->downloadBlocks[index] == nullptr) {
            client->downloadBlocks[index] = static_cast<std::uint8_t*>(Z_Malloc(DOWNLOAD_BLOCK, TAG_DOWNLOAD));
        }
        const std::int32_t wanted = std::min(DOWNLOAD_BLOCK, client->downloadSize - client->downloadCount);
        const std::int32_t got = FS_Read(client->downloadBlocks[index], wanted, client->download);
        if (got <= 0) {
            Com_Print("clientDownload: %d : \"%s\" could not be read past byte %d\n", SV_ClientNumber(client),
                      SV_PrintableCommand(client->downloadName).c_str(), client->downloadCount);
            client->downloadCount = client->downloadSize; // nothing more will be read
            break;
        }
        // A read may return less than was wanted. The block then carries just that many bytes, and
        // the next read goes on from there.
        client->downloadBlockSize[index] = got;
        client->downloadCount += got;
        client->downloadCurrentBlock++;
    }
    // The end of the file is a block of its own with size 0, and it needs a free slot too. If the
    // last data block filled the window, the end block waits for a later call, after an
    // acknowledgement. downloadEOF keeps it from being added twice.
    if (client->downloadCount == client->downloadSize && client->downloadEOF == 0 &&
        client->downloadCurrentBlock - client->downloadClientBlock < DOWNLOAD_WINDOW) {
        client->downloadBlockSize[client->downloadCurrentBlock % DOWNLOAD_WINDOW] = 0;
        client->downloadCurrentBlock++;
        client->downloadEOF = 1;
    }
}
} // namespace

// Writes every command the client has not acknowledged, so a command is repeated in message after
// message until reliableAcknowledge reaches it. With 5 acknowledged and the sequence at 8,
// commands 6, 7 and 8 are written.
void SV_WritePendingCommands(svClient_t* client, bitmsg_t* msg) {
    for (int i = client->reliableAcknowledge + 1; i <= client->reliableSequence; ++i) {
        MSG_PutByte(msg, svc_serverCommand);
        MSG_PutLong(msg, i);
        // The mask works as a modulo only while MAX_RELIABLE_COMMANDS is a power of two. In a ring
        // of 64, for example, command 70 would lie in slot 6.
        MSG_WriteString(msg, client->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
    }
    client->reliableSent = client->reliableSequence;
}

// Adds the closing svc_end before testing for overflow, as that byte can itself be the one that
// does not fit. An overflowed message is dropped without a word to the caller. Scrambling follows
// the last write, so it covers the finished message.
void SV_TransmitToClient(svClient_t* client, bitmsg_t* msg) {
    MSG_PutByte(msg, svc_end);
    if (msg->overflowed != 0) {
        return;
    }
    SV_ScrambleServerMessage(client, msg);
    if (client->netchan.remoteAddress.type == ADR_BOT) {
        return;
    }
    Netchan_Transmit(&client->netchan, msg->curSize, msg->data);
}

// Sends all a client needs to enter the map: pending commands, config strings, entity baselines,
// its own number and the checksum feed. Fragments of an older message must be out first. It can be
// called again for a client that is already CS_PRIMED, whose state then stays as it is.
void SV_SendClientGameState(svClient_t* client) {
    sendAllFragments(client, "[OKT]SV_SendClientGameState() [2] for %s, writing out old fragments\n");
    Com_DevPrint("SV_SendClientGameState() for %s\n", client->name);
    Com_DevPrint("Going from CS_CONNECTED to CS_PRIMED for %s\n", client->name);
    if (client->state == CS_CONNECTED) {
        client->state = CS_PRIMED;
    }
    // Read after the old fragments have gone and before this message is sent, so that it is the
    // number the game state itself will travel under.
    client->gamestateMessageNum = client->netchan.outgoingSequence;
    // A new game state voids an earlier pure proof, so the client has to pass SV_CpCmd again.
    client->pureAuthentic = 0;
    // Cleared here so that SV_SendOwedGameStates does not send the same state a second time,
    // whichever path led to this call.
    client->gamestateOwed = 0;

    // One buffer serves all clients, so its content lasts only until the next call.
    static std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    writeMessageHead(client, &msg);
    MSG_PutByte(&msg, svc_gamestate);
    MSG_PutLong(&msg, client->reliableSequence);
    for (int i = 0; i < MAX_CONFIGSTRINGS; ++i) {
        // Unset and empty strings are both left out, and the index sent with each of the others
        // tells the client where it belongs.
        if (sv.configstrings[i] != nullptr && sv.configstrings[i][0] != '\0') {
            MSG_PutByte(&msg, svc_configstring);
            MSG_PutShort(&msg, i);
            MSG_PutLargeString(&msg, sv.configstrings[i]);
        }
    }
    // The client has nothing to compare with yet, so each baseline is written as a difference from
    // an all-zero entity. A baseline numbered 0 counts as unset and is skipped.
    const entstate_t zero{};
    for (const serverEntity_t& entity : sv.svEntities) {
        if (entity.baseline.number != 0) {
            MSG_PutByte(&msg, svc_baseline);
            MSG_WriteDeltaEntity(&msg, &zero, &entity.baseline, true);
        }
    }
    // This ends the list of config strings and baselines. The values after it have no opcode and
    // are known only by their order.
    MSG_PutByte(&msg, svc_end);
    MSG_PutLong(&msg, SV_ClientNumber(client));
    MSG_PutLong(&msg, sv.checksumFeed);
    SV_WriteRandomMapBlock(&msg);
    // A cut-off game state would be useless to the client, so the client is evicted before
    // anything is sent.
    if (msg.overflowed != 0) {
        SV_EvictClient(client, "game state overflowed");
        return;
    }
    SV_FinishClientMessage(&msg, client);
}

void SV_SendMapChange(svClient_t* client) {
    static std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    writeMessageHead(client, &msg);
    MSG_PutByte(&msg, svc_mapchange);
    SV_FinishClientMessage(&msg, client);
}

void SV_SendMapChangeToAll() {
    for (int i = 0; i < svs.clientCount; ++i) {
        // The comparison relies on the order of the state values: those below CS_CONNECTED get no
        // message. Bots are passed over as well.
        if (svs.clients[i].state >= CS_CONNECTED && svs.clients[i].netchan.remoteAddress.type != ADR_BOT) {
            SV_SendMapChange(&svs.clients[i]);
        }
    }
}

// Can be called with nothing open, and both a new request and a refusal rely on that. It leaves
// downloadAsked set, so that SV_DonedlCmd still accepts the client's word after the file is
// complete and closed.
void SV_CloseDownload(svClient_t* client) {
    if (client->download != 0) {
        FS_CloseHandle(client->download);
    }
    client->download = 0;
    client->downloadName[0] = '\0';
    for (std::uint8_t*& block : client->downloadBlocks) {
        if (block != nullptr) {
            Z_Free(block);
            block = nullptr;
        }
    }
}

// Only notes the wish; the file is looked up and opened when SV_WriteDownloadBlocks next runs for
// this client. Closing first releases the handle and buffers of a download still under way.
void SV_DownloadCmd(svClient_t* client) {
    if (client->state == CS_ACTIVE) {
        return;
    }
    SV_CloseDownload(client);
    Jx_strncpyz(client->downloadName, Cmd_ArgAt(1), sizeof(client->downloadName));
    client->downloadAsked = 1;
}

void SV_StopdlCmd(svClient_t* client) {
    if (client->state == CS_ACTIVE) {
        return;
    }
    if (client->downloadName[0] != '\0') {
        Com_DevPrint("clientDownload: %d : file \"%s\" aborted\n", SV_ClientNumber(client),
                     SV_PrintableCommand(client->downloadName).c_str());
    }
    SV_CloseDownload(client);
}

// More than a question: a yes also starts the next interval, so ask only when ready to send. After
// a grant at 5000, a call at 5900 is refused and one at 6000 is granted. A resendTime of 0 means
// none was granted yet.
bool SV_MayResendGameState(svClient_t* client) {
    if (client->resendTime != 0 && svs.time - client->resendTime < RESEND_INTERVAL_MSEC) {
        return false;
    }
    client->resendTime = svs.time;
    return true;
}

// A request that comes too early is not lost but marked as owed. Several of them within the
// interval end in a single game state from SV_SendOwedGameStates.
void SV_ResendGameState(svClient_t* client) {
    if (SV_MayResendGameState(client)) {
        SV_SendClientGameState(client);
        return;
    }
    client->gamestateOwed = 1;
}

void SV_SendOwedGameStates() {
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t* client = &svs.clients[i];
        if (client->gamestateOwed == 0) {
            continue;
        }
        // A player who entered the world or left meanwhile needs it no more.
        if (client->state != CS_CONNECTED && client->state != CS_PRIMED) {
            client->gamestateOwed = 0;
            continue;
        }
        // When the interval has not passed, the mark stays and a later call tries again. When it
        // has, SV_SendClientGameState clears the mark.
        if (SV_MayResendGameState(client)) {
            SV_SendClientGameState(client);
        }
    }
}

void SV_DonedlCmd(svClient_t* client) {
    if (client->state == CS_ACTIVE) {
        return;
    }
    // One game state per message, however many times the message says it is done, and only after a download.
    if (client->gamestateThisMessage != 0 || client->downloadAsked == 0) {
        return;
    }
    // Both marks are spent before the call, even if SV_ResendGameState only notes the state as
    // owed.
    client->gamestateThisMessage = 1;
    client->downloadAsked = 0;
    Com_DevPrint("clientDownload: %s Done\n", client->name);
    SV_ResendGameState(client);
}

// Handles the acknowledgement of one block. Moving the client block on frees a slot, which
// readAhead fills at the next SV_WriteDownloadBlocks.
void SV_NextdlCmd(svClient_t* client) {
    if (client->state == CS_ACTIVE || client->downloadName[0] == '\0') {
        return;
    }
    const int block = Str_ToInt(Cmd_ArgAt(1));
    // Only a block that was sent may be acknowledged, and only in order. A resend may have gone back behind
    // blocks the client already holds: their acknowledgements still count.
    if (block != client->downloadClientBlock || block >= client->downloadSentBlocks) {
        SV_EvictClient(client, "broken download");
        return;
    }
    Com_DevPrint("clientDownload: %d : client acknowledge of block %d\n", SV_ClientNumber(client), block);
    // Size 0 belongs to the end block alone, so its acknowledgement means the client has the whole
    // stream and the download can close.
    if (client->downloadBlockSize[block % DOWNLOAD_WINDOW] != 0) {
        client->downloadClientBlock++;
        // After a resend the transmit block can lag behind. Say it went back to 4 and block 4 was
        // sent again, making it 5; when the acknowledgements of 4 and 5 arrive, the client block
        // is 6 and this lifts it to 6. Left at 5, it would point to a slot that readAhead may have
        // refilled with a later block.
        client->downloadXmitBlock = std::max(client->downloadXmitBlock, client->downloadClientBlock);
        // An acknowledgement restarts the resend timer, as it shows that the client is still
        // receiving.
        client->downloadSendTime = svs.time;
        return;
    }
    Com_Print("clientDownload: %d : file \"%s\" completed\n", SV_ClientNumber(client),
              SV_PrintableCommand(client->downloadName).c_str());
    SV_CloseDownload(client);
}

void SV_WriteDownloadBlocks(svClient_t* client, bitmsg_t* msg) {
    if (client->downloadName[0] == '\0') {
        return;
    }
    // No handle yet means that this is the first call for the name. On failure the refusal is
    // already in the message.
    if (client->download == 0 && !openDownload(client, msg)) {
        return;
    }
    readAhead(client);
    const std::int32_t rate = SV_EffectiveRate(client);
    // Rate 0 gives one block per message. Otherwise the bytes due in one snapshot interval are
    // counted: 50 ms at 25000 bytes per second makes 1250. Adding a block before dividing gives
    // one more than the whole blocks that fit, so a slow client still gets at least one.
    const int blocks = rate == 0 ? 1 : (client->snapshotMsec * rate / 1000 + DOWNLOAD_BLOCK) / DOWNLOAD_BLOCK;
    for (int i = 0; i < blocks; ++i) {
        if (client->downloadClientBlock == client->downloadCurrentBlock) {
            return;
        }
        // Everything read has been sent. If more than 1000 ms pass without a send or an
        // acknowledgement, sending goes back to the oldest unacknowledged block: with blocks 4 to
        // 11 out and 4 still awaited, it starts again at 4.
        if (client->downloadXmitBlock == client->downloadCurrentBlock) {
            if (svs.time - client->downloadSendTime <= 1000) {
                return;
            }
            client->downloadXmitBlock = client->downloadClientBlock;
        }
        const int index = client->downloadXmitBlock % DOWNLOAD_WINDOW;
        MSG_PutByte(msg, svc_download);
        MSG_PutShort(msg, client->downloadXmitBlock);
        // Only block 0 carries the file size, also when it is sent again.
        if (client->downloadXmitBlock == 0) {
            MSG_PutLong(msg, client->downloadSize);
        }
        MSG_PutShort(msg, client->downloadBlockSize[index]);
        if (client->downloadBlockSize[index] != 0) {
            MSG_PutBlock(msg, client->downloadBlocks[index], client->downloadBlockSize[index]);
        }
        Com_DevPrint("clientDownload: %d : writing block %d\n", SV_ClientNumber(client), client->downloadXmitBlock);
        client->downloadXmitBlock++;
        // Keeps its highest value when a resend goes back, so SV_NextdlCmd still accepts
        // acknowledgements of blocks sent before.
        client->downloadSentBlocks = std::max(client->downloadSentBlocks, client->downloadXmitBlock);
        client->downloadSendTime = svs.time;
    }
}

// Withdraws the proof, so the client counts as unproven until SV_CpCmd accepts a new one.
void SV_VdrCmd(svClient_t* client) {
    client->pureAuthentic = 0;
}

namespace {
// Whether a pack holds the module, and that pack's pure sum. A native module counts at the top of the pack
// or in "mp/", where the loader finds native modules.
bool moduleInPack(bool bytecode, const char* name, std::int32_t* sum) {
    // For "vuruvo_ui" this looks for "vm/vuruvo_ui.jxvm"; the native form is "vuruvo_uix86.dll",
    // at the top first and in "mp/" only if that fails.
    if (bytecode) {
        return FS_PackHoldsFile(Str_FormatTemp("vm/%s.jxvm", name), sum) == 1;
    }
    return FS_PackHoldsFile(Str_FormatTemp("%sx86.dll", name), sum) == 1 ||
           FS_PackHoldsFile(Str_FormatTemp("mp/%sx86.dll", name), sum) == 1;
}
} // namespace

// Checks the client's list of pack sums against the server's. The arguments are the cgame sum, the
// ui sum, a mark starting with '@', one or more pack sums and a digest. Where pure checks do not
// apply, pureAuthentic is left as it was.
void SV_CpCmd(svClient_t* client) {
    if (!SV_PureChecksApply()) {
        return;
    }
    const bool bytecodeCgame = Cvar_IntegerOf("vm_cgame") != 0;
    const bool bytecodeUi = Cvar_IntegerOf("vm_ui") != 0;
    std::int32_t cgameSum = 0;
    std::int32_t uiSum = 0;
    bool good = moduleInPack(bytecodeCgame, "vuruvo_cgame", &cgameSum) && moduleInPack(bytecodeUi, "vuruvo_ui", &uiSum);
    // The proof's arguments, kept before the server's list is tokenised over them.
    std::vector<std::string> proof;
    proof.reserve(static_cast<std::size_t>(Cmd_ArgCount()));
    for (int i = 0; i < Cmd_ArgCount(); ++i) {
        proof.emplace_back(Cmd_ArgAt(i));
    }
    const int count = static_cast<int>(proof.size());
    // The count is tested before any argument is looked at. Six is the least that works: argument
    // 4 is then the only pack sum and argument 5 the digest. Cmd_ArgAt still reads the client's
    // line here, as the server's list is split only later.
    good = good && count > 5 && Cmd_ArgAt(1)[0] != '@' && Cmd_ArgAt(2)[0] != '@' && Cmd_ArgAt(3)[0] == '@' &&
           Str_ToInt(Cmd_ArgAt(1)) == cgameSum && Str_ToInt(Cmd_ArgAt(2)) == uiSum;
    if (good) {
        std::set<std::int32_t> serverSums;
        const std::string list = FS_PackPureSumList();
        Cmd_SplitLine(list.c_str());
        // Only the first 1024 sums of the server's list count, so a client naming a later one
        // fails.
        for (int i = 0; i < Cmd_ArgCount() && i < 1024; ++i) {
            serverSums.insert(Str_ToInt(Cmd_ArgAt(i)));
        }
        std::vector<std::int32_t> sums;
        for (int i = 4; i < count - 1; ++i) {
            sums.push_back(Str_ToInt(proof[i].c_str()));
        }
        std::set<std::int32_t> seen;
        std::int32_t digest = sv.checksumFeed;
        for (const std::int32_t sum : sums) {
            // Each sum must be new and on the server's list. The client need not name all the
            // server's packs, but a repeated one fails the proof.
            good = good && seen.insert(sum).second && serverSums.count(sum) != 0;
            digest ^= sum;
        }
        // The digest ties the list to the feed sent with the game state. With feed 10 and sums 3
        // and 5, it goes 10 ^ 3 = 9, 9 ^ 5 = 12, and with the count of 2, 12 ^ 2 = 14.
        digest ^= static_cast<std::int32_t>(sums.size());
        good = good && !sums.empty() && digest == Str_ToInt(proof[count - 1].c_str());
    }
    if (good) {
        client->pureAuthentic = 1;
        return;
    }
    // Any failed check ends here, with no second try: the client gets one last snapshot, which has
    // to go out before the eviction.
    client->pureAuthentic = 0;
    client->nextSnapshotTime = -1;
    client->state = CS_ACTIVE;
    SV_SendSnapshotMessage(client);
    SV_EvictClient(client, "Unpure client detected. Invalid .PK3 files referenced!");
}
