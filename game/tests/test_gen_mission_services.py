#!/usr/bin/env python3
"""Checks the service-routine generator on small tables."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "tools", "gen_mission_services.py")
HEADER = "address,kind,value,body,note\n"


def run(table, check=False):
    with tempfile.TemporaryDirectory() as d:
        t = os.path.join(d, "t.csv")
        with open(t, "w") as f:
            f.write(table)
        cpp, h = os.path.join(d, "out.cpp"), os.path.join(d, "out.h")
        args = [sys.executable, GEN, "--table", t, "--cpp", cpp, "--header", h] + (["--check"] if check else [])
        r = subprocess.run(args, capture_output=True, text=True)
        out = {}
        for p in (cpp, h):
            if os.path.exists(p):
                with open(p) as f:
                    out[os.path.basename(p)] = f.read()
        return r.returncode, r.stderr, out


class GenMissionServicesTest(unittest.TestCase):
    def test_kinds(self):
        rc, err, out = run(HEADER + "0x801B7804,constant,-1,,\n0x801B65A8,empty,,,open\n"
                           '0x801B7814,body,,"st_u32(rdram, reg_u32(ctx, a1), 0);",\n')
        self.assertEqual(rc, 0, err)
        cpp = out["out.cpp"]
        self.assertIn("// open\nVESK_FUNC(ovl1_func_801B65A8) {}", cpp)
        self.assertIn("VESK_FUNC(ovl1_func_801B7804) { ret_s32(ctx, -1); }", cpp)
        self.assertIn("VESK_FUNC(ovl1_func_801B7814) {\n    st_u32(rdram, reg_u32(ctx, a1), 0);\n}", cpp)
        self.assertLess(cpp.index("801B65A8"), cpp.index("801B7804"))  # address order
        self.assertIn("{0x801B7804, ovl1_func_801B7804, 'c', -1},", out["out.h"])

    def test_bad_tables_write_nothing(self):
        for table in (
            "address,kind\n0x801B65A8,empty\n",
            HEADER + "0x801B65A8,hollow,,,\n",
            HEADER + "0x801B65A8,constant,,,\n",
            HEADER + "0x801B65A8,constant,x1,,\n",
            HEADER + "0x801B65A8,empty,3,,\n",
            HEADER + "0x801B65A8,body,,,\n",
            HEADER + '0x801B65A8,empty,,"ret_u32(ctx, 0);",\n',
            HEADER + "0x801B65AA,empty,,,\n",
            HEADER + "801B65A8,empty,,,\n",
            HEADER + "0x801B65A8,empty,,,\n0x801B65A8,empty,,,\n",
        ):
            rc, err, out = run(table)
            self.assertEqual(rc, 2, table)
            self.assertTrue(err.startswith("gen_mission_services: "), err)
            self.assertEqual(out, {}, table)

    def test_check_reports_stale_files(self):
        rc, err, _ = run(HEADER + "0x801B65A8,empty,,,\n", check=True)
        self.assertEqual(rc, 1)
        self.assertIn("stale", err)


if __name__ == "__main__":
    unittest.main()
