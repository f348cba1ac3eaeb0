#!/usr/bin/env python3
"""The first game of a new player, with the default settings only: the program of a play folder starts with
`+map vuruvo_arena` and nothing else on its command line, hosts the sample map and plays it with the bots,
restarts its sound and its renderer, records a demo and plays it back, leaves, and joins a dedicated server
that was started the way scripts/run starts one. Whatever the player does after entering the world is typed
into an ordinary script of the game folder, which the client's `activeAction` runs on entering.

The console must stay clean from start to the first frame in the world: no error and no missing file.

On Windows (a launcher is given) the game runs in a window on its own X display: the player walks with the
default keys (xdotool), two screenshots of the window must differ (the bots and the effect move), and the
program's DirectSound, written to a file, must not be silent (only an emulated 32-bit program runs without it).

    first_game_e2e.py <play folder> <native build folder> [<launcher> <screenshot folder>]
"""

import array
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import report  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER_PORT = 20200  # scripts/run takes it with +set net_port, beside the listen server on the default
IN_GAME = 8  # the client's connection phase once it shows the game
# Lines that may not appear before the first frame in the world. The saved settings are missing only on the
# very first start of a folder.
BAD_LINE = re.compile(r"error|can't find|couldn't|not found|missing|unable|failed|warning", re.IGNORECASE)
EXPECTED = ("couldn't exec vuruvo.cfg",)

# What the player does once in the world. Each "echo" is a mark that this script waits for.
PLAY = """echo firstgame: in the world
clientinfo
bindlist
"""
# In a window the player first walks with the keys, then presses F12 for the rest. Keys run their bindings
# after whatever the console is still running, so nothing may wait while they are pressed.
KEYS = """bind F12 "exec firstgame_more"
echo firstgame: keys
"""
MORE = """addbot Kestrel
addbot Sable
wait 400
echo firstgame: shot one
wait 600
echo firstgame: shot two
wait 50
snd_restart
wait 100
vid_restart
wait 200
echo firstgame: restarted
clientinfo
record firstgame
wait 300
stoprecord
demo firstgame
wait 400
echo firstgame: demo played
disconnect
set activeAction "exec firstgame_join"
connect 127.0.0.1:%d
""" % SERVER_PORT
JOIN = """echo firstgame: joined
clientinfo
wait 300
echo firstgame: played there
globalservers 0 2004
%s
wait 100
quit
"""


class Console:
    """Every line a program prints, kept; a reader thread fills it."""

    def __init__(self, process):
        self.process = process
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for raw in self.process.stdout:
            with self.changed:
                self.lines.append(raw.decode(errors="replace").rstrip("\r\n"))
                self.changed.notify_all()

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        with self.changed:
            while not any(text in line for line in self.lines):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.process.poll() is not None:
                    return any(text in line for line in self.lines)
                self.changed.wait(min(remaining, 0.5))
            return True

    def text(self):
        with self.changed:
            return "\n".join(self.lines)


def start_display():
    """An X display of its own: (its number, the server process). Other programs on this host start displays
    of their own at the same time, and one that takes the same number can leave this one unreachable; so a
    display counts once a client has spoken to it, and another one is tried otherwise."""
    for _ in range(5):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = os.read(read_end, 16).decode().strip()
        os.close(read_end)
        display = ":" + number
        if number and subprocess.run(["xdotool", "getmouselocation"], env=dict(os.environ, DISPLAY=display),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     check=False).returncode == 0:
            return display, server
        server.kill()
        server.wait()
    raise RuntimeError("no X display could be started")


def screenshot(display, path):
    # The game window, 640 by 480, sits at the display's corner (there is no window manager to move it).
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "640x480", "-i", display,
                    "-frames:v", "1", path], check=False, timeout=30)
    return open(path, "rb").read() if os.path.exists(path) else b""


def raw_pixels(path):
    """The picture's pixels as raw RGB bytes (decoded by ffmpeg, apart from the program)."""
    result = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                            stdout=subprocess.PIPE, check=False, timeout=30)
    return result.stdout


def radar(display, path):
    """The radar square of the client game's picture (80 by 80 pixels at 540, 20 of the 640-wide window): the
    other entities' dots, placed by where they are from the player, so it changes only when something moves."""
    pixels = raw_pixels(path) if screenshot(display, path) else b""
    row = 640 * 3
    return b"".join(pixels[y * row + 540 * 3:y * row + 620 * 3] for y in range(20, 100)) if pixels else b""


