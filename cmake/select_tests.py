#!/usr/bin/env python3
"""Runs CTest on a build; a -R runs the cases it matches inside the tests
that share a process too, and a GTEST_FILTER that selects none of their
cases fails.

  select_tests.py BUILD_FOLDER [CTest's arguments]
  select_tests.py --check-gtest-filter MANIFEST

CTest knows the tests that run many cases in one process (label
shared_process: game_tests.cases1, ilvo_tests.shard1, ...) by their own
names only, so `ctest -R Suite.Case` finds none of them, and passes with
nothing run. Here a -R (--tests-regex) is matched, as CTest matches a name
(anywhere in it), against the full names of those tests' cases too. Where it
selects no CTest test, the tests of the programs that hold such cases run
with GTEST_FILTER naming them, which the runner honours (a test holding none
of them is skipped); a -R that selects no case either fails, saying so.
Where it selects CTest tests and matches cases inside shared tests it did not
select, CTest runs those tests as it would, and then the shared tests that
hold the cases, with GTEST_FILTER naming them; this says so first. CTest
runs with --no-tests=error: a selection that runs nothing fails.

A GTEST_FILTER of the caller's narrows each shared test to the cases it
selects (the others are skipped); where it selects none of the cases of any
shared test the run could hold, it fails before CTest starts, naming the
closest case names. The cases a -R matches are those GTEST_FILTER selects.

With --check-gtest-filter, the same check of GTEST_FILTER alone, on the
shared tests MANIFEST lists (CMake writes it; CTest runs the check as the test
shared_process.gtest_filter, so that `GTEST_FILTER=... ctest -L
shared_process` fails too where every shared test would skip): status 1 where
it selects no case, 0 where it selects some or is not set.

Exit status CTest's (the first that is not 0 of two runs), or 1 when the
selection holds nothing.
"""

import difflib
import json
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_gtest  # noqa: E402

LABEL = "shared_process"
REGEX_FLAGS = ("-R", "--tests-regex")
# The longest GTEST_FILTER: one variable may hold 128 KiB.
FILTER_BYTES = 100_000


def listed(ctest, build, args):
    """The tests CTest selects with args: [(name, command, properties)]."""
    done = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1", *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, check=False)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip() or "ctest could not list the tests")
    return [(test["name"], test.get("command", []), {p["name"]: p["value"] for p in test.get("properties", [])})
            for test in json.loads(done.stdout).get("tests", [])]


def runner_parts(command):
    """(the runner's options, the test program's command after its `--`) of
    a runner's command line, or None."""
    if "--" not in command or not any(os.path.basename(arg) == "run_gtest.py" for arg in command):
        return None
    at = command.index("--")
    return command[:at], command[at + 1:]


def program_command(command):
    """The test program's command of a runner's command line (after its
    `--`), or None."""
    parts = runner_parts(command)
    return parts[1] if parts is not None else None


def shard_of(options):
    """The runner's --shard (k, n) among its options, or None."""
    for index, option in enumerate(options):
        if option.startswith("--shard="):
            return run_gtest.shard_of(option.split("=", 1)[1])
        if option == "--shard" and index + 1 < len(options):
            return run_gtest.shard_of(options[index + 1])
    return None


class Listings:
    """The cases of the test programs, each program listed once."""

    def __init__(self):
        self.listed = {}

    def program(self, command, folder):
        """(the full names of the cases the program's command runs, as the
        runner lists them, and where each is defined)."""
        key = (tuple(command), folder)
        if key not in self.listed:
            with tempfile.TemporaryDirectory(prefix="select_tests_") as scratch:
                here = os.getcwd()
                os.chdir(folder or here)
                try:
                    status, output, cases, places = run_gtest.list_cases(command, scratch,
                                                                         lambda: time.monotonic() + 60)
                finally:
                    os.chdir(here)
            if status != 0:
                raise RuntimeError("listing the cases of %s failed:\n%s" % (" ".join(command), output))
            self.listed[key] = cases, places
        return self.listed[key]

    def entry(self, command, folder):
        """The cases a shared test's runner runs: its program's, of its shard."""
        options, program = runner_parts(command)
        cases, places = self.program(program, folder)
        shard = shard_of(options)
        return run_gtest.dealt(cases, places, *shard)[0] if shard is not None else cases


