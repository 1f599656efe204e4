#!/usr/bin/env python3
"""Writes the unit AI's class boilerplate from its two tables.

game/tables/ai_classes.csv lists the registry classes and bases (factory,
default constructor, destructors, descriptor accessor, forwarding entries);
game/tables/ai_trivial.csv the single-step entries. Every address becomes a
function of its own, even where its body equals another's, because the game's
vtables name each copy.

    gen_ai_classes.py [--classes CSV] [--trivial CSV] [--out CPP] [--check]

--check compares the output with the file already there and fails when they
differ, so that a table edit without a regeneration is caught.
"""

import argparse
import csv
import io
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.dirname(HERE)

CLASS_COLUMNS = ["class_id", "class", "descriptor", "factory", "size", "ctor", "base_ctor", "vtables",
                 "defaults", "dtors", "base_dtor", "accessor", "forwarders"]
TRIVIAL_COLUMNS = ["address", "kind", "value", "what"]
TRIVIAL_KINDS = {"return", "empty", "finish", "field", "keep_args"}

INLINE = "/inline"  # factory suffix: the constructor's steps written out in the factory
HEX8 = re.compile(r"^[0-9A-Fa-f]{8}$")
HEXN = re.compile(r"^[0-9A-Fa-f]{1,8}$")


class TableError(Exception):
    pass


def rows_of(path, columns):
    try:
        text = open(path, encoding="utf-8").read()
    except OSError as e:
        raise TableError(f"{path}: cannot read: {e.strerror}")
    lines = [(n, l) for n, l in enumerate(text.splitlines(), 1) if l.strip() and not l.lstrip().startswith("#")]
    if not lines:
        raise TableError(f"{path}: no header line")
    header = next(csv.reader([lines[0][1]]))
    if header != columns:
        raise TableError(f"{path}:{lines[0][0]}: header must be {','.join(columns)}")
    out = []
    for n, l in lines[1:]:
        cells = next(csv.reader([l]))
        if len(cells) != len(columns):
            raise TableError(f"{path}:{n}: {len(cells)} cells, {len(columns)} expected")
        out.append((n, dict(zip(columns, (c.strip() for c in cells)))))
    return out


def address(where, text, what):
    if not HEX8.match(text):
        raise TableError(f"{where}: {what} '{text}' is not an 8-digit hex address")
    a = int(text, 16)
    if not 0x80000000 <= a <= 0x807FFFFF:
        raise TableError(f"{where}: {what} {text} lies outside console memory")
    if a % 4:
        raise TableError(f"{where}: {what} {text} is not word-aligned")
    return a


def hexword(where, text, what):
    if not HEXN.match(text):
        raise TableError(f"{where}: {what} '{text}' is not a hex number")
    return int(text, 16)


def fname(a):
    # Everything here lives in the in-game module (section 2).
    if not 0x8010FFE0 <= a < 0x801FD150:
        return f"func_{a:08X}"
    return f"ovl1_func_{a:08X}"


class Emitter:
    def __init__(self):
        self.out = []
        self.defined = {}

    def define(self, where, a, comment, body):
        if a in self.defined:
            raise TableError(f"{where}: {a:08X} is already defined by {self.defined[a]}")
        self.defined[a] = where
        self.out.append(f"// {comment}")
        self.out.append(f"VESK_FUNC({fname(a)}) {{")
        self.out.extend("    " + l for l in body)
        self.out.append("}")
        self.out.append("")


def emit_class(em, where, r):
    name = r["class"]
    if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", name):
        raise TableError(f"{where}: class name '{name}' is not an identifier")
    if r["class_id"] and not r["class_id"].isdigit():
        raise TableError(f"{where}: class id '{r['class_id']}' is not a decimal number")
    label = name + (f" (class id {int(r['class_id'])})" if r["class_id"] else "")
    vtables = [address(where, v, "vtable") for v in r["vtables"].split()]
    descriptor = address(where, r["descriptor"], "descriptor") if r["descriptor"] else None
    steps = []
    if r["ctor"]:
        if not r["base_ctor"] or not vtables:
            raise TableError(f"{where}: a constructor needs base_ctor and vtables")
        body = ["const uint32_t self = reg_u32(ctx, a0);",
                f"call(rdram, ctx, {fname(address(where, r['base_ctor'], 'base_ctor'))}, {{self}});",
                f"st_u32(rdram, self + RegistryObject::vtable, 0x{vtables[0]:08X}u);"]
        for d in r["defaults"].split():
            m = re.match(r"^\+([0-9A-Fa-f]{1,4})=(-?[0-9A-Fa-f]{1,8})$", d)
            if not m:
                raise TableError(f"{where}: default '{d}' is not +OFFSET=VALUE")
            off = int(m.group(1), 16)
            if off % 4 or off < 8:
                raise TableError(f"{where}: default offset +{m.group(1)} is not a word past the vtable")
            val = int(m.group(2), 16) & 0xFFFFFFFF
            body.append(f"st_u32(rdram, self + 0x{off:X}, 0x{val:X}u);")
        for v in vtables[1:]:
            body.append(f"st_u32(rdram, self + RegistryObject::vtable, 0x{v:08X}u);")
        steps = body[1:]
        body.append("ret_u32(ctx, self);")
        em.define(where, address(where, r["ctor"], "ctor"), f"{label}: default constructor.", body)
    elif r["defaults"]:
        raise TableError(f"{where}: defaults without a constructor")
    if r["factory"]:
        if not r["ctor"] or not r["size"]:
            raise TableError(f"{where}: a factory needs ctor and size")
        size = hexword(where, r["size"], "size")
        if size < 8:
            raise TableError(f"{where}: size 0x{size:X} is smaller than the registry root")
        factory, inline = r["factory"], r["factory"].endswith(INLINE)
        if inline:
            # The factory does the default constructor's steps itself.
            factory = factory[:-len(INLINE)]
            body = [f"const uint32_t self = call_u32(rdram, ctx, func_8003C2A0, {{0x{size:X}u}});"] + steps + [
                "ret_u32(ctx, self);"]
        else:
            body = [f"const uint32_t self = call_u32(rdram, ctx, func_8003C2A0, {{0x{size:X}u}});",
                    f"ret_u32(ctx, call_u32(rdram, ctx, {fname(address(where, r['ctor'], 'ctor'))}, {{self}}));"]
        em.define(where, address(where, factory, "factory"), f"{label}: factory.", body)
    dtors = r["dtors"].split()
    if dtors:
        if not r["base_dtor"] or not vtables:
            raise TableError(f"{where}: destructors need base_dtor and vtables")
        base = fname(address(where, r["base_dtor"], "base_dtor"))
        for i, d in enumerate(dtors):
            body = ["const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);",
                    f"st_u32(rdram, self + RegistryObject::vtable, 0x{vtables[-1]:08X}u);",
                    f"call(rdram, ctx, {base}, {{self, flags}});"]
            copy = f" (copy {i + 1} of {len(dtors)})" if len(dtors) > 1 else ""
            em.define(where, address(where, d, "dtor"), f"{label}: destructor{copy}.", body)
    if r["accessor"]:
        if descriptor is None:
            raise TableError(f"{where}: an accessor needs a descriptor")
        em.define(where, address(where, r["accessor"], "accessor"), f"{label}: its class descriptor.",
                  [f"ret_u32(ctx, 0x{descriptor:08X}u);"])
    for f in r["forwarders"].split():
        m = re.match(r"^([0-9A-Fa-f]{8})>([0-9A-Fa-f]{8})$", f)
        if not m:
            raise TableError(f"{where}: forwarder '{f}' is not ADDRESS>TARGET")
        target = address(where, m.group(2), "forwarding target")
        em.define(where, address(where, m.group(1), "forwarder"), f"{label}: passes on to {fname(target)}.",
                  [f"{fname(target)}(rdram, ctx);"])


