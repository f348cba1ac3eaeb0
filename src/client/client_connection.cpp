// The connection to a server: the "connect" command, the handshake and its resends, the packets received and
// the time-out.
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_channel.h"
#include "client/client_commands.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "client/console.h"
#include "client/demo.h"
#include "client/screen.h"
#include "client/server_browser.h"

#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/netaddr.h"
#include "core/net/netchan.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "platform/net_sys.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Takes the client from the "connect" command to a running channel and feeds it the packets that
// arrive. The state moves from CP_REQUESTING_CHALLENGE through CP_SENDING_CONNECT to CP_CONNECTED:
// CL_CheckForResend repeats the request that fits the state, and the replies, dispatched by
// CL_HandleOutOfBand, advance it. Once connected, sequenced packets pass through the channel to
// the message parser and, while recording, to the demo. The handlers share clConn.lastPacketTime,
// which incoming server packets renew and CL_CheckTimeout measures against.
constexpr int INFO_TEXT_SIZE = 1024;
// A connect time far enough back that the first request to a local server goes out at once.
constexpr std::int32_t LOCAL_CONNECT_TIME = -3000;

// Out-of-band packets come from anyone, and the developer trace of each reaches the console and the log:
// a second of them gets a few lines, and the rest only a count, or a flood of small packets would write
// more to the disk than it costs to send.
constexpr int OOB_TRACED_PER_SECOND = 8;

// Counts in windows of one second. With 50 packets in a window, 8 are traced and 42 counted; that
// count is printed by the first packet after the window, since nothing else runs this code. Each
// call uses up a place, so ask once per packet.
bool OutOfBandTraceAllowed() {
    static std::int32_t windowStart = 0;
    static int traced = 0;
    static int untraced = 0;
    const std::int32_t now = Sys_TimeMsec(0);
    // The second test starts a new window if the clock has gone backwards, which would otherwise
    // hold the old one open.
    if (now - windowStart >= 1000 || now < windowStart) {
        if (untraced > 0) {
            Com_DevPrint("%d out-of-band packets not traced\n", untraced);
        }
        windowStart = now;
        traced = untraced = 0;
    }
    if (traced >= OOB_TRACED_PER_SECOND) {
        ++untraced;
        return false;
    }
    ++traced;
    return true;
}

// The connect request carries the user info and the keys the server checks it by.
void SendConnectRequest() {
    char info[INFO_TEXT_SIZE];
    Jx_strncpyz(info, Cvar_BuildInfoString(CVAR_IN_USERINFO), sizeof(info));
    char number[16];
    Com_sprintf(number, sizeof(number), "%i", PROTOCOL_VERSION);
    Info_SetValueForKey(info, "protocol", number);
    Com_sprintf(number, sizeof(number), "%i", Cvar_IntegerOf("net_jxport"));
    Info_SetValueForKey(info, "jxport", number);
    Com_sprintf(number, sizeof(number), "%i", clConn.challenge);
    Info_SetValueForKey(info, "challenge", number);

    char text[INFO_TEXT_SIZE];
    Com_sprintf(text, sizeof(text), "connect \"%s\"", info);
    NET_SendConnectionlessData(SIDE_CLIENT, clConn.serverAddress, text, static_cast<int>(std::strlen(text)));
    // The request just sent carries the current user info, so that change is no longer pending;
    // the other flags stay set.
    cvar_changedFlags &= ~CVAR_IN_USERINFO;
}

// Counts only while a challenge is being requested. A reply from another address is refused once a
// challenge is held; while it is still 0, the sender is taken as the server.
void ChallengeResponse(const peeraddr_t& from) {
    if (cls.state != CP_REQUESTING_CHALLENGE) {
        Com_Print("Unwanted challenge response received.  Ignored.\n");
        return;
    }
    if (NET_CompareAdr(from, clConn.serverAddress) == 0 && clConn.challenge != 0) {
        Com_DevPrint("Challenge response received from unexpected source. Ignored.\n");
        return;
    }
    // A proxy may answer for another server: that server is the one we connect to now.
    clConn.challenge = Str_ToInt(Cmd_ArgAt(1));
    clConn.serverAddress = from;
    cls.state = CP_SENDING_CONNECT;
    // The resend count and clock start afresh, because the connect request is a new step with its
    // own repeats.
    clConn.connectPacketCount = 0;
    clConn.connectTime = CONNECT_NOW;
    Com_DevPrint("challengeResponse: %d\n", clConn.challenge);
}