def shared_tests(tests):
    """The tests through the runner among tests: [(name, runner's command,
    working folder)]."""
    return [(name, command, properties.get("WORKING_DIRECTORY")) for name, command, properties in tests
            if runner_parts(command) is not None]


def read_manifest(path):
    """The shared tests the build's manifest lists, as shared_tests() gives
    them. CMake writes a line "test\\tNAME" for each, then "folder\\tDIR", then
    "arg\\tARG" for each argument of the runner's command."""
    tests = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            if key == "test":
                tests.append((value, [], None))
            elif key == "folder" and tests:
                tests[-1] = (tests[-1][0], tests[-1][1], value or None)
            elif key == "arg" and tests:
                tests[-1][1].append(value)
    return tests


def unselected(chosen_by, tests, listings):
    """None where GTEST_FILTER's value selects a case of the shared tests,
    else what to tell: how many cases there are, and the names closest to
    each name it gives."""
    names = []
    for _, command, folder in tests:
        cases = listings.entry(command, folder)
        if any(run_gtest.filter_matches(chosen_by, case) for case in cases):
            return None
        names += cases
    close = []
    for wanted in chosen_by.partition("-")[0].split(":"):
        if wanted and not any(c in wanted for c in "*?"):
            close += [name for name in difflib.get_close_matches(wanted, sorted(set(names)), 3, 0.8)
                      if name not in close]
    return ("GTEST_FILTER=%s selects none of the %d cases of the %d tests that run many cases in one process "
            "(ctest -L %s): each of them skips, and none runs; %s" %
            (chosen_by, len(set(names)), len(tests), LABEL,
             "the closest case names: " + ", ".join(close) if close else
             "a test program's --gtest_list_tests lists its cases"))


def check_gtest_filter(manifest):
    chosen_by = os.environ.get("GTEST_FILTER")
    if chosen_by is None:
        print("select_tests: no GTEST_FILTER: the tests that run many cases in one process run all of them")
        return 0
    tests = read_manifest(manifest)
    problem = unselected(chosen_by, tests, Listings()) if tests else None
    if problem is not None:
        print("select_tests: " + problem)
        return 1
    print("select_tests: GTEST_FILTER=%s selects cases of the tests that run many cases in one process" % chosen_by)
    return 0


def only(names):
    """A CTest -R that selects the tests of these names alone."""
    return "^(%s)$" % "|".join(re.sub(r"([^A-Za-z0-9_])", r"\\\1", name) for name in names)


def plural(count, word):
    return "%d %s%s" % (count, word, "" if count == 1 else "s")


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        if len(sys.argv) == 3 and sys.argv[1] == "--check-gtest-filter":
            return check_gtest_filter(sys.argv[2])
        return select(sys.argv[1], sys.argv[2:])
    except RuntimeError as error:
        print("select_tests: %s" % error, file=sys.stderr)
        return 1