def emit_trivial(em, where, r):
    a = address(where, r["address"], "address")
    kind, value, what = r["kind"], r["value"], r["what"] or r["kind"]
    if kind not in TRIVIAL_KINDS:
        raise TableError(f"{where}: kind '{kind}' is not one of {', '.join(sorted(TRIVIAL_KINDS))}")
    if kind in ("return", "field") and not value:
        raise TableError(f"{where}: kind {kind} needs a value")
    if kind not in ("return", "field") and value:
        raise TableError(f"{where}: kind {kind} takes no value")
    what = what[0].upper() + what[1:] + "."
    if kind == "return":
        neg = value.startswith("-")
        v = hexword(where, value.lstrip("-"), "value")
        body = [f"ret_s32(ctx, {'-' if neg else ''}{v});"] if v < 0x80000000 else [f"ret_u32(ctx, 0x{v:X}u);"]
    elif kind == "empty":
        body = []
    elif kind == "finish":
        body = ["st_s32(rdram, reg_u32(ctx, a0) + UnitController::finished, 1);", "ret_s32(ctx, 1);"]
    elif kind == "field":
        off = hexword(where, value, "offset")
        if off % 4:
            raise TableError(f"{where}: field offset {value} is not word-aligned")
        body = [f"ret_u32(ctx, ld_u32(rdram, reg_u32(ctx, a0) + 0x{off:X}));"]
    else:
        body = ["const uint32_t frame = reg_u32(ctx, sp);",
                "st_u32(rdram, frame + 4, reg_u32(ctx, a1));",
                "st_u32(rdram, frame + 8, reg_u32(ctx, a2));",
                "st_u32(rdram, frame + 0xC, reg_u32(ctx, a3));"]
    em.define(where, a, what, body)


def generate(classes_path, trivial_path):
    em = Emitter()
    ids = {}
    for n, r in rows_of(classes_path, CLASS_COLUMNS):
        where = f"{os.path.basename(classes_path)}:{n}"
        if r["class_id"]:
            if r["class_id"] in ids:
                raise TableError(f"{where}: class id {r['class_id']} is already the class of line {ids[r['class_id']]}")
            ids[r["class_id"]] = n
        emit_class(em, where, r)
    for n, r in rows_of(trivial_path, TRIVIAL_COLUMNS):
        emit_trivial(em, f"{os.path.basename(trivial_path)}:{n}", r)
    head = ["// Generated by game/tools/gen_ai_classes.py from game/tables/ai_classes.csv and",
            "// game/tables/ai_trivial.csv; edit the tables, not this file.",
            '#include "translated_functions.h"',
            "",
            '#include "records/ai.h"',
            ""]
    return "\n".join(head + em.out).rstrip() + "\n"


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--classes", default=os.path.join(GAME, "tables", "ai_classes.csv"))
    p.add_argument("--trivial", default=os.path.join(GAME, "tables", "ai_trivial.csv"))
    p.add_argument("--out", default=os.path.join(GAME, "ingame", "ai_class_boilerplate.cpp"))
    p.add_argument("--check", action="store_true")
    a = p.parse_args(argv)
    try:
        text = generate(a.classes, a.trivial)
    except TableError as e:
        print(f"gen_ai_classes: {e}", file=sys.stderr)
        return 2
    if a.check:
        try:
            old = open(a.out, encoding="utf-8").read()
        except OSError:
            old = None
        if old != text:
            print(f"gen_ai_classes: {a.out} is not up to date with the tables; run game/tools/gen_ai_classes.py",
                  file=sys.stderr)
            return 1
        return 0
    tmp = a.out + ".temp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
