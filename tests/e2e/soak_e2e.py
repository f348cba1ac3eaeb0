#!/usr/bin/env python3
"""A soak of the dedicated server: 64 slots, reached through a lossy loopback relay by real clients (the
program itself with the stand-in renderer) and scripted clients, while the operator changes and restarts the
map, the real clients download a pack they lack and are now and then killed, and junk datagrams flood the
server's port. It fails on a sanitizer report in any log, on an honest client dropped, and on zone bytes or
open file handles that climb from one map change to the next. The sample game's bots take the slots the
clients leave, and stay through the map changes and restarts.

    soak_e2e.py <build folder> [seconds]

The build folder holds src/vuruvo and sample/ (the sample game and renderer). Logs stay in a scratch folder,
named at the end, when anything fails.
"""

import heapq
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402
import wire_client  # noqa: E402
import wire_model  # noqa: E402

MAP = "vuruvo_arena"
PACK = "zz_soak.pk3"
SLOTS = 64
BOTS = 4  # with the clients, the long run fills every slot; a killed client's successor waits for its slot
HOSTILE = 2  # players that keep asking for what they must not have
FLOODER_SLOTS = 2  # a flooder and the slot its predecessor left, which stays taken for a moment
PASSWORD = "soak-secret"


# ------------------------------------------------------------------------------------------------ relay

