#!/usr/bin/env python3
"""Writes the class frame of every mission blob from one table.

Each row of mission_frames.csv is one mission section (4 to 47): its class id,
object size, vtable and descriptor, and the console addresses of its frame
functions together with the section functions they call. Every frame function
becomes a VESK_FUNC of its own at its address, with the section's prefix
(section K: ovl(K-1)_func_), so the section-table generator sees it as any
other definition.

Cells:
  an address          the function at that address (a frame function is made)
  empty               the section has no such function
  inline              the frame function's work is hand-written in the section's
                      own file: for `initialiser` the start method, for `work`
                      the notification; the generator leaves that function out
  empty:ADDR          (work only) the object-created work is an empty function
                      at ADDR; the generator writes it too
  base                (work only) the section has no work of its own: the
                      notification only passes the object to the base's

Optional column `empty`: further virtual functions of the section whose bodies
are empty (one address, or several separated by spaces), written by the
generator at those addresses.

Optional columns of the later blobs (sections 29 to 47):
  reset       the uncalled twin of a stream read that holds its resets inline
  twin        the uncalled handle twin of an object-created override
  routines    the section's further functions (space-separated), hand-written
  returns_one a further virtual whose body answers 1, written by the generator
  ctor_one    an own field the constructor sets to 1 (after the vtable)
  dtor_zero   own fields the destructor zeroes before the base destructor:
              offsets or ranges FROM-TO (inclusive), space-separated
  dtor_one    an own field that destructor then sets to 1
The hand-written routines (reset, twin, routines, and an inline start or
notification) are named in the generated file, so that one not written yet is
a weak stub, and listed in the rows header for the tests.

Roles the frame does not cover (a section's load, reset or pass-through) are
extra columns `extra_<role>` naming hand-written functions; the generator only
checks their addresses.
"""

import argparse
import csv
import os
import sys

COLUMNS = [
    "section", "class_id", "size", "vtable", "descriptor", "registration", "factory",
    "constructor", "start", "initialiser", "update", "script", "default",
    "notification", "work", "destructor", "getter",
]
BLOB_BEGIN = 0x801FD150
BLOB_END = 0x80202550


class GenError(Exception):
    pass


def parse_addr(row, col, text, optional=True):
    text = text.strip()
    if text == "":
        if optional:
            return None
        raise GenError("section %s: %s is required" % (row["section"], col))
    try:
        v = int(text, 0)
    except ValueError:
        raise GenError("section %s: %s is not an address: %r" % (row["section"], col, text))
    if not (BLOB_BEGIN <= v < BLOB_END) or v % 4 != 0:
        raise GenError("section %s: %s 0x%08X lies outside the mission area" % (row["section"], col, v))
    return v


def parse_list(row, col, text):
    return [parse_addr(row, col, t) for t in text.split()]


def parse_offset(section, col, text):
    try:
        v = int(text, 0)
    except ValueError:
        raise GenError("section %d: %s is not an offset: %r" % (section, col, text))
    if v < 0x34 or v % 4 != 0:
        raise GenError("section %d: %s 0x%X is not an own field of the mission" % (section, col, v))
    return v


def parse_ranges(section, col, text):
    out = []
    for t in text.split():
        a, _, b = t.partition("-")
        lo = parse_offset(section, col, a)
        hi = parse_offset(section, col, b) if b else lo
        if hi < lo:
            raise GenError("section %d: %s range %s runs backwards" % (section, col, t))
        out.append((lo, hi))
    return out


