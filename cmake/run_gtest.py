#!/usr/bin/env python3
"""Runs the cases of a gtest filter in one process, and goes on after a crash.

  run_gtest.py [--seconds N] [--case-seconds N] [--start-seconds N] [--brief] -- COMMAND ... --gtest_filter=F

COMMAND (a test program, or env(1) and one) runs with the filter in a process
group of its own; what it prints is passed on as it comes. Only gtest's own
reports count: it streams its events (a suite or a case starting or ending)
to this runner over a loopback socket as they happen, and writes its results
to a JSON file of each process at the end, which decides the outcome of every
case it holds. Nothing a case prints can pass for them.

When the process dies while a case runs (a signal, an exit, a sanitizer's
report), that case is named as crashed, and the filter's cases that have not
run yet run in a new process; a case that runs longer than --case-seconds is
killed, named as hung, and the rest go on the same way. The time between
cases is bounded the same way: a suite's set-up or tear-down, the
environment's, or the program's start or exit that dies or takes longer is
named as such; the cases of a suite whose set-up never ended are named as not
run, the others run in a new process. The first case of each process, and
what comes before it, has --start-seconds more: it pays for what the process
sets up once (a renderer's first pipelines, say). Once the process has ended,
no process of its group may be left: what is left is killed and named. At
--seconds after the start the run stops, and the cases still to run are named
as not run. A process that settled none of the cases it was given is not
started again. DISABLED_ cases are left out, as gtest leaves them, unless the
command asks for them (--gtest_also_run_disabled_tests).

With --brief only the output of the cases that fail, crash or hang is passed
on, and what the program prints outside any case.

Exit status 0 when every case of the filter ran and none failed, crashed or
hung, nothing outside the cases failed, the processes ended well and left
nothing behind; 1 otherwise.
"""

import argparse
import ctypes
import fnmatch
import json
import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

PASSED, FAILED, SKIPPED = "passed", "failed", "skipped"
# gtest's own line that ends a case, printed right after its end event.
END_LINE_RE = re.compile(r"^\[ {7}OK \] (\S+) \(|^\[  FAILED  \] (\S+) \(|^\[  SKIPPED \] (\S+) \(")
RUN_LINE = "[ RUN      ] "
# What gtest itself prints around the cases, left out in brief.
CHATTER_RE = re.compile(r"^(\[[ =-]{10}\]|\[  (PASSED|FAILED|SKIPPED) |Running main\(\) from |Note: Google Test filter|"
                        r" *YOU HAVE \d+ DISABLED|\s*$|\s*\d+ FAILED TESTS?$)")
# gtest's rule for a disabled case, on its suite's name and on its own.
DISABLED_PATTERNS = ("DISABLED_*", "*/DISABLED_*")

# The longest filter of named cases a new process gets: one argument may hold
# 128 KiB.
FILTER_BYTES = 100_000
# How long an ended process's group has to empty, and its output to close.
LEFTOVER_SECONDS = 5
PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36


def out(line=""):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def with_filter(command, pattern):
    """The command with its --gtest_filter (or one more argument) set to pattern."""
    flag = "--gtest_filter="
    replaced = [flag + pattern if arg.startswith(flag) else arg for arg in command]
    if replaced == command and not any(arg.startswith(flag) for arg in command):
        replaced.append(flag + pattern)
    return replaced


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


def is_disabled(suite, case):
    return any(fnmatch.fnmatchcase(name, pattern) for name in (suite, case) for pattern in DISABLED_PATTERNS)


def tie_to_runner():
    # The program dies with the runner, whatever ends it.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def list_cases(command, scratch):
    """The full names of the cases the command's filter runs, in their order, as
    gtest lists them in its JSON file."""
    listing = os.path.join(scratch, "listing.json")
    listed = subprocess.run(command + ["--gtest_list_tests", "--gtest_output=json:" + listing],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
                            errors="replace", check=False)
    cases = []
    try:
        with open(listing, encoding="utf-8") as f:
            suites = json.load(f).get("testsuites", [])
    except (OSError, ValueError):
        return listed.returncode or 1, listed.stdout + "run_gtest: gtest wrote no listing\n", cases
    also_disabled = asks_for_disabled(command)
    for suite in suites:
        for case in suite.get("testsuite", []):
            if also_disabled or not is_disabled(suite["name"], case["name"]):
                cases.append(suite["name"] + "." + case["name"])
    return listed.returncode, listed.stdout, cases


