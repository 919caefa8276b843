#!/usr/bin/env python3
"""Runs the end-to-end tests in parallel, each in its own process with its
own data directories, and ends with the line "N passed, N failed" (and
", N skipped" when a test needs an optional system package that this
machine lacks). Any other skip counts as a failure. A failed test's output,
with the tails of its nodes' logs, is printed in full.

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

HERE = os.path.dirname(os.path.abspath(__file__))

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
    "feature_runner_timeout.py",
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
    "wallet_backups.py",
    "wallet_keypool_refill.py",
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
# of its own in its environment, which the programs it starts inherit. A test
# that times out or is left when the runner is stopped is ended with every
# process of its session and every process that carries its value: a node
# started with -daemon leaves the session, but not the environment.
RUN_MARK = "KLQ_TEST_RUN"

_running = {}  # the Popen of each test running, by its mark
_running_lock = threading.Lock()
_stopping = threading.Event()


def marked_processes(mark):
    """The ids of the processes whose environment holds RUN_MARK=mark."""
    entry = ("%s=%s" % (RUN_MARK, mark)).encode()
    pids = []
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if entry in f.read().split(b"\0"):
                    pids.append(int(name))
        except OSError:
            pass  # gone meanwhile
    return pids


def end_test(process, mark):
    """Kills the test's session and then every process that carries its
    mark, until none is left."""
    try:
        if process.poll() is None:  # else its id may belong to another process now
            os.killpg(process.pid, signal.SIGKILL)  # the group of the session's leader, the test
    except ProcessLookupError:
        pass
    deadline = time.time() + 30
    while time.time() < deadline:
        pids = marked_processes(mark)
        if not pids:
            return
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.1)
    print("processes %s of a test did not end" % marked_processes(mark), file=sys.stderr)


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
    try:
        output, _ = process.communicate(timeout=timeout)
        code = process.returncode
    except subprocess.TimeoutExpired:
        end_test(process, mark)
        output, _ = process.communicate()
        code = 1
        output += "\n%s: timed out after %ds\n" % (name, timeout)
    finally:
        with _running_lock:
            del _running[mark]
    return name, code, output, time.time() - start


def end_running_tests():
    """Ends every test still running and keeps new ones from starting."""
    with _running_lock:
        _stopping.set()
        running = list(_running.items())
    for mark, process in running:
        end_test(process, mark)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("-j", "--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=int, default=900,
                        help="seconds per test; one that takes longer fails and is ended with every program it started")
    parser.add_argument("--no-gui", action="store_true", help="leave out the gui_* tests (for a build without klqcoin-qt)")
    parser.add_argument("tests", nargs="*", help="tests to run (default: all)")
    args = parser.parse_args()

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
    # The tests run outside the runner's process group, so an interrupt from
    # the terminal, or SIGTERM, reaches only the runner, which ends them.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))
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
