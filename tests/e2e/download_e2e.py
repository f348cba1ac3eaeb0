#!/usr/bin/env python3
"""A missing pack fetched from a real server: the dedicated server holds its map in a pack the client lacks;
the client, with downloads allowed, fetches it byte for byte, rebuilds its file system and joins the game.

With "full_disk" the client's home folder, where downloads go, is a small memory file system that the pack
does not fit (mounted in a private mount namespace, so it needs root; exit 77 without one): the download ends
with a message naming the reason, the partial file goes, and the client stays up.

    download_e2e.py <vuruvo program> <sample game folder> <renderer library> [full_disk]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import programs
import report

PACK = "zz_arena.pk3"
SKIPPED = 77


def start(program, root, arguments, home=None):
    return subprocess.Popen([program, "+set", "fs_basepath", root, "+set", "fs_homepath", home or root] + arguments,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=root)


def server_with_pack(sample, server_root):
    """The server's game folder: the sample game, all of it but the settings in one pack; gives the pack."""
    shutil.copytree(sample, os.path.join(server_root, "base"))
    maps = os.path.join(server_root, "base", "maps")
    pack = os.path.join(server_root, "base", PACK)
    with zipfile.ZipFile(pack, "w", zipfile.ZIP_DEFLATED) as archive:
        # The server is pure (the default), so its clients read only what its packs hold: the whole game goes
        # into the pack, the modules too (the loose copies beside it are the ones loaded), all but the settings.
        base = os.path.join(server_root, "base")
        for folder, _, names in os.walk(base):
            for name in names:
                path = os.path.join(folder, name)
                if path != pack and not name.endswith(".cfg"):
                    archive.write(path, os.path.relpath(path, base))
        # Padding, so that the pack takes several blocks.
        archive.writestr("padding.dat", os.urandom(300000), compress_type=zipfile.ZIP_STORED)
    shutil.rmtree(maps)
    return pack


def client_without_map(sample, renderer, client_root):
    """The client has the game, all but the map, which comes only with the download."""
    shutil.copytree(sample, os.path.join(client_root, "base"), ignore=shutil.ignore_patterns("maps", "*.cfg"))
    shutil.copy(renderer, os.path.join(client_root, "base"))
    shutil.copy(os.path.join(sample, "vuruvo_default.cfg"), os.path.join(client_root, "base"))


def play(program, server_root, client_root, client_home, until):
    """Starts the server and a client that connects to it; waits until until() holds or a minute passed, then
    a few seconds more, asks for the configstrings and quits both. Gives the client's and the server's text."""
    port = 25000 + os.getpid() % 2000
    server = start(program, server_root, ["+set", "dedicated", "1", "+set", "net_port", str(port),
                                          "+exec", "server.cfg", "+set", "sv_allowDownload", "1",
                                          "+map", "vuruvo_arena"])
    client_text = server_text = ""
    failures = []
    try:
        time.sleep(4)
        client = start(program, client_root, ["+set", "net_port", str(port + 7), "+set", "cl_allowDownload", "1",
                                              "+set", "developer", "1", "+connect", "127.0.0.1:%d" % port],
                       client_home)
        deadline = time.time() + 60
        while time.time() < deadline and not until() and client.poll() is None:
            time.sleep(0.5)
        time.sleep(4)
        try:
            client.stdin.write(b"configstrings\necho still_here\n")
            client.stdin.flush()
            time.sleep(1)
        except BrokenPipeError:
            failures.append("the client ended before it was asked for its configstrings")
        client_text = programs.quit_program(client)
    finally:
        server_text = programs.quit_program(server)
    return failures, client_text, server_text


def fetch(program, sample, renderer):
    server_root = tempfile.mkdtemp(prefix="vvdlsrv.")
    client_root = tempfile.mkdtemp(prefix="vvdlcl.")
    try:
        pack = server_with_pack(sample, server_root)
        client_without_map(sample, renderer, client_root)
        downloaded = os.path.join(client_root, "base", PACK)
        failures, client_text, server_text = play(program, server_root, client_root, None,
                                                  lambda: os.path.exists(downloaded))
        try:
            same = open(pack, "rb").read() == open(downloaded, "rb").read()
        except OSError:
            same = False
    finally:
        shutil.rmtree(server_root, ignore_errors=True)
        shutil.rmtree(client_root, ignore_errors=True)

    checks = [
        ("Need paks:" in client_text, "the client did not see the missing pack"),
        ("CL_BeginDownload" in client_text, "no download began"),
        (same, "the downloaded pack differs from the server's"),
        # "configstrings" lists them only in the game; the server saw the client's moves.
        ("   0: " in client_text and "\\mapname\\vuruvo_arena" in client_text and
         "CS_PRIMED to CS_ACTIVE" in server_text, "the client did not join the game after the download"),
    ]
    return report.finish(failures + report.failed(checks), [("client", client_text), ("server", server_text)])


def fetch_onto_full_disk(program, sample, renderer):
    if not os.environ.get("VV_PRIVATE_MOUNTS"):
        if os.geteuid() != 0 or subprocess.call(["unshare", "-m", "true"], stderr=subprocess.DEVNULL) != 0:
            print("needs root and mount namespaces: not run")
            return SKIPPED
        environment = dict(os.environ, VV_PRIVATE_MOUNTS="1")
        return subprocess.call(["unshare", "-m", sys.executable] + sys.argv, env=environment)
    server_root = tempfile.mkdtemp(prefix="vvdlsrv.")
    client_root = tempfile.mkdtemp(prefix="vvdlcl.")
    home = os.path.join(client_root, "home")
    os.makedirs(home)
    try:
        server_with_pack(sample, server_root)
        client_without_map(sample, renderer, client_root)
        # Room for the client's own small files, not for the 300 KB pack.
        subprocess.check_call(["mount", "-t", "tmpfs", "-o", "size=128k", "tmpfs", home])
        failed_line = "Download of base/%s failed" % PACK
        partial = os.path.join(home, "base", PACK + ".tmp")
        seen = []

        def partial_came_and_went():
            if os.path.exists(partial):
                seen.append(True)
                return False
            return bool(seen)

        failures, client_text, server_text = play(program, server_root, client_root, home, partial_came_and_went)
        left = sorted(os.listdir(os.path.join(home, "base"))) if os.path.isdir(os.path.join(home, "base")) else []
    finally:
        subprocess.call(["umount", home], stderr=subprocess.DEVNULL)
        shutil.rmtree(server_root, ignore_errors=True)
        shutil.rmtree(client_root, ignore_errors=True)

    checks = [
        ("CL_BeginDownload" in client_text, "no download began"),
        (failed_line in client_text, "the failed download was not reported"),
        ("No space left on device" in client_text, "the message does not give the reason"),
        (not any(name.startswith(PACK) for name in left), "the client kept %s" % left),
        ("still_here" in client_text, "the client did not stay up"),
    ]
    return report.finish(failures + report.failed(checks), [("client", client_text), ("server", server_text)])


def main():
    program, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    if sys.argv[4:] == ["full_disk"]:
        return fetch_onto_full_disk(program, sample, renderer)
    return fetch(program, sample, renderer)


if __name__ == "__main__":
    sys.exit(main())
