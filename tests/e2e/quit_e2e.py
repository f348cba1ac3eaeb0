#!/usr/bin/env python3
"""Ending a dedicated server as an operator does: one SIGTERM or SIGINT from a service manager, or "quit" typed
on its console, while its command buffer is held by a long `wait` or is full. Each must end the program
through its normal shutdown: exit code 0, and the console log closed after the shutdown wrote to it.

    quit_e2e.py <vuruvo program> <sample game folder>
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402

# Printed by the collision world's release, the first step of the core's teardown and the last before the log
# closes: a log that ends with it was closed by the shutdown, not cut off by the end of the process.
TEARDOWN_LINE = "Shutting down cmShaderTable"
# The command buffer's size: a held buffer this full drops any further text.
COMMAND_BUFFER_BYTES = 131072


def write_hold_configs(base):
    """hold.cfg holds the buffer with a wait of about 25 days; full.cfg does the same with the buffer full
    behind it, so that a line queued after it is dropped."""
    with open(os.path.join(base, "hold.cfg"), "w") as f:
        f.write("wait 2147483647\necho after the wait\n")
    # exec inserts the text and a line break: one byte short of the buffer's size leaves room for nothing.
    text = "wait 2147483647\n"
    line = "echo still held\n"
    text += line * ((COMMAND_BUFFER_BYTES - 2 - len(text)) // len(line))
    text += "/" * (COMMAND_BUFFER_BYTES - 2 - len(text) - 1) + "\n"
    assert len(text) == COMMAND_BUFFER_BYTES - 2
    with open(os.path.join(base, "full.cfg"), "w") as f:
        f.write(text)


def run_case(program, sample, hold, how):
    """Starts a server on the sample map, holds its buffer with the config, ends it the given way; gives back
    (exit code or None when it had to be killed, its output, its log)."""
    root = tempfile.mkdtemp(prefix="vvquit.")
    base = os.path.join(root, "base")
    shutil.copytree(sample, base)
    write_hold_configs(base)
    server = subprocess.Popen(
        [program, "+set", "fs_basepath", root, "+set", "fs_homepath", root, "+set", "dedicated", "1",
         "+exec", "server.cfg", "+map", "vuruvo_arena", "+exec", hold],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=root)
    output = b""
    code = None
    try:
        output = wait_for_map(server)
        if how == "quit":
            server.stdin.write(b"quit\n")
            server.stdin.flush()
        else:
            server.send_signal(how)
        rest, _ = server.communicate(timeout=30)
        output += rest
        code = server.returncode
    except subprocess.TimeoutExpired:
        server.kill()
        rest, _ = server.communicate()
        output += rest
    log = ""
    for folder in (base, root):
        path = os.path.join(folder, "jxconsole.log")
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                log = f.read()
    shutil.rmtree(root, ignore_errors=True)
    return code, output.decode(errors="replace"), log


def wait_for_map(server, seconds=120):
    """Reads the server's output until its map and the held buffer are in place (sanitizer builds are slow)."""
    os.set_blocking(server.stdout.fileno(), False)
    output = b""
    deadline = time.time() + seconds
    while time.time() < deadline and b"bots roam" not in output:
        chunk = server.stdout.read()
        if chunk:
            output += chunk
        elif server.poll() is not None:
            break
        time.sleep(0.1)
    time.sleep(1.0)  # a few frames more, so that the wait has taken the buffer
    os.set_blocking(server.stdout.fileno(), True)
    return output


def main():
    program, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    checks = []
    outputs = []
    cases = [("hold.cfg", signal.SIGTERM), ("hold.cfg", signal.SIGINT), ("hold.cfg", "quit"),
             ("full.cfg", signal.SIGTERM), ("full.cfg", "quit")]
    for hold, how in cases:
        name = "%s with %s" % (how if how == "quit" else signal.Signals(how).name, hold)
        code, output, log = run_case(program, sample, hold, how)
        outputs.append((name, output))
        checks.append((code == 0, "%s ends the server with code 0 (got %s)" % (name, code)))
        lines = log.splitlines()
        checks.append((log.endswith("\n") and bool(lines) and TEARDOWN_LINE in lines[-1],
                       "%s closes the log after the shutdown's last line (last: %r)" %
                       (name, lines[-1] if lines else None)))
        checks.append(("after the wait" not in output, "%s does not run what the wait held" % name))
    return report.finish_checks(checks, outputs)


if __name__ == "__main__":
    sys.exit(main())
