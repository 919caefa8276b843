#!/usr/bin/env python3
"""The memory pool and unspent outputs on one regtest node: transactions
spending generated coins, the pool listings with their dependencies, single
outputs with and without the pool, the fees of recent blocks, prioritisation,
and the fee and priority estimates learnt from confirmed pool transactions."""

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, mine_blocks

from test_framework.blocks import COIN, Tx, TxIn

OP_TRUE = b"\x51"
# Enough blocks for the first coinbase to mature.
START = 20


def amount(value):
    """Base units of a JSON amount."""
    return int(round(value * COIN))


def spend(txid, n, values):
    """A transaction spending output n of txid, which pays OP_TRUE, into one
    OP_TRUE output per value; returns its hex and id."""
    tx = Tx([TxIn(txid, n)], [(v, OP_TRUE) for v in values])
    return tx.serialize().hex(), tx.txid


class MempoolTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.extra_args = [["-debug=estimatefee"]]

    def coinbase_of(self, height):
        txid = self.rpc.getblock(self.rpc.getblockhash(height))["tx"][0]
        return txid, amount(self.rpc.gettxout(txid, 0, False)["value"])

    def run_test(self):
        node = self.nodes[0]
        rpc = self.rpc = node.rpc
        assert_equal(rpc.estimatefee(6), -1)
        assert_equal(rpc.estimatepriority(6), -1)
        assert_equal(rpc.getrawmempool(), [])
        assert_equal(rpc.getrawmempool(True), {})
        mine_blocks(rpc, START)

        self.log("a pool transaction and its child")
        # The parent spends the wallet's first coinbase, signed by the
        # wallet, into OP_TRUE outputs that the rest spends unsigned.
        cb_txid, cb_value = self.coinbase_of(1)
        fee = COIN // 1000
        parent_hex = spend(cb_txid, 0, [cb_value // 2, cb_value - cb_value // 2 - fee])[0]
        signed = rpc.signrawtransaction(parent_hex)
        assert_equal(signed["complete"], True)
        parent_hex = signed["hex"]
        parent = rpc.decoderawtransaction(parent_hex)["txid"]
        assert_equal(rpc.sendrawtransaction(parent_hex), parent)
        child_hex, child = spend(parent, 0, [cb_value // 2 - 2 * fee])
        assert_equal(rpc.sendrawtransaction(child_hex), child)
        assert_equal(rpc.getrawmempool(), sorted([parent, child]))
        assert_equal(rpc.getmempoolinfo(), {"size": 2, "bytes": (len(parent_hex) + len(child_hex)) // 2})
        pool = rpc.getrawmempool(True)
        assert_equal(list(pool[child].keys()), ["size", "fee", "time", "height", "startingpriority",
                                                "currentpriority", "depends"])
        assert_equal(pool[child]["depends"], [parent])
        assert_equal(pool[parent]["depends"], [])
        assert_equal(amount(pool[parent]["fee"]), fee)
        assert_equal(amount(pool[child]["fee"]), 2 * fee)
        assert_equal(pool[parent]["height"], START)

        self.log("gettxout with and without the pool")
        assert_equal(rpc.gettxout(cb_txid, 0), None)
        assert_equal(amount(rpc.gettxout(cb_txid, 0, False)["value"]), cb_value)
        assert_equal(rpc.gettxout(parent, 0), None, "spent by the child")
        unconfirmed = rpc.gettxout(parent, 1)
        assert_equal(unconfirmed["confirmations"], 0)
        assert_equal(unconfirmed["coinbase"], False)
        assert_equal(rpc.gettxout(parent, 1, False), None)
        assert_equal(rpc.gettxout(parent, 2), None)

        self.log("confirmed with their fees")
        assert_equal(rpc.prioritisetransaction(child, 0.0, 10000), True)
        assert_equal(rpc.prioritisetransaction("ab" * 32, 1.0, 0), True, "an id not in the pool")
        mine_blocks(rpc, 1)
        assert_equal(rpc.getrawmempool(), [])
        assert_equal(rpc.gettxout(child, 0)["confirmations"], 1)
        block = rpc.getblock(rpc.getbestblockhash())
        assert_true(parent in block["tx"] and child in block["tx"], "both transactions mined")
        fees = rpc.getfeeinfo(0)
        assert_equal(fees["txcount"], 2)
        assert_equal(fees["txbytes"], (len(parent_hex) + len(child_hex)) // 2)
        assert_equal(fees["ttlfee"], "0.003")

        self.log("priority estimate from free transactions with confirmed inputs")
        # Of the generated blocks only the first pays anything (the premine,
        # up to the money supply), so every later coin here comes from the
        # parent's second output.
        part = (amount(rpc.gettxout(parent, 1)["value"]) - fee) // 14
        fan_hex, fan = spend(parent, 1, [part] * 14)
        rpc.sendrawtransaction(fan_hex)
        # A coin counts towards priority from the block after its own.
        mine_blocks(rpc, 2)
        for batch in range(2):
            for n in range(6 * batch, 6 * batch + 6):
                rpc.sendrawtransaction(spend(fan, n, [part])[0])
            mine_blocks(rpc, 1)
        assert_equal(rpc.getrawmempool(), [])
        priority = rpc.estimatepriority(1)
        assert_true(priority > 0, "priority estimate %r" % priority)
        assert_equal(rpc.estimatefee(1), -1)

        self.log("fee estimate from transactions with unconfirmed inputs")
        child_fee = 20000
        out = (part - fee) // 6
        for batch in range(2):
            split_hex, split = spend(fan, 12 + batch, [out] * 6)
            rpc.sendrawtransaction(split_hex)
            for n in range(6):
                rpc.sendrawtransaction(spend(split, n, [out - child_fee])[0])
            mine_blocks(rpc, 1)
        assert_equal(rpc.getrawmempool(), [])
        estimate = rpc.estimatefee(1)
        assert_equal(amount(estimate), child_fee * 1000 // 61, "the children's fee rate per 1000 bytes")
        assert_equal(len(str(estimate).split(".")[1]), 8, "eight decimals")
        assert_equal(rpc.estimatefee(0), estimate)
        assert_equal(rpc.estimatepriority(1), priority)


if __name__ == "__main__":
    MempoolTest().main()
