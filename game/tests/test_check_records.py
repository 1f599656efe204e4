#!/usr/bin/env python3
"""The record checker on tiny game trees: each duplicate is reported, distinct names are not."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "tools", "check_records.py")

BASE = {
    "records/objects.h": """#pragma once
#include <cstdint>
struct Obj {
    static constexpr uint32_t pool = 0x801CABF8;
    static constexpr uint32_t size = 0x298;
    static constexpr uint32_t node = 0x6C; // u32 SceneNode
    static constexpr uint32_t hp = 0x17C;  // s32
    static constexpr uint32_t x = 0x80, y = 0x84; // f32 position
};
struct Pool {
    static constexpr uint32_t player = 0x801CABF4; // u32 Obj or 0
};
""",
    "records/session.h": """#pragma once
#include <cstdint>
struct Session {
    static constexpr uint32_t game_mode = 0x800B93A8; // u8
    static constexpr uint32_t flag = 0x80000000;
};
""",
    "ingame/thing.cpp": """#include "records/session.h"
namespace {
constexpr uint32_t table = 0x801F0000, mode_slot = Session::game_mode + 1;
uint32_t mode(uint8_t* rdram) { return ld_u8(rdram, Session::game_mode); }
}
VESK_FUNC(func_80001000) {
    constexpr uint32_t local_table = 0x801F0004;
}
""",
}


def run(extra):
    d = tempfile.mkdtemp()
    files = dict(BASE)
    files.update(extra)
    for rel, text in files.items():
        if text is None:
            continue
        p = os.path.join(d, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w") as f:
            f.write(text)
    return subprocess.run([sys.executable, TOOL, "--root", d], capture_output=True, text=True)


CASES = [
    # name, extra files, expected exit code, text the output must hold
    ("distinct names pass", {}, 0, "records consistent"),
    ("one address under two names", {"records/audio.h": "namespace audio {\nconstexpr uint32_t mode = 0x800B93A8; // u8\n}\n"},
     1, "address 0x800B93A8 declared under different names"),
    ("one address twice under one name", {"records/other.h": "struct Session2 {\n    static constexpr uint32_t game_mode = 0x800B93A8;\n};\n"},
     1, "0x800B93A8"),
    ("an address under a second name through an alias",
     {"records/audio.h": '#include "records/session.h"\nnamespace audio {\nconstexpr uint32_t mode = Session::game_mode;\n}\n'},
     1, "records/audio.h:3 audio::mode is a second name for Session::game_mode"),
    ("a field under a second name through an alias",
     {"records/view.h": "struct View {\n    static constexpr uint32_t holder = Obj::node; // u32\n};\n"},
     1, "records/view.h:2 View::holder is a second name for Obj::node"),
    ("a field under its scope's own name through an alias",
     {"records/view.h": "namespace view {\nconstexpr uint32_t node = Obj::node; // u32\n}\n"},
     1, "view::node is a second name for Obj::node"),
    ("a constant built from a field is not a second name",
     {"records/view.h": "namespace view {\nconstexpr uint32_t y = Obj::x + 4; // f32\nconstexpr uint32_t slots = 128;\n}\n"},
     0, "records consistent"),
    ("a view of a record that names an offset again",
     {"records/view.h": "namespace view {\nconstexpr uint32_t node = Obj::node; // u32\nconstexpr uint32_t hit_points = 0x17C; // s32\n}\n"},
     1, "offset 0x17C of one record named twice"),
    ("a view whose fields all refer to the record",
     {"records/view.h": "namespace view {\nconstexpr uint32_t node = Obj::node; // u32\nconstexpr uint32_t hit_points = Obj::hp; // s32\n"
                        "constexpr uint32_t slot_poke = 9;\n}\n"},
     1, "view::hit_points is a second name for Obj::hp"),
    ("two scopes with one base address are one record",
     {"records/view.h": "namespace view {\nconstexpr uint32_t pool = Obj::pool;\nconstexpr uint32_t position = 0x80; // 3 x f32\n}\n"},
     1, "offset 0x80 of one record named twice"),
    ("one struct in two headers",
     {"records/view.h": "struct Obj {\n    static constexpr uint32_t other = 0x10; // u32\n};\n"},
     1, "struct Obj defined in two headers"),
    ("a game file that declares a record address",
     {"ingame/thing.cpp": "namespace {\nconstexpr uint32_t player_obj = 0x801CABF4; // u32\n}\n"},
     1, "ingame/thing.cpp:2 declares player_obj = 0x801CABF4"),
    ("a function-local redeclaration",
     {"missions/m.cpp": "VESK_FUNC(f) {\n    constexpr uint32_t mode = 0x800b93a8;\n}\n"},
     1, "missions/m.cpp:2 declares mode = 0x800B93A8"),
    ("a const local in a function body",
     {"missions/m.cpp": "VESK_FUNC(f) {\n    const uint32_t p = 0x801CABF4u;\n    const uint32_t q = reg_u32(ctx, a0);\n}\n"},
     1, "missions/m.cpp:2 declares p = 0x801CABF4"),
    ("tests may write addresses themselves",
     {"tests/thing_test.cpp": "constexpr uint32_t game_mode = 0x800B93A8;\n"}, 0, "records consistent"),
    ("another module's data at an address of the shared module area",
     {"records/hud.h": "struct Hud {\n    static constexpr uint32_t flash = 0x801BFAE0; // u32\n};\n",
      "frontend/f.cpp": "constexpr uint32_t logo = 0x801BFAE0;\n",
      "pause/p.cpp": "constexpr uint32_t box = 0x801BFAE0;\n"}, 0, "records consistent"),
    ("two modules' headers name one address of the shared module area",
     {"records/hud.h": "struct Hud {\n    static constexpr uint32_t flash = 0x801BFAE0; // u32\n};\n",
      "records/frontend.h": "struct Menu {\n    static constexpr uint32_t at = 0x801BFAE0;\n};\n"}, 0, "records consistent"),
    ("the same module's data at that address",
     {"records/hud.h": "struct Hud {\n    static constexpr uint32_t flash = 0x801BFAE0; // u32\n};\n",
      "ingame/i.cpp": "constexpr uint32_t tint = 0x801BFAE0;\n"}, 1, "ingame/i.cpp:1 declares tint = 0x801BFAE0"),
    ("main-segment code sees the loaded module",
     {"records/hud.h": "struct Hud {\n    static constexpr uint32_t flash = 0x801BFAE0; // u32\n};\n",
      "main/m.cpp": "constexpr uint32_t tint = 0x801BFAE0;\n"}, 1, "main/m.cpp:1 declares tint = 0x801BFAE0"),
    # A .cpp constant that only renames a header's field or address.
    ("a file constant that renames a field",
     {"ingame/a.cpp": '#include "records/objects.h"\nnamespace {\nconstexpr uint32_t hit_points = Obj::hp; // s32\n}\n'},
     1, "ingame/a.cpp:3 hit_points renames Obj::hp: use Obj::hp"),
    ("a function constant that renames an address",
     {"missions/m.cpp": "VESK_FUNC(f) {\n    const uint32_t p = Pool::player;\n    st_u32(rdram, p, 0);\n}\n"},
     1, "missions/m.cpp:2 p renames Pool::player: use Pool::player"),
    ("a namespace-local rename",
     {"ingame/a.cpp": "namespace {\nnamespace k {\nconstexpr uint32_t holder = Obj::node;\nconstexpr uint32_t push = 0x8011BC2C;\n}\n}\n"
                      "VESK_FUNC(f) { ld_u32(rdram, o + k::holder); }\n"},
     1, "ingame/a.cpp:3 k::holder renames Obj::node: use Obj::node"),
    ("a class static that renames a field",
     {"ingame/a.cpp": "struct GC {\n    static constexpr uint32_t hp = Obj::hp;\n    static constexpr uint32_t own = 0x60; // f32\n};\n"},
     1, "ingame/a.cpp:2 GC::hp renames Obj::hp: use Obj::hp"),
    ("a declaration split over lines",
     {"ingame/a.cpp": "constexpr uint32_t px = Obj::x,\n                   py = Obj::y;\nconstexpr uint32_t\n    node =\n        Obj::node;\n"},
     1, "ingame/a.cpp:2 py renames Obj::y: use Obj::y"),
    ("the first line of a split declaration is named",
     {"ingame/a.cpp": "constexpr uint32_t\n    node =\n        Obj::node;\n"},
     1, "ingame/a.cpp:2 node renames Obj::node: use Obj::node"),
    ("a rename through a scope alias",
     {"ingame/a.cpp": "using O = Obj;\nnamespace n = ::objects;\nVESK_FUNC(f) {\n    constexpr uint32_t at = O::pool;\n}\n"},
     1, "ingame/a.cpp:4 at renames Obj::pool: use Obj::pool"),
    ("a rename of a rename",
     {"ingame/a.cpp": "namespace {\nconstexpr uint32_t node_base = 0x20;\nconstexpr uint32_t mine = node_base;\n"
                      "constexpr uint32_t hp = Obj::hp;\n}\nVESK_FUNC(f) {\n    const uint32_t h = hp;\n}\n"},
     1, "ingame/a.cpp:7 h renames Obj::hp: use Obj::hp"),
    ("a rename of a subject header's constant",
     {"frontend/orrery.h": "namespace orrery {\nconstexpr uint32_t mover = 0x80223900; // 3 x f32\n}\n",
      "frontend/a.cpp": '#include "frontend/orrery.h"\nconstexpr uint32_t mover = orrery::mover;\n'},
     1, "frontend/a.cpp:2 mover renames orrery::mover: use orrery::mover"),
    ("a subject header's inline function that renames an address",
     {"missions/kit.h": "struct View {\n    void f() {\n        const uint32_t c = Obj::pool;\n    }\n};\n"},
     1, "missions/kit.h:3 View::c renames Obj::pool: use Obj::pool"),
    ("scope aliases, built values and the file's own values are no renames",
     {"ingame/a.cpp": "using O = Obj;\nnamespace {\nconstexpr uint32_t own = 0x118; // s32\nconstexpr uint32_t same = own;\n"
                      "constexpr uint32_t y = O::x + 4;\nconstexpr uint32_t second = Obj::of(2);\n/* constexpr uint32_t c = Obj::hp; */\n"
                      "// constexpr uint32_t d = Obj::hp;\nconst char* name = \"constexpr uint32_t e = Obj::hp;\";\n}\n"
                      "VESK_FUNC(f) {\n    const uint32_t hp = ld_s32(rdram, o + O::hp);\n    uint32_t node = Obj::node;\n}\n"},
     0, "records consistent"),
    ("a bit flag in the address range is not an address",
     {"records/nav.h": "struct Nav {\n    static constexpr uint32_t open = 0x80000000;\n};\n"}, 0, "records consistent"),
]


def exceptions():
    """A listed pair passes; a listed pair the file no longer declares fails."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import check_records
    d = tempfile.mkdtemp()
    for rel, text in BASE.items():
        os.makedirs(os.path.dirname(os.path.join(d, rel)), exist_ok=True)
        with open(os.path.join(d, rel), "w") as f:
            f.write(text)
    with open(os.path.join(d, "ingame", "t.cpp"), "w") as f:
        f.write("constexpr uint32_t table_base = 0x801CABF4; // a table that starts there\n")
    saved = dict(check_records.EXCEPTIONS)
    failures = 0
    try:
        check_records.EXCEPTIONS.clear()
        if check_records.main(["--root", d]) != 1:
            failures += 1
            print("FAIL exceptions: an unlisted pair passed")
        check_records.EXCEPTIONS[("ingame/t.cpp", "table_base", 0x801CABF4)] = "a table base"
        if check_records.main(["--root", d]) != 0:
            failures += 1
            print("FAIL exceptions: a listed pair failed")
        check_records.EXCEPTIONS[("ingame/t.cpp", "gone", 0x801CABF4)] = "no longer there"
        if check_records.main(["--root", d]) != 1:
            failures += 1
            print("FAIL exceptions: a stale entry passed")
    finally:
        check_records.EXCEPTIONS.clear()
        check_records.EXCEPTIONS.update(saved)
    return failures