class Relay:
    """One UDP port in front of the server. Each client address gets a socket of its own towards the server, on
    an address of its own, so the server sees one address per client. Both directions drop, duplicate, delay and reorder."""

    def __init__(self, server_port, seed, drop=0.10, duplicate=0.03, reorder=0.05):
        self.server = ("127.0.0.1", server_port)
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.port = self.front.getsockname()[1]
        self.random = random.Random(seed)
        self.drop, self.duplicate, self.reorder = drop, duplicate, reorder
        self.upstream = {}  # client address -> socket towards the server
        self.client_of = {}  # socket -> client address
        self.queue = []  # (due, order, socket, data, address)
        self.order = 0
        self.counts = {"forwarded": 0, "dropped": 0, "duplicated": 0, "reordered": 0}
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def schedule(self, sock, data, address):
        if self.random.random() < self.drop:
            self.counts["dropped"] += 1
            return
        copies = 2 if self.random.random() < self.duplicate else 1
        self.counts["duplicated"] += copies - 1
        for _ in range(copies):
            delay = 0.005 + self.random.random() * 0.030
            if self.random.random() < self.reorder:
                delay += 0.080  # held back behind the next few datagrams
                self.counts["reordered"] += 1
            self.order += 1
            heapq.heappush(self.queue, (time.monotonic() + delay, self.order, sock, data, address))

    def run(self):
        while not self.stop.is_set():
            now = time.monotonic()
            while self.queue and self.queue[0][0] <= now:
                _, _, sock, data, address = heapq.heappop(self.queue)
                try:
                    sock.sendto(data, address)
                    self.counts["forwarded"] += 1
                except OSError:
                    pass
            wait = min(0.01, max(0.0, self.queue[0][0] - now)) if self.queue else 0.01
            ready, _, _ = select.select([self.front] + list(self.client_of), [], [], wait)
            for sock in ready:
                try:
                    data, sender = sock.recvfrom(65536)
                except OSError:
                    continue
                if sock is self.front:
                    up = self.upstream.get(sender)
                    if up is None:
                        up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                        # An address of its own on the loopback net, as players come from hosts of their own: a
                        # server holds only so many slots for one address.
                        n = len(self.upstream)
                        up.bind(("127.0.%d.%d" % (1 + n // 250, 1 + n % 250), 0))
                        self.upstream[sender] = up
                        self.client_of[up] = sender
                    self.schedule(up, data, self.server)
                else:
                    self.schedule(self.front, data, self.client_of[sock])

    def close(self):
        self.stop.set()
        self.thread.join()
        for sock in [self.front] + list(self.client_of):
            sock.close()


# ------------------------------------------------------------------------------------- scripted players

class Player(wire_client.Client):
    """A scripted client that keeps playing: it follows map changes and restarts and remembers whether the
    server ever told it to go."""

    def __init__(self, port, name, jxport):
        super().__init__(port, name=name, jxport=jxport)
        self.sock.setblocking(False)
        self.snapshots = 0
        self.last_snapshot = None
        self.dropped_reason = None
        self.joined = False
        self.next_join = 0.0
        self.command_time = 1

    def parse(self, first_byte, body):
        before = self.command_sequence
        seen = self.snapshot_time
        super().parse(first_byte, body)
        for number in range(before + 1, self.command_sequence + 1):
            text = self.commands[number & 127]
            if text.startswith(b"disconnect"):
                self.dropped_reason = text.decode(errors="replace")
            # A restart keeps the game state but changes the server id that moves must carry.
            match = re.search(rb"\\sv_serverid\\(-?\d+)", text) if text.startswith(b"cs 1 ") else None
            if match:
                self.server_id = int(match.group(1))
        if self.snapshot_time is not None and self.snapshot_time != seen:
            self.snapshots += 1
            self.last_snapshot = time.monotonic()

    def tick(self):
        if self.gamestates == 0:
            self.send()
            return
        if self.snapshot_time is not None:
            self.command_time = max(self.command_time + 50, self.snapshot_time)
        self.send([wire_client.move(self.command_time, forward=127 if self.snapshots % 40 < 20 else -127)])

    def drain(self):
        while True:
            try:
                data, sender = self.sock.recvfrom(65536)
            except (BlockingIOError, socket.timeout):
                return
            if sender != self.address or len(data) < 4:
                continue
            if data.startswith(wire_client.OOB):
                if data[4:].startswith(b"disconnect"):
                    self.dropped_reason = "connectionless disconnect"
                continue
            body = self.accept(data)
            if body is not None:
                try:
                    self.parse(data[0], body)
                except (IndexError, ValueError, struct.error):
                    pass  # a message this client cannot follow; the next full snapshot repairs it


class HostilePlayer(Player):
    """A player who never enters the game and keeps asking for what it must not have: files outside the
    packs in use, the game state again and again, names with control bytes. It must get refusals only, one
    game state a second at most, and stay connected like anyone else."""

    SECRETS = [b"base/server.cfg", b"BASE\\SERVER.CFG", b"./base/server.cfg", b"../base/server.cfg",
               b"base/mp/vuruvo_gamex86.dll", b"base/jxconsole.log"]

    def __init__(self, port, name, jxport):
        super().__init__(port, name, jxport)
        self.round = 0
        self.leaked = []

    def tick(self):
        self.round += 1
        # Like a player's program, it holds only so many commands the server has not run yet.
        if self.gamestates and self.round % 20 == 0 and self.own_sequence - self.own_acknowledged < 8:
            step = self.round // 20
            if step % 3 == 0:
                self.command(b"download " + self.SECRETS[step % len(self.SECRETS)])
            elif step % 3 == 1:
                for _ in range(5):
                    self.command(b"donedl")
            else:
                self.command(b'userinfo "\\name\\%s\x1b[2J\r\n]forged\\rate\\25000\\snaps\\20"' % self.name.encode())
        self.send()

    def parse(self, first_byte, body):
        before = len(self.downloads)
        super().parse(first_byte, body)
        self.leaked += [block for block in self.downloads[before:] if block[1] != -1]


def join(player, problems):
    """The handshake on a blocking socket; it retries through the relay's losses itself. A connect whose
    answer was lost is refused as too soon when sent again, so a refused player waits and starts over."""
    player.sock.setblocking(True)
    player.sock.settimeout(0.2)
    give_up = time.monotonic() + 60
    while True:
        problem = player.join()
        if problem is None or time.monotonic() > give_up:
            break
        time.sleep(3)
    player.sock.setblocking(False)
    problems[player.name] = problem
    player.joined = problem is None


def run_players(relay_port, count, seconds, first_number, hostile=False):
    """One process plays `count` clients for `seconds`; prints a JSON summary."""
    kind, prefix = (HostilePlayer, "hx") if hostile else (Player, "sc")
    players = [kind(relay_port, "%s%02d" % (prefix, first_number + i), 5000 + first_number + i) for i in range(count)]
    problems = {}
    # Building the message code takes seconds of work: done first, it cannot keep a connected player silent
    # until the server gives up on her.
    wire_client.static_code()
    # Side by side: a player who has joined must not wait idle for the others' handshakes.
    for player in players:
        threading.Thread(target=join, args=(player, problems), daemon=True).start()
    started = time.monotonic()
    end = started + seconds
    next_tick = started
    while time.monotonic() < end:
        now = time.monotonic()
        if now >= next_tick:
            for player in players:
                if player.joined:
                    player.tick()
            next_tick = now + 0.05
        playing = [p for p in players if p.joined]
        ready, _, _ = select.select([p.sock for p in playing], [], [], max(0.0, next_tick - time.monotonic()))
        for player in playing:
            if player.sock in ready:
                player.drain()
    now = time.monotonic()
    summary = []
    for player in players:
        summary.append({"name": player.name, "joined": player.joined, "problem": problems.get(player.name),
                        "snapshots": player.snapshots, "gamestates": player.gamestates,
                        "quiet": None if player.last_snapshot is None else round(now - player.last_snapshot, 1),
                        "dropped": player.dropped_reason, "hostile": hostile,
                        "leaked": len(getattr(player, "leaked", []))})
        player.close()
    print(json.dumps(summary))


# -------------------------------------------------------------------------------------------- programs

class Program:
    """A process of the program with its output collected in the background."""

    def __init__(self, name, arguments, cwd, log_folder):
        self.name = name
        self.log_path = os.path.join(log_folder, name + ".log")
        self.log = open(self.log_path, "wb")
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, cwd=cwd)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.log.write(line)
            with self.lock:
                self.lines.append(line.decode(errors="replace").rstrip("\n"))
        self.log.flush()

    def type(self, line):
        try:
            self.process.stdin.write((line + "\n").encode())
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    def count(self):
        with self.lock:
            return len(self.lines)

    def since(self, start):
        with self.lock:
            return self.lines[start:]

    def finish(self, timeout=60):
        self.type("quit")
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=10)
        self.log.close()
        return self.process.returncode


def engine(program, root, arguments):
    return [program, "+set", "fs_basepath", root, "+set", "fs_homepath", root] + arguments


def prepare_server(sample, root):
    """The sample game folder with its map moved into a pack, which real clients must download."""
    shutil.copytree(sample, os.path.join(root, "base"))
    maps = os.path.join(root, "base", "maps")
    with zipfile.ZipFile(os.path.join(root, "base", PACK), "w", zipfile.ZIP_DEFLATED) as archive:
        for name in os.listdir(maps):
            archive.write(os.path.join(maps, name), "maps/" + name)
        archive.writestr("padding.dat", os.urandom(60000), compress_type=zipfile.ZIP_STORED)
    shutil.rmtree(maps)


def prepare_client(sample, renderer, root):
    """The client has the game, all but the map, which comes only with the download."""
    shutil.copytree(sample, os.path.join(root, "base"), ignore=shutil.ignore_patterns("maps", "*.cfg"))
    shutil.copy(renderer, os.path.join(root, "base"))
    shutil.copy(os.path.join(sample, "vuruvo_default.cfg"), os.path.join(root, "base"))


# ------------------------------------------------------------------------------------------------ junk

def flood(server_port, stop, seed, counts):
    """Junk at the server's own port: random bytes, broken connectionless commands and sequenced packets
    with made-up ports, about 100 a second. A connect is decompressed before anything else is known of it,
    so a sanitized server on a busy machine has little time to spare for many more."""
    rng = random.Random(seed)
    # From other loopback addresses: a sequenced packet from a player's own address whose port matches hers
    # would rightly be taken as her address translated anew.
    socks = []
    for host in range(2, 6):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.%d" % host, 0))
        socks.append(sock)
    address = ("127.0.0.1", server_port)
    oob = wire_client.OOB
    makers = [
        lambda: rng.randbytes(rng.randrange(0, 1400)),
        lambda: oob + rng.choice([b"connect ", b"getchallenge", b"getinfo ", b"getstatus ", b"rcon ", b"ipAuthorize "])
        + rng.randbytes(rng.randrange(0, 300)),
        lambda: oob + b"connect \"" + b"\\name\\" * rng.randrange(0, 200) + b"\"",
        lambda: oob + b"xyzzy" + rng.randbytes(rng.randrange(0, 1000)).replace(b"\x00", b"A"),
        lambda: struct.pack("<IH", rng.getrandbits(32), rng.getrandbits(16)) + rng.randbytes(rng.randrange(0, 1200)),
        lambda: struct.pack("<IHHH", rng.getrandbits(31) | 0x80000000, rng.getrandbits(16), rng.getrandbits(16),
                            rng.getrandbits(16)) + rng.randbytes(rng.randrange(0, 1300)),
    ]
    while not stop.wait(0.02):
        for _ in range(2):
            try:
                rng.choice(socks).sendto(rng.choice(makers)(), address)
                counts["junk"] += 1
            except OSError:
                pass
    for sock in socks:
        sock.close()


def outside_attacks(server_port, password, stop, counts):
    """Beside the junk, every two seconds: bare connects from one address, a burst of requests from 3400 new
    addresses (more senders within ten seconds than the server keeps buckets for), and then a remote command
    with the right password from yet another address, which must be answered."""
    address = ("127.0.0.1", server_port)
    oob = wire_client.OOB
    sender = 0
    rounds = 0
    while not stop.wait(2):
        rounds += 1
        for i in range(6):
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
                sock.bind(("127.0.0.9", 0))
                sock.settimeout(0.3)
                sock.sendto(oob + b"getchallenge", address)
                try:
                    reply = sock.recv(65536)
                except socket.timeout:
                    continue
                if reply[4:].startswith(b"challengeResponse"):
                    userinfo = "\\name\\bare%d\\protocol\\2004\\jxport\\%d\\challenge\\%s" % (
                        i, 7000 + i, reply.split()[1].decode())
                    sock.sendto(wire_model.connectionless_data(('connect "%s"' % userinfo).encode() + b"\x00"),
                                address)
                    counts["bare connects"] += 1
        for _ in range(3400):
            sender += 1
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
                sock.bind(("127.%d.%d.%d" % (20 + sender // 65536 % 200, sender // 256 % 256, sender % 256 or 1), 0))
                sock.sendto(oob + b"getinfo soak", address)
            counts["many-sender requests"] += 1
            if sender % 200 == 0:
                time.sleep(0.02)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            sock.bind(("127.0.0.250", 0))
            sock.settimeout(1.0)
            answered = False
            for _ in range(5):
                sock.sendto(oob + ("rcon %s echo soak-rcon" % password).encode(), address)
                try:
                    answered = b"soak-rcon" in sock.recv(65536)
                except socket.timeout:
                    continue
                if answered:
                    break
            counts["remote commands"] += 1
            counts["remote commands answered"] += 1 if answered else 0


def spoof_players(server_port, jxports, stop, counts, learned):
    """A hundred datagrams a second from the relay's address that name an honest player's jxport: a bare
    channel header (with a random sequence or 2^31-1) or acknowledgements in the clear with the map's
    identifier, none of which may touch that player's traffic. (The hostile peer's test sends them every 2 ms;
    here they come at the junk's pace, which a sanitized server on a busy machine keeps up with.)"""
    rng = random.Random(len(jxports))
    address = ("127.0.0.1", server_port)
    spoofer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    spoofer.bind(("127.0.0.1", 0))
    forged = Player(server_port, "forged", 0)
    while not stop.wait(0.01):
        jxport = rng.choice(jxports)
        kind = rng.randrange(3)
        if kind == 2 and learned.get("server id"):
            forged.server_id, forged.jxport, forged.outgoing = learned["server id"], jxport, 0x7FFFFFFF
            forged.incoming = rng.randrange(0, 1 << 16)
            packet = forged.datagram()
        else:
            packet = struct.pack("<IH", 0x7FFFFFFF if kind == 1 else rng.getrandbits(31), jxport)
        try:
            spoofer.sendto(packet, address)
            counts["spoofed datagrams"] += 1
        except OSError:
            pass
    forged.close()
    spoofer.close()


def channel_attacks(server_port, seconds, jxports):
    """The spoofing and the flooders in a process of their own, so that a busy soak cannot keep a flooder
    from its handshake; prints a JSON summary."""
    stop = threading.Event()
    counts = {"spoofed datagrams": 0, "flooders": 0, "flooders let go": 0}
    learned = {}
    problems = []
    spoofer = threading.Thread(target=spoof_players, args=(server_port, jxports, stop, counts, learned), daemon=True)
    spoofer.start()
    flooder = threading.Thread(target=flood_players, args=(server_port, stop, counts, learned, problems), daemon=True)
    flooder.start()
    time.sleep(seconds)
    stop.set()
    spoofer.join()
    flooder.join(timeout=60)
    print(json.dumps({"counts": counts, "problems": problems}))


def flood_players(server_port, stop, counts, learned, problems):
    """Every 15 s a player who sends 140 chat lines in one datagram, primed or in the game: it must be let go,
    while everyone else plays on."""
    flooders = 0
    while not stop.wait(15):
        flooders += 1
        active = flooders % 2 == 1
        # Clear of the real clients' jxports, which come from their clocks a few seconds after start.
        flooder = Player(server_port, "flood%d" % flooders, 40000 + flooders % 1000)
        flooder.sock.setblocking(True)
        flooder.sock.settimeout(0.2)
        if flooder.join() is not None:
            flooder.close()
            continue
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and flooder.gamestates == 0:
            flooder.send()
            flooder.receive(0.1)
        if flooder.gamestates == 0:
            counts["flooders without a game state"] = counts.get("flooders without a game state", 0) + 1
            flooder.close()
            continue
        learned["server id"] = flooder.server_id
        for _ in range(20 if active else 0):
            flooder.tick()
            flooder.receive(0.05)
        for i in range(140):
            flooder.command("say %d" % i)
        flooder.send()
        # Let go: told so in its channel, or, once the slot is free, answered "disconnect" out of band.
        flooder.sock.setblocking(False)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and flooder.dropped_reason is None:
            flooder.send()
            time.sleep(0.1)
            flooder.drain()
        counts["flooders"] += 1
        if flooder.dropped_reason is None:
            problems.append("flooder %s (%s) was not let go" % (flooder.name, "active" if active else "primed"))
        else:
            counts["flooders let go"] += 1
        flooder.close()


# ---------------------------------------------------------------------------------------------- checks

ZONE = re.compile(r"The zone is using (\d+) bytes .* in (\d+) memory blocks")
# The server's word to everyone when it lets a client go.
EVICTED = re.compile(r'^broadcast: print "(.+?)\^7 (timed out|@@@DISCONNECTED|@@@WAS_KICKED|Lost reliable commands|'
                     r'Server command overflow|Client command overflow|broken download|game state overflowed|[^"]*(?:pure|exceeded)[^"]*)\\n"')
HANDLE = re.compile(r"^handle (\d+): ")


def measure(server):
    """Zone bytes and blocks and the open file handles but downloads', read through the console."""
    start = server.count()
    server.type("zone_stats")
    server.type("path")
    server.type("echo soak-measured")
    deadline = time.time() + 20
    while time.time() < deadline:
        lines = server.since(start)
        if any("soak-measured" in line for line in lines):
            zone = [ZONE.search(line) for line in lines]
            zone = [m for m in zone if m]
            # The pack stays open while a client downloads it; that handle comes and goes with the clients.
            # The file system prints its handles when it restarts too: only the last listing counts.
            listing = max((i for i, line in enumerate(lines) if line.startswith("Current search path:")), default=0)
            handles = sum(1 for line in lines[listing:] if HANDLE.search(line) and PACK not in line)
            if zone:
                return int(zone[-1].group(1)), int(zone[-1].group(2)), handles
        time.sleep(0.2)
    return None


def level(samples):
    """Zone bytes stay level when the later map changes hold no more than the earlier ones did, allowing for
    the real clients that happen to be downloading then (a few kilobytes each); handles must not grow at all."""
    if len(samples) < 3:
        return None
    settled = samples[1:]  # the first change still fills caches that stay
    half = len(settled) // 2 or 1
    early = max(s[0] for s in settled[:half])
    late = max(s[0] for s in settled[half:])
    if late > early + 256 * 1024:
        return "zone bytes climbed from %d to %d" % (early, late)
    if max(s[2] for s in samples) > samples[0][2]:
        return "open file handles climbed from %d to %d" % (samples[0][2], max(s[2] for s in samples))
    return None


def sanitizer_reports(folder):
    found = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), errors="replace") as text:
            for line in text:
                if any(mark in line for mark in report.SANITIZER_MARKS):
                    found.append("%s: %s" % (name, line.strip()))
                    break
    return found


# ------------------------------------------------------------------------------------------------ main

def main():
    build = os.path.abspath(sys.argv[1])
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 120
    program = os.path.join(build, "src", "vuruvo")
    sample = os.path.join(build, "sample", "base")
    renderer = os.path.join(build, "sample", "renderer", "ra-zeruzid_x86.dll")
    # Killed real clients come back; the long run has room for more of each.
    real_count = int(os.environ.get("SOAK_REAL", "4" if seconds < 600 else "8"))
    scripted_count = int(os.environ.get("SOAK_SCRIPTED", "24" if seconds < 600 else
                                        str(SLOTS - BOTS - HOSTILE - FLOODER_SLOTS - 8)))
    seed = int(os.environ.get("SOAK_SEED", str(os.getpid())))
    rng = random.Random(seed)

    scratch = tempfile.mkdtemp(prefix="vvsoak.")
    logs = os.path.join(scratch, "logs")
    os.makedirs(logs)
    server_root = os.path.join(scratch, "server")
    client_template = os.path.join(scratch, "client")
    prepare_server(sample, server_root)
    prepare_client(sample, renderer, client_template)

    port = 28000 + os.getpid() % 2000  # clear of the other end-to-end tests' ports
    # sv_pure 0: the soak's pack holds only what it downloads, not the game's modules, so a pure server would
    # rightly refuse every client's proof, and the scripted clients speak the wire without proving packs at all.
    # The pure proof itself is run by e2e_download (a pure server whose pack holds its whole game) and by the
    # first game on the play folder.
    server = Program("server", engine(program, server_root, [
        "+set", "dedicated", "1", "+set", "net_port", str(port), "+exec", "server.cfg", "+set", "sv_pure", "0",
        "+set", "sv_maxclients", str(SLOTS), "+set", "sv_allowDownload", "1",
        "+set", "sv_timeout", "20", "+set", "rconPassword", PASSWORD, "+map", MAP]), server_root, logs)
    relay = Relay(port, seed)
    relay.thread.start()
    failures = []
    counts = {"junk": 0, "map changes": 0, "restarts": 0, "kills": 0, "real clients started": 0, "bare connects": 0,
              "many-sender requests": 0, "remote commands": 0, "remote commands answered": 0, "spoofed datagrams": 0,
              "flooders": 0, "flooders let go": 0}
    flood_problems = []
    samples = []
    stop_flood = threading.Event()
    flooder = threading.Thread(target=flood, args=(port, stop_flood, seed, counts), daemon=True)
    attacker = threading.Thread(target=outside_attacks, args=(port, PASSWORD, stop_flood, counts),
                                daemon=True)
    honest_jxports = [5000 + i for i in range(scripted_count)] + [5000 + 90 + i for i in range(HOSTILE)]
    insider = None
    real = {}  # index -> (Program, name); a killed client's successor takes its index
    groups = []
    killed = set()
    teardown_mark = None

    def start_real(index):
        generation = counts["real clients started"]
        counts["real clients started"] += 1
        name = "rc%d_%d" % (index, generation)
        root = os.path.join(scratch, name)
        shutil.copytree(client_template, root)
        real[index] = (Program(name, engine(program, root, [
            "+set", "net_port", str(port + 100 + generation), "+set", "cl_allowDownload", "1",
            "+set", "name", name, "+set", "developer", "1",
            "+connect", "127.0.0.1:%d" % relay.port]), root, logs), name)

    try:
        if measure(server) is None:
            raise RuntimeError("the server did not start")
        for index in range(BOTS):
            server.type("addbot soakbot%d" % index)
        samples.append(measure(server))
        flooder.start()
        attacker.start()
        insider = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--channel-attacks", str(port), str(max(10, seconds - 15))]
            + [str(j) for j in honest_jxports], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # Scripted clients in a few processes, so that decoding the snapshots does not starve one of them.
        per_process = 8
        for first in range(0, scripted_count, per_process):
            groups.append(subprocess.Popen(
                [sys.executable, os.path.abspath(__file__), "--players", str(relay.port),
                 str(min(per_process, scripted_count - first)), str(seconds), str(first)],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT))
        groups.append(subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--players", str(relay.port), str(HOSTILE), str(seconds),
             "90", "hostile"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT))
        for index in range(real_count):
            start_real(index)

        started = time.monotonic()
        end = started + seconds
        change_every = max(12, min(60, seconds / 6))
        kill_every = max(15, min(40, seconds / 8))
        next_change = started + change_every
        next_kill = started + kill_every
        restart_next = False
        while time.monotonic() < end - 10:
            now = time.monotonic()
            if now >= next_change:
                if restart_next:
                    server.type("map_restart")
                    counts["restarts"] += 1
                else:
                    server.type("map " + MAP)
                    counts["map changes"] += 1
                    time.sleep(5)
                    sample_now = measure(server)
                    if sample_now is None:
                        failures.append("the server stopped answering its console after a map change")
                        break
                    samples.append(sample_now)
                restart_next = not restart_next
                next_change = time.monotonic() + change_every
            # With every slot taken, a killed client's successor waits for the time-out to free its slot:
            # the last kill leaves it that long.
            if now >= next_kill and real and now < end - min(60, seconds / 3):
                index = rng.choice(sorted(real))
                victim, name = real.pop(index)
                victim.process.send_signal(signal.SIGKILL)
                victim.process.wait()
                victim.reader.join(timeout=10)
                victim.log.close()
                killed.add(name)
                counts["kills"] += 1
                start_real(index)
                next_kill = time.monotonic() + kill_every
            if server.process.poll() is not None:
                failures.append("the server stopped (exit %s)" % server.process.returncode)
                break
            time.sleep(0.5)

        output, _ = insider.communicate(timeout=seconds + 120)
        try:
            summary = json.loads(output.decode().strip().splitlines()[-1])
            counts.update(summary["counts"])
            flood_problems += summary["problems"]
        except (ValueError, IndexError, KeyError):
            failures.append("the channel attacks failed: %s" % output.decode(errors="replace")[-2000:])
        for group in groups:
            output, _ = group.communicate(timeout=seconds + 120)
            try:
                players = json.loads(output.decode().strip().splitlines()[-1])
            except (ValueError, IndexError):
                failures.append("a group of scripted clients failed: %s" % output.decode(errors="replace")[-2000:])
                continue
            for player in players:
                if not player["joined"]:
                    failures.append("%s did not join (%s)" % (player["name"], player["problem"]))
                elif player["hostile"]:
                    if player["leaked"]:
                        failures.append("%s was sent %d download blocks" % (player["name"], player["leaked"]))
                    # A game state again only after a download was asked for (every 9 s), and at most once a
                    # second; map changes and restarts bring theirs too. Without the bound it gets one for
                    # every message that carries a "donedl".
                    if player["gamestates"] > seconds / 2:
                        failures.append("%s got %d game states" % (player["name"], player["gamestates"]))
                    if player["dropped"]:
                        failures.append("%s was dropped: %s" % (player["name"], player["dropped"]))
                elif player["dropped"] or player["quiet"] is None or player["quiet"] > 10:
                    failures.append("%s lost the game: dropped %s, last snapshot %s s before the end" % (
                        player["name"], player["dropped"], player["quiet"]))
            counts["scripted snapshots"] = counts.get("scripted snapshots", 0) + sum(p["snapshots"] for p in players)
        teardown_mark = server.count()
        status_start = server.count()
        server.type("status")
        time.sleep(2)
        status = server.since(status_start)
        for process, name in real.values():
            if not any(re.search(r"\b%s\b" % re.escape(name), line) for line in status):
                failures.append("real client %s is not in the game at the end" % name)
    finally:
        stop_flood.set()
        if insider is not None and insider.poll() is None:
            insider.kill()
            insider.wait()
        for group in groups:
            if group.poll() is None:
                group.kill()
                group.wait()
        for process, name in real.values():
            if process.finish() != 0:
                failures.append("real client %s ended with %s" % (name, process.process.returncode))
        relay.close()
        if server.process.poll() is None and server.finish() != 0:
            failures.append("the server ended with %s" % server.process.returncode)

    for line in server.lines[:teardown_mark]:
        match = EVICTED.match(line)
        # Bare connects are given back unanswered by design, and flooders are let go.
        if match and match.group(1) not in killed and not match.group(1).startswith(("bare", "flood")):
            failures.append("the server dropped %s: %s" % match.groups())
    for sample_index, (zone_bytes, blocks, handles) in enumerate(samples):
        print("map change %d: zone %d bytes in %d blocks, %d open file handles" % (
            sample_index, zone_bytes, blocks, handles))
    problem = level(samples)
    if problem:
        failures.append(problem)
    failures += ["sanitizer report in " + report for report in sanitizer_reports(logs)]
    downloads = sum(1 for name in os.listdir(scratch)
                    if name.startswith("rc") and os.path.exists(os.path.join(scratch, name, "base", PACK)))
    print("%d s, %d scripted clients (%d snapshots), %d real clients (%d started, %d killed, %d downloads done)" % (
        seconds, scripted_count, counts.get("scripted snapshots", 0), real_count, counts["real clients started"],
        counts["kills"], downloads))
    print("relay: %d datagrams passed, %d dropped, %d duplicated, %d held back; %d junk datagrams at the server" % (
        relay.counts["forwarded"], relay.counts["dropped"], relay.counts["duplicated"], relay.counts["reordered"],
        counts["junk"]))
    print("%d map changes, %d restarts, %d bots" % (counts["map changes"], counts["restarts"], BOTS))
    print("%d spoofed datagrams in players' names; %d of %d flooders let go (%d got no game state in 10 s)" % (
        counts["spoofed datagrams"], counts["flooders let go"], counts["flooders"],
        counts.get("flooders without a game state", 0)))
    failures += flood_problems
    if counts["flooders"] == 0:
        failures.append("no flooder got to flood")
    print("%d bare connects, %d requests from new senders, %d of %d remote commands answered; %d hostile players" % (
        counts["bare connects"], counts["many-sender requests"], counts["remote commands answered"],
        counts["remote commands"], HOSTILE))
    # A server that sheds new senders once its request buckets are full would answer none after the first
    # rounds; a loaded machine loses the odd one to a long frame.
    if counts["remote commands answered"] < 0.9 * counts["remote commands"]:
        failures.append("%d of %d remote commands answered" % (counts["remote commands answered"],
                                                                counts["remote commands"]))
    if failures:
        print("logs in", logs)
    else:
        shutil.rmtree(scratch, ignore_errors=True)
    return report.finish(failures)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--channel-attacks":
        channel_attacks(int(sys.argv[2]), float(sys.argv[3]), [int(j) for j in sys.argv[4:]])
    elif len(sys.argv) > 1 and sys.argv[1] == "--players":
        run_players(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]),
                    len(sys.argv) > 6 and sys.argv[6] == "hostile")
    else:
        sys.exit(main())
