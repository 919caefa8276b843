#!/usr/bin/env python3
"""Runs the end-to-end tests in parallel, each in its own process with its
own data directories, and ends with the line "N passed, N failed" (and
", N skipped" when a test needs an optional system package that this
machine lacks). Any other skip counts as a failure. A test passes (or is
skipped) only when it exits so and the framework has written that verdict,
which it does once every clean-up check is done; a test that exits with 0
otherwise (os._exit(0) in its body) fails. A failed test's output, with the
tails of its nodes' logs, is printed in full. However a test ends, every
program it started and left running is ended, and the test fails; a
program it left that had ended with anything but 0 (a node that crashed
just before the test's end) fails it too, named with how it ended. Every
program of the tests running when the runner gets SIGHUP, SIGINT or SIGTERM
is ended too, after which the runner exits with 128 plus the signal's
number.

Usage: test_runner.py --build-dir DIR [-j JOBS] [--no-gui] [TEST ...]
"""

import argparse
import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from test_framework.test_framework import RUN_DIR_VARIABLE, VERDICT_FILE, VERDICTS, become_subreaper
from test_framework.util import MACHINE_TMP, children, command_line, describe_exit, read_file

HERE = os.path.dirname(os.path.abspath(__file__))
STOP_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)

# Every test, slowest first so that parallel runs finish together.
TESTS = [
    "feature_superblock.py",
    "feature_masternode_payments.py",
    "feature_masternode_run.py",
    "wallet_staking.py",
    "feature_payment_enforcement.py",
    "wallet_crash.py",
    "feature_crash_import.py",
    "feature_crash_mining.py",
    "feature_reindex.py",
    "feature_restart_check.py",
    "gui_tour.py",
    "gui_start_stop.py",
    "gui_wallet_pages.py",
    "gui_tools.py",
    "gui_encrypt.py",
    "gui_keytools.py",
    "gui_send_handover.py",
    "gui_long_tmpdir.py",
    "gui_payment_request.py",
    "gui_stop_exit_code.py",
    "gui_stop_after_start.py",
    "gui_fatal_error.py",
    "feature_damaged_databases.py",
    "rpc_rawtransaction.py",
    "feature_masternode_wallet.py",
    "rpc_net.py",
    "p2p_masternode_list.py",
    "rpc_budget.py",
    "p2p_budget.py",
    "rpc_budget_vote.py",
    "p2p_instant_lock_masternodes.py",
    "rpc_mempool.py",
    "rpc_blocktemplate.py",
    "rpc_blockchain.py",
    "rpc_damaged_tip.py",
    "feature_runner_timeout.py",
    "feature_runner_signals.py",
    "feature_runner_verdict.py",
    "feature_stop_exit_code.py",
    "feature_stop_after_start.py",
    "feature_exit_reason.py",
    "feature_startstop.py",
    "wallet_send.py",
    "wallet_rescan.py",
    "wallet_basic.py",
    "wallet_history.py",
    "wallet_dump.py",
    "wallet_encrypt.py",
    "wallet_corrupt.py",
    "wallet_salvage.py",
    "wallet_salvage_records.py",
    "wallet_salvage_copy.py",
    "wallet_backups.py",
    "wallet_keypool_refill.py",
    "wallet_keypool_reserve.py",
    "wallet_keypool_used.py",
    "p2p_listen_connect.py",
    "p2p_instant_lock.py",
    "p2p_messages.py",
    "p2p_sync.py",
    "feature_sporks.py",
    "p2p_alerts.py",
    "p2p_hostile.py",
    "rpc_hostile.py",
    "feature_daemon.py",
    "feature_datadir_lock.py",
    "feature_blocknotify.py",
    "cli_node.py",
    "feature_config.py",
    "feature_help.py",
    "feature_sanitizer_reports.py",
]

EXIT_SKIPPED = 77
# What the framework prints for the one accepted reason to skip.
SKIP_MARK = "skipped: missing optional package "


