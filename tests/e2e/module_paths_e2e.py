#!/usr/bin/env python3
"""The paths that only the sample modules make the program take, on one listen server with the stand-in
renderer:
- the bot settings reach the bot library: started with "+set bot_saveroutingcache 1" on the arena, the library
  writes the route cache file once its routing is ready, and again when asked while a bot roams; the file's
  records fill it exactly;
- the client game decorates the meadow's terrain, as many models as its density image asks: none for density 0,
  more for 255 than for 128;
- the sample game serves the valley as a random map when the server's RMG variables name a mission, and the
  program's own client refuses it with its message and stays up, map change after map change.

    module_paths_e2e.py <vuruvo program> <sample game folder> <renderer library>
"""

import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import report  # noqa: E402
from listen_server_e2e import Program, ending_checks  # noqa: E402

# The variables that choose the sample mission, as the random map data's README gives them.
MISSION = ["+set", "RMG", "1", "+set", "RMG_mission", "ctf", "+set", "RMG_map", "small",
           "+set", "rmg_instances", "buildings", "+set", "rmg_course", "standard"]
DECORATIONS = r"vuruvo_cgame: (\d+) decoration models on the terrain"
ENTERED = r"CS_PRIMED to CS_ACTIVE"
REFUSAL = r"RMG maps are currently not supported"
ROUTE_CACHE_HEADER = struct.Struct("<4si6i")  # ident, version, areas, clusters, two CRCs, two cache counts


def route_cache_problem(path, caches):
    """None when the file is a route cache whose announced records fill it to its last byte, with caches or none
    as asked, else what is wrong."""
    if not os.path.exists(path):
        return "no file %s" % path
    data = open(path, "rb").read()
    if len(data) < ROUTE_CACHE_HEADER.size:
        return "%d bytes, shorter than the header" % len(data)
    ident, version, areas, _, _, _, portals, clusters = ROUTE_CACHE_HEADER.unpack_from(data)
    if ident != b"MERC" or version != 2 or areas <= 0:
        return "header %r version %d areas %d" % (ident, version, areas)
    offset = ROUTE_CACHE_HEADER.size
    for index in range(portals + clusters):
        if offset + 12 > len(data):
            return "record %d of %d starts past the end" % (index, portals + clusters)
        size = struct.unpack_from("<i", data, offset + 8)[0]
        if size < 64 or (size - 64) % 3 != 0:
            return "record %d has the size %d" % (index, size)
        offset += size
    if offset != len(data):
        return "the records end at %d of %d bytes" % (offset, len(data))
    if (portals + clusters > 0) != caches:
        return "%d portal and %d cluster caches" % (portals, clusters)
    return None


def write_density(base, sample):
    """The meadow's density image, every sample the same."""
    side = 17
    with open(os.path.join(base, "gfx", "terrain", "vuruvo_meadow_density.pgm"), "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (side, side) + bytes([sample]) * (side * side))


def play(program, root, checks):
    def expect(name, pattern, since, timeout=60.0):
        match = program.wait_for(pattern, since, timeout)
        checks.append((match is not None, name))
        return match

    # Started with the setting on the command line.
    if expect("the arena's navigation is ready", r"AAS initialized\.", 0, 120):
        expect("the library writes the route cache", r"route cache written to maps/vuruvo_arena\.rcd", 0, 30)
    # Nothing has been routed yet: the file is its header alone.
    path = os.path.join(root, "base", "maps", "vuruvo_arena.rcd")
    problem = route_cache_problem(path, False)
    checks.append((problem is None, "the first route cache file is a header without caches (%s)" % problem))
    mark = program.mark()
    program.send("bot_saveroutingcache")
    expect("the request was taken back, once written", r'"bot_saveroutingcache" is:"0', mark, 10)
    # Asked again while a bot roams, the file holds the caches its routes filled.
    mark = program.mark()
    program.send("addbot Kestrel")
    if expect("a bot joins", r"addbot: Kestrel plays in slot", mark, 20):
        program.wait_for(r"never printed", mark, 3)
        mark = program.mark()
        program.send("bot_saveroutingcache 1")
        expect("the request during the level writes the route cache", r"route cache written to", mark, 20)
        problem = route_cache_problem(path, True)
        checks.append((problem is None, "the route cache file holds the bot's caches whole (%s)" % problem))

    # Decoration under three density images, each read anew at the map's start.
    counts = {}
    for density in (128, 0, 255):
        write_density(os.path.join(root, "base"), density)
        mark = program.mark()
        program.send("map vuruvo_meadow")
        found = expect("the meadow is decorated under density %d" % density, DECORATIONS, mark)
        expect("the player enters the meadow (density %d)" % density, ENTERED, mark)
        counts[density] = int(found.group(1)) if found else None
    checks.append((counts[0] == 0, "density 0 leaves no patch an attempt (%s models)" % counts[0]))
    checks.append((counts[128] is not None and counts[128] > 0, "density 128 grows models (%s)" % counts[128]))
    checks.append((counts[255] is not None and counts[128] is not None and counts[255] > counts[128],
                   "density 255 grows more than 128 (%s, %s)" % (counts[255], counts[128])))

    # The random map, twice, with the arena between: served, refused by this program's client, which goes on.
    for attempt in (1, 2):
        mark = program.mark()
        program.send("map vuruvo_valley")
        expect("the server builds the mission (%d)" % attempt, r"RMG:  Building '[^']+' spawned at", mark)
        expect("the client refuses the random map (%d)" % attempt, REFUSAL, mark)
        mark = program.mark()
        program.send("map vuruvo_arena")
        expect("the client then plays the arena (%d)" % attempt, ENTERED, mark)
    program.send("quit")


def main():
    program_path, sample, renderer = (os.path.abspath(argument) for argument in sys.argv[1:4])
    root, _ = programs.sample_game_root(sample, renderer, "vvpaths.")
    # The scratch folder is both roots, so the route cache lands where the test reads it.
    program = Program([program_path, "+set", "fs_basepath", root, "+set", "fs_homepath", root,
                       "+set", "bot_saveroutingcache", "1"] + MISSION + ["+map", "vuruvo_arena"], root)
    checks = []
    try:
        play(program, root, checks)
        ending_checks(program, checks)
    finally:
        if program.process.poll() is None:
            program.process.kill()
        shutil.rmtree(root, ignore_errors=True)
    return report.finish_checks(checks, [("program", program.text())])


if __name__ == "__main__":
    sys.exit(main())
