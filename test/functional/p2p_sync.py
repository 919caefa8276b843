#!/usr/bin/env python3
"""Three real nodes on loopback in a line (node2 -> node1 -> node0): a
chain handed to node0 by a test peer reaches the other two through
getblocks, inv and getdata, past the 500-block announcement limit; then a
longer fork handed to node2 makes all three reorganise to it.

KLQ_SYNC_BLOCKS sets the chain length (default 600; the benchmark run uses
more)."""

import os
import time

from test_framework.blocks import Block, HeaderHasher, build_chain, coinbase, read_first_block_header, COIN
from test_framework.keys import Key
from test_framework.p2p import TestPeer
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, SkipTest, assert_equal, wait_until

FORK_DEPTH = 5
FORK_LENGTH = 8


def fork_chain(hasher, base, start_height, count, script, tag):
    """count blocks on top of block base (at start_height - 1), with times
    and coinbase outputs that differ from the main chain's."""
    blocks = []
    prev, time_ = base.hash_hex, base.time
    for height in range(start_height, start_height + count):
        time_ += 61
        block = Block(prev, time_, [coinbase(height, COIN + tag, script)]).solve(hasher)
        blocks.append(block)
        prev = block.hash_hex
    return blocks


class P2PSyncTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def feed(self, node, blocks):
        """Hands the blocks to the node through a test peer, in order."""
        peer = TestPeer(node.port)
        try:
            peer.handshake()
            for block in blocks:
                peer.send("block", block.serialize())
            peer.sync_with_ping(timeout=120)
        finally:
            peer.close()

    def run_test(self):
        count = int(os.environ.get("KLQ_SYNC_BLOCKS", "600"))
        node0 = self.add_node(["debug=0"])
        node1 = self.add_node(["connect=%s:%d" % (LOOPBACK, node0.port)])
        node2 = self.add_node(["connect=%s:%d" % (LOOPBACK, node1.port)])
        node0.start()
        if node0.rpc.getblockcount() < 0:
            raise SkipTest("this build keeps no block chain: no genesis block after start-up")

        self.log("building a chain of %d blocks" % count)
        hasher = HeaderHasher(self.options.build_dir)
        genesis = read_first_block_header(os.path.join(node0.netdir, "blocks", "blk00000.dat"))
        key = Key(0x5151)
        blocks = build_chain(hasher, genesis, count, key.p2pkh_script)
        self.feed(node0, blocks)
        wait_until(lambda: node0.rpc.getblockcount() == count, timeout=300, what="the chain on node0")

        self.log("node1 and node2 synchronise from node0 through node1")
        start = time.time()
        node1.start()
        node2.start()
        for node in (node1, node2):
            wait_until(lambda: node.rpc.getblockcount() == count, timeout=600,
                       what="block %d on node%d" % (count, node.index))
            assert_equal(node.rpc.getbestblockhash(), blocks[-1].hash_hex, "tip of node%d" % node.index)
        seconds = time.time() - start
        self.log("synchronised %d blocks to two nodes in %.1fs (%.0f blocks/s)" % (count, seconds, count / seconds))

        self.log("a longer fork from %d blocks below the tip, given to node2, wins everywhere" % FORK_DEPTH)
        base = blocks[-FORK_DEPTH - 1]
        fork = fork_chain(hasher, base, count - FORK_DEPTH + 1, FORK_LENGTH, key.p2pkh_script, 7)
        self.feed(node2, fork)
        new_height = count - FORK_DEPTH + FORK_LENGTH
        for node in (node2, node1, node0):
            wait_until(lambda: node.rpc.getbestblockhash() == fork[-1].hash_hex, timeout=120,
                       what="the fork's tip on node%d" % node.index)
            assert_equal(node.rpc.getblockcount(), new_height, "height of node%d" % node.index)


if __name__ == "__main__":
    P2PSyncTest().main()