# Each test runs in a session of its own, with this variable set to a value
# of its own in its environment, which the programs it starts inherit. The
# runner is the subreaper of the processes the tests leave: once a test's
# process has ended, the programs it left (its nodes, a -daemon node that
# left its session, an X server) are the runner's children, running or
# ended and not yet waited for; its session's processes and those that
# carry its value are found too. Those still running are killed, and so are
# the programs they leave in turn, until none is left; every one that is the
# runner's child is waited for and its end read, so that one that had ended
# badly by itself is told. Only then is the test's process waited for, so
# that its id, the id of its process group, is not given to another process
# meanwhile. The runner waits for no other process than these and the
# tests' own, each by its id.
RUN_MARK = "KLQ_TEST_RUN"

_running = {}  # the Popen of each test running, by its mark
_running_lock = threading.Lock()
_stopping = threading.Event()
_left = {}  # what the sweeps found wrong of each test, by its mark
_left_lock = threading.Lock()
# The command line and test of each process seen while its test ran, by its
# id and start time (an id is given again once the process is waited for).
_seen = {}
_seen_lock = threading.Lock()
_killed = set()  # the id and start time of each process the runner killed
# One sweep at a time: a sweep takes the ends of every test's leftovers it
# finds, and a test's list of what went wrong is complete once its own
# sweep, after the others', finds nothing.
_sweep_lock = threading.Lock()


class RunnerStopped(BaseException):
    """Raised in the main thread by SIGHUP, SIGTERM or SIGINT."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def proc_stat(pid):
    """The fields of /proc/PID/stat after the program's name: state, parent,
    process group, session..."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[-1].split()


def process_key(pid):
    """The process's id and start time, which tell it from a later process
    given the same id; None for one that is gone."""
    try:
        return pid, int(proc_stat(pid)[19])
    except (OSError, IndexError, ValueError):
        return None


def process_state(pid):
    """The state letter of the process ("Z" once it has ended), "" when it
    is gone."""
    try:
        return proc_stat(pid)[0]
    except (OSError, IndexError):
        return ""


def descendants(pid):
    """The ids of the process's children, theirs, and so on, from /proc's
    list of the children of each of their threads: a test is the subreaper
    of what its programs leave, so these are all its processes."""
    found, parents = [], [pid]
    while parents:
        parent = parents.pop()
        try:
            threads = os.listdir("/proc/%d/task" % parent)
        except OSError:
            continue  # gone meanwhile
        for thread in threads:
            try:
                with open("/proc/%d/task/%s/children" % (parent, thread)) as f:
                    kids = [int(kid) for kid in f.read().split()]
            except OSError:
                continue
            found += kids
            parents += kids
    return found


def note_processes(process, mark):
    """Notes the command line of each running process of the test: one that
    has ended no longer shows its own."""
    for pid in descendants(process.pid):
        key, what = process_key(pid), command_line(pid)
        if key is not None and what:
            with _seen_lock:
                _seen[key] = (what, mark)


def forget_processes(mark):
    with _seen_lock:
        for key in [key for key, (_, owner) in _seen.items() if owner == mark]:
            del _seen[key]


def describe_process(pid, key):
    """The program and arguments of a process: its own while it runs, else
    those noted while its test ran, else its name."""
    what = command_line(pid)
    if not what:
        with _seen_lock:
            what = _seen.get(key, ("", None))[0]
    if not what:
        try:
            with open("/proc/%d/stat" % pid) as f:
                what = f.read().split("(", 1)[1].rsplit(")", 1)[0]
        except (OSError, IndexError):
            what = "gone"
    return what


def test_processes(process, mark):
    """The ids of the processes of a test but its own: those in its process
    group or session, and those whose environment holds RUN_MARK=mark."""
    entry = ("%s=%s" % (RUN_MARK, mark)).encode()
    pids = []
    for pid in map(int, filter(str.isdigit, os.listdir("/proc"))):
        if pid == process.pid:
            continue
        try:
            fields = proc_stat(pid)
            with open("/proc/%d/environ" % pid, "rb") as f:
                marked = entry in f.read().split(b"\0")
        except OSError:
            continue  # gone meanwhile
        if marked or process.pid in (int(fields[2]), int(fields[3])):
            pids.append(pid)
    return pids


