#!/usr/bin/env python3
"""Hostile peers against a real node: clocks at the far end of the 64-bit
range from four addresses, "version" messages cut short, and a stream of
blocks whose parent the node does not know. The node stays up, answers RPC
and keeps taking blocks."""

import os
import struct
import time

from test_framework.blocks import Block, HeaderHasher, build_chain, coinbase, read_first_block_header
from test_framework.keys import Key
from test_framework.p2p import TestPeer, frame, parse_reject, version_payload
from test_framework.test_framework import KlqTestFramework
from test_framework.util import SkipTest, assert_equal, assert_true, wait_until

INT64_MIN = -(1 << 63)
REJECT_MALFORMED = 0x01


class P2PHostileTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.extra_conf = [["debug=net"]]

    def run_test(self):
        node = self.nodes[0]
        if node.rpc.getblockcount() < 0:
            raise SkipTest("this build keeps no block chain: no genesis block after start-up")
        self.peers = []
        try:
            self.check_far_clocks(node)
            self.check_short_versions(node)
            self.check_unknown_parents(node)
        finally:
            for peer in self.peers:
                peer.close()

    def connect(self, node, source=None):
        peer = TestPeer(node.port, source=source)
        self.peers.append(peer)
        return peer

    def check_far_clocks(self, node):
        self.log("four peers whose clocks lie at the far end of int64 leave the time offset at 0")
        for i in range(4):
            peer = self.connect(node, source="127.0.0.%d" % (2 + i))
            peer.handshake(nonce=0x7000 + i, timestamp=INT64_MIN + int(time.time()))
            peer.sync_with_ping()
        assert_equal(node.rpc.getinfo()["timeoffset"], 0, "time offset")

        self.log("and blocks are still taken: none is too far in the future")
        hasher = HeaderHasher(self.options.build_dir)
        genesis = read_first_block_header(os.path.join(node.netdir, "blocks", "blk00000.dat"))
        self.genesis_hash = hasher.hashes([genesis])[0]
        self.hasher = hasher
        self.blocks = build_chain(hasher, genesis, 3, Key(0x4242).p2pkh_script)
        sender = self.connect(node)
        sender.handshake()
        for block in self.blocks:
            sender.send("block", block.serialize())
        sender.sync_with_ping()
        wait_until(lambda: node.rpc.getblockcount() == 3, what="the blocks from the peer")
        assert_equal(node.rpc.getbestblockhash(), self.blocks[-1].hash_hex)

    def check_short_versions(self, node):
        self.log("a version cut short is a malformed message: no verack, the peer stays before the handshake")
        full = version_payload(0x8001)
        for size in (4, 30, 76):
            peer = self.connect(node)
            peer.send("version", full[:size])
            reject = parse_reject(peer.wait_for("reject"))
            assert_equal(reject[:3], ("version", REJECT_MALFORMED, "error parsing message"), "reject")
            # Still before the handshake: a complete version is answered now.
            peer.send("version", version_payload(0x8100 + size))
            peer.wait_for("version")
            peer.wait_for("verack")
            peer.close()

        self.log("protocol 1 cut short is malformed too; complete, it is dropped as too old")
        peer = self.connect(node)
        peer.send("version", struct.pack("<i", 1))
        assert_equal(parse_reject(peer.wait_for("reject"))[1], REJECT_MALFORMED, "reject code")
        peer.send("version", version_payload(0x8200, version=1))
        peer.wait_for_disconnect()
        assert_true(all(cmd != "verack" for cmd, _ in peer.received), "no verack for protocol 1")

    def check_unknown_parents(self, node):
        self.log("20000 blocks with one unknown parent draw one getblocks, not one each")
        peer = self.connect(node)
        peer.handshake()
        peer.sync_with_ping()
        peer.received.clear()
        parent = bytes.fromhex("ab" * 32)
        started = time.monotonic()
        peer.send_raw(b"".join(frame("block", _header_only_block(parent, nonce)) for nonce in range(20000)))
        peer.sync_with_ping(timeout=120)
        elapsed = time.monotonic() - started
        asked = [cmd for cmd, _ in peer.received if cmd == "getblocks"]
        # One ask per parent and 10 s interval: a loaded machine may take more than one interval.
        assert_true(1 <= len(asked) <= 1 + int(elapsed // 10),
                    "getblocks drawn: %d in %.1f s" % (len(asked), elapsed))
        assert_equal(node.rpc.getblockcount(), 3, "height")

        self.log("the chain goes on: a block on the tip is taken")
        block = Block(self.blocks[-1].hash_hex, self.blocks[-1].time + 120,
                      [coinbase(4, 100000000, Key(0x4242).p2pkh_script)]).solve(self.hasher)
        peer.send("block", block.serialize())
        wait_until(lambda: node.rpc.getblockcount() == 4, what="block 4")


def _header_only_block(prev_hash, nonce):
    """A block of a header and no transactions on the given parent."""
    return (struct.pack("<i", 4) + prev_hash + b"\x00" * 32 + struct.pack("<III", 1500000000, 0x207FFFFF, nonce) +
            b"\x00")


if __name__ == "__main__":
    P2PHostileTest().main()
