#!/usr/bin/env python3
"""-daemon: the starting process prints one line and exits 0 at once, the
detached child runs the node under its own pid (written to the pid file),
and stops cleanly on SIGTERM, removing the pid file."""

import os
import signal
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_in, assert_true, pid_alive, read_file, wait_until


class DaemonTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        node = self.add_node()
        start = time.time()
        code, out, err = node.run(["-daemon"])
        assert_equal(code, 0, "exit code of the starting process")
        assert_equal(out, "KLQCOIN server starting\n", "standard output")
        assert_true(time.time() - start < 10, "the starting process returns at once")

        wait_until(lambda: read_file(node.pid_path).strip(), what="the pid file")
        pid = int(read_file(node.pid_path))
        try:
            node.wait_for_log("init message: Done loading")
            assert_true(pid_alive(pid), "the daemon runs")
            assert_equal(os.getsid(pid), pid, "the daemon leads its own session")
            os.kill(pid, signal.SIGTERM)
            wait_until(lambda: not pid_alive(pid), what="the daemon to exit")
        finally:
            if pid_alive(pid):
                os.kill(pid, signal.SIGKILL)
                raise TestFailure("daemon had to be killed")
        assert_in("Shutdown: done", node.debug_log())
        assert_true(not os.path.exists(node.pid_path), "pid file removed")


if __name__ == "__main__":
    DaemonTest().main()
