#!/usr/bin/env python3
"""One case by name: `scripts/test -R Suite.Case` (cmake/select_tests.py)
runs a case of the tests that share a process, in the one of them that holds
it, and fails for a name that selects nothing; on a small CTest project of
run_gtest's fixture program, and on the build's own tests.

  select_tests_test.py CMAKE CTEST BUILD_FOLDER FIXTURE_PROGRAM [unittest's arguments]

The build's tests are listed from a folder of their own that takes them in:
CTest writes a new Testing/Temporary/LastTest.log in the folder it lists,
which in the build's would take the place of the log of the run this test
is part of.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SELECT = os.path.join(HERE, "..", "select_tests.py")
RUNNER = os.path.join(HERE, "..", "run_gtest.py")
CMAKE = CTEST = BUILD = FIXTURE = None


def taking_in(build, folder):
    """A CTest folder that takes in the build's tests."""
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
        f.write('subdirs("%s")\n' % os.path.abspath(build).replace('"', '\\"'))
    return folder


def selected(folder, *args, env=None):
    done = subprocess.run([sys.executable, SELECT, folder, *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, env=dict(os.environ, CTEST=CTEST, **(env or {})), timeout=240, check=False)
    return done.returncode, done.stdout


def outcomes(output):
    """CTest's outcome of each test it ran, by name."""
    return {m.group(1): m.group(2).strip("*") for m in
            re.finditer(r"^\s*\d+/\d+ Test +#\d+: (\S+) \.+\s*(\S+)", output, re.M)}


class OnAProject(unittest.TestCase):
    """Two tests deal the cases of one filter between them, as a program's
    cases1 and cases2 do, beside a test of its own."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        source, build = os.path.join(cls.scratch.name, "source"), os.path.join(cls.scratch.name, "build")
        os.makedirs(source)
        runner = "%s;%s" % (sys.executable, RUNNER)
        with open(os.path.join(source, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(textwrap.dedent("""\
                cmake_minimum_required(VERSION 3.20)
                project(select NONE)
                enable_testing()
                foreach(k 1 2)
                  add_test(NAME fixture.cases${k} COMMAND %s --shard ${k}/2 --
                           %s "--gtest_filter=Fixture.Passes*:Fixture.Fails:Skips.*")
                  set_tests_properties(fixture.cases${k} PROPERTIES LABELS shared_process SKIP_RETURN_CODE 77)
                endforeach()
                add_test(NAME Own.Test COMMAND %s --gtest_filter=Fixture.Passes1)
                """) % (runner, FIXTURE, FIXTURE))
        subprocess.run([CMAKE, "-S", source, "-B", build], stdout=subprocess.DEVNULL, check=True, timeout=120)
        cls.build = build

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_a_case_name_runs_that_case_in_the_test_that_holds_it(self):
        # (regex, exit status, CTest's outcomes, the cases that ran)
        rows = [
            # Dealt in turn, in the program's order: Skips.Skips, Passes2,
            # Passes4 and Passes5 to cases1; Passes1, Passes3 and Fails to
            # cases2.
            ("Fixture.Passes3", 0, {"fixture.cases1": "Skipped", "fixture.cases2": "Passed"}, ["Fixture.Passes3"]),
            ("Fixture.Passes[24]", 0, {"fixture.cases1": "Passed", "fixture.cases2": "Skipped"},
             ["Fixture.Passes2", "Fixture.Passes4"]),
            ("^Fixture.Passes[35]$|Skips", 0, {"fixture.cases1": "Passed", "fixture.cases2": "Passed"},
             ["Fixture.Passes3", "Fixture.Passes5", "Skips.Skips"]),
            # A case that fails fails the run.
            ("Fixture.Fails", 8, {"fixture.cases1": "Skipped", "fixture.cases2": "Failed"}, ["Fixture.Fails"]),
            # A name that selects a test runs that test, as CTest does.
            ("Own.Test", 0, {"Own.Test": "Passed"}, ["Fixture.Passes1"]),
        ]
        for regex, status, tests, ran in rows:
            with self.subTest(regex):
                code, output = selected(self.build, "-V", "-R", regex)
                self.assertEqual(code, status, output)
                self.assertEqual(outcomes(output), tests, output)
                started = re.findall(r"^\d+: \[ RUN      \] (\S+)$", output, re.M)
                self.assertEqual(sorted(started), ran, output)

    def test_a_name_that_selects_nothing_fails_saying_how_to_find_one(self):
        for regex in ("Fixture.NoSuchCase", "fixture.cases3"):
            with self.subTest(regex):
                code, output = selected(self.build, "-R", regex)
                self.assertEqual(code, 1, output)
                self.assertIn("selects no CTest test, nor any case of the tests that run many cases in one process",
                              output)
                self.assertIn("--gtest_list_tests", output)
                self.assertNotIn("[ RUN ", output)

    def test_a_selection_that_runs_nothing_fails(self):
        code, output = selected(self.build, "-L", "no_such_label")
        self.assertNotEqual(code, 0, output)
        self.assertIn("No tests were found", output)

    def test_gtest_filter_narrows_each_shared_test(self):
        # The runner's own filter (and shard) first, then the variable's.
        both = {"fixture.cases1": "Passed", "fixture.cases2": "Passed"}
        rows = [("Fixture.Passes2:Fixture.Passes3", both, ["Fixture.Passes2", "Fixture.Passes3"]),
                ("-Fixture.Fails", both, ["Fixture.Passes1", "Fixture.Passes2", "Fixture.Passes3", "Fixture.Passes4",
                                          "Fixture.Passes5", "Skips.Skips"]),
                ("*-Fixture.Fails:*Passes?", {"fixture.cases1": "Passed", "fixture.cases2": "Skipped"},
                 ["Skips.Skips"]),
                ("Sk?ps.*", {"fixture.cases1": "Passed", "fixture.cases2": "Skipped"}, ["Skips.Skips"])]
        for variable, tests, ran in rows:
            with self.subTest(variable):
                done = subprocess.run([CTEST, "--test-dir", self.build, "-V", "-L", "shared_process"],
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240,
                                      env=dict(os.environ, GTEST_FILTER=variable), check=False)
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertEqual(outcomes(done.stdout), tests, done.stdout)
                started = re.findall(r"^\d+: \[ RUN      \] (\S+)$", done.stdout, re.M)
                self.assertEqual(sorted(started), ran, done.stdout)


class OnTheBuild(unittest.TestCase):
    def test_every_test_that_shares_a_process_is_found_and_a_case_of_it_selected(self):
        with tempfile.TemporaryDirectory() as folder:
            taking_in(BUILD, folder)
            listing = subprocess.run([CTEST, "--test-dir", folder, "--show-only=json-v1"], stdout=subprocess.PIPE,
                                     text=True, timeout=120, check=True)
            shared, unlabelled = [], []
            for test in json.loads(listing.stdout)["tests"]:
                properties = {p["name"]: p["value"] for p in test.get("properties", [])}
                if any(os.path.basename(arg) == "run_gtest.py" for arg in test.get("command", [])):
                    if "shared_process" in properties.get("LABELS", []) and properties.get("SKIP_RETURN_CODE") == 77:
                        shared.append(test)
                    else:
                        unlabelled.append(test["name"])
            self.assertEqual(unlabelled, [], "tests through the runner that are not labelled shared_process or "
                                             "do not skip at status 77")
            self.assertTrue(shared)
            # The case the first of them lists first, by its name alone.
            command = [arg for arg in shared[0]["command"]]
            program = command[command.index("--") + 1:]
            cases = subprocess.run(program + ["--gtest_list_tests"], stdout=subprocess.PIPE, text=True, timeout=120,
                                   check=True).stdout.splitlines()
            suite = next(line for line in cases if not line.startswith(" ") and line.endswith("."))
            case = cases[cases.index(suite) + 1].split()[0]
            name = "^%s%s$" % (suite.replace(".", "\\."), case)
            code, output = selected(folder, "-N", "-R", name)
            self.assertEqual(code, 0, output)
            self.assertIn("selects no CTest test; the 1 case it selects runs in %s" % shared[0]["name"], output)
            self.assertIn("Test #", output)


if __name__ == "__main__":
    CMAKE, CTEST, BUILD, FIXTURE = sys.argv[1:5]
    FIXTURE = os.path.abspath(FIXTURE)
    del sys.argv[1:5]
    unittest.main()
