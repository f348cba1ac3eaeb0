#!/usr/bin/env python3
"""A player who queues thirty long reliable commands at once, against a real dedicated server: more than one
packet can hold, and fewer than the server lets a player send in a second before it takes them for a flood. Every packet must reach the server whole, with its moves, so that the server takes every
command in order, keeps the player, and is not made to send full snapshots again and again.

    long_commands_e2e.py <vuruvo program> <sample game folder> <renderer library>
"""

import os
import random
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402
from listen_server_e2e import Program  # noqa: E402

COMMANDS = 30  # the server lets a player go past 32 game commands a second
TEXT_CHARS = 1000  # with the command word and number, under the 1023 characters a command may hold


def start(program, root, arguments):
    return Program([program, "+set", "fs_basepath", root, "+set", "fs_homepath", root] + arguments, root)


def main():
    program, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    server_root = tempfile.mkdtemp(prefix="vvcmdsrv.")
    client_root = tempfile.mkdtemp(prefix="vvcmdcl.")
    shutil.copytree(sample, os.path.join(server_root, "base"))
    shutil.copytree(sample, os.path.join(client_root, "base"))
    shutil.copy(renderer, os.path.join(client_root, "base"))
    # Letters drawn at random code to about as many bits as plain text, so the packets are as long as a chat's.
    rng = random.Random(7)
    with open(os.path.join(client_root, "base", "burst.cfg"), "w") as f:
        for number in range(COMMANDS):
            text = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz ") for _ in range(TEXT_CHARS))
            f.write("cmd vv_note %d %s\n" % (number, text))

    port = 27000 + os.getpid() % 2000
    # The server takes a player's game commands at one a second and ignores those that come faster
    # (sv_floodProtect); this test is about the client's packets, so its server takes the burst at once.
    server = start(program, server_root, ["+set", "dedicated", "1", "+set", "net_port", str(port),
                                          "+set", "sv_floodProtect", "0", "+exec", "server.cfg",
                                          "+map", "vuruvo_arena"])
    client = None
    checks = []
    try:
        checks.append((server.wait_for(r"bots roam", 0, 120) is not None, "the server runs its map"))
        client = start(program, client_root, ["+set", "net_port", str(port + 7),
                                              "+connect", "127.0.0.1:%d" % port])
        checks.append((server.wait_for(r"CS_PRIMED to CS_ACTIVE", 0, 120) is not None, "the player joins"))
        # "cmd" works once the client is in the game, a moment after the server made it active.
        ready = None
        for _ in range(30):
            client.send("cmd vv_ready")
            ready = server.wait_for(r"clientCommand: .* : vv_ready", 0, 1)
            if ready:
                break
        checks.append((ready is not None, "the player's commands reach the server"))
        mark = server.mark()
        client.send("exec burst.cfg")
        # The server prints a few of a player's commands at once, then one a second, and says how many it held
        # back before the next line it prints: a later command shows the count of the burst's last lines.
        time.sleep(3)
        done = None
        for _ in range(30):
            client.send("cmd vv_done")
            done = server.wait_for(r"clientCommand: .* : vv_done", mark, 2)
            if done:
                break
        checks.append((done is not None, "a command after the burst reaches the server"))
        lines = server.lines[mark:]
        numbers = [int(found.group(1)) for found in
                   (re.search(r"clientCommand: .* : \d+ : vv_note (\d+) ", line) for line in lines) if found]
        held = sum(int(found.group(1)) for found in
                   (re.search(r"^\((\d+) lines from peers held back\)", line) for line in lines) if found)
        checks.append((numbers == sorted(set(numbers)) and len(numbers) + held == COMMANDS,
                       "the server takes every command once, in order (%d printed, %d held back, of %d)" %
                       (len(numbers), held, COMMANDS)))
        requests = server.count("Delta request from out of date packet", mark)
        checks.append((requests == 0, "no packet makes the server send a full snapshot (%d did)" % requests))
        checks.append((server.count("Lost reliable commands", mark) == 0 and server.count("fragmentLength", mark) == 0,
                       "no packet is refused and no command lost"))
        client.send("quit")
        checks.append((client.end(60) == 0, "the client quits with code 0"))
        server.send("quit")
        checks.append((server.end(60) == 0, "the server quits with code 0"))
    finally:
        for each in (client, server):
            if each is not None and each.process.poll() is None:
                each.process.kill()
        shutil.rmtree(server_root, ignore_errors=True)
        shutil.rmtree(client_root, ignore_errors=True)
    outputs = [("server", server.text())] + ([("client", client.text())] if client else [])
    checks.append((not any(mark in text for _, text in outputs for mark in report.SANITIZER_MARKS),
                   "no sanitizer report"))
    return report.finish_checks(checks, outputs)


if __name__ == "__main__":
    sys.exit(main())
