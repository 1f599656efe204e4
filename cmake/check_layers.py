#!/usr/bin/env python3
"""Checks that the project's libraries form layers.

Reads the target listing the configure step writes (cmake/Layers.cmake) and
reports
  - a library whose own files (its sources and the headers of its include
    folders, tests left out) include a header of another project library that
    is not among its link dependencies;
  - a cycle among the libraries' dependencies. A link-only dependency
    ($<LINK_ONLY:x>, symbols the program supplies at link time, no headers) is
    not an edge.
Exit status 1 when anything is reported.
"""

import json
import os
import re
import sys

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
GENEX_WRAP_RE = re.compile(r"^\$<(?:BUILD_INTERFACE|BUILD_LOCAL_INTERFACE):(.*)>$")
LINK_ONLY_RE = re.compile(r"^\$<LINK_ONLY:(.*)>$")
LINK_GROUP_RE = re.compile(r"^\$<LINK_GROUP:[A-Za-z_]+,(.*)>$")
SKIP_DIRS = {"tests", "bench", "fuzz", "testkit"}
CODE_EXT = (".h", ".hpp", ".hlsli", ".inl", ".cpp", ".cc", ".c")
HEADER_EXT = (".h", ".hpp", ".hlsli", ".inl")
# Pairs that call each other by design and that the program links as one
# group; the first includes the second's headers without a link dependency.
REVIEWED = {
    ("veskui", "veskinput"): "the modals read bindings and devices; input calls the UI's settings back",
}


def plain_dirs(values, base):
    out = []
    for v in values:
        m = GENEX_WRAP_RE.match(v)
        if m:
            v = m.group(1)
        if v.startswith("$<"):
            continue
        out.append(os.path.normpath(v if os.path.isabs(v) else os.path.join(base, v)))
    return out


def link_edges(values, known):
    """(usage dependencies, link-only dependencies) among the known targets."""
    usage, link_only = set(), set()
    for v in values:
        g = LINK_GROUP_RE.match(v)
        if g:
            usage |= {x for x in g.group(1).split(",") if x in known}
            continue
        m = LINK_ONLY_RE.match(v)
        if m:
            if m.group(1) in known:
                link_only.add(m.group(1))
        elif v in known:
            usage.add(v)
    return usage, link_only


def inside(path, folder):
    return path == folder or path.startswith(folder.rstrip("/") + "/")


def skipped(path, root):
    parts = os.path.relpath(path, root).split(os.sep)
    return any(p in SKIP_DIRS for p in parts[:-1])


class Layers:
    def __init__(self, listing):
        self.project = os.path.normpath(listing["project"])
        self.binary = os.path.normpath(listing.get("binary", self.project + "/build"))
        self.t = listing["targets"]
        known = set(self.t)
        self.usage = {}
        self.interface = {}
        self.link_only = {}
        for name, d in self.t.items():
            d["SOURCE_DIR"] = os.path.normpath(d["SOURCE_DIR"])
            u1, l1 = link_edges(d["LINK_LIBRARIES"], known)
            u2, l2 = link_edges(d["INTERFACE_LINK_LIBRARIES"], known)
            self.usage[name] = u1 | u2
            self.interface[name] = u2
            self.link_only[name] = l1 | l2
            d["own_dirs"] = plain_dirs(d["INCLUDE_DIRECTORIES"] + d["INTERFACE_INCLUDE_DIRECTORIES"], d["SOURCE_DIR"])
            d["public_dirs"] = plain_dirs(d["INTERFACE_INCLUDE_DIRECTORIES"], d["SOURCE_DIR"])

    def reachable(self, name):
        """Libraries whose headers name may use: its dependencies and theirs."""
        seen = set()
        todo = list(self.usage[name])
        while todo:
            n = todo.pop()
            if n in seen:
                continue
            seen.add(n)
            todo += self.interface[n]
        return seen

    def owners(self, path):
        """The libraries whose folder holds path most closely (a generated
        file belongs to the folder its build folder mirrors)."""
        if inside(path, self.binary):
            path = os.path.join(self.project, os.path.relpath(path, self.binary))
        best, depth = [], -1
        for name, d in self.t.items():
            sd = d["SOURCE_DIR"]
            # Targets of the top folder stand for outside packages.
            if sd != self.project and inside(path, sd) and inside(sd, self.project):
                n = sd.count("/")
                if n > depth:
                    best, depth = [name], n
                elif n == depth:
                    best.append(name)
        return best

    def own_files(self, name):
        """The library's sources and the headers of its own include folders."""
        d = self.t[name]
        files = set()
        for s in d["SOURCES"]:
            if s.startswith("$<"):
                continue
            p = os.path.normpath(s if os.path.isabs(s) else os.path.join(d["SOURCE_DIR"], s))
            # Generated files answer to their generator.
            if inside(p, self.project) and not inside(p, self.binary) and p.endswith(CODE_EXT) and os.path.isfile(p):
                files.add(p)
        for inc in d["own_dirs"]:
            if not inside(inc, d["SOURCE_DIR"]) or not os.path.isdir(inc) or inside(inc, self.binary):
                continue
            for root, dirs, names in os.walk(inc):
                dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")]
                files |= {os.path.join(root, f) for f in names if f.endswith(HEADER_EXT)}
        return {f for f in files if not skipped(f, d["SOURCE_DIR"])}

    def resolve(self, name, inc, from_file):
        dirs = [os.path.dirname(from_file)] + self.t[name]["own_dirs"]
        for other in self.t.values():
            dirs += other["public_dirs"]
        for d in dirs:
            p = os.path.normpath(os.path.join(d, inc))
            if inside(p, self.project) and os.path.isfile(p):
                return p
        return None

    def allowed(self, name):
        ok = self.reachable(name) | {name}
        return ok | {b for (a, b) in REVIEWED if a in ok}

    def include_faults(self):
        # A file two libraries share (a folder both compile from) may use what
        # either of them links.
        claims = {}
        for name in self.t:
            for f in self.own_files(name):
                claims.setdefault(f, set()).add(name)
        faults = []
        for f in sorted(claims):
            names = claims[f]
            allowed = set().union(*(self.allowed(n) for n in names))
            with open(f, encoding="utf-8", errors="replace") as fh:
                text = fh.read()
            for inc in INCLUDE_RE.findall(text):
                p = self.resolve(sorted(names)[0], inc, f)
                if p is None:
                    continue
                owners = self.owners(p)
                if owners and not (set(owners) & allowed):
                    faults.append("%s: %s includes %s of %s, which is not among its link dependencies"
                                  % (" and ".join(sorted(names)), os.path.relpath(f, self.project), inc,
                                     " or ".join(owners)))
        return faults

    def cycles(self):
        found = []
        state = {}
        stack = []

        def visit(n):
            state[n] = 1
            stack.append(n)
            for m in sorted(self.usage[n]):
                if state.get(m) == 1:
                    found.append(" -> ".join(stack[stack.index(m):] + [m]))
                elif m not in state:
                    visit(m)
            stack.pop()
            state[n] = 2

        for n in sorted(self.t):
            if n not in state:
                visit(n)
        return ["dependency cycle: " + c for c in found]


def main(argv):
    if len(argv) != 1:
        print("usage: check_layers.py LAYERS_JSON", file=sys.stderr)
        return 2
    with open(argv[0], encoding="utf-8") as f:
        layers = Layers(json.load(f))
    problems = layers.cycles() + layers.include_faults()
    for p in problems:
        print(p)
    if not problems:
        print("%d libraries, no upward include, no cycle" % len(layers.t))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
