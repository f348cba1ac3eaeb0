#!/usr/bin/env python3
"""What a hostile peer can make the dedicated server do, over real UDP on 127.0.0.1, with the default
settings: fetch files it must not have, guess the numbers that guard a connect, hold the player slots,
shut out new senders, make the server write or send far more than it was sent, and put control bytes into
the console and the log. Each case is one check below; the figures (reply bytes per request byte, log bytes
per junk byte) are printed at the end.

    hostile_peer_e2e.py <vuruvo program> <sample game folder>
"""

import ctypes
import os
import shutil
import socket
import sys
import struct
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import report  # noqa: E402
import wire_client  # noqa: E402
import wire_model  # noqa: E402

PASSWORD = "hostile-e2e-secret"
PACK = "zz_arena.pk3"
OOB = b"\xff\xff\xff\xff"


def make_root(sample):
    """The sample game with its map in a pack, which the server then uses and may hand out."""
    root = tempfile.mkdtemp(prefix="vvhostile.")
    base = os.path.join(root, "base")
    shutil.copytree(sample, base)
    maps = os.path.join(base, "maps")
    with zipfile.ZipFile(os.path.join(base, PACK), "w", zipfile.ZIP_DEFLATED) as archive:
        for name in os.listdir(maps):
            archive.write(os.path.join(maps, name), "maps/" + name)
    shutil.rmtree(maps)
    with open(os.path.join(base, "server.cfg"), "a") as cfg:
        cfg.write('set rconPassword "%s"\n' % PASSWORD)
    return root


def joined_client(port, name, jxport):
    client = wire_client.Client(port, name=name, jxport=jxport)
    if client.join() is not None:
        return None
    for _ in range(40):
        client.send()
        client.receive(0.1)
        if client.gamestates:
            return client
    return None


def run_commands(client, texts, wait=1.5):
    """Sends the commands one message each and gathers the download blocks and game states that follow."""
    client.downloads = []
    before = client.gamestates
    for text in texts:
        client.command(text)
        client.send()
        client.receive(0.02)
    deadline = time.time() + wait
    while time.time() < deadline:
        client.send()
        client.receive(0.1)
    return client.downloads, client.gamestates - before


# ---------------------------------------------------------------------------------------------- cases

def check_downloads(client, root, check):
    """Only the pack in use leaves the server, however the name is written."""
    secret_names = ["base/server.cfg", "base\\server.cfg", "BASE/SERVER.CFG", "./base/server.cfg",
                    "../base/server.cfg", "base/" + PACK + "/../server.cfg", "base/vuruvo_default.cfg",
                    "base/mp/vuruvo_gamex86.dll", "jxconsole.log", "base/jxconsole.log"]
    for name in secret_names:
        blocks, _ = run_commands(client, ["download " + name])
        refused = [b for b in blocks if b[1] == -1]
        check("download %r is refused as unreferenced" % name,
              refused and refused[0][2].startswith(b'File "' + name.encode() + b'" is not referenced'))
        check("download %r gives no bytes" % name, not any(b[1] != -1 for b in blocks))
        check("download %r leaks no password" % name, not any(PASSWORD.encode() in b[2] for b in blocks))
    size = os.path.getsize(os.path.join(root, "base", PACK))
    for name in ["base/" + PACK, "BASE\\" + PACK.upper()]:
        blocks, _ = run_commands(client, ["download " + name])
        first = [b for b in blocks if b[0] == 0]
        check("download %r sends the pack in use" % name, first and first[0][1] == size)
        run_commands(client, ["stopdl"], wait=0.3)


def check_donedl(client, check, figures):
    """A game state again only after a download, and at most once a second."""
    _, states = run_commands(client, ["donedl"] * 5)
    check("donedl without a download sends no game state (%d sent)" % states, states == 0)
    sent, received = client.bytes_sent, client.bytes_received
    _, states = run_commands(client, ["download base/none.pk3"] + ["donedl"] * 20, wait=0.5)
    check("twenty donedl after one download send one game state (%d sent)" % states, states <= 1)
    # Every message carries each command the server has not acknowledged yet, and each is answered by a
    # snapshot message: the figure is what the whole exchange cost both ways.
    figures.append(("download and 20 donedl, all messages both ways", client.bytes_received - received,
                    client.bytes_sent - sent))


