#!/usr/bin/env python3
"""run_gtest.py on a small test program whose cases crash, abort, hang, fail,
exit and leave a helper behind, close gtest's event stream, print what gtest
prints, fail, crash or end their process in one of gtest's repeats only, die
after their start line where their start event is lost, or are disabled, and
whose suites' set-up or tear-down never ends:
each is named as what it did, the others run and pass, nothing of it is left
running, the results file asked for holds them all, and all within seconds.

  run_gtest_test.py FIXTURE_PROGRAM [unittest's arguments]

Without more arguments every case runs side by side with the others, each in
a process of its own: they mostly wait, for hangs to be cut and processes to
go.
"""

import concurrent.futures
import ctypes
import itertools
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run_gtest.py")
FIXTURE = None


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie has ended.
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] != "Z"


def gone(pid):
    """Whether the process has gone, killing it first (it is one a case started)."""
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        return True
    deadline = time.monotonic() + 10
    while alive(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    return not alive(pid)


def reported_cases(path):
    """case: (status, result, failure texts) of a gtest results file, XML or
    JSON, and suite: (tests, failures, disabled) of its suites."""
    cases, suites = {}, {}
    if path.endswith(".xml"):
        root = ElementTree.parse(path).getroot()
        for suite in root.findall("testsuite"):
            suites[suite.get("name")] = tuple(int(suite.get(key)) for key in ("tests", "failures", "disabled"))
            for case in suite.findall("testcase"):
                cases[suite.get("name") + "." + case.get("name")] = (
                    case.get("status"), case.get("result"), [f.get("message") for f in case.findall("failure")])
        return cases, suites
    with open(path, encoding="utf-8") as f:
        for suite in json.load(f)["testsuites"]:
            suites[suite["name"]] = tuple(suite[key] for key in ("tests", "failures", "disabled"))
            for case in suite["testsuite"]:
                cases[suite["name"] + "." + case["name"]] = (
                    case["status"], case["result"], [f["failure"] for f in case.get("failures", [])])
    return cases, suites


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


class RunGtest(unittest.TestCase):
    def run_runner(self, pattern, *options, env=None, args=(), cwd=None, head=()):
        started = time.monotonic()
        done = subprocess.run([sys.executable, RUNNER, *options, "--", *head, FIXTURE, "--gtest_filter=" + pattern,
                               *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              env=dict(os.environ, **(env or {})), timeout=120, check=False, cwd=cwd)
        return done.returncode, done.stdout, time.monotonic() - started

    def summary(self, output):
        return [line for line in output.splitlines() if line.startswith("run_gtest:")]

    def test_cases_that_pass_pass(self):
        status, output, _ = self.run_runner("Fixture.Passes*")
        self.assertEqual(status, 0, output)
        self.assertIn("run_gtest: 5 cases: 5 passed, 0 skipped, 0 failed, 0 crashed, 0 hung, 0 not run", output)

    def test_every_way_of_ending_is_named_and_the_rest_run(self):
        with tempfile.TemporaryDirectory() as scratch:
            helper_file = os.path.join(scratch, "helper")
            status, output, seconds = self.run_runner("Fixture.*", "--case-seconds", "3",
                                                      env={"RUN_GTEST_FIXTURE_HELPER": helper_file})
            with open(helper_file) as f:
                helper = int(f.read())
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: 11 cases: 5 passed, 0 skipped, 1 failed, 4 crashed, 1 hung, 0 not run", summary)
        self.assertIn("run_gtest: CRASHED  Fixture.Segfaults (the process killed by SIGSEGV)", summary)
        self.assertIn("run_gtest: CRASHED  Fixture.Aborts (the process killed by SIGABRT)", summary)
        self.assertIn("run_gtest: CRASHED  Fixture.Exits (the process ended with status 3)", summary)
        self.assertIn("run_gtest: CRASHED  Fixture.CrashesLeavingAHelper (the process killed by SIGSEGV)", summary)
        self.assertIn("run_gtest: HUNG     Fixture.Hangs", summary)
        self.assertIn("run_gtest: FAILED   Fixture.Fails", summary)
        self.assertIn("run_gtest: processes the test program started outlived it (killed now)", summary)
        for case in range(1, 6):
            self.assertIn("[       OK ] Fixture.Passes%d" % case, output)
        # The program's own output up to the fault is kept.
        self.assertIn("about to fault", output)
        self.assertFalse(alive(helper), "the helper still runs")
        # Case patience 3 s and the helper's 5 s are the only waits.
        self.assertLess(seconds, 40, output)

    def test_the_first_case_of_each_process_has_the_start_allowance(self):
        status, output, _ = self.run_runner("SlowStart.*", "--case-seconds", "2", "--start-seconds", "5")
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: 2 cases: 1 passed, 0 skipped, 0 failed, 0 crashed, 1 hung, 0 not run", summary)
        self.assertIn("run_gtest: HUNG     SlowStart.AlsoTakesFourSeconds", summary)
        # Without it, each is its process's first case and hangs.
        status, output, _ = self.run_runner("SlowStart.*", "--case-seconds", "2")
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: 2 cases: 0 passed, 0 skipped, 0 failed, 0 crashed, 2 hung, 0 not run",
                      self.summary(output))

    def test_brief_shows_only_what_does_not_pass(self):
        status, output, _ = self.run_runner("Fixture.Passes*:Fixture.Fails:Fixture.Segfaults", "--brief")
        self.assertEqual(status, 1, output)
        shown = [line for line in output.splitlines() if not line.startswith("run_gtest:") and line]
        self.assertEqual(shown[:2], ["[ RUN      ] Fixture.Segfaults", "about to fault"], output)
        self.assertIn("[ CRASHED  ] Fixture.Segfaults (the process killed by SIGSEGV)", shown)
        self.assertIn("[ RUN      ] Fixture.Fails", shown)
        self.assertIn("a plain failure", shown)
        self.assertFalse(any("Passes" in line or line.startswith("[==") for line in shown), output)
        self.assertIn("run_gtest: 7 cases: 5 passed, 0 skipped, 1 failed, 1 crashed, 0 hung, 0 not run", output)

    def test_the_cases_after_a_crash_run_however_many_they_are(self):
        status, output, _ = self.run_runner("Cases/Many.*", "--brief")
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: 3000 cases: 2999 passed, 0 skipped, 0 failed, 1 crashed, 0 hung, 0 not run", output)
        self.assertGreater(output.count("run in a new process"), 2, "the filters held more than an argument can")

    def test_a_crash_after_the_last_case_fails_the_run(self):
        status, output, _ = self.run_runner("Fixture.Passes*", env={"RUN_GTEST_FIXTURE_EXIT_STATUS": "23"})
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: the process ended with status 23 outside any case, in the environment's tear-down, "
                      "after the last suite", self.summary(output))
        self.assertIn("5 passed", output)

    def test_cases_left_when_the_time_is_up_are_named_as_not_run(self):
        status, output, seconds = self.run_runner("Fixture.Passes*:Fixture.Hangs", "--seconds", "4")
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: HUNG     Fixture.Hangs", summary)
        self.assertIn("run_gtest: NOT RUN  Fixture.Passes4", summary)
        self.assertIn("run_gtest: NOT RUN  Fixture.Passes5", summary)
        self.assertLess(seconds, 30, output)

    def test_a_program_that_does_not_end_after_its_last_case_fails(self):
        status, output, seconds = self.run_runner("Fixture.Passes*", "--seconds", "4",
                                                  env={"RUN_GTEST_FIXTURE_HANG_AT_EXIT": "1"})
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: the process was killed outside any case, in the environment's tear-down, "
                      "after the last suite: the entry's time ran out", self.summary(output))
        self.assertLess(seconds, 30, output)

    def test_lines_a_case_prints_are_not_gtests(self):
        # A case that prints another case's start line passes, and its process
        # ends as it should: no crash, no new process.
        status, output, seconds = self.run_runner("Echo.PrintsAnotherCasesStart:Echo.Other")
        self.assertEqual(status, 0, output)
        self.assertIn("run_gtest: 2 cases: 2 passed, 0 skipped, 0 failed, 0 crashed, 0 hung, 0 not run", output)
        self.assertNotIn("run in a new process", output)
        self.assertLess(seconds, 30, output)
        # A case that prints its own pass and then fails has failed.
        status, output, _ = self.run_runner("Echo.*")
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: 3 cases: 2 passed, 0 skipped, 1 failed, 0 crashed, 0 hung, 0 not run", summary)
        self.assertIn("run_gtest: FAILED   Echo.PrintsItsOwnPassThenFails", summary)
        self.assertNotIn("run in a new process", output)

    def test_a_hang_outside_any_case_is_named_and_the_rest_run(self):
        status, output, seconds = self.run_runner("SetUpNeverEnds.*:TearDownNeverEnds.*:Fixture.Passes*",
                                                  "--case-seconds", "3")
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: 8 cases: 6 passed, 0 skipped, 0 failed, 0 crashed, 0 hung, 2 not run", summary)
        set_up = "in the set-up of suite SetUpNeverEnds, before its first case"
        self.assertIn("run_gtest: the process was killed outside any case, %s: no end after 3 s" % set_up, summary)
        for case in ("Case", "OtherCase"):
            self.assertIn("run_gtest: NOT RUN  SetUpNeverEnds.%s (the process stopped %s)" % (case, set_up), summary)
        self.assertIn("run_gtest: the process was killed outside any case, in the tear-down of suite TearDownNeverEnds, "
                      "after its last case: no end after 3 s", summary)
        self.assertIn("[       OK ] TearDownNeverEnds.Case", output)
        self.assertLess(seconds, 40, output)
        # The environment's tear-down, with the case patience only.
        status, output, seconds = self.run_runner("Fixture.Passes*", "--case-seconds", "3",
                                                  env={"RUN_GTEST_FIXTURE_HANG_AT_EXIT": "1"})
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: the process was killed outside any case, in the environment's tear-down, "
                      "after the last suite: no end after 3 s", self.summary(output))
        self.assertIn("5 passed", output)
        self.assertLess(seconds, 30, output)

    def test_a_suite_that_fails_outside_its_cases_fails_the_run(self):
        status, output, _ = self.run_runner("TearDownFails.*:Fixture.Passes1")
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: 2 cases: 2 passed, 0 skipped, 0 failed, 0 crashed, 0 hung, 0 not run", summary)
        self.assertIn("run_gtest: suite TearDownFails failed outside its cases (in its set-up or tear-down)", summary)
        self.assertEqual([line for line in summary if "outside" in line],
                         ["run_gtest: suite TearDownFails failed outside its cases (in its set-up or tear-down)"])

    def test_a_process_that_settles_no_case_is_not_started_again(self):
        status, output, seconds = self.run_runner("Fixture.Passes*", env={"RUN_GTEST_FIXTURE_EXIT_AT_SET_UP": "7"})
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: the process ended with status 7 outside any case, in the environment's set-up, "
                      "before the first suite", summary)
        self.assertIn("run_gtest: 5 cases: 0 passed, 0 skipped, 0 failed, 0 crashed, 0 hung, 5 not run", summary)
        self.assertNotIn("run in a new process", output)
        self.assertLess(seconds, 30, output)

    def test_disabled_cases_are_left_out_unless_asked_for(self):
        status, output, _ = self.run_runner("Disabled.*:DISABLED_Suite.*")
        self.assertEqual(status, 0, output)
        self.assertIn("run_gtest: 1 cases: 1 passed, 0 skipped, 0 failed, 0 crashed, 0 hung, 0 not run", output)
        status, output, _ = self.run_runner("Disabled.*:DISABLED_Suite.*", args=["--gtest_also_run_disabled_tests"])
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: 3 cases: 1 passed, 0 skipped, 2 failed, 0 crashed, 0 hung, 0 not run", summary)
        self.assertIn("run_gtest: FAILED   Disabled.DISABLED_Fails", summary)
        self.assertIn("run_gtest: FAILED   DISABLED_Suite.Fails", summary)

    def test_a_skipped_case_is_no_failure_whether_its_process_ends_well_or_not(self):
        status, output, _ = self.run_runner("Skips.*:Fixture.Passes1")
        self.assertEqual(status, 0, output)
        self.assertIn("run_gtest: 2 cases: 1 passed, 1 skipped, 0 failed, 0 crashed, 0 hung, 0 not run", output)
        # Its process crashes after it, before gtest writes its results file.
        status, output, _ = self.run_runner("Skips.*:Fixture.Segfaults")
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: 2 cases: 0 passed, 1 skipped, 0 failed, 1 crashed, 0 hung, 0 not run", output)

    def test_cases_in_any_order_are_named_as_what_they_did(self):
        status, output, _ = self.run_runner("Fixture.Passes*:Fixture.Fails:Fixture.Segfaults", "--brief",
                                            args=["--gtest_shuffle", "--gtest_random_seed=7"])
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: 7 cases: 5 passed, 0 skipped, 1 failed, 1 crashed, 0 hung, 0 not run", summary)
        self.assertIn("run_gtest: CRASHED  Fixture.Segfaults (the process killed by SIGSEGV)", summary)
        self.assertIn("run_gtest: FAILED   Fixture.Fails", summary)

    def test_a_case_that_failed_in_any_repeat_has_failed(self):
        # gtest's results file holds its last iteration, in which the case
        # passed. (how the repeats are asked for, filter, options, summary)
        once = "Repeats.FailsOnItsFirstRunOnly:Repeats.Passes"
        counts = "2 cases: 1 passed, 0 skipped, 1 failed, 0 crashed, 0 hung, 0 not run"
        rows = [({"GTEST_REPEAT": "2"}, (), once, (), counts),
                ({"GTEST_REPEAT": "2"}, (), once, ("--brief",), counts),
                ({}, ("--gtest_repeat=2", "--gtest_shuffle"), once, ("--brief",), counts),
                # A case that passed and then crashed counts as crashed only.
                ({"GTEST_REPEAT": "2"}, (), "Repeats.*", (),
                 "3 cases: 1 passed, 0 skipped, 1 failed, 1 crashed, 0 hung, 0 not run")]
        for env, args, pattern, options, summary_line in rows:
            with self.subTest(env=env, args=args, pattern=pattern, options=options), \
                    tempfile.TemporaryDirectory() as scratch:
                report = os.path.join(scratch, "results.json")
                status, output, _ = self.run_runner(pattern, *options, env=dict(env, GTEST_OUTPUT="json:" + report),
                                                    args=args)
                self.assertEqual(status, 1, output)
                summary = self.summary(output)
                self.assertIn("run_gtest: " + summary_line, summary)
                self.assertIn("run_gtest: FAILED   Repeats.FailsOnItsFirstRunOnly", summary)
                self.assertFalse(any("outside" in line for line in summary), output)
                cases, _ = reported_cases(report)
                self.assertEqual(cases["Repeats.FailsOnItsFirstRunOnly"][:2], ("RUN", "COMPLETED"))
                self.assertTrue(any("a failure on the first run" in failure
                                    for failure in cases["Repeats.FailsOnItsFirstRunOnly"][2]), cases)
                self.assertEqual(cases["Repeats.Passes"], ("RUN", "COMPLETED", []))
                if pattern == "Repeats.*":
                    self.assertIn("run_gtest: CRASHED  Repeats.CrashesOnItsSecondRun (the process killed by SIGSEGV)",
                                  summary)
                if "--brief" in options:
                    # The failure under its case's start, and nothing of the
                    # case that passed.
                    shown = [line for line in output.splitlines() if not line.startswith("run_gtest:") and line]
                    start = shown.index("[ RUN      ] Repeats.FailsOnItsFirstRunOnly")
                    self.assertIn("a failure on the first run", shown[start:start + 4], output)
                    self.assertFalse(any("Repeats.Passes" in line for line in shown), output)

    def test_a_case_that_ends_its_process_in_any_repeat_has_crashed_and_the_rest_run_all_their_runs(self):
        # Whichever run of gtest's repeats a case ends its process in, and
        # however: it is named as crashed, the run fails, its results file
        # says so, and the cases around it still run twice each.
        ways = [("exit0", "the process ended with status 0"), ("exit1", "the process ended with status 1"),
                ("abort", "the process killed by SIGABRT")]
        asks = [({"GTEST_REPEAT": "2"}, ()), ({}, ("--gtest_repeat=2",))]
        for (how, ending), run, (env, args) in itertools.product(ways, (1, 2), asks):
            with self.subTest(how=how, run=run, env=env, args=args), tempfile.TemporaryDirectory() as scratch:
                report = os.path.join(scratch, "results.json")
                env = dict(env, RUN_GTEST_FIXTURE_END_ON_RUN=str(run), RUN_GTEST_FIXTURE_END_HOW=how,
                           GTEST_OUTPUT="json:" + report)
                status, output, _ = self.run_runner("EndsOnARun.*", env=env, args=args)
                self.assertEqual(status, 1, output)
                summary = self.summary(output)
                self.assertIn("run_gtest: 3 cases: 2 passed, 0 skipped, 0 failed, 1 crashed, 0 hung, 0 not run", summary)
                self.assertIn("run_gtest: CRASHED  EndsOnARun.Ends (%s)" % ending, summary)
                self.assertFalse(any("outside" in line for line in summary), output)
                for case in ("Before", "After"):
                    self.assertEqual(output.count("[       OK ] EndsOnARun.%s (" % case), 2, output)
                cases, _ = reported_cases(report)
                self.assertEqual(cases["EndsOnARun.Before"], ("RUN", "COMPLETED", []))
                self.assertEqual(cases["EndsOnARun.After"], ("RUN", "COMPLETED", []))
                self.assertEqual(len(cases["EndsOnARun.Ends"][2]), 1, cases)
                self.assertIn("crashed: " + ending, cases["EndsOnARun.Ends"][2][0])

    def test_an_earlier_iterations_results_file_is_not_taken_for_the_last(self):
        # The events stop in the first case of each iteration; the process
        # then ends in the second iteration and leaves the first one's file.
        status, output, _ = self.run_runner("Fds.ClosesAll:EndsOnARun.*",
                                            env={"GTEST_REPEAT": "2", "RUN_GTEST_FIXTURE_END_ON_RUN": "2"})
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: 4 cases: 3 passed, 0 skipped, 0 failed, 1 crashed, 0 hung, 0 not run", summary)
        self.assertIn("run_gtest: CRASHED  EndsOnARun.Ends (the process ended with status 0)", summary)
        self.assertFalse(any("CRASHED  Fds" in line for line in summary), output)
        # A process that ran every iteration to its end: its last file counts.
        status, output, _ = self.run_runner("Fds.*", env={"GTEST_REPEAT": "2"})
        self.assertEqual(status, 0, output)
        self.assertIn("run_gtest: 2 cases: 2 passed, 0 skipped, 0 failed, 0 crashed, 0 hung, 0 not run",
                      self.summary(output))
        self.assertNotIn("new process", output)

    def test_a_case_whose_start_was_printed_is_the_case_that_died(self):
        # The suite's set-up closed gtest's event stream: the case's start
        # event never came, its start line did. (filter, options, summary,
        # lines the summary holds)
        rows = [
            ("SetUpFaults.Faults:SetUpFaults.Passes", (),
             "2 cases: 1 passed, 0 skipped, 0 failed, 1 crashed, 0 hung, 0 not run",
             ["run_gtest: CRASHED  SetUpFaults.Faults (the process killed by SIGSEGV)"]),
            ("SetUpFaults.Faults:SetUpFaults.Passes", ("--brief",),
             "2 cases: 1 passed, 0 skipped, 0 failed, 1 crashed, 0 hung, 0 not run",
             ["run_gtest: CRASHED  SetUpFaults.Faults (the process killed by SIGSEGV)"]),
            ("SetUpFaults.Hangs:SetUpFaults.Passes", ("--case-seconds", "2"),
             "2 cases: 1 passed, 0 skipped, 0 failed, 0 crashed, 1 hung, 0 not run",
             ["run_gtest: HUNG     SetUpFaults.Hangs"]),
        ]
        for pattern, options, counts, named in rows:
            with self.subTest(pattern=pattern, options=options):
                status, output, _ = self.run_runner(pattern, *options)
                self.assertEqual(status, 1, output)
                summary = self.summary(output)
                self.assertIn("run_gtest: " + counts, summary)
                for line in named:
                    self.assertIn(line, summary)
                self.assertFalse(any("outside any case" in line or "NOT RUN" in line for line in summary), output)
                if "--brief" in options:
                    shown = [line for line in output.splitlines() if not line.startswith("run_gtest:") and line]
                    self.assertIn("[ RUN      ] SetUpFaults.Faults", shown)
                    self.assertIn("[ CRASHED  ] SetUpFaults.Faults (the process killed by SIGSEGV)", shown)

    def test_a_case_that_closes_the_event_stream_is_judged_by_the_results_file(self):
        # (filter, options, summary, lines the summary holds, cases it must not name)
        rows = [
            ("Fds.*", (), "2 cases: 2 passed, 0 skipped, 0 failed, 0 crashed, 0 hung, 0 not run", [], ["Fds."]),
            # The process dies after it with no results file: the case runs
            # again on its own, and the one that crashed is named.
            ("Fds.ClosesAll:Fixture.Segfaults", (),
             "2 cases: 1 passed, 0 skipped, 0 failed, 1 crashed, 0 hung, 0 not run",
             ["run_gtest: CRASHED  Fixture.Segfaults (the process killed by SIGSEGV)"], ["Fds.ClosesAll ("]),
            ("Fds.ClosesAll:Fixture.Hangs", ("--case-seconds", "3"),
             "2 cases: 1 passed, 0 skipped, 0 failed, 0 crashed, 1 hung, 0 not run",
             ["run_gtest: HUNG     Fixture.Hangs"], ["HUNG     Fds", "CRASHED  Fds"]),
        ]
        for pattern, options, counts, named, unnamed in rows:
            with self.subTest(pattern):
                status, output, _ = self.run_runner(pattern, *options)
                summary = self.summary(output)
                self.assertEqual(status, 0 if pattern == "Fds.*" else 1, output)
                self.assertIn("run_gtest: " + counts, summary)
                for line in named:
                    self.assertIn(line, summary)
                for text in unnamed:
                    self.assertFalse(any(text in line for line in summary), output)
                if pattern == "Fds.*":
                    self.assertNotIn("run in a new process", output)

    def test_a_run_whose_end_is_written_into_the_event_stream_fails(self):
        # gtest writes its results file when its run ends: a process that
        # ends well after the events say so, but left none, did not get there.
        status, output, _ = self.run_runner("Forges.*")
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: the process ended its run with status 0 but left no results file", self.summary(output))

    def test_brief_shows_a_failing_cases_whole_output(self):
        # The failing case prints the next case's start line before its failure.
        status, output, _ = self.run_runner("Interleaved.*", "--brief")
        self.assertEqual(status, 1, output)
        shown = [line for line in output.splitlines() if not line.startswith("run_gtest:") and line]
        self.assertEqual(shown[0], "[ RUN      ] Interleaved.PrintsTheNextStartThenFails", output)
        self.assertIn("the failure after the line", shown)
        self.assertFalse(any(line.startswith("[       OK ]") for line in shown), output)
        self.assertIn("run_gtest: 2 cases: 1 passed, 0 skipped, 1 failed, 0 crashed, 0 hung, 0 not run", output)

    def test_the_report_comes_before_a_killed_process_has_gone(self):
        # The hung case's group takes a minute to go once killed; the report
        # comes at once at the run's time, and before it when a case's
        # patience ends first, by the runner's own clock.
        rows = [(("--seconds", "4"), 4, "2 cases: 0 passed, 0 skipped, 0 failed, 0 crashed, 1 hung, 1 not run",
                 ["run_gtest: NOT RUN  Lingers.After", "run_gtest: stopped: the entry's time, 4 s, ran out"]),
                (("--seconds", "40", "--case-seconds", "3"), 40,
                 "2 cases: 1 passed, 0 skipped, 0 failed, 0 crashed, 1 hung, 0 not run", [])]
        # Both at once: each waits out its lingering group.
        with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(len(rows)) as pool:
            helpers = [os.path.join(scratch, "helper%d" % number) for number in range(len(rows))]
            runs = [pool.submit(self.run_runner, "Lingers.*", *options, env={"RUN_GTEST_FIXTURE_HELPER": helper})
                    for (options, _, _, _), helper in zip(rows, helpers)]
            concurrent.futures.wait(runs)
            left = []
            for helper in helpers:
                with open(helper) as f:
                    left += [] if gone(int(f.read())) else [helper]
            self.assertEqual(left, [], "the helpers outlived the test")
        for (options, seconds, counts, named), run in zip(rows, runs):
            with self.subTest(options):
                status, output, _ = run.result()
                self.assertEqual(status, 1, output)
                summary = self.summary(output)
                self.assertIn("run_gtest: " + counts, summary)
                self.assertIn("run_gtest: HUNG     Lingers.Hangs", summary)
                for line in named:
                    self.assertIn(line, summary)
                reported = [float(m.group(1)) for m in re.finditer(r"^run_gtest: reported ([\d.]+) s after the start$",
                                                                   output, re.M)]
                self.assertEqual(len(reported), 1, output)
                # Generous: CTest's timeout is 15 s after the run's time.
                self.assertLess(reported[0], seconds + 10, output)
                left = "run_gtest: processes of the test program had not gone 5 s after they were killed (left behind)"
                self.assertIn(left, summary)
                self.assertLess(summary.index("run_gtest: " + counts), summary.index(left), output)

    def test_the_results_file_asked_for_holds_every_case_where_gtest_puts_it(self):
        # gtest's own file of the cases but the crashing one is the reference.
        crash = "Fixture.Segfaults"
        others = "Fixture.Passes1:Fixture.Passes2:Fixture.Fails:Skips.*:Disabled.*"
        # (what asks for it, env, head, args, runs)
        rows = [
            ("a folder by GTEST_OUTPUT", {"GTEST_OUTPUT": "xml:reports/"}, (), (), 2),
            ("a file by GTEST_OUTPUT", {"GTEST_OUTPUT": "json:out/results.json"}, (), (), 1),
            ("the flag before the variable", {"GTEST_OUTPUT": "json:not.json"}, (), ("--gtest_output=xml:flag.xml",), 1),
            ("env(1) before the program", {}, ("env", "GTEST_OUTPUT=json:by_env/"), (), 1),
            ("XML_OUTPUT_FILE", {"XML_OUTPUT_FILE": "bazel.xml"}, (), (), 1),
            ("the format alone", {"GTEST_OUTPUT": "json"}, (), (), 1),
        ]
        for what, env, head, args, runs in rows:
            with self.subTest(what), tempfile.TemporaryDirectory() as by_gtest, \
                    tempfile.TemporaryDirectory() as by_runner:
                for _ in range(runs):
                    subprocess.run([*head, FIXTURE, "--gtest_filter=" + others, *args], cwd=by_gtest,
                                   env=dict(os.environ, **env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   timeout=60, check=False)
                    status, output, _ = self.run_runner(crash + ":" + others, env=env, args=args,
                                                        cwd=by_runner, head=head)
                    self.assertEqual(status, 1, output)
                    self.assertIn("run in a new process", output)
                written = files_under(by_gtest)
                self.assertEqual(files_under(by_runner), written)
                self.assertEqual(len(written), runs)
                for name in written:
                    expected, expected_suites = reported_cases(os.path.join(by_gtest, name))
                    cases, suites = reported_cases(os.path.join(by_runner, name))
                    self.assertEqual(len(cases[crash][2]), 1, cases[crash])
                    self.assertIn("crashed: the process killed by SIGSEGV", cases[crash][2][0])
                    self.assertEqual(cases.pop(crash)[:2], ("run", "completed") if name.endswith(".xml") else
                                     ("RUN", "COMPLETED"))
                    self.assertEqual(cases, expected)
                    tests, failures, disabled = expected_suites["Fixture"]
                    expected_suites["Fixture"] = (tests + 1, failures + 1, disabled)
                    self.assertEqual(suites, expected_suites)

    def test_shards_are_gtests_own_and_run_every_case_once(self):
        # gtest's own shards, of the program run alone, are the reference.
        pattern = "Fixture.Passes*:Skips.*:Disabled.*:Interleaved.Next:Fds.After"
        for shards in (1, 2, 3):
            seen = []
            for shard in range(1, shards + 1):
                with self.subTest(shard="%d/%d" % (shard, shards)), tempfile.TemporaryDirectory() as scratch:
                    by_gtest, by_runner = os.path.join(scratch, "gtest.json"), os.path.join(scratch, "runner.json")
                    sharding = {"GTEST_TOTAL_SHARDS": str(shards), "GTEST_SHARD_INDEX": str(shard - 1)}
                    subprocess.run([FIXTURE, "--gtest_filter=" + pattern, "--gtest_output=json:" + by_gtest],
                                   env=dict(os.environ, **sharding), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=60, check=True)
                    expected, _ = reported_cases(by_gtest)
                    status, output, _ = self.run_runner(pattern, "--shard", "%d/%d" % (shard, shards),
                                                        env={"GTEST_OUTPUT": "json:" + by_runner})
                    self.assertEqual(status, 0, output)
                    cases, _ = reported_cases(by_runner)
                    self.assertEqual(cases, expected)
                    ran = [case for case, (state, _, _) in cases.items() if state == "RUN"]
                    skipped = int("Skips.Skips" in ran)
                    self.assertIn("run_gtest: %d cases: %d passed, %d skipped, 0 failed, 0 crashed, 0 hung, 0 not run"
                                  % (len(ran), len(ran) - skipped, skipped), self.summary(output))
                    seen += cases
            self.assertEqual(sorted(seen), sorted(set(seen)))
            self.assertEqual(len(seen), 10)
        # A crash in a shard: its other cases run in a new process. Dealt in
        # turn: Passes1, Segfaults, Passes2, Passes3, Passes4, Passes5.
        status, output, _ = self.run_runner("Fixture.Passes*:Fixture.Segfaults", "--shard", "2/2")
        self.assertEqual(status, 1, output)
        summary = self.summary(output)
        self.assertIn("run_gtest: 3 cases: 2 passed, 0 skipped, 0 failed, 1 crashed, 0 hung, 0 not run", summary)
        self.assertIn("run_gtest: CRASHED  Fixture.Segfaults (the process killed by SIGSEGV)", summary)
        for case in ("Passes3", "Passes5"):
            self.assertIn("[       OK ] Fixture.%s" % case, output)
        # A shard that gets no case has nothing to pass; a shard that is none
        # is refused.
        status, output, _ = self.run_runner("Fixture.Passes1", "--shard", "2/2")
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: the filter lists no case to run", output)
        for shard in ("0/2", "3/2", "1", "a/b"):
            status, output, _ = self.run_runner("Fixture.Passes1", "--shard", shard)
            self.assertEqual(status, 2, output)
            self.assertIn("--shard", output)

    def test_a_filter_that_matches_nothing_fails(self):
        status, output, _ = self.run_runner("Nothing.*")
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: the filter lists no case to run", output)

    def test_a_stopped_runner_takes_its_program_with_it(self):
        # Killed, it has no say; stopped (Ctrl-C, a kill), it reports first.
        for number in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(signal.Signals(number).name):
                runner = subprocess.Popen([sys.executable, RUNNER, "--", FIXTURE,
                                           "--gtest_filter=Fixture.Hangs:Fixture.Passes5"],
                                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                line = ""
                while "[ RUN      ] Fixture.Hangs" not in line:
                    line = runner.stdout.readline()
                    self.assertNotEqual(line, "", "the case never started")
                programs = subprocess.run(["pgrep", "-P", str(runner.pid)], stdout=subprocess.PIPE, text=True,
                                          check=False).stdout.split()
                self.assertTrue(programs)
                runner.send_signal(number)
                output, _ = runner.communicate(timeout=60)
                deadline = time.monotonic() + 10
                while any(alive(int(p)) for p in programs) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(any(alive(int(p)) for p in programs), "the program outlived its runner")
                if number == signal.SIGTERM:
                    self.assertEqual(runner.returncode, 1, output)
                    summary = self.summary(output)
                    self.assertIn("run_gtest: 2 cases: 0 passed, 0 skipped, 0 failed, 0 crashed, 1 hung, 1 not run",
                                  summary)
                    self.assertIn("run_gtest: HUNG     Fixture.Hangs", summary)
                    self.assertIn("run_gtest: NOT RUN  Fixture.Passes5", summary)
                    self.assertIn("run_gtest: stopped: stopped by SIGTERM", summary)


def tie_to_parent():
    # A case's process dies with this one, whatever ends it.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG


def run_side_by_side():
    """Each case in a process of its own, all at once; their outputs in the
    cases' order. 0 when every case passed."""
    names = unittest.defaultTestLoader.getTestCaseNames(RunGtest)
    started = time.monotonic()

    def run(name):
        done = subprocess.run([sys.executable, os.path.abspath(__file__), FIXTURE, "RunGtest." + name],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
                              errors="replace", preexec_fn=tie_to_parent, check=False)
        return done.returncode, done.stdout, time.monotonic() - started
    with concurrent.futures.ThreadPoolExecutor(len(names)) as pool:
        ended = list(pool.map(run, names))
    failed = [name for name, (status, _, _) in zip(names, ended) if status != 0]
    for name, (status, output, seconds) in zip(names, ended):
        print("== %s: %s, %.1f s" % (name, "passed" if status == 0 else "FAILED (status %d)" % status, seconds))
        print(output.rstrip())
    print("%d cases, %d failed%s" % (len(names), len(failed), "".join("\nFAILED: " + name for name in failed)))
    return 1 if failed or not names else 0


if __name__ == "__main__":
    # The caller's gtest settings are not these tests'.
    for variable in [name for name in os.environ if name.startswith("GTEST_")]:
        del os.environ[variable]
    FIXTURE = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) == 1:
        sys.exit(run_side_by_side())
    unittest.main()
