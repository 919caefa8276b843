#!/usr/bin/env python3
"""A tip whose stored block body is damaged after it was connected, so that
it cannot be disconnected: invalidateblock of it, and reconsiderblock of a
fork with more work, answer error -20 with the reason and leave it the tip;
the node goes on running, reconsiders the tip, mines on it and stops with
0 (the damage raises no fatal error)."""

import os
import struct

from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal

RPC_DATABASE_ERROR = -20


def damage_coinbase_amount(block_file, raw):
    """Finds the block raw among the records of block_file and raises the
    amount of its coinbase's first output by one unit: the header, and so
    the block's hash, stays."""
    with open(block_file, "rb") as f:
        data = f.read()
    start = data.find(raw)
    if start < 0 or data.find(raw, start + 1) >= 0:
        raise TestFailure("the block is not once in %s" % block_file)
    # Header, transaction count, the coinbase's version, input count and
    # previous output; then its script, sequence and output count.
    pos = 80 + 1 + 4 + 1 + 36
    script_len = raw[pos]
    if script_len >= 0xFD:
        raise TestFailure("unexpected coinbase script length")
    pos += 1 + script_len + 4 + 1
    amount = struct.unpack("<q", raw[pos:pos + 8])[0]
    with open(block_file, "r+b") as f:
        f.seek(start + pos)
        f.write(struct.pack("<q", amount + 1))


class DamagedTipTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        rpc = node.rpc
        hashes = rpc.setgenerate(True, 6)
        tip, parent = hashes[-1], hashes[-2]

        self.log("a fork of two blocks on the tip's parent, invalidated")
        rpc.invalidateblock(tip)
        rpc.setmocktime(rpc.getblock(tip)["time"] + 1000)
        fork = rpc.setgenerate(True, 2)
        assert_equal(rpc.getbestblockhash(), fork[-1])
        assert_equal(rpc.invalidateblock(fork[0]), None)
        assert_equal(rpc.getbestblockhash(), parent)
        assert_equal(rpc.reconsiderblock(tip), None)
        assert_equal(rpc.getbestblockhash(), tip)

        self.log("the tip's stored body damaged")
        damage_coinbase_amount(os.path.join(node.netdir, "blocks", "blk00000.dat"),
                               bytes.fromhex(rpc.getblock(tip, False)))
        reason = "Failed to disconnect block " + tip

        self.log("invalidateblock cannot take it off the chain: an error")
        assert_rpc_error(RPC_DATABASE_ERROR, reason, rpc.invalidateblock, tip)
        assert_equal(rpc.getbestblockhash(), tip)
        assert_equal(rpc.getblockcount(), 6)

        self.log("reconsidering the tip moves nothing; reconsidering the fork needs the tip off: an error")
        assert_equal(rpc.reconsiderblock(tip), None)
        assert_equal(rpc.getbestblockhash(), tip)
        assert_rpc_error(RPC_DATABASE_ERROR, reason, rpc.reconsiderblock, fork[0])
        assert_equal(rpc.getbestblockhash(), tip)

        self.log("with the fork invalid again the chain grows on the tip")
        assert_equal(rpc.invalidateblock(fork[0]), None)
        assert_equal(rpc.getbestblockhash(), tip)
        new = rpc.setgenerate(True, 1)
        assert_equal(rpc.getblock(new[0])["previousblockhash"], tip)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    DamagedTipTest().main()
