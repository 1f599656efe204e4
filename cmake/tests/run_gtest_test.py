#!/usr/bin/env python3
"""run_gtest.py on a small test program whose cases crash, abort, hang, fail,
exit and leave a helper behind, print what gtest prints, or are disabled, and
whose suites' set-up or tear-down never ends: each is named as what it did,
the others run and pass, nothing of it is left running, and all within
seconds.

  run_gtest_test.py FIXTURE_PROGRAM
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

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


class RunGtest(unittest.TestCase):
    def run_runner(self, pattern, *options, env=None, args=()):
        started = time.monotonic()
        done = subprocess.run([sys.executable, RUNNER, *options, "--", FIXTURE, "--gtest_filter=" + pattern, *args],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              env=dict(os.environ, **(env or {})), timeout=120, check=False)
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

    def test_a_filter_that_matches_nothing_fails(self):
        status, output, _ = self.run_runner("Nothing.*")
        self.assertEqual(status, 1, output)
        self.assertIn("run_gtest: the filter lists no case to run", output)

    def test_a_stopped_runner_takes_its_program_with_it(self):
        runner = subprocess.Popen([sys.executable, RUNNER, "--", FIXTURE, "--gtest_filter=Fixture.Hangs"],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = ""
        while "[ RUN      ] Fixture.Hangs" not in line:
            line = runner.stdout.readline()
            self.assertNotEqual(line, "", "the case never started")
        programs = subprocess.run(["pgrep", "-P", str(runner.pid)], stdout=subprocess.PIPE, text=True,
                                  check=False).stdout.split()
        self.assertTrue(programs)
        runner.send_signal(signal.SIGKILL)
        runner.wait()
        runner.stdout.close()
        deadline = time.monotonic() + 10
        while any(alive(int(p)) for p in programs) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(any(alive(int(p)) for p in programs), "the program outlived its runner")


if __name__ == "__main__":
    FIXTURE = sys.argv.pop(1)
    unittest.main()
