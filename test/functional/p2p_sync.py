#!/usr/bin/env python3
"""Three real nodes on loopback in a line (node2 -> node1 -> node0): a
chain handed to node0 by a test peer reaches the other two through
getblocks, inv and getdata; then a
longer fork handed to node2 makes all three reorganise to it.

The regression-test network takes proof-of-work blocks up to height 200
only (proof of stake follows), so the chain is at most 190 blocks long;
KLQ_SYNC_BLOCKS sets it (default 150)."""

import os
import struct
import time

from test_framework.blocks import HeaderHasher, read_first_block_header
from test_framework.keys import Key
from test_framework.p2p import TestPeer
from test_framework.powchain import build_pow_chain
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, wait_until

FORK_DEPTH = 5
FORK_LENGTH = 8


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
        count = min(int(os.environ.get("KLQ_SYNC_BLOCKS", "150")), 190)
        node0 = self.add_node(["debug=net"])
        node1 = self.add_node(["debug=net", "connect=%s:%d" % (LOOPBACK, node0.port)])
        node2 = self.add_node(["debug=net", "connect=%s:%d" % (LOOPBACK, node1.port)])
        node0.start()

        self.log("building a chain of %d blocks" % count)
        hasher = HeaderHasher(self.options.build_dir)
        genesis = read_first_block_header(os.path.join(node0.netdir, "blocks", "blk00000.dat"))
        key = Key(0x5151)
        genesis_time, genesis_bits = struct.unpack("<II", genesis[68:76])
        bits = [(genesis_time, genesis_bits)]
        # Recent block times: the nodes leave initial sync and announce new tips.
        first_time = int(time.time()) - (count + FORK_LENGTH + 10) * 120
        blocks = build_pow_chain(hasher, bits, hasher.hashes([genesis])[0], first_time - 120, 1, count,
                                 key.p2pkh_script)
        self.feed(node0, blocks)
        wait_until(lambda: node0.rpc.getblockcount() == count, timeout=300, what="the chain on node0")

        # One at a time: while its best header is old, a node asks a single
        # peer for blocks, and that must not be the empty node2.
        self.log("node1 synchronises from node0, then node2 from node1")
        start = time.time()
        for node in (node1, node2):
            node.start()
            wait_until(lambda: node.rpc.getblockcount() == count, timeout=300,
                       what="block %d on node%d" % (count, node.index))
            assert_equal(node.rpc.getbestblockhash(), blocks[-1].hash_hex, "tip of node%d" % node.index)
        seconds = time.time() - start
        self.log("synchronised %d blocks to two nodes in %.1fs (%.0f blocks/s)" % (count, seconds, count / seconds))

        self.log("a longer fork from %d blocks below the tip, given to node2, wins everywhere" % FORK_DEPTH)
        base = blocks[-FORK_DEPTH - 1]
        fork_bits = bits[:count - FORK_DEPTH + 1]
        fork = build_pow_chain(hasher, fork_bits, base.hash_hex, base.time, count - FORK_DEPTH + 1, FORK_LENGTH,
                               key.p2pkh_script, tag=7)
        self.feed(node2, fork)
        new_height = count - FORK_DEPTH + FORK_LENGTH
        for node in (node2, node1, node0):
            wait_until(lambda: node.rpc.getbestblockhash() == fork[-1].hash_hex, timeout=120,
                       what="the fork's tip on node%d" % node.index)
            assert_equal(node.rpc.getblockcount(), new_height, "height of node%d" % node.index)


if __name__ == "__main__":
    P2PSyncTest().main()
