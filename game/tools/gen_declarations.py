#!/usr/bin/env python3
"""Writes one declaration header per source file that calls game functions.

Each listed source gets a header declaring exactly the game functions it names,
itself or through the project headers it includes, so that a new function name
in one file rebuilds that file alone instead of every file of the game.
`translated_functions.h` includes the header the compiler names in
VESK_FUNCTION_DECLARATIONS. Headers are rewritten only when their contents
change.

The listing has a line per source: the source path, a tab, the header path.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_sections import COMMENT_RE, REF_RE, STRING_RE, write_if_changed  # noqa: E402

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

PREAMBLE = [
    "#pragma once",
    "// Generated: the translated game functions one source file names.",
    "",
    '#include "vesk/game_code.h"',
    '#if __has_include("game_kit.h")',
    '#include "game_kit.h"',
    "#endif",
    "",
]
POSTAMBLE = ["", "using namespace vesk;", "using namespace vesk::gc;", ""]


class Scanner:
    def __init__(self, include_dirs):
        self.include_dirs = include_dirs
        self.cache = {}

    def resolve(self, name, from_dir):
        for d in [from_dir] + self.include_dirs:
            p = os.path.normpath(os.path.join(d, name))
            if os.path.isfile(p):
                return p
        return None

    def names(self, path, active=None):
        """Every game function name in path and the project headers it includes."""
        path = os.path.normpath(path)
        if path in self.cache:
            return self.cache[path]
        active = active if active is not None else set()
        if path in active:
            return set()
        active.add(path)
        with open(path, encoding="utf-8") as f:
            raw = f.read()
        found = set()
        for inc in INCLUDE_RE.findall(raw):
            target = self.resolve(inc, os.path.dirname(path))
            if target is not None and target.endswith(".h"):
                found |= self.names(target, active)
        text = STRING_RE.sub('""', COMMENT_RE.sub("", raw))
        found |= {m.group(1) for m in REF_RE.finditer(text)}
        active.discard(path)
        self.cache[path] = found
        return found


def render(names):
    lines = list(PREAMBLE)
    lines += ['extern "C" void %s(uint8_t* rdram, CpuContext* ctx);' % n for n in sorted(names)]
    lines += POSTAMBLE
    return "\n".join(lines)


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", required=True, help="source<TAB>header per line")
    ap.add_argument("--include-dir", action="append", default=[])
    args = ap.parse_args(argv)
    scanner = Scanner([os.path.normpath(d) for d in args.include_dir])
    with open(args.list, encoding="utf-8") as f:
        pairs = [l.rstrip("\n").split("\t") for l in f if l.strip()]
    for source, header in pairs:
        os.makedirs(os.path.dirname(header), exist_ok=True)
        write_if_changed(header, render(scanner.names(source)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