def process_owner(pid, key):
    """The mark of the test a process belongs to: the one in its
    environment, else the one it was seen under, else the one whose process
    leads its process group or session; None when none tells."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            for entry in f.read().split(b"\0"):
                if entry.startswith(RUN_MARK.encode() + b"="):
                    return entry.split(b"=", 1)[1].decode(errors="replace")
        with _seen_lock:
            if key in _seen:
                return _seen[key][1]
        fields = proc_stat(pid)
    except OSError:
        return None
    group, session = int(fields[2]), int(fields[3])
    with _running_lock:
        for mark, process in _running.items():
            if process.pid in (group, session):
                return mark
    return None


def note_left(owner, text):
    with _left_lock:
        _left.setdefault(owner, []).append(text)


def kill_left(pids, mark):
    """Kills the processes that still run, noting each under the test it
    belongs to (the test of mark when none tells), and waits for those that
    are the runner's children, noting each that had ended by itself with
    anything but 0, and how."""
    found = {}
    for pid in pids:
        key = process_key(pid)
        if key is None:
            continue  # gone meanwhile: not the runner's child
        what, owner = describe_process(pid, key), process_owner(pid, key) or mark
        found[pid] = key, what, owner
        if process_state(pid) == "Z":
            continue  # ended already; its end tells how
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            continue
        with _left_lock:
            _killed.add(key)
        note_left(owner, "the runner ended pid %d (%s), which the test left running" % (pid, what))
    for pid, (key, what, owner) in found.items():
        try:
            _, status = os.waitpid(pid, 0)
        except ChildProcessError:
            continue  # not the runner's child: its parent takes its end
        code = os.waitstatus_to_exitcode(status)
        with _left_lock:
            killed = key in _killed
            _killed.discard(key)
        if code != 0 and not (killed and code == -signal.SIGKILL):
            note_left(owner, "pid %d (%s), which the test left, ended with %s" % (pid, what, describe_exit(code)))


def orphans():
    """The runner's children that are no test's process: what the tests
    that ended left."""
    with _running_lock:
        tests = {process.pid for process in _running.values()}
        return children() - tests


def has_ended(process):
    """Whether the test's process has ended, without waiting for it."""
    return os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None


def end_test(process, mark):
    """Ends the test (its process not yet waited for) and every program it
    started, until none is left, and waits for its process."""
    os.kill(process.pid, signal.SIGKILL)  # not yet waited for: its id is still its own
    deadline = time.time() + 30
    while time.time() < deadline:
        if not has_ended(process):
            time.sleep(0.05)
            continue
        with _sweep_lock:
            pids = sorted(set(test_processes(process, mark)) | orphans())
            if pids:
                kill_left(pids, mark)
        if not pids:
            break
    else:
        print("processes %s of a test did not end" % sorted(set(test_processes(process, mark)) | orphans()),
              file=sys.stderr)
    with _running_lock:
        process.wait()
        del _running[mark]
    forget_processes(mark)
    with _left_lock:
        return _left.pop(mark, [])


def run_one(name, build_dir, tmpdir, timeout):
    start = time.time()
    cmd = [sys.executable, os.path.join(HERE, name), "--build-dir", build_dir, "--tmpdir", tmpdir]
    mark = "%d-%s-%s" % (os.getpid(), name, os.urandom(4).hex())
    # The test's private folder, short whatever TMPDIR is (the test makes its
    # socket folders in it): it gets the verdict, and goes once the test and
    # every program it started have ended.
    run_dir = tempfile.mkdtemp(prefix="klq-run-", dir=MACHINE_TMP)
    try:
        with _running_lock:
            if _stopping.is_set():
                return name, 1, "%s: not run, the runner was stopped\n" % name, 0.0
            env = dict(os.environ, **{RUN_MARK: mark, RUN_DIR_VARIABLE: run_dir, "KLQ_TEST_TIMEOUT": str(timeout)})
            process = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True, start_new_session=True, env=env)
            _running[mark] = process
        code, output, timed_out, left = watch_test(process, mark, timeout)
        verdict = read_file(os.path.join(run_dir, VERDICT_FILE))
    finally:
        shutil.rmtree(run_dir, ignore_errors=True)
    if timed_out:
        code = 1
        output += "\n%s: timed out after %ds\n" % (name, timeout)
    elif _stopping.is_set() and code != 0:
        output += "\n%s: ended, the runner was stopped\n" % name
    elif code in (0, EXIT_SKIPPED) and verdict != VERDICTS[code]:
        output += "\n%s: ended with %s without the framework's verdict (%s)\n" % (
            name, describe_exit(code), "it wrote none" if not verdict else "it wrote %r" % verdict)
        code = 1
    if left:
        output += "".join("%s: %s\n" % (name, what) for what in left)
        if code in (0, EXIT_SKIPPED):
            code = 1
    return name, code, output, time.time() - start