// Requests are repeated, so more than one answer can arrive; the first sets up the channel and
// later ones stop at the state test. Preparing the channel again would disturb a connection
// already in use.
void ConnectResponse(const peeraddr_t& from) {
    if (cls.state >= CP_CONNECTED) {
        Com_Print("Dup connect received.  Ignored.\n");
        return;
    }
    if (cls.state != CP_SENDING_CONNECT) {
        Com_Print("connectResponse packet while not connecting.  Ignored.\n");
        return;
    }
    if (NET_CompareBaseAdr(from, clConn.serverAddress) == 0) {
        Com_Print("connectResponse from a different address.  Ignored.\n");
        return;
    }
    // The channel is bound to the address the reply came from, and sequenced packets are compared
    // with that address from here on.
    Netchan_Prepare(SIDE_CLIENT, &clConn.netchan, from, Cvar_IntegerOf("net_jxport"));
    cls.state = CP_CONNECTED;
    // At a realTime of 0 this already gives 9999 ms since the last packet, so the 1000 ms wait in
    // CL_ReadyToSendPacket does not delay the first one.
    clConn.lastPacketSentTime = -9999;
}

// Needs the arrival time of the packet before this one. CL_HandlePacketEvent has already set
// lastPacketTime to now for the "disconnect" itself, so measuring from that would give 0 ms of
// silence and the packet would be ignored.
void DisconnectPacket(const peeraddr_t& from, std::int32_t previousPacketTime) {
    // A stray "disconnect" from an earlier connection must not end this one while the server still talks.
    if (cls.state < CP_AUTHORIZING || NET_CompareAdr(from, clConn.netchan.remoteAddress) == 0 ||
        cls.realTime - previousPacketTime < DISCONNECT_QUIET_MSEC) {
        return;
    }
    Com_Print("Server disconnected for unknown reason\n");
    CL_DropConnection(1);
}

peeraddr_t remoteConsoleAddress{}; // where the last rcon went while not connected

// Accepts text from the server being joined or from the target of the last rcon, whose answer may
// come while no connection exists. The text is kept in clConn.serverMessage as well as printed.
void PrintPacket(const peeraddr_t& from, bitmsg_t* msg) {
    if (NET_CompareAdr(from, clConn.serverAddress) == 0 && NET_CompareAdr(from, remoteConsoleAddress) == 0) {
        return;
    }
    char text[EXPANDED_TEXT_SIZE];
    CL_ExpandServerText(text, MSG_GetString(msg));
    Jx_strncpyz(clConn.serverMessage, text, sizeof(clConn.serverMessage));
    // The text goes in as an argument, so a percent sign sent by the peer is not read as a format.
    Com_Print("%s", text);
}

// Value of lastPacketTime before the latest packet from the server replaced it; DisconnectPacket
// measures the silence from it.
std::int32_t previousPacketTime = 0;

