#!/usr/bin/env python3
"""The client program's own commands and the string package as a user meets them: "showip",
"fs_openedList" and "fs_referencedList" print, and switching se_language while the program runs changes the
text a command looks up.

    client_seams_e2e.py <vuruvo program> <sample game folder> <renderer library>
"""

import os
import re
import shutil
import subprocess
import sys
import threading
import time
import zipfile

import programs
import report

# The usage text of "condump", in the package's two languages.
TEXTS = {"english": "condump wants a file name", "german": "condump braucht einen Dateinamen"}


def write_strings(base):
    for language, text in TEXTS.items():
        os.makedirs(os.path.join(base, "strings", language), exist_ok=True)
        with open(os.path.join(base, "strings", language, "con_text.str"), "w") as out:
            out.write('VERSION 1\nCONFIG W:\\bin\\striped.cfg\nFILENOTES "console texts"\n'
                      'REFERENCE DUMP_USAGE\nLANG_%s "%s"\nENDMARKER\n' % (language.upper(), text))
    # A pack, for the list of opened packs to name.
    with zipfile.ZipFile(os.path.join(base, "zz_seams.pk3"), "w") as pack:
        pack.writestr("readme.txt", "a pack of the seams test\n")


def main():
    program, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    root, base = programs.sample_game_root(sample, renderer, "vvseams.")
    write_strings(base)
    client = subprocess.Popen([program, "+set", "fs_basepath", root, "+set", "fs_homepath", root,
                               "+set", "net_port", str(27000 + os.getpid() % 2000)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=root)
    lines = []

    def read_output():
        for line in client.stdout:
            lines.append(line.decode(errors="replace"))

    reader = threading.Thread(target=read_output)
    reader.start()

    def wait_for(text, seconds, since=0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and client.poll() is None:
            if text in "".join(lines[since:]):
                return True
            time.sleep(0.05)
        return text in "".join(lines[since:])

    def run(line, mark):
        """Types a line, then an echo of the mark, and gives what the line printed."""
        since = len(lines)
        client.stdin.write((line + "\necho " + mark + "\n").encode())
        client.stdin.flush()
        wait_for(mark, 30, since)
        text = "".join(lines[since:])
        return text[:text.find(mark)] if mark in text else text

    failures = []
    try:
        if not wait_for("--- Common Initialization Complete ---", 120):
            failures.append("the client did not start")
        # The network starts after that line and before the first frame runs a console line: one round trip
        # and the start-up's own address lines are all there.
        run("", "started")
        started = "".join(lines)
        startup_ips = re.findall(r"^IP: [\d.]+$", started, re.M)
        shown_ips = re.findall(r"^IP: [\d.]+$", run("showip", "after_showip"), re.M)
        opened = run("fs_openedList", "after_opened")
        referenced = run("fs_referencedList", "after_referenced")
        english = run("condump", "after_english")
        # The language changes with the next client frame; the echo waits for a few.
        run("se_language german", "after_switch")
        time.sleep(0.5)
        german = run("condump", "after_german")
        failures += report.failed([
            (startup_ips and shown_ips == startup_ips,
             "showip printed %r; the start-up found %r" % (shown_ips, startup_ips)),
            (re.search(r"Opened PK3 Names: .*zz_seams", opened), "fs_openedList printed %r" % opened),
            ("Referenced PK3 Names: " in referenced, "fs_referencedList printed %r" % referenced),
            (TEXTS["english"] in english, "condump printed %r in English" % english),
            (TEXTS["german"] in german, "condump printed %r after se_language german" % german),
        ])
        client.stdin.write(b"quit\n")
        client.stdin.flush()
        client.wait(timeout=60)
    except (subprocess.TimeoutExpired, BrokenPipeError):
        client.kill()
        client.wait()
    finally:
        reader.join()
        shutil.rmtree(root, ignore_errors=True)
    return report.finish(failures, [("client", "".join(lines))])


if __name__ == "__main__":
    sys.exit(main())
