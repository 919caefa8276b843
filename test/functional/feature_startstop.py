#!/usr/bin/env python3
"""Start and stop in the foreground: pid file and lock file, private file
modes, stop by RPC, SIGTERM and SIGINT with a clean teardown, SIGHUP
reopening the log without stopping, and the warnings about secrets on the
command line and a configuration file others can read."""

import os
import signal
import stat
import time

from test_framework.authproxy import rpc_port_open
from test_framework.test_framework import KlqTestFramework
from test_framework.util import (LOOPBACK, assert_equal, assert_in, assert_not_in, assert_true, read_file,
                                 wait_until)

SECRET = "Cmd-Line-S3cret-4d2e"


class StartStopTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def start_and_wait(self, node, extra_args=()):
        offset = len(node.debug_log())
        node.start(extra_args, wait_for_rpc=False)
        node.wait_until_started()
        return offset

    def check_clean_stop(self, node, offset):
        assert_equal(node.wait_for_exit(), 0, "exit code")
        log = node.debug_log()[offset:]
        assert_in("PrepareShutdown: In progress...", log)
        assert_in("Shutdown: done", log)
        assert_true(not os.path.exists(node.pid_path), "pid file removed at shutdown")
        assert_true(os.path.getsize(os.path.join(node.netdir, "fee_estimates.dat")) > 0, "fee estimates written")

    def run_test(self):
        node = self.add_node()

        self.log("foreground start: pid file, lock file, private modes")
        offset = self.start_and_wait(node)
        assert_equal(read_file(node.pid_path), "%d\n" % node.process.pid, "pid file")
        assert_true(os.path.exists(os.path.join(node.netdir, ".lock")), "lock file")
        for path in (node.pid_path, node.debug_log_path, os.path.join(node.netdir, ".lock")):
            assert_equal(stat.S_IMODE(os.stat(path).st_mode) & 0o077, 0, "mode of %s" % path)
        assert_equal(stat.S_IMODE(os.stat(node.netdir).st_mode) & 0o077, 0, "mode of the data directory")
        log = node.debug_log()[offset:]
        assert_in("Using data directory %s" % node.netdir, log)
        assert_in("Using P2P port %d and RPC port %d" % (node.port, node.rpc_port), log)

        if rpc_port_open(LOOPBACK, node.rpc_port):
            self.log("stop by RPC")
            node.wait_for_rpc()
            node.rpc.stop()
        else:
            self.log("no RPC server in this build: stop by SIGTERM")
            node.signal(signal.SIGTERM)
        self.check_clean_stop(node, offset)

        self.log("SIGINT")
        offset = self.start_and_wait(node)
        node.signal(signal.SIGINT)
        self.check_clean_stop(node, offset)

        self.log("SIGTERM during start-up: one orderly teardown")
        offset = len(node.debug_log())
        node.start(wait_for_rpc=False)
        node.wait_for_log("Using data directory", start=offset)
        node.signal(signal.SIGTERM)
        node.wait_for_exit(expected=(0, 1))
        assert_equal(node.debug_log()[offset:].count("Shutdown: done"), 1, "teardowns")
        assert_true(not os.path.exists(node.pid_path), "pid file removed")

        self.log("SIGHUP reopens debug.log and the node goes on")
        offset = self.start_and_wait(node)
        rotated = node.debug_log_path + ".1"
        os.rename(node.debug_log_path, rotated)
        node.signal(signal.SIGHUP)
        time.sleep(0.5)
        assert_true(node.is_running(), "node still runs after SIGHUP")
        node.signal(signal.SIGTERM)
        assert_equal(node.wait_for_exit(), 0, "exit code")
        assert_in("Shutdown: done", node.debug_log(), "fresh debug.log")
        assert_not_in("PrepareShutdown", read_file(rotated)[offset:], "rotated log")
        os.remove(rotated)

        self.log("secrets on the command line and a readable configuration file")
        conf = os.path.join(node.datadir, "KLQCOIN.conf")
        os.chmod(conf, 0o644)
        offset = self.start_and_wait(node, ["-rpcpassword=" + SECRET])
        node.signal(signal.SIGTERM)
        assert_equal(node.wait_for_exit(), 0, "the exit on SIGTERM")
        os.chmod(conf, 0o600)
        log = node.debug_log()[offset:]
        # Under the reporter's caption alone, in the log and on the console.
        for where, text in (("debug.log", log), ("standard error", node.stderr_text())):
            assert_in("Warning: -rpcpassword was given on the command line", text, where)
            assert_in("Warning: The configuration file %s can be read by other users" % conf, text, where)
            assert_not_in("Warning: Warning:", text, where)
        for text in (node.debug_log(), node.stderr_text(), read_file(node.stdout_path)):
            assert_not_in(SECRET, text, "secret in the output")

        self.log("-sysperms is refused with a wallet, and keeps the process's file-creation mask without one")
        sysperms = self.add_node()
        code, _, stderr = sysperms.run(["-sysperms"])
        assert_equal(code, 1)
        assert_in("Error: -sysperms is not allowed in combination with enabled wallet functionality", stderr)
        old_mask = os.umask(0o022)
        try:
            self.start_and_wait(sysperms, ["-sysperms", "-disablewallet"])
        finally:
            os.umask(old_mask)
        assert_equal(stat.S_IMODE(os.stat(sysperms.debug_log_path).st_mode), 0o644, "debug.log with -sysperms")
        sysperms.signal(signal.SIGTERM)
        assert_equal(sysperms.wait_for_exit(), 0)


if __name__ == "__main__":
    StartStopTest().main()
