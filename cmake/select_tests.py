#!/usr/bin/env python3
"""Runs CTest on a build; a -R that selects no CTest test selects the cases
of the tests that share a process instead.

  select_tests.py BUILD_FOLDER [CTest's arguments]

CTest knows the tests that run many cases in one process (label
shared_process: game_tests.cases1, ilvo_tests.shard1, ...) by their own
names only, so `ctest -R Suite.Case` finds none of them, and passes with
nothing run. Here a -R (--tests-regex) that selects no test is matched, as
CTest matches a name (anywhere in it), against the full names of those
tests' cases; the tests of the programs that hold such cases run with
GTEST_FILTER naming them, which the runner honours (a test holding none of
them is skipped). A -R that selects no case either fails, saying so. CTest
runs with --no-tests=error: a selection that runs nothing fails.

Exit status CTest's, or 1 when the selection holds nothing.
"""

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


def program_command(command):
    """The test program's command of a runner's command line (after its
    `--`), or None."""
    if "--" not in command or not any(os.path.basename(arg) == "run_gtest.py" for arg in command):
        return None
    return command[command.index("--") + 1:]


def cases_of(command, folder):
    """The full names of the cases the program's command runs, as the runner
    lists them."""
    with tempfile.TemporaryDirectory(prefix="select_tests_") as scratch:
        here = os.getcwd()
        os.chdir(folder or here)
        try:
            status, output, cases, _ = run_gtest.list_cases(command, scratch, lambda: time.monotonic() + 60)
        finally:
            os.chdir(here)
    if status != 0:
        raise RuntimeError("listing the cases of %s failed:\n%s" % (" ".join(command), output))
    return cases


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, args = sys.argv[1], sys.argv[2:]
    ctest = os.environ.get("CTEST", "ctest")
    at = max((i for i, arg in enumerate(args[:-1]) if arg in REGEX_FLAGS), default=None)
    run = [ctest, "--test-dir", build, "--no-tests=error"]
    if at is None or listed(ctest, build, args):
        os.execvp(ctest, run + args)
    regex, rest = args[at + 1], args[:at] + args[at + 2:]
    try:
        pattern = re.compile(regex)
    except re.error as error:
        print("select_tests: -R %s: %s" % (regex, error), file=sys.stderr)
        return 1
    # The programs of the shared tests, each listed once, and which tests run
    # them.
    chosen, names, programs = [], [], {}
    for name, command, properties in listed(ctest, build, rest + ["-L", LABEL]):
        program = program_command(command)
        if program is not None:
            programs.setdefault((tuple(program), properties.get("WORKING_DIRECTORY")), []).append(name)
    for (program, folder), tests in programs.items():
        matched = [case for case in cases_of(list(program), folder) if pattern.search(case)]
        if matched:
            chosen += matched
            names += tests
    if not chosen:
        print("select_tests: -R %s selects no CTest test, nor any case of the tests that run many cases in one "
              "process (ctest -L %s); `ctest -N` lists the tests, a program's --gtest_list_tests its cases" %
              (regex, LABEL), file=sys.stderr)
        return 1
    selected = ":".join(sorted(set(chosen)))
    if len(selected) > FILTER_BYTES:
        print("select_tests: -R %s selects %d cases, more than one GTEST_FILTER holds: narrow it" %
              (regex, len(set(chosen))), file=sys.stderr)
        return 1
    count = len(set(chosen))
    print("select_tests: -R %s selects no CTest test; the %d case%s it selects run%s in %s, with GTEST_FILTER "
          "naming them" % (regex, count, "" if count == 1 else "s", "s" if count == 1 else "", ", ".join(names)),
          flush=True)
    only = "^(%s)$" % "|".join(re.sub(r"([^A-Za-z0-9_])", r"\\\1", name) for name in names)
    os.execvpe(ctest, run + rest + ["-R", only], dict(os.environ, GTEST_FILTER=selected))
    return 1


if __name__ == "__main__":
    sys.exit(main())
