#!/usr/bin/env python3
"""The data-directory lock: a second node on the same data directory waits
about ten seconds and gives up with the lock message; one that starts while
the first is stopping gets the lock as soon as the first has gone."""

import os
import signal
import time

from test_framework.node import TestNode
from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_in, assert_true, read_file, wait_until

# The wallet flush thread, the last one start-up starts, after the RPC
# warm-up has ended.
LAST_STARTED_THREAD = "KLQCOIN-wallet"


def thread_names(pid):
    """The names of the process's threads."""
    task = "/proc/%d/task" % pid
    names = []
    for tid in os.listdir(task):
        try:
            names.append(read_file(os.path.join(task, tid, "comm")).strip())
        except OSError:
            pass  # the thread ended meanwhile
    return names


def thread_state(pid, tid):
    """The state letter of /proc's stat, "S" for a thread that waits."""
    return read_file("/proc/%d/task/%d/stat" % (pid, tid)).rsplit(")", 1)[-1].split()[0]


class DataDirLockTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def second_instance(self, first):
        """Another process on first's data directory, with its own ports."""
        other = TestNode(first.index, self.tmpdir, self.binary)
        # TestNode wrote its default configuration again; keep first's.
        other.stdout_path = first.stdout_path + ".second"
        other.stderr_path = first.stderr_path + ".second"
        return other

    def wait_until_started(self, node):
        """Waits until node's start-up has returned, so that a stop meets a
        running node (exit 0), not one still starting (exit 1). An RPC answer
        does not tell, as the warm-up ends before start-up's last steps; but
        once the thread that start-up starts last runs, the main thread
        waits only when start-up has returned and it waits for the node's
        threads to end."""
        def started():
            if not node.is_running():
                raise TestFailure("node%d exited with %d while starting" % (node.index, node.process.returncode))
            pid = node.process.pid
            return LAST_STARTED_THREAD in thread_names(pid) and thread_state(pid, pid) == "S"
        wait_until(started, what="node%d's start-up to return" % node.index)

    def run_test(self):
        first = self.add_node()
        first.start(wait_for_rpc=False)
        self.wait_until_started(first)

        second = self.second_instance(first)
        start = time.time()
        code, out, err = second.run()
        waited = time.time() - start
        assert_equal(code, 1, "exit code of the second instance")
        assert_in("Cannot obtain a lock on data directory %s. KLQCOIN is probably already running." % first.netdir, err)
        assert_true(9 <= waited < 30, "waited %.1fs for the lock" % waited)
        assert_true(first.is_running(), "the first node keeps running")

        self.log("the lock passes on when the holder stops within the wait")
        self.nodes.append(second)
        second.start(wait_for_rpc=False)
        time.sleep(1)
        first.signal(signal.SIGTERM)
        assert_equal(first.wait_for_exit(), 0)
        self.wait_until_started(second)
        assert_true(second.is_running(), "the second node runs")
        second.signal(signal.SIGTERM)
        assert_equal(second.wait_for_exit(), 0)


if __name__ == "__main__":
    DataDirLockTest().main()
