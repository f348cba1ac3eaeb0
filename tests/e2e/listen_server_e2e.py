#!/usr/bin/env python3
"""One game on a listen server that uses everything together. The program hosts the sample map and plays it
itself: the stand-in renderer draws, the sample client game plays its spark effect and its sounds (mixed into
the memory device), and two bots roam the map. It records a demo, restarts the renderer ("vid_restart") and
the sound system ("snd_restart"), is given a map that fails to load (a drop error), goes on to play the map
again, where a bot that a wire client watches walks through the door, and plays the demo back into a video
capture. The demo, the captured frames and the captured sound are then read here, apart from the program.

    listen_server_e2e.py <vuruvo program> <sample game folder> <renderer library>
"""

import array
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import report  # noqa: E402
import wire_client  # noqa: E402

BROKEN_MAP = "vuruvo_broken"
FRAME_RATE = 20
WIDTH, HEIGHT = 640, 480
TONE_HZ = 880.0  # the sample client game's tone, played with each spark
WALL_FACE = 16.0  # the dividing wall spans x = -16 .. 16; its door is the one way through


class Program:
    """The program with its console on a pipe; every line it prints is kept."""

    def __init__(self, command, cwd):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, cwd=cwd)
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for raw in self.process.stdout:
            with self.changed:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def send(self, line):
        try:
            self.process.stdin.write((line + "\n").encode())
            self.process.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def mark(self):
        with self.changed:
            return len(self.lines)

    def wait_for(self, pattern, since=0, timeout=60.0):
        """The first match of `pattern` in a line printed after line `since`, waiting up to `timeout`."""
        expression = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.changed:
            checked = since
            while True:
                for line in self.lines[checked:]:
                    found = expression.search(line)
                    if found:
                        return found
                checked = len(self.lines)
                remaining = deadline - time.monotonic()
                if remaining <= 0 or (self.process.poll() is not None and not self.reader.is_alive()):
                    return None
                self.changed.wait(min(remaining, 0.5))

    def count(self, text, since=0):
        with self.changed:
            return sum(1 for line in self.lines[since:] if text in line)

    def text(self):
        with self.changed:
            return "\n".join(self.lines)

    def end(self, timeout):
        """Waits for the program to end by itself; kills it after `timeout`. The exit code, or None if killed."""
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = None
        self.reader.join(5)
        return code


# ------------------------------------------------------------------------------------------------ files read back

def read_demo(path):
    """The demo's messages, in order, and whether the end marker closes it."""
    data = open(path, "rb").read()
    messages = []
    offset = 0
    while offset + 8 <= len(data):
        sequence, length = struct.unpack_from("<ii", data, offset)
        offset += 8
        if sequence == -1 and length == -1:
            return messages, offset == len(data)
        if length < 0 or offset + length > len(data):
            return messages, False
        messages.append(data[offset:offset + length])
        offset += length
    return messages, False


def demo_positions(messages, bots):
    """The game state's map name and each bot's positions over the demo's snapshots."""
    reader = wire_client.MessageReader()
    positions = {slot: [] for slot in bots}
    snapshots = 0
    for body in messages:
        seen = reader.snapshot_time
        reader.read_message(body)
        if reader.snapshot_time is None or reader.snapshot_time == seen:
            continue
        snapshots += 1
        for slot in bots:
            if slot in reader.entities:
                positions[slot].append(wire_client.entity_origin(reader.entities[slot]))
    map_info = reader.configstrings.get(0, b"")
    return map_info, snapshots, positions


