#!/usr/bin/env python3
"""Checks the section-table generator on small source trees."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "tools", "gen_sections.py")
CSV = os.path.join(HERE, "..", "sections.csv")


def run(sources):
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for i, text in enumerate(sources):
            p = os.path.join(d, "src%d.cpp" % i)
            with open(p, "w") as f:
                f.write(text)
            paths.append(p)
        out = os.path.join(d, "out")
        r = subprocess.run([sys.executable, GEN, "--sections", CSV, "--out-dir", out, "--symbol", "t"] + paths,
                           capture_output=True, text=True)
        files = {}
        if r.returncode == 0:
            for n in os.listdir(out):
                with open(os.path.join(out, n)) as f:
                    files[n] = f.read()
        return r, files


class GenSections(unittest.TestCase):
    def test_sizes_run_to_the_next_function_or_the_section_end(self):
        r, files = run(["VESK_FUNC(func_80028410) {}\nVESK_FUNC(func_80028400) { func_80028410(rdram, ctx); }\n"
                        "VESK_HOST_FUNC(func_80028420) {}\n"])
        self.assertEqual(r.returncode, 0, r.stderr)
        t = files["section_table.cpp"]
        self.assertIn("{func_80028400, 0x0, 0x10},", t)
        self.assertIn("{func_80028410, 0x10, 0x10},", t)
        self.assertIn("{func_80028420, 0x20, 0x0},", t)
        self.assertLess(t.index("func_80028400, 0x0"), t.index("func_80028410, 0x10"))

    def test_called_but_missing_gets_a_weak_body_and_no_entry(self):
        r, files = run(["VESK_FUNC(ovl1_func_8012E4B0) { ovl1_func_8012E500(rdram, ctx); }\n"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("weak", files["missing_functions.cpp"])
        self.assertIn('"ovl1_func_8012E500"', files["missing_functions.cpp"])
        self.assertNotIn("ovl1_func_8012E500, ", files["section_table.cpp"])
        self.assertIn("ovl1_func_8012E500(uint8_t* rdram", files["all_translated_functions.h"])
        self.assertIn("section 2: 1 of 3642 functions, 1 called but missing", r.stdout)

    def test_header_brings_in_the_kit_where_the_build_has_it(self):
        r, files = run(["VESK_FUNC(func_80028400) {}\n"])
        self.assertEqual(r.returncode, 0, r.stderr)
        h = files["all_translated_functions.h"]
        self.assertIn('#include "vesk/game_code.h"', h)
        self.assertIn('#if __has_include("game_kit.h")\n#include "game_kit.h"\n#endif', h)

    def test_last_function_runs_to_the_section_end(self):
        r, files = run(["VESK_FUNC(ovl3_func_801FD150) {}\n"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("{ovl3_func_801FD150, 0x0, 0x1098},", files["section_table.cpp"])

    def test_comments_and_strings_are_not_references(self):
        r, files = run(['// calls func_80028500\nconst char* n = "func_80028600";\nVESK_FUNC(func_80028400) {}\n'])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("func_80028500", files["missing_functions.cpp"])
        self.assertNotIn("func_80028600", files["missing_functions.cpp"])

    def test_errors(self):
        cases = {
            "lies outside section 0": "VESK_FUNC(func_80100000) {}\n",
            "defined twice": "VESK_FUNC(func_80028400) {}\nVESK_FUNC(func_80028400) {}\n",
            "does not exist": "VESK_FUNC(ovl47_func_801FD150) {}\n",
            "lies outside": "VESK_FUNC(func_80028400) { ovl0_func_80000000(rdram, ctx); }\n",
        }
        for what, src in cases.items():
            r, _ = run([src])
            self.assertNotEqual(r.returncode, 0, what)
            self.assertIn(what, r.stderr)


if __name__ == "__main__":
    unittest.main()
