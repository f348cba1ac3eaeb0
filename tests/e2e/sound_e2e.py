#!/usr/bin/env python3
"""The sound system inside the whole program, with the default settings: a listen server on the sample map,
its client mixing into the memory device. After "snd_restart" the game is heard again at once (the tone of the
sample client game, read back from a video capture of a demo's playback, which holds what the mixer painted),
and over five map changes, each of which plays a long sound of its own, sound memory stops growing once it
passes the sound pool.

    sound_e2e.py <vuruvo program> <sample game folder> <renderer library>
"""

import array
import os
import shutil
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import report  # noqa: E402
from listen_server_e2e import Program, TONE_HZ, avi_streams, ending_checks, tone_share  # noqa: E402

LEVEL_SOUNDS = 5
POOL_MB = 25.0  # s_soundpoolmegs at its default
SOURCE_RATE = 11025
# 8-bit mono at 11025 Hz becomes 16-bit at the 44100 Hz output: 8 bytes a source sample, so about 10 MB each.
SOURCE_SAMPLES = 1_300_000
MEMORY_LINE = r"MB audio data:  \( ([0-9.]+)MB WAV/MP3 \)"


def write_level_sound(path, pitch):
    """An 8-bit mono WAV of a slow square wave, long enough to weigh about 10 MB once loaded."""
    period = 40 + pitch
    data = bytes(160 if (i // period) % 2 else 96 for i in range(SOURCE_SAMPLES))
    fmt = struct.pack("<HHIIHH", 1, 1, SOURCE_RATE, SOURCE_RATE, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def enter_map(program, checks, name):
    mark = program.mark()
    program.send("map vuruvo_arena")
    entered = program.wait_for(r"CS_PRIMED to CS_ACTIVE", mark, 120)
    checks.append((entered is not None, "%s: the player enters the map" % name))
    return entered is not None


def sound_memory(program):
    """The WAV/MP3 figure of "soundinfo", in MB."""
    mark = program.mark()
    program.send("soundinfo")
    found = program.wait_for(MEMORY_LINE, mark, 20)
    return float(found.group(1)) if found else None


def heard_after_restart(program, checks, base):
    """Records a few seconds of the game, plays them back, restarts sound during the playback and captures
    what the mixer then paints (a capture runs only over a demo)."""
    recording = None
    for _ in range(10):  # the client records once its first snapshot arrived, a moment after it entered
        mark = program.mark()
        program.send("record after_restart")
        recording = program.wait_for(r"recording to (demos/after_restart\.dm_\d+)\.", mark, 2)
        if recording:
            break
    checks.append((recording is not None, "a demo records"))
    time.sleep(10)
    program.send("stoprecord")
    if not recording:
        return
    mark = program.mark()
    program.send("demo after_restart")
    checks.append((program.wait_for(r"Registering effect : sample/spark", mark, 60) is not None,
                   "the demo plays back through the client game"))
    time.sleep(1)
    mark = program.mark()
    program.send("snd_restart")
    checks.append((program.wait_for(r"^--- ambient sound initialization ---", mark, 30) is not None,
                   "snd_restart starts the sound system again"))
    mark = program.mark()
    program.send("video after_restart")
    time.sleep(4)  # the sample client game plays its tone every 1.5 s
    program.send("stopvideo")
    wrote = program.wait_for(r"Wrote (\d+):(\d+) frames to (videos/after_restart\.avi)", mark, 30)
    checks.append((wrote is not None, "the capture after snd_restart is written"))
    if not wrote:
        return
    header, _, sound = avi_streams(os.path.join(base, wrote.group(3)))
    if not header or header.get("bits") != 16 or header.get("channels") != 2:
        checks.append((False, "the capture has 16-bit stereo sound (%s)" % header))
        return
    left = array.array("h", sound[:len(sound) // 4 * 4])[0::2]
    loudest = max((abs(x) for x in left), default=0)
    checks.append((loudest > 1000, "after snd_restart the output is not silent (peak %d)" % loudest))
    share = tone_share(left, header["rate"], TONE_HZ)
    checks.append((share > 0.2, "after snd_restart the tone is heard (%.2f of a window's power)" % share))


def play(program, checks, base):
    if program.wait_for(r"CS_PRIMED to CS_ACTIVE", 0, 120) is None:
        checks.append((False, "the player enters the first map"))
        return
    heard_after_restart(program, checks, base)
    figures = []
    for level in range(1, LEVEL_SOUNDS + 1):
        program.send("play sound/e2e/level%d.wav" % level)
        time.sleep(0.5)
        if not enter_map(program, checks, "map change %d" % level):
            return
        figures.append(sound_memory(program))
    checks.append((None not in figures, "soundinfo reports sound memory after every map change (%s)" % figures))
    if None not in figures:
        shown = ", ".join("%.1f" % figure for figure in figures)
        checks.append((figures[0] > 5, "a level's own sound stays loaded into the next level (%s MB)" % shown))
        checks.append((max(figures) <= POOL_MB,
                       "sound memory stays within the pool of %.0f MB (%s MB)" % (POOL_MB, shown)))
        checks.append((abs(figures[-1] - figures[2]) < 1.0,
                       "sound memory is level over the last map changes (%s MB)" % shown))


def main():
    program_path, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    root, base = programs.sample_game_root(sample, renderer, "vvsound.")
    for level in range(1, LEVEL_SOUNDS + 1):
        write_level_sound(os.path.join(base, "sound", "e2e", "level%d.wav" % level), level)

    port = 33000 + os.getpid() % 2000
    program = Program([program_path, "+set", "fs_basepath", root, "+set", "fs_homepath", root,
                       "+set", "net_port", str(port), "+map", "vuruvo_arena"], root)
    checks = []
    try:
        play(program, checks, base)
        program.send("quit")
        ending_checks(program, checks)
    finally:
        if program.process.poll() is None:
            program.process.kill()
        shutil.rmtree(root, ignore_errors=True)

    return report.finish_checks(checks, [("program output (end)", "\n".join(program.lines[-80:]))])


if __name__ == "__main__":
    sys.exit(main())
