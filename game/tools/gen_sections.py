#!/usr/bin/env python3
"""Writes the section table of the translated game code.

Reads the section rows (sections.csv) and every translated function definition
under the given source folders, and writes:
  translated_functions.h  what game code includes: the declarations a source's
                          own header gives (VESK_FUNCTION_DECLARATIONS, written
                          by gen_declarations.py), else the whole list below
  all_translated_functions.h  declarations of every defined or called game function
  section_table.cpp       the FuncEntry arrays and the SectionTableEntry table
  missing_functions.cpp   weak bodies for called functions not written yet
Files are rewritten only when their contents change, so a rebuild stays small.
"""

import argparse
import csv
import os
import re
import sys

NAME_RE = r"(?:ovl(\d+)_)?func_([0-9A-F]{8})"
DEF_RE = re.compile(r"\bVESK_(HOST_)?FUNC\(\s*(" + NAME_RE + r")\s*\)")
REF_RE = re.compile(r"\b(" + NAME_RE + r")\b")
COMMENT_RE = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING_RE = re.compile(r'"(?:\\.|[^"\\])*"')


class GenError(Exception):
    pass


def read_sections(path):
    rows = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            rows.append(
                {
                    "index": int(row["index"]),
                    "rom": int(row["rom"], 0),
                    "ram": int(row["ram"], 0),
                    "size": int(row["size"], 0),
                    "expected": int(row["functions"]),
                }
            )
    rows.sort(key=lambda r: r["rom"])
    for a, b in zip(rows, rows[1:]):
        if a["rom"] + a["size"] > b["rom"]:
            raise GenError("sections %d and %d overlap in ROM" % (a["index"], b["index"]))
    indices = [r["index"] for r in rows]
    if len(set(indices)) != len(indices):
        raise GenError("section indices repeat")
    return rows


def section_of(prefix_number):
    # func_ is section 0; ovlK_func_ is section K + 1.
    return 0 if prefix_number is None else int(prefix_number) + 1


def scan(files):
    defs = {}
    refs = {}
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = STRING_RE.sub('""', COMMENT_RE.sub("", text))
        for m in DEF_RE.finditer(text):
            name = m.group(2)
            if name in defs:
                raise GenError("%s is defined twice (%s and %s)" % (name, defs[name]["file"], path))
            defs[name] = {
                "host": m.group(1) is not None,
                "section": section_of(m.group(3)),
                "addr": int(m.group(4), 16),
                "file": path,
            }
        for m in REF_RE.finditer(text):
            refs.setdefault(m.group(1), (section_of(m.group(2)), int(m.group(3), 16), path))
    return defs, refs


def build(sections, defs, refs):
    by_index = {s["index"]: s for s in sections}
    per_section = {s["index"]: [] for s in sections}
    for name, d in defs.items():
        s = by_index.get(d["section"])
        if s is None:
            raise GenError("%s names section %d, which does not exist" % (name, d["section"]))
        offset = d["addr"] - s["ram"]
        if offset < 0 or offset >= s["size"] or offset % 4:
            raise GenError("%s lies outside section %d (0x%08X size 0x%X)" % (name, s["index"], s["ram"], s["size"]))
        per_section[s["index"]].append((offset, name, d["host"]))
    missing = {}
    for name, (sec, addr, path) in refs.items():
        if name in defs:
            continue
        s = by_index.get(sec)
        if s is None or not (s["ram"] <= addr < s["ram"] + s["size"]):
            raise GenError("%s (used in %s) lies outside its section" % (name, path))
        missing[name] = sec
    tables = {}
    for s in sections:
        funcs = sorted(per_section[s["index"]])
        entries = []
        for i, (offset, name, host) in enumerate(funcs):
            if host:
                size = 0
            else:
                end = funcs[i + 1][0] if i + 1 < len(funcs) else s["size"]
                size = end - offset
            entries.append((name, offset, size))
        tables[s["index"]] = entries
    return tables, missing


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


# Never changes, so that a new name in one file does not touch every file that
# includes it: the umbrella it falls back on does.
WRAPPER = "\n".join([
    "#pragma once",
    "// Generated: a source's own declarations where the build names them, else all.",
    "#ifdef VESK_FUNCTION_DECLARATIONS",
    "#include VESK_FUNCTION_DECLARATIONS",
    "#else",
    '#include "all_translated_functions.h"',
    "#endif",
    "",
])


