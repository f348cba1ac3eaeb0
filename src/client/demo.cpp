// Recording and playing demos.
#include "client/demo.h"

#include "client/avi_capture.h"
#include "client/cinematic.h"
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "client/console.h"
#include "client/screen.h"

#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"
#include "core/net/netaddr.h"
#include "core/net/protocol.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "platform/sys.h"
#include "sound/sound.h"

#include <cstring>

// Records the server messages a client receives into a file and plays such a file back through the
// same parser. Record_f opens the file and writes a game state built from the client's current
// data. From then on CL_WriteDemoMessage appends one record per message until CL_StopRecord_f
// writes the end marker. Playback starts in CL_PlayDemo_f, which feeds records through
// CL_ReadDemoMessage until the level is loaded; running out of records leads to CL_DemoCompleted.
// Recording keeps its handle and flags in cls, playback keeps its handle in clDemo, and both use
// the sequence number in clConn.
clientDemo_t clDemo;

namespace {

constexpr int DEMO_NAME_SIZE = 64;
constexpr int DEMO_PATH_SIZE = 256;
constexpr int LAST_DEMO_NUMBER = 9999;

// Compares the count written with the count asked for, so a partial write is a failure too. Writes
// go to cls.demoFile, which must be open before this is called.
bool WriteAll(const void* data, std::int32_t size) {
    return FS_Write(data, size, cls.demoFile) == size;
}

// The game state of the level being recorded, as the server would send it to a client joining now.
void WriteGamestate() {
    static std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    MSG_UseBitMode(&msg);
    // CL_ReadDemoMessage hands this message to CL_ParseServerMessage like any other, so the order
    // and width of the fields here must match what that parser reads.
    MSG_PutLong(&msg, clConn.reliableSequence);
    MSG_PutByte(&msg, svc_gamestate);
    MSG_PutLong(&msg, clConn.serverCommandSequence);
    for (int index = 0; index < MAX_CONFIGSTRINGS; ++index) {
        // Unset strings are left out. Each string that is kept carries its own index, so the gaps
        // do no harm.
        if (cl.gameState.stringOffsets[index] == 0) {
            continue;
        }
        MSG_PutByte(&msg, svc_configstring);
        MSG_PutShort(&msg, index);
        MSG_PutLargeString(&msg, CL_ConfigString(index));
    }
    // Baselines are encoded as differences from an all-zero entity, because whoever plays the demo
    // has no earlier state to compare with.
    const entstate_t nothing{};
    for (const entstate_t& baseline : cl.entityBaselines) {
        if (baseline.number == 0) {
            continue;
        }
        MSG_PutByte(&msg, svc_baseline);
        MSG_WriteDeltaEntity(&msg, &nothing, &baseline, true);
    }
    MSG_PutByte(&msg, svc_end);
    MSG_PutLong(&msg, clConn.clientNum);
    MSG_PutLong(&msg, clConn.checksumFeed);
    MSG_PutShort(&msg, 0); // no random map
    MSG_PutLong(&msg, 0);
    MSG_PutByte(&msg, svc_end);

    // The game state is numbered one below the latest server message, so it sorts before the
    // messages that follow. If the client has reached message 500, this record carries 499.
    const std::int32_t header[2] = {clConn.serverMessageSequence - 1, msg.curSize};
    if (!WriteAll(header, sizeof(header)) || !WriteAll(buffer, msg.curSize)) {
        Com_Print("ERROR: couldn't write demo header.\n");
    }
}

void Record_f() {
    if (Cmd_ArgCount() > 2) {
        Com_Print("record <demoname>\n");
        return;
    }
    if (cls.demoRecording) {
        // A single-player demo that is already running makes the command return without a word;
        // only an ordinary recording gets the message.
        if (!cls.spDemoRecording) {
            Com_Print("Already recording.\n");
        }
        return;
    }
    if (cls.state != CP_IN_GAME) {
        Com_Print("You must be in a level to record.\n");
        return;
    }
    if (NET_IsLoopbackAdr(clConn.serverAddress) != 0 && Cvar_IntegerOf("g_synchronousClients") == 0) {
        Com_Print("^3WARNING: You should set 'g_synchronousClients 1' for smoother demo recording\n");
    }
    char name[DEMO_PATH_SIZE];
    char demoName[DEMO_NAME_SIZE];
    if (Cmd_ArgCount() == 2) {
        Jx_strncpyz(demoName, Cmd_ArgAt(1), sizeof(demoName));
        Com_sprintf(name, sizeof(name), "demos/%s%s", demoName, DEMO_FILE_ENDING.data());
    } else {
        // Takes the first free name, counting up from 0: with demo0000 and demo0001 on disk the
        // result is demo0002. Both demoName and name hold the chosen number when the loop ends.
        for (std::int32_t number = 0; number <= LAST_DEMO_NUMBER; ++number) {
            CL_DemoFilename(number, demoName, sizeof(demoName));
            Com_sprintf(name, sizeof(name), "demos/%s%s", demoName, DEMO_FILE_ENDING.data());
            if (FS_HomeFileExists(name) == 0) {
                break; // all taken: demo9999 is written again
            }
        }
    }
    Com_Print("recording to %s.\n", name);
    cls.demoFile = FS_FOpenFileWrite(name);
    if (cls.demoFile == 0) {
        Com_Print("ERROR: couldn't open.\n");
        return;
    }
    cls.demoRecording = true;
    cls.spDemoRecording = Cvar_IntegerOf("ui_recordSPDemo") != 0;
    Jx_strncpyz(cls.demoName, demoName, sizeof(cls.demoName));
    // CL_WriteDemoMessage tests demoRecording and demoFile but not this flag, so holding messages
    // back while it is set is up to the callers.
    cls.demoWaiting = true;
    // Must come after cls.demoFile is set, since WriteAll writes to that handle, and before any
    // other message, since playback needs the game state first.
    WriteGamestate();
}

void StopVideo_f() {
    CL_AviClose();
}

bool HasDemoExtension(const char* name) {
    const char* extension = DEMO_FILE_ENDING.data();
    const std::size_t length = std::strlen(name);
    const std::size_t extensionLength = std::strlen(extension);
    // The length is tested first, because for a shorter name the pointer would land before the
    // start of the string. For "intro.dm_2004" (13 characters, extension 8) the comparison starts
    // at offset 5.
    return length >= extensionLength && Str_ICompare(name + length - extensionLength, extension) == 0;
}

} // namespace