def check_stale_server_id(client, check, figures):
    """A player who keeps naming an old map while acknowledging the latest messages says it lost its game
    state each time; the server sends it again at most once a second."""
    real_id = client.server_id
    before = client.gamestates
    sent, received = client.bytes_sent, client.bytes_received
    deadline = time.time() + 3.0
    while time.time() < deadline:
        client.server_id = real_id ^ 0x5A5A
        client.send()
        client.receive(0.02)
    states = client.gamestates - before
    client.server_id = real_id
    check("a stale map id for 3 s brings at most 4 game states (%d)" % states, states <= 4)
    figures.append(("stale map id for 3 s, all messages both ways", client.bytes_received - received,
                    client.bytes_sent - sent))


class Player(wire_client.Client):
    """A scripted player who notes whether the server let it go and how its snapshots keep coming."""

    def __init__(self, port, name, jxport):
        super().__init__(port, name=name, jxport=jxport)
        self.dropped = None
        self.snapshots = 0
        self.command_time = 1

    def parse(self, first_byte, body):
        before, seen = self.command_sequence, self.snapshot_time
        super().parse(first_byte, body)
        for number in range(before + 1, self.command_sequence + 1):
            if self.commands[number & 127].startswith(b"disconnect"):
                self.dropped = self.commands[number & 127]
        if self.snapshot_time is not None and self.snapshot_time != seen:
            self.snapshots += 1

    def tick(self, walking):
        """One message: a move forward when walking (which enters the world), else acknowledgements."""
        if walking and self.snapshot_time is not None:
            self.command_time = max(self.command_time + 50, self.snapshot_time)
            self.send([wire_client.move(self.command_time, forward=127)])
        else:
            self.send()
        self.receive(0.01)

    def leave(self):
        """Says goodbye, so that the slot is free again at once, and closes the socket."""
        self.command("disconnect")
        for _ in range(3):
            self.send()
        self.close()

    def command_time_run(self):
        """The time of the last move the game ran for this player, from its latest snapshot."""
        return None if self.player is None else wire_client.signed32(self.player[0])


def joined_player(port, name, jxport, walking):
    player = Player(port, name, jxport)
    if player.join() is not None:
        return None
    for _ in range(40):
        player.tick(False)
        if player.gamestates:
            break
    for _ in range(20 if walking else 0):
        player.tick(True)
    return player if player.gamestates else None


def checked_player(port, name, jxport, walking, check):
    """A joined player, or None with the failure noted."""
    player = joined_player(port, name, jxport, walking)
    check("%s joins" % name, player is not None)
    return player


def play(players, seconds, walkers=()):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for player in players:
            player.tick(player in walkers)


def server_lines(log_path, text):
    """How often the server's log holds a text; the log ("logfile" 2) is written through at every line."""
    if not os.path.exists(log_path):
        return 0
    with open(log_path, "rb") as log:
        return log.read().count(text)


def check_flooders(port, server, log, check, figures):
    """One datagram of 140 chat lines from a player, primed or in the game, lets that player go and no one
    else: not a player in the game, not one still priming, not a bot."""
    server.stdin.write(b"addbot floodwitness\n")
    server.stdin.flush()
    walker = checked_player(port, "walker", 4401, True, check)
    waiter = checked_player(port, "waiter", 4402, False, check)
    if walker is None or waiter is None:
        return
    overflows = server_lines(log, b"Server command overflow")
    for kind, jxport in (("primed", 4403), ("active", 4404)):
        flooder = checked_player(port, "flood" + kind, jxport, kind == "active", check)
        if flooder is None:
            continue
        for i in range(140):
            flooder.command("say %d" % i)
        flood = flooder.datagram()
        flooder.sock.sendto(flood, flooder.address)
        play([walker, waiter, flooder], 2.0, walkers=(walker,))
        check("the %s flooder of %d bytes is let go (%s)" % (kind, len(flood), flooder.dropped),
              flooder.dropped is not None)
        flooder.close()
        before = walker.snapshots, waiter.snapshots
        play([walker, waiter], 1.0, walkers=(walker,))
        for player, seen in zip((walker, waiter), before):
            check("%s stays after the %s flood (%s)" % (player.name, kind, player.dropped), player.dropped is None)
            check("%s keeps getting snapshots after the %s flood" % (player.name, kind), player.snapshots > seen)
    check("no one's reliable commands overflowed",
          server_lines(log, b"Server command overflow") == overflows)
    check("the bot stays", b"floodwitness" in b" ".join(status_names(port)))
    server.stdin.write(b"kick floodwitness\n")
    server.stdin.flush()
    for player in (walker, waiter):
        player.leave()


