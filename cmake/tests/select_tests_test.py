#!/usr/bin/env python3
"""One case by name: `scripts/test -R Suite.Case` (cmake/select_tests.py)
runs a case of the tests that share a process, in the one of them that holds
it, and fails for a name that selects nothing; a -R that selects CTest tests
runs the cases it matches inside the shared tests too; a GTEST_FILTER that
selects no case of any shared test fails, through scripts/test and through
CTest itself; on a small CTest project of run_gtest's fixture program, whose
tests CMake registers as the build does, and on the build's own tests.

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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import run_gtest  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SELECT = os.path.join(HERE, "..", "select_tests.py")
VESK_CMAKE = os.path.join(HERE, "..", "Vesk.cmake")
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


def ctest(folder, *args, env=None):
    done = subprocess.run([CTEST, "--test-dir", folder, *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=240, env=dict(os.environ, **(env or {})), check=False)
    return done.returncode, done.stdout


def started(output):
    """The cases whose start gtest printed, in CTest's verbose output."""
    return sorted(re.findall(r"^\d+: \[ RUN      \] (\S+)$", output, re.M))


class OnAProject(unittest.TestCase):
    """Two tests deal the cases of one filter between them, as a program's
    cases1 and cases2 do, beside a test of its own and a shared test of
    another filter; registered by the build's own CMake functions, with the
    manifest each of them checks GTEST_FILTER against."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        source, build = os.path.join(cls.scratch.name, "source"), os.path.join(cls.scratch.name, "build")
        os.makedirs(source)
        with open(os.path.join(source, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(textwrap.dedent("""\
                cmake_minimum_required(VERSION 3.20)
                project(select NONE)
                enable_testing()
                include([==[%s]==])
                foreach(k 1 2)
                  vesk_shared_process_test(NAME fixture.cases${k} RUNNER_ARGS --shard ${k}/2
                    COMMAND [==[%s]==] "--gtest_filter=Fixture.Passes*:Fixture.Fails:Skips.*")
                endforeach()
                vesk_shared_process_test(NAME fixture.echo COMMAND [==[%s]==] "--gtest_filter=Echo.Other")
                add_test(NAME Own.Test COMMAND [==[%s]==] --gtest_filter=Fixture.Passes1)
                vesk_shared_process_manifest()
                """) % (VESK_CMAKE, FIXTURE, FIXTURE, FIXTURE))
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
            # One that selects tests and matches cases inside shared tests
            # runs those cases too, in the tests that hold them.
            ("Own.Test|Fixture.Passes2", 0, {"Own.Test": "Passed", "fixture.cases1": "Passed"},
             ["Fixture.Passes1", "Fixture.Passes2"]),
            ("Own.Test|Echo", 0, {"Own.Test": "Passed", "fixture.echo": "Passed"}, ["Echo.Other", "Fixture.Passes1"]),
            ("Own.Test|Fixture.Fails", 8, {"Own.Test": "Passed", "fixture.cases2": "Failed"},
             ["Fixture.Fails", "Fixture.Passes1"]),
            # A shared test it selects runs whole; the cases it matches in
            # another run there.
            ("fixture.cases1|Fixture.Passes3", 0, {"fixture.cases1": "Passed", "fixture.cases2": "Passed"},
             ["Fixture.Passes2", "Fixture.Passes3", "Fixture.Passes4", "Fixture.Passes5", "Skips.Skips"]),
            ("fixture.cases1|Fixture.Passes2", 0, {"fixture.cases1": "Passed"},
             ["Fixture.Passes2", "Fixture.Passes4", "Fixture.Passes5", "Skips.Skips"]),
        ]
        for regex, status, tests, ran in rows:
            with self.subTest(regex):
                code, output = selected(self.build, "-V", "-R", regex)
                self.assertEqual(code, status, output)
                self.assertEqual(outcomes(output), tests, output)
                self.assertEqual(started(output), ran, output)

    def test_cases_a_selection_of_tests_matches_too_are_named_before_they_run(self):
        code, output = selected(self.build, "-R", "Own.Test|Fixture.P.*[25]")
        self.assertEqual(code, 0, output)
        lines = output.splitlines()
        told = "select_tests: -R Own.Test|Fixture.P.*[25] selects 1 CTest test, and matches 2 cases inside " \
               "fixture.cases1, which runs many cases in one process: they run next, with GTEST_FILTER naming them"
        self.assertIn(told, lines)
        self.assertLess(lines.index(told), min(i for i, line in enumerate(lines) if "Test #" in line), output)
        self.assertEqual(lines[-1], "select_tests: the 1 CTest test -R selects: passed; the 2 cases inside "
                                    "fixture.cases1: passed", output)
        # The caller's GTEST_FILTER narrows what -R matches.
        code, output = selected(self.build, "-V", "-R", "Own.Test|Fixture.P.*[25]",
                                env={"GTEST_FILTER": "Fixture.Passes5"})
        self.assertEqual(code, 0, output)
        self.assertIn("matches 1 case inside fixture.cases1", output)
        self.assertEqual(started(output), ["Fixture.Passes1", "Fixture.Passes5"], output)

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
        both = {"fixture.cases1": "Passed", "fixture.cases2": "Passed", "fixture.echo": "Skipped"}
        rows = [("Fixture.Passes2:Fixture.Passes3", both, ["Fixture.Passes2", "Fixture.Passes3"]),
                ("-Fixture.Fails", dict(both, **{"fixture.echo": "Passed"}),
                 ["Echo.Other", "Fixture.Passes1", "Fixture.Passes2", "Fixture.Passes3", "Fixture.Passes4",
                  "Fixture.Passes5", "Skips.Skips"]),
                ("*-Fixture.Fails:*Passes?", {"fixture.cases1": "Passed", "fixture.cases2": "Skipped",
                                               "fixture.echo": "Passed"}, ["Echo.Other", "Skips.Skips"]),
                ("Sk?ps.*", {"fixture.cases1": "Passed", "fixture.cases2": "Skipped", "fixture.echo": "Skipped"},
                 ["Skips.Skips"])]
        for variable, tests, ran in rows:
            with self.subTest(variable):
                code, output = ctest(self.build, "-V", "-L", "shared_process", env={"GTEST_FILTER": variable})
                self.assertEqual(code, 0, output)
                self.assertEqual(outcomes(output), tests, output)
                self.assertEqual(started(output), ran, output)

    # The routes a developer takes with a GTEST_FILTER: (route, its
    # arguments, whether through scripts/test's selection or CTest itself).
    ROUTES = [
        ("ctest -L shared_process", ["-L", "shared_process", "-j2"], False),
        ("ctest -L shared_process --no-tests=error", ["-L", "shared_process", "--no-tests=error"], False),
        ("ctest -R a program's shared tests", ["-R", "fixture.cases", "--no-tests=error"], False),
        ("ctest -L shared_process -R a program's shared tests", ["-L", "shared_process", "-R", "fixture.cases"],
         False),
        ("ctest -R a shared test", ["-R", "fixture.echo"], False),
        ("scripts/test", [], True),
        ("scripts/test -R a CTest test", ["-R", "Own.Test"], True),
        ("scripts/test -R cases", ["-R", "Echo|Fixture.Passes"], True),
        ("scripts/test -R a program's shared tests", ["-R", "fixture.cases"], True),
        ("scripts/test -R a shared test", ["-R", "fixture.cases1"], True),
    ]

    def route(self, args, through_script, variable):
        env = {"GTEST_FILTER": variable}
        if through_script:
            return selected(self.build, "-V", *args, env=env)
        return ctest(self.build, "-V", "--output-on-failure", *args, env=env)

    def test_a_gtest_filter_that_selects_no_case_of_any_shared_test_fails_on_every_route(self):
        # The rule, as a developer meets it: a GTEST_FILTER that selects no
        # case of any shared test (a name mistyped) fails on every route,
        # saying so and naming the closest case, and runs no case: each
        # shared test a CTest run reaches fails, by the runner's own status,
        # whichever of them the run selects.
        for variable in ("Echo.Othr", "Fixture.Pases1:Echo.Othr", "Fixture.Passes33"):
            close = "Fixture.Passes3" if variable == "Fixture.Passes33" else "Echo.Other"
            for route, args, through_script in self.ROUTES:
                with self.subTest(route=route, GTEST_FILTER=variable):
                    code, output = self.route(args, through_script, variable)
                    self.assertNotEqual(code, 0, output)
                    self.assertIn("GTEST_FILTER=%s selects none of the 8 cases of the 3 tests that run many cases in "
                                  "one process (ctest -L shared_process)" % variable, output)
                    self.assertIn(close, output.split("the closest case names: ", 1)[1].splitlines()[0], output)
                    self.assertEqual(started(output), [], output)
                    ran = outcomes(output)
                    if through_script:
                        self.assertEqual(ran, {}, "CTest started")
                    else:
                        self.assertTrue(ran, output)
                        self.assertEqual(set(ran.values()), {"Failed"}, output)

    def test_a_gtest_filter_of_cases_other_tests_hold_runs_them_where_the_run_holds_them(self):
        # A filter that selects cases of some shared tests only: those run
        # them, the others skip. Through scripts/test a run that holds none
        # of the tests with those cases fails before CTest starts, naming the
        # tests that hold them. CTest itself does not tell a test what else
        # it runs: there the others skip, and nothing fails.
        # (route, GTEST_FILTER, exit status, CTest's outcomes (None: it did
        # not start), the cases that ran, the tests named as holding them)
        passes = ({"fixture.cases1": "Skipped", "fixture.cases2": "Passed"}, ["Fixture.Passes3"])
        skip = {"fixture.cases1": "Skipped", "fixture.cases2": "Skipped"}
        rows = [
            ("ctest -L shared_process", "Echo.Other", 0, dict(skip, **{"fixture.echo": "Passed"}), ["Echo.Other"]),
            ("ctest -L shared_process", "Fixture.Passes3", 0, dict(passes[0], **{"fixture.echo": "Skipped"}),
             passes[1]),
            ("ctest -R a program's shared tests", "Fixture.Passes3", 0, *passes),
            ("ctest -R a program's shared tests", "Echo.Other", 0, skip, []),
            ("ctest -L shared_process -R a program's shared tests", "Fixture.Passes3", 0, *passes),
            ("ctest -L shared_process -R a program's shared tests", "Echo.Other", 0, skip, []),
            ("ctest -R a shared test", "Echo.Other", 0, {"fixture.echo": "Passed"}, ["Echo.Other"]),
            ("ctest -R a shared test", "Fixture.Passes3", 0, {"fixture.echo": "Skipped"}, []),
            ("scripts/test", "Echo.Other", 0, dict(skip, **{"fixture.echo": "Passed", "Own.Test": "Passed"}),
             ["Echo.Other", "Fixture.Passes1"]),
            ("scripts/test -R a CTest test", "Echo.Other", 1, None, [], "fixture.echo"),
            ("scripts/test -R a CTest test", "Fixture.Passes3", 1, None, [], "fixture.cases2"),
            ("scripts/test -R cases", "Echo.Other", 0, {"fixture.echo": "Passed"}, ["Echo.Other"]),
            ("scripts/test -R cases", "Fixture.Passes3", 0, *passes),
            ("scripts/test -R a program's shared tests", "Fixture.Passes3", 0, *passes),
            ("scripts/test -R a program's shared tests", "Echo.Other", 1, None, [], "fixture.echo"),
            ("scripts/test -R a shared test", "Fixture.Passes2", 0, {"fixture.cases1": "Passed"}, ["Fixture.Passes2"]),
            ("scripts/test -R a shared test", "Fixture.Passes3", 1, None, [], "fixture.cases2"),
        ]
        routes = {route: (args, through_script) for route, args, through_script in self.ROUTES}
        for route, variable, status, tests, ran, *holding in rows:
            with self.subTest(route=route, GTEST_FILTER=variable):
                code, output = self.route(*routes[route], variable)
                self.assertEqual(code, status, output)
                self.assertEqual(started(output), ran, output)
                if tests is None:
                    self.assertEqual(outcomes(output), {}, "CTest started")
                    self.assertIn("GTEST_FILTER=%s " % variable, output)
                    self.assertIn("; it selects cases of %s, which the run leaves out" % holding[0], output)
                else:
                    self.assertEqual(outcomes(output), tests, output)
                    self.assertNotIn("the closest case names", output)

    def test_a_rerun_of_the_failed_tests_runs_the_case_once_its_name_is_corrected(self):
        # The run CTest suggests after a mistyped name failed it: each shared
        # test failed, so each runs again, and the one holding the case runs it.
        code, output = ctest(self.build, "-L", "shared_process", "--output-on-failure",
                             env={"GTEST_FILTER": "Fixture.Pases3"})
        self.assertNotEqual(code, 0, output)
        code, output = ctest(self.build, "-V", "--rerun-failed", "--output-on-failure",
                             env={"GTEST_FILTER": "Fixture.Passes3"})
        self.assertEqual(code, 0, output)
        self.assertEqual(outcomes(output), {"fixture.cases1": "Skipped", "fixture.cases2": "Passed",
                                            "fixture.echo": "Skipped"}, output)
        self.assertEqual(started(output), ["Fixture.Passes3"], output)


class OnTheBuild(unittest.TestCase):
    def shared_and_first_case(self, folder):
        """The build's tests through the runner (those labelled shared_process
        that skip at status 77), and the first case the first of them lists."""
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
        command = [arg for arg in shared[0]["command"]]
        program = command[command.index("--") + 1:]
        cases = subprocess.run(program + ["--gtest_list_tests"], stdout=subprocess.PIPE, text=True, timeout=120,
                               check=True).stdout.splitlines()
        suite = next(line for line in cases if not line.startswith(" ") and line.endswith("."))
        return shared, suite + cases[cases.index(suite) + 1].split()[0]

    def test_every_test_that_shares_a_process_is_found_and_a_case_of_it_selected(self):
        with tempfile.TemporaryDirectory() as folder:
            taking_in(BUILD, folder)
            shared, case = self.shared_and_first_case(folder)
            name = "^%s$" % case.replace(".", "\\.")
            code, output = selected(folder, "-N", "-R", name)
            self.assertEqual(code, 0, output)
            self.assertIn("selects no CTest test; the 1 case it selects runs in %s" % shared[0]["name"], output)
            self.assertIn("Test #", output)
            # The manifest each of them checks GTEST_FILTER against lists
            # each of them, as CTest runs it.
            manifest = run_gtest.read_manifest(os.path.join(BUILD, "shared_process_tests.txt"))
            self.assertEqual(sorted(manifest), sorted(
                (test["name"], test["command"], {p["name"]: p["value"] for p in test["properties"]}.get(
                    "WORKING_DIRECTORY")) for test in shared))

    def test_a_mistyped_gtest_filter_fails_the_shared_tests(self):
        # The README's routes, a letter of a case's name wrong: each shared
        # test the run selects fails, naming the case meant; also where the
        # run selects only the tests of the program that holds it.
        with tempfile.TemporaryDirectory() as folder:
            taking_in(BUILD, folder)
            shared, case = self.shared_and_first_case(folder)
            mistyped = case[:-1] + ("x" if case[-1] != "x" else "y")
            program = shared[0]["name"].rsplit(".", 1)[0]
            for args in (["-L", "shared_process"], ["-R", "^%s\\." % program],
                         ["-L", "shared_process", "-R", "^%s\\." % program]):
                with self.subTest(args=args):
                    code, output = ctest(folder, *args, "--no-tests=error", "-j2", "--output-on-failure",
                                         env={"GTEST_FILTER": mistyped})
                    self.assertNotEqual(code, 0, output)
                    ran = outcomes(output)
                    self.assertTrue(ran, output)
                    self.assertEqual(set(ran.values()), {"Failed"}, output)
                    self.assertIn("GTEST_FILTER=%s selects none of the" % mistyped, output)
                    self.assertIn(case, output.split("the closest case names: ", 1)[1].splitlines()[0], output)


if __name__ == "__main__":
    # The caller's gtest settings are not these tests'.
    for variable in [name for name in os.environ if name.startswith("GTEST_")]:
        del os.environ[variable]
    CMAKE, CTEST, BUILD, FIXTURE = sys.argv[1:5]
    FIXTURE = os.path.abspath(FIXTURE)
    del sys.argv[1:5]
    unittest.main()
