#!/usr/bin/env python3
"""Instant locks voted by six masternodes, on regtest with -txindex: A, C
and M connect to B. A's wallet pays six 50,000-coin collaterals to test
keys, and a test peer announces the six masternodes, which every node
lists; M, started with -masternode and the last one's masternode key,
takes that one over and runs it. A's sendtoaddressix (its outputs, change
included, within the 10004 limit of 1,000 coins) reaches B, C and M as a
lock request; M votes for it, and the five other votes, signed here and
sent to C, reach B and A by relay. The six votes complete the lock on A, B
and C (M counts only the others' votes, as a masternode does not add its
own to its lock): before any block the transaction shows its instant-lock
confirmations in the wallets of A and B, and a raw double spend of its
input is refused as a lock conflict by A, B and C. A lock request from a
test peer that the pools refuse (it carries no signature) costs the peer
its connection, as the same "tx" would, and locks nothing, though six
valid votes that came before it complete its lock: the signed spend of the
same coin then enters every pool."""

import time
from decimal import Decimal

from test_framework.keys import Key
from test_framework.masternodes import announce_and_enable, fund_masternodes, send_messages
from test_framework.p2p import TestPeer
from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, NodeClocks, assert_equal, assert_in, wait_until

SPACING = 120
MATURITY = 15
MASTERNODES = 6
LOCK_DEPTH = 5  # the default -velortxdepth


class InstantLockMasternodesTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def mine(self, count):
        self.clocks.mine(self.a, count, SPACING)

    def lock_height(self, tx):
        """The lock height a node gives tx: that of the block holding its
        first input, plus 3 (tip - the input's confirmations + 4)."""
        prev = self.a.rpc.getrawtransaction(tx["vin"][0]["txid"], 1)
        return self.a.rpc.getblock(prev["blockhash"])["height"] + 3

    def votes(self, txid, height, masternodes):
        return [("txlvote", mn.lock_vote(txid, height).serialize()) for mn in masternodes]

    def run_test(self):
        conf = ["txindex=1", "debug=velortx"]
        self.a = a = self.add_node(conf)
        self.b = b = self.add_node(conf + ["connect=%s:%d" % (LOOPBACK, a.port)])
        self.c = c = self.add_node(conf + ["connect=%s:%d" % (LOOPBACK, b.port)])
        m = self.add_node(conf + ["connect=%s:%d" % (LOOPBACK, b.port)])
        m_key = Key()
        for node in (a, b, c):
            node.start()
        m.start(["-masternode=1", "-masternodeprivkey=%s" % m_key.wif, "-masternodeaddr=%s:%d" % (LOOPBACK, m.port)])
        wait_until(lambda: b.rpc.getconnectioncount() == 3, what="A, C and M to connect to B")

        self.log("A pays six collaterals and splits coins of 1,000 for its instant sends")
        self.clocks = NodeClocks(self.nodes, int(time.time()) - 60 * SPACING)
        self.mine(MATURITY + 1)
        masternodes = fund_masternodes(a.rpc, MASTERNODES)
        # The last one is M's: M holds its masternode key and takes its announcement over.
        masternodes[-1].masternode_key, masternodes[-1].port = m_key, m.port
        self.mine(1)
        a.rpc.sendmany("", {a.rpc.getnewaddress(): 1000 for _ in range(3)})
        self.mine(MATURITY)

        self.log("a test peer announces the six masternodes; every node lists them, and M runs the last")
        announce_and_enable(masternodes, a, self.clocks, m, self.nodes)

        self.log("A's instant send reaches B, C and M as a lock request")
        txid = a.rpc.sendtoaddressix(b.rpc.getnewaddress(), 5)
        tx = a.rpc.getrawtransaction(txid, 1)
        assert_equal(len(tx["vout"]), 2, "payment and change")
        assert sum(out["value"] for out in tx["vout"]) <= 1000, "the outputs within the 10004 limit"
        for node in (b, c, m):
            wait_until(lambda node=node: "accepted " + txid in node.debug_log(),
                       what="node%d to accept the lock request" % node.index)
        assert_equal(a.rpc.gettransaction(txid)["confirmations"], 0, "no lock without votes")

        self.log("M's vote and five more, sent to C, complete the lock on A, B and C")
        m.wait_for_log("VelorTX::DoConsensusVote - In the top 10")
        send_messages(c, self.votes(txid, self.lock_height(tx), masternodes[:-1]))
        for node in (a, b, c):
            node.wait_for_log("Transaction Lock Is Complete %s !" % txid)
        for node in (a, b):
            wait_until(lambda node=node: node.rpc.gettransaction(txid)["confirmations"] == LOCK_DEPTH,
                       what="the instant-lock confirmations on node%d" % node.index)
            wtx = node.rpc.gettransaction(txid)
            assert_equal(wtx["bcconfirmations"], 0, "no block holds it")
        assert_equal(a.rpc.getblockcount(), c.rpc.getblockcount())

        self.log("a raw double spend of its input is refused as a lock conflict by A, B and C")
        first = tx["vin"][0]
        spent = a.rpc.getrawtransaction(first["txid"], 1)["vout"][first["vout"]]
        raw = a.rpc.createrawtransaction([{"txid": first["txid"], "vout": first["vout"]}],
                                         {a.rpc.getnewaddress(): spent["value"] - Decimal("0.01")})
        prev = [{"txid": first["txid"], "vout": first["vout"], "scriptPubKey": spent["scriptPubKey"]["hex"]}]
        double = a.rpc.signrawtransaction(raw, prev)
        assert double["complete"], "the double spend is signed"
        for node in (a, b, c):
            assert_rpc_error(-26, "16: tx-lock-conflict", node.rpc.sendrawtransaction, double["hex"])

        self.log("a request the pools refuse locks nothing, though six votes complete its lock")
        coin = [u for u in a.rpc.listunspent(6) if u["amount"] == 1000][0]
        raw = a.rpc.createrawtransaction([{"txid": coin["txid"], "vout": coin["vout"]}],
                                         {a.rpc.getnewaddress(): Decimal("999.99")})
        forged = a.rpc.decoderawtransaction(raw)
        # Votes that came first: the refused request gives their lock its height.
        send_messages(b, self.votes(forged["txid"], self.lock_height(forged), masternodes))
        peer = TestPeer(b.port)
        peer.handshake()
        peer.send("ix", bytes.fromhex(raw))
        peer.wait_for_disconnect()
        peer.close()
        b.wait_for_log("rejected " + forged["txid"])
        b.wait_for_log("Found Existing Complete IX Lock")
        genuine = a.rpc.sendrawtransaction(a.rpc.signrawtransaction(raw)["hex"])
        for node in self.nodes:
            wait_until(lambda node=node: genuine in node.rpc.getrawmempool(),
                       what="node%d's pool to take the signed spend" % node.index)
        assert_in(txid, c.rpc.getrawmempool())


if __name__ == "__main__":
    InstantLockMasternodesTest().main()
