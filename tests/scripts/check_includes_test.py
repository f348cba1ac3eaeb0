#!/usr/bin/env python3
"""scripts/check_includes over small source trees: what it allows passes, and each include against the layers
is named with its file and line."""

import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_includes")

# The headers every tree has, so that includes of them resolve.
HEADERS = ["platform/sys.h", "platform/common/os_layer.h", "core/common/common.h", "world/cm_public.h",
           "world/randommap/rm_public.h", "sound/sound.h", "client/client.h", "server/server.h",
           "botlib/botlib.h", "interfaces/refapi.h"]


def run(files):
    """Exit code and error output of the check over a tree of HEADERS plus files {path: [included, ...]}."""
    with tempfile.TemporaryDirectory() as root:
        for path in HEADERS:
            os.makedirs(os.path.join(root, "src", os.path.dirname(path)), exist_ok=True)
            open(os.path.join(root, "src", path), "w").close()
        for path, includes in files.items():
            os.makedirs(os.path.join(root, "src", os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, "src", path), "w") as out:
                out.write("// a source\n" + "".join(f'#include "{name}"\n' for name in includes))
        result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return result.returncode, result.stderr


CASES = [
    # (name, files, expected exit code, lines the error output must hold)
    ("the layers as drawn", {
        "app/main.cpp": ["client/client.h", "server/server.h", "platform/sys.h"],
        "client/cl.cpp": ["sound/sound.h", "world/cm_public.h", "core/common/common.h", "interfaces/refapi.h"],
        "server/sv.cpp": ["botlib/botlib.h", "world/randommap/rm_public.h"],
        "world/randommap/rm.cpp": ["world/cm_public.h"],
        "core/files.cpp": ["platform/sys.h", "<vector>", "beside.h"],
        "platform/posix/sys.cpp": ["platform/common/os_layer.h", "core/common/common.h"],
    }, 0, []),
    ("a private platform header and upward includes", {
        "sound/al.cpp": ["platform/sys.h", "platform/common/os_layer.h", "client/client.h"],
        "world/cm.cpp": ["world/randommap/rm_public.h"],
        "botlib/ai.cpp": ["server/server.h"],
    }, 1, ["src/sound/al.cpp:3: includes platform/common/os_layer.h, private to the platform",
           "src/sound/al.cpp:4: sound includes client/client.h, which is above it",
           "src/world/cm.cpp:2: world includes world/randommap/rm_public.h, which is above it",
           "src/botlib/ai.cpp:2: botlib includes server/server.h, which is above it"]),
    ("even app keeps out of the platform's private folders", {
        "app/main.cpp": ["platform/common/os_layer.h"],
    }, 1, ["src/app/main.cpp:2: includes platform/common/os_layer.h"]),
]


def main():
    failures = 0
    for name, files, code, lines in CASES:
        got, errors = run(files)
        missing = [line for line in lines if line not in errors]
        if got != code or missing:
            failures += 1
            print(f"FAILED {name}: exit {got} (wanted {code}); missing {missing}\n{errors}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
