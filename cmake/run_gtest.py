#!/usr/bin/env python3
"""Runs the cases of a gtest filter in one process, and goes on after a crash.

  run_gtest.py [--seconds N] [--case-seconds N] [--start-seconds N] [--shard K/N] [--brief]
               [--manifest FILE] -- COMMAND ... --gtest_filter=F

COMMAND (a test program, or env(1) and one) runs with the filter in a process
group of its own; what it prints is passed on as it comes. Only gtest's own
reports count: it streams its events (a suite or a case starting or ending)
to this runner over a loopback socket as they happen, and writes its results
to a file of each process at the end, which decides the outcome of every case
it holds, also of those whose events stopped (a case may close every
descriptor it finds). Nothing a case prints can pass for them.

When the process dies while a case runs (a signal, an exit, a sanitizer's
report), that case is named as crashed (where no case runs by the events,
the case whose start gtest printed last, with nothing of gtest's after it:
its start event may have gone with the process), and the filter's cases that
have not run yet run in a new process; a case that runs longer than --case-seconds is
killed, named as hung, and the rest go on the same way. Where the events
stopped in a case while the process went on (gtest printed the case's end)
and it then left no results, that case runs again on its own first. The time between cases is bounded the same
way: a suite's set-up or tear-down, the environment's, or the program's start
or exit that dies or takes longer is named as such; the cases of a suite whose
set-up never ended are named as not run, the others run in a new process. The
first case of each process, and what comes before it, has --start-seconds
more: it pays for what the process sets up once (a renderer's first
pipelines, say). Once the process has ended, no process of its group may be
left: what is left is killed and named. At --seconds after the start the run
stops, and the runner reports at once, naming the case that was running as
hung and the cases still to run as not run; what it killed has a few seconds
more to go after the report. A process that settled none of the cases it was
given is not started again. DISABLED_ cases are left out, as gtest leaves
them, unless the command asks for them (--gtest_also_run_disabled_tests).

With gtest's repeats (--gtest_repeat, GTEST_REPEAT) a case that failed in
any iteration has failed, with the failures of each. A case that ends its
process in any iteration (an exit of any status too) has crashed, and the
cases that still owe runs, those after it in that iteration and all in the
iterations after it, run them in new processes: those that owe the most
first, with --gtest_repeat set to what they owe. gtest writes its results
file at the end of each iteration: it stands for the last one only where
gtest ended its program (by its events) or wrote the file as many times as
it was asked to repeat; an earlier iteration's decides nothing.

GTEST_FILTER in the environment narrows the cases of the command's filter
(and shard) to those it selects, where gtest would let its flag win; when it
selects none of them the runner runs nothing and exits with status 77, which
CTest takes for a skip, where it selects a case of another entry of
--manifest (the build's list of the entries that run many cases in one
process) or no manifest is given. Where it selects none of any entry's (a
name mistyped) it fails, naming the closest case names: every entry a run
reaches does, whichever of them the run selects.

With --shard K/N only the K-th (from 1) of N shards of the filter's cases
run, by their names, dealt as gtest deals them to shards (GTEST_TOTAL_SHARDS):
in turn, in the order they are listed. N runners of one command run every case
once between them, side by side if need be, and a case's neighbours in the
listing run in other processes.

With --brief only the output of the cases that fail, crash or hang is passed
on, and what the program prints outside any case; which case printed a line
is told by where gtest's events came in the output, never by its text.

Where the command asks gtest for a results file (--gtest_output, or
GTEST_OUTPUT or XML_OUTPUT_FILE in its environment), one file of that format
is written where gtest would write it, with every case of all the processes
and the cases that crashed, hung or did not run as failures.

Exit status 0 when every case of the filter ran and none failed, crashed or
hung, nothing outside the cases failed, the processes ended well and left
nothing behind; 77 when GTEST_FILTER left no case to run here but selects
some elsewhere; 1 otherwise.
"""

import argparse
import ctypes
import datetime
import difflib
import fnmatch
import json
import os
import re
import selectors
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree

PASSED, FAILED, SKIPPED = "passed", "failed", "skipped"
# The exit status when GTEST_FILTER selects none of the cases (CTest's
# SKIP_RETURN_CODE of the entries).
SKIPPED_STATUS = 77
RUN_TAG, OK_TAG, FAILED_TAG, SKIPPED_TAG = " RUN      ", "       OK ", "  FAILED  ", "  SKIPPED "
# gtest's own lines that name a case: its start, and its end with its time
# (the summary lists the failed and skipped ones again, without).
GTEST_LINE_RE = re.compile(r"^\[(%s|%s|%s|%s)\] (\S+?)(, where .*?)?( \(\d+ ms\))?$" %
                           (RUN_TAG, OK_TAG, FAILED_TAG, SKIPPED_TAG))
# Any of gtest's own lines about the run: its tags.
GTEST_TAG_RE = re.compile(r"^\[[ A-Z=-]{10}\]")
# What gtest itself prints around the cases, left out in brief.
CHATTER_RE = re.compile(r"^(\[[ =-]{10}\]|\[  (PASSED|FAILED|SKIPPED) |Running main\(\) from |Note: Google Test filter|"
                        r" *YOU HAVE \d+ DISABLED|\[ DISABLED \] |\s*$|\s*\d+ FAILED TESTS?$)")
# gtest's rule for a disabled case, on its suite's name and on its own.
DISABLED_PATTERNS = ("DISABLED_*", "*/DISABLED_*")

# The longest filter of named cases a new process gets: one argument may hold
# 128 KiB.
FILTER_BYTES = 100_000
# How long an ended or killed process's group has to empty, and its output to
# close, before the next process starts.
LEFTOVER_SECONDS = 5
OUTPUT_SECONDS = 2
# After the report, how long what was killed has to go. CTest's timeout is
# further off than the run's time by more than this.
TIDY_SECONDS = 5
PR_SET_PDEATHSIG = 1
IN_CLOSE_WRITE = 0x8
IN_OPEN = 0x20
IN_Q_OVERFLOW = 0x4000
PR_SET_CHILD_SUBREAPER = 36


def out(line=""):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def with_flag(command, flag, value):
    """The command with its gtest flag (--gtest_NAME=, or one more argument)
    set to value."""
    replaced = [flag + value if arg.startswith(flag) else arg for arg in command]
    if replaced == command and not any(arg.startswith(flag) for arg in command):
        replaced.append(flag + value)
    return replaced


def with_filter(command, pattern):
    return with_flag(command, "--gtest_filter=", pattern)


def repeats_of(command):
    """How many times gtest runs each case of the command: its last
    --gtest_repeat, else GTEST_REPEAT, as gtest reads them (a value that is no
    number counts for nothing); below 0 without end."""
    for arg in reversed(command):
        if arg.startswith("--gtest_repeat="):
            try:
                return int(arg.split("=", 1)[1])
            except ValueError:
                continue
    try:
        return int(program_of(command)[0].get("GTEST_REPEAT", "1"))
    except ValueError:
        return 1


def asks_for_disabled(command):
    """Whether the command runs disabled cases too, by flag or by gtest's variable."""
    def on(value):
        return value not in ("", "0")
    for arg in command:
        for name in ("--gtest_also_run_disabled_tests", "GTEST_ALSO_RUN_DISABLED_TESTS"):
            if arg == name and name.startswith("--"):
                return True
            if arg.startswith(name + "="):
                return on(arg.split("=", 1)[1])
    return on(os.environ.get("GTEST_ALSO_RUN_DISABLED_TESTS", ""))


