"""How the end-to-end scripts stop the programs they started."""

import subprocess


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