def read_rows(path):
    rows = []
    seen = set()
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        missing = [c for c in COLUMNS if c not in (reader.fieldnames or [])]
        if missing:
            raise GenError("%s: missing columns %s" % (path, ", ".join(missing)))
        for raw in reader:
            raw = {k: (v or "").strip() for k, v in raw.items()}
            try:
                section = int(raw["section"])
            except ValueError:
                raise GenError("bad section %r" % raw["section"])
            if not 4 <= section <= 47:
                raise GenError("section %d is not a mission blob (4 to 47)" % section)
            if section in seen:
                raise GenError("section %d has two rows" % section)
            seen.add(section)
            r = {"section": section, "prefix": "ovl%d_func_" % (section - 1)}
            r["class_id"] = int(raw["class_id"], 0)
            r["size"] = int(raw["size"], 0)
            if r["size"] <= 0:
                raise GenError("section %d: object size must be positive" % section)
            for col in ("vtable", "descriptor"):
                r[col] = parse_addr(raw, col, raw[col], optional=False)
            for col in ("registration", "factory", "constructor", "start", "update", "script",
                        "default", "notification", "destructor", "getter"):
                r[col] = parse_addr(raw, col, raw[col])
            init = raw["initialiser"]
            r["initialiser"] = "inline" if init == "inline" else parse_addr(raw, "initialiser", init)
            work = raw["work"]
            r["work_base"] = work == "base"
            if work == "inline":
                r["work"], r["work_empty"] = "inline", False
            elif work == "base":
                r["work"], r["work_empty"] = None, False
            elif work.startswith("empty:"):
                r["work"], r["work_empty"] = parse_addr(raw, "work", work[6:], optional=False), True
            else:
                r["work"], r["work_empty"] = parse_addr(raw, "work", work), False
            r["empties"] = parse_list(raw, "empty", raw.get("empty") or "")
            r["empty"] = r["empties"][0] if r["empties"] else None
            for col in ("reset", "twin", "returns_one"):
                r[col] = parse_addr(raw, col, raw.get(col) or "")
            r["routines"] = parse_list(raw, "routines", raw.get("routines") or "")
            for col in ("ctor_one", "dtor_one"):
                t = raw.get(col) or ""
                r[col] = parse_offset(section, col, t) if t else None
                if r[col] is not None and r[col] >= r["size"]:
                    raise GenError("section %d: %s 0x%X lies past the object" % (section, col, r[col]))
            r["dtor_zero"] = parse_ranges(section, "dtor_zero", raw.get("dtor_zero") or "")
            for lo, hi in r["dtor_zero"]:
                if hi >= r["size"]:
                    raise GenError("section %d: dtor_zero 0x%X lies past the object" % (section, hi))
            for k, v in raw.items():
                if k and k.startswith("extra_") and v:
                    parse_addr(raw, k, v)
            check_row(r)
            rows.append(r)
    rows.sort(key=lambda r: r["section"])
    return rows


def check_row(r):
    s = r["section"]
    need = {
        "factory": ["constructor"],
        "registration": ["factory"],
        "update": ["script"],
    }
    for f, deps in need.items():
        if r[f] is not None:
            for d in deps:
                if r[d] is None:
                    raise GenError("section %d: %s needs %s" % (s, f, d))
    if r["start"] is not None and r["initialiser"] is None:
        raise GenError("section %d: start needs initialiser (or inline)" % s)
    if r["work_base"] and r["notification"] is None:
        raise GenError("section %d: work base needs notification" % s)
    if r["notification"] is not None and r["work"] is None and not r["work_base"]:
        raise GenError("section %d: notification needs work (or inline)" % s)
    if len(r["dtor_zero"]) > 4 or len(r["empties"]) > 2:
        raise GenError("section %d: more destructor ranges (4) or empty functions (2) than the table holds" % s)
    if r["twin"] is not None and r["work"] != "inline":
        raise GenError("section %d: a handle twin needs an inline override (work inline)" % s)
    if (r["dtor_zero"] or r["dtor_one"] is not None) and r["destructor"] is None:
        raise GenError("section %d: dtor_zero / dtor_one need a destructor" % s)
    if r["ctor_one"] is not None and r["constructor"] is None:
        raise GenError("section %d: ctor_one needs a constructor" % s)
    addrs = {}
    cells = [(col, r[col]) for col in ("registration", "factory", "constructor", "start", "update", "default",
                                       "notification", "destructor", "getter", "reset", "twin", "returns_one")]
    cells += [("empty", v) for v in r["empties"]] + [("routines", v) for v in r["routines"]]
    for col in ("script", "initialiser", "work"):
        if isinstance(r[col], int):
            cells.append((col, r[col]))
    for col, v in cells:
        if v is None:
            continue
        if v in addrs:
            raise GenError("section %d: %s and %s share 0x%08X" % (s, addrs[v], col, v))
        addrs[v] = col


def hand_written(r):
    """(role, address) of every routine of the row that a section file writes."""
    out = []
    if r["script"] is not None:
        out.append(("script", r["script"]))
    if r["start"] is not None and r["initialiser"] == "inline":
        out.append(("stream read", r["start"]))
    elif isinstance(r["initialiser"], int):
        out.append(("start routine", r["initialiser"]))
    if r["notification"] is not None and r["work"] == "inline":
        out.append(("override", r["notification"]))
    elif isinstance(r["work"], int) and not r["work_empty"]:
        out.append(("work", r["work"]))
    if r["reset"] is not None:
        out.append(("reset twin", r["reset"]))
    if r["twin"] is not None:
        out.append(("handle twin", r["twin"]))
    out += [("further", v) for v in r["routines"]]
    return out


def name(r, addr):
    return "%s%08X" % (r["prefix"], addr)


