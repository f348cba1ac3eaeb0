#!/usr/bin/env python3
"""The dedicated server as a whole program, spoken to over real UDP on 127.0.0.1 by a client built from the
independent wire model: the public queries, the remote console with and without its password, the
challenge and the connect, and junk datagrams; then a player who joins, receives the game state and walks
into a wall, where the snapshots must show it stopped at the position the map's geometry gives.

    server_e2e.py <vuruvo program> <sample game folder> [launcher]

The launcher, when given, runs the program (scripts/run-windows for the Windows builds under Wine).
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import report  # noqa: E402
import wire_client  # noqa: E402
import wire_model  # noqa: E402

PASSWORD = "e2e-secret"


def main():
    program, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    launcher = [os.path.abspath(sys.argv[3])] if len(sys.argv) > 3 else []
    root = tempfile.mkdtemp(prefix="vve2e.")
    shutil.copytree(sample, os.path.join(root, "base"))
    port = 21000 + os.getpid() % 2000
    server = subprocess.Popen(
        launcher + [program, "+set", "fs_basepath", root, "+set", "fs_homepath", root, "+set", "dedicated", "1",
         "+set", "net_port", str(port), "+exec", "server.cfg", "+set", "rconPassword", PASSWORD,
         "+map", "vuruvo_arena"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=root)
    failures = []
    try:
        run_checks(port, failures)
    finally:
        output = programs.quit_program(server)
        shutil.rmtree(root, ignore_errors=True)
    if "Rcon from 127.0.0.1" not in output:
        failures.append("the server did not log the remote command")
    if PASSWORD in output:
        failures.append("the password appears in the server's output")
    return report.finish(failures)


def run_checks(port, failures):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.settimeout(1.0)
    address = ("127.0.0.1", port)

    def ask(payload, expect_prefix, tries=20):
        # A second each try, however much else arrives meanwhile (a connected slot's messages): a refusal
        # that the server held back to keep its pace comes with a later try.
        for _ in range(tries):
            sock.sendto(payload, address)
            deadline = time.time() + 1.0
            while time.time() < deadline:
                sock.settimeout(max(0.01, deadline - time.time()))
                try:
                    data, _ = sock.recvfrom(65536)
                except socket.timeout:
                    break
                if data[4:].startswith(expect_prefix):
                    return data[4:]
        return None

    def ask_from_new_port(payload):
        # The first answer to a socket of its own, in three tries: the refusals before used this address's
        # pace, so one goes out a second.
        other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        other.settimeout(1.0)
        try:
            for _ in range(3):
                other.sendto(payload, address)
                try:
                    return other.recvfrom(65536)[0][4:]
                except socket.timeout:
                    continue
            return None
        finally:
            other.close()

    def check(name, condition):
        if not condition:
            failures.append(name)

    oob = b"\xff\xff\xff\xff"
    info = ask(oob + b"getinfo e2e", b"infoResponse")  # the first tries wait for the map to load
    check("getinfo answers", info is not None)
    if info:
        check("getinfo names the map", b"\\mapname\\vuruvo_arena" in info)
        check("getinfo echoes the challenge", b"\\challenge\\e2e" in info)
        check("getinfo names the protocol", b"\\protocol\\2004" in info)
    status = ask(oob + b"getstatus s1", b"statusResponse")
    check("getstatus answers", status is not None and b"\\sv_maxclients\\" in status)

    reply = ask(oob + b"rcon wrong status", b"print")
    check("rcon refuses a bad password", reply is not None and b"Bad rconpassword" in reply)
    reply = ask(oob + ("rcon %s status" % PASSWORD).encode(), b"print\nmap:")
    check("rcon runs status with the password", reply is not None and b"vuruvo_arena" in reply)

    for junk in [b"", b"\xff", b"\xff\xff\xff", b"\x01\x02\x03\x04\x05\x06\x07", oob + b"connect \xff\xff\xff",
                 oob + b"\x00" * 40, oob + b"rcon", bytes(range(256))]:
        sock.sendto(junk, address)
    challenge = ask(oob + b"getchallenge", b"challengeResponse")
    check("getchallenge answers after junk", challenge is not None)
    if challenge:
        number = int(challenge.split()[1])
        userinfo = "\\name\\e2e\\rate\\25000\\protocol\\2004\\jxport\\%d\\challenge\\%d" % (1234, number)
        packet = wire_model.connectionless_data(('connect "%s"' % userinfo).encode() + b"\x00")
        reply = ask(packet, b"connectResponse", tries=3)
        check("connect with the challenge is accepted", reply is not None)
        # The same player (address and jxport) again within the reconnect limit is refused as too soon, here
        # from a new port, as after a router translated it. (The very same connect again is answered again:
        # its answer may have been lost.)
        reply = ask_from_new_port(packet)
        check("a quick reconnect is refused (%s)" % reply, reply is not None and b"too soon" in reply)
        # Another port has no challenge of its own.
        bad = "\\name\\e2e\\protocol\\2004\\jxport\\99\\challenge\\%d" % number
        reply = ask_from_new_port(wire_model.connectionless_data(('connect "%s"' % bad).encode() + b"\x00"))
        check("connect with a wrong challenge is refused", reply is not None and b"bad challenge" in reply)
    info = ask(oob + b"getinfo again", b"infoResponse")
    check("the server still answers", info is not None)
    sock.close()
    walk_into_the_wall(port, check)


# Player n starts on a grid of eight by eight around (-256, -256), 48 units apart (steps 0, 1, 2, 3, -4, -3, -2,
# -1 along x for n mod 8, along y for n / 8), falls to the floor (z = 24: the box reaches 24 units below the
# origin) and walks along +x into the dividing wall, whose face is at x = -16; the box reaches 15 units ahead
# of the origin.
def wall_stop(client_num):
    step = 48.0 * ((client_num // 8 % 8 + 4) % 8 - 4)
    return (-31.0, -256.0 + step, 24.0)


def walk_into_the_wall(port, check):
    client = wire_client.Client(port)
    try:
        problem = client.join()
        check("the client joins (%s)" % problem, problem is None)
        if problem:
            return
        for _ in range(60):  # 15 s: a loaded machine may be slow to load the map
            client.send()
            client.receive(0.25)
            if client.gamestates:
                break
        check("the game state arrives", client.gamestates == 1)
        check("the game state names the map", client.configstrings.get(0, b"").find(b"vuruvo_arena") >= 0)
        check("the game state gives a server id", client.server_id != 0)
        # Enter the world, fall to the floor, then walk: the command times follow the snapshots' clock.
        command_time = 1
        for step in range(80):
            if client.snapshot_time is not None:
                command_time = max(command_time + 50, client.snapshot_time)
            client.send([wire_client.move(command_time, forward=0 if step < 15 else 127)])
            client.receive(0.05)
        client.receive(0.3)
        check("snapshots carry the player", client.player is not None)
        if client.player is None:
            return
        position = wire_client.origin(client.player)
        for axis, (got, want) in enumerate(zip(position, wall_stop(client.client_num))):
            check("axis %d stops at %.1f, not %.2f" % (axis, want, got), abs(got - want) < 0.25)
    finally:
        client.close()


if __name__ == "__main__":
    sys.exit(main())
