#!/usr/bin/env python3
"""Payments between two wallets: B hands out addresses, A pays them with
sendtoaddress, sendmany and sendfrom, and B sees each payment unconfirmed,
then confirmed; an instant send spends only inputs six blocks deep; a
message signed on A verifies on B; a multisignature address and the
account, change and received-amount commands; and the errors of bad
amounts, addresses, funds and accounts."""

from decimal import Decimal

from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, mine_blocks_followed, wait_until

MATURITY = 15
SPACING = 120


class WalletSendTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 2

    def mine(self, count):
        """Mines on A with the clocks of both nodes walked along, and waits
        for B to have the blocks."""
        return mine_blocks_followed(self.a, self.b, count, spacing=SPACING)

    def received_unconfirmed(self, txid):
        wait_until(lambda: txid in self.b.getrawmempool(), what="B to see %s" % txid)

    def run_test(self):
        a_node, b_node = self.nodes
        self.a, self.b = a_node.rpc, b_node.rpc
        self.connect_nodes(a_node, b_node)
        self.mine(MATURITY + 1)
        supply = self.a.getinfo()["moneysupply"]
        assert_equal(self.a.getbalance(), supply)

        self.log("A splits its coin; an instant send finds no input six deep yet")
        self.a.sendmany("", {self.a.getnewaddress(): 1000 for _ in range(4)})
        self.mine(1)
        assert_equal(len(self.a.listunspent()), 5)
        assert_rpc_error(-4, "Insufficient funds. VelorTX requires inputs with at least 6 confirmations",
                         self.a.sendtoaddressix, self.a.getnewaddress(), 1)

        self.log("B's addresses: new, account and change")
        b_addr = self.b.getnewaddress()
        b_acct = self.b.getaccountaddress("savings")
        assert_equal(self.b.getaccountaddress("savings"), b_acct, "an unpaid account address stays")
        b_change = self.b.getrawchangeaddress()
        assert_equal(self.b.getaddressesbyaccount("savings"), [b_acct])
        assert_true(b_change not in self.b.getaddressesbyaccount(""), "change addresses belong to no account")

        self.log("sendtoaddress: unconfirmed, then confirmed on B")
        txid = self.a.sendtoaddress(b_addr, 10, "rent", "landlord")
        self.received_unconfirmed(txid)
        assert_equal(self.b.getreceivedbyaddress(b_addr, 0), Decimal(10))
        assert_equal(self.b.getreceivedbyaddress(b_addr), 0)
        assert_equal(self.b.getbalance(), 0, "a foreign unconfirmed payment is not trusted")
        assert_equal(self.b.getbalance("*", 0), Decimal(10))
        assert_equal([u["txid"] for u in self.b.listunspent(0)], [txid])
        assert_equal(self.b.listunspent(), [])
        self.mine(1)
        assert_equal(self.b.getreceivedbyaddress(b_addr), Decimal(10))
        assert_equal(self.b.getbalance(), Decimal(10))
        unspent = self.b.listunspent()
        assert_equal(len(unspent), 1)
        assert_equal((unspent[0]["txid"], unspent[0]["address"], unspent[0]["amount"], unspent[0]["confirmations"]),
                     (txid, b_addr, Decimal(10), 1))
        assert_equal(self.b.getaccountaddress("savings"), b_acct)

        self.log("sendmany and sendfrom")
        txid_many = self.a.sendmany("", {b_addr: 1, b_acct: 2}, 1, "two at once")
        self.received_unconfirmed(txid_many)
        self.mine(1)
        txid_from = self.a.sendfrom("", b_acct, 3)
        self.received_unconfirmed(txid_from)
        assert_equal(self.b.getreceivedbyaddress(b_acct, 0), Decimal(5))
        self.mine(1)
        assert_equal(self.b.getbalance(), Decimal(16))
        assert_equal(self.b.getbalance("savings"), Decimal(5))
        assert_true(self.b.getaccountaddress("savings") != b_acct, "a paid account address moves on")
        assert_equal(len(self.b.listunspent()), 4)

        self.log("listreceivedbyaddress and listreceivedbyaccount, with and without includeempty")
        by_addr = {r["address"]: r for r in self.b.listreceivedbyaddress()}
        assert_equal(sorted(by_addr), sorted([b_addr, b_acct]))
        assert_equal((by_addr[b_addr]["amount"], by_addr[b_addr]["account"]), (Decimal(11), ""))
        assert_equal(sorted(by_addr[b_addr]["txids"]), sorted([txid, txid_many]))
        with_empty = {r["address"]: r for r in self.b.listreceivedbyaddress(1, True)}
        assert_true(len(with_empty) > 2, "includeempty lists unpaid addresses")
        assert_equal(with_empty[self.b.getaccountaddress("savings")]["amount"], 0)
        by_account = {r["account"]: r["amount"] for r in self.b.listreceivedbyaccount()}
        assert_equal(by_account, {"": Decimal(11), "savings": Decimal(5)})
        assert_equal(len(self.b.listreceivedbyaccount(1, True)), 2)

        self.log("an instant send spends only inputs with six confirmations")
        self.mine(2)
        self.a.sendtoaddress(self.a.getnewaddress(), 1)  # fresh coins that must not be used
        self.mine(1)
        txid_ix = self.a.sendtoaddressix(b_addr, 1)
        for vin in self.a.getrawtransaction(txid_ix, 1)["vin"]:
            prev = self.a.getrawtransaction(vin["txid"], 1)
            assert_true(prev.get("confirmations", 0) >= 6, "input %s:%d six deep" % (vin["txid"], vin["vout"]))
        self.mine(1)
        assert_equal(self.b.getbalance(), Decimal(17))

        self.log("signmessage on A verifies with verifymessage on B")
        a_addr = self.a.getnewaddress()
        signature = self.a.signmessage(a_addr, "paid in full")
        assert_equal(self.b.verifymessage(a_addr, signature, "paid in full"), True)
        assert_equal(self.b.verifymessage(a_addr, signature, "paid in part"), False)

        self.log("addmultisigaddress")
        pubkey = self.b.validateaddress(b_addr)["pubkey"]
        multi = self.b.addmultisigaddress(1, [b_addr, pubkey], "joint")
        assert_equal(self.b.getaddressesbyaccount("joint"), [multi])
        assert_true(self.b.validateaddress(multi)["isscript"], "a script address")
        txid_multi = self.a.sendtoaddress(multi, 4)
        self.received_unconfirmed(txid_multi)
        self.mine(1)
        assert_equal(self.b.getbalance("*"), Decimal(21))

        self.log("errors")
        assert_rpc_error(-3, "Invalid amount", self.a.sendtoaddress, b_addr, 0)
        assert_rpc_error(-5, "Invalid KLQ address", self.a.sendtoaddress, "not-an-address", 1)
        assert_rpc_error(-6, "Insufficient funds", self.b.sendtoaddress, a_addr, 1000)
        assert_rpc_error(-6, "Account has insufficient funds", self.b.sendfrom, "savings", a_addr, 6)
        assert_rpc_error(-11, "Invalid account name", self.b.sendfrom, "*", a_addr, 1)
        assert_rpc_error(-11, "Invalid account name", self.b.getnewaddress, "*")
        assert_rpc_error(-8, "Invalid parameter, duplicated address", self.a.listunspent, 1, 9, [a_addr, a_addr])
        assert_equal(self.b.getbalance("*"), Decimal(21), "nothing spent by the refusals")


if __name__ == "__main__":
    WalletSendTest().main()