def emit_row(r):
    n = lambda a: name(r, a)
    out = ["", "// Section %d: class %d, %d bytes." % (r["section"], r["class_id"], r["size"])]
    vt, desc = "0x%08Xu" % r["vtable"], "0x%08Xu" % r["descriptor"]
    if r["registration"] is not None:
        out.append("VESK_FUNC(%s) {" % n(r["registration"]))
        out.append("    call(rdram, ctx, ovl1_func_801B4210, {%s, %du, 0x%08Xu});" % (desc, r["class_id"], r["factory"]))
        out.append("}")
    if r["factory"] is not None:
        out.append("VESK_FUNC(%s) {" % n(r["factory"]))
        out.append("    const uint32_t m = call_u32(rdram, ctx, func_8003C2A0, {0x%Xu});" % r["size"])
        out.append("    ret_u32(ctx, call_u32(rdram, ctx, %s, {m}));" % n(r["constructor"]))
        out.append("}")
    if r["constructor"] is not None:
        out.append("VESK_FUNC(%s) {" % n(r["constructor"]))
        out.append("    const uint32_t o = reg_u32(ctx, a0);")
        out.append("    call(rdram, ctx, ovl1_func_80132DC0, {o});")
        out.append("    st_u32(rdram, o + MissionScript::vtable, %s);" % vt)
        if r["ctor_one"] is not None:
            out.append("    st_u32(rdram, o + 0x%X, 1);" % r["ctor_one"])
        out.append("    ret_u32(ctx, o);")
        out.append("}")
    if r["start"] is not None and r["initialiser"] != "inline":
        out.append("VESK_FUNC(%s) {" % n(r["start"]))
        out.append("    const uint32_t o = reg_u32(ctx, a0), reader = reg_u32(ctx, a1);")
        out.append("    call(rdram, ctx, %s, {o});" % n(r["initialiser"]))
        out.append("    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, reader}));")
        out.append("}")
    if r["update"] is not None:
        out.append("VESK_FUNC(%s) {" % n(r["update"]))
        out.append("    const uint32_t o = reg_u32(ctx, a0);")
        out.append("    call(rdram, ctx, ovl1_func_8013262C, {o});")
        out.append("    call(rdram, ctx, %s, {o});" % n(r["script"]))
        out.append("}")
    if r["default"] is not None:
        out.append("VESK_FUNC(%s) {" % n(r["default"]))
        out.append("    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132988, {reg_u32(ctx, a0)}));")
        out.append("}")
    if r["notification"] is not None and r["work_base"]:
        out.append("// A failed creation reaches slot 5 too: no object, nothing to do.")
        out.append("VESK_FUNC(%s) {" % n(r["notification"]))
        out.append("    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);")
        out.append("    if (g == 0) return;")
        out.append("    call(rdram, ctx, ovl1_func_80132CC0, {o, g});")
        out.append("}")
    elif r["notification"] is not None and r["work"] != "inline":
        out.append("// A failed creation reaches slot 5 too: no object, nothing to do.")
        out.append("VESK_FUNC(%s) {" % n(r["notification"]))
        out.append("    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);")
        out.append("    if (g == 0) return;")
        out.append("    call(rdram, ctx, %s, {o, mission_obj::handle_of(rdram, g)});" % n(r["work"]))
        out.append("    call(rdram, ctx, ovl1_func_80132CC0, {o, g});")
        out.append("}")
    if r["work_empty"]:
        out.append("VESK_FUNC(%s) {}" % n(r["work"]))
    if r["destructor"] is not None:
        out.append("VESK_FUNC(%s) {" % n(r["destructor"]))
        out.append("    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);")
        out.append("    st_u32(rdram, o + MissionScript::vtable, %s);" % vt)
        for lo, hi in r["dtor_zero"]:
            if lo == hi:
                out.append("    st_u32(rdram, o + 0x%X, 0);" % lo)
            else:
                out.append("    for (uint32_t f = 0x%X; f <= 0x%X; f += 4) st_u32(rdram, o + f, 0);" % (lo, hi))
        if r["dtor_one"] is not None:
            out.append("    st_u32(rdram, o + 0x%X, 1);" % r["dtor_one"])
        out.append("    call(rdram, ctx, ovl1_func_80132384, {o, flags});")
        out.append("}")
    if r["getter"] is not None:
        out.append("VESK_FUNC(%s) { ret_u32(ctx, %s); }" % (n(r["getter"]), desc))
    for e in r["empties"]:
        out.append("VESK_FUNC(%s) {}" % n(e))
    if r["returns_one"] is not None:
        out.append("VESK_FUNC(%s) { ret_u32(ctx, 1); }" % n(r["returns_one"]))
    hw = [a for role, a in hand_written(r) if role not in ("script", "start routine", "work")]
    if hw:
        # Named here so that one not written yet is a weak stub.
        out.append("[[maybe_unused]] static const TranslatedFunction section%d_routines[] = {%s};"
                   % (r["section"], ", ".join("&" + n(a) for a in hw)))
    return out


