#!/usr/bin/env python3
"""Floods of connectionless requests against the dedicated server with its default settings, over UDP on
127.0.0.1: forged senders from all of 127/8 (raw datagrams with a chosen source address, so this script
needs to run as root in a network namespace of its own), one address that tries to take every slot, and
floods of bad connects. Every flood is bounded in packets and seconds. Each case is one check below; the
figures (server time per packet, answers and log bytes per request) are printed at the end.

    request_floods_e2e.py <vuruvo program> <sample game folder>
"""

import multiprocessing
import os
import random
import shutil
import socket
import struct
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import report  # noqa: E402
import wire_client  # noqa: E402
import wire_model  # noqa: E402

PASSWORD = "floods-e2e-secret"
OOB = b"\xff\xff\xff\xff"
TICKS = os.sysconf("SC_CLK_TCK")


# ---------------------------------------------------------------------------------------------- senders

def forged(source, source_port, port, payload):
    """One IPv4 datagram from any address of 127/8 to the server; the kernel fills the IP checksum."""
    udp = struct.pack("!HHHH", source_port, port, 8 + len(payload), 0) + payload
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(source), socket.inet_aton("127.0.0.1"))
    return header + udp


def flood(packets, rate, seconds):
    """Sends the datagrams round and round at `rate` a second for `seconds`; runs in a process of its own so
    that the measuring side keeps its own pace. Gives back the number sent."""
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    batch = max(1, rate // 200)
    sent = 0
    started = time.time()
    while time.time() - started < seconds:
        for _ in range(batch):
            raw.sendto(packets[sent % len(packets)], ("127.0.0.1", 0))
            sent += 1
        ahead = started + sent / rate - time.time()
        if ahead > 0:
            time.sleep(ahead)
    raw.close()
    return sent


class Flood:
    """A flood in the background, for the span of a `with` block."""

    def __init__(self, packets, rate, seconds):
        self.process = multiprocessing.Process(target=flood, args=(packets, rate, seconds))
        self.count = int(rate * seconds)

    def __enter__(self):
        self.process.start()
        return self

    def __exit__(self, *exc):
        self.process.join(60)
        if self.process.is_alive():
            self.process.terminate()
            self.process.join()


def old_chain(ip):
    """The chain an address fell into before the request buckets' hash had a secret."""
    h = sum(b * (119 + i) for i, b in enumerate(ip))
    return (h ^ (h >> 10) ^ (h >> 20)) & 1023


def colliding_addresses(count):
    """Addresses of 127/8 that all shared one chain of the old, unkeyed hash."""
    target = old_chain((127, 0, 0, 1))
    base = 127 * 119
    members = sorted(h for h in range(base, base + 255 * (120 + 121 + 122) + 1)
                     if (h ^ (h >> 10) ^ (h >> 20)) & 1023 == target)
    found = []
    for a in range(256):
        for b in range(256):
            low = base + 120 * a + 121 * b
            for h in members:
                c, rest = divmod(h - low, 122)
                if rest == 0 and 1 <= c <= 255:
                    found.append("127.%d.%d.%d" % (a, b, c))
                    if len(found) == count:
                        assert all(old_chain((127, *map(int, f.split(".")[1:]))) == target for f in found[:50])
                        return found
    return found


def spread_addresses(count, seed):
    rng = random.Random(seed)
    return ["127.%d.%d.%d" % (rng.randrange(1, 255), rng.randrange(256), rng.randrange(1, 255)) for _ in range(count)]


def connect_packet(name, jxport, challenge, protocol=2004):
    userinfo = "\\name\\%s\\rate\\25000\\snaps\\20\\protocol\\%d\\jxport\\%d\\challenge\\%s" % (
        name, protocol, jxport, challenge)
    return wire_model.connectionless_data(('connect "%s"' % userinfo).encode() + b"\x00")


def enters_game(client, seconds=5.0):
    """Joins and plays until the game state arrives: the join of a real player, within the seconds."""
    deadline = time.time() + seconds
    if client.join() is not None:
        return False
    while time.time() < deadline:
        client.send()
        client.receive(0.05)
        if client.gamestates:
            return True
    return False


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


# ---------------------------------------------------------------------------------------------- cases

def play_and_ask(port, client, seconds):
    """A playing client's snapshot messages, and an operator's rcon every 100 ms beside it, for the seconds:
    messages a second, the longest gap between two, and the rcon round trips (None for an unanswered one)."""
    trips = []

    def operate():
        operator = wire_client.Peer(port, "127.0.0.3")
        while time.time() - started < seconds:
            _, took = operator.timed_ask(OOB + ("rcon %s echo alive" % PASSWORD).encode(), b"print", wait=0.5)
            trips.append(took)
            time.sleep(0.1)
        operator.close()

    arrivals = []
    started = time.time()
    operator = threading.Thread(target=operate)
    operator.start()
    while time.time() - started < seconds:
        now = client.snapshot_time
        client.send([wire_client.move(now + 50)] if now else ())
        for _ in range(client.receive(0.02)):
            arrivals.append(time.time())
    operator.join()
    gaps = [b - a for a, b in zip(arrivals, arrivals[1:])]
    return len(arrivals) / seconds, max(gaps) if gaps else seconds, trips


def flood_rate(port, pid, packets):
    """Forged packets a second that take about a third of a core from this build of the server (20,000 from
    the plain one, fewer from a sanitizer's), measured on a short flood of spread senders."""
    before = cpu_seconds(pid)
    with Flood(packets, 5000, 1.0) as f:
        pass
    time.sleep(0.2)
    cost = max((cpu_seconds(pid) - before) / f.count, 1e-6)
    return max(2000, min(20000, int(0.3 / cost)))


def check_colliding_flood(port, pid, client, check, figures):
    """Forged getinfo from addresses that shared one chain of the old hash, 20,000 a second: the server spends
    about what it spends on as many from spread addresses, and a player and the operator do not notice."""
    calm_rate, calm_gap, calm_trips = play_and_ask(port, client, 2.0)
    spread = [forged(a, 20000 + i % 30000, port, OOB + b"getinfo x") for i, a in
              enumerate(spread_addresses(16000, 7))]
    colliding = [forged(a, 20000 + i % 30000, port, OOB + b"getinfo x") for i, a in
                 enumerate(colliding_addresses(16000))]
    per_second = flood_rate(port, pid, spread)
    figures.append("forged getinfo a second in the floods: %d" % per_second)
    results = {}
    for kind, packets in (("spread", spread), ("colliding", colliding)):
        before = cpu_seconds(pid)
        with Flood(packets, per_second, 3.0) as f:
            rate, gap, trips = play_and_ask(port, client, 3.0)
        results[kind] = (cpu_seconds(pid) - before) / f.count * 1e6, rate, gap, trips
    spread_us, colliding_us = results["spread"][0], results["colliding"][0]
    figures.append("server time a forged getinfo: %.1f us colliding, %.1f us spread (ratio %.2f)" %
                   (colliding_us, spread_us, colliding_us / max(spread_us, 0.1)))
    _, rate, gap, trips = results["colliding"]
    answered = [t for t in trips if t is not None]
    figures.append("under the colliding flood: %.1f messages a second (%.1f calm), longest gap %.3f s, rcon "
                   "%d of %d answered, slowest %.3f s (calm %.3f s)" %
                   (rate, calm_rate, gap, len(answered), len(trips), max(answered or [0]),
                    max(t for t in calm_trips if t is not None)))
    check("a colliding flood costs the server no more than twice a spread one (%.1f us against %.1f us)" %
          (colliding_us, spread_us), colliding_us <= 2 * spread_us + 2)
    check("a playing client keeps its messages under the flood (%.1f a second against %.1f)" % (rate, calm_rate),
          rate >= 0.8 * calm_rate)
    check("a playing client sees no gap over 0.15 s under the flood (%.3f s)" % gap, gap <= 0.15)
    # A loaded machine's kernel drops a datagram now and then at this rate, before the server sees it; the
    # server itself answers every right password, which the check of forged ones below shows exactly.
    check("the operator's rcon is answered under the flood (%d of %d)" % (len(answered), len(trips)),
          len(answered) >= 0.9 * len(trips))
    check("the operator's rcon answers within 60 ms under the flood (slowest %.3f s)" % max(answered or [1]),
          answered and max(answered) <= 0.06)


def check_spoofed_operator(port, check):
    """Fifty forged rcon a second under the operator's own address do not shut the operator out."""
    packets = [forged("127.0.0.4", 30000 + i, port, OOB + b"rcon wrong status") for i in range(50)]
    operator = wire_client.Peer(port, "127.0.0.4")
    answered = 0
    with Flood(packets, 50, 4.0):
        time.sleep(0.5)
        for _ in range(15):
            reply, _ = operator.timed_ask(OOB + ("rcon %s echo operator-here" % PASSWORD).encode(), b"print", wait=0.5)
            answered += reply is not None and b"operator-here" in reply
            time.sleep(0.2)
    operator.close()
    check("the operator's right rcon is answered under forged ones from its address (%d of 15)" % answered,
          answered == 15)


def join_after(port, host, jxport, delay):
    """A player `delay` seconds away: the connect leaves that long after the challenge came."""
    peer = wire_client.Peer(port, host)
    reply, _ = peer.timed_ask(OOB + b"getchallenge", b"challengeResponse", wait=1.0)
    joined = False
    if reply is not None:
        time.sleep(delay)
        packet = connect_packet("far%d" % jxport, jxport, reply.split()[1].decode())
        for _ in range(3):
            answer, _ = peer.timed_ask(packet, b"", wait=1.0)
            if answer is not None and answer[4:].startswith(b"connectResponse"):
                joined = True
                break
    peer.close()
    return joined


def check_challenge_flood(port, check):
    """10,000 forged getchallenge a second from all over 127/8 do not stop a player 100 ms away joining."""
    packets = [forged(a, 40000 + i % 20000, port, OOB + b"getchallenge") for i, a in
               enumerate(spread_addresses(20000, 11))]
    with Flood(packets, 10000, 5.0):
        time.sleep(0.3)
        joined = sum(join_after(port, "127.0.0.%d" % (30 + i), 7000 + i, 0.1) for i in range(5))
    check("a player 100 ms away joins under a getchallenge flood (%d of 5)" % joined, joined == 5)


def check_refusal_pace(port, check, figures):
    """300 connects with a wrong challenge from one address in a second get a handful of answers."""
    peer = wire_client.Peer(port, "127.0.0.40")
    packet = connect_packet("wrong", 9000, "12345")
    for _ in range(300):
        peer.sock.sendto(packet, peer.address)
        time.sleep(1.0 / 300)
    answers = peer.replies(1.0)
    peer.close()
    figures.append("connects with a wrong challenge: %d answers for 300" % len(answers))
    check("300 wrong connects from one address get at most 12 answers (%d)" % len(answers), len(answers) <= 12)
    check("the answers that go out are the refusal",
          answers and all(a == OOB + b"print\nNo or bad challenge for address.\n" for a in answers))


def check_log_bound(port, log, check, figures):
    """Bad connects, bad commands and bad rcon from one address and from all over 127/8 add a bounded
    amount to the log, whatever their number."""
    before = os.path.getsize(log)
    kinds = [connect_packet("old", 1, "1", protocol=2003), connect_packet("bad", 1, "1"), OOB + b"xyzzy",
             OOB + b"rcon wrong status", OOB + b"getstatus" + b" " + b"x" * 200]
    packets = [forged(a, 1024 + i % 60000, port, kinds[i % len(kinds)]) for i, a in
               enumerate(spread_addresses(5000, 13) + ["127.0.0.50"] * 5000)]
    sent_bytes = 0
    with Flood(packets, 20000, 4.0) as f:
        pass
    for i in range(f.count):
        sent_bytes += len(packets[i % len(packets)]) - 28
    time.sleep(1.0)
    grown = os.path.getsize(log) - before
    figures.append("log bytes for %d bad requests (%d bytes): %d (%.4f per byte)" %
                   (f.count, sent_bytes, grown, grown / sent_bytes))
    check("80,000 bad requests add under 16 kB to the log (%d bytes)" % grown, grown < 16000)


def bare_holder(port, host, jxport):
    """A connect from the address, answered by one datagram and then nothing: True when it took a slot."""
    client = wire_client.Client(port, name="holder%d" % jxport, jxport=jxport, host=host)
    joined = client.join() is None
    if joined:
        client.send()
    client.close()
    return joined


def player_count(port):
    peer = wire_client.Peer(port, "127.0.0.9")
    reply, _ = peer.timed_ask(OOB + b"getstatus", b"statusResponse")
    peer.close()
    return None if reply is None else len([line for line in reply.split(b"\n")[2:] if line])


def leave(client):
    """Says "disconnect" on the channel until the server has surely run it."""
    client.command("disconnect")
    for _ in range(5):
        client.send()
        client.receive(0.05)
    client.close()


def check_slot_share(port, check):
    """One address that answers each connect once and then stays silent takes half the slots; a player from
    another address joins, and three players who share one address join at once."""
    # The players of the cases before leave or time out (a connect never followed up is freed after 15 s, a
    # slot that went quiet before the game after 60 s).
    deadline = time.time() + 70
    while player_count(port) != 0 and time.time() < deadline:
        time.sleep(0.5)
    check("the server is empty before the slots are taken", player_count(port) == 0)
    taken = sum(bare_holder(port, "127.0.0.60", 5000 + i) for i in range(8))
    check("one address holds at most half of the 8 slots (%d)" % taken, taken <= 4)
    time.sleep(1.0)
    newcomer = wire_client.Client(port, name="newcomer", jxport=6000, host="127.0.0.61")
    check("a player from another address joins the server one address tried to fill", enters_game(newcomer))
    housemates = [wire_client.Client(port, name="house%d" % i, jxport=6100 + i, host="127.0.0.62") for i in range(3)]
    started = time.time()
    entered = [mate.join() is None for mate in housemates]
    deadline = time.time() + 5.0
    while time.time() < deadline and not all(m.gamestates for m in housemates):
        for mate in housemates:
            mate.send()
            mate.receive(0.02)
    entered = [ok and bool(m.gamestates) for ok, m in zip(entered, housemates)]
    check("three players behind one address all join within 5 s (%d, %.1f s)" %
          (sum(entered), time.time() - started), all(entered))
    for mate in housemates:
        mate.close()


# ---------------------------------------------------------------------------------------------- main

def main():
    program, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    try:
        socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW).close()
    except PermissionError:
        return report.finish(["forged senders need raw sockets: run as root, in a network namespace"])
    root = tempfile.mkdtemp(prefix="vvfloods.")
    base = os.path.join(root, "base")
    shutil.copytree(sample, base)
    with open(os.path.join(base, "server.cfg"), "a") as cfg:
        cfg.write('set rconPassword "%s"\n' % PASSWORD)
    port = 25000 + os.getpid() % 2000
    server, stdout_path = programs.start_dedicated(program, root, port)
    failures = []
    figures = []

    def check(name, condition):
        print(("pass: " if condition else "FAIL: ") + name, flush=True)
        if not condition:
            failures.append(name)

    client = None
    try:
        probe = wire_client.Peer(port, "127.0.0.2")
        up = any(probe.timed_ask(OOB + b"getinfo up", b"infoResponse", wait=0.5)[0] is not None for _ in range(120))
        probe.close()
        check("the server answers", up)
        client = wire_client.Client(port, name="playing", jxport=4321, host="127.0.0.5")
        check("a player joins", enters_game(client, seconds=15.0))  # the server may still be starting
        if client.gamestates:
            check_colliding_flood(port, server.pid, client, check, figures)
        leave(client)
        client = None
        check_spoofed_operator(port, check)
        check_challenge_flood(port, check)
        check_refusal_pace(port, check, figures)
        check_log_bound(port, os.path.join(base, "jxconsole.log"), check, figures)
        check_slot_share(port, check)
    finally:
        if client is not None:
            client.close()
        programs.stop_program(server)
    text = open(stdout_path, "rb").read().decode(errors="replace")
    log = programs.read_bytes(os.path.join(base, "jxconsole.log"))
    check("the log holds the operator's commands", b"Rcon from 127.0.0.4" in log)
    check("no sanitizer report", not any(mark in text for mark in report.SANITIZER_MARKS))
    for figure in figures:
        print("figure:", figure)
    shutil.rmtree(root, ignore_errors=True)
    return report.finish(failures, [("server", text)] if failures else [])


if __name__ == "__main__":
    sys.exit(main())
