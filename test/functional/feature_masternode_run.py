#!/usr/bin/env python3
"""Running masternodes on regtest with -txindex: hot node H (started with
-masternode, its key and -masternodeaddr) waits until a cold wallet (signed here) announces it through A with a 50,000-coin
collateral paid by A's wallet; H then takes the identity over and
reports itself started, and A lists and counts it. A new node reaches the
end of the masternode sync and lists the masternode. After restarts the
entry comes back and H's maintenance thread sends the next ping (about five
minutes: the local masternode's step runs every 300 synchronised ticks). Start-up refuses
-masternode with -txindex=0, without or with a bad key or address, and in
lite mode."""

import time

from test_framework.authproxy import JSONRPCException
from test_framework.blocks import COIN
from test_framework.keys import Key
from test_framework.masternodes import announce_masternode
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_in, mine_blocks, wait_until

SPACING = 120
COLLATERAL = 50000 * COIN
STARTED = "Masternode successfully started"


class MasternodeRunTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def set_clock(self, time_now):
        for node in self.nodes_running:
            node.rpc.setmocktime(time_now)

    def mine(self, count):
        mine_blocks(self.a.rpc, count, SPACING)
        height = self.a.rpc.getblockcount()
        for node in self.nodes_running[1:]:
            wait_until(lambda: node.rpc.getblockcount() == height, what="block %d" % height)

    def start_up_errors(self, key):
        node = self.add_node(["disablewallet=1"])
        cases = [
            (["-txindex=1", "-masternode=1"],
             "You must specify a masternodeprivkey in the configuration. Please see documentation for help."),
            (["-txindex=1", "-masternode=1", "-masternodeprivkey=notakey"],
             "Invalid masternodeprivkey. Please see documenation."),
            (["-txindex=1", "-masternode=1", "-masternodeprivkey=%s" % key.wif, "-masternodeaddr=abc"],
             "Invalid -masternodeaddr address: abc"),
            (["-txindex=1", "-masternode=1", "-masternodeprivkey=%s" % key.wif, "-litemode=1"],
             "You can not start a masternode in litemode"),
        ]
        for args, error in cases:
            code, _, err = node.run(args)
            assert code != 0, "started with %s" % args
            assert_in(error, err)
        # A data directory of its own: the block database keeps its index flag.
        code, _, err = self.add_node(["disablewallet=1"]).run(
            ["-txindex=0", "-masternode=1", "-masternodeprivkey=%s" % key.wif])
        assert code != 0, "started a masternode without the transaction index"
        assert_in("Enabling Masternode support requires turning on transaction indexing.Please add txindex=1", err)

    def run_test(self):
        collateral_key, masternode_key = Key(), Key()
        self.log("start-up refuses bad masternode options")
        self.start_up_errors(masternode_key)

        # A mines (which needs its wallet) and pays the collateral.
        self.a = a = self.add_node(["txindex=1", "debug=masternode"])
        a.start()
        self.h = h = self.add_node(["txindex=1", "debug=masternode", "connect=%s:%d" % (LOOPBACK, a.port)])
        h_conf = ["-masternode=1", "-masternodeprivkey=%s" % masternode_key.wif,
                  "-masternodeaddr=%s:%d" % (LOOPBACK, h.port)]
        h.start(h_conf)
        self.nodes_running = [a, h]
        wait_until(lambda: a.rpc.getconnectioncount() == 1, what="H to connect to A")

        self.log("a 50,000-coin collateral paid by A's wallet gets 15 confirmations")
        a.rpc.setmocktime(int(time.time()) - 40 * SPACING)
        a.rpc.setgenerate(True, 1)
        self.mine(19)
        txid = a.rpc.sendtoaddress(collateral_key.address, 50000)
        [index] = [out["n"] for out in a.rpc.getrawtransaction(txid, 1)["vout"]
                   if out["scriptPubKey"]["hex"] == collateral_key.p2pkh_script.hex()]
        self.mine(15)
        assert_equal(int(round(a.rpc.gettxout(txid, index)["value"] * COIN)), COLLATERAL)
        tip_time = a.rpc.getblock(a.rpc.getbestblockhash())["time"]
        self.set_clock(tip_time + 60)

        self.log("the hot node waits for remote activation")
        # Before the masternode data counts as synchronised the status is shown; after it, the
        # command looks for a collateral in H's wallet, which a hot node does not have.
        try:
            assert_equal(h.rpc.masternodedebug(), "Node just started, not yet activated")
        except JSONRPCException as e:
            assert_in("Missing masternode input", str(e))
        try:
            h.rpc.getmasternodestatus()
            raise AssertionError("status of a masternode not in the list")
        except JSONRPCException as e:
            assert_in("Masternode not found in the list of available masternodes. Current status: Node just "
                      "started, not yet activated", str(e))

        self.log("the cold wallet's announcement through A starts H")
        announce_masternode(a, txid, index, h.port, collateral_key, masternode_key, tip_time + 30)
        h.wait_for_log("EnableHotColdMasterNode() - Enabled! You may shut down the cold daemon.")
        status = h.rpc.getmasternodestatus()
        assert_equal(status["status"], 4)
        assert_equal(status["message"], STARTED)
        assert_equal((status["txhash"], status["outputidx"]), (txid, index))
        assert_equal(status["netaddr"], "%s:%d" % (LOOPBACK, h.port))
        listed = a.rpc.listmasternodes()
        assert_equal([(m["txhash"], m["status"], m["rank"]) for m in listed], [(txid, "ENABLED", 1)])
        count = a.rpc.getmasternodecount()
        assert_equal((count["total"], count["enabled"]), (1, 1))

        self.log("a new node reaches the end of the masternode sync and lists the masternode")
        d = self.add_node(["txindex=1", "disablewallet=1", "connect=%s:%d" % (LOOPBACK, a.port)])
        d.start()
        d.rpc.setmocktime(tip_time + 60)
        self.nodes_running.append(d)
        wait_until(lambda: d.rpc.mnsync("status")["RequestedMasternodeAssets"] == 999, timeout=120,
                   what="the sync of D to finish")
        wait_until(lambda: [m["txhash"] for m in d.rpc.listmasternodes()] == [txid], what="D to list H")
        assert_equal(d.rpc.listmasternodes()[0]["status"], "ENABLED")

        self.log("after restarts the entry comes back and H's maintenance thread sends the next ping")
        d.stop()
        for node in (h, a):
            node.stop()
        a.start()
        h.start(h_conf)
        self.nodes_running = [a, h]
        ping_clock = tip_time + 60 + 600
        self.set_clock(ping_clock)
        assert_equal([m["txhash"] for m in a.rpc.listmasternodes()], [txid])
        assert_equal([m["txhash"] for m in h.rpc.listmasternodes()], [txid])
        wait_until(lambda: a.rpc.getconnectioncount() == 1, what="H to connect to A again")
        # The local masternode's step comes with the 300th synchronised tick.
        h.wait_for_log("CActiveMasternode::SendMasternodePing() - Relay Masternode Ping vin = CTxIn(COutPoint(%s, %d)"
                       % (txid, index), timeout=420)
        a.wait_for_log("CMasternodePing::CheckAndUpdate - Masternode ping accepted, vin: %s" % txid)
        assert_equal(h.rpc.getmasternodestatus()["message"], STARTED)
        assert_equal(a.rpc.listmasternodes()[0]["lastseen"], ping_clock)


if __name__ == "__main__":
    MasternodeRunTest().main()
