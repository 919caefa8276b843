#!/usr/bin/env python3
"""Crash safety of block import: a node importing a chain from a block file
is killed (SIGKILL) at random points; each restart must load and verify
what was stored, keep a consistent tip, and finish the import."""

import os
import random
import shutil
import signal
import time

from test_framework.authproxy import JSONRPCException, rpc_port_open
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, SkipTest, TestFailure, assert_equal, assert_true, wait_until

BLOCKS = 120
RUNS = 20


class CrashImportTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def make_chain(self):
        """Mines the chain on a source node and returns its block file."""
        source = self.add_node()
        source.start(wait_for_rpc=False)
        source.wait_for_log("init message: Done loading")
        if not rpc_port_open(LOOPBACK, source.rpc_port):
            raise SkipTest("no RPC server in this build")
        source.wait_for_rpc()
        self.require_rpc(source, "setgenerate")
        source.rpc.setgenerate(True, BLOCKS)
        self.wait_for_block_count(source, BLOCKS, timeout=300)
        hashes = [source.rpc.getblockhash(h) for h in range(BLOCKS + 1)]
        assert_equal(source.stop(), 0)
        path = os.path.join(self.tmpdir, "chain.dat")
        shutil.copyfile(os.path.join(source.netdir, "blocks", "blk00000.dat"), path)
        return path, hashes

    def check_consistent(self, node, hashes):
        """The tip is one of the source chain's blocks, every block below it
        is the source's, and the stored chain verifies."""
        height = node.rpc.getblockcount()
        assert_true(0 <= height <= BLOCKS, "height %d" % height)
        assert_equal(node.rpc.getbestblockhash(), hashes[height], "tip at height %d" % height)
        for h in sorted({0, height // 2, height}):
            assert_equal(node.rpc.getblockhash(h), hashes[h], "block at height %d" % h)
        try:
            assert_true(node.rpc.verifychain(4, 0), "verifychain")
        except JSONRPCException as e:
            if "not available" not in (e.message or ""):
                raise
        return height

    def run_test(self):
        chain_file, hashes = self.make_chain()
        node = self.add_node()
        rng = random.Random(int(os.environ.get("KLQ_CRASH_SEED", time.time())))
        for run in range(RUNS):
            offset = len(node.debug_log())
            node.start(["-loadblock=" + chain_file], wait_for_rpc=False)
            # Somewhere between the start and the end of the import.
            time.sleep(rng.uniform(0.05, 1.5))
            node.process.send_signal(signal.SIGKILL)
            node.process.wait()
            node.start(wait_for_rpc=True, timeout=120)
            log = node.debug_log()[offset:]
            if "Corrupted block database detected" in log or "Error loading block database" in log:
                raise TestFailure("run %d: the restart found a damaged chain" % run)
            height = self.check_consistent(node, hashes)
            self.log("run %d: killed, restarted at height %d" % (run, height))
            assert_equal(node.stop(), 0)

        self.log("a last import completes the chain")
        node.start(["-loadblock=" + chain_file])
        wait_until(lambda: node.rpc.getblockcount() == BLOCKS, timeout=120, what="the full chain")
        self.check_consistent(node, hashes)


if __name__ == "__main__":
    CrashImportTest().main()
