#!/usr/bin/env python3
"""Completes a sample map's navigation file with the program itself: a dedicated server without network loads
the map from a game folder whose file holds only the areas, computes the links and clusters as every map start
would, and writes the file under a home folder of its own; that file is then put in place. So the file shipped is
the one the game computes, and a map start that reads it finds nothing to do.

    complete_navigation.py <program> <game root> <map> <output file> [launcher ...]

The game root holds the game folder base/ (the map, its areas file, the game module and its data); the launcher,
when given, runs the program (the Windows builds run theirs under Wine).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import programs  # noqa: E402

SECONDS = 300  # the 32-bit Windows program under the emulator starts slowly
QUIET_SECONDS = 60  # a server that prints nothing for this long is not getting there (a map it cannot load)


def complete(command, home):
    """Runs the server until its bot library is ready, then quits it; gives back what it printed."""
    server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              cwd=home)
    lines = []
    ready = threading.Event()

    def read():
        for raw in server.stdout:
            line = raw.decode(errors="replace").rstrip("\r\n")
            lines.append(line)
            # A map that fails to load, or whose file cannot be read, stops short of being ready.
            if line == "AAS initialized." or "Fatal:" in line or line.startswith("Can't find map"):
                ready.set()
        ready.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    start = time.monotonic()
    heard, heard_at = 0, start
    while not ready.wait(1) and time.monotonic() - start < SECONDS:
        if len(lines) != heard:
            heard, heard_at = len(lines), time.monotonic()
        elif time.monotonic() - heard_at > QUIET_SECONDS:
            break
    # The Windows program reads no standard input, so it is stopped instead; the file was closed before the
    # server printed that it was written.
    programs.stop_program(server, 5)
    reader.join(10)
    return lines


def main():
    if len(sys.argv) < 5:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    program, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    map_name, output = sys.argv[3], os.path.abspath(sys.argv[4])
    launcher = [os.path.abspath(sys.argv[5])] + sys.argv[6:] if len(sys.argv) > 5 else []
    os.makedirs(os.path.dirname(output), exist_ok=True)
    home = tempfile.mkdtemp(prefix="vvnavigation.")
    try:
        # net_noudp: the build opens no port, so it never meets a server that another program runs here.
        lines = complete(launcher + [program, "+set", "fs_basepath", root, "+set", "fs_homepath", home, "+set",
                                     "dedicated", "1", "+set", "net_noudp", "1", "+map", map_name], home)
        written = os.path.join(home, "base", "maps", map_name + ".aas")
        if "maps/%s.aas written successfully" % map_name not in lines or not os.path.isfile(written):
            print("\n".join(lines), file=sys.stderr)
            print("complete_navigation: the server wrote no navigation file for %s" % map_name, file=sys.stderr)
            return 1
        aside = output + ".new"
        shutil.copyfile(written, aside)
        os.replace(aside, output)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
