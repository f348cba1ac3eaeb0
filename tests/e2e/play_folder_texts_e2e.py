#!/usr/bin/env python3
"""The texts of the packed play folder, as a new server operator meets them: a copy of the play folder, whose
texts live in folders inside vuruvo_sample.pk3 (a pack with no entries for its folders), runs a dedicated
server with only a port set; a player joins over the wire and the server prints its connect line with the
text of the string package, not an empty line.

On every map whose navigation file the pack holds, the server takes that file as it is: it computes no links
and writes no file of its own, which the next start would never read, as the pack's copy wins.

    play_folder_texts_e2e.py <play folder>
"""

import os
import shutil
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402
import wire_client  # noqa: E402
from listen_server_e2e import Program  # noqa: E402

CONNECT_LINE = r"^Client \d+ connecting with -?\d+ challenge ping$"


def takes_shipped_navigation(program, folder, map_name):
    """Checks of a server that has ended: it loaded the map's navigation file and left it as it was."""
    path = "maps/%s.aas" % map_name
    lines = program.text().split("\n")
    return [("loaded " + path in lines and "AAS initialized." in lines,
             "the server on %s loads its navigation file and its bots' routes are ready" % map_name),
            (not any(line.startswith("calculating reachability") or line == "writing " + path for line in lines),
             "the server on %s neither computes links nor writes the navigation file" % map_name),
            (not os.path.exists(os.path.join(folder, "base", path)), "no file %s is written beside the pack" % path)]


def main():
    play_folder = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="vvtexts.")
    folder = os.path.join(root, "vuruvo")
    shutil.copytree(play_folder, folder)
    checks = []
    with zipfile.ZipFile(os.path.join(folder, "base", "vuruvo_sample.pk3")) as pack:
        names = pack.namelist()
    navigated = sorted(n[len("maps/"):-len(".aas")] for n in names if n.startswith("maps/") and n.endswith(".aas"))
    checks.append(({"vuruvo_arena", "vuruvo_hills", "vuruvo_meadow"} <= set(navigated),
                   "the pack holds the navigation files of the sample maps (%s)" % navigated))
    checks.append((any(n.startswith("strings/") for n in names) and not any(n.endswith("/") for n in names),
                   "the texts are in the pack, which has no folder entries"))
    # The port only keeps this test apart from others that run at the same time.
    port = 34000 + os.getpid() % 2000
    program = Program([os.path.join(folder, "vuruvo"), "+set", "dedicated", "1", "+set", "net_port", str(port),
                       "+map", "vuruvo_arena"], folder)
    servers = [("server", program)]
    try:
        ready = program.wait_for(r"^Server: vuruvo_arena", 0, 60)
        checks.append((ready is not None, "the server starts the arena"))
        if ready:
            program.wait_for(r"^AAS initialized\.$", 0, 60)
            mark = program.mark()
            client = wire_client.Client(port, name="reader")
            try:
                problem = client.join()
                checks.append((problem is None, "the wire client joins (%s)" % problem))
                line = program.wait_for(CONNECT_LINE, mark, 10)
                checks.append((line is not None, "the server prints the connect line with its text"))
                time.sleep(0.5)
            finally:
                client.close()
        program.send("quit")
        checks.append((program.end(60) == 0, "the server ends after quit"))
        checks += takes_shipped_navigation(program, folder, "vuruvo_arena")
        for map_name in (n for n in navigated if n != "vuruvo_arena"):
            other = Program([os.path.join(folder, "vuruvo"), "+set", "dedicated", "1", "+set", "net_port",
                             str(port), "+map", map_name], folder)
            servers.append(("server on " + map_name, other))
            other.wait_for(r"^AAS initialized\.$", 0, 60)
            other.send("quit")
            checks.append((other.end(60) == 0, "the server on %s ends after quit" % map_name))
            checks += takes_shipped_navigation(other, folder, map_name)
    finally:
        for _, server in servers:
            if server.process.poll() is None:
                server.process.kill()
        shutil.rmtree(root, ignore_errors=True)
    return report.finish(report.failed(checks), [(name, server.text()) for name, server in servers])

if __name__ == "__main__":
    sys.exit(main())
