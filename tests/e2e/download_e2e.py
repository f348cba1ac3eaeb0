#!/usr/bin/env python3
"""A missing pack fetched from a real server: the dedicated server holds its map in a pack the client lacks;
the client, with downloads allowed, fetches it byte for byte, rebuilds its file system and joins the game.

    download_e2e.py <vuruvo program> <sample game folder> <renderer library>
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


def start(program, root, arguments):
    return subprocess.Popen([program, "+set", "fs_basepath", root, "+set", "fs_homepath", root] + arguments,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=root)


def main():
    program, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    server_root = tempfile.mkdtemp(prefix="vvdlsrv.")
    client_root = tempfile.mkdtemp(prefix="vvdlcl.")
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
    # The client has the game, all but the map, which comes only with the download.
    shutil.copytree(sample, os.path.join(client_root, "base"), ignore=shutil.ignore_patterns("maps", "*.cfg"))
    shutil.copy(renderer, os.path.join(client_root, "base"))
    shutil.copy(os.path.join(sample, "vuruvo_default.cfg"), os.path.join(client_root, "base"))

    port = 25000 + os.getpid() % 2000
    server = start(program, server_root, ["+set", "dedicated", "1", "+set", "net_port", str(port),
                                          "+exec", "server.cfg", "+set", "sv_allowDownload", "1",
                                          "+map", "vuruvo_arena"])
    failures = []
    client_text = server_text = ""
    try:
        time.sleep(4)
        client = start(program, client_root, ["+set", "net_port", str(port + 7), "+set", "cl_allowDownload", "1",
                                              "+set", "developer", "1", "+connect", "127.0.0.1:%d" % port])
        deadline = time.time() + 60
        downloaded = os.path.join(client_root, "base", PACK)
        while time.time() < deadline and not os.path.exists(downloaded):
            time.sleep(0.5)
        time.sleep(4)
        try:
            client.stdin.write(b"configstrings\n")
            client.stdin.flush()
            time.sleep(1)
        except BrokenPipeError:
            failures.append("the client ended before it was asked for its configstrings")
        client_text = programs.quit_program(client)
    finally:
        server_text = programs.quit_program(server)
        try:
            same = open(pack, "rb").read() == open(os.path.join(client_root, "base", PACK), "rb").read()
        except OSError:
            same = False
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


if __name__ == "__main__":
    sys.exit(main())
