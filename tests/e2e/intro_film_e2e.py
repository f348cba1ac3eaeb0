#!/usr/bin/env python3
"""The sample's opening film: a start without a map plays it through and goes on to the menus, and an
independent decoder (ffmpeg) reads every frame of it, brightening to its middle and fading out again.

    intro_film_e2e.py <play folder>
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import report

FILM = os.path.join("base", "video", "openinglogos.roq")
EDGE = 64


def main():
    play_folder = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="vvintro.")
    folder = os.path.join(root, "play")
    shutil.copytree(play_folder, folder)
    try:
        with tempfile.TemporaryDirectory() as unpacked:
            subprocess.run(["unzip", "-q", os.path.join(folder, "base", "vuruvo_sample.pk3"), "video/*", "-d",
                            unpacked], check=False)
            film = os.path.join(unpacked, "video", "openinglogos.roq")
            decoded = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", film, "-f", "rawvideo", "-pix_fmt",
                                      "gray", "-"], stdout=subprocess.PIPE, check=False).stdout
        frames = [decoded[i:i + EDGE * EDGE] for i in range(0, len(decoded) - EDGE * EDGE + 1, EDGE * EDGE)]
        levels = [sum(frame) / len(frame) for frame in frames]
        # The program reads its console from standard input and quits at its end, so that stays open until the
        # film has ended.
        program = subprocess.Popen([os.path.join(folder, "vuruvo")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, cwd=folder)
        lines = []
        deadline = time.monotonic() + 90
        for raw in program.stdout:
            lines.append(raw.decode(errors="replace"))
            if "finished cinematic" in lines[-1] or time.monotonic() > deadline:
                break
        output, _ = program.communicate(b"clientinfo\nquit\n", timeout=60)
        text = "".join(lines) + output.decode(errors="replace")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    middle = len(levels) // 2
    checks = [
        (len(frames) == 45, "ffmpeg decodes the film's 45 frames (it decoded %d)" % len(frames)),
        (len(levels) == 45 and levels[0] < levels[middle] > levels[-1] and
         all(max(frame) == min(frame) for frame in frames), "each frame is one colour, brightening and fading"),
        ("playing openinglogos.roq" in text and "finished cinematic" in text and "Failed to open" not in text,
         "a start without a map plays the film through"),
        ("state: 1\n" in text, "and then shows the menus"),
    ]
    return report.finish_checks(checks, [("program", text)])


if __name__ == "__main__":
    sys.exit(main())