void CL_DemoFilename(std::int32_t number, char* buffer, std::int32_t size) {
    // A number outside 0..9999 would not fit four digits, so it falls back to the last name.
    // Otherwise each digit is split off in turn: 1234 gives 1, 12 % 10 = 2, 123 % 10 = 3 and 4.
    if (number < 0 || number > LAST_DEMO_NUMBER) {
        Com_sprintf(buffer, size, "demo9999");
        return;
    }
    Com_sprintf(buffer, size, "demo%i%i%i%i", number / 1000, number / 100 % 10, number / 10 % 10, number % 10);
}

void CL_WriteDemoMessage(const bitmsg_t* msg, std::int32_t headerBytes) {
    if (!cls.demoRecording || cls.demoFile == 0 || headerBytes < 0 || headerBytes > msg->curSize) {
        return;
    }
    // The length stored is that of the payload alone: a 1000-byte message with a 4-byte channel
    // header is recorded as 996 bytes, starting at data + 4.
    const std::int32_t header[2] = {clConn.serverMessageSequence, msg->curSize - headerBytes};
    if (!WriteAll(header, sizeof(header)) || !WriteAll(msg->data + headerBytes, header[1])) {
        // A full disk ends the recording rather than leaving a file whose records run into each other.
        Com_Print("^3WARNING: the demo could not be written; recording stopped\n");
        CL_StopRecord_f();
    }
}

