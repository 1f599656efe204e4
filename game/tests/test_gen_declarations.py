#!/usr/bin/env python3
"""The per-file declaration headers: what each declares and when it is rewritten."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "tools", "gen_declarations.py")
DECL_RE = re.compile(r'extern "C" void (\w+)\(uint8_t\* rdram, CpuContext\* ctx\);')


class Tree:
    def __init__(self, d):
        self.d = d
        self.pairs = []

    def write(self, rel, text):
        p = os.path.join(self.d, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w") as f:
            f.write(text)
        return p

    def source(self, rel, text):
        p = self.write(rel, text)
        h = os.path.join(self.d, "out", "fdecl_%s.h" % re.sub(r"\W", "_", rel))
        self.pairs.append((p, h))
        return h

    def run(self):
        listing = self.write("out/files.txt", "".join("%s\t%s\n" % pair for pair in self.pairs))
        r = subprocess.run([sys.executable, GEN, "--list", listing, "--include-dir", os.path.join(self.d, "inc")],
                           capture_output=True, text=True)
        assert r.returncode == 0, r.stderr
        return r

    @staticmethod
    def declared(header):
        with open(header) as f:
            return set(DECL_RE.findall(f.read()))


class GenDeclarations(unittest.TestCase):
    def test_a_source_declares_what_it_and_its_project_headers_name(self):
        with tempfile.TemporaryDirectory() as d:
            t = Tree(d)
            t.write("inc/kit.h", '#pragma once\n#include "deeper.h"\ninline void k() { func_80028420; }\n')
            t.write("inc/deeper.h", '#include <vector>\n#include "kit.h"\nusing F = decltype(ovl1_func_8012E500);\n')
            t.write("src/local.h", "// names func_80028999 only in a comment\nvoid l() { ovl2_func_80100000; }\n")
            a = t.source("src/a.cpp", '#include "kit.h"\n#include "local.h"\nVESK_FUNC(func_80028400) {}\n')
            b = t.source("src/b.cpp", 'VESK_FUNC(ovl3_func_801FD150) { const char* s = "func_80028500"; }\n')
            t.run()
            self.assertEqual(Tree.declared(a),
                             {"func_80028400", "func_80028420", "ovl1_func_8012E500", "ovl2_func_80100000"})
            self.assertEqual(Tree.declared(b), {"ovl3_func_801FD150"})
            with open(a) as f:
                text = f.read()
            self.assertIn('#include "vesk/game_code.h"', text)
            self.assertIn("using namespace vesk::gc;", text)

    def test_a_new_name_rewrites_only_the_header_of_the_file_that_names_it(self):
        with tempfile.TemporaryDirectory() as d:
            t = Tree(d)
            a = t.source("src/a.cpp", "VESK_FUNC(func_80028400) {}\n")
            b = t.source("src/b.cpp", "VESK_FUNC(func_80028410) {}\n")
            t.run()
            os.utime(a, (1000, 1000))
            os.utime(b, (1000, 1000))
            t.write("src/b.cpp", "VESK_FUNC(func_80028410) { func_80028430(rdram, ctx); }\n")
            t.run()
            self.assertEqual(os.stat(a).st_mtime, 1000)
            self.assertNotEqual(os.stat(b).st_mtime, 1000)
            self.assertEqual(Tree.declared(b), {"func_80028410", "func_80028430"})


if __name__ == "__main__":
    unittest.main()
