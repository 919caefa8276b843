#!/usr/bin/env python3
"""The masternode list across two nodes (B connected to A) on regtest with
-txindex: A's wallet, which holds block 1's coins, pays a 50,000-coin
collateral to a test key; a test peer's signed "mnb" is refused at 14
confirmations and taken when sent again a block later, and A relays it to
B; a whole-list "dseg" to B is answered with the entry's inventory and an
"ssc" count; a later ping refreshes the entry on both; a badly signed
announcement disconnects the peer. B keeps the entry across a restart; a
cache with one flipped byte is reported, ignored and left as it is. A third
node writes an empty cache, creates masternode.conf with its example, and
stops at start-up on a bad line without showing the key."""

import os
import struct
import time

from test_framework.blocks import COIN
from test_framework.keys import Key
from test_framework.masternodes import INV_MN_ANNOUNCE, Broadcast, Ping, dseg_payload
from test_framework.p2p import TestPeer, parse_inv
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_in, assert_not_in, mine_blocks, wait_until

SPACING = 120
COLLATERAL = 50000 * COIN


class MasternodeListTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def set_clock(self, time_now):
        for node in (self.a, self.b):
            node.rpc.setmocktime(time_now)

    def tip_time(self):
        return self.a.rpc.getblock(self.a.rpc.getbestblockhash())["time"]

    def mine(self, count):
        mine_blocks(self.a.rpc, count, SPACING)
        height = self.a.rpc.getblockcount()
        wait_until(lambda: self.b.rpc.getblockcount() == height, what="block %d on B" % height)

    def peer(self, node):
        peer = TestPeer(node.port)
        peer.handshake()
        peer.sync_with_ping()
        return peer

    def entries_served(self, node):
        """The announcements a whole-list request is answered with, and the
        count of the "ssc" that follows."""
        peer = self.peer(node)
        peer.send("dseg", dseg_payload())
        count = struct.unpack("<ii", peer.wait_for("ssc"))
        assert_equal(count[0], 2, "ssc item")
        served = [h for t, h in parse_inv(peer.wait_for("inv")) if t == INV_MN_ANNOUNCE] if count[1] else []
        peer.close()
        return served, count[1]

    def run_test(self):
        conf = ["txindex=1", "debug=masternode"]
        # A mines (which needs its wallet) and pays the collateral.
        self.a = a = self.add_node(conf)
        self.b = b = self.add_node(conf + ["disablewallet=1", "connect=%s:%d" % (LOOPBACK, a.port)])
        a.start()
        b.start()
        wait_until(lambda: a.rpc.getconnectioncount() == 1 and b.rpc.getconnectioncount() == 1,
                   what="B to connect to A")

        self.log("a 50,000-coin collateral paid from block 1's coins gets 14 confirmations")
        # The chain ends near the real time, so that B, restarted without a
        # mock clock, still finds its entry's ping fresh.
        a.rpc.setmocktime(int(time.time()) - 40 * SPACING)
        a.rpc.setgenerate(True, 1)
        self.mine(19)
        coinbase = a.rpc.getblock(a.rpc.getblockhash(1))["tx"][0]
        supply = int(round(a.rpc.gettxout(coinbase, 0)["value"] * COIN))
        assert_equal(supply, 21000000 * COIN, "block 1's coins")
        collateral_key, masternode_key = Key(), Key()
        txid = a.rpc.sendtoaddress(collateral_key.address, 50000)
        index = [out["n"] for out in a.rpc.getrawtransaction(txid, 1)["vout"]
                 if out["scriptPubKey"]["hex"] == collateral_key.p2pkh_script.hex()]
        assert_equal(len(index), 1, "one collateral output")
        index = index[0]
        self.mine(14)
        collateral = a.rpc.gettxout(txid, index)
        assert_equal(collateral["confirmations"], 14)
        assert_equal(int(round(collateral["value"] * COIN)), COLLATERAL)

        self.log("a signed announcement is refused at 14 confirmations and taken a block later")
        tip_time = self.tip_time()
        self.set_clock(tip_time + 60)
        # Signed after the time of the block that will bring the 15th
        # confirmation.
        sig_time = tip_time + 2 * SPACING
        ping = Ping(txid, index, a.rpc.getblockhash(a.rpc.getblockcount() - 12), sig_time).sign(masternode_key)
        mnb = Broadcast(txid, index, LOOPBACK, a.port, collateral_key, masternode_key, sig_time, ping).sign()
        peer = self.peer(a)
        peer.send("mnb", mnb.serialize())
        peer.sync_with_ping()
        a.wait_for_log("mnb - Input must have at least 15 confirmations")
        assert_not_in("Got NEW Masternode entry", a.debug_log())
        self.mine(1)
        self.set_clock(tip_time + 300)
        peer.send("mnb", mnb.serialize())
        peer.sync_with_ping()
        new_entry = "mnb - Got NEW Masternode entry - %s - %d" % (txid, sig_time)
        a.wait_for_log(new_entry)
        b.wait_for_log(new_entry)

        self.log("a whole-list request to B gets the entry's inventory and a count")
        assert_equal(self.entries_served(b), ([mnb.hash], 1))

        self.log("a later ping refreshes the entry on both nodes")
        ping_time = tip_time + 300 + 600
        self.set_clock(ping_time)
        later = Ping(txid, index, a.rpc.getblockhash(a.rpc.getblockcount() - 12), ping_time).sign(masternode_key)
        peer.send("mnp", later.serialize())
        peer.sync_with_ping()
        accepted = "CMasternodePing::CheckAndUpdate - Masternode ping accepted, vin: %s" % txid
        a.wait_for_log(accepted)
        b.wait_for_log(accepted)

        self.log("a badly signed announcement disconnects the peer")
        bad = Broadcast(txid, index, LOOPBACK, a.port, collateral_key, masternode_key, ping_time, later).sign()
        bad.sig = bad.sig[:10] + bytes([bad.sig[10] ^ 1]) + bad.sig[11:]
        peer.send("mnb", bad.serialize())
        peer.wait_for_disconnect()
        peer.close()
        assert_in("mnb - Got bad Masternode address signature", a.debug_log())

        self.log("B keeps the entry across a restart")
        b.stop()
        cache = os.path.join(b.netdir, "mncache.dat")
        assert os.path.getsize(cache) > 58, "B wrote no entry"
        b.start()
        assert_in("Loaded info from mncache.dat", b.debug_log())
        assert_equal(self.entries_served(b), ([mnb.hash], 1))

        self.log("a cache with one flipped byte is reported, ignored and left as it is")
        b.stop()
        with open(cache, "rb") as f:
            data = bytearray(f.read())
        data[len(data) // 2] ^= 0x01
        with open(cache, "wb") as f:
            f.write(data)
        b.start()
        log = b.debug_log()
        assert_in("ERROR: Read : Checksum mismatch, data corrupted", log)
        assert_in("Error reading mncache.dat: file format is unknown or invalid, please fix it manually", log)
        assert_equal(self.entries_served(b), ([], 0))
        b.stop()
        with open(cache, "rb") as f:
            assert_equal(f.read(), bytes(data), "the damaged cache")

        self.log("an empty list writes an empty cache; masternode.conf is created with its example")
        c = self.add_node(["disablewallet=1"])
        c.start()
        c.stop()
        assert_equal(os.path.getsize(os.path.join(c.netdir, "mncache.dat")), 58)
        conf_path = os.path.join(c.netdir, "masternode.conf")
        assert_equal(os.stat(conf_path).st_mode & 0o777, 0o600)
        with open(conf_path) as f:
            assert_in("# Format: alias IP:port masternodeprivkey collateral_output_txid collateral_output_index",
                      f.read())

        self.log("a bad masternode.conf line stops start-up naming the line and file, never quoting the line")
        with open(conf_path, "a") as f:
            f.write("mn1 %s:%d %s %s\n" % (LOOPBACK, a.port, masternode_key.wif, txid))
        code, _, err = c.run()
        assert code != 0, "started with a bad masternode.conf"
        assert_in("Error reading masternode configuration file: Could not parse masternode.conf\nLine: 4\n"
                  "File: %s\n" % conf_path, err)
        assert_not_in(txid, err)
        assert_not_in(masternode_key.wif, err + c.debug_log())


if __name__ == "__main__":
    MasternodeListTest().main()
