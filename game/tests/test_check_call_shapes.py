#!/usr/bin/env python3
"""Checks the call-shape checker on tiny game trees."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "tools", "check_call_shapes.py")
HEADER = "caller,callee,finding,reason\n"

CALLEES = """
#include "translated_functions.h"
VESK_FUNC(func_80010000) {  // three words
    const uint32_t a = reg_u32(ctx, a0), b = reg_u32(ctx, a1), c = reg_u32(ctx, a2);
    st_u32(rdram, a, b + c);
}
VESK_FUNC(func_80010100) {  // five words
    st_u32(rdram, reg_u32(ctx, a0), arg_u32(rdram, ctx, 4) + reg_u32(ctx, a1) + reg_u32(ctx, a2) + reg_u32(ctx, a3));
}
VESK_FUNC(func_80010200) { ret_u32(ctx, reg_u32(ctx, a0) + 1); }
VESK_FUNC(func_80010300) { st_u32(rdram, reg_u32(ctx, a0), 0); }  // no result
VESK_FUNC(func_80010400) { ret_f32(ctx, get_f32(ctx, 12) * 2.0f); }  // f12 -> f0
VESK_FUNC(func_80010500) { func_80010200(rdram, ctx); }  // passes a0 on; hands its result on
VESK_FUNC(func_80010700) {
    for (const int r : {a0, a1}) st_u32(rdram, 0x80000000u, reg_u32(ctx, r));
}
"""

LATE = """
#include "translated_functions.h"
VESK_FUNC(func_80010600) {  // flags after a call
    call(rdram, ctx, func_80010300, {reg_u32(ctx, a0)});
    st_u32(rdram, 0x80000000u, reg_u32(ctx, a1));
}
"""


def run(sources, exceptions=HEADER):
    with tempfile.TemporaryDirectory() as d:
        os.makedirs(os.path.join(d, "main"))
        os.makedirs(os.path.join(d, "tables"))
        for name, text in sources.items():
            with open(os.path.join(d, "main", name), "w") as f:
                f.write(text)
        with open(os.path.join(d, "tables", "call_shape_exceptions.csv"), "w") as f:
            f.write(exceptions)
        r = subprocess.run([sys.executable, TOOL, "--game", d], capture_output=True, text=True)
        return r.returncode, r.stdout, r.stderr


def caller(body):
    return {"callees.cpp": CALLEES, "caller.cpp": '#include "translated_functions.h"\nVESK_FUNC(func_80020000) {\n%s\n}\n' % body}


class CheckCallShapesTest(unittest.TestCase):
    def findings(self, body):
        rc, out, err = run(caller(body))
        self.assertIn(rc, (0, 1), err)
        self.assertEqual(rc == 0, out == "", out)
        return [l.split(": ", 1)[1] for l in out.splitlines()]

    def test_matching_calls_are_not_reported(self):
        for body in (
            "call(rdram, ctx, func_80010000, {1u, 2u, 3u});",
            "call(rdram, ctx, func_80010100, {1u, 0u, 0u, 0u, 5u});",
            "call(rdram, ctx, func_80010100, {1u, 2.0, 5u});",  # a double takes the pair a2:a3, a1 is left 0
            "const uint32_t v = call_u32(rdram, ctx, func_80010200, {7u});",
            "const float f = call_f32(rdram, ctx, func_80010400, {1.5f});",
            "const uint32_t v = call_u32(rdram, ctx, func_80010500, {7u});",
            "set_arg(ctx, 0, 9); func_80010200(rdram, ctx);",
            "call(rdram, ctx, func_80010700, {1u, 2u});",
            "const float x = ld_f32(rdram, 0x80001000u); call_f32(rdram, ctx, func_80010400, {x});",
        ):
            self.assertEqual(self.findings(body), [], body)

    def test_mismatched_calls_are_reported(self):
        for body, want in (
            ("call(rdram, ctx, func_80010000, {1u, 2u});", "func_80020000 -> func_80010000: reads a2 not passed"),
            ("call(rdram, ctx, func_80010200, {1u, 2u});", "func_80020000 -> func_80010200: passed a1 not read"),
            ("call(rdram, ctx, func_80010100, {1u});", "func_80020000 -> func_80010100: reads a1, a2, a3, sp+0x10 not passed"),
            ("const uint32_t v = call_u32(rdram, ctx, func_80010300, {1u});",
             "func_80020000 -> func_80010300: result v0 not set"),
            ("const float f = call_f32(rdram, ctx, func_80010200, {1u});",
             "func_80020000 -> func_80010200: result f0 not set"),
            ("call(rdram, ctx, func_80010400, {1u});", "func_80020000 -> func_80010400: reads f12 not passed"),
            ("call(rdram, ctx, func_80010500, {});", "func_80020000 -> func_80010500: reads a0 not passed"),
            ("call(rdram, ctx, func_80010700, {1u});", "func_80020000 -> func_80010700: reads a1 not passed"),
            ("call(rdram, ctx, func_80010300, {1u}); func_80010200(rdram, ctx);",
             "func_80020000 -> func_80010200: reads a0 left by an earlier call"),
        ):
            self.assertIn(want, self.findings(body), body)

    def test_a_register_read_after_a_call_is_reported(self):
        rc, out, _ = run(dict(caller(""), **{"late.cpp": LATE}))
        self.assertEqual(rc, 1)
        self.assertIn("func_80010600 -> func_80010600: reads a1 after a call", out)

    def test_reviewed_findings_keep_it_green(self):
        body = "call(rdram, ctx, func_80010000, {1u, 2u});"
        base = HEADER
        rc, out, _ = run(caller(body), base + "func_80020000,func_80010000,reads a2 not passed,a2 unused here\n")
        self.assertEqual((rc, out), (0, ""))
        rc, out, _ = run(caller(body), base + "*,func_80010000,reads a2 not passed,every caller\n")
        self.assertEqual((rc, out), (0, ""))
        # a reviewed row that no longer matches anything is reported
        rc, out, _ = run(caller(""), base + "*,func_80010000,reads a2 not passed,stale\n")
        self.assertEqual(rc, 1)
        self.assertIn("no longer found: * -> func_80010000: reads a2 not passed", out)

    def test_bad_exceptions_are_an_error(self):
        for table in ("caller,callee\nx,y\n", HEADER + "x,y,z,\n"):
            rc, out, err = run(caller(""), table)
            self.assertEqual(rc, 2, table)
            self.assertTrue(err.startswith("check_call_shapes: "), err)


if __name__ == "__main__":
    unittest.main()
