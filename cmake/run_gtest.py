#!/usr/bin/env python3
"""Runs the cases of a gtest filter in one process, and goes on after a crash.

  run_gtest.py [--seconds N] [--case-seconds N] [--start-seconds N] [--brief] -- COMMAND ... --gtest_filter=F

COMMAND (a test program, or env(1) and one) runs with the filter in a process
group of its own; what it prints is passed on as it comes. When it dies while
a case runs (a signal, an exit, a sanitizer's report), that case is named as
crashed, and the filter's cases that have not run yet run in a new process; a
case that runs longer than --case-seconds is killed, named as hung, and the
rest go on the same way. The first case of each process has --start-seconds
more: it pays for what the process sets up once (a renderer's first
pipelines, say). Once the process has ended, no process of its group
may be left: what is left is killed and named. At --seconds after the start
the run stops, and the cases still to run are named as not run.

With --brief only the output of the cases that fail, crash or hang is passed
on, and what the program prints outside any case.

Exit status 0 when every case of the filter ran and none failed, crashed or
hung, the processes ended well and left nothing behind; 1 otherwise.
"""

import argparse
import ctypes
import os
import re
import selectors
import signal
import subprocess
import sys
import time

RUN_RE = re.compile(r"\[ RUN      \] (\S+)")
END_RE = re.compile(r"\[ {7}OK \] (\S+?)(?:,| \(|$)|\[  FAILED  \] (\S+?)(?:,| \(|$)|\[  SKIPPED \] (\S+?)(?:,| \(|$)")
PASSED, FAILED, SKIPPED = "passed", "failed", "skipped"
# What gtest itself prints around the cases, left out in brief.
CHATTER_RE = re.compile(r"^(\[[ =-]{10}\]|\[  (PASSED|FAILED|SKIPPED) |Running main\(\) from |Note: Google Test filter|"
                        r" *YOU HAVE \d+ DISABLED|\s*$|\s*\d+ FAILED TESTS?$)")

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