def emit_table_header(rows):
    # The rows again, for tests: which functions each section's frame has.
    out = [
        "#pragma once",
        "// Generated from game/tables/mission_frames.csv: one row per mission section.",
        "#include <cstdint>",
        "",
        '#include "translated_functions.h"',
        "",
        "namespace mission_frames {",
        "struct Row {",
        "    uint32_t section, class_id, size, vtable, descriptor;",
        "    uint32_t registration, factory, constructor, start, initialiser, update, script,",
        "        default_method, notification, work, destructor, getter; // 0: none",
        "    bool start_inline, work_inline, work_empty;",
        "    bool work_base;        // the notification only calls the base's",
        "    uint32_t empty_method; // a further virtual with an empty body; 0: none",
        "    uint32_t reset, twin;   // uncalled reset twin, uncalled handle twin; 0: none",
        "    uint32_t returns_one;   // a further virtual answering 1; 0: none",
        "    uint32_t ctor_one;      // own field the constructor sets to 1; 0: none",
        "    uint32_t dtor_one;      // own field the destructor sets to 1; 0: none",
        "    uint32_t second_empty;  // a second empty virtual; 0: none",
        "    uint32_t dtor_zero[4][2]; // field ranges the destructor zeroes, inclusive; {0, 0}: none",
        "};",
        "inline constexpr Row rows[] = {",
    ]
    z = lambda v: "0x%08Xu" % v if isinstance(v, int) else "0u"
    for r in rows:
        vals = [str(r["section"]) + "u", "%du" % r["class_id"], "0x%Xu" % r["size"], z(r["vtable"]),
                z(r["descriptor"])]
        for col in ("registration", "factory", "constructor", "start", "initialiser", "update", "script",
                    "default", "notification", "work", "destructor", "getter"):
            vals.append(z(r[col]))
        vals += ["true" if r["initialiser"] == "inline" else "false",
                 "true" if r["work"] == "inline" else "false",
                 "true" if r["work_empty"] else "false",
                 "true" if r["work_base"] else "false", z(r["empty"])]
        vals += [z(r["reset"]), z(r["twin"]), z(r["returns_one"]),
                 "0x%Xu" % (r["ctor_one"] or 0), "0x%Xu" % (r["dtor_one"] or 0),
                 z(r["empties"][1] if len(r["empties"]) > 1 else None)]
        zr = ["{0x%Xu, 0x%Xu}" % lh for lh in r["dtor_zero"]] + ["{0u, 0u}"] * (4 - len(r["dtor_zero"]))
        vals.append("{" + ", ".join(zr) + "}")
        out.append("    {" + ", ".join(vals) + "},")
    out += ["};", ""]
    # Every hand-written routine of every row, with its address.
    out += ["struct Routine {", "    uint32_t section, address;", "    TranslatedFunction fn;",
            "    const char* role;", "};", "inline const Routine routines[] = {"]
    for r in rows:
        for role, a in hand_written(r):
            out.append('    {%du, 0x%08Xu, &%s, "%s"},' % (r["section"], a, name(r, a), role))
    out += ["};", ""]
    # The section functions each frame calls, as host functions (null: none or inline).
    out += ["struct Callees {", "    TranslatedFunction initialiser, script, work;", "};",
            "inline const Callees callees[] = {"]
    fp = lambda r, col: ("&" + name(r, r[col])) if isinstance(r[col], int) else "nullptr"
    for r in rows:
        out.append("    {%s, %s, %s}," % (fp(r, "initialiser"), fp(r, "script"), fp(r, "work")))
    out += ["};", "} // namespace mission_frames", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--table", required=True)
    ap.add_argument("--out", required=True, help="the .cpp to write")
    ap.add_argument("--header", help="the rows as a C++ table, for tests")
    a = ap.parse_args()
    try:
        rows = read_rows(a.table)
    except (GenError, ValueError, KeyError) as e:
        print("gen_mission_frames: %s" % e, file=sys.stderr)
        return 1
    lines = [
        "// Generated from game/tables/mission_frames.csv by game/tools/gen_mission_frames.py.",
        "// The class frame every mission blob repeats: registration, factory,",
        "// constructor, start, update, default method, object-created notification,",
        "// destructor and descriptor getter, one set per section.",
        '#include "translated_functions.h"',
        "",
        '#include "records/mission.h"',
        '#include "records/missions.h"',
    ]
    for r in rows:
        lines += emit_row(r)
    write_if_changed(a.out, "\n".join(lines) + "\n")
    if a.header:
        write_if_changed(a.header, emit_table_header(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