def check_spoofed_datagrams(port, log, check, figures):
    """Datagrams in a player's name from another port of its address, every 2 ms for 5 s: bare channel
    headers (one with sequence 2^31-1) and acknowledgements in the clear. None of them takes the player's
    traffic or its sequence: its messages still come to it, and its moves still run."""
    victim = checked_player(port, "victim", 4501, True, check)
    if victim is None:
        return
    spoofer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    spoofer.bind(("127.0.0.1", 0))
    spoofer.setblocking(False)
    fixups = server_lines(log, b"fixing up a translated port")
    stop = threading.Event()
    sent = [0]

    def spoof():
        forged = Player(port, "victim", victim.jxport)
        forged.server_id, forged.incoming = victim.server_id, victim.incoming
        forged.command_sequence = victim.command_sequence
        while not stop.wait(0.002):
            choice = sent[0] % 3
            if choice == 0:
                packet = struct.pack("<IH", victim.outgoing + 50 + sent[0], victim.jxport)
            elif choice == 1:
                packet = struct.pack("<IH", 0x7FFFFFFF, victim.jxport)
            else:
                forged.outgoing = 0x7FFFFFFF
                packet = forged.datagram()
            spoofer.sendto(packet, ("127.0.0.1", port))
            sent[0] += 1
        forged.close()

    thread = threading.Thread(target=spoof, daemon=True)
    snapshots_before = victim.snapshots
    received_before = victim.bytes_received
    thread.start()
    play([victim], 5.0, walkers=(victim,))
    stop.set()
    thread.join()
    stolen = 0
    try:
        while True:
            stolen += not spoofer.recv(65536).startswith(OOB)
    except BlockingIOError:
        pass
    spoofer.close()
    snapshots = victim.snapshots - snapshots_before
    play([victim], 0.5, walkers=(victim,))
    lag = victim.command_time - (victim.command_time_run() or 0)
    check("the spoofer got none of the victim's messages (%d)" % stolen, stolen == 0)
    check("the victim got its snapshots through the spoofing (%d in 5 s)" % snapshots, snapshots >= 60)
    check("no port was fixed up for the spoofer",
          server_lines(log, b"fixing up a translated port") == fixups)
    check("the victim's moves still run (%d ms behind)" % lag, 0 <= lag <= 300)
    check("the victim stays (%s)" % victim.dropped, victim.dropped is None)
    figures.append(("spoofed datagrams for 5 s, bytes the victim received", victim.bytes_received - received_before,
                    sent[0] * 12))
    victim.leave()


def check_fast_donedl(port, check):
    """A player whose download was done 0.09 s after its game state gets the game state again, once the
    resend interval has passed."""
    player = checked_player(port, "quick", 4601, False, check)
    if player is None:
        return
    time.sleep(0.09)
    player.command("download base/none.pk3")
    player.command("donedl")
    deadline = time.time() + 3.0
    while time.time() < deadline and player.gamestates < 2:
        player.tick(False)
        time.sleep(0.05)
    check("a donedl 0.09 s after the game state gets it again (%d game states)" % player.gamestates,
          player.gamestates == 2)
    player.leave()


def check_slot_line_bounds(port, log, logs, check, figures):
    """A player's bad command bytes and its port flipping at every message write a trickle to the console
    and the log (eight lines at once, then one a second), not a line each."""
    player = checked_player(port, "noisy", 4701, True, check)
    if player is None:
        return
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind(("127.0.0.1", 0))
    cases = [("bad command bytes", b"bad command byte", lambda i: (player.sock, player.datagram(last=0x63))),
             ("a port flip at every message", b"fixing up a translated port",
              lambda i: (other if i % 2 else player.sock,
                         # A turn makes the message long enough to reach the scrambled bytes.
                         player.datagram([wire_client.move(player.command_time + i + 1, forward=127,
                                                           yaw_degrees=30 + i % 90)])))]
    for name, line, make in cases:
        before = sum(os.path.getsize(p) for p in logs)
        lines = server_lines(log, line)
        started = time.time()
        sent = 0
        for i in range(3000):
            sock, packet = make(i)
            sock.sendto(packet, ("127.0.0.1", port))
            sent += len(packet)
            if i % 50 == 49:
                time.sleep(0.03)
        time.sleep(1.0)
        grown = sum(os.path.getsize(p) for p in logs) - before
        printed = server_lines(log, line) - lines
        allowed = 8 + int(time.time() - started) + 1
        figures.append(("%s: console and log bytes per byte received" % name, grown, sent))
        check("%s print %d lines for 3000 datagrams, at most %d" % (name, printed, allowed), 0 < printed <= allowed)
    other.close()
    player.leave()


