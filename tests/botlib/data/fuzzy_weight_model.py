#!/usr/bin/env python3
"""A second model of fuzzy weight evaluation, written apart from the library: it reads the plain subset of
the weight syntax (no precompiler) and prints the table of weights_model.c that fuzzy_weights_test.cpp holds.

  tests/botlib/data/fuzzy_weight_model.py tests/botlib/data/weights_model.c
"""
import re
import struct
import sys

DEFAULT = 999999


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def tokens(text):
    text = re.sub(r"//[^\n]*", "", text)
    return re.findall(r'"[^"]*"|-?\d+(?:\.\d+)?|\w+|[{}();:,]', text)


class Parser:
    def __init__(self, toks):
        self.t, self.i = toks, 0

    def next(self):
        self.i += 1
        return self.t[self.i - 1]

    def peek(self):
        return self.t[self.i]

    def number(self):
        tok = self.next()
        return 0.0 if tok.startswith("-") else float(tok)

    def value(self):
        if self.peek() == "balance":
            self.next(), self.next()
            w = self.number(); self.next()
            lo = self.number(); self.next()
            hi = self.number(); self.next()
            node = {"w": w, "min": lo, "max": hi}
        else:
            w = self.number()
            node = {"w": w, "min": w, "max": w}
        assert self.next() == ";"
        return node

    def statement(self):
        tok = self.next()
        braced = tok == "{"
        if braced:
            tok = self.next()
        if tok == "return":
            node = [dict(self.value(), index=0, value=DEFAULT, child=None)]
        else:
            node = self.switch()
        if braced:
            assert self.next() == "}"
        return node

    def switch(self):
        assert self.next() == "("
        index = int(self.next())
        assert self.next() == ")" and self.next() == "{"
        cases = []
        while self.peek() != "}":
            word = self.next()
            value = DEFAULT if word == "default" else int(self.next())
            assert self.next() == ":"
            body = self.statement()
            if body[0]["value"] == DEFAULT and len(body) == 1 and body[0]["child"] is None and body[0]["index"] == 0:
                case = dict(body[0], index=index, value=value)
            else:
                case = {"w": 0.0, "min": 0.0, "max": 0.0, "index": index, "value": value, "child": body}
            cases.append(case)
        self.next()
        if all(c["value"] != DEFAULT for c in cases):
            cases.append({"w": 0.0, "min": 0.0, "max": 0.0, "index": index, "value": DEFAULT, "child": None})
        return cases

    def weights(self):
        out = {}
        while self.i < len(self.t):
            assert self.next() == "weight"
            name = self.next().strip('"')
            out[name] = self.statement()
        return out


def own(node, inv):
    return evaluate(node["child"], inv) if node["child"] else node["w"]


def evaluate(cases, inv):
    """Finds the two cases around the inventory value and blends their weights linearly."""
    for k, node in enumerate(cases):
        v = inv.get(node["index"], 0)
        if v < node["value"]:
            return own(node, inv)
        if k + 1 == len(cases):
            return node["w"]
        nxt = cases[k + 1]
        if v >= nxt["value"]:
            continue
        w1, w2 = own(node, inv), own(nxt, inv)
        if nxt["value"] == DEFAULT:
            return w2
        s = f32(f32(v - node["value"]) / f32(nxt["value"] - node["value"]))
        return f32(f32(f32(1 - s) * w1) + f32(s * w2))


# Each weight with the inventories that walk its cases: below, on, between and beyond them.
CASES = [
    ("flat", {}), ("flat", {3: 77}),
    ("ramp", {}), ("ramp", {3: 5}), ("ramp", {3: 7}), ("ramp", {3: 10}), ("ramp", {3: -1}), ("ramp", {3: 999998}),
    ("nested", {1: 10}), ("nested", {1: 20, 2: 0}), ("nested", {1: 20, 2: 10}), ("nested", {1: 20, 2: 15}),
    ("nested", {1: 25, 2: 10}), ("nested", {1: 40, 2: 5}), ("nested", {1: 59, 2: 20}), ("nested", {1: 60}),
    ("nested", {1: 80}), ("nested", {1: 100}), ("nested", {1: 5000}),
    ("nodefault", {4: 0}), ("nodefault", {4: 7}), ("nodefault", {4: 8}), ("nodefault", {4: 9}),
    ("nodefault", {4: 100}),
]

if __name__ == "__main__":
    table = Parser(tokens(open(sys.argv[1]).read())).weights()
    for name, inv in CASES:
        items = ", ".join(f"{{{k}, {v}}}" for k, v in sorted(inv.items()))
        print(f'    {{"{name}", {{{items}}}, {evaluate(table[name], inv)!r}f}},')
