#!/usr/bin/env python3
"""A block whose stored body or undo data is damaged after it was connected
cannot be disconnected. invalidateblock of it, at the tip or two blocks
below, and reconsiderblock of a fork with more work answer error -20 with
the reason and leave the chain at its tip with the fork still invalid; the
node mines two blocks on the tip, stops with 0 and starts again with
-checkblocks=1 at the new height. A block two below the tip that cannot be
read at all stops invalidateblock with a fatal error: the node ends with 1
and starts again at its tip."""

import hashlib
import http.client
import os
import struct

from test_framework.authproxy import JSONRPCException
from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_in, mine_blocks

RPC_DATABASE_ERROR = -20
# Bytes of a block header up to its time field.
HEADER_TIME_OFFSET = 68


def place_of(path, needle, only=True):
    """The first place of needle in the file, which must be the only one
    unless only is false."""
    with open(path, "rb") as f:
        data = f.read()
    start = data.find(needle)
    if start < 0 or (only and data.find(needle, start + 1) >= 0):
        raise TestFailure("the bytes to damage are not once in %s" % path)
    return start


def flip_byte_at(path, needle, offset, mask, only=True):
    """Flips the bits of mask in the byte offset bytes into needle's place
    in the file (see place_of)."""
    at = place_of(path, needle, only) + offset
    with open(path, "r+b") as f:
        f.seek(at)
        byte = f.read(1)[0]
        f.seek(at)
        f.write(bytes([byte ^ mask]))


def damage_coinbase_amount(node, block_hash):
    """Raises the amount of the block's coinbase's first output by one unit
    in the block file: the header, and so the block's hash, stays."""
    raw = bytes.fromhex(node.rpc.getblock(block_hash, False))
    # Header, transaction count, the coinbase's version, input count and
    # previous output; then its script, sequence and output count.
    pos = 80 + 1 + 4 + 1 + 36
    script_len = raw[pos]
    if script_len >= 0xFD:
        raise TestFailure("unexpected coinbase script length")
    pos += 1 + script_len + 4 + 1
    amount = struct.unpack("<q", raw[pos:pos + 8])[0]
    path = os.path.join(node.netdir, "blocks", "blk00000.dat")
    start = place_of(path, raw)
    with open(path, "r+b") as f:
        f.seek(start + pos)
        f.write(struct.pack("<q", amount + 1))


def damage_undo_checksum(node, block_hash):
    """Flips a byte of the checksum after the block's undo record. A block
    that holds only its coinbase has a record of one byte (no spends), and
    its checksum is the double SHA-256 of the parent's hash and that byte.
    A block connected later on the same parent has the same record; the
    block's own comes first."""
    block = node.rpc.getblock(block_hash)
    assert_equal(len(block["tx"]), 1, "transactions of the block whose undo data is damaged")
    parent = bytes.fromhex(block["previousblockhash"])[::-1]
    checksum = hashlib.sha256(hashlib.sha256(parent + b"\x00").digest()).digest()
    flip_byte_at(os.path.join(node.netdir, "blocks", "rev00000.dat"), checksum, 0, 0x01, only=False)


def damage_header(node, block_hash):
    """Changes the time in the block's stored header: the block read back no
    longer has its hash."""
    header = bytes.fromhex(node.rpc.getblock(block_hash, False))[:80]
    flip_byte_at(os.path.join(node.netdir, "blocks", "blk00000.dat"), header, HEADER_TIME_OFFSET, 0xFF)


CASES = [
    # (what, how it is damaged, blocks between it and the tip)
    ("the tip's block body", damage_coinbase_amount, 0),
    ("the tip's undo data", damage_undo_checksum, 0),
    ("a block body two below the tip", damage_coinbase_amount, 2),
    ("undo data two below the tip", damage_undo_checksum, 2),
]


class DamagedTipTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        for what, damage, depth in CASES:
            self.log(what)
            self.damaged_block(self.add_node(), damage, depth)
        self.log("a block two below the tip that cannot be read")
        self.unreadable_block(self.add_node())

    def mined_on_tip_and_restarted(self, node, tip, height):
        """Mines two blocks on tip, stops the node and starts it again with
        -checkblocks=1, which must find the new tip."""
        new = mine_blocks(node.rpc, 2)
        assert_equal(node.rpc.getblock(new[0])["previousblockhash"], tip)
        assert_equal(node.stop(), 0)
        node.start(["-checkblocks=1"])
        assert_equal(node.rpc.getbestblockhash(), new[-1])
        assert_equal(node.rpc.getblockcount(), height + 2)
        assert_equal(node.stop(), 0)

    def damaged_block(self, node, damage, depth):
        node.start()
        rpc = node.rpc
        hashes = mine_blocks(rpc, 6)
        tip, damaged, parent = hashes[-1], hashes[-1 - depth], hashes[-2 - depth]
        height = rpc.getblockcount()

        # A fork on the damaged block's parent with one block more than the
        # chain, taken and invalidated while the blocks were sound.
        rpc.invalidateblock(damaged)
        assert_equal(rpc.getbestblockhash(), parent)
        fork = mine_blocks(rpc, depth + 2, spacing=121)
        assert_equal(rpc.getbestblockhash(), fork[-1])
        rpc.invalidateblock(fork[0])
        rpc.reconsiderblock(damaged)
        assert_equal(rpc.getbestblockhash(), tip)

        damage(node, damaged)
        reason = "Failed to disconnect block " + damaged
        assert_rpc_error(RPC_DATABASE_ERROR, reason, rpc.invalidateblock, damaged)
        assert_equal(rpc.getbestblockhash(), tip)
        assert_rpc_error(RPC_DATABASE_ERROR, reason, rpc.reconsiderblock, fork[0])
        assert_equal(rpc.getbestblockhash(), tip)
        status = {t["hash"]: t["status"] for t in rpc.getchaintips()}
        assert_equal((status[tip], status[fork[-1]]), ("active", "invalid"))
        self.mined_on_tip_and_restarted(node, tip, height)

    def unreadable_block(self, node):
        node.start()
        hashes = mine_blocks(node.rpc, 6)
        damage_header(node, hashes[-3])
        offset = len(node.debug_log())
        try:
            node.rpc.invalidateblock(hashes[-3])
            raise TestFailure("invalidateblock of an unreadable block succeeded")
        except JSONRPCException as e:
            assert_equal((e.code, e.message), (RPC_DATABASE_ERROR, "Failed to read block"))
        except (OSError, http.client.HTTPException):
            pass  # the node stopped before it answered
        assert_equal(node.wait_for_exit(120, expected=None), 1, "exit code after the fatal error")
        assert_in("*** Failed to read block", node.debug_log()[offset:])
        node.start(["-checkblocks=1"])
        assert_equal(node.rpc.getbestblockhash(), hashes[-1])
        self.mined_on_tip_and_restarted(node, hashes[-1], 6)


if __name__ == "__main__":
    DamagedTipTest().main()