def program_of(command):
    """The test program's environment and its path: env(1) at the command's
    head sets or unsets variables before it."""
    environment = dict(os.environ)
    if os.path.basename(command[0]) != "env":
        return environment, command[0]
    args = iter(command[1:])
    for arg in args:
        if arg in ("-i", "--ignore-environment", "-"):
            environment.clear()
        elif arg in ("-u", "--unset"):
            environment.pop(next(args, ""), None)
        elif arg.startswith("-u") or arg.startswith("--unset="):
            environment.pop(arg[2:] if arg.startswith("-u") else arg.split("=", 1)[1], None)
        elif "=" in arg and not arg.startswith("-"):
            name, _, value = arg.partition("=")
            environment[name] = value
        elif not arg.startswith("-"):
            return environment, arg
    return environment, command[0]


def asked_report(command):
    """(format, path, whether a folder) of the results file the command asks
    gtest for, or None: its last --gtest_output, else GTEST_OUTPUT, else
    XML_OUTPUT_FILE, as gtest reads them; a relative path is from the working
    folder."""
    flags = [arg.split("=", 1)[1] for arg in command if arg.startswith("--gtest_output=")]
    environment, _ = program_of(command)
    if flags:
        asked = flags[-1]
    elif "GTEST_OUTPUT" in environment:
        asked = environment["GTEST_OUTPUT"]
    elif "XML_OUTPUT_FILE" in environment:
        asked = "xml:" + environment["XML_OUTPUT_FILE"]
    else:
        return None
    kind, colon, path = asked.partition(":")
    if kind not in FORMATS:
        return None  # gtest writes nothing for a format it does not know
    if not colon:
        return kind, os.path.join(os.getcwd(), "test_detail." + kind), False
    path = os.path.join(os.getcwd(), path)
    return kind, path, path.endswith("/")


def filter_matches(pattern, name):
    """Whether a gtest filter (positive patterns, then after a '-' negative
    ones, each ':'-separated, with '*' and '?') selects the case's full name."""
    def any_of(patterns):
        return any(re.fullmatch("".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in p), name,
                                re.S) for p in patterns.split(":") if p)
    positive, _, negative = pattern.partition("-")
    return (not positive or any_of(positive)) and not any_of(negative)


def is_disabled(suite, case):
    return any(fnmatch.fnmatchcase(name, pattern) for name in (suite, case) for pattern in DISABLED_PATTERNS)


def tie_to_runner():
    # The program dies with the runner, whatever ends it.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def kill_group(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def list_cases(command, scratch, deadline, folder=None):
    """The full names of the cases the command's filter runs, in their order, as
    gtest lists them in its JSON file, and where each is defined; the listing
    is killed at deadline() (it may move). It runs in folder, or here."""
    listing = os.path.join(scratch, "listing.json")
    if os.path.exists(listing):
        os.remove(listing)  # an earlier listing's must not stand for this one's
    process = subprocess.Popen(command + ["--gtest_list_tests", "--gtest_output=json:" + listing],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
                               errors="replace", process_group=0, preexec_fn=tie_to_runner, cwd=folder)
    while True:
        try:
            output = process.communicate(timeout=max(0.0, min(0.5, deadline() - time.monotonic())))[0]
            break
        except subprocess.TimeoutExpired:
            if time.monotonic() >= deadline():
                kill_group(process.pid)
                return 1, "run_gtest: the listing was killed: it had not ended when the run stopped\n", [], {}
    cases, places = [], {}
    try:
        with open(listing, encoding="utf-8") as f:
            suites = json.load(f).get("testsuites", [])
    except (OSError, ValueError):
        return process.returncode or 1, output + "run_gtest: gtest wrote no listing\n", cases, places
    also_disabled = asks_for_disabled(command)
    for suite in suites:
        for case in suite.get("testsuite", []):
            name = suite["name"] + "." + case["name"]
            places[name] = (case.get("file"), case.get("line"))
            if also_disabled or not is_disabled(suite["name"], case["name"]):
                cases.append(name)
    return process.returncode, output, cases, places


def dealt(cases, places, shard, shards):
    """The cases and places of shard (from 1) of shards, as gtest's own
    sharding deals them: the cases to run in turn, and a case left out with
    the next one to run."""
    running, chosen, kept, dealt_so_far = set(cases), [], {}, 0
    for name, place in places.items():
        if dealt_so_far % shards == shard - 1:
            kept[name] = place
            if name in running:
                chosen.append(name)
        dealt_so_far += name in running
    return chosen, kept


def first_that_fit(cases):
    """The first of the cases whose names one filter argument holds (one at
    least)."""
    named, size = [], 0
    for case in cases:
        size += len(case) + 1
        if named and size > FILTER_BYTES:
            break
        named.append(case)
    return named


# The label of the CTest entries that run many cases in one process through
# this runner.
SHARED_LABEL = "shared_process"


def runner_parts(command):
    """(the runner's options, the test program's command after its `--`) of
    a runner's command line, or None."""
    if "--" not in command or not any(os.path.basename(arg) == "run_gtest.py" for arg in command):
        return None
    at = command.index("--")
    return command[:at], command[at + 1:]


def shard_among(options):
    """The runner's --shard (k, n) among its options, or None."""
    for index, option in enumerate(options):
        if option.startswith("--shard="):
            return shard_of(option.split("=", 1)[1])
        if option == "--shard" and index + 1 < len(options):
            return shard_of(options[index + 1])
    return None


def read_manifest(path):
    """The shared entries the build's manifest lists: [(name, runner's
    command, working folder)]. CMake writes a line "test\tNAME" for each,
    then "folder\tDIR", then "arg\tARG" for each argument of the runner's
    command."""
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


class Listings:
    """The cases of the test programs, each program listed once."""

    def __init__(self, deadline=lambda: time.monotonic() + 60):
        self.listed = {}
        self.deadline = deadline

    def program(self, command, folder):
        """(the full names of the cases the program's command runs, as the
        runner lists them, and where each is defined); RuntimeError where
        the listing fails."""
        key = (tuple(command), folder)
        if key not in self.listed:
            with tempfile.TemporaryDirectory(prefix="run_gtest_listing_") as scratch:
                try:
                    status, output, cases, places = list_cases(command, scratch, self.deadline, folder)
                except OSError as error:
                    status, output = 1, "%s\n" % error
            if status != 0:
                raise RuntimeError("listing the cases of %s failed:\n%s" % (" ".join(command), output))
            self.listed[key] = cases, places
        return self.listed[key]

    def entry(self, command, folder):
        """The cases a shared entry's runner runs: its program's, of its shard."""
        options, program = runner_parts(command)
        cases, places = self.program(program, folder)
        shard = shard_among(options)
        return dealt(cases, places, *shard)[0] if shard is not None else cases


def entries_selected(chosen_by, tests, listings, first=False):
    """(the names of the entries among tests of which GTEST_FILTER's value
    selects a case, the full names of the cases of those looked at); with
    first, it stops at the first such entry."""
    chosen, names = [], []
    for name, command, folder in tests:
        cases = listings.entry(command, folder)
        names += cases
        if any(filter_matches(chosen_by, case) for case in cases):
            chosen.append(name)
            if first:
                break
    return chosen, names


def closest_cases(chosen_by, names):
    """The case names closest to each name GTEST_FILTER's value gives."""
    close, known = [], sorted(set(names))
    for wanted in chosen_by.partition("-")[0].split(":"):
        if wanted and not any(c in wanted for c in "*?"):
            close += [name for name in difflib.get_close_matches(wanted, known, 3, 0.8) if name not in close]
    return close


