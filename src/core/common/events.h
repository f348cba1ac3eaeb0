// System events: the one way input reaches the engine, the queue of events pushed while waiting for time, and the
// journal that records a run's events so that it can be replayed.
#pragma once

#include "core/files/files.h"
#include "core/net/netaddr.h"
#include "platform/sys.h"

#include <cstddef>
#include <cstdint>

inline constexpr int MAX_PUSHED_EVENTS = 1024;
static_assert(sizeof(peeraddr_t) == SYS_PACKET_ADDRESS_BYTES); // the sender at the front of a packet event's data
// A journal record on disk: six little-endian int32, the data pointer written as 0.
inline constexpr int JOURNAL_RECORD_BYTES = 24;
// The largest data block a journal record may announce: a packet event's address and a full datagram. A bigger
// length marks a damaged journal.
inline constexpr int MAX_JOURNAL_DATA = SYS_PACKET_ADDRESS_BYTES + MAX_MSGLEN;

// Dispatches every available event; returns the time (ms) of the empty event that ended the loop.
std::int32_t Com_EventLoop();
// Puts a copy of the event into the pushed-event queue (1024 events; the oldest is dropped when full).
void Com_PushEvent(const systemEvent_t* event);
// Moves every available real event into the pushed-event queue; returns the time (ms) of the empty event.
std::int32_t Com_EventClock();
// The next event from the platform, or from the journal while replaying.
systemEvent_t Com_FetchRealEvent();
// Opens the journal files for the mode given by `journal` (0 off, 1 record, 2 replay).
void Com_OpenJournal();
// Closes the event journal ("journal.dat"); the journal data file stays open.
void Com_CloseJournal();
// Hands a packet to the server, timing it when com_speeds is set.
void Com_TimedServerPacket(const peeraddr_t& from, bitmsg_t* msg);
// Empties the pushed-event queue, freeing the events' data.
void Com_ClearPushedEvents();
// Events waiting in the pushed-event queue.
std::int32_t Com_PushedEventCount();

// The journal mode fixed at start-up: 0 off, 1 record, 2 replay.
std::int32_t Com_JournalMode();
// The handle of "journaldata.dat" (the whole-file reader's record of configuration files), 0 when not open.
fshandle_t Com_JournalDataHandle();
