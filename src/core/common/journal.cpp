// The event journal: while recording, every event taken from the platform is written to "journal.dat"; while
// replaying, the events come from that file instead, so that a run repeats exactly.
#include "core/common/common.h"
#include "core/common/common_private.h"
#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"

namespace {
// Records the stream of platform events to a file, or plays it back in place of the platform.
// Com_OpenJournal picks the mode from the "journal" variable and opens two files; from then on
// Com_FetchRealEvent either rebuilds an event from the file or takes one through the hook table
// and, when recording, writes it out before returning it. A record is six 32-bit fields, low byte
// first, followed by the event's payload. One static state holds the mode and both handles, and
// the two files are closed by separate calls.
enum JournalMode : std::int32_t { JOURNAL_OFF = 0, JOURNAL_RECORD = 1, JOURNAL_REPLAY = 2 };

// A zero handle means no open file, so a value-initialised state is a journal that is off. The
// data handle is only kept here for callers of Com_JournalDataHandle.
struct JournalState {
    std::int32_t mode;
    fshandle_t events; // "journal.dat"
    fshandle_t data;   // "journaldata.dat"
};
JournalState journal;

// Writes the low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
// getInt32 must mirror this.
void putInt32(std::uint8_t* out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

std::int32_t getInt32(const std::uint8_t* in) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    return static_cast<std::int32_t>(bits);
}

[[noreturn]] void readFailed() {
    Com_RaiseError(ERRLVL_FATAL, "Error reading from journal file");
}

systemEvent_t replayEvent() {
    std::uint8_t record[JOURNAL_RECORD_BYTES];
    // A short read is fatal, so a replay also ends here when the recording runs out.
    if (FS_Read(record, sizeof(record), journal.events) != JOURNAL_RECORD_BYTES) {
        readFailed();
    }
    systemEvent_t event{};
    event.time = getInt32(record + 0);
    event.type = static_cast<systemEventType_t>(getInt32(record + 4));
    event.value = getInt32(record + 8);
    event.value2 = getInt32(record + 12);
    event.dataLength = getInt32(record + 16);
    // The recorded pointer (record + 20) meant something only to the recording run.
    if (event.dataLength == 0) {
        return event;
    }
    // No real event carries more than an address and a full datagram; more means a damaged journal.
    if (event.dataLength < 0 || event.dataLength > MAX_JOURNAL_DATA) {
        readFailed();
    }
    // The payload gets a fresh zone block that leaves with the event, so whoever takes the event
    // holds it. It is freed here only when the read fails.
    event.data = Z_Malloc(event.dataLength, TAG_EVENT, true);
    if (FS_Read(event.data, event.dataLength, journal.events) != event.dataLength) {
        Z_Free(event.data);
        readFailed();
    }
    return event;
}

void recordEvent(const systemEvent_t& event) {
    std::uint8_t record[JOURNAL_RECORD_BYTES];
    // A null pointer forces the length to 0. A length without bytes behind it would make the
    // replay take the next record for payload.
    const std::int32_t dataLength = event.data != nullptr ? event.dataLength : 0;
    putInt32(record + 0, event.time);
    putInt32(record + 4, event.type);
    putInt32(record + 8, event.value);
    putInt32(record + 12, event.value2);
    putInt32(record + 16, dataLength);
    // The pointer's slot is written as 0, which keeps the record at its full size and the file
    // independent of memory addresses.
    putInt32(record + 20, 0);
    if (FS_Write(record, sizeof(record), journal.events) != JOURNAL_RECORD_BYTES ||
        (dataLength > 0 && FS_Write(event.data, dataLength, journal.events) != dataLength)) {
        Com_RaiseError(ERRLVL_FATAL, "Error writing to journal file");
    }
}
} // namespace

// Opens the file for writing and closes it again, then hands back a second handle opened for
// appending. The result is 0 when either open fails.
fshandle_t Com_CreateInPlace(const char* name) {
    const fshandle_t empty = FS_FOpenFileWrite(name);
    if (empty == 0) {
        return 0;
    }
    FS_CloseHandle(empty);
    return FS_FOpenFileAppend(name);
}

systemEvent_t Com_FetchRealEvent() {
    if (journal.mode == JOURNAL_REPLAY) {
        return replayEvent();
    }
    systemEvent_t event = coreHooks.nextPlatformEvent();
    if (journal.mode == JOURNAL_RECORD) {
        recordEvent(event);
    }
    return event;
}

void Com_OpenJournal() {
    Com_ApplyStartupSets("journal");
    const configVar_t* variable = Cvar_Get("journal", "0", CVAR_WRITE_PROTECTED);
    journal = JournalState{};
    journal.mode = variable->integer;
    if (journal.mode == JOURNAL_OFF) {
        return;
    }
    if (journal.mode == JOURNAL_RECORD) {
        Com_Print("Journaling events\n");
        journal.events = Com_CreateInPlace("journal.dat");
        journal.data = Com_CreateInPlace("journaldata.dat");
    } else if (journal.mode == JOURNAL_REPLAY) {
        Com_Print("Replaying journaled events\n");
        FS_FOpenFileRead("journal.dat", &journal.events, true);
        FS_FOpenFileRead("journaldata.dat", &journal.data, true);
    }
    // Both files are needed, so one failure closes both and turns journaling off. A mode other
    // than 0, 1 or 2 opened nothing and ends here too.
    if (journal.events == 0 || journal.data == 0) {
        FS_CloseHandle(journal.events);
        FS_CloseHandle(journal.data);
        journal = JournalState{};
        Cvar_Assign("journal", "0");
        Com_Print("Couldn't open journal files\n");
    }
}

void Com_CloseJournal() {
    if (journal.events != 0) {
        // With the file system already down, the handle is just forgotten.
        if (coreHooks.fsIsReady()) {
            FS_CloseHandle(journal.events);
        }
        journal.events = 0;
    }
    // Nothing takes events after this; a replay must not read from the closed handle.
    journal.mode = JOURNAL_OFF;
}

// Separate from Com_CloseJournal, so the data file can stay open after the event file is closed;
// the mode is left alone.
void Com_CloseJournalData() {
    if (journal.data != 0 && coreHooks.fsIsReady()) {
        FS_CloseHandle(journal.data);
    }
    journal.data = 0;
}

// Forgets both handles without closing them, so files still in use must be closed first.
void Com_ResetJournalState() {
    journal = JournalState{};
}

std::int32_t Com_JournalMode() {
    return journal.mode;
}

fshandle_t Com_JournalDataHandle() {
    return journal.data;
}