void CL_StopRecord_f() {
    if (!cls.demoRecording) {
        Com_Print("Not recording a demo.\n");
        return;
    }
    const std::int32_t endMarker[2] = {-1, -1};
    // The result is not checked, since this also runs after a failed write on a full disk. A demo
    // without its marker still ends properly, because CL_ReadDemoMessage treats a short read as
    // the end too.
    WriteAll(endMarker, sizeof(endMarker));
    FS_CloseHandle(cls.demoFile);
    cls.demoFile = 0;
    cls.demoRecording = false;
    cls.spDemoRecording = false;
    Com_Print("Stopped demo.\n");
}

void CL_NextDemo() {
    char next[MAX_STRING_CHARS];
    Jx_strncpyz(next, Cvar_TextOf("nextdemo"), sizeof(next));
    Com_DevPrint("CL_NextDemo: %s\n", next);
    if (next[0] == '\0') {
        return;
    }
    // The cvar is emptied before the command runs, from the local copy. Emptying it afterwards
    // would wipe a nextdemo that the command itself had set.
    Cvar_Assign("nextdemo", "");
    Cbuf_ExecuteText(EXEC_NOW, next);
}

void CL_DemoCompleted() {
    if (Cvar_IntegerOf("timedemo") != 0) {
        const std::int32_t time = Sys_TimeMsec(0) - cl.timeDemoStart;
        // Guards the division below. As an example, 3000 frames in 60000 ms are reported as 60.0
        // seconds and 50.0 fps.
        if (time > 0) {
            Com_Print("%i frames, %3.1f seconds: %3.1f fps\n", cl.timeDemoFrames, time / 1000.0,
                      cl.timeDemoFrames * 1000.0 / time);
        }
    }
    SCR_StopCinematic();
    Cvar_Assign("ui_singlePlayerActive", "0");
    if (cls.state != CP_DISCONNECTED && cls.state != CP_CINEMATIC) {
        // Com_RaiseError does not return, so the steps below run only when the client is already
        // disconnected or showing a cinematic.
        Com_RaiseError(ERRLVL_DISCONNECT, "Disconnected from server");
    }
    S_HaltAllSounds();
    CL_SendModuleCommand(cls.uiVm, UIC_SHOW_MENU, 1);
    CL_NextDemo();
}

void CL_ReadDemoMessage() {
    if (clDemo.playbackFile == 0) {
        CL_DemoCompleted();
        return;
    }
    std::int32_t sequence = 0;
    if (FS_Read(&sequence, 4, clDemo.playbackFile) != 4) {
        CL_DemoCompleted();
        return;
    }
    clConn.serverMessageSequence = sequence;
    std::int32_t length = 0;
    // The -1 of the end marker is tested here, ahead of the general check for negative lengths,
    // because it is the normal end of a demo while other negative values are errors.
    if (FS_Read(&length, 4, clDemo.playbackFile) != 4 || length == -1) {
        CL_DemoCompleted();
        return;
    }
    // Both bounds must hold before the read below, which puts length bytes into a buffer of
    // MAX_MSGLEN.
    if (length > MAX_MSGLEN) {
        Com_RaiseError(ERRLVL_DROP, "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN");
    }
    if (length < 0) {
        Com_RaiseError(ERRLVL_DROP, "CL_ReadDemoMessage: demoMsglen < 0");
    }
    static std::uint8_t buffer[MAX_MSGLEN];
    if (FS_Read(buffer, length, clDemo.playbackFile) != length) {
        Com_Print("Demo file was truncated.\n");
        CL_DemoCompleted();
        return;
    }
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    // The bytes were read straight into the buffer rather than put there through the message
    // functions, so the size has to be set by hand.
    msg.curSize = length;
    clConn.lastPacketTime = cls.realTime;
    CL_ParseServerMessage(&msg);
}

