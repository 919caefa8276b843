#!/usr/bin/env python3
"""Budget objects across regtest nodes with -txindex: A (wallet, miner, a
masternode.conf entry) and B (connected to A, no wallet) learn a masternode
from a test peer; a proposal prepared and submitted on A reaches B as
"mprop", and the vote that A casts with its masternode.conf entry reaches B
as "mvote"; a finalized budget paying the proposal, sent to A by a peer
with its fee paid here, is listed by mnfinalbudget on both, and A's
vote-many vote on it reaches B as "fbvote"; a peer's whole-list "mnvs" to B
is answered with the four items and the two counts; a node C started later
learns them through the sync stage; B keeps them across a restart through
"budget.dat"."""

import os
import struct
import time

from test_framework.blocks import COIN, Tx, TxIn
from test_framework.keys import Key, compact_size, sha256d
from test_framework.masternodes import announce_masternode
from test_framework.p2p import TestPeer, parse_inv, ser_string
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, mine_blocks, wait_until

SPACING = 120
CYCLE = 144
NAME = "net-proposal"
URL = "https://example.org/net-proposal"
INV_MN_BUDGET_VOTE = 9
INV_MN_BUDGET_PROPOSAL = 10
INV_MN_BUDGET_FINALIZED = 11
INV_MN_BUDGET_FINALIZED_VOTE = 12


def finalized_budget(name, start, lines):
    """The hashed part of a finalized budget (name, start, payout lines of
    payee script, amount and proposal hash) and its hash as hex."""
    data = ser_string(name.encode()) + struct.pack("<i", start) + compact_size(len(lines))
    for script, amount, proposal in lines:
        data += ser_string(script) + struct.pack("<q", amount) + bytes.fromhex(proposal)[::-1]
    return data, sha256d(data)[::-1].hex()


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

    def budgets(self, node):
        """Name, hash and vote count of each finalized budget shown."""
        shown = node.rpc.mnfinalbudget("show")
        return [(name, b["Hash"], b["VoteCount"]) for name, b in shown.items()]

    def pay_fee(self, object_hash):
        """A 50-coin OP_RETURN fee for the object from one of A's coins, sent
        and confirmed three times."""
        rpc = self.a.rpc
        coin = max(rpc.listunspent(), key=lambda u: u["amount"])
        change = int(round(coin["amount"] * COIN)) - 50 * COIN - COIN // 100
        fee_script = b"\x6a\x20" + bytes.fromhex(object_hash)[::-1]
        tx = Tx([TxIn(coin["txid"], coin["vout"])], [(50 * COIN, fee_script), (change, Key().p2pkh_script)])
        signed = rpc.signrawtransaction(tx.serialize().hex())
        assert signed["complete"], "fee transaction not signed"
        txid = rpc.sendrawtransaction(signed["hex"])
        self.mine(3)
        return txid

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
        announce_masternode(a, mn_txid, mn_n, a.port, collateral_key, masternode_key, tip_time)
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

        self.log("a finalized budget sent to A spreads, and A's vote-many vote on it too")
        hashed, bhash = finalized_budget("main", 2 * CYCLE, [(payee_key.p2pkh_script, 100 * COIN, phash)])
        budget_fee = self.pay_fee(bhash)
        peer = TestPeer(a.port)
        peer.handshake()
        peer.send("fbs", hashed + bytes.fromhex(budget_fee)[::-1])
        peer.sync_with_ping()
        peer.close()
        a.wait_for_log("fbs - new finalized budget - %s" % bhash)
        for node in (a, b):
            wait_until(lambda: self.budgets(node) == [("main", bhash, 0)], what="the finalized budget")
        shown = b.rpc.mnfinalbudget("show")["main"]
        assert_equal((shown["FeeTX"], shown["BlockStart"], shown["BlockEnd"], shown["Status"], shown["IsValid"]),
                     (budget_fee, 2 * CYCLE, 2 * CYCLE, "OK", True))
        result = a.rpc.mnfinalbudget("vote-many", bhash)
        assert_equal(result, {"overall": "Voted successfully 1 time(s) and failed 0 time(s).",
                              "detail": {"mn1": {"result": "success"}}})
        wait_until(lambda: self.budgets(b) == [("main", bhash, 1)], what="the budget vote on B")
        assert_equal(list(b.rpc.mnfinalbudget("getvotes", bhash)), ["%s-%d" % (mn_txid, mn_n)])

        self.log("a whole-list mnvs to B is answered with the four items and the two counts")
        peer = TestPeer(b.port)
        peer.handshake()
        peer.sync_with_ping()
        peer.send("mnvs", bytes(32))
        counts = [struct.unpack("<ii", peer.wait_for("ssc")) for _ in range(2)]
        assert_equal(counts, [(10, 2), (11, 2)])
        announced = []
        while len(announced) < 4:
            announced += [t for t, _ in parse_inv(peer.wait_for("inv"))]
        assert_equal(sorted(announced), [INV_MN_BUDGET_VOTE, INV_MN_BUDGET_PROPOSAL, INV_MN_BUDGET_FINALIZED,
                                         INV_MN_BUDGET_FINALIZED_VOTE])
        peer.close()

        self.log("a node started later learns the proposal and its vote through the sync stage")
        self.c = c = self.add_node(follower)
        c.start()
        self.set_clock(self.tip_time() + 60)
        wait_until(lambda: c.rpc.getblockcount() == a.rpc.getblockcount(), what="C to follow the chain")
        wait_until(lambda: [p["Hash"] for p in c.rpc.getbudgetinfo()] == [phash], timeout=90,
                   what="the proposal on C")
        wait_until(lambda: self.votes(c) == [(mn_txid, "YES")], timeout=60, what="the vote on C")
        wait_until(lambda: self.budgets(c) == [("main", bhash, 1)], timeout=60, what="the budget and its vote on C")

        self.log("B keeps the proposal and its vote across a restart")
        # Blocks without fees end the chain: start-up checks the last three.
        self.mine(3)
        b.stop()
        b.start()
        assert_equal([p["Hash"] for p in b.rpc.getbudgetinfo()], [phash])
        assert_equal(self.votes(b), [(mn_txid, "YES")])
        assert_equal(self.budgets(b), [("main", bhash, 1)])


if __name__ == "__main__":
    BudgetNetworkTest().main()
