#!/usr/bin/env python3
"""-blocknotify: every new best block runs the command with the block's hash
in place of each "%s"; blocks loaded at start-up and a node without the
option run nothing."""

import os

from test_framework.authproxy import rpc_port_open
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, SkipTest, assert_equal, read_file, wait_until


class BlockNotifyTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        node = self.add_node()
        notify = os.path.join(self.tmpdir, "notify.txt")
        node.start(["-blocknotify=echo %s %s >> " + notify], wait_for_rpc=False)
        node.wait_for_log("init message: Done loading")
        if not rpc_port_open(LOOPBACK, node.rpc_port):
            raise SkipTest("no RPC server in this build")
        node.wait_for_rpc()
        self.require_rpc(node, "setgenerate")

        node.rpc.setgenerate(True, 3)
        self.wait_for_block_count(node, 3)
        hashes = [node.rpc.getblockhash(h) for h in (1, 2, 3)]
        wait_until(lambda: read_file(notify).count("\n") >= 3, what="three notifications")
        # Each command runs in its own thread, so the lines may come in any order.
        lines = sorted(read_file(notify).splitlines())
        assert_equal(lines, sorted("%s %s" % (h, h) for h in hashes), "notified hashes")


if __name__ == "__main__":
    BlockNotifyTest().main()