def unselected_told(chosen_by, names, tests, outcome):
    """What to tell of a GTEST_FILTER that selects none of the cases (names)
    of the shared entries (tests of them): their count, the outcome, and the
    names closest to each name it gives."""
    close = closest_cases(chosen_by, names)
    return ("GTEST_FILTER=%s selects none of the %d cases of the %d tests that run many cases in one process "
            "(ctest -L %s): %s; %s" %
            (chosen_by, len(set(names)), tests, SHARED_LABEL, outcome,
             "the closest case names: " + ", ".join(close) if close else
             "a test program's --gtest_list_tests lists its cases"))


def gtest_time(seconds):
    return ("%.3f" % seconds).rstrip("0").rstrip(".")


class JsonResults:
    """gtest's JSON results file."""
    extension = "json"

    @staticmethod
    def load(path):
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        if not isinstance(document, dict):
            raise ValueError("not gtest's results")
        return document

    @staticmethod
    def suites(document):
        for suite in document.get("testsuites", []):
            yield suite.get("name", ""), suite, [(case.get("name", ""), case) for case in suite.get("testsuite", [])]

    @staticmethod
    def outcome(case):
        """passed, failed or skipped; None for a case that did not run."""
        if case.get("status") != "RUN":
            return None
        return FAILED if case.get("failures") else SKIPPED if case.get("result") == "SKIPPED" else PASSED

    @staticmethod
    def seconds(node):
        try:
            return float(str(node.get("time", "0")).rstrip("s"))
        except ValueError:
            return 0.0

    @staticmethod
    def stamp():
        return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")

    @classmethod
    def made_case(cls, suite, name, place, outcome, messages, seconds):
        """A case as gtest writes it: passed, skipped, failed with messages, or
        (None) left out as disabled."""
        case = {"name": name}
        if place[0] is not None:
            case.update(file=place[0], line=place[1])
        if outcome is None:
            case.update(status="NOTRUN", result="SUPPRESSED", timestamp="1970-01-01T00:00:00Z")
        else:
            case.update(status="RUN", result="SKIPPED" if outcome == SKIPPED else "COMPLETED", timestamp=cls.stamp())
        case.update(time=gtest_time(seconds) + "s", classname=suite)
        if outcome == FAILED:
            case["failures"] = [{"failure": message, "type": ""} for message in messages]
        return case

    @classmethod
    def document(cls, top, suites):
        """The file's whole document: top's attributes, the suites' (their
        counts and times made anew), and their cases."""
        def counted(template, cases, seconds):
            node = dict(template)
            node.update(tests=len(cases), failures=sum(1 for c in cases if cls.outcome(c) == FAILED),
                        disabled=sum(1 for c in cases if c.get("status") == "NOTRUN"), errors=0,
                        time=gtest_time(seconds) + "s")
            return node
        made = []
        for template, cases, seconds in suites:
            node = counted(template, cases, seconds)
            node["testsuite"] = cases
            made.append(node)
        document = counted(top, [c for _, cases, _ in suites for c in cases], sum(s for _, _, s in suites))
        document["testsuites"] = made
        return document

    @classmethod
    def new_top(cls):
        return {"tests": 0, "failures": 0, "disabled": 0, "errors": 0, "timestamp": cls.stamp(), "time": "0s",
                "name": "AllTests"}

    @classmethod
    def new_suite(cls, name):
        return {"name": name, "tests": 0, "failures": 0, "disabled": 0, "errors": 0, "timestamp": cls.stamp(),
                "time": "0s"}

    @staticmethod
    def dump(document, f):
        f.write(json.dumps(document, indent=2) + "\n")


class XmlResults:
    """gtest's XML results file."""
    extension = "xml"

    @staticmethod
    def load(path):
        root = ElementTree.parse(path).getroot()
        if root.tag != "testsuites":
            raise ValueError("not gtest's results")
        return root

    @staticmethod
    def suites(document):
        for suite in document.findall("testsuite"):
            yield suite.get("name", ""), suite, [(case.get("name", ""), case) for case in suite.findall("testcase")]

    @staticmethod
    def outcome(case):
        if case.get("status") != "run":
            return None
        return FAILED if case.find("failure") is not None else SKIPPED if case.get("result") == "skipped" else PASSED

    @staticmethod
    def seconds(node):
        try:
            return float(node.get("time", "0"))
        except ValueError:
            return 0.0

    @staticmethod
    def stamp():
        return datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3]

    @classmethod
    def made_case(cls, suite, name, place, outcome, messages, seconds):
        case = ElementTree.Element("testcase", name=name)
        if place[0] is not None:
            case.set("file", str(place[0]))
            case.set("line", str(place[1]))
        ran = outcome is not None
        for key, value in (("status", "run" if ran else "notrun"),
                           ("result", "skipped" if outcome == SKIPPED else "completed" if ran else "suppressed"),
                           ("time", gtest_time(seconds)), ("timestamp", cls.stamp() if ran else "1970-01-01T00:00:00.000"),
                           ("classname", suite)):
            case.set(key, value)
        if outcome == FAILED:
            for message in messages:
                ElementTree.SubElement(case, "failure", message=message, type="").text = message
        elif outcome == SKIPPED:
            message = "\n".join(messages)
            ElementTree.SubElement(case, "skipped", message=message).text = message
        return case

    @classmethod
    def document(cls, top, suites):
        def counted(template, tag, cases, seconds, skipped):
            node = ElementTree.Element(tag, dict(template.attrib))
            node.set("tests", str(len(cases)))
            node.set("failures", str(sum(1 for c in cases if cls.outcome(c) == FAILED)))
            node.set("disabled", str(sum(1 for c in cases if c.get("status") == "notrun")))
            if skipped:
                node.set("skipped", str(sum(1 for c in cases if cls.outcome(c) == SKIPPED)))
            node.set("errors", "0")
            node.set("time", gtest_time(seconds))
            return node
        document = counted(top, "testsuites", [c for _, cases, _ in suites for c in cases],
                           sum(s for _, _, s in suites), False)
        for template, cases, seconds in suites:
            node = counted(template, "testsuite", cases, seconds, True)
            node.extend(cases)
            document.append(node)
        return document

    @classmethod
    def new_top(cls):
        return ElementTree.Element("testsuites", {"tests": "0", "failures": "0", "disabled": "0", "errors": "0",
                                                  "time": "0", "timestamp": cls.stamp(), "name": "AllTests"})

    @classmethod
    def new_suite(cls, name):
        return ElementTree.Element("testsuite", {"name": name, "tests": "0", "failures": "0", "disabled": "0",
                                                 "skipped": "0", "errors": "0", "time": "0", "timestamp": cls.stamp()})

    @staticmethod
    def dump(document, f):
        ElementTree.indent(document)
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n' + ElementTree.tostring(document, encoding="unicode") + "\n")


FORMATS = {"json": JsonResults, "xml": XmlResults}


def read_results(kind, path):
    """(document, {case: passed, failed or skipped} of the cases it ran) of a
    results file, or None where there is none or it is not whole."""
    try:
        document = kind.load(path)
    except (OSError, ValueError, ElementTree.ParseError):
        return None
    outcomes = {}
    for suite, _, cases in kind.suites(document):
        for name, case in cases:
            outcome = kind.outcome(case)
            if outcome is not None and name:
                outcomes[suite + "." + name] = outcome
    return document, outcomes