def second_names():
    """A reviewed second name passes; an entry no longer found fails."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import check_records
    d = tempfile.mkdtemp()
    files = dict(BASE)
    files["records/task.h"] = "struct EscortTask {\n    static constexpr uint32_t side = Obj::x; // f32\n};\n"
    for rel, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(d, rel)), exist_ok=True)
        with open(os.path.join(d, rel), "w") as f:
            f.write(text)
    saved = dict(check_records.SECOND_NAMES)
    failures = 0
    try:
        check_records.SECOND_NAMES.clear()
        if check_records.main(["--root", d]) != 1:
            failures += 1
            print("FAIL second names: an unlisted second name passed")
        check_records.SECOND_NAMES[("records/task.h", "EscortTask::side")] = "a task kind's meaning"
        if check_records.main(["--root", d]) != 0:
            failures += 1
            print("FAIL second names: a listed second name failed")
        check_records.SECOND_NAMES[("records/task.h", "EscortTask::gone")] = "no longer there"
        if check_records.main(["--root", d]) != 1:
            failures += 1
            print("FAIL second names: a stale entry passed")
    finally:
        check_records.SECOND_NAMES.clear()
        check_records.SECOND_NAMES.update(saved)
    return failures


def local_names():
    """A reviewed local name passes; an entry no longer found fails."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import check_records
    d = tempfile.mkdtemp()
    files = dict(BASE)
    files["ingame/t.cpp"] = "namespace {\nconstexpr uint32_t due = Obj::x; // f32 game time the next step is due\n}\n"
    for rel, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(d, rel)), exist_ok=True)
        with open(os.path.join(d, rel), "w") as f:
            f.write(text)
    saved = dict(check_records.LOCAL_NAMES)
    failures = 0
    try:
        check_records.LOCAL_NAMES.clear()
        if check_records.main(["--root", d]) != 1:
            failures += 1
            print("FAIL local names: an unlisted rename passed")
        check_records.LOCAL_NAMES[("ingame/t.cpp", "due")] = "a task kind's meaning"
        if check_records.main(["--root", d]) != 0:
            failures += 1
            print("FAIL local names: a listed rename failed")
        check_records.LOCAL_NAMES[("ingame/t.cpp", "gone")] = "no longer there"
        if check_records.main(["--root", d]) != 1:
            failures += 1
            print("FAIL local names: a stale entry passed")
    finally:
        check_records.LOCAL_NAMES.clear()
        check_records.LOCAL_NAMES.update(saved)
    return failures


def main():
    failures = exceptions() + second_names() + local_names()
    for name, extra, code, text in CASES:
        p = run(extra)
        out = p.stdout + p.stderr
        if p.returncode != code or text not in out:
            failures += 1
            print("FAIL %s: exit %d\n%s" % (name, p.returncode, out))
    print("%d of %d cases passed" % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