def avi_streams(path):
    """The AVI's header values, its video frames and its sound, as raw chunk bytes."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"AVI ":
        return None, [], b""
    header = {}
    frames = []
    sound = bytearray()

    def walk(start, end):
        offset = start
        while offset + 8 <= end:
            fourcc = data[offset:offset + 4]
            size = struct.unpack_from("<I", data, offset + 4)[0]
            body = offset + 8
            if fourcc in (b"RIFF", b"LIST"):
                walk(body + 4, min(body + size, end))
            elif fourcc == b"avih":
                header["microseconds_per_frame"], = struct.unpack_from("<I", data, body)
                header["width"], header["height"] = struct.unpack_from("<II", data, body + 32)
            elif fourcc == b"strf" and size == 18:  # the sound stream's format
                header["channels"], header["rate"] = struct.unpack_from("<HI", data, body + 2)
                header["bits"], = struct.unpack_from("<H", data, body + 14)
            elif fourcc[2:] in (b"dc", b"db"):
                frames.append(data[body:body + size])
            elif fourcc[2:] == b"wb":
                sound.extend(data[body:body + size])
            offset = body + size + (size & 1)

    walk(12, len(data))
    return header, frames, bytes(sound)


def spark_at_centre(frame):
    """The spark's orange at the middle of a bottom-up 24-bit frame."""
    stride = (WIDTH * 3 + 3) & ~3
    row = HEIGHT - 1 - HEIGHT // 2
    blue, green, red = frame[row * stride + WIDTH // 2 * 3: row * stride + WIDTH // 2 * 3 + 3]
    return red > 200 and 120 < green < 180 and blue < 60


def tone_share(samples, rate, frequency):
    """The largest share of a 0.1 s window's power that lies at `frequency` (Goertzel), over all windows."""
    window = rate // 10
    coefficient = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    best = 0.0
    for start in range(0, len(samples) - window, window):
        s1 = s2 = 0.0
        energy = 0.0
        for x in samples[start:start + window]:
            s1, s2 = x + coefficient * s1 - s2, s1
            energy += x * x
        if energy > 0:
            power = (s1 * s1 + s2 * s2 - coefficient * s1 * s2) * 2.0 / window
            best = max(best, power / energy)
    return best


# ------------------------------------------------------------------------------------------------ the game

def watch_bot(port, add_bot, seconds):
    """Joins as a player, has a bot added once it sees the game (so that it sees the bot from its start in the
    west room) and follows it; returns the x coordinates it was seen at."""
    client = wire_client.Client(port, name="watcher")
    seen = []
    try:
        if client.join() is not None:
            return seen
        command_time = 1
        slot = None
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if client.snapshot_time is not None:
                command_time = max(command_time + 50, client.snapshot_time)
                if slot is None:
                    slot = add_bot()
                    if slot is None:
                        return seen
            client.send([wire_client.move(command_time)] if client.gamestates else ())
            client.receive(0.05)
            if slot in client.entities:
                seen.append(wire_client.entity_origin(client.entities[slot])[0])
                if min(seen) < -WALL_FACE and max(seen) > WALL_FACE:
                    break
    finally:
        client.close()
    return seen


def play(program, checks, found):
    """Drives the game through its console; what it learns for the checks afterwards goes into `found`."""
    def expect(name, pattern, since, timeout=60.0):
        match = program.wait_for(pattern, since, timeout)
        checks.append((match is not None, name))
        return match

    socket_line = expect("the program opens its network socket", r"Opening IP socket: [^:]+:(\d+)", 0)
    if not expect("the bot library completes the map's navigation", r"AAS initialized\.", 0, 120) or \
            not expect("the player enters the game", r"CS_PRIMED to CS_ACTIVE", 0, 60):
        return
    # The renderer reaches the local server through its services, and the server gives the renderer's model
    # system the map time every frame.
    probes = []
    for attempt in range(2):
        mark = program.mark()
        program.send("rendererserverprobe 1390 probe-%d" % attempt)
        probes.append(expect("the renderer's server probe answers",
                             r'renderer server probe: game module (\w+), configstring 1390 "([^"]*)", '
                             r"model time (-?\d+) after (\d+) calls", mark, 20))
        time.sleep(1)
    if all(probes):
        checks.append((probes[0].group(1) == "present", "the renderer sees the server's game module"))
        checks.append((probes[1].group(2) == "probe-1", "the renderer sets and reads back a server configstring"))
        times = [int(p.group(3)) for p in probes]
        calls = [int(p.group(4)) for p in probes]
        checks.append((0 < times[0] < times[1] and calls[1] - calls[0] >= 10,
                       "the model system gets the map time every server frame (%s after %s calls)" % (times, calls)))
    mark = program.mark()
    program.send("addbot Kestrel")
    program.send("addbot Sable")
    bots = [expect("addbot %s takes a slot" % name, r"addbot: %s plays in slot (\d+)" % name, mark, 20)
            for name in ("Kestrel", "Sable")]
    found["bots"] = [int(bot.group(1)) for bot in bots if bot]

    mark = program.mark()
    program.send("record e2e")
    recording = expect("recording starts", r"recording to (demos/e2e\.dm_\d+)\.", mark, 20)
    found["demo"] = recording.group(1) if recording else None
    time.sleep(8)
    mark = program.mark()
    program.send("stoprecord")
    expect("recording stops", r"^Stopped demo\.", mark, 20)

    mark = program.mark()
    program.send("vid_restart")
    expect("vid_restart starts the renderer again", r"software renderer ready: 640x480", mark, 60)
    expect("vid_restart starts the client game again, with its effect",
           r"Registering effect : sample/spark", mark, 60)
    mark = program.mark()
    program.send("snd_restart")
    expect("snd_restart starts the sound system again", r"^------- sound initialization -------", mark, 30)
    expect("snd_restart starts the ambient sets again", r"^--- ambient sound initialization ---", mark, 30)

    mark = program.mark()
    program.send("map %s" % BROKEN_MAP)
    expect("a map that fails to load is a drop error",
           r"ERROR: CM_LoadMap: maps/%s\.bsp has wrong version number" % BROKEN_MAP, mark, 60)
    mark = program.mark()
    program.send("map vuruvo_arena")
    expect("after the error a new map starts", r"^Server: vuruvo_arena", mark, 60)
    if not expect("its navigation is ready", r"AAS initialized\.", mark, 120) or \
            not expect("the player enters it", r"CS_PRIMED to CS_ACTIVE", mark, 60):
        return
    def add_bot():
        since = program.mark()
        program.send("addbot Kestrel")
        bot = expect("a bot joins the new map", r"addbot: Kestrel plays in slot (\d+)", since, 20)
        return int(bot.group(1)) if bot else None

    if socket_line:
        found["watched"] = watch_bot(int(socket_line.group(1)), add_bot, 40)

    mark = program.mark()
    program.send("demo e2e")
    program.send("video e2e")
    capture = expect("the demo plays back to its end, captured", r"Wrote (\d+):(\d+) frames to (videos/e2e\.avi)",
                     mark, 120)
    if capture:
        found["frames"] = int(capture.group(1))
        found["video"] = capture.group(3)
    checks.append((program.count("Demo file was truncated", mark) == 0, "the demo plays without a truncation"))
    program.send("quit")


def ending_checks(program, checks):
    """After "quit": the program ends by itself with code 0, and no sanitizer reported anything."""
    code = program.end(60)
    checks.append((code == 0, "the program ends by itself after quit (exit code %s)" % code))
    output = program.text()
    checks.append((not any(mark in output for mark in report.SANITIZER_MARKS), "no sanitizer report"))


def main():
    program_path, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    root, base = programs.sample_game_root(sample, renderer, "vvlisten.")
    # A map file whose header names another version: the server's load of it raises a drop error.
    arena = bytearray(open(os.path.join(base, "maps", "vuruvo_arena.bsp"), "rb").read())
    arena[4:8] = struct.pack("<i", 2)
    open(os.path.join(base, "maps", BROKEN_MAP + ".bsp"), "wb").write(arena)

    port = 31000 + os.getpid() % 2000
    # Full snapshots only (cl_nodelta), so that the demo's snapshots read on their own; 24-bit video frames.
    program = Program([program_path, "+set", "fs_basepath", root, "+set", "fs_homepath", root,
                       "+set", "developer", "1", "+set", "net_port", str(port),
                       "+set", "cl_nodelta", "1", "+set", "cl_aviMotionJpeg", "0",
                       "+set", "cl_aviFrameRate", str(FRAME_RATE),
                       "+map", "vuruvo_arena"], root)
    checks = []
    found = {}
    try:
        play(program, checks, found)
        ending_checks(program, checks)
        check_files(base, found, checks)
    finally:
        if program.process.poll() is None:
            program.process.kill()
        shutil.rmtree(root, ignore_errors=True)

    return report.finish_checks(checks, [("program output (end)", "\n".join(program.lines))])


def check_files(base, found, checks):
    def check(condition, name):
        checks.append((bool(condition), name))

    watched = found.get("watched", [])
    check(watched and min(watched) < -WALL_FACE and max(watched) > WALL_FACE,
          "on the new map the bot walks through the door (x seen: %s)" %
          ("%.0f .. %.0f" % (min(watched), max(watched)) if watched else "never"))

    demo = found.get("demo")
    if demo:
        messages, closed = read_demo(os.path.join(base, demo))
        check(closed, "the demo ends with its end marker")
        map_info, snapshots, positions = demo_positions(messages, found.get("bots", []))
        check(b"\\mapname\\vuruvo_arena" in map_info, "the demo's game state names the map")
        check(snapshots >= 40, "the demo holds the recorded snapshots (%d)" % snapshots)
        for slot, path in positions.items():
            travelled = sum(math.dist(a, b) for a, b in zip(path, path[1:]))
            check(travelled > 200, "bot %d moves in the demo (%.0f units)" % (slot, travelled))

    video = found.get("video")
    if video:
        header, frames, sound = avi_streams(os.path.join(base, video))
        check(header is not None and header.get("width") == WIDTH and header.get("height") == HEIGHT,
              "the capture is a 640x480 AVI")
        check(len(frames) == found.get("frames"), "the capture holds the frames the program reported")
        sparks = sum(1 for frame in frames if len(frame) >= ((WIDTH * 3 + 3) & ~3) * HEIGHT and spark_at_centre(frame))
        check(sparks > 0, "the stand-in renderer drew the spark effect (%d of %d frames)" % (sparks, len(frames)))
        if header and header.get("bits") == 16 and header.get("channels") == 2:
            samples = array.array("h", sound[:len(sound) // 4 * 4])
            left = samples[0::2]
            check(max(left, default=0) > 1000, "the captured sound is not silent")
            # Beside the music and the ambient hum the distant spark's tone holds about a fifth of a window's power;
            # where it does not play the share is nearly 0.
            share = tone_share(left, header["rate"], TONE_HZ)
            check(share > 0.1, "the spark's tone is mixed into the sound (%.2f of a window's power)" % share)
            sound_seconds = len(left) / header["rate"]
            video_seconds = len(frames) * header["microseconds_per_frame"] / 1e6
            check(abs(sound_seconds - video_seconds) < 0.5,
                  "the captured sound lasts as long as the video (%.2f s, %.2f s)" % (sound_seconds, video_seconds))
        else:
            check(False, "the capture has 16-bit stereo sound (%s)" % header)


if __name__ == "__main__":
    sys.exit(main())