void Connect_f() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("usage: connect [server]\n");
        return;
    }
    // The name waits in a local copy while the old connection is dropped; cls.serverName takes it
    // only afterwards.
    char server[sizeof(cls.serverName)];
    Jx_strncpyz(server, Cmd_ArgAt(1), sizeof(server));
    Cvar_Assign("ui_singlePlayerActive", "0");
    clConn.serverMessage[0] = '\0';
    if (Cvar_IntegerOf("sv_running") != 0 && std::strcmp(server, "localhost") == 0) {
        coreHooks.serverStop("Server quit\n");
    }
    // The flag has to be set before the zero-length server frame, which gives a local server its
    // chance to act on it before the new connection starts.
    Cvar_Assign("sv_killserver", "1");
    coreHooks.serverFrame(0);
    CL_DropConnection(1);
    Con_Close();

    Jx_strncpyz(cls.serverName, server, sizeof(cls.serverName));
    if (NET_ParseAddress(cls.serverName, &clConn.serverAddress) == 0) {
        Com_Print("Bad server address\n");
        cls.state = CP_DISCONNECTED;
        return;
    }
    // Port 0 means the address named none, so the default is filled in, converted to the form the
    // address field holds.
    if (clConn.serverAddress.port == 0) {
        clConn.serverAddress.port = NET_PortField(PORT_SERVER);
    }
    const std::uint8_t* ip = clConn.serverAddress.ip;
    Com_Print("%s resolved to %i.%i.%i.%i:%i\n", cls.serverName, ip[0], ip[1], ip[2], ip[3],
              NET_PortOf(clConn.serverAddress));
    // A loopback server is sent the connect request directly, without the challenge step.
    cls.state = NET_IsLoopbackAdr(clConn.serverAddress) != 0 ? CP_SENDING_CONNECT : CP_REQUESTING_CHALLENGE;
    cls.keyCatchers = 0;
    clConn.connectTime = CONNECT_NOW;
    clConn.connectPacketCount = 0;
    Cvar_Assign("cl_currentServerAddress", server);
    CL_RequestMotd();
}

// Sends one out-of-band packet outside the reliable commands, so it works without a connection.
// The target stays in remoteConsoleAddress, which lets PrintPacket accept the answer.
void Rcon_f() {
    const char* password = Cvar_TextOf("rconPassword");
    if (password[0] == '\0') {
        Com_Print("You must set 'rconpassword' before\nissuing an rcon command.\n");
        return;
    }
    if (cls.state >= CP_CONNECTED) {
        remoteConsoleAddress = clConn.netchan.remoteAddress;
    } else {
        const char* address = Cvar_TextOf("rconAddress");
        if (address[0] == '\0') {
            Com_Print("You must either be connected,\nor set the 'rconAddress' cvar\nto issue rcon commands\n");
            return;
        }
        NET_ParseAddress(address, &remoteConsoleAddress);
        if (remoteConsoleAddress.port == 0) {
            remoteConsoleAddress.port = NET_PortField(PORT_SERVER);
        }
    }
    const char* line = Cmd_WholeLine();
    // Skips "rcon " (5 characters), leaving "status" from "rcon status"; the minimum keeps a bare
    // "rcon" from pointing past its terminator.
    const std::size_t skipped = std::min<std::size_t>(std::strlen(line), 5);
    char text[MAX_RELIABLE_COMMAND_TEXT];
    // Four 0xff bytes mark the packet as connectionless.
    std::memset(text, 0xff, 4);
    Com_sprintf(text + 4, sizeof(text) - 4, "rcon %s %s", password, line + skipped);
    // The 5 is the four marker bytes plus the terminator: "rcon pw status" has 14 characters and
    // goes out as 19 bytes.
    NET_SendRawPacket(SIDE_CLIENT, static_cast<int>(std::strlen(text + 4) + 5), text, remoteConsoleAddress);
}

void Configstrings_f() {
    if (cls.state != CP_IN_GAME) {
        Com_Print("Not connected to a server.\n");
        return;
    }
    for (int i = 0; i < MAX_CONFIGSTRINGS; ++i) {
        // Offset 0 marks a configstring that is not set, so it is skipped.
        if (cl.gameState.stringOffsets[i] != 0) {
            Com_Print("%4i: %s\n", i, CL_ConfigString(i));
        }
    }
}

void Clientinfo_f() {
    Com_Print("--------- Client Information ---------\n");
    Com_Print("state: %i\n", cls.state);
    Com_Print("Server: %s\n", cls.serverName);
    Com_Print("User info settings:\n");
    Info_PrintPairs(Cvar_BuildInfoString(CVAR_IN_USERINFO));
    Com_Print("--------------------------------------\n");
}

} // namespace

