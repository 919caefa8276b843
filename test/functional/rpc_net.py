#!/usr/bin/env python3
"""The peer, connection and ban commands of running nodes on loopback.

On one node: getinfo and getnetworkinfo, the added-node list, a one-time
connection to a listener of the test's own seen in getpeerinfo and closed
by disconnectnode and by setban, and the ban list kept in banlist.dat
across a restart. Between two and three nodes that complete the version
handshake: getpeerinfo on both sides, getaddednodeinfo of a connected
added node, disconnectnode, and a ban that closes every peer of the banned
address and keeps it out until the list is cleared."""

import socket
import time
from decimal import Decimal

from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_true, wait_until

PROTOCOL_VERSION = 70950
SUBVERSION = "/KLQCOIN:3.0.0/"
HANDSHAKE_TIMEOUT = 20


class NetTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 3
        self.start_nodes_at_setup = False

    def run_test(self):
        node = self.nodes[0]
        node.start()
        self.check_info(node)
        self.check_added_nodes(node)
        self.check_one_try_peer(node)
        self.check_ban_list(node)
        self.check_connected_nodes()

    def check_info(self, node):
        self.log("getinfo and getnetworkinfo of a node without peers")
        info = node.rpc.getinfo()
        assert_equal(info["version"], 3000000)
        assert_equal(info["protocolversion"], PROTOCOL_VERSION)
        assert_equal(info["connections"], 0)
        assert_equal(info["testnet"], False)
        net = node.rpc.getnetworkinfo()
        assert_equal(list(net), ["version", "subversion", "protocolversion", "localservices", "timeoffset",
                                 "connections", "networks", "relayfee", "localaddresses"])
        assert_equal(net["subversion"], SUBVERSION)
        assert_equal([n["name"] for n in net["networks"]], ["ipv4", "ipv6", "onion"])
        assert_equal(net["relayfee"], Decimal("0.00010000"))
        assert_equal(net["connections"], 0)

    def check_added_nodes(self, node):
        self.log("addnode keeps a list of texts; getaddednodeinfo reports it")
        node.rpc.addnode("10.0.0.1", "add")
        node.rpc.addnode("10.0.0.1:12345", "add")
        assert_rpc_error(-23, "Error: Node already added", node.rpc.addnode, "10.0.0.1", "add")
        assert_equal(node.rpc.getaddednodeinfo(False), [{"addednode": "10.0.0.1"}, {"addednode": "10.0.0.1:12345"}])
        info = node.rpc.getaddednodeinfo(True, "10.0.0.1:12345")
        assert_equal(info, [{"addednode": "10.0.0.1:12345", "connected": False,
                             "addresses": [{"address": "10.0.0.1:12345", "connected": "false"}]}])
        node.rpc.addnode("10.0.0.1", "remove")
        node.rpc.addnode("10.0.0.1:12345", "remove")
        assert_rpc_error(-24, "Error: Node has not been added.", node.rpc.addnode, "10.0.0.1", "remove")
        assert_rpc_error(-24, "Error: Node has not been added.", node.rpc.getaddednodeinfo, True, "10.0.0.1")
        assert_rpc_error(-1, "addnode \"node\" \"add|remove|onetry\"", node.rpc.addnode, "10.0.0.1", "delete")
        assert_equal(node.rpc.getaddednodeinfo(True), [])

    def check_one_try_peer(self, node):
        self.log("addnode onetry connects to a listener once; getpeerinfo shows it; disconnectnode closes it")
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
            listener.bind((LOOPBACK, 0))
            listener.listen(4)
            listener.settimeout(30)
            target = "%s:%d" % (LOOPBACK, listener.getsockname()[1])
            assert_equal(node.rpc.addnode(target, "onetry"), None)
            conn, _ = listener.accept()
            with conn:
                peers = node.rpc.getpeerinfo()
                assert_equal([p["addr"] for p in peers], [target])
                assert_equal(peers[0]["inbound"], False)
                assert_equal(len(peers), node.rpc.getconnectioncount())
                assert_equal(node.rpc.getaddednodeinfo(False), [])
                assert_rpc_error(-29, "Node not found in connected nodes", node.rpc.disconnectnode, LOOPBACK)
                assert_equal(node.rpc.disconnectnode(target), None)
                self.wait_closed(conn)
                wait_until(lambda: node.rpc.getconnectioncount() == 0, what="the peer to leave")

            self.log("setban of the peer's address closes the connection")
            node.rpc.addnode(target, "onetry")
            conn, _ = listener.accept()
            with conn:
                node.rpc.setban(LOOPBACK, "add")
                self.wait_closed(conn)
                wait_until(lambda: node.rpc.getpeerinfo() == [], what="the banned peer to leave")
        node.rpc.clearbanned()

    @staticmethod
    def wait_closed(conn):
        conn.settimeout(30)
        while True:
            try:
                if not conn.recv(4096):
                    return
            except ConnectionResetError:
                return

    def check_ban_list(self, node):
        self.log("setban, listbanned and clearbanned; the list survives a restart")
        node.rpc.setban("1.2.3.0/24", "add")
        node.rpc.setban("5.6.7.8", "add", 2000000000, True)
        assert_rpc_error(-23, "Error: IP/Subnet already banned", node.rpc.setban, "1.2.3.9", "add")
        assert_rpc_error(-23, "Error: Invalid IP/Subnet", node.rpc.setban, "localhost", "add")
        assert_rpc_error(-1, "Error: Unban failed", node.rpc.setban, "1.2.3.9", "remove")
        banned = node.rpc.listbanned()
        assert_equal([b["address"] for b in banned], ["1.2.3.0/255.255.255.0", "5.6.7.8/255.255.255.255"])
        assert_equal(banned[1]["banned_until"], 2000000000)
        assert_equal({b["ban_reason"] for b in banned}, {"manually added"})
        node.stop()
        node.start()
        assert_equal(node.rpc.listbanned(), banned)
        node.rpc.setban("5.6.7.8", "remove")
        assert_equal([b["address"] for b in node.rpc.listbanned()], ["1.2.3.0/255.255.255.0"])
        node.rpc.clearbanned()
        assert_equal(node.rpc.listbanned(), [])
        node.stop()
        node.start()
        assert_equal(node.rpc.listbanned(), [])

    def connect(self, a, b):
        """a dials b once; waits until each side sees the other handshake."""
        target = "%s:%d" % (LOOPBACK, b.port)
        a.rpc.addnode(target, "onetry")

        def shaken():
            out = [p for p in a.rpc.getpeerinfo() if p["addr"] == target]
            ins = [p for p in b.rpc.getpeerinfo() if p["inbound"]]
            return out and out[0]["version"] == PROTOCOL_VERSION and any(p["version"] for p in ins)
        wait_until(shaken, timeout=HANDSHAKE_TIMEOUT, what="node%d and node%d to handshake" % (a.index, b.index))
        return target

    def check_connected_nodes(self):
        n0, n1, n2 = self.nodes
        n0.stop()
        for node in self.nodes:
            node.start()

        self.log("two nodes: getpeerinfo on both sides of one connection")
        target1 = self.connect(n0, n1)
        out = n0.rpc.getpeerinfo()
        ins = n1.rpc.getpeerinfo()
        assert_equal((len(out), len(ins)), (1, 1))
        assert_equal((out[0]["inbound"], ins[0]["inbound"]), (False, True))
        for peer in out + ins:
            assert_equal(peer["subver"], SUBVERSION)
            assert_equal(peer["version"], PROTOCOL_VERSION)
            assert_true("banscore" in peer and "inflight" in peer, "a handshaken peer has sync state")
        assert_equal(n0.rpc.getconnectioncount(), 1)

        self.log("getaddednodeinfo reports a connected added node")
        n0.rpc.addnode(target1, "add")
        info = n0.rpc.getaddednodeinfo(True, target1)
        assert_equal(info, [{"addednode": target1, "connected": True,
                             "addresses": [{"address": target1, "connected": "outbound"}]}])
        n0.rpc.addnode(target1, "remove")

        self.log("disconnectnode on the inbound side closes the connection on both")
        n1.rpc.disconnectnode(ins[0]["addr"])
        wait_until(lambda: n0.rpc.getconnectioncount() == 0 and n1.rpc.getconnectioncount() == 0,
                   what="both sides to drop the connection")

        self.log("three nodes: a ban closes every peer of the address and keeps it out")
        self.connect(n0, n1)
        self.connect(n2, n0)
        self.connect(n2, n1)
        wait_until(lambda: n0.rpc.getconnectioncount() == 2, what="node0 to hold two peers")
        n0.rpc.setban(LOOPBACK, "add")
        wait_until(lambda: n0.rpc.getpeerinfo() == [], what="node0 to drop its banned peers")
        wait_until(lambda: n1.rpc.getconnectioncount() == 1 and n2.rpc.getconnectioncount() == 1,
                   what="node1 and node2 to keep only their own connection")
        n2.rpc.addnode("%s:%d" % (LOOPBACK, n0.port), "onetry")
        time.sleep(2)
        wait_until(lambda: n2.rpc.getconnectioncount() == 1, what="node2 to be refused by node0")
        assert_equal(n0.rpc.getconnectioncount(), 0)
        n0.rpc.clearbanned()
        self.connect(n2, n0)
        assert_equal(n0.rpc.getconnectioncount(), 1)


if __name__ == "__main__":
    NetTest().main()
