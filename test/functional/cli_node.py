#!/usr/bin/env python3
"""klqcoin-cli against a real klqcoind: cookie authentication, a configured
password and a wrong one (401), -rpcwait while the node is down and warming
up, the exit status of a server error, and "stop"."""

import os
import subprocess
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_true

# The exit status of an error reply keeps the low 8 bits of |code|.
RPC_METHOD_NOT_FOUND = -32601
PASSWORD = "cli-node-test-password-5d1f"


class CliNodeTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 2
        self.extra_conf = [None, ["rpcuser=alice", "rpcpassword=" + PASSWORD]]
        self.start_nodes_at_setup = False

    def cli_args(self, node, *args):
        tool = os.path.join(self.options.build_dir, "src", "klqcoin-cli")
        return [tool, "-datadir=" + node.datadir, "-rpcport=%d" % node.rpc_port] + list(args)

    def cli(self, node, *args, timeout=60):
        return subprocess.run(self.cli_args(node, *args), capture_output=True, text=True, timeout=timeout)

    def run_test(self):
        cookie_node, password_node = self.nodes

        self.log("the node is down: an error at once, or a wait under -rpcwait")
        down = self.cli(cookie_node, "getblockcount")
        assert_equal(down.returncode, 1)
        assert_in("couldn't connect to server", down.stderr)
        waiting = subprocess.Popen(self.cli_args(cookie_node, "-rpcwait", "getblockcount"), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        time.sleep(1.5)
        assert_true(waiting.poll() is None, "-rpcwait gave up while the node was down")
        # The client keeps retrying through the node's warm-up.
        cookie_node.start(wait_for_rpc=False)
        out, err = waiting.communicate(timeout=120)
        assert_equal((waiting.returncode, out.strip(), err), (0, "0", ""))
        cookie_node.wait_for_rpc()

        self.log("cookie authentication and an error reply's exit status")
        assert_true(os.path.exists(os.path.join(cookie_node.netdir, ".cookie")), "the node wrote its cookie")
        ok = self.cli(cookie_node, "getbestblockhash")
        assert_equal(ok.returncode, 0)
        assert_equal(ok.stdout.strip(), cookie_node.rpc.getbestblockhash())
        unknown = self.cli(cookie_node, "nosuchmethod")
        assert_equal(unknown.returncode, -RPC_METHOD_NOT_FOUND & 0xFF)
        assert_in("Method not found", unknown.stderr)

        self.log("a configured password, and a wrong one refused with 401")
        password_node.start()
        assert_true(not os.path.exists(os.path.join(password_node.netdir, ".cookie")), "no cookie with a password")
        assert_equal(self.cli(password_node, "getblockcount").stdout.strip(), "0")
        wrong = self.cli(password_node, "-rpcpassword=not-the-password", "getblockcount")
        assert_equal(wrong.returncode, 1)
        assert_in("incorrect rpcuser or rpcpassword", wrong.stderr)

        self.log("stop")
        for node in (cookie_node, password_node):
            stop = self.cli(node, "stop")
            assert_equal(stop.returncode, 0)
            assert_in("stopping", stop.stdout)
            assert_equal(node.wait_for_exit(), 0)
            assert_true(not os.path.exists(node.pid_path), "pid file removed")
        assert_true(not os.path.exists(os.path.join(cookie_node.netdir, ".cookie")), "cookie removed at stop")


if __name__ == "__main__":
    CliNodeTest().main()
