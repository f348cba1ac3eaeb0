// The connection commands the client answers itself and the forwarding of the rest to the server.
#include "client/client_commands.h"
#include "client/cinematic.h"

#include "client/client.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "platform/net_sys.h"

#include <cstring>

namespace {

// Serves a few console commands on the client and passes unknown ones to the server as reliable
// commands. Reconnecting works by queuing a "connect" line in the command buffer rather than by
// touching the connection here. The other half prepares text from a peer for printing: keys are
// expanded into a buffer of fixed size first, and control codes are replaced last, so looked-up
// text is filtered as well.
constexpr char SERVER_TEXT_PREFIX[] = "MP_SVGAME_";

// Appends within the expanded text's size, cutting what does not fit.
void AppendCut(char* out, std::size_t* length, const char* text, std::size_t count) {
    // The length stays at 1023 or less, so this unsigned subtraction can't wrap; a full buffer
    // gives a room of 0.
    const std::size_t room = EXPANDED_TEXT_SIZE - 1 - *length;
    const std::size_t taken = std::min(room, count);
    std::memcpy(out + *length, text, taken);
    *length += taken;
    out[*length] = '\0';
}

// The terminator counts as an end, which keeps the key scan inside the string.
bool EndsKey(char c) {
    return c == '\0' || c == ' ' || c == '.' || c == ':' || c == '\n';
}

void Cmd_f() {
    if (cls.state != CP_IN_GAME || cls.demoPlaying) {
        Com_Print("Not connected to a server.\n");
        return;
    }
    if (Cmd_ArgCount() > 1) {
        CL_AddReliableCommand(Cmd_ArgsJoined());
    }
}

void Disconnect_f() {
    SCR_StopCinematic();
    Cvar_Assign("ui_singlePlayerActive", "0");
    if (cls.state != CP_DISCONNECTED && cls.state != CP_CINEMATIC) {
        Com_RaiseError(ERRLVL_DISCONNECT, "Disconnected from server");
    }
}

void Reconnect_f() {
    if (cls.serverName[0] == '\0' || std::strcmp(cls.serverName, "localhost") == 0) {
        Com_Print("Can't reconnect to localhost.\n");
        return;
    }
    Cvar_Assign("ui_singlePlayerActive", "0");
    // The 16 extra bytes hold "connect " (8) and the line feed (1); the terminator is already in
    // the size of serverName.
    char line[sizeof(cls.serverName) + 16];
    Com_sprintf(line, sizeof(line), "connect %s\n", cls.serverName);
    Cbuf_AddText(line);
}

void Model_f() {
    if (Cmd_ArgAt(1)[0] != '\0') {
        Cvar_Assign("model", Cmd_ArgAt(1));
    } else {
        Com_Print("model is set to %s\n", Cvar_TextOf("model"));
    }
}

void OpenedList_f() {
    Com_Print("Opened PK3 Names: %s\n", FS_PackNameList());
}

void ReferencedList_f() {
    Com_Print("Referenced PK3 Names: %s\n", FS_ReferencedPackNameList());
}

} // namespace

void CL_RegisterConnectionCommands() {
    Cmd_AddCommand("cmd", Cmd_f);
    Cmd_AddCommand("disconnect", Disconnect_f);
    Cmd_AddCommand("reconnect", Reconnect_f);
    Cmd_AddCommand("model", Model_f);
    Cmd_AddCommand("showip", Sys_PrintLocalIPs);
    Cmd_AddCommand("fs_openedList", OpenedList_f);
    Cmd_AddCommand("fs_referencedList", ReferencedList_f);
}

void CL_PassCommandToServer() {
    const char* command = Cmd_ArgAt(0);
    // The release half of a key binding is dropped silently; its "+" half gets the "Unknown
    // command" message below.
    if (command[0] == '-') {
        return;
    }
    if (cls.demoPlaying || cls.state < CP_CONNECTED || command[0] == '+') {
        Com_Print("Unknown command \"%s\"\n", command);
        return;
    }
    CL_AddReliableCommand(Cmd_ArgCount() > 1 ? Cmd_WholeLine() : command);
}

void CL_StripTerminalControls(char* text) {
    for (; *text != '\0'; ++text) {
        // Without the unsigned cast, a byte such as 0xE9 could be negative, compare below 0x20 and
        // turn into '.'.
        const auto c = static_cast<unsigned char>(*text);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
            *text = '.';
        }
    }
}

printableText_t CL_PrintablePeerText(const char* text) {
    printableText_t out;
    Jx_strncpyz(out.text, text, sizeof(out.text));
    CL_StripTerminalControls(out.text);
    return out;
}

void CL_ExpandServerText(char* out, const char* in) {
    Jx_strncpyz(out, in, EXPANDED_TEXT_SIZE);
    const std::size_t inLength = std::strlen(in);
    // A text of 1024 bytes or more is cut and filtered but its keys are not expanded, so a key in
    // the loop below always fits in the reference buffer.
    if (inLength == 0 || inLength >= EXPANDED_TEXT_SIZE) {
        CL_StripTerminalControls(out);
        return;
    }
    std::size_t length = 0;
    out[0] = '\0';
    for (const char* s = in; *s != '\0';) {
        // "@@@WAIT: now" looks up "MP_SVGAME_WAIT" and then copies ": now". Further '@' signs
        // before the key are skipped too, while "@@@" at the very end is copied as it stands.
        if (s[0] == '@' && s[1] == '@' && s[2] == '@' && s[3] != '\0') {
            while (*s == '@') {
                ++s;
            }
            char reference[EXPANDED_TEXT_SIZE + sizeof(SERVER_TEXT_PREFIX)];
            std::size_t keyLength = 0;
            while (!EndsKey(s[keyLength])) {
                ++keyLength;
            }
            Com_sprintf(reference, sizeof(reference), "%s%.*s", SERVER_TEXT_PREFIX, static_cast<int>(keyLength), s);
            const char* text = SE_Lookup(reference);
            AppendCut(out, &length, text, std::strlen(text));
            s += keyLength;
            continue;
        }
        AppendCut(out, &length, s, 1);
        ++s;
    }
    CL_StripTerminalControls(out);
}
