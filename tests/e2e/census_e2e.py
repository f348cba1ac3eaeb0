#!/usr/bin/env python3
"""The census of the program's seams: the census build of the program runs a listen server (the stand-in
renderer, the sample client game and interface, in the world) and then a dedicated server with its bots, and
each time lists every entry of its hook and service tables that still holds its default, and every renderer
service that only answers a constant. Each such entry must be on census/unwired.txt, for the configuration it
was seen in; an entry on the list that the program has since filled must come off it.

    census_e2e.py <census program> <play folder> [<launcher>]

unwired.txt holds one entry a line: "<table>.<entry> <listen|dedicated|both> <why>". Lines of "open" entries
name the subsystem that is to fill them; the others say why the entry keeps its default.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import report  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "census", "unwired.txt")
CONFIGURATIONS = ("listen", "dedicated")


def struct_members(name):
    """The member names of `struct name { ... };` in src/, in declaration order."""
    opening = re.compile(r"^struct %s \{" % re.escape(name), re.MULTILINE)
    for folder, _, files in os.walk(os.path.join(SOURCE, "src")):
        for file in files:
            if not file.endswith(".h"):
                continue
            text = open(os.path.join(folder, file)).read()
            found = opening.search(text)
            if not found:
                continue
            body = text[found.end():text.index("\n};", found.end())]
            body = re.sub(r"//[^\n]*", "", body)
            members = []
            for declaration in body.split(";"):
                declaration = " ".join(declaration.split())
                if not declaration or declaration.startswith("static_assert"):
                    continue
                pointer = re.search(r"\(\s*(?:SYS_\w+\s*)?\*\s*(\w+)\s*\)", declaration)
                members.append(pointer.group(1) if pointer else re.findall(r"\w+", declaration.split("=")[0])[-1])
            return members
    return None


def run(program, folder, launcher, arguments):
    command = ([programs.WITH_DISPLAY, launcher] if launcher else []) + [program] + arguments
    try:
        result = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=300)
        return result.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as expired:
        return (expired.output or b"").decode(errors="replace")


def main():
    program, play_folder = (os.path.abspath(a) for a in sys.argv[1:3])
    launcher = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3] else None
    root = tempfile.mkdtemp(prefix="vvcensus.")
    folder = os.path.join(root, "play")
    shutil.copytree(play_folder, folder)
    census = os.path.join(folder, os.path.basename(program))
    shutil.copy(program, census)
    open(os.path.join(folder, "base", "census_run.cfg"), "w").write("census\nquit\n")
    try:
        outputs = {
            # The listen server's own client takes the census once it is in the world.
            "listen": run(census, folder, launcher, ["+set", "activeAction", "exec census_run",
                                                     "+map", "vuruvo_arena"]),
            "dedicated": run(census, folder, launcher, ["+set", "dedicated", "1", "+exec", "server.cfg",
                                                        "+map", "vuruvo_arena", "+exec", "bots.cfg",
                                                        "+exec", "census_run"]),
        }
    finally:
        shutil.rmtree(root, ignore_errors=True)

    failures = []
    seen = {configuration: set() for configuration in CONFIGURATIONS}
    for configuration, text in outputs.items():
        text = text.replace("\r\n", "\n")
        if "census: done" not in text:
            failures.append("the %s program gave no census" % configuration)
            continue
        members = {}
        for table, size in re.findall(r"^census-table: (\w+) (\d+)$", text, re.MULTILINE):
            members[table] = struct_members(table)
            if members[table] is None or len(members[table]) != int(size):
                failures.append("%s: the header's members (%s) do not match the program's %s slots" %
                                (table, members[table] and len(members[table]), size))
        for table, slot in re.findall(r"^census: (\w+) (\d+)$", text, re.MULTILINE):
            if members.get(table) and int(slot) < len(members[table]):
                seen[configuration].add("%s.%s" % (table, members[table][int(slot)]))

    listed = {configuration: set() for configuration in CONFIGURATIONS}
    for number, line in enumerate(open(LIST), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        entry, where, *why = line.split(maxsplit=2)
        if where not in CONFIGURATIONS + ("both",) or not why:
            failures.append("unwired.txt line %d: want <table>.<entry> <listen|dedicated|both> <why>" % number)
            continue
        for configuration in CONFIGURATIONS if where == "both" else (where,):
            listed[configuration].add(entry)

    for configuration in CONFIGURATIONS:
        if configuration not in outputs or "census: done" not in outputs[configuration]:
            continue
        for entry in sorted(seen[configuration] - listed[configuration]):
            failures.append("%s: %s holds its default and is not on unwired.txt" % (configuration, entry))
        for entry in sorted(listed[configuration] - seen[configuration]):
            failures.append("%s: %s is filled now; take it off unwired.txt" % (configuration, entry))
    print("census: %d defaults on the listen server, %d on the dedicated server" %
          (len(seen["listen"]), len(seen["dedicated"])))
    return report.finish(failures, list(outputs.items()))


if __name__ == "__main__":
    sys.exit(main())
