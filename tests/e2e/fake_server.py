"""A scripted game server on 127.0.0.1, built on the independent wire model, for tests of what a server can
make a client do. It answers the handshake, then sends whatever sequenced messages a test writes: a game state
with the configstrings it chooses, download blocks, server commands. It never reads the client's sequenced
packets, so it acknowledges no reliable command of the client's; a test keeps below the client's 128
unacknowledged commands.
"""

import socket
import struct
import time

import wire_client
import wire_model

OOB = b"\xff\xff\xff\xff"
SVC_SERVERCOMMAND, SVC_GAMESTATE, SVC_CONFIGSTRING = 5, 2, 3
SVC_DOWNLOAD, SVC_END = 6, 9
CHALLENGE = 4242


class Message:
    """One server message in bit mode: the reliable acknowledgement (0, whose key text is empty), then
    operations."""

    def __init__(self):
        _, codes = wire_client.static_code()
        self.w = wire_model.BitWriter(codes)
        self.w.field(0, 32)

    def byte(self, value):
        self.w.field(value, 8)
        return self

    def short(self, value):
        self.w.field(value, 16)
        return self

    def long(self, value):
        self.w.field(value, 32)
        return self

    def string(self, text):
        for c in text:
            self.byte(c)
        return self.byte(0)

    def block(self, data):
        for c in data:
            self.byte(c)
        return self

    def gamestate(self, configstrings, client_num=0, checksum_feed=777, command_sequence=0):
        self.byte(SVC_GAMESTATE).long(command_sequence)
        for index, text in sorted(configstrings.items()):
            self.byte(SVC_CONFIGSTRING).short(index).string(text)
        self.byte(SVC_END).long(client_num).long(checksum_feed)
        return self.short(0).long(0)  # no random map

    def download(self, number, data, size=None):
        self.byte(SVC_DOWNLOAD).short(number)
        if number == 0:
            self.long(size)
        return self.short(len(data)).block(data)

    def server_command(self, sequence, text):
        return self.byte(SVC_SERVERCOMMAND).long(sequence).string(text)

    def body(self):
        self.byte(SVC_END)
        return self.w.data()


def system_info(**pairs):
    return b"".join(b"\\" + key.encode() + b"\\" + value.encode() for key, value in pairs.items())


class FakeServer:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.client = None
        self.sequence = 0
        self.received = []  # connectionless texts from the client
        self.status = None  # the "statusResponse" body to answer "getstatus" with, if any

    def close(self):
        self.sock.close()

    def pump(self, seconds):
        """Answers the handshake for a while; every connectionless text received is kept."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                data, sender = self.sock.recvfrom(65536)
            except socket.timeout:
                break
            if not data.startswith(OOB):
                continue
            self.received.append(data[4:])
            if data[4:].startswith(b"getchallenge"):
                self.sock.sendto(OOB + b"challengeResponse %d" % CHALLENGE, sender)
            elif data[4:].startswith(b"getstatus") and self.status is not None:
                self.sock.sendto(OOB + b"statusResponse\n" + self.status, sender)
            elif data[4:].startswith(b"connect"):
                self.client = sender
                self.sock.sendto(OOB + b"connectResponse", sender)

    def wait_for_client(self, seconds=60):
        deadline = time.monotonic() + seconds
        while self.client is None and time.monotonic() < deadline:
            self.pump(0.2)
        return self.client is not None

    def send(self, message):
        """One sequenced packet, scrambled as a server scrambles its messages."""
        self.sequence += 1
        body = message.body()
        first = self.sequence & 0xFF
        packet = struct.pack("<I", self.sequence) + wire_client.rolling_xor(body, 4, CHALLENGE ^ first, b"")
        assert len(packet) < wire_client.FRAGMENT_SIZE, "the fake server sends no fragments"
        self.sock.sendto(packet, self.client)

    def send_oob(self, text):
        self.sock.sendto(OOB + text, self.client)