void CL_RegisterConnectCommand() {
    Cmd_AddCommand("connect", Connect_f);
    Cmd_AddCommand("rcon", Rcon_f);
    Cmd_AddCommand("configstrings", Configstrings_f);
    Cmd_AddCommand("clientinfo", Clientinfo_f);
}

// Two ways in: a client already on the local server falls back to CP_CONNECTED and keeps its
// channel, while any other drops its connection and starts at the connect request.
void CL_BeginLocalServerLoad() {
    if (Cvar_IntegerOf("cl_running") == 0) {
        return;
    }
    Cvar_Assign("cl_currentServerAddress", "Localhost");
    Con_Close();
    cls.keyCatchers = 0;
    // Already on the local server: stay connected and take the new game state when it comes.
    if (cls.state >= CP_CONNECTED && Str_ICompare(cls.serverName, "localhost") == 0) {
        cls.state = CP_CONNECTED;
        browser.updateInfoString[0] = '\0';
        clConn.serverMessage[0] = '\0';
        // The old level's configstrings must not outlast it, so the state is emptied before the
        // new one arrives.
        cl.gameState = {};
        // CP_CONNECTED is paced at one packet per 1000 ms; the old time lifts that wait for the
        // next packet.
        clConn.lastPacketSentTime = -9999;
        SCR_UpdateScreen();
        return;
    }
    Cvar_Assign("nextmap", "");
    CL_DropConnection(1);
    Jx_strncpyz(cls.serverName, "localhost", sizeof(cls.serverName));
    cls.state = CP_SENDING_CONNECT;
    cls.keyCatchers = 0;
    SCR_UpdateScreen();
    clConn.connectTime = LOCAL_CONNECT_TIME;
    // The state, connect time and address must all be in place before CL_CheckForResend, which
    // reads the three of them.
    NET_ParseAddress(cls.serverName, &clConn.serverAddress);
    CL_CheckForResend(); // the connect request goes out in this frame
}

// Meant to be called repeatedly: it does nothing outside the two handshake states or before
// HANDSHAKE_RESEND_MSEC has passed. Datagrams can be lost, so the same request is repeated until a
// reply changes the state.
void CL_CheckForResend() {
    if (cls.demoPlaying || (cls.state != CP_REQUESTING_CHALLENGE && cls.state != CP_SENDING_CONNECT) ||
        cls.realTime - clConn.connectTime < HANDSHAKE_RESEND_MSEC) {
        return;
    }
    clConn.connectTime = cls.realTime;
    ++clConn.connectPacketCount;
    if (cls.state == CP_REQUESTING_CHALLENGE) {
        NET_SendConnectionlessText(SIDE_CLIENT, clConn.serverAddress, "getchallenge");
    } else {
        SendConnectRequest();
    }
}

void CL_HandleOutOfBand(const peeraddr_t& from, bitmsg_t* msg) {
    // The local network scan's broadcast reaches this socket too; no server runs here to answer it.
    if (Sys_IsOwnAddress(from) != 0) {
        return;
    }
    // Connectionless packets are plain bytes, so raw reading starts first, then the 4-byte marker
    // is skipped. The first line is split into arguments that handlers read with Cmd_ArgAt; what
    // follows it stays in the message for those that are given msg.
    MSG_StartRawRead(msg);
    MSG_GetLong(msg);
    Cmd_SplitLine(MSG_GetLine(msg));
    const char* word = Cmd_ArgAt(0);
    // Asked once and kept, so that both trace lines of a packet count as one.
    const bool traced = OutOfBandTraceAllowed();
    if (traced) {
        Com_DevPrint("CL packet %s: %s\n", NET_AddressText(from), CL_PrintablePeerText(word).text);
    }

    if (Str_ICompare(word, "challengeResponse") == 0) {
        ChallengeResponse(from);
    } else if (Str_ICompare(word, "connectResponse") == 0) {
        ConnectResponse(from);
    } else if (Str_ICompare(word, "disconnect") == 0) {
        DisconnectPacket(from, previousPacketTime);
    } else if (Str_ICompare(word, "echo") == 0) {
        NET_SendConnectionlessText(SIDE_CLIENT, from, "%s", Cmd_ArgAt(1));
    } else if (Str_ICompare(word, "print") == 0) {
        PrintPacket(from, msg);
    } else if (Str_ICompare(word, "infoResponse") == 0) {
        CL_ServerInfoPacket(from, msg);
    } else if (Str_ICompare(word, "statusResponse") == 0) {
        CL_ServerStatusResponse(from, msg);
    } else if (Str_ICompare(word, "motd") == 0) {
        CL_MotdPacket(from);
    } else if (Str_ICompareN(word, "getserversResponse", 18) == 0) {
        // Compares just the 18 letters of the word, so data that follows it directly does not
        // prevent the match.
        CL_ServersResponsePacket(from, msg);
    } else if (traced) {
        Com_DevPrint("Unknown connectionless packet command.\n");
    }
}

