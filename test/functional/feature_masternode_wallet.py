#!/usr/bin/env python3
"""Masternodes started from wallets on regtest with -txindex: node M holds a
50,000-coin collateral in its own wallet and starts itself with
"startmasternode local"; N lists and counts it. Controller C holds a
collateral and a masternode.conf line for hot node H, whose empty wallet
waits for remote activation: "startmasternode alias" starts H, and a line
whose collateral C lacks fails in the details."""

import os

from test_framework.keys import Key
from test_framework.masternodes import PROTOCOL_VERSION
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_in, mine_blocks, wait_until

MATURITY = 15
SPACING = 120
STARTED = "Masternode successfully started"


class MasternodeWalletTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def mine(self, count):
        """Mines on M with every clock walked along; waits for the others."""
        hashes = mine_blocks(self.m.rpc, count, SPACING)
        tip_time = self.m.rpc.getblock(hashes[-1])["time"]
        for node in self.running[1:]:
            node.rpc.setmocktime(tip_time)
            wait_until(lambda: node.rpc.getbestblockhash() == hashes[-1], what="node%d at M's tip" % node.index)
        return tip_time

    def run_test(self):
        m_key, h_key = Key(), Key()
        self.m = m = self.add_node(["txindex=1", "debug=masternode", "listen=1"])
        m_conf = ["-masternode=1", "-masternodeprivkey=%s" % m_key.wif, "-masternodeaddr=%s:%d" % (LOOPBACK, m.port)]
        m.start(m_conf)
        connect = "connect=%s:%d" % (LOOPBACK, m.port)
        n = self.add_node(["txindex=1", "disablewallet=1", connect])
        c = self.add_node(["txindex=1", connect])
        h = self.add_node(["txindex=1", "debug=masternode", connect])
        h_conf = ["-masternode=1", "-masternodeprivkey=%s" % h_key.wif, "-masternodeaddr=%s:%d" % (LOOPBACK, h.port)]
        n.start()
        c.start()
        h.start(h_conf)
        self.running = [m, n, c, h]
        wait_until(lambda: m.rpc.getconnectioncount() == 3, what="N, C and H to connect to M")

        self.log("M pays collaterals to itself and to C")
        self.mine(MATURITY + 1)
        txid = m.rpc.sendmany("", {m.rpc.getnewaddress(): 50000, c.rpc.getnewaddress(): 50000})
        self.mine(15)
        [m_output] = m.rpc.getmasternodeoutputs()
        [c_output] = c.rpc.getmasternodeoutputs()
        assert_equal((m_output["txhash"], c_output["txhash"]), (txid, txid))
        m_txid, c_txid, c_index = txid, txid, c_output["outputidx"]

        self.log("startmasternode local starts M, and N lists it")
        assert_equal(m.rpc.startmasternode("local", "false"), STARTED)
        status = m.rpc.getmasternodestatus()
        assert_equal((status["txhash"], status["status"], status["message"]), (m_txid, 4, STARTED))
        wait_until(lambda: [(e["txhash"], e["status"]) for e in n.rpc.listmasternodes()] == [(m_txid, "ENABLED")],
                   what="N to list M")
        count = n.rpc.getmasternodecount()
        assert_equal((count["total"], count["enabled"]), (1, 1))
        # The collateral is locked in M's wallet, so no longer listed.
        assert_equal(m.rpc.getmasternodeoutputs(), [])

        self.log("the hot node waits for remote activation")
        assert_equal(h.rpc.startmasternode("local", "false"),
                     "Not capable masternode: Hot node, waiting for remote activation.")

        self.log("C starts H from its masternode.conf; a line without C's collateral fails")
        c.stop()
        with open(os.path.join(c.netdir, "masternode.conf"), "a") as f:
            f.write("mn1 %s:%d %s %s %d\n" % (LOOPBACK, h.port, h_key.wif, c_txid, c_index))
            f.write("mn2 %s:1 %s %s %d\n" % (LOOPBACK, h_key.wif, m_txid, 7))
        c.start()
        c.rpc.setmocktime(m.rpc.getblock(m.rpc.getbestblockhash())["time"])
        # Announcements go only to peers whose version is known.
        wait_until(lambda: [p["version"] for p in c.rpc.getpeerinfo()] == [PROTOCOL_VERSION],
                   what="C to shake hands with M")
        assert_equal(c.rpc.getmasternodeoutputs(), [{"txhash": c_txid, "outputidx": c_index}])
        assert_equal([e["status"] for e in c.rpc.listmasternodeconf()], ["MISSING", "MISSING"])
        result = c.rpc.startmasternode("alias", "false", "mn1")
        assert_equal(result["overall"], "Successfully started 1 masternodes, failed to start 0, total 1")
        assert_equal(result["detail"], [{"alias": "mn1", "result": "successful", "error": ""}])
        h.wait_for_log("EnableHotColdMasterNode() - Enabled! You may shut down the cold daemon.")
        assert_equal(h.rpc.getmasternodestatus()["status"], 4)
        assert_equal(h.rpc.masternodedebug(), STARTED)
        failed = c.rpc.startmasternode("alias", "false", "mn2")
        assert_equal(failed["detail"], [{"alias": "mn2", "result": "failed",
                                         "error": "Could not allocate vin %s:7 for masternode %s:1" % (m_txid,
                                                                                                      LOOPBACK)}])
        wait_until(lambda: n.rpc.getmasternodecount()["enabled"] == 2, what="N to count both masternodes")


if __name__ == "__main__":
    MasternodeWalletTest().main()
