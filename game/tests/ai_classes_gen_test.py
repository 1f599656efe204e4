#!/usr/bin/env python3
"""Checks the unit AI's class-boilerplate generator and that its output is current."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "tools", "gen_ai_classes.py")

CLASS_HEADER = ("class_id,class,descriptor,factory,size,ctor,base_ctor,vtables,defaults,dtors,base_dtor,"
                "accessor,forwarders\n")
TRIVIAL_HEADER = "address,kind,value,what\n"


def run(classes, trivial, check=False, out_text=None):
    with tempfile.TemporaryDirectory() as d:
        c, t, o = (os.path.join(d, n) for n in ("c.csv", "t.csv", "out.cpp"))
        with open(c, "w") as f:
            f.write(classes)
        with open(t, "w") as f:
            f.write(trivial)
        if out_text is not None:
            with open(o, "w") as f:
                f.write(out_text)
        args = [sys.executable, GEN, "--classes", c, "--trivial", t, "--out", o] + (["--check"] if check else [])
        r = subprocess.run(args, capture_output=True, text=True)
        text = None
        if os.path.exists(o):
            with open(o) as f:
                text = f.read()
        return r.returncode, r.stderr, text


class Generator(unittest.TestCase):
    def test_committed_output_is_current(self):
        r = subprocess.run([sys.executable, GEN, "--check"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_every_copy_is_a_function_of_its_own(self):
        rc, err, text = run(CLASS_HEADER +
                            "14,Hunt,801BE400,80140000,F4,80140020,8014A970,80117000,+60=2,80140040 80140060,"
                            "8014A928,80140080,801400A0>8014A7AC\n",
                            TRIVIAL_HEADER + "80140100,return,-1,x\n80140108,field,34,y\n80140110,empty,,z\n")
        self.assertEqual(rc, 0, err)
        self.assertIn("VESK_FUNC(ovl1_func_80140040)", text)
        self.assertIn("VESK_FUNC(ovl1_func_80140060)", text)
        self.assertEqual(text.count("call(rdram, ctx, ovl1_func_8014A928, {self, flags});"), 2)
        self.assertIn("call_u32(rdram, ctx, func_8003C2A0, {0xF4u})", text)
        self.assertIn("st_u32(rdram, self + 0x60, 0x2u);", text)
        self.assertIn("ret_u32(ctx, 0x801BE400u);", text)
        self.assertIn("ovl1_func_8014A7AC(rdram, ctx);", text)
        self.assertIn("ret_s32(ctx, -1);", text)
        self.assertIn("ld_u32(rdram, reg_u32(ctx, a0) + 0x34)", text)

    def test_an_inline_factory_does_the_constructor_steps_itself(self):
        rc, err, text = run(CLASS_HEADER + "1032,Idle,801BED20,80158338/inline,F4,80158994,80155280,80117AEC,+C=6,,,,\n",
                            TRIVIAL_HEADER)
        self.assertEqual(rc, 0, err)
        factory = text[text.index("VESK_FUNC(ovl1_func_80158338)"):]
        factory = factory[:factory.index("\n}\n")]
        self.assertIn("call_u32(rdram, ctx, func_8003C2A0, {0xF4u})", factory)
        self.assertIn("call(rdram, ctx, ovl1_func_80155280, {self});", factory)
        self.assertIn("st_u32(rdram, self + RegistryObject::vtable, 0x80117AECu);", factory)
        self.assertIn("st_u32(rdram, self + 0xC, 0x6u);", factory)
        self.assertNotIn("ovl1_func_80158994", factory)
        self.assertIn("VESK_FUNC(ovl1_func_80158994)", text)

    def test_bad_tables_fail_clearly_and_write_nothing(self):
        good_class = "3,A,801BE3A0,80140A48,14,80140A08,8013A25C,80113BA0,,801409E4,8013A17C,80140A3C,\n"
        cases = [
            (CLASS_HEADER + good_class + good_class.replace("3,A", "4,B"), TRIVIAL_HEADER, "already defined"),
            (CLASS_HEADER + good_class + "3,B,,,,,,,,,,,\n", TRIVIAL_HEADER, "class id 3"),
            ("class_id,class\n", TRIVIAL_HEADER, "header must be"),
            (CLASS_HEADER + good_class.replace("80140A48", "8014A48"), TRIVIAL_HEADER, "8-digit hex"),
            (CLASS_HEADER + good_class.replace("80140A48", "80140A4A"), TRIVIAL_HEADER, "word-aligned"),
            (CLASS_HEADER + "1,A,,,,80140A08,8013A25C,80113BA0,+2=1,,,,\n", TRIVIAL_HEADER, "default offset"),
            (CLASS_HEADER + "1,A,,80140A48,14,,,,,,,,\n", TRIVIAL_HEADER, "needs ctor"),
            (CLASS_HEADER, TRIVIAL_HEADER + "80140100,jump,,x\n", "kind 'jump'"),
            (CLASS_HEADER, TRIVIAL_HEADER + "80140100,return,,x\n", "needs a value"),
            (CLASS_HEADER, TRIVIAL_HEADER + "80140100,empty\n", "cells"),
        ]
        for classes, trivial, message in cases:
            rc, err, text = run(classes, trivial)
            self.assertEqual(rc, 2, message)
            self.assertIn(message, err)
            self.assertIsNone(text, message)

    def test_check_reports_a_stale_file(self):
        rc, err, _ = run(CLASS_HEADER, TRIVIAL_HEADER + "80140110,empty,,z\n", check=True, out_text="old\n")
        self.assertEqual(rc, 1)
        self.assertIn("not up to date", err)


if __name__ == "__main__":
    unittest.main()