def watch_test(process, mark, timeout):
    """Waits for the test's end (or the time-out, or the runner's stop), and
    ends it and every program it started; returns its exit status, its
    output, whether it timed out and what the runner found wrong of the
    programs it left."""
    # The output is read aside: a program the test left may hold it open.
    chunks = []
    reader = threading.Thread(target=lambda: chunks.append(process.stdout.read()), daemon=True)
    reader.start()
    deadline = time.time() + timeout
    while not has_ended(process) and time.time() < deadline and not _stopping.is_set():
        note_processes(process, mark)
        time.sleep(0.1)
    timed_out = not has_ended(process) and not _stopping.is_set()
    left = end_test(process, mark)
    reader.join(30)
    if not reader.is_alive():
        process.stdout.close()
    output = "".join(chunks)
    return process.returncode, output, timed_out, left


def end_running_tests():
    """Ends every test still running (each one's sweep is left to its run)
    and keeps new ones from starting."""
    with _running_lock:
        _stopping.set()
        for process in _running.values():
            os.kill(process.pid, signal.SIGKILL)  # not yet waited for: its id is still its own


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("-j", "--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=int, default=900,
                        help="seconds per test; one that takes longer fails and is ended with every program it started")
    parser.add_argument("--no-gui", action="store_true", help="leave out the gui_* tests (for a build without klqcoin-qt)")
    parser.add_argument("tests", nargs="*", help="tests to run (default: all)")
    args = parser.parse_args()
    # The tests run outside the runner's session, so a hang-up, an interrupt
    # from the terminal or SIGTERM reaches only the runner, which ends them
    # and every program they started; a second signal meanwhile changes
    # nothing.
    def stop(signum, frame):
        for number in STOP_SIGNALS:
            signal.signal(number, signal.SIG_IGN)
        raise RunnerStopped(signum)
    for number in STOP_SIGNALS:
        signal.signal(number, stop)
    become_subreaper()
    try:
        return run_tests(args)
    except RunnerStopped as e:
        end_running_tests()
        print("stopped by %s: the tests running were ended with every program they started" % e, file=sys.stderr,
              flush=True)
        return 128 + e.signum


def run_tests(args):
    build_dir = os.path.abspath(args.build_dir)
    if not os.access(os.path.join(build_dir, "src", "klqcoind"), os.X_OK):
        print("no klqcoind in %s/src" % build_dir, file=sys.stderr)
        return 1
    tests = args.tests or TESTS
    if args.no_gui:
        tests = [t for t in tests if not t.startswith("gui_")]
    unknown = [t for t in tests if not os.path.exists(os.path.join(HERE, t))]
    if unknown:
        print("unknown tests: %s" % ", ".join(unknown), file=sys.stderr)
        return 1

    passed = failed = skipped = 0
    tmpdir = tempfile.mkdtemp(prefix="klq_functional_")
    jobs = max(1, min(args.jobs, len(tests)))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        try:
            futures = [pool.submit(run_one, t, build_dir, tmpdir, args.timeout) for t in tests]
            for future in concurrent.futures.as_completed(futures):
                name, code, output, seconds = future.result()
                if code == 0:
                    passed += 1
                    print("%-32s passed  (%.1fs)" % (name, seconds), flush=True)
                elif code == EXIT_SKIPPED and SKIP_MARK in output:
                    skipped += 1
                    reason = [line for line in output.splitlines() if SKIP_MARK in line][-1]
                    print("%-32s skipped (%s)" % (name, reason.split("skipped: ", 1)[1].strip()), flush=True)
                else:
                    failed += 1
                    print("%-32s FAILED  (%.1fs)\n%s" % (name, seconds, output), flush=True)
        except BaseException:
            end_running_tests()
            raise
    try:
        os.rmdir(tmpdir)
    except OSError:
        pass
    summary = "%d passed, %d failed" % (passed, failed)
    if skipped:
        summary += ", %d skipped" % skipped
    print(summary)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
