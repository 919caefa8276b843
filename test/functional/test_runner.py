#!/usr/bin/env python3
"""Runs the end-to-end tests in parallel, each in its own process with its
own data directories, and ends with the line "N passed, N failed" (and
", N skipped" when a test needs an optional system package that this
machine lacks). Any other skip counts as a failure. A failed test's output,
with the tails of its nodes' logs, is printed in full. However a test ends,
every program it started and left running is ended, and the test fails;
so is every program of the tests running when the runner gets SIGHUP,
SIGINT or SIGTERM, after which it exits with 128 plus the signal's number.

Usage: test_runner.py --build-dir DIR [-j JOBS] [--no-gui] [TEST ...]
"""

import argparse
import concurrent.futures
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

from test_framework.test_framework import become_subreaper
from test_framework.util import children, command_line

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
# process has ended, the programs it left running (its nodes, a -daemon node
# that left its session, an X server) are the runner's children, its
# session's processes and those that carry its value are found too. All of
# them are killed, and so are the programs they leave in turn, until none
# is left; only then is the test's process waited for, so that its id, the
# id of its process group, is not given to another process meanwhile.
RUN_MARK = "KLQ_TEST_RUN"

_running = {}  # the Popen of each test running, by its mark
_running_lock = threading.Lock()
_stopping = threading.Event()
_left = {}  # what the sweeps found running of each test, by its mark
_left_lock = threading.Lock()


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


def process_owner(pid):
    """The mark of the test a process belongs to: the one in its
    environment, else the one whose process leads its process group or
    session; None when none tells."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            for entry in f.read().split(b"\0"):
                if entry.startswith(RUN_MARK.encode() + b"="):
                    return entry.split(b"=", 1)[1].decode(errors="replace")
        fields = proc_stat(pid)
    except OSError:
        return None
    group, session = int(fields[2]), int(fields[3])
    with _running_lock:
        for mark, process in _running.items():
            if process.pid in (group, session):
                return mark
    return None


def kill_left(pids, mark):
    """Kills the processes, noting each that still ran under the test it
    belongs to (the test of mark when none tells), and waits for those that
    are the runner's children."""
    for pid in pids:
        what, owner = command_line(pid), process_owner(pid) or mark
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            continue
        if what:  # not a process that had ended already
            with _left_lock:
                _left.setdefault(owner, []).append("pid %d (%s)" % (pid, what))
    for pid in pids:
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass  # not the runner's child, or taken by another sweep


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
        pids = sorted(set(test_processes(process, mark)) | orphans())
        if not pids:
            break
        kill_left(pids, mark)
    else:
        print("processes %s of a test did not end" % sorted(set(test_processes(process, mark)) | orphans()),
              file=sys.stderr)
    with _running_lock:
        process.wait()
        del _running[mark]
    with _left_lock:
        return _left.pop(mark, [])


def run_one(name, build_dir, tmpdir, timeout):
    start = time.time()
    cmd = [sys.executable, os.path.join(HERE, name), "--build-dir", build_dir, "--tmpdir", tmpdir]
    mark = "%d-%s-%s" % (os.getpid(), name, os.urandom(4).hex())
    with _running_lock:
        if _stopping.is_set():
            return name, 1, "%s: not run, the runner was stopped\n" % name, 0.0
        process = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, start_new_session=True, env=dict(os.environ, **{RUN_MARK: mark, "KLQ_TEST_TIMEOUT": str(timeout)}))
        _running[mark] = process
    # The output is read aside: a program the test left may hold it open.
    chunks = []
    reader = threading.Thread(target=lambda: chunks.append(process.stdout.read()), daemon=True)
    reader.start()
    deadline = time.time() + timeout
    while not has_ended(process) and time.time() < deadline and not _stopping.is_set():
        time.sleep(0.1)
    timed_out = not has_ended(process) and not _stopping.is_set()
    left = end_test(process, mark)
    reader.join(30)
    if not reader.is_alive():
        process.stdout.close()
    output = "".join(chunks)
    code = process.returncode
    if timed_out:
        code = 1
        output += "\n%s: timed out after %ds\n" % (name, timeout)
    elif _stopping.is_set() and code != 0:
        output += "\n%s: ended, the runner was stopped\n" % name
    if left:
        output += "".join("%s: the runner ended %s, which the test left running\n" % (name, what) for what in left)
        if code in (0, EXIT_SKIPPED):
            code = 1
    return name, code, output, time.time() - start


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
