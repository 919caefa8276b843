#!/usr/bin/env python3
"""A node's exit code says why it stopped. Asked to stop by
-stopafterblockimport, it ends with 0 however soon the import is done: with
nothing to import (many starts, the import's request landing at every point
of start-up's last steps) and with blocks to import. A node that meets a
damaged block on disk (a stored block whose header bytes changed, reached by
invalidateblock past a short -checkblocks) reports the fatal error, stops by
itself and ends with 1."""

import http.client
import os
import shutil

from test_framework.authproxy import JSONRPCException
from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_in, mine_blocks

BLOCKS = 10
# Starts with nothing to import: the import's request races start-up's last
# steps, and a few runs in a hundred lost the race on an idle machine.
STARTS = 40
# Bytes of a block header up to its time field.
HEADER_TIME_OFFSET = 68


def chain_to_damage(node, blocks=BLOCKS):
    """Starts the node, mines the blocks and stops it; returns their
    hashes, the one to damage (past the one block that -checkblocks=1 reads
    at the start) and that block's bytes."""
    node.start()
    hashes = mine_blocks(node.rpc, blocks)
    damaged = hashes[-3]
    raw_damaged = bytes.fromhex(node.rpc.getblock(damaged, False))
    assert_equal(node.stop(), 0)
    return hashes, damaged, raw_damaged


def damage_stored_block(node, raw_block):
    """Changes a byte of the block's stored header in the node's block file
    (the node is stopped): the block read back no longer has its hash."""
    path = os.path.join(node.netdir, "blocks", "blk00000.dat")
    with open(path, "rb") as f:
        data = bytearray(f.read())
    header = raw_block[:80]
    at = data.find(header)
    if at < 0 or data.find(header, at + 1) >= 0:
        raise TestFailure("the block's header is not in %s exactly once" % path)
    data[at + HEADER_TIME_OFFSET] ^= 0xFF
    with open(path, "wb") as f:
        f.write(data)


class ExitReasonTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def stopped_after_import(self, node, extra_args, what):
        """Starts the node with -stopafterblockimport; it must start fully
        and end with 0 by itself."""
        offset = len(node.debug_log())
        node.start(["-stopafterblockimport"] + extra_args, wait_for_rpc=False)
        assert_equal(node.wait_for_exit(120, expected=None), 0, "exit code, %s" % what)
        log = node.debug_log()[offset:]
        for line in ("init message: Done loading", "Stopping after block import", "Shutdown: done"):
            assert_in(line, log, what)

    def run_test(self):
        node = self.add_node()
        hashes, damaged, raw_damaged = chain_to_damage(node)
        chain_file = os.path.join(self.tmpdir, "chain.dat")
        shutil.copyfile(os.path.join(node.netdir, "blocks", "blk00000.dat"), chain_file)

        self.log("-stopafterblockimport with nothing to import, %d starts" % STARTS)
        for attempt in range(STARTS):
            self.stopped_after_import(node, [], "nothing to import, start %d" % (attempt + 1))

        self.log("-stopafterblockimport with blocks to import")
        fresh = self.add_node()
        self.stopped_after_import(fresh, ["-loadblock=" + chain_file], "blocks to import")
        fresh.start()
        assert_equal(fresh.rpc.getbestblockhash(), hashes[-1])
        assert_equal(fresh.stop(), 0)

        self.log("a damaged stored block reached by invalidateblock")
        damage_stored_block(node, raw_damaged)
        offset = len(node.debug_log())
        stderr_offset = len(node.stderr_text())
        node.start(["-checkblocks=1"])
        assert_equal(node.rpc.getbestblockhash(), hashes[-1])
        try:
            node.rpc.invalidateblock(damaged)
        except (JSONRPCException, OSError, http.client.HTTPException):
            pass  # reported as an error, or the node stopped before it answered
        assert_equal(node.wait_for_exit(120, expected=None), 1, "exit code after the fatal error")
        log = node.debug_log()[offset:]
        assert_in("*** Failed to read block", log)
        assert_in("Shutdown: done", log)
        assert_in("A fatal internal error occured", node.stderr_text()[stderr_offset:])


if __name__ == "__main__":
    ExitReasonTest().main()
