#!/usr/bin/env python3
"""Proof of stake past the last proof-of-work height: A mines the 200
proof-of-work blocks and splits its coins into some 30 outputs of its own;
a proof-of-work block on top of height 200 is refused; then A's stake
minter alone takes the chain past 230 while the clocks of both nodes walk
forward, and B accepts every block. On this network only block 1 pays, so
the stakes earn nothing."""

import time
from decimal import Decimal

from test_framework.authproxy import JSONRPCException
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, wait_until

LAST_POW_HEIGHT = 200
TARGET_HEIGHT = 230
OUTPUTS = 30
SPACING = 120


class WalletStakingTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 2
        # B only accepts blocks.
        self.extra_args = [[], ["-staking=0"]]

    def set_clocks(self, t):
        self.clock = t
        for node in self.nodes:
            node.rpc.setmocktime(t)

    def mine(self, count):
        """Mines count blocks on A, one spacing apart, with both clocks at
        each block's time."""
        for _ in range(count):
            tip_time = self.a.getblock(self.a.getbestblockhash())["time"]
            self.set_clocks(max(tip_time, self.clock) + SPACING)
            self.a.setgenerate(True, 1)

    def run_test(self):
        a_node, b_node = self.nodes
        self.a, self.b = a_node.rpc, b_node.rpc
        self.clock = 0
        self.connect_nodes(a_node, b_node)

        self.log("A mines the proof-of-work blocks and splits its coins")
        self.mine(16)
        supply = self.a.getbalance()
        share = (supply / (OUTPUTS + 1)).quantize(Decimal("0.00000001"))
        self.a.sendmany("", {self.a.getnewaddress(): share for _ in range(OUTPUTS)})
        self.mine(LAST_POW_HEIGHT - 16)
        assert_equal(self.a.getblockcount(), LAST_POW_HEIGHT)
        wait_until(lambda: self.b.getblockcount() == LAST_POW_HEIGHT, what="B at the last proof-of-work height")
        unspent = self.a.listunspent()
        assert_true(len(unspent) >= OUTPUTS, "the split: %r" % [u["amount"] for u in unspent])

        self.log("no proof-of-work block after height 200")
        tip = self.b.getbestblockhash()
        self.b.setmocktime(self.b.getblock(tip)["time"] + SPACING)
        # Once B's masternode data counts as synchronised, the payment check
        # of the block's first checks refuses it (a block past 200 without a
        # coinstake pays no masternode) and setgenerate reports the refusal;
        # before that, connecting it stops at the proof-of-work rule.
        try:
            refused = self.b.setgenerate(True, 1)[0]
            assert_true(refused != tip, "a block was made")
            reason = "PoW period ended"
        except JSONRPCException as e:
            assert_equal(e.message, "ProcessNewBlock, block not accepted")
            reason = "Couldn't find masternode/budget payment"
        assert_equal(self.b.getbestblockhash(), tip, "the proof-of-work block on 200 is not connected")
        assert_true(reason in b_node.debug_log(), "refused for proof of work past the last height: %s" % reason)

        # Each stake is found at the latest time the kernel search tries, so
        # the minter's next attempt waits its ten seconds for the clock.
        self.log("A stakes up to height %d; the clocks walk forward on both nodes" % TARGET_HEIGHT)
        now = self.a.getblock(self.a.getbestblockhash())["time"]
        deadline = time.time() + 480
        while self.a.getblockcount() < TARGET_HEIGHT:
            assert_true(time.time() < deadline, "staking stalled at height %d" % self.a.getblockcount())
            now += 15
            self.set_clocks(now)
            time.sleep(0.25)
        self.set_clocks(now + 60)
        wait_until(lambda: self.b.getbestblockhash() == self.a.getbestblockhash(), what="B to accept A's stakes")

        self.log("every block above %d is a stake paying nothing new" % LAST_POW_HEIGHT)
        for height in range(LAST_POW_HEIGHT + 1, TARGET_HEIGHT + 1):
            block = self.b.getblock(self.b.getblockhash(height))
            assert_true(len(block["tx"]) >= 2, "block %d carries a coinstake" % height)
            coinbase = self.b.decoderawtransaction(self.b.getrawtransaction(block["tx"][0]))
            stake = self.b.decoderawtransaction(self.b.getrawtransaction(block["tx"][1]))
            assert_equal(coinbase["vout"][0]["value"], 0, "block %d: empty coinbase" % height)
            assert_equal(stake["vout"][0]["value"], 0, "block %d: coinstake marker" % height)
            assert_equal(stake["vout"][0]["scriptPubKey"]["hex"], "", "block %d: coinstake marker" % height)
            staked = sum(self.a.getrawtransaction(vin["txid"], 1)["vout"][vin["vout"]]["value"] for vin in stake["vin"])
            assert_equal(sum(v["value"] for v in stake["vout"]), staked, "block %d: no reward" % height)
        assert_equal(self.b.getinfo()["moneysupply"], self.a.getinfo()["moneysupply"])
        assert_equal(self.a.getinfo()["moneysupply"], supply, "the supply of block 1 alone")


if __name__ == "__main__":
    WalletStakingTest().main()