def merged_results(kind, documents, order, made, failed=(), overruled=()):
    """One results document of every case the documents hold (a later
    document's run of a case over an earlier one's), and of those made
    (case: node) that none of them ran, that failed (where the documents hold
    a run that did not), or that are overruled (crashed, hung or not run as
    often as asked, whatever a document holds), in the listing's order."""
    top, templates, seconds, chosen = None, {}, {}, {}
    for document in documents:
        top = document if top is None else top
        for suite, node, cases in kind.suites(document):
            templates.setdefault(suite, node)
            seconds[suite] = seconds.get(suite, 0.0) + kind.seconds(node)
            for name, case in cases:
                full = suite + "." + name
                if full not in chosen or kind.outcome(case) is not None:
                    chosen[full] = case
    for full, case in made.items():
        if full not in chosen or kind.outcome(chosen[full]) is None or full in overruled or (
                full in failed and kind.outcome(chosen[full]) != FAILED):
            chosen[full] = case
    rank = {name: index for index, name in enumerate(order)}
    by_suite = {}
    for full in sorted(chosen, key=lambda name: rank.get(name, len(rank))):
        by_suite.setdefault(full.split(".", 1)[0], []).append(chosen[full])
    suites = [(templates.get(suite) if suite in templates else kind.new_suite(suite), cases, seconds.get(suite, 0.0))
              for suite, cases in by_suite.items()]
    return kind.document(top if top is not None else kind.new_top(), suites)


def write_report(kind, path, folder, program, document):
    """Writes the document where gtest would: a file replaced whole, or in a
    folder the program's name, numbered after the names taken; the path."""
    if folder:
        os.makedirs(path, exist_ok=True)
        for number in range(1_000_000):
            name = os.path.join(path, "%s%s.%s" % (program, "_%d" % number if number else "", kind.extension))
            try:
                descriptor = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
            except FileExistsError:
                continue
            with os.fdopen(descriptor, "w", encoding="utf-8") as f:
                kind.dump(document, f)
            return name
        raise OSError("no free name in %s" % path)
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    scratch = tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=os.path.dirname(path) or ".",
                                          prefix=".%s." % os.path.basename(path), delete=False)
    try:
        with scratch as f:
            kind.dump(document, f)
        os.chmod(scratch.name, 0o666 & ~current_umask())
        os.replace(scratch.name, path)
    except BaseException:
        os.unlink(scratch.name)
        raise
    return path


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "signal %d" % number


class Reader:
    """Whole lines from a non-blocking descriptor."""

    def __init__(self, fd):
        self.fd = fd
        os.set_blocking(fd, False)
        self.pending = b""
        self.closed = False

    def read(self):
        """The whole lines that have come (the last part too once the end came);
        at most a few MiB a call, so that a program that prints without end
        does not hold the runner."""
        for _ in range(64):
            if self.closed:
                break
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            except OSError:
                data = b""
            if data:
                self.pending += data
            else:
                self.closed = True
        *whole, self.pending = self.pending.split(b"\n")
        got = [line.decode(errors="replace") for line in whole]
        if self.closed and self.pending:
            got.append(self.pending.decode(errors="replace"))
            self.pending = b""
        return got


class Writes:
    """How many times a file was closed after it was written to: gtest writes
    its results file whole at the end of each of its iterations, so that the
    count tells which iteration's it holds. None where it cannot be known."""

    def __init__(self, path):
        self.name = os.fsencode(os.path.basename(path))
        self.count = 0
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        # Its openings too: the kernel folds an event into the one before
        # when they are alike and that one was not read yet.
        if self.fd >= 0 and libc.inotify_add_watch(self.fd, os.fsencode(os.path.dirname(path)),
                                                   IN_OPEN | IN_CLOSE_WRITE) < 0:
            os.close(self.fd)
            self.fd = -1
        if self.fd < 0:
            self.count = None

    def read(self):
        """The count so far."""
        while self.fd >= 0 and self.count is not None:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            at = 0
            while at + 16 <= len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, at)
                if mask & IN_Q_OVERFLOW:
                    self.count = None
                    break
                if mask & IN_CLOSE_WRITE and data[at + 16:at + 16 + length].rstrip(b"\0") == self.name:
                    self.count += 1
                at += 16 + length
        return self.count

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


