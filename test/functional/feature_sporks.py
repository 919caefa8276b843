#!/usr/bin/env python3
"""Sporks on three nodes in a line (node2 -> node1 -> node0), node0 holding
the regression-test spork key: the key is tested at start-up (a wrong one
stops it), a value set on node0 reaches both others, the middle node keeps
it across a restart without peers, node0 (which does not store its own
update) gets it back from a peer after its restart, a node without the key
cannot set one, and a test peer's badly signed spork gets it disconnected
while a well signed one for an unassigned number is ignored."""

import struct
import time

from test_framework.keys import REGTEST_SPORK_SECRET, Key, compact_size
from test_framework.p2p import TestPeer
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_in, wait_until

SPORK_5_MAX_VALUE = 10004


def spork_payload(key, spork_id, value, time_signed):
    """A "spork" message: number, value, time and the compact signature of
    their decimal texts run together."""
    signature = key.sign_message("%d%d%d" % (spork_id, value, time_signed))
    return struct.pack("<iqq", spork_id, value, time_signed) + compact_size(len(signature)) + signature


class SporkTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def max_value(self, node):
        return node.rpc.spork("show")["SPORK_5_MAX_VALUE"]

    def run_test(self):
        spork_key = Key(REGTEST_SPORK_SECRET, compressed=False)
        node0 = self.add_node(["sporkkey=%s" % spork_key.wif])
        node1 = self.add_node(["connect=%s:%d" % (LOOPBACK, node0.port)])
        node2 = self.add_node(["connect=%s:%d" % (LOOPBACK, node1.port)])

        self.log("a key that is not the network's stops start-up")
        wrong = self.add_node(["sporkkey=%s" % Key(0x5151, compressed=False).wif])
        code, _, err = wrong.run()
        assert code != 0, "started with a wrong spork key"
        assert_in("Unable to sign spork message, wrong key?", err + wrong.debug_log())
        assert "Successfully initialized as spork signer" not in wrong.debug_log()

        for node in (node0, node1, node2):
            node.start()
        assert_in("CSporkManager::SetPrivKey - Successfully initialized as spork signer", node0.debug_log())
        assert spork_key.wif not in node0.debug_log(), "the spork key was logged"
        wait_until(lambda: node1.rpc.getconnectioncount() == 2 and node2.rpc.getconnectioncount() == 1,
                   what="the line of three to connect")
        assert_equal(self.max_value(node1), 1000)

        self.log("a value set on the signer reaches both other nodes")
        assert_equal(node0.rpc.spork("SPORK_5_MAX_VALUE", 500), "success")
        assert_equal(self.max_value(node0), 500)
        for node in (node1, node2):
            wait_until(lambda node=node: self.max_value(node) == 500, what="the spork on node%d" % node.index)
        assert_equal(node1.rpc.spork("SPORK_5_MAX_VALUE", 5), "failure")
        assert_equal(self.max_value(node1), 500)

        self.log("the middle node keeps it across a restart without peers")
        node2.stop()
        node1.stop()
        node1.write_conf([])
        node1.start(["-listen=0"])
        assert_equal(node1.rpc.getconnectioncount(), 0)
        assert_equal(self.max_value(node1), 500)
        assert_in("LoadSporksFromDB : loaded spork SPORK_5_MAX_VALUE with value 500", node1.debug_log())

        self.log("the signer gets its own update back from a peer after its restart")
        node0.stop()
        node0.start()
        assert_equal(self.max_value(node0), 1000)
        node1.rpc.addnode("%s:%d" % (LOOPBACK, node0.port), "onetry")
        wait_until(lambda: self.max_value(node0) == 500, what="the spork back on node0")

        self.log("a test peer's sporks: a bad signature disconnects, an unassigned number is ignored")
        peer = TestPeer(node0.port)
        peer.handshake()
        peer.sync_with_ping()
        peer.send("spork", spork_payload(spork_key, 10003, 7, int(time.time())))
        peer.sync_with_ping()
        info = [p for p in node0.rpc.getpeerinfo() if p["subver"] == "/klq-test-peer:0.1/"]
        assert_equal(len(info), 1)
        assert_equal(info[0]["banscore"], 0)
        assert "ID 10003" not in node0.debug_log()

        # Signed later than the known spork (which may carry this very
        # second), so that the node checks the signature instead of dropping
        # the message as one already seen.
        peer.send("spork", spork_payload(Key(0x5151, compressed=False), SPORK_5_MAX_VALUE, 7, int(time.time()) + 60))
        peer.wait_for_disconnect()
        peer.close()
        assert_in("spork - invalid signature", node0.debug_log())
        assert_equal(self.max_value(node0), 500)


if __name__ == "__main__":
    SporkTest().main()
