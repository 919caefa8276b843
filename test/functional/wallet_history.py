#!/usr/bin/env python3
"""The wallet's history and accounts on two nodes: A pays B and both list
the payment (B's confirmations rising with the blocks, A's entry with its
fee) and describe it with gettransaction; listsinceblock lists what came
after a block; account labels, received amounts, balances and moves agree
and moves survive a restart; address groupings join a payment's inputs with
its change; and a locked output is neither listed nor spent until unlocked,
and a restart clears every lock."""

from decimal import Decimal

from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, mine_blocks_followed, wait_until

MATURITY = 15
SPACING = 120


class WalletHistoryTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 2

    def mine(self, count):
        """Mines on A with the clocks of both nodes walked along, and waits
        for B to have the blocks."""
        return mine_blocks_followed(self.a, self.b, count, spacing=SPACING)

    def pay_b(self, address, amount):
        txid = self.a.sendtoaddress(address, amount)
        wait_until(lambda: txid in self.b.getrawmempool(), what="B to see %s" % txid)
        return txid

    def restart(self, node):
        """Restarts the node with its clock at its tip and a new RPC proxy
        (the cookie changes), and connects the two nodes again."""
        node.stop()
        node.start()
        rpc = node.rpc
        rpc.setmocktime(rpc.getblock(rpc.getbestblockhash())["time"])
        self.a, self.b = self.a_node.rpc, self.b_node.rpc
        self.connect_nodes(self.a_node, self.b_node)

    def run_test(self):
        self.a_node, self.b_node = self.nodes
        self.a, self.b = self.a_node.rpc, self.b_node.rpc
        self.connect_nodes(self.a_node, self.b_node)
        self.mine(MATURITY + 1)

        self.log("A pays B: the receive entry on B, the send entry with its fee on A")
        b_addr = self.b.getnewaddress("pay")
        txid = self.pay_b(b_addr, 10)
        received = self.b.listtransactions()
        assert_equal(len(received), 1)
        entry = received[0]
        assert_equal((entry["category"], entry["account"], entry["address"], entry["amount"], entry["txid"]),
                     ("receive", "pay", b_addr, Decimal(10), txid))
        assert_equal(entry["confirmations"], 0)
        for depth in (1, 2):
            self.mine(1)
            assert_equal(self.b.listtransactions()[0]["confirmations"], depth)
        sent = [e for e in self.a.listtransactions("*", 3) if e.get("txid") == txid]
        assert_equal([(e["category"], e["address"], e["amount"]) for e in sent], [("send", b_addr, Decimal(-10))])
        fee = sent[0]["fee"]
        assert_true(fee < 0, "the fee is negative")

        self.log("gettransaction on both sides")
        hex_tx = self.a.getrawtransaction(txid)
        b_tx = self.b.gettransaction(txid)
        assert_equal((b_tx["amount"], b_tx["confirmations"], b_tx["hex"]), (Decimal(10), 2, hex_tx))
        assert_true("fee" not in b_tx, "no fee on the receiving side")
        assert_equal([(d["category"], d["amount"]) for d in b_tx["details"]], [("receive", Decimal(10))])
        a_tx = self.a.gettransaction(txid)
        assert_equal((a_tx["amount"], a_tx["fee"], a_tx["hex"]), (Decimal(-10), fee, hex_tx))
        assert_equal([(d["category"], d["address"], d["fee"]) for d in a_tx["details"]], [("send", b_addr, fee)])
        assert_equal(a_tx["blockhash"], b_tx["blockhash"])
        assert_rpc_error(-5, "Invalid or non-wallet transaction id", self.b.gettransaction, "00" * 32)

        self.log("listsinceblock lists only later transactions and names the last block")
        since = self.b.getbestblockhash()
        txid2 = self.pay_b(self.b.getnewaddress(), 5)
        self.mine(1)
        listed = self.b.listsinceblock(since)
        assert_equal([e["txid"] for e in listed["transactions"]], [txid2])
        assert_equal(listed["lastblock"], self.b.getbestblockhash())
        assert_equal(self.b.listsinceblock(since, 2)["lastblock"], since)
        assert_equal(sorted(e["txid"] for e in self.b.listsinceblock()["transactions"]), sorted([txid, txid2]))

        self.log("setaccount, getaccount, getreceivedbyaccount and listaccounts agree")
        b_other = self.b.getnewaddress()
        self.b.setaccount(b_other, "other")
        assert_equal(self.b.getaccount(b_other), "other")
        assert_equal(self.b.getaccount(b_addr), "pay")
        self.pay_b(b_other, 2)
        self.mine(1)
        accounts = self.b.listaccounts()
        assert_equal((accounts["pay"], accounts["other"]), (Decimal(10), Decimal(2)))
        assert_equal(self.b.getreceivedbyaccount("pay"), 10)
        assert_equal(self.b.getreceivedbyaccount("other"), 2)
        assert_equal(self.b.getbalance("other"), accounts["other"])

        self.log("move: two entries at the end of the history and in both balances, kept over a restart")
        before = self.a.listaccounts()[""]
        assert_equal(self.a.move("", "acc", 0.01, 1, "tip jar"), True)
        for node in (self.a, None):
            if node is None:
                self.restart(self.a_node)
                node = self.a
            moves = node.listtransactions("*", 2)
            assert_equal([(e["category"], e["account"], e["amount"], e["otheraccount"], e["comment"]) for e in moves],
                         [("move", "", Decimal("-0.01"), "acc", "tip jar"), ("move", "acc", Decimal("0.01"), "", "tip jar")])
            accounts = node.listaccounts()
            assert_equal((accounts[""], accounts["acc"]), (before - Decimal("0.01"), Decimal("0.01")))
            assert_equal(node.getbalance("acc"), Decimal("0.01"))

        self.log("listaddressgroupings joins a payment's inputs with its change")
        raw = self.a.getrawtransaction(txid, 1)
        change = [o["scriptPubKey"]["addresses"][0] for o in raw["vout"] if o["scriptPubKey"]["addresses"][0] != b_addr]
        inputs = set()
        for vin in raw["vin"]:
            prev = self.a.getrawtransaction(vin["txid"], 1)
            inputs.add(prev["vout"][vin["vout"]]["scriptPubKey"]["addresses"][0])
        assert_equal(len(change), 1)
        groups = [set(e[0] for e in g) for g in self.a.listaddressgroupings()]
        joined = [g for g in groups if change[0] in g]
        assert_equal(len(joined), 1)
        assert_true(inputs <= joined[0], "the inputs' addresses are grouped with the change")

        self.log("lockunspent hides an output from listunspent and coin selection until unlocked")
        a_addr = self.a.getnewaddress()
        big = [u for u in self.b.listunspent() if u["txid"] == txid][0]
        lock = [{"txid": big["txid"], "vout": big["vout"]}]
        assert_equal(self.b.lockunspent(False, lock), True)
        assert_true(txid not in [u["txid"] for u in self.b.listunspent()], "a locked output is not listed")
        assert_rpc_error(-4, "Insufficient funds.", self.b.sendtoaddress, a_addr, 12)
        assert_equal(self.b.lockunspent(True, lock), True)
        assert_true(txid in [u["txid"] for u in self.b.listunspent()], "unlocked, it is listed again")
        assert_rpc_error(-8, "Invalid parameter, vout must be positive", self.b.lockunspent, False,
                         [{"txid": txid, "vout": -1}])
        self.b.lockunspent(False, lock)
        self.restart(self.b_node)
        assert_true(txid in [u["txid"] for u in self.b.listunspent()], "a restart clears every lock")
        spent = self.b.sendtoaddress(a_addr, 12)
        assert_true(big["txid"] in [vin["txid"] for vin in self.b.getrawtransaction(spent, 1)["vin"]],
                    "the once locked output pays")


if __name__ == "__main__":
    WalletHistoryTest().main()
