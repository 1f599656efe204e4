#!/usr/bin/env python3
"""Runs CTest on a build; a -R runs the cases it matches inside the tests
that share a process too, and a GTEST_FILTER that selects none of their
cases fails.

  select_tests.py BUILD_FOLDER [CTest's arguments]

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
selects (the others are skipped). Where it selects none of the cases of the
shared tests the run holds (those CTest selects, and those that hold the
cases a -R matches), it fails before CTest starts: naming the shared tests
of the build whose cases it selects instead, which the run leaves out, or
where there are none, the closest case names. The cases a -R matches are
those GTEST_FILTER selects. (Without this script each shared test checks the
filter against every one of the build's: a filter that selects no case of
any fails each of them.)

Exit status CTest's (the first that is not 0 of two runs), or 1 when the
selection holds nothing.
"""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_gtest  # noqa: E402

LABEL = run_gtest.SHARED_LABEL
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
    parts = run_gtest.runner_parts(command)
    return parts[1] if parts is not None else None


def shared_tests(tests):
    """The tests through the runner among tests: [(name, runner's command,
    working folder)]."""
    return [(name, command, properties.get("WORKING_DIRECTORY")) for name, command, properties in tests
            if run_gtest.runner_parts(command) is not None]


def unselected(chosen_by, held, build_tests, listings):
    """None where GTEST_FILTER's value selects a case of the shared tests the
    run holds (held), else what to tell: how many cases they have, the tests
    of the build (build_tests) it selects cases of instead, or the names
    closest to each name it gives."""
    chosen, names = run_gtest.entries_selected(chosen_by, held, listings, first=True)
    if chosen:
        return None
    holding = {name for name, _, _ in held}
    others = [test for test in build_tests if test[0] not in holding]
    elsewhere, more_names = run_gtest.entries_selected(chosen_by, others, listings)
    if not elsewhere:
        return run_gtest.unselected_told(chosen_by, names + more_names, len(held) + len(others),
                                         "none of them would run a case")
    if not held:
        told = ("GTEST_FILTER=%s narrows only the tests that run many cases in one process (ctest -L %s), and this "
                "run holds none of them" % (chosen_by, LABEL))
    else:
        told = ("GTEST_FILTER=%s selects none of the %d cases of the %s that run%s many cases in one process this "
                "run holds (%s): none of them would run a case" %
                (chosen_by, len(set(names)), plural(len(held), "test"), "s" if len(held) == 1 else "",
                 ", ".join(sorted(holding))))
    return "%s; it selects cases of %s, which the run leaves out" % (told, ", ".join(elsewhere))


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
        return select(sys.argv[1], sys.argv[2:])
    except RuntimeError as error:
        print("select_tests: %s" % error, file=sys.stderr)
        return 1


def checked_filter(chosen_by, held, ctest, build, listings):
    """Whether the caller's GTEST_FILTER, where there is one, selects a case
    of the shared tests the run holds (held); where it does not, says so."""
    if chosen_by is None:
        return True
    build_tests = shared_tests(listed(ctest, build, ["-L", LABEL]))
    if not build_tests:
        return True  # nothing of the build's it could narrow
    problem = unselected(chosen_by, held, build_tests, listings)
    if problem is not None:
        print("select_tests: " + problem, file=sys.stderr)
        return False
    return True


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
    # The shared tests the run may hold, whose cases -R may match.
    listings = run_gtest.Listings()
    shared = shared_tests(listed(ctest, build, rest + ["-L", LABEL]))
    if pattern is None:
        # The run holds every one of them.
        if not checked_filter(chosen_by, shared, ctest, build, listings):
            return 1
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
            # A filter that selects nothing anywhere is told as such.
            if not checked_filter(chosen_by, shared, ctest, build, listings):
                return 1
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
    # the shared tests it did not select. Where there are none, the caller's
    # GTEST_FILTER is all that narrows the shared tests it selects: it must
    # select a case of them.
    more = [name for name, _, _ in shared if name in matched and name not in selected]
    if not more:
        if not checked_filter(chosen_by, [test for test in shared if test[0] in selected], ctest, build, listings):
            return 1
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
