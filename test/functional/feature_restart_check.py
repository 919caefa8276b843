#!/usr/bin/env python3
"""The start-up check of the last blocks accepts the blocks the node
accepted. A payment's fee that no coinbase claims leaves the supply below
its cap, so the next block may mint that much; at a restart with the
default -checkblocks that block is checked again, with another tip. A
clock behind the last blocks at a restart says nothing of the stored data:
the node starts and tells that its clock is behind."""

import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_true, mine_blocks

CYCLE = 144


class RestartCheckTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        # Past the first 100 blocks of the budget cycle, where a node whose
        # masternode data is not synchronised checks the block value.
        mine_blocks(node.rpc, 101)
        txid = node.rpc.sendtoaddress(node.rpc.getnewaddress(), 10)
        fee = -node.rpc.gettransaction(txid)["fee"]
        assert_true(fee > 0, "the payment pays a fee")
        paid, claimed = mine_blocks(node.rpc, 2)
        assert_in(txid, node.rpc.getblock(paid)["tx"])
        coinbase = node.rpc.getblock(claimed)["tx"][0]
        assert_equal(node.rpc.getrawtransaction(coinbase, 1)["vout"][0]["value"], fee)
        assert_true(node.rpc.getblockcount() % CYCLE >= 100, "the value rule applies at this height")

        self.log("a restart checks the last 100 blocks again and starts")
        assert_equal(node.stop(), 0)
        offset = len(node.debug_log())
        node.start()
        assert_equal(node.rpc.getbestblockhash(), claimed)
        log = node.debug_log()[offset:]
        assert_in("Verifying last 100 blocks at level 4", log)
        assert_in("No coin database inconsistencies in last 101 blocks", log)
        assert_true("left unchecked" not in log, "the block value was checked again")

        self.log("a restart with the clock three hours behind the last blocks starts")
        ahead = mine_blocks(node.rpc, 2, not_before=int(time.time()) + 3 * 3600)
        assert_equal(node.stop(), 0)
        offset = len(node.debug_log())
        node.start()
        assert_equal(node.rpc.getbestblockhash(), ahead[-1])
        log = node.debug_log()[offset:]
        assert_in("the clock is behind the chain: check the computer's date and time", log)
        assert_in("No coin database inconsistencies in last 101 blocks", log)


if __name__ == "__main__":
    RestartCheckTest().main()
