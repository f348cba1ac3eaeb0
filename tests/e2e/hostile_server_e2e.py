#!/usr/bin/env python3
"""What a hostile server can make a client do, over UDP on 127.0.0.1: a scripted server (fake_server.py) lets
the client program connect, then sends one attack a connection. After each the client must still run, answer
its console and show its menus again; the disk must not fill.

    hostile_server_e2e.py <vuruvo program> <sample game folder> <renderer library>
"""

import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

import fake_server
import report

SERVER_INFO = b"\\mapname\\vuruvo_arena\\sv_hostname\\Trap Arena\\sv_maxclients\\8"


class Client:
    """The client program, its output read as it comes."""

    def __init__(self, program, root, arguments):
        self.process = subprocess.Popen(
            [program, "+set", "fs_basepath", root, "+set", "fs_homepath", root, "+set", "developer", "1",
             "+set", "cl_motd", "0"] + arguments,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=root)
        self.lines = []
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.decode(errors="replace"))

    def text(self):
        return "".join(self.lines)

    def wait_for(self, text, seconds, since=0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.process.poll() is None:
            if text in "".join(self.lines[since:]):
                return True
            time.sleep(0.05)
        return text in "".join(self.lines[since:])

    def type(self, line):
        try:
            self.process.stdin.write((line + "\n").encode())
            self.process.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def alive(self, mark):
        """The client still runs its console: it prints what it is asked to echo."""
        since = len(self.lines)
        self.type("echo " + mark)
        return self.wait_for(mark, 30, since)

    def quit(self):
        self.type("quit")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join()


def connect(client, server):
    """A fresh connection to the scripted server, up to the open channel."""
    server.client = None
    server.sequence = 0
    client.type("connect 127.0.0.1:%d" % server.port)
    return server.wait_for_client(60)


def gamestate(server, system_info):
    server.send(fake_server.Message().gamestate({0: SERVER_INFO, 1: b"\\sv_serverid\\7" + system_info}))


def endless_download(client, server, root):
    """A download that goes on past the size its first block announced."""
    since = len(client.lines)
    gamestate(server, fake_server.system_info(sv_referencedPaks="1234567 ", sv_referencedPakNames="base/zz_flood"))
    client.wait_for("CL_BeginDownload", 20, since)
    block = bytes(2000)
    server.send(fake_server.Message().download(0, block, size=6000))
    for number in range(1, 40):
        time.sleep(0.02)
        server.send(fake_server.Message().download(number, block))
    client.wait_for("Download of base/zz_flood.pk3 failed", 20, since)
    temp = os.path.join(root, "base", "zz_flood.pk3.tmp")
    kept = os.path.getsize(temp) if os.path.exists(temp) else 0
    return [
        ("the server sent more than the size it announced" in "".join(client.lines[since:]),
         "a download past its announced size was not stopped with a message"),
        (kept <= 6000, "the client wrote %d bytes of a 6000-byte download" % kept),
        (not os.path.exists(os.path.join(root, "base", "zz_flood.pk3")), "the flooded download took the pack's name"),
    ]


def files_under(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


def asset_pack_alias(client, server, root):
    """Packs named as the game's own asset packs under other spellings, then a pack with a configuration sent
    unasked: the client fetches none of them and saves nothing, so no start-up runs a configuration of the
    server's."""
    before = files_under(root)
    since = len(client.lines)
    gamestate(server, fake_server.system_info(
        sv_referencedPaks="11 12 13 14 15 ",
        sv_referencedPakNames="./base/assets0 base//assets0 base/./assets0 BASE/assets1. /base/assets2"))
    client.wait_for("Loading dll file vuruvo_cgame.", 30, since)
    pack = io.BytesIO()
    with zipfile.ZipFile(pack, "w") as archive:
        archive.writestr("autoexec.cfg", "seta hostile_setting 1\n")
    pack = pack.getvalue()
    server.send(fake_server.Message().download(0, pack, size=len(pack)))
    server.send(fake_server.Message().download(1, b""))
    client.wait_for("no download was requested", 20, since)
    text = "".join(client.lines[since:])
    added = sorted(name for name in files_under(root) - before if ".pk3" in name.lower())
    return [("CL_BeginDownload" not in text, "the client asked for one of the game's own packs"),
            (not added, "the client saved %s" % added)]


def oversized_download(client, server, root):
    """A download whose first block announces 2 GB: refused before a byte is written."""
    since = len(client.lines)
    gamestate(server, fake_server.system_info(sv_referencedPaks="1234568 ", sv_referencedPakNames="base/zz_huge"))
    client.wait_for("CL_BeginDownload", 20, since)
    server.send(fake_server.Message().download(0, bytes(2000), size=0x7fffffff))
    client.wait_for("Download of base/zz_huge.pk3 failed", 20, since)
    text = "".join(client.lines[since:])
    return [("more than cl_maxDownloadSize" in text, "the announced size was not refused with a message"),
            (not os.path.exists(os.path.join(root, "base", "zz_huge.pk3.tmp")), "the client began writing it"),
            (not os.path.exists(os.path.join(root, "base", "zz_huge.pk3")), "the client saved it")]


def menus_back(client, since):
    """After the failed load, the client's own menus start again."""
    text = "".join(client.lines[since:])
    failed = text.find("VM_Create on UI failed")
    return [(client.process.poll() is None, "the client ended"),
            (failed >= 0 and "Loading dll file vuruvo_ui." in text[failed:], "the menus did not start again")]


def bytecode_menus(client, server, root):
    """A pure server that asks for the menus as bytecode, which this client does not have (and writes that
    mode into the client's own vm_ui)."""
    since = len(client.lines)
    gamestate(server, fake_server.system_info(sv_pure="1", vm_ui="1"))
    client.wait_for("VM_Create on UI failed", 30, since)
    client.wait_for("Loading dll file vuruvo_ui.", 30, since)
    return menus_back(client, since)


def dot_folder(client, server, root):
    """The base path itself given as the game folder."""
    since = len(client.lines)
    gamestate(server, fake_server.system_info(fs_game="."))
    client.wait_for("invalid fs_game", 30, since)
    return [(client.process.poll() is None, "the client ended when the server sent fs_game \".\""),
            ("Server sent invalid fs_game value ." in "".join(client.lines[since:]), "fs_game \".\" was not refused")]


def folder_without_menus(client, server, root):
    """A game folder that holds a configuration but no menu module."""
    os.makedirs(os.path.join(root, "zz_nomenus"), exist_ok=True)
    with open(os.path.join(root, "zz_nomenus", "vuruvo_default.cfg"), "w") as cfg:
        cfg.write("// a folder with a configuration and nothing else\n")
    since = len(client.lines)
    gamestate(server, fake_server.system_info(fs_game="zz_nomenus"))
    client.wait_for("VM_Create on UI failed", 30, since)
    client.wait_for("Loading dll file vuruvo_ui.", 30, since)
    return menus_back(client, since)


def saved_settings(client, server, root):
    """A server that is not pure sends bytecode load modes: the client keeps its own, saved ones, so that this
    connection and every later one still load the modules it has."""
    since = len(client.lines)
    gamestate(server, fake_server.system_info(sv_pure="0", vm_cgame="1", vm_ui="1", vm_game="1"))
    client.wait_for("Loading dll file vuruvo_cgame.", 30, since)
    client.type("vm_cgame")
    client.wait_for('"vm_cgame" is', 10, since)
    text = "".join(client.lines[since:])
    return [("VM_Create on" not in text, "a module failed to load"),
            ('"vm_cgame" is:"0' in text, "the server's load mode was written into the client's own vm_cgame")]


def terminal_codes(client, server, root):
    """A "print" from the server with a terminal's escape sequence and a carriage return that would forge a
    line: neither reaches the client's console output as such."""
    since = len(client.lines)
    server.send_oob(b"print\n\x1b]0;owned\x07 hello\rforged line\n")
    client.wait_for("hello", 20, since)
    text = "".join(client.lines[since:])
    return [("\x1b" not in text and "\r" not in text, "the server's control codes were printed: %r" % text[-200:]),
            (".]0;owned. hello.forged line" in text, "the server's text was not printed, its codes made '.'")]


def status_names(client, server, root):
    """A status reply whose settings and player names carry terminal codes, printed by "serverstatus"."""
    server.status = b"\\sv_hostname\\Trap\x1b[2J Arena\\mapname\\vuruvo_arena\n12 34 \"Tam\x1b]0;x\x07rik\"\n"
    since = len(client.lines)
    client.type("serverstatus 127.0.0.1:%d" % server.port)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and "rik" not in "".join(client.lines[since:]):
        server.pump(0.2)
    server.status = None
    text = "".join(client.lines[since:])
    return [("Tam.]0;x.rik" in text and "Trap.[2J Arena" in text and "\x1b" not in text,
             "the status was not printed with its codes made '.': %r" % text[-300:])]


status_names.offline = True


def log_bytes(root):
    path = os.path.join(root, "base", "jxconsole.log")
    return os.path.getsize(path) if os.path.exists(path) else 0


def junk_flood(client, server, root):
    """Unknown out-of-band words from anyone: with the default developer and logfile settings, what they write
    to the console and the log must stay well below what they cost to send (counted with the 28 bytes of
    each datagram's IP and UDP headers)."""
    client.alive("before_junk")
    since, log_before = len(client.lines), log_bytes(root)
    sent = 0
    for number in range(3000):
        packet = fake_server.OOB + b"zz%d" % number
        server.sock.sendto(packet, server.client)
        sent += len(packet) + 28
    client.alive("after_junk")
    console = len("".join(client.lines[since:]).encode())
    written = console + log_bytes(root) - log_before
    print("junk flood: %d bytes sent, %d written to the console and the log (%.3f per byte sent)" %
          (sent, written, written / sent))
    return [(written < sent / 10, "%d junk bytes wrote %d bytes to the console and the log" % (sent, written))]


junk_flood.offline = True

CASES = [endless_download, asset_pack_alias, oversized_download, bytecode_menus, dot_folder, folder_without_menus, saved_settings, terminal_codes,
         status_names, junk_flood]


def main():
    program, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    names = sys.argv[4:]
    root = tempfile.mkdtemp(prefix="vvhostile.")
    shutil.copytree(sample, os.path.join(root, "base"))
    shutil.copy(renderer, os.path.join(root, "base"))
    server = fake_server.FakeServer()
    # Downloads allowed, as a player who takes the packs of the servers he joins would set it.
    net_port = 26000 + os.getpid() % 2000
    client = Client(program, root, ["+set", "net_port", str(net_port), "+set", "cl_allowDownload", "1"])
    stop = threading.Event()
    failures = []
    try:
        if not client.wait_for("--- Common Initialization Complete ---", 120):
            failures.append("the client did not start")
        for case in CASES:
            if names and case.__name__ not in names:
                continue
            if client.process.poll() is not None:
                failures.append("%s: the client had ended before it" % case.__name__)
                continue
            if getattr(case, "offline", False):
                server.client = ("127.0.0.1", net_port)
            elif not connect(client, server):
                failures.append("%s: the client did not connect to the scripted server" % case.__name__)
                continue
            failures += ["%s: %s" % (case.__name__, message) for message in report.failed(case(client, server, root))]
            if not client.alive("still_here_after_" + case.__name__):
                failures.append("%s: the client no longer answers its console" % case.__name__)
            client.type("disconnect")
            time.sleep(0.3)
    finally:
        stop.set()
        client.quit()
        server.close()
        shutil.rmtree(root, ignore_errors=True)
    return report.finish(failures, [("client", client.text())])


if __name__ == "__main__":
    sys.exit(main())
