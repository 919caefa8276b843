#!/usr/bin/env python3
"""Instant-lock requests between two nodes without masternodes: A's instant
send reaches B as a lock request, which B's pool takes and B relays, both
nodes open a lock for it, and with no masternode to vote the lock never
completes, so no instant-lock confirmations are credited. A lock request
from a test peer that B's pool refuses (it carries no signature) is
recorded once, locks nothing and costs the peer its connection, as the same
"tx" would: the signed spend of the same coin then enters B's pool. A flood
of 20,000 requests from one peer that A's pool refuses, spending an
immature coinbase, leaves A's log (without "-debug=velortx") within a few
kB, and the badly signed one that ends it costs the peer its connection."""

import os
from decimal import Decimal

from test_framework.blocks import COIN, Tx, TxIn
from test_framework.keys import Key
from test_framework.p2p import TestPeer
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, mine_blocks_followed, wait_until

MATURITY = 15
FLOOD = 20000
# A dummy signature and public key: standard pushes that verify nothing.
DUMMY_SIG = bytes([71]) + b"\x30" * 71
DUMMY_PUBKEY = bytes([33]) + b"\x02" * 33


class InstantLockTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 2
        # Refused requests are logged under this category only.
        self.extra_conf = [[], ["debug=velortx"]]

    def mine(self, count):
        return mine_blocks_followed(self.a, self.b, count)

    def run_test(self):
        a_node, b_node = self.nodes
        self.a, self.b = a_node.rpc, b_node.rpc
        self.connect_nodes(a_node, b_node)
        self.mine(MATURITY + 1)
        self.a.sendmany("", {self.a.getnewaddress(): 1000 for _ in range(3)})
        self.mine(6)

        self.log("A's instant send: B's pool takes the request and B opens its lock")
        txid = self.a.sendtoaddressix(self.b.getnewaddress(), 5)
        b_node.wait_for_log("Transaction Lock Request: ")
        wait_until(lambda: "accepted " + txid in b_node.debug_log(), what="B to accept the lock request")
        wait_until(lambda: txid in self.b.getrawmempool(), what="B's pool to hold %s" % txid)
        for node in (a_node, b_node):
            assert_true("CreateNewLock - New Transaction Lock %s !" % txid in node.debug_log(),
                        "node%d opened the lock" % self.nodes.index(node))
        self.log("without masternodes no vote comes: no instant-lock confirmations")
        assert_equal(self.a.gettransaction(txid)["confirmations"], 0)
        assert_equal(self.b.gettransaction(txid)["confirmations"], 0)

        self.log("a request B's pool refuses locks nothing")
        coin = [u for u in self.a.listunspent(6) if u["amount"] == 1000][0]
        raw = self.a.createrawtransaction([{"txid": coin["txid"], "vout": coin["vout"]}],
                                          {self.a.getnewaddress(): Decimal("999.99")})
        forged = self.a.decoderawtransaction(raw)["txid"]
        peer = TestPeer(b_node.port)
        peer.handshake()
        peer.send("ix", bytes.fromhex(raw))
        peer.send("ix", bytes.fromhex(raw))
        peer.wait_for_disconnect()
        peer.close()
        assert_equal(b_node.debug_log().count("rejected " + forged), 1, "a refused request is handled once")
        assert_true("New Transaction Lock %s" % forged not in b_node.debug_log(), "no lock for a refused request")
        signed = self.a.signrawtransaction(raw)["hex"]
        genuine = self.a.sendrawtransaction(signed)
        wait_until(lambda: genuine in self.b.getrawmempool(), what="B's pool to take the signed spend")

        self.check_refused_flood(a_node)

    def check_refused_flood(self, a_node):
        self.log("a flood of requests A's pool refuses leaves A's log small")
        # A coinbase six blocks deep, immature, and a coin to pay the fee:
        # each request spends both and pays to another key.
        coinbase = self.a.getblock(self.a.getblockhash(self.a.getblockcount() - 5))["tx"][0]
        coin = [u for u in self.a.listunspent(6) if u["amount"] == 1000][0]
        script = Key(0x1f1f).p2pkh_script
        immature = [Tx([TxIn(coinbase, 0, DUMMY_SIG), TxIn(coin["txid"], coin["vout"], DUMMY_SIG + DUMMY_PUBKEY)],
                       [(999 * COIN - i, script)]).serialize() for i in range(FLOOD - 1)]

        log_start = os.path.getsize(a_node.debug_log_path)
        peer = TestPeer(a_node.port)
        peer.handshake()
        for payload in immature:
            peer.send("ix", payload)
        peer.sync_with_ping(timeout=300)
        grown = os.path.getsize(a_node.debug_log_path) - log_start
        assert_true(grown < 8000, "A's log grew by %d bytes for %d refused requests" % (grown, len(immature)))

        self.log("the badly signed request costs the peer its connection")
        bad_sig = Tx([TxIn(coin["txid"], coin["vout"], DUMMY_SIG + DUMMY_PUBKEY)], [(999 * COIN, script)])
        peer.send("ix", bad_sig.serialize())
        peer.wait_for_disconnect()
        grown = os.path.getsize(a_node.debug_log_path) - log_start
        assert_true(grown < 8000, "A's log grew by %d bytes" % grown)


if __name__ == "__main__":
    InstantLockTest().main()
