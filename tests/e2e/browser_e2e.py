#!/usr/bin/env python3
"""Server browsing as a user meets it: the client program asks a small master server on 127.0.0.1 for the
internet list, pings a listed game server and asks for its status; replies from addresses it did not ask are
ignored.

    browser_e2e.py <vuruvo program> <renderer library> <user-interface module>
"""

import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

import report


def udp():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.2)
    return sock


def main():
    program, renderer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    interface = os.path.abspath(sys.argv[3])
    root = tempfile.mkdtemp(prefix="vvbrowse.")
    os.makedirs(os.path.join(root, "base", "mp"))
    shutil.copy(renderer, os.path.join(root, "base"))
    shutil.copy(interface, os.path.join(root, "base", "mp"))
    with open(os.path.join(root, "base", "vuruvo_default.cfg"), "w") as cfg:
        cfg.write("// the one configuration file a game folder must hold\n")

    master, game, stranger = udp(), udp(), udp()
    game_port = game.getsockname()[1]
    stop = threading.Event()
    seen = {"getservers": None, "getinfo": 0, "getstatus": 0}

    def serve_master():
        while not stop.is_set():
            try:
                data, sender = master.recvfrom(2048)
            except socket.timeout:
                continue
            if data.startswith(b"\xff\xff\xff\xffgetservers"):
                seen["getservers"] = data[4:].decode(errors="replace")
                entries = b"".join(b"\\" + socket.inet_aton(ip) + struct.pack(">H", port)
                                   for ip, port in [("127.0.0.1", game_port), ("127.0.0.2", 20199)])
                # A stranger's reply comes first and must be ignored.
                stranger.sendto(b"\xff\xff\xff\xffgetserversResponse" + entries * 3 + b"\\EOT", sender)
                time.sleep(0.1)
                master.sendto(b"\xff\xff\xff\xffgetserversResponse" + entries + b"\\EOT", sender)

    def serve_game():
        info = "\\protocol\\2004\\hostname\\Loopback Arena\\mapname\\vuruvo_arena\\clients\\1\\sv_maxclients\\8"
        while not stop.is_set():
            try:
                data, sender = game.recvfrom(2048)
            except socket.timeout:
                continue
            if data.startswith(b"\xff\xff\xff\xffgetinfo"):
                seen["getinfo"] += 1
                game.sendto(b"\xff\xff\xff\xffinfoResponse\n" + info.encode(), sender)
            elif data.startswith(b"\xff\xff\xff\xffgetstatus"):
                seen["getstatus"] += 1
                game.sendto(b"\xff\xff\xff\xffstatusResponse\n" + info.encode() + b"\n12 34 \"Tamrik\"\n", sender)

    threads = [threading.Thread(target=serve_master), threading.Thread(target=serve_game)]
    for thread in threads:
        thread.start()
    net_port = 23000 + os.getpid() % 2000
    client = subprocess.Popen(
        [program, "+set", "fs_basepath", root, "+set", "fs_homepath", root, "+set", "developer", "1",
         "+set", "net_port", str(net_port), "+set", "cl_motd", "0",
         "+set", "cl_master", "127.0.0.1:%d" % master.getsockname()[1]],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=root)
    printed = []  # what the client has printed so far, read as it comes

    def read_output():
        for line in client.stdout:
            printed.append(line.decode(errors="replace"))

    reader = threading.Thread(target=read_output)
    reader.start()

    def wait_for(text, seconds):
        # A loaded machine (or the sanitizers) can slow the client down a great deal: wait for what it prints,
        # not for a fixed time.
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and text not in "".join(printed) and client.poll() is None:
            time.sleep(0.1)

    try:
        wait_for("--- Common Initialization Complete ---", 120)
        for line, answer in [("globalservers 0 2004 full", "servers parsed"),
                             ("ping 127.0.0.1:%d" % game_port, "ping time"),
                             ("serverstatus 127.0.0.1:%d" % game_port, "Tamrik")]:
            client.stdin.write((line + "\n").encode())
            client.stdin.flush()
            wait_for(answer, 60)
        time.sleep(0.5)  # a reply from an address that was not asked would come within this
        client.stdin.write(b"quit\n")
        client.stdin.flush()
        client.wait(timeout=60)
    except subprocess.TimeoutExpired:
        client.kill()
        client.wait()
    finally:
        reader.join()
        stop.set()
        for thread in threads:
            thread.join()
        shutil.rmtree(root, ignore_errors=True)

    text = "".join(printed)
    checks = [
        (seen["getservers"] == "getservers 2004 full", "the master got %r" % seen["getservers"]),
        ("2 servers parsed (total 2)" in text, "the master's list was not parsed as two servers"),
        ("6 servers parsed" not in text, "a reply from an address that was not asked was taken"),
        ("server: 0 ip: 127.0.0.1:%d" % game_port in text, "the first entry's address is wrong"),
        (seen["getinfo"] >= 1 and "ping time" in text, "the ping got no answer"),
        ("Server settings:" in text and "Loopback Arena" in text, "the status was not printed"),
        ("Tamrik" in text, "the status's player line was not printed"),
    ]
    return report.finish(report.failed(checks), [("client", text)])


if __name__ == "__main__":
    sys.exit(main())
