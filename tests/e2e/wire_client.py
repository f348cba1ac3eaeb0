"""A game client built on the independent wire model: it joins a server over UDP, reads the game state and
the snapshots' player states, and sends moves. It keeps to what a player's connection needs: one sequenced
channel with fragments, the scrambling of both directions, the reliable server commands and full (not
delta-coded) snapshots.
"""

import socket
import struct
import time

import wire_model

OOB = b"\xff\xff\xff\xff"
FRAGMENT_BIT = 0x80000000
FRAGMENT_SIZE = 1300

SVC_NOP = 1
SVC_GAMESTATE, SVC_CONFIGSTRING, SVC_BASELINE, SVC_SERVERCOMMAND = 2, 3, 4, 5
SVC_DOWNLOAD, SVC_SNAPSHOT, SVC_MAPCHANGE, SVC_END = 6, 7, 8, 9
CLOP_MOVE_NODELTA, CLOP_COMMAND, CLOP_END = 3, 4, 5
CSI_SYSTEMINFO = 1

_TREE = None
_CODES = None


def static_code():
    global _TREE, _CODES
    if _TREE is None:
        _TREE, _CODES = wire_model.seeded_codes()
    return _TREE, _CODES


def signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def name_hash(text, limit=32):
    """The key hash of a command text: sum of (i + 119) x the signed character, folded."""
    total = 0
    for i, ch in enumerate(text[:limit]):
        c = ch - 256 if ch > 127 else ch
        total += (i + 119) * c
    h = signed32(total)
    return signed32(h ^ (h >> 10) ^ (h >> 20))


def rolling_xor(data, start, key_byte, key_text):
    """Both directions' scrambling: the key rolls over the text ('%' as '.') from byte `start` on."""
    out = bytearray(data)
    key = key_byte & 0xFF
    index = 0
    for p in range(start, len(out)):
        if index >= len(key_text):
            index = 0
        c = key_text[index] if index < len(key_text) else 0
        if c == ord("%"):
            c = ord(".")
        key = (key ^ (c << (p & 1))) & 0xFF
        out[p] ^= key
        if index < len(key_text):
            index += 1
    return bytes(out)


