#!/usr/bin/env python3
"""The collision world as the whole program uses it, on a listen server with the stand-in renderer:
a player who joins the sample hills map over the wire falls onto its heightmap terrain and stands at the
height that the terrain's image gives (the renderer reads the image, the collision model builds the ground
from it); then, on the sample arena with a bot roaming, "com_showtrace 1" prints the collision model's
trace counters each frame, and they are not zero.

    world_e2e.py <vuruvo program> <sample game folder> <renderer library>
"""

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

# Every sample of the hills map's image is 96 on a terrain whose 0..255 heights span z 0..255; the player's
# box reaches 24 units below its origin, and a trace stops 0.125 short of what it hits.
GROUND = 96.0
STANDING = GROUND + 24.0 + 0.125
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
        deadline = time.monotonic() + 12
        while time.monotonic() < deadline:
            if client.snapshot_time is not None:
                command_time = max(command_time + 50, client.snapshot_time)
            client.send([wire_client.move(command_time)] if client.gamestates else ())
            client.receive(0.05)
        return wire_client.origin(client.player) if client.player is not None else None
    finally:
        client.close()


def play(program, checks):
    def expect(name, pattern, since, timeout=60.0):
        match = program.wait_for(pattern, since, timeout)
        checks.append((match is not None, name))
        return match

    socket_line = expect("the program opens its network socket", r"Opening IP socket: [^:]+:(\d+)", 0)
    if not expect("the player enters the hills", r"CS_PRIMED to CS_ACTIVE", 0, 60) or not socket_line:
        return
    position = stand_on_the_terrain(int(socket_line.group(1)), checks)
    checks.append((position is not None, "snapshots carry the wire client's player"))
    if position is not None:
        checks.append((abs(position[2] - STANDING) < 0.25,
                       "the player stands on the image's ground at z %.3f, not %.3f" % (STANDING, position[2])))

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
    program = Program([program_path, "+set", "fs_basepath", root, "+set", "fs_homepath", root,
                       "+set", "net_port", str(port), "+map", "vuruvo_hills"], root)
    checks = []
    try:
        play(program, checks)
        code = program.end(60)
        checks.append((code == 0, "the program ends by itself after quit (exit code %s)" % code))
        output = program.text()
        checks.append((not any(mark in output for mark in report.SANITIZER_MARKS), "no sanitizer report"))
    finally:
        if program.process.poll() is None:
            program.process.kill()
        shutil.rmtree(root, ignore_errors=True)
    return report.finish(report.failed(checks), [("program", program.text())])


if __name__ == "__main__":
    sys.exit(main())