def json_results(path):
    """case: passed, failed or skipped, for every case gtest's JSON file says ran."""
    try:
        with open(path, encoding="utf-8") as f:
            suites = json.load(f).get("testsuites", [])
    except (OSError, ValueError):
        return None
    results = {}
    for suite in suites:
        for case in suite.get("testsuite", []):
            if case.get("status") != "RUN" or not case.get("name"):
                continue
            outcome = FAILED if case.get("failures") else SKIPPED if case.get("result") == "SKIPPED" else PASSED
            results[suite["name"] + "." + case["name"]] = outcome
    return results


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def reap(pgid):
    """Reaps what of the group has ended; True while any of it is left."""
    while True:
        try:
            pid, _ = os.waitpid(-pgid, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            break
    return group_alive(pgid)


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
        """The whole lines that have come (the last part too once the end came)."""
        while not self.closed:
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


class Run:
    """One process of the command: its output, and the events gtest streams
    about it."""

    def __init__(self, command, scratch, number):
        self.results_file = os.path.join(scratch, "results_%d.json" % number)
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        # Death tests that start the program again connect too.
        self.listener.listen(64)
        self.listener.setblocking(False)
        port = self.listener.getsockname()[1]
        command = command + ["--gtest_stream_result_to=127.0.0.1:%d" % port,
                             "--gtest_output=json:" + self.results_file]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, process_group=0, preexec_fn=tie_to_runner)
        self.pgid = self.process.pid
        self.output = Reader(self.process.stdout.fileno())
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.output.fd, selectors.EVENT_READ, "output")
        self.registered = {self.output.fd}
        self.selector.register(self.listener, selectors.EVENT_READ, "listener")
        self.connections = []  # (socket, reader); the first is the program's own
        self.events_closed = False

    @property
    def closed(self):
        return self.output.closed

    def wait(self, seconds):
        """Waits for output or events; returns (lines, events) that have come."""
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
            reader = Reader(connection.fileno())
            self.connections.append((connection, reader))
            self.selector.register(connection, selectors.EVENT_READ, "events")

    def take(self):
        """What has come so far: the output's lines first, as gtest prints a
        case's start before it streams it."""
        self.accept()
        lines = self.output.read()
        if self.output.closed and self.output.fd in self.registered:
            self.selector.unregister(self.output.fd)
            self.registered.discard(self.output.fd)
        events = []
        for index, (connection, reader) in enumerate(self.connections):
            got = reader.read()
            # Only the program's own connection; a death test's new process
            # streams nothing but its greeting.
            if index == 0:
                events += got
                self.events_closed = reader.closed
            if reader.closed and connection.fileno() != -1:
                self.selector.unregister(connection)
                connection.close()
        return lines, events

    def kill_group(self):
        try:
            os.killpg(self.pgid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def close(self):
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
    """Where a process is, by gtest's events: in which suite and case, and
    which of its cases it has ended."""

    def __init__(self, cases):
        self.cases = cases
        self.started = False      # gtest's iteration began
        self.finished = False     # and ended
        self.iteration_passed = True
        self.suite = None         # the suite being set up, run or torn down
        self.suite_ran = None     # the case of it that ended last
        self.last_suite = None    # the suite that ended last
        self.running = None       # the case running
        self.started_cases = []   # the cases started, in their order
        self.last_case = None     # the case that ended last
        self.ended = {}           # case: passed (True) or not, by its end event
        self.failed_suites = []   # suites that ended failed (by a case or outside them)
        self.stretch_started = time.monotonic()

    def apply(self, line):
        fields = parse_event(line)
        event = fields.get("event")
        if event is None or event == "TestPartResult":
            return
        self.stretch_started = time.monotonic()
        if event == "TestIterationStart":
            self.started = True
        elif event == "TestIterationEnd":
            self.finished = True
            self.iteration_passed = fields.get("passed") == "1"
        elif event == "TestCaseStart":
            self.suite, self.suite_ran = fields.get("name", ""), None
        elif event == "TestCaseEnd":
            if fields.get("passed") != "1":
                self.failed_suites.append(self.suite)
            self.last_suite, self.suite = self.suite, None
        elif event == "TestStart":
            self.running = "%s.%s" % (self.suite, fields.get("name", ""))
            self.started_cases.append(self.running)
        elif event == "TestEnd" and self.running is not None:
            self.ended[self.running] = fields.get("passed") == "1"
            self.last_case = self.suite_ran = self.running
            self.running = None

    def left_of(self, suite):
        return [c for c in self.cases if suite_of(c) == suite and c not in self.ended]

    def where(self):
        """Where the process is when no case runs."""
        if not self.started:
            return "at the program's start, before its cases"
        if self.finished:
            return "at the program's exit, after its cases"
        if self.suite is not None:
            if self.suite_ran is None:
                return "in the set-up of suite %s, before its first case" % self.suite
            if not self.left_of(self.suite):
                return "in the tear-down of suite %s, after its last case" % self.suite
            return "in suite %s, after its case %s" % (self.suite, self.suite_ran)
        if self.last_suite is None:
            return "in the environment's set-up, before the first suite"
        if all(c in self.ended for c in self.cases):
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


def split_blocks(lines, started):
    """The output split by gtest's start lines of the cases started, in their
    order: (case, its lines up to its end line) and (None, the lines between)."""
    blocks, at = [], 0
    for k, case in enumerate(started):
        start = RUN_LINE + case
        begin = next((i for i in range(at, len(lines)) if lines[i] == start), None)
        if begin is None:
            continue
        blocks.append((None, lines[at:begin]))
        following = RUN_LINE + started[k + 1] if k + 1 < len(started) else None
        end = begin + 1
        while end < len(lines) and lines[end] != following:
            match = END_LINE_RE.match(lines[end])
            end += 1
            if match and case in match.groups():
                break
        blocks.append((case, lines[begin:end]))
        at = end
    blocks.append((None, lines[at:]))
    return blocks


class Runner:
    def __init__(self, command, seconds, case_seconds, brief=False, start_seconds=0):
        self.command = command
        self.brief = brief
        self.deadline = time.monotonic() + seconds
        self.case_seconds = case_seconds
        self.start_seconds = start_seconds
        self.results = {}     # case: passed, failed or skipped
        self.crashed = {}     # case: how its process ended
        self.hung = []
        self.blocked = {}     # case: why it could not run
        self.troubles = []    # what went wrong outside any case
        self.stopped = False  # the entry's time ran out
        self.current = None
        self.scratch = None
        self.processes = 0
        self.lines = []       # the process's output (in brief) or gtest's lines of it

    def settled(self, case):
        return case in self.results or case in self.crashed or case in self.hung or case in self.blocked

    def still_to_run(self, cases):
        return [c for c in cases if not self.settled(c)]

    def run_once(self, cases, command):
        """Runs the cases in one process; False when nothing more is worth starting."""
        self.processes += 1
        run = Run(command, self.scratch, self.processes)
        self.current = run
        progress = Progress(cases)
        self.lines = []
        settled_before = sum(1 for c in cases if self.settled(c))

        def take(lines_events):
            lines, events = lines_events
            for line in lines:
                if not self.brief:
                    out(line)
                if self.brief or line.startswith("["):
                    self.lines.append(line)
            for event in events:
                progress.apply(event)

        killed = None  # why the runner ended the process, if it did
        while run.process.poll() is None:
            now = time.monotonic()
            patience = self.patience(progress)
            if now >= self.deadline:
                killed = "the entry's time ran out"
                self.stopped = True
            elif now - progress.stretch_started >= patience:
                killed = "no end after %d s" % patience
            if killed is not None:
                run.kill_group()
                run.process.wait()
                break
            take(run.wait(min(0.5, self.deadline - now, progress.stretch_started + patience - now)))
        status = run.process.returncode
        # What the process printed last is read, and what it started must
        # end with it (orphans come to this process, which reaps them).
        settle = time.monotonic() + LEFTOVER_SECONDS
        while time.monotonic() < settle and reap(run.pgid):
            take(run.wait(0.1))
        if reap(run.pgid):
            self.troubles.append("processes the test program started outlived it (killed now)")
            run.kill_group()
            while reap(run.pgid):
                time.sleep(0.05)
        settle = time.monotonic() + 2
        while not (run.closed and (run.events_closed or not run.connections)) and time.monotonic() < settle:
            take(run.wait(0.1))
        take(run.take())
        if not run.closed:
            self.troubles.append("a process outside the test program's group still holds its output")
        run.close()
        self.current = None
        blocks = split_blocks(self.lines, progress.started_cases)
        self.lines = []
        self.decide(progress, json_results(run.results_file), blocks)
        if self.brief:
            self.show(blocks)

        running = progress.running
        how = ("killed by %s" % signal_name(-status)) if status < 0 else ("ended with status %d" % status)
        if running is not None:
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
        # A suite or the whole run that failed with none of its cases.
        for suite in progress.failed_suites:
            if not any(self.results.get(c) == FAILED for c in progress.ended if suite_of(c) == suite):
                self.troubles.append("suite %s failed outside its cases (in its set-up or tear-down)" % suite)
        if progress.finished and not progress.iteration_passed and not progress.failed_suites:
            self.troubles.append("the environment's set-up or tear-down failed")
        if progress.finished:
            # What gtest did not run, it would not run again.
            for case in cases:
                if not self.settled(case):
                    self.blocked[case] = "its process ran to its end without it"
        # Only a process that got somewhere is worth starting again.
        return not self.stopped and sum(1 for c in cases if self.settled(c)) > settled_before

    def decide(self, progress, from_json, blocks):
        """The outcome of each case that ended: gtest's results file where it
        has one, else its end event (and its end line for a skip)."""
        last_lines = {case: lines[-1] for case, lines in blocks if case is not None}
        for case, passed in progress.ended.items():
            if from_json is not None and case in from_json:
                self.results[case] = from_json[case]
            elif passed:
                self.results[case] = PASSED
            else:
                skipped = last_lines.get(case, "").startswith("[  SKIPPED ] %s (" % case)
                self.results[case] = SKIPPED if skipped else FAILED

    def show(self, blocks):
        """In brief, the output of the cases that did not pass or skip, and
        what came outside the cases."""
        for case, lines in blocks:
            if case is None:
                lines = [line for line in lines if not CHATTER_RE.match(line)]
            elif self.results.get(case) in (PASSED, SKIPPED):
                continue
            for line in lines:
                out(line)

    def patience(self, progress):
        return self.case_seconds + (self.start_seconds if not progress.ended else 0)

    def run(self):
        self.scratch = tempfile.mkdtemp(prefix="run_gtest_")
        try:
            return self.run_in_scratch()
        finally:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def run_in_scratch(self):
        status, listing, cases = list_cases(self.command, self.scratch)
        if status != 0 or not cases:
            out(listing.rstrip())
            out("run_gtest: the filter lists no case to run" if status == 0 else
                "run_gtest: listing the cases failed with status %d" % status)
            return 1
        # The first process as asked; the next ones by the names of the cases
        # still to run, as many as a filter holds.
        todo, command = cases, self.command
        while todo and not self.stopped:
            if not self.run_once(todo, command):
                break
            todo = self.still_to_run(cases)
            if todo and not self.stopped:
                out("run_gtest: %d of %d cases left, run in a new process" % (len(todo), len(cases)))
                named, size = [], 0
                for case in todo:
                    size += len(case) + 1
                    if named and size > FILTER_BYTES:
                        break
                    named.append(case)
                todo, command = named, with_filter(self.command, ":".join(named))
        return self.report(cases)

    def report(self, cases):
        not_run = [c for c in cases if not self.settled(c) or c in self.blocked]
        failed = [c for c in cases if self.results.get(c) == FAILED]
        passed = sum(1 for c in cases if self.results.get(c) == PASSED)
        skipped = sum(1 for c in cases if self.results.get(c) == SKIPPED)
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
            why = self.blocked.get(case)
            out("run_gtest: NOT RUN  %s" % case + (" (%s)" % why if why else ""))
        for trouble in self.troubles:
            out("run_gtest: %s" % trouble)
        return 0 if not (failed or self.crashed or self.hung or not_run or self.troubles) else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--seconds", type=float, default=3600, help="the whole run's time")
    parser.add_argument("--case-seconds", type=float, default=600, help="one case's time, and the most between cases")
    parser.add_argument("--start-seconds", type=float, default=0, help="more for a process's first case")
    parser.add_argument("--brief", action="store_true", help="only the output of cases that do not pass")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    runner = Runner(command, args.seconds, args.case_seconds, args.brief, args.start_seconds)
    # What the test programs leave behind comes here, to be seen and reaped.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    # Ended from outside (CTest's timeout, Ctrl-C): the program goes too.
    def stop(number, _frame):
        out("run_gtest: stopped by %s" % signal_name(number))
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
