#!/usr/bin/env python3
"""The scripted client's channel against datagrams as a lossy link delivers them: a message comes out whole
or not at all, never joined from the pieces of two messages."""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire_client  # noqa: E402


def fragments(sequence, body):
    """The datagrams of one fragmented server message: a full piece ends with a shorter one, maybe empty."""
    out = []
    for start in range(0, len(body) + 1, wire_client.FRAGMENT_SIZE):
        piece = body[start:start + wire_client.FRAGMENT_SIZE]
        out.append(struct.pack("<IHH", sequence | wire_client.FRAGMENT_BIT, start, len(piece)) + piece)
    return out


class FragmentJoining(unittest.TestCase):
    def test_deliveries(self):
        a = bytes(range(256)) * 12  # 3072 bytes: three pieces of message 10
        b = bytes(reversed(range(256))) * 12  # the same length, as message 11
        fa, fb = fragments(10, a), fragments(11, b)
        cases = [
            ("in order", [fa[0], fa[1], fa[2]], ["10"]),
            ("a piece twice", [fa[0], fa[1], fa[1], fa[2]], ["10"]),
            # The head of one message and the tail of the next line up by their offsets alone.
            ("head of one, tail of the next", [fa[0], fb[1], fb[2]], []),
            ("the next message starts over the first", [fa[0], fa[1], fb[0], fb[1], fb[2]], ["11"]),
            ("the older message finishes late", [fb[0], fb[1], fb[2], fa[2]], ["11"]),
        ]
        for name, deliveries, expected in cases:
            with self.subTest(name):
                client = wire_client.Client(27960)
                try:
                    bodies = [body for body in map(client.accept, deliveries) if body is not None]
                    taken = [{a: "10", b: "11"}.get(body, "a mix of %d bytes" % len(body)) for body in bodies]
                finally:
                    client.close()
                self.assertEqual(taken, expected)


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    print("ok" if result.wasSuccessful() else "failed")
    sys.exit(0 if result.wasSuccessful() else 1)
