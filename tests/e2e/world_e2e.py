#!/usr/bin/env python3
"""The collision world as the whole program uses it. A player who joins the sample hills map over the wire
falls onto its heightmap terrain, a ramp, and stands where the terrain's image puts the ground: on a
dedicated server (which has no renderer, so the engine reads the image itself) and on a listen server with
the stand-in renderer (which reads the image for the collision model) alike. Then, on the sample arena with
a bot roaming, "com_showtrace 1" prints the collision model's trace counters each frame, and they are not
zero.

    world_e2e.py <vuruvo program> <sample game folder> <renderer library>
"""

import math
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import report  # noqa: E402
import wire_client  # noqa: E402
from listen_server_e2e import Program  # noqa: E402

# The hills map's image is a ramp along x: column c of its 17 holds 16 + 10 c, on a terrain from x -512 to 512
# whose 0..255 heights span z 0..255, so the ground is one plane rising 10 units every 64. The player's box
# reaches 15 units to each side and 24 below its origin; a trace stops 0.125 short of the plane it hits.
RAMP_FOOT, RAMP_RISE, TERXEL, TERRAIN_MIN_X = 16.0, 10.0, 64.0, -512.0
BOX_HALF_WIDTH, BOX_DEPTH, TRACE_GAP = 15.0, 24.0, 0.125


def standing_height(x):
    """The origin's z of a box at rest on the ramp: its highest lower corner is on the plane."""
    ground = RAMP_FOOT + RAMP_RISE * (x + BOX_HALF_WIDTH - TERRAIN_MIN_X) / TERXEL
    slope_normal_z = 1.0 / math.hypot(1.0, RAMP_RISE / TERXEL)
    return ground + BOX_DEPTH + TRACE_GAP / slope_normal_z
TRACE_LINE = re.compile(r"^\s*(\d+) traces  \((\d+)b (\d+)p\)\s+(\d+) points")


def stand_on_the_terrain(port, checks):
    """Joins, falls for a few seconds without moving and returns where the snapshots put the player."""
    client = wire_client.Client(port, name="faller")
    try:
        problem = client.join()
        checks.append((problem is None, "the wire client joins (%s)" % problem))
        if problem:
            return None
        command_time = 1
        # The game state first (a loaded machine may take a while), then a few seconds of falling.
        deadline = time.monotonic() + 60
        while not client.gamestates and time.monotonic() < deadline:
            client.send()
            client.receive(0.05)
        deadline = time.monotonic() + 12
        while time.monotonic() < deadline:
            if client.snapshot_time is not None:
                command_time = max(command_time + 50, client.snapshot_time)
            client.send([wire_client.move(command_time)] if client.gamestates else ())
            client.receive(0.05)
        return wire_client.origin(client.player) if client.player is not None else None
    finally:
        client.close()


def expecter(program, checks):
    def expect(name, pattern, since, timeout=60.0):
        match = program.wait_for(pattern, since, timeout)
        checks.append((match is not None, name))
        return match
    return expect


def stand_on_the_hills(program, ready, where, checks):
    """On a program that has started the hills map, the wire client's resting place, or None."""
    expect = expecter(program, checks)
    socket_line = expect("the %s opens its network socket" % where, r"Opening IP socket: [^:]+:(\d+)", 0)
    if not expect("the %s has the hills running" % where, ready, 0, 60) or not socket_line:
        return None
    position = stand_on_the_terrain(int(socket_line.group(1)), checks)
    checks.append((position is not None, "snapshots of the %s carry the wire client's player" % where))
    if position is not None:
        expected = standing_height(position[0])
        checks.append((abs(position[2] - expected) < 0.25, "on the %s the player at x %.2f stands on the image's "
                       "ground at z %.3f, not %.3f" % (where, position[0], expected, position[2])))
    return position


def play(program, checks):
    expect = expecter(program, checks)

    # The counters are a cheat: a user turns them on in a map started with devmap.
    mark = program.mark()
    program.send("devmap vuruvo_arena")
    if not expect("the arena's navigation is ready", r"AAS initialized\.", mark, 120) or \
            not expect("the player enters the arena", r"CS_PRIMED to CS_ACTIVE", mark, 60):
        return
    mark = program.mark()
    program.send("addbot Kestrel")
    expect("a bot joins", r"addbot: Kestrel plays in slot (\d+)", mark, 20)
    time.sleep(2)
    mark = program.mark()
    for _ in range(3):
        program.send("com_showtrace 1")
        if program.wait_for(TRACE_LINE.pattern, mark, 5):
            break
    expect("the trace line is printed", TRACE_LINE.pattern, mark, 1)
    time.sleep(2)
    program.send("com_showtrace 0")
    lines = [TRACE_LINE.match(line) for line in program.text().split("\n")[mark:]]
    counts = [tuple(int(n) for n in found.groups()) for found in lines if found]
    checks.append((len(counts) >= 10, "a trace line every frame (%d lines)" % len(counts)))
    checks.append((sum(c[0] for c in counts) > 0 and sum(c[1] for c in counts) > 0,
                   "traces and brush sweeps are counted"))
    checks.append((sum(c[3] for c in counts) > 0, "point queries are counted"))
    program.send("quit")


def main():
    program_path, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    root, base = programs.sample_game_root(sample, renderer, "vvworld.")
    port = 33000 + os.getpid() % 2000
    checks = []
    dedicated = Program([program_path, "+set", "dedicated", "1", "+set", "fs_basepath", root, "+set",
                         "fs_homepath", root, "+set", "net_port", str(port), "+map", "vuruvo_hills"], root)
    try:
        on_dedicated = stand_on_the_hills(dedicated, r"^Server: vuruvo_hills", "dedicated server", checks)
        dedicated.send("quit")
        checks.append((dedicated.end(60) == 0, "the dedicated server ends after quit"))
    finally:
        if dedicated.process.poll() is None:
            dedicated.process.kill()
    program = Program([program_path, "+set", "fs_basepath", root, "+set", "fs_homepath", root,
                       "+set", "net_port", str(port), "+map", "vuruvo_hills"], root)
    try:
        on_listen = stand_on_the_hills(program, r"CS_PRIMED to CS_ACTIVE", "listen server", checks)
        # The listen server's own player holds the start spot, so the wire client lands beside it: compare the
        # ground the two servers stand it on, that is its height less the ramp's rise between the two spots.
        if on_dedicated is not None and on_listen is not None:
            rise = standing_height(on_listen[0]) - standing_height(on_dedicated[0])
            checks.append((abs(on_listen[2] - rise - on_dedicated[2]) < 0.25,
                           "both servers stand the player on one ground (dedicated %s, listen %s)" %
                           (on_dedicated, on_listen)))
        play(program, checks)
        code = program.end(60)
        checks.append((code == 0, "the program ends by itself after quit (exit code %s)" % code))
        output = dedicated.text() + program.text()
        checks.append((not any(mark in output for mark in report.SANITIZER_MARKS), "no sanitizer report"))
    finally:
        if program.process.poll() is None:
            program.process.kill()
        shutil.rmtree(root, ignore_errors=True)
    return report.finish(report.failed(checks), [("dedicated server", dedicated.text()), ("program", program.text())])


if __name__ == "__main__":
    sys.exit(main())
