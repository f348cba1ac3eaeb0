#!/usr/bin/env python3
"""A player of one build joins a pure server of another: the server's pack holds the other build's modules, so
its checksum differs from the client's. The client must be refused with a message that names the pack and
says what to do, stay up, and then play the sample map on a listen server of its own from its own pack.

Both play folders are used as they are built, with the default settings; the client's command line is what a
player types: connect, and (a while later, from a script) map.

    pack_refusal_e2e.py <server play folder> <client play folder> [<launcher>]
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

import programs
import report

PORT = 20200  # beside the listen server's own 20100
IN_GAME = 8  # the client's connection phase once it shows the game
# The map command waits this many frames (some 12 s at the default 125 frames a second), long enough for the
# handshake and the refusal.
LATER = "wait 1500\nmap vuruvo_arena\n"


def finish_client(client, seconds):
    try:
        output, _ = client.communicate(timeout=seconds)
        return output.decode(errors="replace").replace("\r\n", "\n"), False
    except subprocess.TimeoutExpired:
        os.killpg(client.pid, signal.SIGKILL)
        output, _ = client.communicate()
        return output.decode(errors="replace").replace("\r\n", "\n"), True


def main():
    server_folder, client_folder = (os.path.abspath(a) for a in sys.argv[1:3])
    launcher = [os.path.abspath(sys.argv[3])] if len(sys.argv) > 3 else []
    root = tempfile.mkdtemp(prefix="vvrefuse.")
    server_root = os.path.join(root, "server")
    client_root = os.path.join(root, "client")
    shutil.copytree(server_folder, server_root)
    shutil.copytree(client_folder, client_root)
    open(os.path.join(client_root, "base", "later.cfg"), "w").write(LATER)
    open(os.path.join(client_root, "base", "entered.cfg"), "w").write("clientinfo\nquit\n")
    server = subprocess.Popen(
        [os.path.join(server_root, "vuruvo"), "+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1",
         "+set", "net_port", str(PORT), "+exec", "server.cfg", "+map", "vuruvo_arena"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=server_root)
    client_text = server_text = ""
    timed_out = False
    try:
        program = [os.path.join(client_root, "vuruvo.exe" if launcher else "vuruvo")]
        if launcher:
            program = [programs.WITH_DISPLAY] + launcher + program  # the game window needs a display
        # The POSIX program reads its console from standard input and quits at its end, so that stays open.
        console_read, console_write = os.pipe()
        client = subprocess.Popen(
            program + ["+set", "activeAction", "exec entered", "+connect", "127.0.0.1:%d" % PORT,
                       "+exec", "later"],
            stdin=console_read, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=client_root,
            start_new_session=True)
        os.close(console_read)
        client_text, timed_out = finish_client(client, 240)
        os.close(console_write)
    finally:
        server_text = programs.quit_program(server)
        shutil.rmtree(root, ignore_errors=True)

    refusal = client_text.find("its packs differ from this game's")
    played = client_text.find("Server: localhost", max(refusal, 0))
    checks = [
        (not timed_out, "the client ends by itself once in its own game"),
        (refusal >= 0 and "base/vuruvo_sample.pk3 (local file exists with wrong checksum)" in client_text[refusal:]
         and "Join a server that runs the same packs" in client_text[refusal:],
         "the client is refused with a message naming the pack and what to do"),
        ("VM_Create on UI failed" not in client_text and "Error during initialization" not in client_text,
         "the refusal ends no program"),
        ("Going from CS_PRIMED to CS_ACTIVE" not in server_text, "the refused client never enters the server's game"),
        (refusal >= 0 and played > refusal and client_text[:played].endswith("state: %d\n" % IN_GAME),
         "after the refusal the client plays the sample map on its own listen server"),
    ]
    return report.finish_checks(checks, [("client", client_text), ("server", server_text)])


if __name__ == "__main__":
    sys.exit(main())
