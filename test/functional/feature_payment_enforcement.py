#!/usr/bin/env python3
"""Masternode payments enforced by spork 10007, on regtest with -txindex:
A (holding the regression-test spork key) mines the proof-of-work blocks
for B, for M and for L, a "-litemode" node staking coins A sent it. A pays
six 50,000-coin collaterals to test keys; at height 190 a test peer
announces the six masternodes, and M, started with -masternode and the
last one's masternode key, takes that one over. With block 191 M votes for
the payee of block 201; the five other masternodes' votes for that payee,
signed here, follow, and A signs spork 10007 on. Once A and B have
synchronised the masternode data, both show the payee with its 6 votes.
Past height 200 L, which knows no masternode, stakes block 201 without that
payee, and A and B refuse it. The block A then stakes pays the payee (0
coins on regtest, whose whole supply is paid in block 1), and B takes it."""

import time

from test_framework.keys import REGTEST_SPORK_SECRET, Key
from test_framework.masternodes import announce_and_enable, fund_masternodes, send_messages
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, NodeClocks, assert_equal, assert_in, assert_true, wait_until

LAST_POW_HEIGHT = 200
# The height at which the masternodes are announced and vote.
SETUP_HEIGHT = 190
SPACING = 120
MASTERNODES = 6
# The whole supply: a wallet holding back this much does not stake.
RESERVE_ALL = 21000000
REFUSED = "CheckBlock() : Couldn't find masternode/budget payment"


class PaymentEnforcementTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def mine(self, count):
        self.clocks.mine(self.a, count, SPACING)

    def stake_until(self, predicate, what, timeout=240):
        """Walks every clock forward, as the stake minters need, until
        predicate holds."""
        deadline = time.time() + timeout
        while not predicate():
            assert_true(time.time() < deadline, "timed out waiting for %s" % what)
            self.clocks.set(self.clocks.time + 5)
            time.sleep(0.25)

    def winners(self, node, height):
        [entry] = [e for e in node.rpc.getmasternodewinners() if e["nHeight"] == height]
        return entry["winner"]

    def run_test(self):
        spork_key = Key(REGTEST_SPORK_SECRET, compressed=False)
        conf = ["txindex=1", "debug=masternode", "debug=mnpayments"]
        self.a = a = self.add_node(conf + ["sporkkey=%s" % spork_key.wif])
        self.b = b = self.add_node(conf + ["disablewallet=1", "staking=0", "connect=%s:%d" % (LOOPBACK, a.port)])
        self.l = l = self.add_node(conf + ["litemode=1", "connect=%s:%d" % (LOOPBACK, a.port),
                                           "connect=%s:%d" % (LOOPBACK, b.port)])
        m = self.add_node(conf + ["staking=0", "connect=%s:%d" % (LOOPBACK, a.port)])
        m_key = Key()
        for node in (a, b, l):
            node.start()
        m.start(["-masternode=1", "-masternodeprivkey=%s" % m_key.wif, "-masternodeaddr=%s:%d" % (LOOPBACK, m.port)])
        a.rpc.reservebalance(True, RESERVE_ALL)
        wait_until(lambda: a.rpc.getconnectioncount() == 3 and b.rpc.getconnectioncount() == 2,
                   what="the four nodes to connect")

        self.log("A mines, pays six collaterals and sends L coins to stake")
        self.clocks = NodeClocks(self.nodes, int(time.time()) - 240 * SPACING)
        self.mine(16)
        masternodes = fund_masternodes(a.rpc, MASTERNODES)
        # The last one is M's: M holds its masternode key and takes its announcement over.
        masternodes[-1].masternode_key, masternodes[-1].port = m_key, m.port
        self.mine(1)
        a.rpc.sendmany("", {l.rpc.getnewaddress(): 1000000 for _ in range(3)})
        self.mine(SETUP_HEIGHT - 17)

        self.log("a test peer announces the six masternodes; M runs the last and votes for block 201")
        announce_and_enable(masternodes, a, self.clocks, m, (a, b, m))
        assert_equal(l.rpc.listmasternodes(), [], "a node in lite mode knows no masternode")
        # A masternode votes for the payee ten blocks above each new block once past the list stage.
        wait_until(lambda: m.rpc.mnsync("status")["RequestedMasternodeAssets"] == 999, timeout=120,
                   what="the masternode sync of M")
        self.mine(1)
        wait_until(lambda: self.winners(a, LAST_POW_HEIGHT + 1)["nVotes"] == 1, what="M's vote for block 201 on A")
        [payee] = [mn.collateral_key for mn in masternodes
                   if mn.collateral_key.address == self.winners(a, LAST_POW_HEIGHT + 1)["address"]]

        self.log("the five other masternodes' votes for M's payee, signed here, reach A")
        send_messages(a, [("mnw", mn.payment_vote(LAST_POW_HEIGHT + 1, payee.p2pkh_script).serialize())
                          for mn in masternodes[:-1]])

        self.log("A signs spork 10007 on; A and B finish the masternode sync and show the payee")
        assert_equal(a.rpc.spork("SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT", 1), "success")
        for node in (a, b):
            wait_until(lambda node=node: node.rpc.spork("active")["SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT"],
                       what="spork 10007 on node%d" % node.index)
            wait_until(lambda node=node: node.rpc.mnsync("status")["RequestedMasternodeAssets"] == 999,
                       timeout=120, what="the masternode sync of node%d" % node.index)
            wait_until(lambda node=node: self.winners(node, LAST_POW_HEIGHT + 1) ==
                       {"address": payee.address, "nVotes": MASTERNODES},
                       what="the payee of block 201 on node%d" % node.index)

        self.log("past the last proof-of-work block L stakes block 201 without the payee; A and B refuse it")
        self.mine(LAST_POW_HEIGHT - SETUP_HEIGHT - 1)
        tip = a.rpc.getbestblockhash()
        self.stake_until(lambda: l.rpc.getblockcount() > LAST_POW_HEIGHT, "L to stake block 201")
        staked = l.rpc.getblock(l.rpc.getblockhash(LAST_POW_HEIGHT + 1))
        stake = l.rpc.getrawtransaction(staked["tx"][1], 1)
        assert_true(all(out["scriptPubKey"]["hex"] != payee.p2pkh_script.hex() for out in stake["vout"]),
                    "L's coinstake does not pay the payee")
        for node in (a, b):
            node.wait_for_log(REFUSED)
            assert_in("Missing required payment of 0.00 to %s" % payee.address, node.debug_log())
            assert_equal(node.rpc.getbestblockhash(), tip, "node%d keeps block 200" % node.index)
        l.stop()
        self.clocks.nodes.remove(l)

        self.log("a block A stakes pays the payee, and B takes it")
        a.rpc.reservebalance(False)
        self.stake_until(lambda: b.rpc.getblockcount() > LAST_POW_HEIGHT, "B to take A's block 201")
        block = b.rpc.getblock(b.rpc.getbestblockhash())
        assert_true(block["hash"] != staked["hash"], "A's own block")
        paid = [out for out in b.rpc.getrawtransaction(block["tx"][1], 1)["vout"]
                if out["scriptPubKey"]["hex"] == payee.p2pkh_script.hex()]
        assert_equal([out["value"] for out in paid], [0], "one output to the payee, of 0 coins")

if __name__ == "__main__":
    PaymentEnforcementTest().main()