def channel_checks(program, sample, check, figures):
    """A player's datagrams against a second server with every default, whose sample game holds no pack (so
    that the scripted players, which prove no packs, may play on it)."""
    root = tempfile.mkdtemp(prefix="vvchannel.")
    shutil.copytree(sample, os.path.join(root, "base"))
    port = 25000 + os.getpid() % 2000
    server, stdout_path = programs.start_dedicated(program, root, port)
    try:
        probe = wire_client.Peer(port, "127.0.0.2")
        check("the second server answers", probe.ask(OOB + b"getinfo up", b"infoResponse", tries=120) is not None)
        probe.close()
        log = os.path.join(root, "base", "jxconsole.log")
        check_fast_donedl(port, check)
        check_spoofed_datagrams(port, log, check, figures)
        # Before the flooders: every peer's lines share the server's allowances for each kind and for all,
        # which the flooders' chat lines spend for a while.
        check_slot_line_bounds(port, log, [log, stdout_path], check, figures)
        check_flooders(port, server, log, check, figures)
    finally:
        programs.stop_program(server)
    text = open(stdout_path, "rb").read()
    check("the second server's output holds no control bytes", clean_text(text))
    check("no sanitizer report from the second server",
          not any(mark.encode() in text for mark in report.SANITIZER_MARKS))
    shutil.rmtree(root, ignore_errors=True)
    return text


def monotonic_msec():
    return int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000)


def unguessed_by_the_runtime_generator(feed, started, check):
    """The checksum feed, which every player receives, must not give away the runtime generator's seed.
    With the feed drawn from that generator right after seeding it with the clock (the monotonic clock in
    ms, which this script reads too), a search over the seeds since the server started finds it at once,
    and with it every challenge to come."""
    libc = ctypes.CDLL(None)
    for seed in range(started - 1000, monotonic_msec() + 1):
        libc.srand(seed & 0xFFFFFFFF)
        r1 = libc.rand()
        r2 = libc.rand()
        clock = (feed ^ r2 ^ (r1 << 16)) & 0xFFFFFFFF
        if 0 <= clock - (seed & 0xFFFFFFFF) < 3:  # the feed's clock is read a moment after the seed's
            check("the checksum feed gives the generator's seed away (seed %d)" % seed, False)
            return


def check_challenges(port, check):
    """Challenges from many ports of one address are all different and spread over 32 bits."""
    numbers = []
    for i in range(12):
        peer = wire_client.Peer(port)
        reply = peer.ask(OOB + b"getchallenge", b"challengeResponse")
        peer.close()
        if reply is not None:
            numbers.append(int(reply.split()[1]) & 0xFFFFFFFF)
    check("every getchallenge answers", len(numbers) == 12)
    check("the challenges differ", len(set(numbers)) == len(numbers))
    check("the challenges use their high bits", any(n >> 28 for n in numbers) and any(n & 0xFFFF for n in numbers))


def check_lost_connect_answer(port, check):
    """A player whose connect answer was lost sends the connect again at once: it is answered again rather than
    refused as too soon, so that it speaks before a full server gives its silent slot away. Once it has spoken,
    a connect that soon is refused."""
    player = Player(port, "repeat", 4801)
    reply = player.ask(OOB + b"getchallenge", b"challengeResponse")
    if reply is None:
        check("a challenge for the repeated connect", False)
        return
    player.challenge = int(reply.split()[1])
    userinfo = "\\name\\repeat\\protocol\\2004\\jxport\\%d\\challenge\\%d" % (player.jxport, player.challenge)
    connect = wire_model.connectionless_data(('connect "%s"' % userinfo).encode() + b"\x00")
    answers = [player.ask(connect, b"", tries=2) for _ in range(2)]  # the first as if a bad link lost it
    check("a connect sent again at once is answered again (%s)" % answers,
          all(a is not None and a.startswith(b"connectResponse") for a in answers))
    for _ in range(5):
        player.send()
        player.receive(0.1)
    check("the player who was answered twice gets its game state", player.gamestates >= 1)
    later = player.ask(connect, b"", tries=2)
    check("once it has spoken, a connect that soon is refused (%s)" % later,
          later is not None and later.startswith(b"print\nReconnect rejected : too soon"))
    player.leave()