class BitReader:
    """Bit-mode message reading: raw low bits first, then each whole byte through the static code."""

    def __init__(self, data):
        self.data = data
        self.bit = 0
        self.tree, _ = static_code()

    def raw(self):
        if self.bit >> 3 >= len(self.data):
            self.bit += 1
            return 0
        value = (self.data[self.bit >> 3] >> (self.bit & 7)) & 1
        self.bit += 1
        return value

    def past_end(self):
        return self.bit > len(self.data) * 8

    def field(self, width):
        signed = width < 0
        width = abs(width)
        value = 0
        low = width % 8
        for i in range(low):
            value |= self.raw() << i
        for j in range(width // 8):
            value |= self.tree.decode(self.raw) << (low + 8 * j)
        if signed and value & (1 << (width - 1)):
            value -= 1 << width
        return value

    def byte(self):
        return self.field(8)

    def short(self):
        return self.field(-16)

    def long(self):
        return signed32(self.field(32))

    def string(self):
        out = bytearray()
        while not self.past_end():
            c = self.byte()
            if c == 0:
                break
            out.append(c)
        return bytes(out)


def read_float(r):
    if r.field(1) == 0:
        return struct.unpack("<I", struct.pack("<f", float(r.field(13) - 4096)))[0]
    return r.field(32) & 0xFFFFFFFF


ENTITY_WORDS = 54
END_OF_ENTITIES = 1023


def read_entity_delta(r, base):
    """One delta-coded entity after its number: the entity's 54 words on top of `base`, or None when removed."""
    if r.field(1):  # removed
        return None
    words = list(base)
    if not r.field(1):  # unchanged
        return words
    count = r.field(8)
    if count > len(wire_model.ENTITY_FIELDS):
        raise ValueError("bad entity field count %d" % count)
    for index, bits in wire_model.ENTITY_FIELDS[:count]:
        if not r.field(1):
            continue
        if bits == 0:
            words[index] = read_float(r) if r.field(1) else 0
        else:
            words[index] = r.field(bits) & 0xFFFFFFFF if r.field(1) else 0
    return words


def empty_entity(number):
    words = [0] * ENTITY_WORDS
    words[0] = number
    return words


def read_player_state(r):
    """A player state delta-coded against an empty one, as 217 words."""
    words = [0] * 217
    count = r.field(8)
    if count > len(wire_model.PLAYER_FIELDS):
        raise ValueError("bad player field count %d" % count)
    for index, bits in wire_model.PLAYER_FIELDS[:count]:
        if not r.field(1):
            continue
        words[index] = read_float(r) if bits == 0 else r.field(bits) & 0xFFFFFFFF
    if r.field(1):
        for first, elements, value_bits in wire_model.PLAYER_ARRAYS:
            if not r.field(1):
                continue
            mask = r.field(elements)
            for i in range(elements):
                if mask >> i & 1:
                    words[first + i] = r.field(value_bits) & 0xFFFFFFFF
    return words


class MessageReader:
    """What a player learns from the server's messages once they are out of the channel: the reliable
    commands, the game state and the latest full snapshot. A demo file holds such messages as they are."""

    def __init__(self):
        self.server_id = 0
        self.checksum_feed = 0
        self.client_num = -1
        self.command_sequence = 0  # server commands received
        self.commands = [b""] * 128
        self.configstrings = {}
        self.snapshot_time = None
        self.player = None
        self.entities = {}  # number -> 54 words, of the latest full snapshot
        self.baselines = {}
        self.gamestates = 0
        self.downloads = []  # (block number, announced size or None, data bytes or refusal text)

    def read_message(self, body):
        r = BitReader(body)
        r.long()
        while not r.past_end():
            op = r.byte()
            if op == SVC_SERVERCOMMAND:
                number = r.long()
                text = r.string()
                if number > self.command_sequence:
                    self.command_sequence = number
                    self.commands[number & 127] = text
            elif op == SVC_GAMESTATE:
                self.read_gamestate(r)
            elif op == SVC_NOP:
                continue
            elif op == SVC_DOWNLOAD:
                self.read_download(r)
            elif op == SVC_SNAPSHOT:
                if not self.read_snapshot(r):
                    return  # a delta snapshot is not read, so nothing after it is either
            else:
                return

    def read_gamestate(self, r):
        self.gamestates += 1
        self.command_sequence = r.long()
        self.configstrings = {}
        self.baselines = {}
        while True:
            op = r.byte()
            if op == SVC_CONFIGSTRING:
                index = r.short()
                self.configstrings[index] = r.string()
            elif op == SVC_BASELINE:
                number = r.field(10)
                self.baselines[number] = read_entity_delta(r, empty_entity(number))
            else:
                break
        self.client_num = r.long()
        self.checksum_feed = r.long()
        info = self.configstrings.get(CSI_SYSTEMINFO, b"").split(b"\\")
        values = dict(zip(info[1::2], info[2::2]))
        self.server_id = int(values.get(b"sv_serverid", b"0"))

    def read_download(self, r):
        """A download block: number, the size for block 0 (-1 with a refusal text), length and bytes."""
        number = r.short()
        size = r.long() if number == 0 else None
        if size == -1:
            self.downloads.append((number, size, r.string()))
            return
        length = r.short()
        self.downloads.append((number, size, bytes(r.byte() for _ in range(max(0, length)))))

    def read_snapshot(self, r):
        server_time = r.long()
        distance = r.byte()
        r.byte()  # flags
        area_bytes = r.byte()
        for _ in range(area_bytes):
            r.byte()
        if distance != 0:
            return False  # only full snapshots are read (this client asks for no others)
        self.snapshot_time = server_time
        self.player = read_player_state(r)
        # A full snapshot codes each entity against its baseline.
        entities = {}
        while not r.past_end():
            number = r.field(10)
            if number == END_OF_ENTITIES:
                self.entities = entities
                return True
            words = read_entity_delta(r, self.baselines.get(number) or empty_entity(number))
            if words is not None:
                entities[number] = words
        return False


class Peer:
    """One UDP socket on a chosen loopback address."""

    def __init__(self, port, host="127.0.0.1"):
        self.address = ("127.0.0.1", port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((host, 0))
        self.sock.settimeout(0.5)

    def ask(self, payload, prefix=b"", tries=3):
        for _ in range(tries):
            self.sock.sendto(payload, self.address)
            try:
                while True:
                    data = self.sock.recv(65536)
                    if data.startswith(OOB) and data[4:].startswith(prefix):
                        return data
            except socket.timeout:
                continue
        return None

    def timed_ask(self, payload, prefix, wait=1.0):
        """Sends once; the first reply with the prefix within `wait` seconds and the seconds it took, or
        none and none."""
        sent = time.time()
        self.sock.sendto(payload, self.address)
        while True:
            remaining = sent + wait - time.time()
            if remaining <= 0:
                return None, None
            self.sock.settimeout(remaining)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return None, None
            if data.startswith(OOB) and data[4:].startswith(prefix):
                return data, time.time() - sent

    def replies(self, wait=0.5):
        out = []
        self.sock.settimeout(wait)
        try:
            while True:
                out.append(self.sock.recv(65536))
        except socket.timeout:
            return out

    def close(self):
        self.sock.close()



class Client(MessageReader):
    def __init__(self, port, name="walker", jxport=4321, host=None):
        super().__init__()
        self.address = ("127.0.0.1", port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        if host is not None:  # a sender address of its own in 127/8
            self.sock.bind((host, 0))
        self.sock.settimeout(0.2)
        self.name = name
        self.jxport = jxport
        self.challenge = 0
        self.outgoing = 1
        self.incoming = 0
        self.fragments = b""
        self.fragment_sequence = None
        self.own_commands = [b""] * 128  # reliable commands of ours, by number
        self.own_sequence = 0
        self.own_acknowledged = 0
        self.bytes_sent = 0  # datagram bytes each way, for the figures of a test
        self.bytes_received = 0

    def close(self):
        self.sock.close()

    # ------------------------------------------------------------------------------ connectionless

    def ask(self, payload, prefix, tries=20):
        for _ in range(tries):
            self.sock.sendto(payload, self.address)
            deadline = time.time() + 1.0
            while time.time() < deadline:
                try:
                    data, _ = self.sock.recvfrom(65536)
                except socket.timeout:
                    continue
                if data.startswith(OOB) and data[4:].startswith(prefix):
                    return data[4:]
        return None

    def join(self):
        reply = self.ask(OOB + b"getchallenge", b"challengeResponse")
        if reply is None:
            return "no challenge"
        self.challenge = int(reply.split()[1])
        userinfo = "\\name\\%s\\rate\\25000\\snaps\\20\\protocol\\2004\\jxport\\%d\\challenge\\%d" % (
            self.name, self.jxport, self.challenge)
        packet = wire_model.connectionless_data(('connect "%s"' % userinfo).encode() + b"\x00")
        if self.ask(packet, b"connectResponse", tries=5) is None:
            return "connect refused"
        return None

    # ------------------------------------------------------------------------------------ channel

    def command(self, text):
        """Queues a reliable command: it goes with every message until the server has run it."""
        self.own_sequence += 1
        self.own_commands[self.own_sequence & 127] = text.encode() if isinstance(text, str) else text

    def send(self, moves=(), last=CLOP_END):
        """One client message: acknowledgements, then moves without delta, or the end."""
        packet = self.datagram(moves, last)
        self.bytes_sent += len(packet)
        self.sock.sendto(packet, self.address)

    def datagram(self, moves=(), last=CLOP_END):
        """The next client message as a channel datagram, with `last` for the end byte when there are no
        moves (another byte makes a message the server must refuse)."""
        _, codes = static_code()
        w = wire_model.BitWriter(codes)
        w.field(self.server_id, 32)
        w.field(self.incoming, 32)
        w.field(self.command_sequence, 32)
        for number in range(self.own_acknowledged + 1, self.own_sequence + 1):
            w.field(CLOP_COMMAND, 8)
            w.field(number & 0xFFFFFFFF, 32)
            for c in self.own_commands[number & 127] + b"\x00":
                w.field(c, 8)
        if moves:
            w.field(CLOP_MOVE_NODELTA, 8)
            w.field(len(moves), 8)
            held = self.commands[self.command_sequence & 127].replace(b"%", b".")
            key = signed32(self.incoming ^ self.checksum_feed ^ name_hash(held))
            previous = bytes(24)
            for move in moves:
                wire_model.cmd_delta(w, key & 0xFFFFFFFF, previous, move)
                previous = move
        else:
            w.field(last, 8)
        body = w.data()
        if len(body) > 12:
            key_byte = self.challenge ^ self.server_id ^ self.incoming
            body = rolling_xor(body, 12, key_byte, self.commands[self.command_sequence & 127])
        header = struct.pack("<IH", self.outgoing, self.jxport)
        self.outgoing += 1
        return header + body

    def receive(self, wait=0.2):
        """Reads every datagram that arrives within `wait` seconds; returns the messages parsed."""
        parsed = 0
        deadline = time.time() + wait
        while True:
            remaining = deadline - time.time()
            if remaining <= 0:
                return parsed
            self.sock.settimeout(remaining)
            try:
                data, sender = self.sock.recvfrom(65536)
            except socket.timeout:
                return parsed
            if sender != self.address or data.startswith(OOB) or len(data) < 4:
                continue
            self.bytes_received += len(data)
            body = self.accept(data)
            if body is not None:
                self.parse(data[0], body)
                parsed += 1

    def accept(self, packet):
        """The channel: in-order sequences only, fragments joined; the message body or None."""
        sequence = struct.unpack_from("<I", packet)[0]
        fragmented = bool(sequence & FRAGMENT_BIT)
        sequence &= ~FRAGMENT_BIT
        if sequence <= self.incoming:
            return None
        if not fragmented:
            self.incoming = sequence
            self.fragments = b""
            return packet[4:]
        start, length = struct.unpack_from("<HH", packet, 4)
        # The pieces of one message only: a fragment of another sequence starts the buffer afresh, or the
        # head of one message and the tail of the next would be taken as a message.
        if sequence != self.fragment_sequence:
            self.fragment_sequence = sequence
            self.fragments = b""
        if start != len(self.fragments):
            return None
        self.fragments += packet[8:8 + length]
        if length == FRAGMENT_SIZE:
            return None
        self.incoming = sequence
        body, self.fragments = self.fragments, b""
        return body

    # ------------------------------------------------------------------------------------ messages

    def parse(self, first_byte, body):
        # After its first four bytes the body is scrambled with the last command of ours that the server ran,
        # whose number the first four bytes give.
        executed = BitReader(body).long()
        if executed > self.own_acknowledged:
            self.own_acknowledged = min(executed, self.own_sequence)
        key = self.own_commands[executed & 127] if 0 < executed <= self.own_sequence else b""
        self.read_message(rolling_xor(body, 4, self.challenge ^ first_byte, key))

def move(server_time, forward=0, right=0, up=0, yaw_degrees=0):
    """A 24-byte input command."""
    return struct.pack(wire_model.CMD_LAYOUT, server_time, 0, yaw_degrees * 65536 // 360 & 0xFFFF, 0, 0, 0,
                       forward, right, up)


def origin(words):
    return [wire_model.as_float(words[i]) for i in (6, 7, 8)]


def entity_origin(words):
    """An entity's position: the base of its position trajectory."""
    return [wire_model.as_float(words[i]) for i in (6, 7, 8)]
