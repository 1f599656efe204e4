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
    if p.returncode != 0 or "VESK_FUNC(ovl12_func_801FE43C)" not in body or "ovl12_func_801FE2D4" in body:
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
    p, out = run("section,class_id\n13,0x6F\n")
    if p.returncode == 0 or "missing columns" not in p.stderr:
        print("missing columns not reported:", p.stderr)
        failures += 1
    print("ok" if failures == 0 else "%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
