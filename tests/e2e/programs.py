"""How the end-to-end scripts lay out the programs' folders and stop the programs they started."""

import os
import shutil
import subprocess
import tempfile


def sample_game_root(sample, renderer, prefix):
    """A scratch folder for fs_basepath and fs_homepath whose game folder base/ holds the built sample game and
    the stand-in renderer; gives back the folder and its base/."""
    root = tempfile.mkdtemp(prefix=prefix)
    base = os.path.join(root, "base")
    shutil.copytree(sample, base)
    shutil.copy(renderer, base)
    return root, base


def quit_program(process, seconds=30):
    """Types "quit" on the program's console and gives back all it printed, as text; a program that has not
    ended after the seconds is killed, and one that has ended already is only read."""
    try:
        output, _ = process.communicate(b"quit\n", timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        output, _ = process.communicate()
    except BrokenPipeError:  # it has ended already
        output, _ = process.communicate()
    return output.decode(errors="replace")


def stop_program(process, seconds=30):
    """Types "quit" on the console of a program whose output goes to a file and waits for it to end; one that
    has not ended after the seconds is killed."""
    try:
        process.stdin.write(b"quit\n")
        process.stdin.flush()
        process.wait(seconds)
    except (subprocess.TimeoutExpired, BrokenPipeError):
        process.kill()
        process.wait()


def read_bytes(path):
    """A file's bytes, or none when it is not there."""
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()