void CL_HandlePacketEvent(const peeraddr_t& from, bitmsg_t* msg) {
    // Only the server's packets keep the connection alive; anyone can send a stray datagram.
    if (NET_CompareAdr(from, clConn.serverAddress) != 0 || NET_CompareAdr(from, clConn.netchan.remoteAddress) != 0) {
        // The old time must be saved before the next line overwrites it.
        previousPacketTime = clConn.lastPacketTime;
        clConn.lastPacketTime = cls.realTime;
    }
    // Handled ahead of the state and address tests below, because handshake replies arrive before
    // a channel exists and browser answers come from other servers.
    if (NET_IsConnectionless(*msg)) {
        CL_HandleOutOfBand(from, msg);
        return;
    }
    if (cls.state < CP_CONNECTED) {
        return;
    }
    if (msg->curSize < 4) {
        Com_Print("%s: Runt packet\n", NET_AddressText(from));
        return;
    }
    if (NET_CompareAdr(from, clConn.netchan.remoteAddress) == 0) {
        Com_DevPrint("%s:sequenced packet without connection\n", NET_AddressText(from));
        return;
    }
    // 0 means there is nothing to parse yet, as when the packet was refused or is a fragment of an
    // unfinished message.
    if (CL_Netchan_Process(&clConn.netchan, msg) == 0) {
        return;
    }
    std::int32_t sequence = 0;
    std::memcpy(&sequence, msg->data, sizeof(sequence));
    // Set before parsing; CL_WritePacket sends this number back as the acknowledgement, and
    // PlanMoves compares it with the snapshot's to choose delta moves.
    clConn.serverMessageSequence = sequence;
    clConn.lastPacketTime = cls.realTime;
    // Parsing moves readCount on, so the end of the header is noted first for the demo writer.
    const std::int32_t headerBytes = msg->readCount;
    CL_ParseServerMessage(msg);
    // Tested after parsing, so the flags as the parser leaves them decide whether this message is
    // recorded.
    if (cls.demoRecording && !cls.demoWaiting) {
        CL_WriteDemoMessage(msg, headerBytes);
    }
}

void CL_CheckTimeout() {
    const bool pausedLocally = CL_IsPaused() != 0 && Cvar_IntegerOf("sv_paused") != 0;
    // A cl_timeout of 200 allows 200000 ms of silence; exactly that much still counts as alive.
    if (pausedLocally || cls.state < CP_CONNECTED || cls.state == CP_CINEMATIC ||
        cls.realTime - clConn.lastPacketTime <= Cvar_IntegerOf("cl_timeout") * 1000) {
        // One frame that is in time clears the count, so only late frames in a row add up.
        cl.timeoutCount = 0;
        return;
    }
    // One long frame (a level load) must not end the connection, so several late frames in a row are needed.
    if (++cl.timeoutCount > TIMEOUT_FRAMES) {
        const char* text = SE_Lookup("MP_SVGAME_SERVER_CONNECTION_TIMED_OUT");
        Com_Print("\n%s\n", text);
        Com_RaiseError(ERRLVL_DROP, "%s", text);
    }
}