def tie_to_runner():
    # The program dies with the runner, whatever ends it.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def list_cases(command):
    """The full names of the cases the command's filter runs, in their order."""
    listed = subprocess.run(command + ["--gtest_list_tests"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, text=True, errors="replace", check=False)
    cases, suite = [], None
    for line in listed.stdout.splitlines():
        name = line.split("#", 1)[0].rstrip()
        if not name:
            continue
        if not line.startswith(" "):
            suite = name if name.endswith(".") else None
        elif suite is not None:
            cases.append(suite + name.strip())
    return listed.returncode, listed.stdout, cases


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


class Run:
    """One process of the command, its output read line by line."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, process_group=0, preexec_fn=tie_to_runner)
        self.pgid = self.process.pid
        self.fd = self.process.stdout.fileno()
        os.set_blocking(self.fd, False)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.fd, selectors.EVENT_READ)
        self.pending = b""
        self.closed = False

    def lines(self, seconds):
        """The whole lines that come within the time (fewer when the output closes)."""
        got = []
        if self.closed:
            time.sleep(max(0.0, min(seconds, 0.05)))
            return got
        if self.selector.select(max(0.0, seconds)):
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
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

    def kill_group(self):
        try:
            os.killpg(self.pgid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def close(self):
        self.selector.close()
        self.process.stdout.close()


class Runner:
    def __init__(self, command, seconds, case_seconds, brief=False, start_seconds=0):
        self.command = command
        self.brief = brief
        self.held = []        # a case's output, in brief, until its end tells
        self.deadline = time.monotonic() + seconds
        self.case_seconds = case_seconds
        self.start_seconds = start_seconds
        self.results = {}     # case: passed, failed or skipped
        self.crashed = {}     # case: how its process ended
        self.hung = []
        self.troubles = []    # what went wrong outside any case
        self.stopped = False  # the entry's time ran out
        self.current = None

    def still_to_run(self, cases):
        return [c for c in cases if c not in self.results and c not in self.crashed and c not in self.hung]

    def run_once(self, cases, command):
        """Runs the cases in one process; False when nothing more is worth starting."""
        run = Run(command)
        self.current = run
        state = {"running": None, "started": time.monotonic(), "progress": False, "ended": 0}

        def pass_on(seconds):
            for line in run.lines(seconds):
                self.pass_line(line)
                self.read(line, state)

        killed = None  # why the runner ended the process, if it did
        while run.process.poll() is None:
            now = time.monotonic()
            if now >= self.deadline:
                killed = "the entry's time ran out"
                self.stopped = True
            elif state["running"] is not None and now - state["started"] >= self.patience(state):
                killed = "no end after %d s" % self.patience(state)
            if killed is not None:
                run.kill_group()
                run.process.wait()
                break
            pass_on(min(0.5, self.deadline - now))
        status = run.process.returncode
        # What the process printed last is read, and what it started must
        # end with it (orphans come to this process, which reaps them).
        settle = time.monotonic() + LEFTOVER_SECONDS
        while time.monotonic() < settle and reap(run.pgid):
            pass_on(0.1)
        if reap(run.pgid):
            self.troubles.append("processes the test program started outlived it (killed now)")
            run.kill_group()
            while reap(run.pgid):
                time.sleep(0.05)
        settle = time.monotonic() + 2
        while not run.closed and time.monotonic() < settle:
            pass_on(0.1)
        if not run.closed:
            self.troubles.append("a process outside the test program's group still holds its output")
        run.close()
        self.current = None

        running = state["running"]
        self.show_held(outside=running is None)
        if killed is not None:
            if running is not None:
                self.hung.append(running)
                out("[   HUNG   ] %s (%s; killed)" % (running, killed))
            else:
                self.troubles.append("the process was killed outside any case: %s" % killed)
            return not self.stopped
        how = ("killed by %s" % signal_name(-status)) if status < 0 else ("ended with status %d" % status)
        if running is not None:
            self.crashed[running] = "the process " + how
            out("[ CRASHED  ] %s (the process %s)" % (running, how))
            return True
        failures = any(self.results.get(c) == FAILED for c in cases)
        if status < 0 or status > 1 or (status == 1) != failures:
            self.troubles.append("the process %s outside any case" % how)
        # Only a process that got somewhere is worth starting again.
        return state["progress"]

    def patience(self, state):
        return self.case_seconds + (self.start_seconds if state["ended"] == 0 else 0)

    def pass_line(self, line):
        if self.brief:
            self.held.append(line)
        else:
            out(line)

    def show_held(self, outside=False):
        for line in self.held:
            if not (outside and CHATTER_RE.match(line)):
                out(line)
        self.held = []

    def read(self, line, state):
        match = RUN_RE.search(line)
        if match:
            if self.brief:
                # What came before the case is shown; the case's own lines wait.
                self.held.pop()
                self.show_held(outside=True)
                self.held.append(line)
            state.update(running=match.group(1), started=time.monotonic(), progress=True)
            return
        match = END_RE.search(line)
        if match and state["running"] is not None:
            name = next(g for g in match.groups() if g is not None)
            if name == state["running"]:
                self.results[name] = PASSED if match.group(1) else FAILED if match.group(2) else SKIPPED
                state.update(running=None, started=time.monotonic(), ended=state["ended"] + 1)
                if self.results[name] == FAILED:
                    self.show_held()
                self.held = []

    def run(self):
        status, listing, cases = list_cases(self.command)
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
        not_run = self.still_to_run(cases)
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
            out("run_gtest: NOT RUN  %s" % case)
        for trouble in self.troubles:
            out("run_gtest: %s" % trouble)
        return 0 if not (failed or self.crashed or self.hung or not_run or self.troubles) else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--seconds", type=float, default=3600, help="the whole run's time")
    parser.add_argument("--case-seconds", type=float, default=600, help="one case's time")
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
        sys.exit(1)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    return runner.run()


if __name__ == "__main__":
    sys.exit(main())