void CL_PlayDemo_f() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("playdemo <demoname>\n");
        return;
    }
    char name[DEMO_NAME_SIZE];
    Jx_strncpyz(name, Cmd_ArgAt(1), sizeof(name));
    // The listen server must be gone before the demo loads its level, or it releases that level a frame later.
    Cvar_Assign("sv_killserver", "2");
    // Runs a server frame at once, so that the shutdown asked for by sv_killserver happens now and
    // not after the demo has begun.
    coreHooks.serverFrame(0);
    CL_DropConnection(1);

    char path[DEMO_PATH_SIZE];
    if (HasDemoExtension(name)) {
        Com_sprintf(path, sizeof(path), "demos/%s", name);
    } else {
        Com_sprintf(path, sizeof(path), "demos/%s%s", name, DEMO_FILE_ENDING.data());
    }
    fshandle_t file = 0;
    FS_FOpenFileRead(path, &file, true);
    if (file == 0) {
        // The literal name "(null)" is reported as no demo having been selected instead of as a
        // path that could not be opened.
        if (Str_ICompare(name, "(null)") == 0) {
            Com_RaiseError(ERRLVL_DROP, "%s", SE_Lookup("CON_TEXT_NO_DEMO_SELECTED"));
        }
        Com_RaiseError(ERRLVL_DROP, "couldn't open %s", path);
    }
    // Set only after the old connection was dropped: CL_StopDemoPlayback belongs to the end of a
    // connection and would close this handle and clear demoPlaying.
    clDemo.playbackFile = file;
    Jx_strncpyz(cls.demoName, name, sizeof(cls.demoName));
    Con_Close();
    cls.state = CP_CONNECTED;
    cls.demoPlaying = true;
    Jx_strncpyz(cls.serverName, name, sizeof(cls.serverName));
    // Parses records back to back, starting with the game state, until parsing moves the state on
    // to CP_AWAITING_SNAPSHOT or the demo ends and the state falls below CP_CONNECTED. The state
    // must therefore be CP_CONNECTED on entry.
    while (cls.state >= CP_CONNECTED && cls.state < CP_AWAITING_SNAPSHOT) {
        CL_ReadDemoMessage();
    }
    clConn.firstDemoFrameSkipped = false;
}

void CL_StopDemoPlayback() {
    if (clDemo.playbackFile != 0) {
        FS_CloseHandle(clDemo.playbackFile);
    }
    // Zeroing the handle makes a second call harmless: it finds 0 and closes nothing.
    clDemo = {};
    cls.demoPlaying = false;
}

void CL_Video_f() {
    if (!cls.demoPlaying) {
        Com_Print("The video command can only be used when playing back demos\n");
        return;
    }
    char name[DEMO_PATH_SIZE];
    if (Cmd_ArgCount() == 2) {
        Com_sprintf(name, sizeof(name), "videos/%s.avi", Cmd_ArgAt(1));
    } else {
        std::int32_t number = 0;
        for (; number <= LAST_DEMO_NUMBER; ++number) {
            Com_sprintf(name, sizeof(name), "videos/video%d%d%d%d.avi", number / 1000, number / 100 % 10,
                        number / 10 % 10, number % 10);
            if (FS_HomeFileExists(name) == 0) {
                break;
            }
        }
        // The counter passes the last number only when no name was free. Unlike Record_f, which
        // then writes over demo9999, this gives up and leaves the existing videos alone.
        if (number > LAST_DEMO_NUMBER) {
            Com_Print("^1ERROR: no free file names to create video\n");
            return;
        }
    }
    CL_AviOpen(name);
}

void CL_RegisterDemoCommands() {
    Cmd_AddCommand("record", Record_f);
    Cmd_AddCommand("stoprecord", CL_StopRecord_f);
    Cmd_AddCommand("demo", CL_PlayDemo_f);
    Cmd_AddCommand("video", CL_Video_f);
    Cmd_AddCommand("stopvideo", StopVideo_f);
}
