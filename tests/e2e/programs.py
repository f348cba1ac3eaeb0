"""How the end-to-end scripts lay out the programs' folders and stop the programs they started."""

import os
import shutil
import subprocess
import sys
import tempfile

# Runs a command on a virtual X display of its own.
WITH_DISPLAY = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts",
                            "with-display")

# Inside a network namespace of the scripts' own: loopback, and one interface whose broadcasts go nowhere but
# come back to this host, as they do from a real network card.
OWN_NETWORK = ("ip link set lo up && { ip link add vv0 type veth peer name vv1 && ip addr add 192.0.2.2/24 dev vv0 && "
               "ip link set vv1 up && ip link set vv0 up && ip route add default dev vv0 || "
               "echo 'no interface but loopback here: broadcasts go nowhere'; } && exec \"$@\"")


def own_network():
    """Runs this script again in a network namespace of its own, for a test that broadcasts: gives back that
    run's exit code. Gives back None in the run inside, and also when no namespace can be made here (a user
    without the right to make one), after saying so; the caller then sends no broadcast."""
    if os.environ.get("VV_OWN_NETWORK"):
        return None
    environment = dict(os.environ, VV_OWN_NETWORK="1")
    command = [sys.executable] + sys.argv
    if shutil.which("unshare") and shutil.which("ip"):
        for unshare in (["unshare", "-n"], ["unshare", "-rn"]):
            if subprocess.call(unshare + ["true"], stderr=subprocess.DEVNULL) == 0:
                return subprocess.call(unshare + ["sh", "-c", OWN_NETWORK, "sh"] + command, env=environment)
    print("no network namespace can be made here, so nothing that broadcasts is tried")
    return None


def in_own_network():
    """True in the run that own_network() started."""
    return bool(os.environ.get("VV_OWN_NETWORK"))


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


def start_dedicated(program, root, port, *settings):
    """The program as a dedicated server on the sample arena, with the game folder root/base, the port, its
    server.cfg and then the settings given: gives back the process and the path of root/stdout.txt, where its
    output goes (the process holds that file open)."""
    stdout_path = os.path.join(root, "stdout.txt")
    with open(stdout_path, "wb") as out:
        server = subprocess.Popen(
            [program, "+set", "fs_basepath", root, "+set", "fs_homepath", root, "+set", "dedicated", "1",
             "+set", "net_port", str(port), "+exec", "server.cfg"] + list(settings) + ["+map", "vuruvo_arena"],
            stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT, cwd=root)
    return server, stdout_path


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