def select(build, args):
    ctest = os.environ.get("CTEST", "ctest")
    chosen_by = os.environ.get("GTEST_FILTER")
    at = max((i for i, arg in enumerate(args[:-1]) if arg in REGEX_FLAGS), default=None)
    run = [ctest, "--test-dir", build, "--no-tests=error"]
    if at is None and chosen_by is None:
        os.execvp(ctest, run + args)
    rest = args if at is None else args[:at] + args[at + 2:]
    pattern = None
    if at is not None:
        try:
            pattern = re.compile(args[at + 1])
        except re.error as error:
            print("select_tests: -R %s: %s" % (args[at + 1], error), file=sys.stderr)
            return 1
    # The shared tests the run may hold, and the cases of each that the
    # caller's GTEST_FILTER leaves.
    listings = Listings()
    shared = shared_tests(listed(ctest, build, rest + ["-L", LABEL]))
    if chosen_by is not None and shared:
        problem = unselected(chosen_by, shared, listings)
        if problem is not None:
            print("select_tests: " + problem, file=sys.stderr)
            return 1
    if pattern is None:
        os.execvp(ctest, run + args)
    regex = args[at + 1]
    matched = {}  # test: the cases of it that -R matches
    for name, command, folder in shared:
        cases = [case for case in listings.entry(command, folder) if pattern.search(case) and (
            chosen_by is None or run_gtest.filter_matches(chosen_by, case))]
        if cases:
            matched[name] = cases
    selected = [name for name, _, _ in listed(ctest, build, args)]
    if not selected:
        # The tests of the programs that hold the cases, as one selection.
        programs = {}
        for name, command, folder in shared:
            programs.setdefault((tuple(program_command(command)), folder), []).append(name)
        names = [name for tests in programs.values() if any(test in matched for test in tests) for name in tests]
        if not names:
            print("select_tests: -R %s selects no CTest test, nor any case of the tests that run many cases in one "
                  "process (ctest -L %s)%s; `ctest -N` lists the tests, a program's --gtest_list_tests its cases" %
                  (regex, LABEL, "" if chosen_by is None else " that GTEST_FILTER=%s selects" % chosen_by),
                  file=sys.stderr)
            return 1
        cases = sorted({case for cases in matched.values() for case in cases})
        if too_many(cases):
            return 1
        print("select_tests: -R %s selects no CTest test; the %s it selects run%s in %s, with GTEST_FILTER "
              "naming them" % (regex, plural(len(cases), "case"), "s" if len(cases) == 1 else "",
                               ", ".join(names)), flush=True)
        return run_named(run, rest, names, cases)
    # The CTest tests as CTest selects them; then the cases -R matches inside
    # the shared tests it did not select.
    more = [name for name, _, _ in shared if name in matched and name not in selected]
    if not more:
        os.execvp(ctest, run + args)
    cases = sorted({case for name in more for case in matched[name]})
    if too_many(cases):
        return 1
    print("select_tests: -R %s selects %s, and matches %s inside %s, which run%s many cases in one process: "
          "they run next, with GTEST_FILTER naming them" %
          (regex, plural(len(selected), "CTest test"), plural(len(cases), "case"), ", ".join(more),
           "s" if len(more) == 1 else ""), flush=True)
    first = subprocess.run(run + args, check=False).returncode
    print("select_tests: the %s inside %s" % (plural(len(cases), "case"), ", ".join(more)), flush=True)
    second = run_named(run, rest, more, cases, replace=False)
    print("select_tests: the %s -R selects: %s; the %s inside %s: %s" %
          (plural(len(selected), "CTest test"), "passed" if first == 0 else "status %d" % first,
           plural(len(cases), "case"), ", ".join(more), "passed" if second == 0 else "status %d" % second))
    return first or second


def too_many(cases):
    """Whether one GTEST_FILTER cannot name the cases, saying so."""
    if len(":".join(cases)) <= FILTER_BYTES:
        return False
    print("select_tests: -R selects %d cases, more than one GTEST_FILTER holds: narrow it" % len(cases),
          file=sys.stderr)
    return True


def run_named(run, rest, names, cases, replace=True):
    """CTest on the tests of these names, with GTEST_FILTER naming the
    cases; in place of this process where replace."""
    command = run + rest + ["-R", only(names)]
    env = dict(os.environ, GTEST_FILTER=":".join(cases))
    if replace:
        os.execvpe(command[0], command, env)
    return subprocess.run(command, env=env, check=False).returncode


if __name__ == "__main__":
    sys.exit(main())