class Run:
    """One process of the command: its output, the events gtest streams about
    it, and where in the output each event came."""

    def __init__(self, command, scratch, number, kind, keep_lines, watch):
        self.results_file = os.path.join(scratch, "results_%d.%s" % (number, kind.extension))
        # Under repeats, the times gtest wrote its results file.
        self.writes = Writes(self.results_file) if watch else None
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        # Death tests that start the program again connect too.
        self.listener.listen(64)
        self.listener.setblocking(False)
        port = self.listener.getsockname()[1]
        command = command + ["--gtest_stream_result_to=127.0.0.1:%d" % port,
                             "--gtest_output=%s:%s" % (kind.extension, self.results_file)]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, process_group=0, preexec_fn=tie_to_runner)
        self.pid = self.pgid = self.process.pid
        self.status = None
        self.output = Reader(self.process.stdout.fileno())
        # What it printed: its lines, or in place of those that cannot be
        # gtest's, empty ones.
        self.lines = []
        self.keep_lines = keep_lines
        self.read_before_events = 0
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.output.fd, selectors.EVENT_READ, "output")
        self.registered = {self.output.fd}
        self.selector.register(self.listener, selectors.EVENT_READ, "listener")
        self.connections = []  # (socket, reader); the first is the program's own
        self.events_closed = False

    def poll(self):
        """The process's status once it has ended (and is reaped), else None."""
        if self.status is None:
            try:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
            except ChildProcessError:
                pid, status = 0, 0
            if pid == self.pid:
                self.ended(status)
        return self.status

    def ended(self, status):
        self.status = os.waitstatus_to_exitcode(status)
        self.process.returncode = self.status

    def reap(self):
        """Reaps what of the group has ended (orphans come to this process);
        True while any of it is left."""
        while True:
            try:
                pid, status = os.waitpid(-self.pgid, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                break
            if pid == self.pid:
                self.ended(status)
        return group_alive(self.pgid)

    def gone(self):
        return self.poll() is not None and not self.reap()

    @property
    def drained(self):
        return self.output.closed and (self.events_closed or not self.connections)

    def wait(self, seconds):
        """Waits for output or events; returns what has come (see take)."""
        ready = self.selector.select(max(0.0, seconds))
        if any(key.data == "listener" for key, _ in ready):
            self.accept()
        return self.take()

    def accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return
            reader = Reader(connection.fileno())
            self.connections.append((connection, reader))
            self.selector.register(connection, selectors.EVENT_READ, "events")

    def read_output(self):
        got = self.output.read()
        self.lines += got if self.keep_lines else [line if line.startswith("[") else "" for line in got]
        if self.output.closed and self.output.fd in self.registered:
            self.selector.unregister(self.output.fd)
            self.registered.discard(self.output.fd)
        return got

    def take(self):
        """What has come so far: (the new lines, [(event, low, high)]): gtest
        sent each event after it printed the first `low` lines (those read
        before the events were last read, when it had not come), and before
        it printed more than the first `high` (read after it came)."""
        self.accept()
        lines = self.read_output()
        low, self.read_before_events = self.read_before_events, len(self.lines)
        events = []
        for index, (connection, reader) in enumerate(self.connections):
            got = reader.read()
            # Only the program's own connection; a death test's new process
            # streams nothing but its greeting.
            if index == 0:
                events += got
                if reader.closed:
                    self.events_closed = True
            if reader.closed and connection.fileno() != -1:
                self.selector.unregister(connection)
                connection.close()
        lines += self.read_output()
        high = len(self.lines) + (1 if self.output.pending else 0)
        return lines, [(event, low, high) for event in events]

    def kill_group(self):
        kill_group(self.pgid)

    def written(self):
        """How many times gtest wrote its results file, where that is watched
        and known, else None."""
        return self.writes.read() if self.writes is not None else None

    def close(self):
        if self.writes is not None:
            self.writes.close()
        self.selector.close()
        self.process.stdout.close()
        self.listener.close()
        for connection, _ in self.connections:
            connection.close()


def parse_event(line):
    fields = {}
    for part in line.split("&"):
        key, _, value = part.partition("=")
        fields[key] = urllib.parse.unquote(value)
    return fields


def suite_of(case):
    return case.split(".", 1)[0]


class Progress:
    """Where a process is, by gtest's events: in which suite and case, which
    of its cases it has ended, and where in its output each case started and
    ended."""

    def __init__(self, cases):
        self.cases = cases
        self.started = False      # gtest's iteration began
        self.finished = False     # and ended
        self.program_ended = False  # gtest ended its last iteration too
        self.iteration_passed = True  # every iteration that ended passed
        self.iterations = self.iterations_ended = 0
        self.suite = None         # the suite being set up, run or torn down
        self.suite_ran = None     # the case of it that ended last
        self.last_suite = None    # the suite that ended last
        self.running = None       # the case running
        self.last_case = None     # the case that ended last
        self.ended = {}           # case: passed (True) or not, by its last end event
        self.ended_now = set()    # the cases ended in the iteration running
        self.failed_suites = []   # suites that ended failed (by a case or outside them)
        self.start_at = {}        # case: (low, high) of its last start event in the output
        self.end_at = {}          # case: (low, high) of its last end event
        # case: [start (low, high), end (low, high) or None, passed or None]
        # of each run of it (gtest runs it again in each iteration)
        self.runs = {}
        self.last_event = 0       # low of the last event
        self.after_end = {}       # case: high of the event after its end
        self.parts = {}           # case: the failures and skips it reported
        self.seconds = {}         # case: its time, by its end event
        self.just_ended = None
        self.stretch_started = time.monotonic()

    def apply(self, line, low, high):
        fields = parse_event(line)
        event = fields.get("event")
        if event is None:
            return
        if self.just_ended is not None:
            self.after_end[self.just_ended], self.just_ended = high, None
        self.last_event = low
        if event == "TestPartResult":
            if self.running is not None:
                place = fields.get("file") or "unknown file"
                if fields.get("line", "-1") not in ("", "-1"):
                    place += ":" + fields["line"]
                self.parts.setdefault(self.running, []).append(place + "\n" + fields.get("message", ""))
            return
        self.stretch_started = time.monotonic()
        if event == "TestIterationStart":
            self.started, self.finished = True, False
            self.ended_now, self.last_suite = set(), None
            self.iterations += 1
        elif event == "TestProgramEnd":
            self.program_ended = True
        elif event == "TestIterationEnd":
            self.finished = True
            self.iterations_ended += 1
            self.iteration_passed = self.iteration_passed and fields.get("passed") == "1"
        elif event == "TestCaseStart":
            self.suite, self.suite_ran = fields.get("name", ""), None
        elif event == "TestCaseEnd":
            if fields.get("passed") != "1":
                self.failed_suites.append(self.suite)
            self.last_suite, self.suite = self.suite, None
        elif event == "TestStart":
            self.start("%s.%s" % (self.suite, fields.get("name", "")), low, high)
        elif event == "TestEnd" and self.running is not None:
            self.ended[self.running] = fields.get("passed") == "1"
            self.ended_now.add(self.running)
            self.end_at[self.running] = (low, high)
            self.runs[self.running][-1][1:] = [(low, high), self.ended[self.running]]
            try:
                self.seconds[self.running] = int(fields.get("elapsed_time", "0").rstrip("ms")) / 1000
            except ValueError:
                pass
            self.last_case = self.suite_ran = self.just_ended = self.running
            self.running = None

    def start(self, case, low, high):
        self.running = case
        self.start_at[case] = (low, high)
        self.runs.setdefault(case, []).append([(low, high), None, None])

    def left_of(self, suite, ended=None):
        ended = self.ended if ended is None else ended
        return [c for c in self.cases if suite_of(c) == suite and c not in ended]

    def where(self):
        """Where the process is when no case runs."""
        if not self.started:
            return "at the program's start, before its cases"
        if self.finished:
            return "at the program's exit, after its cases"
        if self.suite is not None:
            if self.suite_ran is None:
                return "in the set-up of suite %s, before its first case" % self.suite
            if not self.left_of(self.suite, self.ended_now):
                return "in the tear-down of suite %s, after its last case" % self.suite
            return "in suite %s, after its case %s" % (self.suite, self.suite_ran)
        if self.last_suite is None:
            return "in the environment's set-up, before the first suite"
        if all(c in self.ended_now for c in self.cases):
            return "in the environment's tear-down, after the last suite"
        return "between suite %s and the next" % self.last_suite

    def blocked(self):
        """The cases no new process would run either: those of a suite whose
        set-up never ended, or all when the program's own start did not."""
        if not self.started or (self.suite is None and self.last_suite is None):
            return [c for c in self.cases if c not in self.ended]
        if self.suite is not None and self.suite_ran is None:
            return self.left_of(self.suite)
        return []


def gtest_line(line):
    """(tag, case, whether it holds the time) of a line as gtest prints a
    case's start or end, or None."""
    match = GTEST_LINE_RE.match(line)
    return (match.group(1), match.group(2), match.group(4) is not None) if match else None


class Marks:
    """A process's output and where in it gtest printed its lines about each
    case."""

    def __init__(self, lines):
        self.lines = lines
        self.starts, self.ended = {}, {}  # case: [index]; case: [(index, tag)]
        for index, line in enumerate(lines):
            named = gtest_line(line)
            if named is None:
                continue
            tag, case, timed = named
            if tag == RUN_TAG and line == "[%s] %s" % (RUN_TAG, case):
                self.starts.setdefault(case, []).append(index)
            elif tag != RUN_TAG and timed:
                self.ended.setdefault(case, []).append((index, tag))

    def start(self, case, low, high, wide):
        """Where the case's output begins, by its start event's (low, high):
        after gtest's start line for it, which ends there."""
        found = [i + 1 for i in self.starts.get(case, []) if low <= i + 1 <= high]
        if not found:
            return low if wide else min(high, len(self.lines))
        return min(found) if wide else max(found)

    def end(self, case, low, high, wide):
        """Where the case's output ends, by its end event's (low, high): at
        gtest's end line for it, which begins there."""
        found = [i for i, _ in self.ended.get(case, []) if low <= i <= high]
        if not found:
            return min(high, len(self.lines)) if wide else low
        return max(found) if wide else min(found)

    def ends(self, case, low, high):
        """The tags of gtest's end lines for the case that begin between low
        and high."""
        return {tag for i, tag in self.ended.get(case, []) if low <= i <= high}

    def ends_after(self, case, low):
        return any(i >= low for i, _ in self.ended.get(case, []))


class Runner:
    def __init__(self, command, seconds, case_seconds, brief=False, start_seconds=0, shard=None, manifest=None):
        self.command = command
        self.manifest = manifest  # the build's list of its shared entries
        self.shard = shard    # (k, n): only the k-th of n shards' cases
        self.brief = brief
        self.started = time.monotonic()
        self.run_seconds = seconds
        self.deadline = self.started + seconds
        self.stop_reason = None  # set when the runner is stopped from outside
        self.case_seconds = case_seconds
        self.start_seconds = start_seconds
        self.asked = asked_report(command)
        self.kind = FORMATS[self.asked[0]] if self.asked else JsonResults
        self.documents = []   # the results files' documents, one a process
        self.parts = {}       # case: the failures and skips its events reported
        self.seconds = {}     # case: its time, by its end event
        self.results = {}     # case: passed, failed or skipped (failed in any run)
        # gtest's repeats each case is to run (without end: once at least),
        # and the runs of each that ended, in all processes.
        self.repeats = repeats_of(command)
        self.wanted = self.repeats if self.repeats >= 1 else 1
        self.runs = {}
        self.crashed = {}     # case: how its process ended
        self.hung = []
        self.blocked = {}     # case: why it could not run
        self.troubles = []    # what went wrong outside any case
        self.stopped = False  # the entry's time ran out
        self.alone = None     # the case the next process runs on its own
        self.ran_alone = set()
        self.current = None
        self.lingering = []   # runs whose processes had not gone yet
        self.scratch = None
        self.processes = 0

    def settled(self, case):
        return (case in self.results and self.runs.get(case, 0) >= self.wanted) or case in self.crashed or (
            case in self.hung or case in self.blocked)

    def owed(self, case):
        """The runs of gtest's repeats the case has still to run."""
        return max(self.wanted - self.runs.get(case, 0), 1)

    def next_command(self, todo):
        """The cases the next process runs and its command: under repeats
        those that owe the most runs, as many times as they owe them."""
        if self.wanted > 1:
            most = max(self.owed(c) for c in todo)
            todo = [c for c in todo if self.owed(c) == most]
        named = first_that_fit(todo)
        command = with_filter(self.command, ":".join(named))
        if self.wanted > 1:
            command = with_flag(command, "--gtest_repeat=", str(self.owed(named[0])))
        return named, command

    def still_to_run(self, cases):
        return [c for c in cases if not self.settled(c)]

    def take(self, run, progress, taken):
        lines, events = taken
        if not self.brief:
            for line in lines:
                out(line)
        for event, low, high in events:
            progress.apply(event, low, high)

    def settle(self, run, progress, killed):
        """After the process ended or was killed: it and what of its group is
        left go (what an ended one left is killed and named), and its output
        and events close; each wait bounded, and all by the entry's time."""
        def until(seconds):
            return min(time.monotonic() + seconds, self.deadline)
        limit = until(LEFTOVER_SECONDS)
        while not run.gone() and time.monotonic() < limit:
            self.take(run, progress, run.wait(0.1))
        if killed is None and run.poll() is not None and run.reap():
            self.troubles.append("processes the test program started outlived it (killed now)")
            run.kill_group()
            limit = until(LEFTOVER_SECONDS)
            while run.reap() and time.monotonic() < limit:
                self.take(run, progress, run.wait(0.1))
        limit = until(OUTPUT_SECONDS)
        while not run.drained and time.monotonic() < limit:
            self.take(run, progress, run.wait(0.1))
        self.take(run, progress, run.take())
        if not run.output.closed and run.gone():
            self.troubles.append("a process outside the test program's group still holds its output")

    def run_once(self, cases, command):
        """Runs the cases in one process; False when nothing more is worth starting."""
        self.processes += 1
        repeats = repeats_of(command)
        run = Run(command, self.scratch, self.processes, self.kind, self.brief, repeats != 1)
        self.current = run
        progress = Progress(cases)
        settled_before = sum(1 for c in cases if self.settled(c))
        runs_before = sum(self.runs.get(c, 0) for c in cases)

        killed = None  # why the runner ended the process, if it did
        while run.poll() is None:
            now = time.monotonic()
            patience = self.patience(progress)
            if now >= self.deadline:
                killed = self.stop_reason or "the entry's time ran out"
                self.stopped = True
            elif now - progress.stretch_started >= patience:
                killed = "no end after %d s" % patience
            if killed is not None:
                run.kill_group()
                break
            self.take(run, progress, run.wait(min(0.5, self.deadline - now, progress.stretch_started + patience - now)))
        self.take(run, progress, run.take())
        # Once the entry's time is out, the report comes first: what was
        # killed is waited for after it.
        if not self.stopped:
            self.settle(run, progress, killed)
            if time.monotonic() >= self.deadline:
                self.stopped = True
        written = run.written()
        run.close()
        self.current = None
        if not run.gone():
            self.lingering.append(run)
        status = run.status
        # Whole only when gtest ended an iteration (it writes it then), and
        # under repeats the last one's only once gtest ended its program or
        # wrote it once an iteration: one left by a process that ended in a
        # later iteration is an earlier one's, which tells nothing of the
        # cases' last runs.
        results = read_results(self.kind, run.results_file)
        outcomes = None
        if results is not None:
            self.documents.append(results[0])
            if repeats == 1 or progress.program_ended or written == repeats:
                outcomes = results[1]
        for case, parts in progress.parts.items():
            self.parts.setdefault(case, []).extend(parts)
        self.seconds.update(progress.seconds)
        marks = Marks(run.lines)
        lost = False
        started = self.started_by_line(progress, marks) if outcomes is None and not progress.finished else None
        if started is not None:
            # Its start event went with the process (or with the stream a
            # suite's set-up closed); its start line did not.
            progress.start(started, marks.starts[started][-1] + 1, marks.starts[started][-1] + 1)
        else:
            lost = self.events_lost(progress, marks)
        if outcomes is not None and not progress.finished:
            # Its events stopped short, but gtest ended its run: the results
            # file tells the rest.
            progress.finished = True
            progress.iteration_passed = progress.iteration_passed and FAILED not in outcomes.values()
            progress.running = None
        self.decide(progress, outcomes, marks)
        # The runs each case ended here: all that were asked where gtest
        # ended its last iteration.
        for case in cases:
            ended = sum(1 for _, end, _ in progress.runs.get(case, []) if end is not None)
            if outcomes is not None and case in outcomes:
                ended = max(ended, repeats, 1)
            self.runs[case] = self.runs.get(case, 0) + ended
        if self.brief:
            for line in self.shown(progress, marks, lost):
                out(line)

        running = progress.running
        how = ("killed by %s" % signal_name(-status)) if status is not None and status < 0 else (
            "ended with status %s" % status if status is not None else "was killed")
        if running is not None and lost and self.stopped:
            self.blocked[running] = "its process's events stopped in it, and then: %s" % killed
        elif running is not None and lost and running not in self.ran_alone:
            what = "the process's events stopped in case %s, and it left no results file%s (%s)" % (
                running, "" if results is None else " of its last iteration",
                "killed: %s" % killed if killed is not None else how)
            self.troubles.append(what)
            out("run_gtest: %s; it runs again on its own" % what)
            self.alone = running
        elif running is not None:
            if killed is not None:
                self.hung.append(running)
                out("[   HUNG   ] %s (%s; killed)" % (running, killed))
            else:
                self.crashed[running] = "the process " + how
                out("[ CRASHED  ] %s (the process %s)" % (running, how))
        elif killed is not None or not progress.finished:
            where = progress.where()
            what = ("the process was killed outside any case, %s: %s" % (where, killed) if killed is not None else
                    "the process %s outside any case, %s" % (how, where))
            self.troubles.append(what)
            out("run_gtest: " + what)
            for case in progress.blocked():
                self.blocked[case] = "the process stopped " + where
        elif status != (0 if progress.iteration_passed else 1):
            self.troubles.append("the process %s outside any case, %s" % (how, progress.where()))
        elif outcomes is None:
            self.troubles.append("the process ended its run with status %d but left no results file%s" %
                                 (status, "" if results is None else " of its last iteration"))
        # A suite or the whole run that failed with none of its cases.
        for suite in progress.failed_suites:
            if not any(self.results.get(c) == FAILED for c in progress.ended if suite_of(c) == suite):
                self.troubles.append("suite %s failed outside its cases (in its set-up or tear-down)" % suite)
        if progress.finished and not progress.iteration_passed and not progress.failed_suites and not (
                outcomes and FAILED in outcomes.values()):
            self.troubles.append("the environment's set-up or tear-down failed")
        if progress.finished:
            # What gtest did not run, it would not run again.
            for case in cases:
                if not self.settled(case):
                    self.blocked[case] = "its process ran to its end without it"
        # Only a process that got somewhere is worth starting again.
        return not self.stopped and (self.alone is not None or
                                     sum(1 for c in cases if self.settled(c)) > settled_before or
                                     sum(self.runs.get(c, 0) for c in cases) > runs_before)

    @staticmethod
    def started_by_line(progress, marks):
        """Where no case runs by the events: the case of the process whose
        start gtest printed last, after the last event, with nothing of
        gtest's after it (the case that died or hangs), or None."""
        if progress.running is not None:
            return None
        for line in reversed(marks.lines[progress.last_event:]):
            if not GTEST_TAG_RE.match(line):
                continue
            named = gtest_line(line)
            if named is None or named[0] != RUN_TAG or line != "[%s] %s" % (RUN_TAG, named[1]):
                return None
            case = named[1]
            if case not in progress.cases or case in progress.ended_now or (
                    progress.suite is not None and suite_of(case) != progress.suite):
                return None
            return case
        return None

    @staticmethod
    def events_lost(progress, marks):
        """Whether the process went on after its events stopped in the case
        running: gtest printed the case's end after its start. (That their
        stream closed while the process ran tells nothing: gtest closes it
        itself when exit() is called.)"""
        case = progress.running
        if case is None or progress.finished:
            return False
        # After its last start line there (its start line of an iteration
        # before may come in the same stretch).
        low, high = progress.start_at[case]
        return marks.ends_after(case, marks.start(case, low, high, False) if marks.starts.get(case) else low)

    def decide(self, progress, outcomes, marks):
        """The outcome of each case of the process: failed where it failed in
        any of gtest's iterations (its results file holds the last one only)
        or an earlier process, else gtest's results file of the last
        iteration where it has one, else its last end event (and its end line
        for a skip)."""
        for case in progress.cases:
            ran = []
            for _, end, passed in progress.runs.get(case, []):
                if end is None:
                    continue
                if passed:
                    ran.append(PASSED)
                else:
                    # gtest streams a skip as a case that did not pass; its
                    # end line, printed right after the end event, tells them
                    # apart.
                    ends = marks.ends(case, *end)
                    ran.append(SKIPPED if SKIPPED_TAG in ends and FAILED_TAG not in ends else FAILED)
            # Under repeats, a failure in an earlier process stays.
            if self.results.get(case) == FAILED or FAILED in ran:
                self.results[case] = FAILED
            elif outcomes is not None and case in outcomes:
                self.results[case] = outcomes[case]
            elif ran:
                self.results[case] = ran[-1]

    def shown(self, progress, marks, lost):
        """In brief, what of the output is shown: all but what a case that
        passed or skipped printed between its start and its end, and, outside
        the cases, gtest's chatter and its lines about those cases. A case's
        start and end are where their events came, narrowed to gtest's line
        for them there; where a case printed such a line too, a case that
        failed is taken to span the most, one that passed the least."""
        lines = marks.lines
        # The case running at the end ran last in a process that died or hung
        # (it may have passed an iteration before).
        dying = set() if lost or progress.running is None else {progress.running}
        quiet = {c for c in progress.cases if self.results.get(c) in (PASSED, SKIPPED)} - dying
        state = [None] * len(lines)  # True: a failed case's, False: a passed case's
        for case, runs in progress.runs.items():
            wide = case not in quiet
            # Its runs one after another: each after the one before, and
            # ending before the next one's start line.
            floor, starts = 0, marks.starts.get(case, [])
            for number, ((low, high), ended, _) in enumerate(runs):
                low, high = max(low, floor), max(high, floor)
                after = len(runs) - number - 1  # the runs after it need start lines too
                if len(starts) > after:
                    high = max(low, min(high, starts[-1 - after] + 1))
                begin = marks.start(case, low, high, wide)
                if ended is not None:
                    end_low, end_high = max(ended[0], begin), max(ended[1], begin)
                    later = [i for i in marks.starts.get(case, []) if i >= begin]
                    if number + 1 < len(runs) and later:
                        end_high = max(end_low, min(end_high, later[0]))
                    end = marks.end(case, end_low, end_high, wide)
                elif lost and not wide:
                    continue  # where it ended is not known
                else:
                    end = len(lines)
                floor = max(floor, end)
                for index in range(begin, end):
                    if wide or state[index] is None:
                        state[index] = wide
        shown = []
        for line, mark in zip(lines, state):
            if mark is None:
                named = gtest_line(line)
                if named is not None and named[1] in quiet:
                    continue
                mark = named is not None and named[0] != RUN_TAG and named[2] or not CHATTER_RE.match(line)
            if mark:
                shown.append(line)
        return shown

    def patience(self, progress):
        return self.case_seconds + (self.start_seconds if not progress.ended else 0)

    def run(self):
        self.scratch = tempfile.mkdtemp(prefix="run_gtest_")
        try:
            status = self.run_in_scratch()
            return status if self.tidy() else 1
        finally:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def run_in_scratch(self):
        status, listing, cases, places = list_cases(self.command, self.scratch, lambda: self.deadline)
        listing_cases, places_listed = cases, places
        if status == 0 and self.shard is not None:
            cases, places = dealt(cases, places, *self.shard)
        if status != 0 or not cases:
            out(listing.rstrip())
            out("run_gtest: the filter lists no case to run" if status == 0 else
                "run_gtest: listing the cases failed with status %d" % status)
            return 1
        # GTEST_FILTER narrows what the command's own filter (and shard) gives,
        # which gtest's flag would otherwise keep from it.
        chosen_by = program_of(self.command)[0].get("GTEST_FILTER")
        if chosen_by is not None:
            narrowed = [c for c in cases if filter_matches(chosen_by, c)]
            if not narrowed:
                return self.none_selected(chosen_by, cases, listing_cases, places_listed)
            out("run_gtest: GTEST_FILTER=%s selects %d of the %d cases here" % (chosen_by, len(narrowed), len(cases)))
            cases = narrowed
            places = {c: place for c, place in places.items() if filter_matches(chosen_by, c)}
        # The first process as asked (a shard's or a narrowed run's by its
        # cases' names); the next ones by the names of the cases still to run,
        # as many as a filter holds, and under repeats as many times as they
        # still owe.
        todo, command = cases, self.command
        if self.shard is not None or chosen_by is not None:
            todo = first_that_fit(cases)
            command = with_filter(self.command, ":".join(todo))
        while todo and not self.stopped:
            if not self.run_once(todo, command):
                break
            todo = self.still_to_run(cases)
            if todo and not self.stopped:
                if self.alone is not None:
                    alone, self.alone = self.alone, None
                    self.ran_alone.add(alone)
                    # What its cut-short run reported is told again.
                    self.parts.pop(alone, None)
                    named, command = self.next_command([alone])
                    out("run_gtest: %s runs again on its own, in a new process" % alone)
                else:
                    named, command = self.next_command(todo)
                    if self.wanted > 1:
                        owed = self.owed(named[0])
                        out("run_gtest: %d of %d cases owe runs; %d of them run %d more time%s, in a new process" %
                            (len(todo), len(cases), len(named), owed, "" if owed == 1 else "s"))
                    else:
                        out("run_gtest: %d of %d cases left, run in a new process" % (len(todo), len(cases)))
                todo = named
        self.write_asked_report(cases, places)
        return self.report(cases)

    def none_selected(self, chosen_by, cases, listed, places):
        """Where GTEST_FILTER selects none of this entry's cases: a skip
        where it selects a case of another entry of the build's manifest (or
        no manifest is given), else a failure, which every entry it reaches
        reports, however a run selects them."""
        here = "run_gtest: GTEST_FILTER=%s selects none of the %d cases here" % (chosen_by, len(cases))
        if self.manifest is None:
            out(here + ": skipped")
            return SKIPPED_STATUS
        try:
            tests = read_manifest(self.manifest)
        except OSError as error:
            out(here + "; the build's list of the tests that run many cases in one process could not be read: %s" %
                error)
            return 1
        listings = Listings(lambda: self.deadline)
        listings.listed[(tuple(self.command), os.getcwd())] = listed, places
        # The entries of this program first: the other shards most likely
        # hold the cases.
        program = program_of(self.command)[1]
        tests = [test for test in tests if runner_parts(test[1]) is not None]
        tests.sort(key=lambda test: program_of(runner_parts(test[1])[1])[1] != program)
        chosen, names, unlisted = [], [], []
        for test in tests:
            try:
                found, seen = entries_selected(chosen_by, [test], listings)
            except RuntimeError as error:
                unlisted.append("%s (%s)" % (test[0], str(error).splitlines()[0]))
                continue
            names += seen
            if found:
                chosen = found
                break
        if chosen:
            out(here + ": skipped (it selects cases of %s)" % chosen[0])
            return SKIPPED_STATUS
        out("run_gtest: " + unselected_told(chosen_by, names, len(tests) - len(unlisted),
                                            "each of them fails, and none runs a case"))
        for entry in unlisted:
            out("run_gtest: not looked at, its cases could not be listed: " + entry)
        return 1

    def not_run(self, cases):
        """The cases that did not run, or not as many times as the repeats
        ask, and did not fail, crash or hang in the runs they had."""
        return [c for c in cases if (not self.settled(c) or c in self.blocked) and c not in self.crashed and
                c not in self.hung and self.results.get(c) != FAILED]

    def why_not_run(self, case):
        if case in self.blocked:
            return self.blocked[case]
        if self.runs.get(case, 0):
            return "it ran %d of its %d runs" % (self.runs[case], self.wanted)
        return None

    def write_asked_report(self, cases, places):
        """The results file the command asked gtest for, of all its processes;
        the cases no results file holds as the runner judged them."""
        if self.asked is None:
            return
        made, asked, not_run = {}, set(cases), set(self.not_run(cases))
        for case in places:
            if case not in asked:
                suite, name = case.split(".", 1)
                made[case] = self.kind.made_case(suite, name, places[case], None, [], 0.0)
        for case in cases:
            outcome, messages = self.results.get(case), self.parts.get(case, [])
            if case in self.crashed:
                outcome, messages = FAILED, messages + ["crashed: " + self.crashed[case]]
            elif case in self.hung:
                outcome, messages = FAILED, messages + ["hung: it did not end in time and was killed"]
            elif case in not_run or outcome is None:
                why = self.why_not_run(case)
                outcome, messages = FAILED, ["not run" + (": " + why if why else "")]
            elif outcome == FAILED and not messages:
                messages = ["failed"]
            suite, name = case.split(".", 1)
            made[case] = self.kind.made_case(suite, name, places.get(case, (None, None)), outcome, messages,
                                             self.seconds.get(case, 0.0))
        _, path, folder = self.asked
        overruled = not_run | set(self.crashed) | set(self.hung)
        failed = {c for c in cases if self.results.get(c) == FAILED} - overruled
        document = merged_results(self.kind, self.documents, list(places), made, failed, overruled)
        try:
            write_report(self.kind, path, folder, os.path.basename(program_of(self.command)[1]), document)
        except OSError as error:
            self.troubles.append("the results file asked for could not be written: %s" % error)

    def report(self, cases):
        not_run = self.not_run(cases)
        # A case that ran in an earlier iteration and crashed or hung in a
        # later one counts as the latter.
        ended = [c for c in cases if c not in self.crashed and c not in self.hung]
        failed = [c for c in ended if self.results.get(c) == FAILED]
        # A case that passed its first runs but not all the repeats asked for
        # counts as not run.
        ended = [c for c in ended if c not in not_run]
        passed = sum(1 for c in ended if self.results.get(c) == PASSED)
        skipped = sum(1 for c in ended if self.results.get(c) == SKIPPED)
        out()
        out("run_gtest: %d cases: %d passed, %d skipped, %d failed, %d crashed, %d hung, %d not run" %
            (len(cases), passed, skipped, len(failed), len(self.crashed), len(self.hung), len(not_run)))
        for case in failed:
            out("run_gtest: FAILED   %s" % case)
        for case in cases:
            if case in self.crashed:
                out("run_gtest: CRASHED  %s (%s)" % (case, self.crashed[case]))
        for case in self.hung:
            out("run_gtest: HUNG     %s" % case)
        for case in not_run:
            why = self.why_not_run(case)
            out("run_gtest: NOT RUN  %s" % case + (" (%s)" % why if why else ""))
        for trouble in self.troubles:
            out("run_gtest: %s" % trouble)
        if self.stopped:
            out("run_gtest: stopped: %s" % (self.stop_reason or "the entry's time, %g s, ran out" % self.run_seconds))
        out("run_gtest: reported %.1f s after the start" % (time.monotonic() - self.started))
        return 0 if not (failed or self.crashed or self.hung or not_run or self.troubles) else 1

    def tidy(self):
        """After the report: what was killed has a few seconds to go, and is
        named when it has not; False then."""
        limit = time.monotonic() + TIDY_SECONDS
        while self.lingering and time.monotonic() < limit:
            for run in self.lingering:
                run.kill_group()
            self.lingering = [run for run in self.lingering if not run.gone()]
            if self.lingering:
                time.sleep(0.05)
        if self.lingering:
            out("run_gtest: processes of the test program had not gone %d s after they were killed (left behind)" %
                TIDY_SECONDS)
            return False
        return True


def shard_of(text):
    k, slash, n = text.partition("/")
    if not (slash and k.isdigit() and n.isdigit() and 1 <= int(k) <= int(n)):
        raise argparse.ArgumentTypeError("not K/N with 1 <= K <= N: %r" % text)
    return int(k), int(n)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--seconds", type=float, default=3600, help="the whole run's time")
    parser.add_argument("--case-seconds", type=float, default=600, help="one case's time, and the most between cases")
    parser.add_argument("--start-seconds", type=float, default=0, help="more for a process's first case")
    parser.add_argument("--shard", type=shard_of, help="K/N: only the K-th (from 1) of N shards' cases")
    parser.add_argument("--brief", action="store_true", help="only the output of cases that do not pass")
    parser.add_argument("--manifest", help="the build's list of its shared entries: a GTEST_FILTER that selects "
                                           "none of their cases fails")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    runner = Runner(command, args.seconds, args.case_seconds, args.brief, args.start_seconds, args.shard,
                    args.manifest)
    # What the test programs leave behind comes here, to be seen and reaped.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    # Ended from outside (Ctrl-C, a kill): the run stops as when its time is
    # out, and reports; a second time, at once.
    def stop(number, _frame):
        if runner.stop_reason is None:
            runner.stop_reason = "stopped by %s" % signal_name(number)
            runner.deadline = time.monotonic()
            return
        if runner.current is not None:
            runner.current.kill_group()
        if runner.scratch is not None:
            shutil.rmtree(runner.scratch, ignore_errors=True)
        os._exit(1)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    return runner.run()


if __name__ == "__main__":
    sys.exit(main())