def bare_connect(port, host, jxport, name):
    """The connectionless half of a join and nothing after it: True when the server took a slot."""
    peer = wire_client.Peer(port, host)
    reply = peer.ask(OOB + b"getchallenge", b"challengeResponse")
    if reply is None:
        peer.close()
        return False
    userinfo = "\\name\\%s\\protocol\\2004\\jxport\\%d\\challenge\\%s" % (name, jxport, reply.split()[1].decode())
    answer = peer.ask(wire_model.connectionless_data(('connect "%s"' % userinfo).encode() + b"\x00"), b"", tries=2)
    peer.close()
    return answer is not None and answer[4:].startswith(b"connectResponse")


def status_names(port):
    peer = wire_client.Peer(port, "127.0.0.200")
    reply = peer.ask(OOB + b"getstatus", b"statusResponse")
    peer.close()
    return [] if reply is None else [line.split(b'"')[1] for line in reply.split(b"\n")[2:] if b'"' in line]


def player_joins(port, host, name, jxport):
    """Whether a player from this address gets through the handshake."""
    player = wire_client.Client(port, name=name, jxport=jxport, host=host)
    joined = player.join() is None
    player.close()
    return joined


def check_slot_holding(port, check):
    """Six bare connects from one address take at most half of the 8 slots, and these are free again soon,
    while a player from the same address who goes on to join is not shut out."""
    taken = sum(bare_connect(port, "127.0.0.60", 5000 + i, "bare%d" % i) for i in range(6))
    check("one address takes at most four slots (%d)" % taken, taken <= 4)
    holding = [n for n in status_names(port) if n.startswith(b"bare")]
    check("the bare connects are listed while they wait", len(holding) == taken)
    # The rest of the slots with bare connects from other addresses: a player still gets in once they have
    # been silent a while.
    for host in range(61, 65):
        for i in range(3):
            bare_connect(port, "127.0.0.%d" % host, 5100 + i, "filler%d" % i)
    time.sleep(6)
    check("a player joins a server full of silent slots", player_joins(port, "127.0.0.66", "latecomer", 6002))
    time.sleep(11)
    holding = [n for n in status_names(port) if n.startswith(b"bare")]
    check("bare connects are given back within 17 s (%d left)" % len(holding), not holding)
    check("a player from that address joins afterwards", player_joins(port, "127.0.0.60", "neighbour", 6001))


def check_bucket_pool(port, check):
    """Requests from more senders than the pool has buckets (spoofed ones, say) do not shut out the next
    sender: a remote command with the right password from a new address is still answered."""
    payload = OOB + b"getinfo flood"
    started = time.time()
    for i in range(17000):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.%d.%d.%d" % (10 + i // 65536, i // 256 % 256, i % 256 or 1), 0))
        sock.sendto(payload, ("127.0.0.1", port))
        sock.close()
        if i % 256 == 255:
            time.sleep(0.02)  # paced, so that the server's receive buffer takes every request
    time.sleep(0.5)
    peer = wire_client.Peer(port, "127.0.0.250")
    reply = peer.ask(OOB + ("rcon %s echo still-here" % PASSWORD).encode(), b"print", tries=3)
    peer.close()
    check("a right rcon is answered after 17000 senders (%.1f s)" % (time.time() - started),
          reply is not None and b"still-here" in reply)


def check_junk_trace(port, logs, check, figures):
    """Unknown connectionless packets cost the log a bounded amount, not more than they carry."""
    before = sum(os.path.getsize(p) for p in logs)
    peer = wire_client.Peer(port, "127.0.0.70")
    junk = OOB + b"xyzzy" + b"A" * 1000
    for _ in range(2000):
        peer.sock.sendto(junk, peer.address)
    peer.close()
    time.sleep(2)
    grown = sum(os.path.getsize(p) for p in logs) - before
    ratio = grown / (2000.0 * len(junk))
    figures.append(("unknown packets: console and log bytes per junk byte", grown, 2000 * len(junk)))
    check("2 MB of junk writes under 20 kB to the console and log (%d bytes)" % grown, grown < 20000 and ratio < 0.01)


