#!/usr/bin/env python3
"""Demos crafted by a hostile hand, played by the client with its defaults (the stand-in renderer, sound into
the memory device, the sample client game and its effect): every float of the player state and of the
entities is a NaN, an infinity, or a finite extreme. A demo is parsed like a server's messages, so these are
what a hostile server can send. Each must play to its end with no sanitizer report.

    nonfinite_demo_e2e.py <vuruvo program> <sample game folder> <renderer library> [corpus folder]

With a corpus folder, the demos are also written there as fuzz inputs, and nothing is run.
"""

import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_server  # noqa: E402
import programs  # noqa: E402
import report  # noqa: E402
import wire_client  # noqa: E402
import wire_model  # noqa: E402
from listen_server_e2e import Program  # noqa: E402

SERVER_INFO = b"\\mapname\\vuruvo_arena\\sv_hostname\\Crafted Arena\\sv_maxclients\\8"
DEMO_EXTENSION = ".dm_2004"
SNAPSHOTS = 60
SNAPSHOT_MSEC = 50
ENTITIES = (1, 2, 5)
RECORD_WORDS = 256  # enough for the highest word index of either record

# The float words, by name: each demo fills every float field with one of them.
WORDS = {
    "nan": 0x7FC00000,
    "negative_nan": 0xFFC00000,
    "signalling_nan": 0x7F800001,
    "infinity": 0x7F800000,
    "negative_infinity": 0xFF800000,
    "largest": 0x7F7FFFFF,  # finite extremes: these must play as they are
    "most_negative": 0xFF7FFFFF,
}


def float_fields(fields):
    return [index for index, bits in fields if bits == 0]


def snapshot_message(server_time, word):
    """A full snapshot: the player state and a few entities, every float field the given word."""
    message = fake_server.Message()
    w = message.w
    w.field(wire_client.SVC_SNAPSHOT, 8)
    w.field(server_time, 32)
    w.field(0, 8)  # no delta base
    w.field(0, 8)  # flags
    w.field(0, 8)  # no area mask
    player = [0] * RECORD_WORDS
    player[0] = server_time  # the command time
    for index in float_fields(wire_model.PLAYER_FIELDS):
        player[index] = word
    wire_model.player_delta(w, [0] * RECORD_WORDS, player)
    for number in ENTITIES:
        base = [0] * RECORD_WORDS
        base[0] = number
        entity = list(base)
        for index in float_fields(wire_model.ENTITY_FIELDS):
            entity[index] = word
        wire_model.entity_delta(w, base, entity, True)
    w.field(wire_client.END_OF_ENTITIES, 10)
    return message.body()


def crafted_demo(word, snapshots=SNAPSHOTS, gamestate=True):
    """The demo file: a game state on the sample map, then the snapshots, then the end marker."""
    records = [fake_server.Message().gamestate({0: SERVER_INFO, 1: b"\\sv_serverid\\7"}).body()] if gamestate else []
    records += [snapshot_message(1000 + i * SNAPSHOT_MSEC, word) for i in range(snapshots)]
    data = b"".join(struct.pack("<ii", sequence, len(body)) + body for sequence, body in enumerate(records, 1))
    return data + struct.pack("<ii", -1, -1)


def write_corpus(folder):
    """The fuzz target plays demos without the modules a game state starts: snapshots alone."""
    for name in ("nan", "infinity"):
        with open(os.path.join(folder, "nonfinite_" + name), "wb") as f:
            f.write(crafted_demo(WORDS[name], snapshots=2, gamestate=False))


def main():
    if len(sys.argv) > 4:
        write_corpus(sys.argv[4])
        return 0
    program_path, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    root, base = programs.sample_game_root(sample, renderer, "vvdemo.")
    os.makedirs(os.path.join(base, "demos"), exist_ok=True)
    for name, word in WORDS.items():
        with open(os.path.join(base, "demos", name + DEMO_EXTENSION), "wb") as f:
            f.write(crafted_demo(word))
    program = Program([program_path, "+set", "fs_basepath", root, "+set", "fs_homepath", root], root)
    checks = []
    try:
        checks.append((program.wait_for(r"Common Initialization Complete", 0, 120) is not None, "the client starts"))
        for name in WORDS:
            mark = program.mark()
            program.send("demo " + name)
            checks.append((program.wait_for(r"Registering effect : sample/spark", mark, 60) is not None,
                           "%s: the demo plays through the client game" % name))
            checks.append((program.wait_for(r"Disconnected from server", mark, 60) is not None,
                           "%s: the demo plays to its end" % name))
        program.send("quit")
        code = program.end(60)
        checks.append((code == 0, "the client quits with code 0 (got %s)" % code))
    finally:
        if program.process.poll() is None:
            program.process.kill()
        shutil.rmtree(root, ignore_errors=True)
    output = program.text()
    checks.append((not any(mark in output for mark in report.SANITIZER_MARKS), "no sanitizer report"))
    return report.finish_checks(checks, [("client", output)])


if __name__ == "__main__":
    sys.exit(main())
