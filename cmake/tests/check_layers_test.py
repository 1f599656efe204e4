#!/usr/bin/env python3
"""The layering check on a tiny tree of three libraries."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_layers.py")


def target(src_dir, sources=(), inc=(), links=(), iface_links=()):
    return {"SOURCE_DIR": src_dir, "SOURCES": list(sources), "INCLUDE_DIRECTORIES": list(inc),
            "INTERFACE_INCLUDE_DIRECTORIES": list(inc), "LINK_LIBRARIES": list(links),
            "INTERFACE_LINK_LIBRARIES": list(iface_links)}


class CheckLayers(unittest.TestCase):
    def run_check(self, links_of_os, os_iface=(), core_links=()):
        with tempfile.TemporaryDirectory() as d:
            files = {
                "core/include/m/model.h": "#pragma once\n",
                "os/include/o/os.h": '#include "m/model.h"\n',
                "os/src/os.cpp": '#include "o/os.h"\n#include "r/runtime.h"\n',
                "rt/include/r/runtime.h": '#include "o/os.h"\n',
                "rt/src/rt.cpp": '#include "r/runtime.h"\n',
            }
            for rel, text in files.items():
                p = os.path.join(d, rel)
                os.makedirs(os.path.dirname(p), exist_ok=True)
                with open(p, "w") as f:
                    f.write(text)
            j = lambda *p: os.path.join(d, *p)
            listing = {"project": d, "binary": j("build"), "targets": {
                "core": target(j("core"), inc=[j("core/include")], links=core_links, iface_links=core_links),
                "os": target(j("os"), ["src/os.cpp"], [j("os/include")], links_of_os, list(links_of_os) + list(os_iface)),
                "rt": target(j("rt"), ["src/rt.cpp"], [j("rt/include")], ["os", "core"], ["os", "core"]),
            }}
            with open(j("layers.json"), "w") as f:
                json.dump(listing, f)
            return subprocess.run([sys.executable, CHECK, j("layers.json")], capture_output=True, text=True)

    def test_an_include_of_a_library_above_is_reported(self):
        r = self.run_check(["core"])
        self.assertEqual(r.returncode, 1)
        self.assertIn("os: os/src/os.cpp includes r/runtime.h of rt", r.stdout)

    def test_a_link_only_edge_gives_no_headers_and_makes_no_cycle(self):
        r = self.run_check(["core"], os_iface=["$<LINK_ONLY:rt>"])
        self.assertIn("includes r/runtime.h of rt", r.stdout)
        self.assertNotIn("cycle", r.stdout)

    def test_a_dependency_cycle_is_reported(self):
        r = self.run_check(["core", "rt"])
        self.assertEqual(r.returncode, 1)
        self.assertIn("dependency cycle: os -> rt -> os", r.stdout)
        self.assertNotIn("includes", r.stdout)

    def test_headers_of_dependencies_pass(self):
        r = self.run_check(["core"])
        # only the upward include is wrong; os's include of core's model is fine
        self.assertNotIn("m/model.h", r.stdout)


if __name__ == "__main__":
    unittest.main()
