#!/usr/bin/env python3
"""Masternode payments on regtest with -txindex: M holds a 50,000-coin
collateral in its own wallet and starts itself as a masternode near the end
of proof of work; N follows. From then on M, the best-ranked (and only)
masternode, votes for the payee of the block ten above each new tip, the vote
reaches N, and "getmasternodewinners" on both nodes names M's collateral
address with its vote. Past height 200 M stakes, and every coinstake carries
an output to the collateral script (0 coins: on regtest only block 1 pays):
to the voted payee where a height has votes, else to the top-scoring entry,
M again (M is never chosen while it is already due in the coming blocks, so
most heights have no vote).
The votes survive M's restart through "mnpayments.dat"; a damaged file is
reported, its votes are not loaded, and the file is left as it was."""

import os
import time
from decimal import Decimal

from test_framework.keys import Key
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_true, wait_until

LAST_POW_HEIGHT = 200
START_HEIGHT = 185
TARGET_HEIGHT = 212
SPACING = 120
OUTPUTS = 20
STARTED = "Masternode successfully started"


class MasternodePaymentsTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def set_clocks(self, t):
        self.clock = t
        for node in self.running:
            node.rpc.setmocktime(t)

    def mine(self, count):
        """Mines on M one spacing apart with both clocks at each block's time."""
        for _ in range(count):
            tip_time = self.m.rpc.getblock(self.m.rpc.getbestblockhash())["time"]
            self.set_clocks(max(tip_time, self.clock) + SPACING)
            self.m.rpc.setgenerate(True, 1)
        self.wait_for_n()

    def wait_for_n(self):
        tip = self.m.rpc.getbestblockhash()
        wait_until(lambda: self.n.rpc.getbestblockhash() == tip, what="N at M's tip")

    def voted(self, node):
        """Heights with a known winner on node: {height: [(address, votes)]}."""
        heights = {}
        for entry in node.rpc.getmasternodewinners("30"):
            winners = entry["winner"] if isinstance(entry["winner"], list) else [entry["winner"]]
            known = [(w["address"], w["nVotes"]) for w in winners if w["address"] != "Unknown"]
            if known:
                heights[entry["nHeight"]] = known
        return heights

    def start_m(self):
        self.m.start(self.m_conf)
        self.m.rpc.setmocktime(self.clock)

    def run_test(self):
        self.clock = 0
        key = Key()
        self.m = m = self.add_node(["txindex=1", "debug=masternode", "debug=mnpayments", "listen=1"])
        self.m_conf = ["-masternode=1", "-masternodeprivkey=%s" % key.wif,
                       "-masternodeaddr=%s:%d" % (LOOPBACK, m.port)]
        m.start(self.m_conf)
        self.n = n = self.add_node(["txindex=1", "disablewallet=1", "connect=%s:%d" % (LOOPBACK, m.port)])
        n.start()
        self.running = [m, n]
        wait_until(lambda: m.rpc.getconnectioncount() == 1, what="N to connect to M")

        self.log("M pays its collateral to itself and splits its coins for staking")
        self.mine(16)
        collateral_address = m.rpc.getnewaddress()
        supply = m.rpc.getbalance()
        share = ((supply - 50000) / (OUTPUTS + 1)).quantize(Decimal("0.00000001"))
        outputs = {m.rpc.getnewaddress(): share for _ in range(OUTPUTS)}
        outputs[collateral_address] = 50000
        txid = m.rpc.sendmany("", outputs)
        [collateral_script] = [out["scriptPubKey"]["hex"] for out in m.rpc.getrawtransaction(txid, 1)["vout"]
                               if out["value"] == 50000]
        self.mine(START_HEIGHT - 16)

        self.log("M starts itself as a masternode and N lists it")
        assert_equal(m.rpc.startmasternode("local", "false"), STARTED)
        wait_until(lambda: [e["txhash"] for e in n.rpc.listmasternodes()] == [txid], what="N to list M")
        for node in self.running:
            wait_until(lambda: node.rpc.mnsync("status")["RequestedMasternodeAssets"] == 999, timeout=120,
                       what="the masternode sync of node%d" % node.index)

        self.log("M votes for the payee ten blocks ahead of each new tip, and N learns the votes")
        self.mine(LAST_POW_HEIGHT - START_HEIGHT)
        m_voted = self.voted(m)
        assert_true(m_voted, "M made no vote")
        for height, winners in m_voted.items():
            assert_equal(winners, [(collateral_address, 1)], "the winner of %d" % height)
            assert_true(START_HEIGHT + 10 < height <= LAST_POW_HEIGHT + 10, "a vote for height %d" % height)
        wait_until(lambda: self.voted(n) == m_voted, what="N to hold M's votes")

        self.log("M stakes past height %d; every coinstake pays the masternode" % LAST_POW_HEIGHT)
        # M's entry lives two hours on the mock clock from its only ping (the
        # maintenance thread pings every 300 real seconds), so the clocks walk
        # slowly enough for the stakes to stay within that life. Heights
        # without a vote (M is not chosen while it is already due in one of
        # the coming blocks) pay the top-scoring entry, M again.
        deadline = time.time() + 240
        now = self.clock
        while m.rpc.getblockcount() < TARGET_HEIGHT:
            assert_true(time.time() < deadline, "staking stalled at height %d" % m.rpc.getblockcount())
            now += 5
            self.set_clocks(now)
            time.sleep(0.25)
        self.set_clocks(now + 60)
        self.wait_for_n()
        for height in range(LAST_POW_HEIGHT + 1, m.rpc.getblockcount() + 1):
            block = n.rpc.getblock(n.rpc.getblockhash(height))
            stake = n.rpc.getrawtransaction(block["tx"][1], 1)
            paid = [out for out in stake["vout"] if out["scriptPubKey"]["hex"] == collateral_script]
            assert_equal([out["value"] for out in paid], [0], "block %d pays the masternode" % height)
        assert_equal(m.rpc.listmasternodes()[0]["status"], "ENABLED")

        self.log("the votes survive M's restart through mnpayments.dat")
        before = self.voted(m)
        m.stop()
        path = os.path.join(m.netdir, "mnpayments.dat")
        assert_true(os.path.getsize(path) > 0, "mnpayments.dat written")
        self.running = [n]
        self.start_m()
        self.running = [m, n]
        assert_equal(self.voted(m), before)

        self.log("a damaged mnpayments.dat is reported, not loaded and kept")
        m.stop()
        with open(path, "rb") as f:
            data = bytearray(f.read())
        data[len(data) // 2] ^= 0xFF
        with open(path, "wb") as f:
            f.write(data)
        log_start = len(m.debug_log())
        self.running = [n]
        self.start_m()
        self.running = [m, n]
        m.wait_for_log("Error reading mnpayments.dat: file format is unknown or invalid, please fix it manually",
                       start=log_start)
        assert_equal(self.voted(m), {})
        m.stop()
        with open(path, "rb") as f:
            assert_equal(f.read(), bytes(data), "the damaged file is kept")
        self.running = [n]


if __name__ == "__main__":
    MasternodePaymentsTest().main()