def render(sections, tables, missing, defs, symbol):
    names = sorted(set(defs) | set(missing))
    header = ["#pragma once", "// Generated: every translated game function this build defines or calls.", "",
              '#include "vesk/game_code.h"',
              "// The game's own kit (calls, readers), where the build provides it.",
              '#if __has_include("game_kit.h")', '#include "game_kit.h"', "#endif", ""]
    header += ["extern \"C\" void %s(uint8_t* rdram, CpuContext* ctx);" % n for n in names]
    header += ["", "using namespace vesk;", "using namespace vesk::gc;", ""]

    table = ["// Generated from the game's section rows and its function definitions.",
             '#include "section_table.h"', '#include "translated_functions.h"', "", "namespace {"]
    for s in sections:
        entries = tables[s["index"]]
        if entries:
            table.append("FuncEntry funcs_%d[] = {" % s["index"])
            table += ["    {%s, 0x%X, 0x%X}," % e for e in entries]
            table.append("};")
    table.append("} // namespace")
    table.append("")
    table.append("SectionTableEntry %s_sections[] = {" % symbol)
    for s in sections:
        n = len(tables[s["index"]])
        funcs = "funcs_%d" % s["index"] if n else "nullptr"
        table.append("    {0x%X, 0x%08X, 0x%X, %s, %d, nullptr, 0, %d}," % (s["rom"], s["ram"], s["size"], funcs, n, s["index"]))
    table.append("};")
    table.append("extern const size_t %s_section_count = %d;" % (symbol, len(sections)))
    table.append("extern const size_t %s_section_slot_count = %d;" % (symbol, max(s["index"] for s in sections) + 1))
    table.append("")

    stubs = ["// Generated: weak bodies for game functions that are called but not written yet.",
             '#include "translated_functions.h"', ""]
    for n in sorted(missing):
        stubs.append('extern "C" __attribute__((weak, noinline, aligned(16))) void %s(uint8_t*, CpuContext*) {' % n)
        stubs.append('    vesk::missing_translated_function("%s");' % n)
        stubs.append("}")
    stubs.append("")
    decl = ["#pragma once", "// Generated: the section table of the translated game code.", "",
            '#include "vesk/sections.h"', "",
            "extern SectionTableEntry %s_sections[];" % symbol,
            "extern const size_t %s_section_count;" % symbol,
            "extern const size_t %s_section_slot_count;" % symbol, ""]
    return "\n".join(header) + "\n", "\n".join(table), "\n".join(stubs), "\n".join(decl)


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--sections", required=True)
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--symbol", default="game")
    ap.add_argument("--quiet", action="store_true")
    ap.add_argument("--list", help="file listing the sources, one per line")
    ap.add_argument("sources", nargs="*")
    args = ap.parse_args(argv)
    files = list(args.sources)
    if args.list:
        with open(args.list) as f:
            files += [l.strip() for l in f if l.strip()]
    try:
        sections = read_sections(args.sections)
        defs, refs = scan(files)
        tables, missing = build(sections, defs, refs)
    except GenError as e:
        print("gen_sections: error: %s" % e, file=sys.stderr)
        return 1
    os.makedirs(args.out_dir, exist_ok=True)
    h, t, m, d = render(sections, tables, missing, defs, args.symbol)
    write_if_changed(os.path.join(args.out_dir, "section_table.h"), d)
    write_if_changed(os.path.join(args.out_dir, "all_translated_functions.h"), h)
    write_if_changed(os.path.join(args.out_dir, "translated_functions.h"), WRAPPER)
    write_if_changed(os.path.join(args.out_dir, "section_table.cpp"), t)
    write_if_changed(os.path.join(args.out_dir, "missing_functions.cpp"), m)
    if not args.quiet:
        for s in sorted(sections, key=lambda s: s["index"]):
            n = len(tables[s["index"]])
            miss = sum(1 for v in missing.values() if v == s["index"])
            if n or miss:
                print("[Info] section %d: %d of %d functions, %d called but missing" % (s["index"], n, s["expected"], miss))
        total = sum(len(v) for v in tables.values())
        print("[Info] %s: %d translated functions, %d called but missing" % (args.symbol, total, len(missing)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
