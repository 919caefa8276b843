#!/usr/bin/env python3
"""The data-directory lock: a second node on the same data directory waits
about ten seconds and gives up with the lock message; one that starts while
the first is stopping gets the lock as soon as the first has gone."""

import signal
import time

from test_framework.node import TestNode
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_true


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

    def run_test(self):
        first = self.add_node()
        first.start(wait_for_rpc=False)
        first.wait_until_started()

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
        second.wait_until_started()
        assert_true(second.is_running(), "the second node runs")
        second.signal(signal.SIGTERM)
        assert_equal(second.wait_for_exit(), 0)


if __name__ == "__main__":
    DataDirLockTest().main()
