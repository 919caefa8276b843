#!/usr/bin/env python3
"""-blocknotify: every new best block runs the command with the block's hash
in place of each "%s"; blocks imported at start-up run nothing.

A first node imports a chain with recent block times from a block file
(silently: the node counts as syncing while it imports); a second node with
-blocknotify then gets the chain from the first over the peer network."""

import os
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_true, read_file, wait_until

BLOCKS = 10


class BlockNotifyTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        # Recent block times: a node whose best header is older than six
        # hours counts as syncing and notifies nothing.
        chain_file, hashes = self.write_test_chain(BLOCKS, "chain.dat", first_time=int(time.time()) - 130 * BLOCKS)
        source_notify = os.path.join(self.tmpdir, "source.txt")
        source = self.add_node()
        source.start(["-loadblock=" + chain_file, "-blocknotify=echo %s >> " + source_notify])
        self.wait_for_block_count(source, BLOCKS)
        assert_equal(source.rpc.getbestblockhash(), hashes[-1])

        notify = os.path.join(self.tmpdir, "notify.txt")
        node = self.add_node(["connect=%s:%d" % (LOOPBACK, source.port)])
        node.start(["-blocknotify=echo %s %s >> " + notify])
        self.wait_for_block_count(node, BLOCKS, timeout=120)
        assert_equal(node.rpc.getbestblockhash(), hashes[-1])
        # Each command runs in a thread of its own, so lines come in any order;
        # blocks connected together may share one notification of their tip.
        wait_until(lambda: ("%s %s" % (hashes[-1], hashes[-1])) in read_file(notify).splitlines(),
                   what="the tip's notification")
        lines = read_file(notify).splitlines()
        for line in lines:
            first, _, second = line.partition(" ")
            assert_true(first == second and first in hashes[1:], "notified line %r" % line)
        assert_equal(len(lines), len(set(lines)), "each block notified once")
        assert_true(not os.path.exists(source_notify), "the import notified nothing")


if __name__ == "__main__":
    BlockNotifyTest().main()