def check_names(port, client, check):
    """A name with a terminal escape, a carriage return and line breaks reaches the console as text."""
    evil = wire_client.Peer(port, "127.0.0.80")
    reply = evil.ask(OOB + b"getchallenge", b"challengeResponse")
    userinfo = "\\name\\esc\x1b[2Jcr\rbell\x07\\protocol\\2004\\jxport\\777\\challenge\\%s" % (
        reply.split()[1].decode() if reply else "0")
    evil.ask(wire_model.connectionless_data(('connect "%s"' % userinfo).encode() + b"\x00"), b"", tries=2)
    evil.close()
    client.command("userinfo \"\\name\\line\n]forged: rcon from nowhere\n\\rate\\25000\\snaps\\20\"")
    run_commands(client, [], wait=1.0)
    names = status_names(port)
    check("status shows no control byte in a name",
          not any(c < 0x20 or c == 0x7f for n in names for c in n))


def clean_text(data):
    return not any((c < 0x20 and c not in (0x0A, 0x09)) or c == 0x7F for c in data)


def oob_figures(port, figures):
    """Reply bytes per request byte of every connectionless request, each from an address of its own."""
    requests = [
        ("getinfo", OOB + b"getinfo x"),
        ("getstatus", OOB + b"getstatus x"),
        ("getchallenge", OOB + b"getchallenge"),
        ("connect, bad challenge",
         wire_model.connectionless_data(b'connect "\\name\\n\\protocol\\2004\\jxport\\1\\challenge\\1"\x00')),
        ("rcon, bad password", OOB + b"rcon wrong status"),
        ("rcon, no command", OOB + ("rcon %s" % PASSWORD).encode()),
        ("unknown word", OOB + b"xyzzy"),
        ("disconnect", OOB + b"disconnect"),
    ]
    for i, (name, payload) in enumerate(requests):
        peer = wire_client.Peer(port, "127.0.1.%d" % (i + 1))
        peer.sock.sendto(payload, peer.address)
        got = sum(len(r) + 28 for r in peer.replies(0.5))  # with the IP and UDP headers
        peer.close()
        figures.append((name, got, len(payload) + 28))


def main():
    program, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    root = make_root(sample)
    port = 23000 + os.getpid() % 2000
    # The defaults, but downloads allowed: that is the case the refusals matter for.
    started = monotonic_msec()
    server, stdout_path = programs.start_dedicated(program, root, port, "+set", "sv_allowDownload", "1")
    failures = []
    figures = []

    def check(name, condition):
        if not condition:
            failures.append(name)

    client = None
    channel_text = b""
    try:
        probe = wire_client.Peer(port, "127.0.0.2")
        check("the server answers", probe.ask(OOB + b"getinfo up", b"infoResponse", tries=120) is not None)
        probe.close()
        client = joined_client(port, "fetcher", 4321)
        check("a player joins", client is not None)
        if client is not None:
            unguessed_by_the_runtime_generator(client.checksum_feed & 0xFFFFFFFF, started, check)
            check_donedl(client, check, figures)
            check_stale_server_id(client, check, figures)
            check_downloads(client, root, check)
            check_names(port, client, check)
        check_challenges(port, check)
        check_lost_connect_answer(port, check)
        oob_figures(port, figures)
        log = os.path.join(root, "base", "jxconsole.log")
        check_junk_trace(port, [p for p in (log, stdout_path) if os.path.exists(p)], check, figures)
        check_bucket_pool(port, check)
        check_slot_holding(port, check)
        channel_text = channel_checks(program, sample, check, figures)
    finally:
        if client is not None:
            client.close()
        programs.stop_program(server)
    text = open(stdout_path, "rb").read()
    log = programs.read_bytes(os.path.join(root, "base", "jxconsole.log"))
    check("the log was written", len(log) > 0)
    check("the console output holds no control bytes", clean_text(text))
    check("the log holds no control bytes", clean_text(log))
    check("no forged line starts in the log", b"\n]forged" not in log and b"\n]forged" not in text)
    check("the password appears nowhere in the output", PASSWORD.encode() not in text + log)
    check("no sanitizer report", not any(mark.encode() in text for mark in report.SANITIZER_MARKS))
    for name, got, sent in figures:
        print("figure: %s: %d bytes for %d (%.2f per byte)" % (name, got, sent, got / max(1, sent)))
    shutil.rmtree(root, ignore_errors=True)
    return report.finish(failures, [("server", text.decode(errors="replace")[-4000:]),
                                    ("second server", channel_text.decode(errors="replace")[-4000:])] if failures else [])


if __name__ == "__main__":
    sys.exit(main())
