#!/usr/bin/env python3
"""The 32-bit Windows program as a client of the native dedicated server: the server runs the sample map on
127.0.0.1, the Windows program (under Wine) connects to it, and both sides show that it joined:
the server moves the client to its active state, and the client, once in the game, prints its state and quits.

    windows_client_e2e.py <native program> <native sample game folder> <Windows program>
                          <Windows sample game folder> <Windows renderer library> <launcher>
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import programs
import report

NAME = "WineJoiner"
IN_GAME = 8  # the client's connection phase once it shows the game


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def finish_client(client, seconds):
    """The client quits by itself once in the game; past the deadline its whole process group is ended."""
    try:
        output, _ = client.communicate(timeout=seconds)
        return output.decode(errors="replace"), False
    except subprocess.TimeoutExpired:
        os.killpg(client.pid, signal.SIGKILL)
        output, _ = client.communicate()
        return output.decode(errors="replace"), True


def main():
    native, native_sample, program, sample, renderer, launcher = (os.path.abspath(a) for a in sys.argv[1:7])
    if not os.path.isfile(native) or not os.path.isdir(native_sample):
        print("FAIL: no native server at %s with its sample game at %s (build the native preset first)" %
              (native, native_sample))
        return 1
    server_root = tempfile.mkdtemp(prefix="vvwjsrv.")
    client_root = tempfile.mkdtemp(prefix="vvwjcl.")
    shutil.copytree(native_sample, os.path.join(server_root, "base"))
    shutil.copytree(sample, os.path.join(client_root, "base"))
    shutil.copy(renderer, os.path.join(client_root, "base"))

    port = 26000 + os.getpid() % 2000
    server = subprocess.Popen(
        [native, "+set", "fs_basepath", server_root, "+set", "fs_homepath", server_root, "+set", "dedicated", "1",
         "+set", "developer", "1", "+set", "net_port", str(port), "+exec", "server.cfg", "+map", "vuruvo_arena"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=server_root)
    client_text = server_text = ""
    timed_out = False
    try:
        time.sleep(3)
        # The game window needs a display; the program prints its console to its standard output. Entering the
        # game runs activeAction, which reports the phase and ends the program.
        client = subprocess.Popen(
            [programs.WITH_DISPLAY, launcher, program, "+set", "fs_basepath", windows_path(client_root),
             "+set", "fs_homepath", windows_path(client_root), "+set", "net_port", str(port + 11),
             "+set", "name", NAME, "+set", "activeAction", "clientinfo; quit",
             "+connect", "127.0.0.1:%d" % port],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=client_root,
            start_new_session=True)
        client_text, timed_out = finish_client(client, 200)
        time.sleep(1)
    finally:
        server_text = programs.quit_program(server)
        shutil.rmtree(server_root, ignore_errors=True)
        shutil.rmtree(client_root, ignore_errors=True)

    checks = [
        (not timed_out, "the client did not quit by itself within 200 s"),
        ("Going from CS_FREE to CS_CONNECTED for %s" % NAME in server_text, "the server never took the connection"),
        ("Going from CS_PRIMED to CS_ACTIVE for %s" % NAME in server_text, "the server never saw the client enter"),
        ("state: %d\n" % IN_GAME in client_text.replace("\r\n", "\n"), "the client never reached the game"),
    ]
    return report.finish(report.failed(checks), [("client", client_text), ("server", server_text)])


if __name__ == "__main__":
    sys.exit(main())
