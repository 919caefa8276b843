#!/usr/bin/env python3
"""Budget objects across regtest nodes with -txindex: A (wallet, miner, a
masternode.conf entry) and B (connected to A, no wallet) learn a masternode
from a test peer; a proposal prepared and submitted on A reaches B as
"mprop", and the vote that A casts with its masternode.conf entry reaches B
as "mvote"; a peer's whole-list "mnvs" to B is answered with the proposal,
its vote and the two counts; a node C started later learns the proposal and
its vote through the sync stage; B keeps both across a restart through
"budget.dat"."""

import os
import struct
import time

from test_framework.keys import Key
from test_framework.masternodes import Broadcast, Ping
from test_framework.p2p import TestPeer, parse_inv
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, mine_blocks, wait_until

SPACING = 120
CYCLE = 144
NAME = "net-proposal"
URL = "https://example.org/net-proposal"
INV_MN_BUDGET_VOTE = 9
INV_MN_BUDGET_PROPOSAL = 10


class BudgetNetworkTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def nodes_up(self):
        return [n for n in (self.a, self.b, self.c) if n is not None and n.is_running()]

    def set_clock(self, time_now):
        for node in self.nodes_up():
            node.rpc.setmocktime(time_now)

    def tip_time(self):
        return self.a.rpc.getblock(self.a.rpc.getbestblockhash())["time"]

    def mine(self, count):
        mine_blocks(self.a.rpc, count, SPACING)
        tip = self.a.rpc.getbestblockhash()
        self.set_clock(self.tip_time() + 60)
        for node in self.nodes_up():
            wait_until(lambda: node.rpc.getbestblockhash() == tip, what="the tip on every node")

    def votes(self, node):
        return [(v["mnId"], v["Vote"]) for v in node.rpc.getbudgetvotes(NAME)]

    def run_test(self):
        self.c = None
        conf = ["txindex=1", "debug=masternode", "debug=mnbudget", "checkblocks=3"]
        self.a = a = self.add_node(conf)
        follower = conf + ["disablewallet=1", "connect=%s:%d" % (LOOPBACK, a.port)]
        self.b = b = self.add_node(follower)
        a.start()
        a.rpc.setmocktime(int(time.time()) - 60 * SPACING)
        a.rpc.setgenerate(True, 1)
        mine_blocks(a.rpc, 19, SPACING)

        self.log("a 50,000-coin collateral with 15 confirmations, named in A's masternode.conf")
        collateral_key, masternode_key, payee_key = Key(), Key(), Key()
        mn_txid = a.rpc.sendtoaddress(collateral_key.address, 50000)
        mn_n = 0 if a.rpc.gettxout(mn_txid, 0)["value"] == 50000 else 1
        mine_blocks(a.rpc, 15, SPACING)
        a.stop()
        with open(os.path.join(a.netdir, "masternode.conf"), "a") as f:
            f.write("mn1 %s:%d %s %s %d\n" % (LOOPBACK, a.port, masternode_key.wif, mn_txid, mn_n))
        a.start()
        b.start()
        self.set_clock(self.tip_time() + 60)
        wait_until(lambda: b.rpc.getconnectioncount() == 1, what="B to connect to A")
        self.mine(1)

        self.log("the masternode is announced to A, which relays it to B")
        tip_time = self.tip_time()
        ping = Ping(mn_txid, mn_n, a.rpc.getblockhash(a.rpc.getblockcount() - 12), tip_time).sign(masternode_key)
        mnb = Broadcast(mn_txid, mn_n, LOOPBACK, a.port, collateral_key, masternode_key, tip_time, ping).sign()
        peer = TestPeer(a.port)
        peer.handshake()
        peer.send("mnb", mnb.serialize())
        peer.sync_with_ping()
        peer.close()
        entry = "mnb - Got NEW Masternode entry - %s - %d" % (mn_txid, tip_time)
        a.wait_for_log(entry)
        b.wait_for_log(entry)

        self.log("a proposal submitted on A reaches B")
        params = [NAME, URL, 2, 2 * CYCLE, payee_key.address, 100]
        fee_txid = a.rpc.preparebudget(*params)
        self.mine(3)
        phash = a.rpc.submitbudget(*(params + [fee_txid]))
        wait_until(lambda: [p["Hash"] for p in b.rpc.getbudgetinfo()] == [phash], what="the proposal on B")
        shown = b.rpc.getbudgetinfo(NAME)[0]
        assert_equal((shown["FeeHash"], shown["IsValid"], shown["PaymentAddress"]),
                     (fee_txid, True, payee_key.address))

        self.log("A's vote with its masternode.conf entry reaches B")
        result = a.rpc.mnbudgetvote("many", phash, "yes")
        assert_equal(result["overall"], "Voted successfully 1 time(s) and failed 0 time(s).")
        wait_until(lambda: self.votes(b) == [(mn_txid, "YES")], what="the vote on B")

        self.log("a whole-list mnvs to B is answered with both items and the two counts")
        peer = TestPeer(b.port)
        peer.handshake()
        peer.sync_with_ping()
        peer.send("mnvs", bytes(32))
        counts = [struct.unpack("<ii", peer.wait_for("ssc")) for _ in range(2)]
        assert_equal(counts, [(10, 2), (11, 0)])
        announced = sorted(t for t, _ in parse_inv(peer.wait_for("inv")))
        assert_equal(announced, [INV_MN_BUDGET_VOTE, INV_MN_BUDGET_PROPOSAL])
        peer.close()

        self.log("a node started later learns the proposal and its vote through the sync stage")
        self.c = c = self.add_node(follower)
        c.start()
        self.set_clock(self.tip_time() + 60)
        wait_until(lambda: c.rpc.getblockcount() == a.rpc.getblockcount(), what="C to follow the chain")
        wait_until(lambda: [p["Hash"] for p in c.rpc.getbudgetinfo()] == [phash], timeout=90,
                   what="the proposal on C")
        wait_until(lambda: self.votes(c) == [(mn_txid, "YES")], timeout=60, what="the vote on C")

        self.log("B keeps the proposal and its vote across a restart")
        # Blocks without fees end the chain: start-up checks the last three.
        self.mine(3)
        b.stop()
        b.start()
        assert_equal([p["Hash"] for p in b.rpc.getbudgetinfo()], [phash])
        assert_equal(self.votes(b), [(mn_txid, "YES")])


if __name__ == "__main__":
    BudgetNetworkTest().main()