def walk(display, shots):
    """Holds the W key as a player does: the radar must stand still while no key is down and shift once the
    player walks. Gives (stood still, walked)."""
    environment = dict(os.environ, DISPLAY=display)
    # Keys go to the window under the pointer, as there is no window manager to give it the focus.
    subprocess.run(["xdotool", "mousemove", "320", "240"], env=environment, check=False, timeout=30)
    time.sleep(0.5)
    before = radar(display, os.path.join(shots, "keys-1.png"))
    time.sleep(1.0)
    still = radar(display, os.path.join(shots, "keys-2.png"))
    subprocess.run(["xdotool", "keydown", "w"], env=environment, check=False, timeout=30)
    time.sleep(1.5)
    subprocess.run(["xdotool", "keyup", "w"], env=environment, check=False, timeout=30)
    time.sleep(0.3)
    after = radar(display, os.path.join(shots, "keys-3.png"))
    return bool(before) and before == still, bool(after) and after != still


def sound_level(path):
    """Root mean square of the captured 32-bit float samples, in dB below full scale (None when silent)."""
    samples = array.array("f")
    with open(path, "rb") as capture:
        data = capture.read()
    samples.frombytes(data[:len(data) // 4 * 4])
    if not samples:
        return None
    power = sum(s * s for s in samples) / len(samples)
    return 10 * math.log10(power) if power > 0 else None


def start_server(host_build, root):
    """The dedicated server as scripts/run starts it: the native program, a game folder of the sample game's
    loose files (so that clients of every build join it), server.cfg, the map and two bots."""
    base = os.path.join(root, "base")
    shutil.copytree(os.path.join(SOURCE, "sample", "base"), base)
    shutil.copytree(os.path.join(host_build, "sample", "base"), base, dirs_exist_ok=True)
    shutil.copytree(os.path.join(host_build, "sample", "navigation", "base"), base, dirs_exist_ok=True)
    program = os.path.join(host_build, "src", "vuruvo")
    return subprocess.Popen([program, "+set", "fs_basepath", root, "+set", "dedicated", "1", "+set", "net_ip",
                             "127.0.0.1", "+exec", "server.cfg", "+set", "net_port", str(SERVER_PORT), "+map",
                             "vuruvo_arena", "+exec", "bots.cfg"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=root)


def main():
    play_folder, host_build = (os.path.abspath(a) for a in sys.argv[1:3])
    launcher = os.path.abspath(sys.argv[3]) if len(sys.argv) > 4 else None
    shots = os.path.abspath(sys.argv[4]) if launcher else None
    if not os.path.isfile(os.path.join(host_build, "src", "vuruvo")):
        print("FAIL: no native program in %s for the dedicated server (build the native preset first)" % host_build)
        return 1
    root = tempfile.mkdtemp(prefix="vvfirst.")
    client_root = os.path.join(root, "client")
    shutil.copytree(play_folder, client_root)
    open(os.path.join(client_root, "base", "firstgame.cfg"), "w").write(PLAY + (KEYS if launcher else
                                                                               "exec firstgame_more\n"))
    open(os.path.join(client_root, "base", "firstgame_more.cfg"), "w").write(MORE)
    # The local-network scan broadcasts, so it runs only on a network of the test's own.
    scan = programs.in_own_network()
    open(os.path.join(client_root, "base", "firstgame_join.cfg"), "w").write(JOIN % ("localservers" if scan else ""))
    audio = os.path.join(root, "sound.raw")
    os.makedirs(os.path.join(root, "server"))
    server = start_server(host_build, os.path.join(root, "server"))
    server_console = Console(server)
    display = xvfb = None
    checks = []
    client_text = ""
    try:
        checks.append((server_console.wait_for("AAS initialized", 60), "the dedicated server loads the map"))
        environment = dict(os.environ)
        silent = False
        if launcher:
            display, xvfb = start_display()
            environment.update(DISPLAY=display, AUDIO_FILE=audio)
            program = [launcher, os.path.join(client_root, "vuruvo.exe")]
            # The launcher hides DirectSound from a 32-bit program only where the processor cannot run it and
            # an emulator does.
            wide = "pei-x86-64" in subprocess.run(["objdump", "-f", program[1]], stdout=subprocess.PIPE,
                                                  text=True, check=False).stdout
            silent = not wide and subprocess.run(["/usr/lib/wine/wine", "--version"], stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL, check=False).returncode != 0
        else:
            program = [os.path.join(client_root, "vuruvo")]
        # The player's own command line: the map. The script runs once the client is in the world.
        client = subprocess.Popen(program + ["+set", "activeAction", "exec firstgame", "+map", "vuruvo_arena"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  cwd=client_root, env=environment, start_new_session=True)
        console = Console(client)
        entered = console.wait_for("firstgame: in the world", 240)
        checks.append((entered, "the listen server's own client enters the world"))
        if launcher and entered:
            console.wait_for("firstgame: keys", 60)
            still, walked = walk(display, shots)
            checks.append((still, "the radar stands still while no key is down"))
            checks.append((walked, "the default binding of W walks the player (the radar shifts)"))
            subprocess.run(["xdotool", "key", "F12"], env=dict(environment), check=False, timeout=30)
            console.wait_for("firstgame: shot one", 60)
            first = screenshot(display, os.path.join(shots, "first-game-1.png"))
            console.wait_for("firstgame: shot two", 60)
            second = screenshot(display, os.path.join(shots, "first-game-2.png"))
            checks.append((first and second, "two screenshots of the game window"))
            pixels = [raw_pixels(os.path.join(shots, name)) for name in ("first-game-1.png", "first-game-2.png")]
            checks.append((pixels[0] and pixels[0] != pixels[1], "the two screenshots differ (bots and effect move)"))
        for mark, what in [("firstgame: restarted", "sound and renderer restart and the game goes on"),
                           ("firstgame: demo played", "the demo is recorded and played back"),
                           ("firstgame: joined", "the client joins the dedicated server"),
                           ("firstgame: played there", "the client plays on the dedicated server")]:
            checks.append((console.wait_for(mark, 120), what))
        try:
            client.wait(60)
        except subprocess.TimeoutExpired:
            os.killpg(client.pid, signal.SIGKILL)
            client.wait()
        client_text = console.text()
        lines = client_text.split("\n")
        first_frame = next((i for i, line in enumerate(lines) if "firstgame: in the world" in line), len(lines))
        expected = EXPECTED
        if silent:
            # The launcher hides DirectSound from the emulated program, whose start-up says so.
            expected += ("Initializing DirectSound", "failed")
        bad = [line for line in lines[:first_frame] if BAD_LINE.search(line) and
               not any(text == line or (text != "failed" and text in line) for text in expected)]
        checks.append((not bad, "a clean start; these lines are not: %s" % bad[:8]))
        # The listen server is pure (the default) over the play folder's pack, so its own client proved the pack.
        checks.append(("Connected to a pure server." in lines[:first_frame] and
                       not any("Unpure client" in line or "Cannot validate pure client" in line for line in lines),
                       "the listen server's own client proves its pack to the pure server"))
        # The pack's navigation file is complete, so the listen server takes it and writes none beside it.
        checks.append(("loaded maps/vuruvo_arena.aas" in lines and "writing maps/vuruvo_arena.aas" not in lines and
                       not os.path.exists(os.path.join(client_root, "base", "maps", "vuruvo_arena.aas")),
                       "the listen server takes the pack's navigation file and writes none"))
        checks.append(("no master server to ask" in client_text, "globalservers says why it asks no master"))
        if scan:
            checks.append(("Scanning for servers on the local network..." in lines and
                           "Unknown connectionless packet command." not in lines,
                           "localservers scans without taking its own query for a packet to it"))
        checks.append(('Key : w "+forward"' in lines and 'Key : MOUSE1 "+attack"' in lines,
                       "the sample game's default configuration binds the keys"))
        checks.append(("Stopped demo." in lines[:lines.index("firstgame: demo played")]
                       if "firstgame: demo played" in lines else False, "stoprecord ends the recording"))
        checks.append((client_text.count("state: %d" % IN_GAME) >= 3,
                       "the client shows the game on the listen server, after the restarts and on the server"))
        if silent:
            print("the 32-bit program runs emulated and without DirectSound here, so its sound is not measured")
        elif launcher:
            level = sound_level(audio) if os.path.exists(audio) else None
            print("captured sound level: %s dBFS" % ("silence" if level is None else "%.1f" % level))
            checks.append((level is not None and level > -60, "the sample sounds and music are heard"))
    finally:
        try:
            server.stdin.write(b"quit\n")
            server.stdin.flush()
            server.wait(30)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            server.kill()
            server.wait()
        server_text = server_console.text()
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)
    checks.append(("Going from CS_PRIMED to CS_ACTIVE for" in server_text, "the dedicated server saw the client enter"))
    return report.finish(report.failed([(passed, name) for passed, name in checks]),
                         [("client", client_text), ("server", server_text)])


if __name__ == "__main__":
    code = programs.own_network()
    sys.exit(main() if code is None else code)
