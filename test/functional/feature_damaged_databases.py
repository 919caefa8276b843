#!/usr/bin/env python3
"""Damaged databases of a stopped node: a block index without its CURRENT
file is refused as a corrupted block database (its tables kept, so putting
the file back brings the chain back, and -reindex rebuilds it), a flipped
byte in an index table ends the start cleanly without writing to the index,
a damaged table footer in the index or the coins database is refused at
once as a corrupted block database (never a signal or a hang) and -reindex
rebuilds over it, a damaged spork database is named with the advice to move
it away (after which the sporks come back from a peer), and a damaged
fee_estimates.dat is logged and replaced by empty estimates."""

import os
import shutil
import struct
import time

from test_framework.keys import REGTEST_SPORK_SECRET, Key, compact_size
from test_framework.p2p import TestPeer
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in, assert_true, wait_until

BLOCKS = 30
REBUILD_OFFER = "Do you want to rebuild the block database now?"
CORRUPTED = "Corrupted block database detected.\n\n" + REBUILD_OFFER
SPORK_5_MAX_VALUE = 10004


def table_files(directory):
    return sorted(name for name in os.listdir(directory) if name.endswith((".ldb", ".sst")))


def footer_handles_end(path):
    """How far from the end of a table its footer's four varints (offset and
    size of the metaindex and the index block) end."""
    with open(path, "rb") as f:
        f.seek(-48, os.SEEK_END)
        footer = f.read(48)
    pos = 0
    for _ in range(4):
        while footer[pos] & 0x80:
            pos += 1
        pos += 1
    return 48 - pos


def flip_footer(path, offset_from_end, count):
    """Flips count bytes of a table's footer from offset_from_end on."""
    with open(path, "r+b") as f:
        f.seek(-offset_from_end, os.SEEK_END)
        data = f.read(count)
        f.seek(-offset_from_end, os.SEEK_END)
        f.write(bytes(byte ^ 0xFF for byte in data))


class DamagedDatabasesTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def refused_start(self, node, text, extra_args=()):
        """Runs a start that must end cleanly, within seconds, with text in
        its message; returns the debug log that this run wrote."""
        offset = len(node.debug_log())
        code, _, err = node.run(extra_args, timeout=30)
        assert_equal(code, 1, "exit code (a signal would be negative): %s" % err)
        assert_in(text, err)
        log = node.debug_log()[offset:]
        for bad in ("Assertion", "terminate called", "leveldb_error"):
            assert_not_in(bad, err)
            assert_not_in(bad, log)
        assert_in("Shutdown: done", log)
        return log

    def comes_up_at_tip(self, node, tip, extra_args=()):
        """Starts the node, waits for the whole chain (a reindex reads it
        again) ending at tip, and stops it."""
        node.start(extra_args)
        wait_until(lambda: node.rpc.getblockcount() == BLOCKS, what="the chain after %s" % (extra_args or "a start"))
        assert_equal(node.rpc.getbestblockhash(), tip)
        assert_equal(node.stop(), 0)

    def run_test(self):
        chain_file, hashes = self.write_test_chain(BLOCKS, "chain.dat")
        node = self.add_node()
        node.start(["-loadblock=" + chain_file])
        self.wait_for_block_count(node, BLOCKS)
        assert_equal(node.stop(), 0)
        # A second start writes the index's log into a table.
        node.start()
        assert_equal(node.stop(), 0)
        index = os.path.join(node.netdir, "blocks", "index")
        tables = table_files(index)
        assert_true(tables, "the index has tables")

        self.log("blocks/index without CURRENT: refused, tables kept")
        current = os.path.join(index, "CURRENT")
        with open(current, "rb") as f:
            current_bytes = f.read()
        os.remove(current)
        log = self.refused_start(node, "Corrupted block database detected.\n\n" + REBUILD_OFFER)
        assert_in("has no CURRENT file; not creating a new database there", log)
        assert_true(not os.path.exists(current), "no new CURRENT was written")
        assert_equal(table_files(index), tables)

        self.log("the whole index gone while block files exist: refused as well")
        shutil.move(index, index + ".moved")
        self.refused_start(node, "Corrupted block database detected.\n\n" + REBUILD_OFFER)
        assert_true(not os.path.exists(index), "no new index was made")
        shutil.move(index + ".moved", index)

        self.log("CURRENT put back: the whole chain is there")
        with open(current, "wb") as f:
            f.write(current_bytes)
        self.comes_up_at_tip(node, hashes[-1])

        self.log("-reindex rebuilds an index without CURRENT")
        os.remove(current)
        self.comes_up_at_tip(node, hashes[-1], ["-reindex"])
        # Each open turns the last run's log into a table: with three, the
        # next open starts a compaction, which reads the damaged table and
        # makes every later write fail.
        while len(table_files(index)) < 3:
            node.start()
            assert_equal(node.stop(), 0)

        self.log("a flipped byte inside an index table: a clean refusal, nothing written to the index")
        tables = table_files(index)
        # The first data block of the largest table: the flags and the first
        # records, which every load reads.
        table = os.path.join(index, max(tables, key=lambda name: os.path.getsize(os.path.join(index, name))))
        with open(table, "r+b") as f:
            f.seek(10)
            byte = f.read(1)
            f.seek(10)
            f.write(bytes([byte[0] ^ 0x20]))
        log = self.refused_start(node, REBUILD_OFFER)
        assert_not_in("Failed to write to block index", log)
        assert_not_in("Failed to write to coin database", log)
        self.comes_up_at_tip(node, hashes[-1], ["-reindex"])

        self.log("a damaged table footer, in each table of the index and the coins database: refused at once")
        databases = [os.path.join(node.netdir, "blocks", "index"), os.path.join(node.netdir, "chainstate")]
        # The rebuild left the records in the logs; each open turns them into
        # a table.
        while min(len(table_files(directory)) for directory in databases) < 2:
            node.start()
            assert_equal(node.stop(), 0)
        for directory in databases:
            for name in table_files(directory):
                table = os.path.join(directory, name)
                with open(table, "rb") as f:
                    original = f.read()
                # Four bytes at 40 from the end: the end of the block handles
                # in a large table, padding in a small one. Six from the
                # handles' last byte on: the index block's size runs on into
                # the padding, terabytes.
                for offset_from_end, count in ((40, 4), (footer_handles_end(table) + 1, 6)):
                    flip_footer(table, offset_from_end, count)
                    for _ in range(2):
                        log = self.refused_start(node, CORRUPTED)
                        assert_in("LevelDB table %s is damaged: " % table, log)
                    with open(table, "wb") as f:
                        f.write(original)
        self.comes_up_at_tip(node, hashes[-1])

        self.log("-reindex rebuilds over damaged footers in both databases")
        for directory in databases:
            for name in table_files(directory):
                flip_footer(os.path.join(directory, name), 40, 4)
        self.refused_start(node, CORRUPTED)
        self.comes_up_at_tip(node, hashes[-1], ["-reindex"])

        self.log("a damaged spork database: the message says to move it away, and the sporks come back from a peer")
        spork_key = Key(REGTEST_SPORK_SECRET, compressed=False)
        time_signed = int(time.time())
        signature = spork_key.sign_message("%d%d%d" % (SPORK_5_MAX_VALUE, 500, time_signed))
        spork = struct.pack("<iqq", SPORK_5_MAX_VALUE, 500, time_signed) + compact_size(len(signature)) + signature
        max_value = lambda: node.rpc.spork("show")["SPORK_5_MAX_VALUE"]

        def spork_from_peer(asked):
            peer = TestPeer(node.port)
            peer.handshake()
            if asked:
                peer.wait_for("getsporks")
            peer.send("spork", spork)
            wait_until(lambda: max_value() == 500, what="the spork from the peer")
            peer.close()

        node.start()
        spork_from_peer(False)
        assert_equal(node.stop(), 0)
        sporks = os.path.join(node.netdir, "sporks")
        manifests = [name for name in os.listdir(sporks) if name.startswith("MANIFEST-")]
        assert_equal(len(manifests), 1)
        with open(os.path.join(sporks, manifests[0]), "wb") as f:
            f.write(b"\x5a" * 64)
        advice = "Error opening spork database.\n\nIf it is damaged, move the directory %s away" % sporks
        log = self.refused_start(node, advice)
        assert_not_in("Error opening block database", log)
        # -reindex leaves the spork database alone: the same advice.
        self.refused_start(node, advice, ["-reindex"])
        shutil.move(sporks, sporks + ".damaged")
        node.start()
        assert_equal(max_value(), 1000)
        # A node without stored sporks asks each new peer for them.
        spork_from_peer(True)
        assert_equal(node.stop(), 0)

        self.log("a damaged fee_estimates.dat: logged, empty estimates")
        estimates = os.path.join(node.netdir, "fee_estimates.dat")
        with open(estimates, "rb") as f:
            written = f.read()
        assert_true(len(written) >= 20, "estimates written at shutdown")
        damages = [
            ("cut short", written[:len(written) // 2]),
            # The last seen height (bytes 8 to 11) far above the chain: the
            # estimator would ignore every block up to it.
            ("a height far above the chain", written[:11] + bytes([written[11] ^ 0x40]) + written[12:]),
        ]
        for what, data in damages:
            with open(estimates, "wb") as f:
                f.write(data)
            offset = len(node.debug_log())
            node.start()
            log = node.debug_log()[offset:]
            assert_in("CTxMemPool::ReadFeeEstimates() : unable to read policy estimator data (non-fatal)\n", log)
            assert_in("Failed to read fee estimates from %s; starting with empty estimates\n" % estimates, log)
            assert_equal(node.rpc.estimatefee(1), -1, what)
            assert_equal(node.rpc.estimatepriority(1), -1, what)
            assert_equal(node.stop(), 0)
            with open(estimates, "rb") as f:
                height = int.from_bytes(f.read()[8:12], "little")
            assert_true(0 <= height <= BLOCKS, "height %d written back, %s" % (height, what))

if __name__ == "__main__":
    DamagedDatabasesTest().main()
