#!/usr/bin/env python3
"""Bad tables give a clear error and write nothing; a good row writes its frame."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "tools", "gen_mission_frames.py")
HEAD = ("section,class_id,size,vtable,descriptor,registration,factory,constructor,start,initialiser,"
        "update,script,default,notification,work,destructor,getter\n")
GOOD = ("13,0x6F,0x1B8,0x801FD1C8,0x801FE5F8,0x801FE43C,0x801FE514,0x801FE4D4,0x801FE2D4,inline,"
        "0x801FE468,0x801FD248,0x801FE494,,,0x801FE4B0,0x801FE508\n")


def run(table):
    d = tempfile.mkdtemp()
    t = os.path.join(d, "t.csv")
    out = os.path.join(d, "out.cpp")
    with open(t, "w") as f:
        f.write(table)
    p = subprocess.run([sys.executable, GEN, "--table", t, "--out", out], capture_output=True, text=True)
    return p, out


def main():
    failures = 0
    p, out = run(HEAD + GOOD)
    body = open(out).read() if os.path.exists(out) else ""
    if p.returncode != 0 or "VESK_FUNC(ovl12_func_801FE43C)" not in body or "VESK_FUNC(ovl12_func_801FE2D4)" in body:
        print("good table:", p.returncode, p.stderr)
        failures += 1
    bad = {
        "section 3": GOOD.replace("13,", "3,", 1),
        "two rows": GOOD + GOOD,
        "outside": GOOD.replace("0x801FE43C", "0x80300000"),
        "not an address": GOOD.replace("0x801FE514", "zz"),
        "start needs": GOOD.replace(",inline,", ",,"),
    }
    for what, row in bad.items():
        p, out = run(HEAD + row)
        if p.returncode == 0 or not p.stderr.startswith("gen_mission_frames:") or os.path.exists(out):
            print("bad table accepted or unclear:", what, p.returncode, p.stderr)
            failures += 1
    # A base-only notification and an empty virtual, in the optional column.
    head_e = HEAD.rstrip("\n") + ",empty\n"
    base = ("23,0x7E,0x294,0x801FD1C4,0x801FE8F0,0x801FE7CC,0x801FE8C0,0x801FE880,0x801FE6F8,0x801FD240,"
            "0x801FE7F8,0x801FD384,0x801FE824,0x801FE840,base,0x801FE85C,0x801FE8B4,0x801FE8E4\n")
    p, out = run(head_e + base)
    body = open(out).read() if os.path.exists(out) else ""
    if (p.returncode != 0 or "VESK_FUNC(ovl22_func_801FE8E4) {}" not in body
            or "call(rdram, ctx, ovl1_func_80132CC0, {o, g});" not in body):
        print("base row:", p.returncode, p.stderr)
        failures += 1
    for what, row in {"base needs notification": base.replace("0x801FE840,base", ",base"),
                      "empty outside": base.replace("0x801FE8E4", "0x80400000")}.items():
        p, out = run(head_e + row)
        if p.returncode == 0 or not p.stderr.startswith("gen_mission_frames:") or os.path.exists(out):
            print("bad table accepted or unclear:", what, p.returncode, p.stderr)
            failures += 1
    # The later blobs' columns: reset twin, handle twin, further routines, a
    # routine answering 1, constructor and destructor words, two empty functions.
    head_l = HEAD.rstrip("\n") + ",empty,reset,twin,routines,returns_one,ctor_one,dtor_one,dtor_zero\n"
    late = ("34,0x88,0x3A4,0x801FD1D4,0x801FE9C8,0x801FE7F8,0x801FE918,0x801FE8D8,0x801FE724,0x801FD250,"
            "0x801FE824,0x801FD574,0x801FE850,0x801FE86C,base,0x801FE888,0x801FE90C,0x801FE93C 0x801FE940,,,"
            "0x801FE944 0x801FE948,0x801FE94C,0x58,0x50,0x34-0x3C 0x54\n")
    p, out = run(head_l + late)
    body = open(out).read() if os.path.exists(out) else ""
    want = ["VESK_FUNC(ovl33_func_801FE93C) {}", "VESK_FUNC(ovl33_func_801FE940) {}",
            "VESK_FUNC(ovl33_func_801FE94C) { ret_u32(ctx, 1); }", "st_u32(rdram, o + 0x58, 1);",
            "for (uint32_t f = 0x34; f <= 0x3C; f += 4) st_u32(rdram, o + f, 0);", "st_u32(rdram, o + 0x54, 0);",
            "st_u32(rdram, o + 0x50, 1);", "&ovl33_func_801FE944, &ovl33_func_801FE948"]
    if p.returncode != 0 or any(w not in body for w in want) or "VESK_FUNC(ovl33_func_801FE944)" in body:
        print("late row:", p.returncode, p.stderr, [w for w in want if w not in body])
        failures += 1
    # The destructor's words: zeroes before the 1, both before the base destructor.
    d = body[body.find("VESK_FUNC(ovl33_func_801FE888)"):]
    if not (d.find("o + 0x54, 0") < d.find("o + 0x50, 1") < d.find("ovl1_func_80132384")):
        print("destructor order:", d[:400])
        failures += 1
    inline = ("30,0x85,0x16C,0x801FD178,0x801FDB28,0x801FD8C8,0x801FDA3C,0x801FD9FC,0x801FD83C,inline,0x801FD8F4,"
              "0x801FD1F8,0x801FD920,0x801FD93C,inline,0x801FD9D8,0x801FDA30,,0x801FDA60,0x801FDAB4,,,,,\n")
    p, out = run(head_l + inline)
    body = open(out).read() if os.path.exists(out) else ""
    if (p.returncode != 0 or "VESK_FUNC(ovl29_func_801FD83C)" in body or "VESK_FUNC(ovl29_func_801FD93C)" in body
            or "&ovl29_func_801FD83C, &ovl29_func_801FD93C, &ovl29_func_801FDA60, &ovl29_func_801FDAB4" not in body):
        print("inline row:", p.returncode, p.stderr)
        failures += 1
    bad_late = {
        "twin without an inline override": late.replace(",,,0x801FE944", ",,0x801FDAB4,0x801FE944"),
        "field below the mission's own": late.replace("0x34-0x3C", "0x30-0x3C"),
        "range backwards": late.replace("0x34-0x3C", "0x3C-0x34"),
        "field past the object": late.replace(",0x50,", ",0x3A4,"),
        "routine outside": late.replace("0x801FE948", "0x80500000"),
        "routine shares an address": late.replace("0x801FE948", "0x801FE824"),
        "three empties": late.replace("0x801FE93C 0x801FE940", "0x801FE93C 0x801FE940 0x801FE950"),
    }
    for what, row in bad_late.items():
        p, out = run(head_l + row)
        if p.returncode == 0 or not p.stderr.startswith("gen_mission_frames:") or os.path.exists(out):
            print("bad table accepted or unclear:", what, p.returncode, p.stderr)
            failures += 1
    p, out = run("section,class_id\n13,0x6F\n")
    if p.returncode == 0 or "missing columns" not in p.stderr:
        print("missing columns not reported:", p.stderr)
        failures += 1
    print("ok" if failures == 0 else "%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
