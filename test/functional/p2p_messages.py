#!/usr/bin/env python3
"""A test peer against a real node: the version handshake, ping and pong,
blocks received from a peer and served through getblocks, inv and getdata,
the memory-pool listing, transaction relay with orphan resolution, reject
codes, a bloom filter with a filtered block, and misbehaving peers that are
disconnected."""

import os
import struct
from decimal import Decimal

from test_framework.blocks import HeaderHasher, build_chain, read_first_block_header
from test_framework.keys import Key
from test_framework.p2p import (INV_BLOCK, INV_FILTERED_BLOCK, INV_TX, PROTOCOL_VERSION, TestPeer, frame,
                                getblocks_payload, parse_inv, parse_reject, ser_inv, ser_string)
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_true, wait_until

# Blocks up to height 24 keep the proof-of-work target at its limit.
CHAIN_LENGTH = 20
REJECT_MALFORMED = 0x01
REJECT_INVALID = 0x10


class P2PMessagesTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.extra_conf = [["debug=net", "debug=mempool"]]

    def run_test(self):
        node = self.nodes[0]
        self.key = Key(0x1234567)
        self.peers = []
        try:
            self.check_handshake_and_ping(node)
            self.check_blocks(node)
            self.check_transactions(node)
            self.check_filtered_block(node)
            self.check_misbehaviour(node)
        finally:
            for peer in self.peers:
                peer.close()

    def connect(self, node, handshake=True):
        peer = TestPeer(node.port)
        self.peers.append(peer)
        if handshake:
            peer.handshake()
        return peer

    def check_handshake_and_ping(self, node):
        self.log("handshake: the node answers our version with its own and a verack")
        peer = TestPeer(node.port)
        self.peers.append(peer)
        theirs = peer.handshake()
        assert_equal(struct.unpack("<i", theirs[:4])[0], PROTOCOL_VERSION, "the node's protocol version")
        assert_in(b"/KLQCOIN:", theirs)
        # The node asks every peer for its sporks.
        peer.wait_for("getsporks")

        self.log("ping with a nonce is answered by a pong with the same nonce")
        peer.sync_with_ping(0x1122334455667788)
        self.main_peer = peer

    def check_blocks(self, node):
        self.log("blocks sent by a peer are taken up")
        hasher = HeaderHasher(self.options.build_dir)
        genesis = read_first_block_header(os.path.join(node.netdir, "blocks", "blk00000.dat"))
        self.genesis_hash = hasher.hashes([genesis])[0]
        self.blocks = build_chain(hasher, genesis, CHAIN_LENGTH, self.key.p2pkh_script)
        peer = self.main_peer
        for block in self.blocks:
            peer.send("block", block.serialize())
        peer.sync_with_ping()
        wait_until(lambda: node.rpc.getblockcount() == CHAIN_LENGTH, what="the blocks from the peer")
        assert_equal(node.rpc.getbestblockhash(), self.blocks[-1].hash_hex)

        self.log("getblocks -> inv of the blocks after the locator -> getdata -> block")
        reader = self.connect(node)
        reader.send("getblocks", getblocks_payload([self.genesis_hash]))
        inv = parse_inv(reader.wait_for("inv", predicate=lambda p: len(parse_inv(p)) == CHAIN_LENGTH))
        assert_equal(inv, [(INV_BLOCK, b.hash_hex) for b in self.blocks], "announced blocks")
        reader.send("getdata", ser_inv([(INV_BLOCK, self.blocks[4].hash_hex), (INV_BLOCK, self.blocks[9].hash_hex)]))
        assert_equal(reader.wait_for("block"), self.blocks[4].serialize(), "served block")
        assert_equal(reader.wait_for("block"), self.blocks[9].serialize(), "second served block")

        self.log("getblocks with a stop hash ends there (a fresh peer: known blocks are not announced again)")
        other = self.connect(node)
        other.send("getblocks", getblocks_payload([self.blocks[9].hash_hex], self.blocks[12].hash_hex))
        inv = parse_inv(other.wait_for("inv"))
        assert_equal(inv, [(INV_BLOCK, b.hash_hex) for b in self.blocks[10:12]], "announced up to the stop")

        self.log("a transaction that the node lacks is reported in notfound")
        reader.send("getdata", ser_inv([(INV_TX, "ab" * 32)]))
        assert_equal(parse_inv(reader.wait_for("notfound")), [(INV_TX, "ab" * 32)])
        self.reader = reader

    def spend(self, node, txid, vout, amount, prevtx=None):
        raw = node.rpc.createrawtransaction([{"txid": txid, "vout": vout}], {self.key.address: amount})
        prevtxs = None
        if prevtx is not None:
            prevtxs = [{"txid": txid, "vout": vout, "scriptPubKey": self.key.p2pkh_script.hex()}]
        signed = node.rpc.signrawtransaction(raw, prevtxs, [self.key.wif])
        assert_true(signed["complete"], "signed")
        return signed["hex"]

    def check_transactions(self, node):
        sender, reader = self.main_peer, self.reader

        self.log("a transaction from a peer enters the pool and is relayed")
        tx1 = self.spend(node, self.blocks[0].txs[0].txid, 0, Decimal("0.99"))
        txid1 = node.rpc.decoderawtransaction(tx1)["txid"]
        sender.send("tx", bytes.fromhex(tx1))
        wait_until(lambda: txid1 in node.rpc.getrawmempool(), what="the transaction in the pool")
        reader.wait_for("inv", predicate=lambda p: (INV_TX, txid1) in parse_inv(p))

        self.log("mempool -> inv of the pool")
        listener = self.connect(node)
        listener.send("mempool")
        assert_in((INV_TX, txid1), parse_inv(listener.wait_for("inv", predicate=lambda p: (INV_TX, txid1) in
                                                                   parse_inv(p))))
        listener.send("getdata", ser_inv([(INV_TX, txid1)]))
        assert_equal(listener.wait_for("tx").hex(), tx1, "served transaction")

        self.log("an orphan waits for its parent and enters the pool with it")
        parent = self.spend(node, self.blocks[1].txs[0].txid, 0, Decimal("0.99"))
        parent_id = node.rpc.decoderawtransaction(parent)["txid"]
        child = self.spend(node, parent_id, 0, Decimal("0.98"), prevtx=True)
        child_id = node.rpc.decoderawtransaction(child)["txid"]
        sender.send("tx", bytes.fromhex(child))
        sender.sync_with_ping()
        assert_true(child_id not in node.rpc.getrawmempool(), "the orphan stays out of the pool")
        reader.send("tx", bytes.fromhex(parent))
        wait_until(lambda: {parent_id, child_id} <= set(node.rpc.getrawmempool()), what="parent and orphan")

        self.log("an invalid transaction is answered with reject 0x10, an unparseable one with 0x01")
        no_outputs = bytes.fromhex(self.spend(node, self.blocks[2].txs[0].txid, 0, Decimal("0.5")))
        # version, one input, then an empty output list and the lock time.
        n_in_end = len(no_outputs) - 4 - (1 + 8 + 1 + 25)
        bad = no_outputs[:n_in_end] + b"\x00" + no_outputs[-4:]
        probe = self.connect(node)
        probe.send("tx", bad)
        command, code, reason, _ = parse_reject(probe.wait_for("reject"))
        assert_equal((command, code), ("tx", REJECT_INVALID), "reject of an invalid transaction (%s)" % reason)
        probe.send("tx", b"\x01\x00")
        command, code, reason, _ = parse_reject(probe.wait_for("reject"))
        assert_equal((command, code, reason), ("tx", REJECT_MALFORMED, "error parsing message"))

    def check_filtered_block(self, node):
        self.log("filterload with an empty filter, then a filtered block: merkleblock and its transaction")
        peer = self.connect(node)
        peer.send("filterload", ser_string(b"") + struct.pack("<IIB", 0, 0, 0))
        block = self.blocks[6]
        peer.send("getdata", ser_inv([(INV_FILTERED_BLOCK, block.hash_hex)]))
        merkle = peer.wait_for("merkleblock")
        assert_equal(merkle[:80], block.header(), "merkleblock header")
        assert_equal(struct.unpack("<I", merkle[80:84])[0], 1, "transaction count")
        assert_equal(peer.wait_for("tx"), block.txs[0].serialize(), "matched coinbase")

    def check_misbehaviour(self, node):
        self.log("a command before version costs a point and is refused")
        early = self.connect(node, handshake=False)
        offset = len(node.debug_log())
        early.send("ping", struct.pack("<Q", 7))
        node.wait_for_log("ProcessMessage(ping, 8 bytes) FAILED", start=offset)

        self.log("bad checksums are dropped, the peer stays")
        peer = self.connect(node)
        peer.send_raw(frame("ping", struct.pack("<Q", 9), checksum=b"\x00\x00\x00\x00"))
        peer.sync_with_ping(10)
        node.wait_for_log("CHECKSUM ERROR", start=offset)

        self.log("an oversized filter element reaches the ban score: the local peer is dropped, not banned")
        offset = len(node.debug_log())
        bad = self.connect(node)
        bad.send("filteradd", ser_string(b"\x01" * 521))
        bad.wait_for_disconnect()
        node.wait_for_log("Warning: not banning local peer", start=offset)

        self.log("an oversized inv costs 20 points and the peer stays")
        big = self.connect(node)
        big.send("inv", ser_inv([(INV_TX, "cd" * 32)] * 50001))
        big.sync_with_ping(11)
        node.wait_for_log("message inv size() = 50001", start=offset)

        self.log("foreign start bytes end the connection")
        alien = self.connect(node)
        alien.send_raw(frame("ping", struct.pack("<Q", 12), magic=b"\xf9\xbe\xb4\xd9"))
        alien.wait_for_disconnect()

        self.log("a new connection after all that is served")
        self.connect(node).sync_with_ping(13)


if __name__ == "__main__":
    P2PMessagesTest().main()
