#!/usr/bin/env python3
"""Crash safety of block import: a node importing a chain from a block file
is killed (SIGKILL) at random points; each restart must load and verify
what was stored, keep a consistent tip, and finish the import."""

import os
import random
import shutil
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_true, wait_until

BLOCKS = 80
RUNS = 20


class CrashImportTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def check_consistent(self, node, hashes):
        """The tip is one of the source chain's blocks and every block below
        it is the source's."""
        height = node.rpc.getblockcount()
        assert_true(0 <= height <= BLOCKS, "height %d" % height)
        assert_equal(node.rpc.getbestblockhash(), hashes[height], "tip at height %d" % height)
        for h in sorted({0, height // 2, height}):
            assert_equal(node.rpc.getblockhash(h), hashes[h], "block at height %d" % h)
        return height

    def run_test(self):
        chain_file, hashes = self.write_test_chain(BLOCKS, "chain.dat")
        node = self.add_node()
        seed = int(os.environ.get("KLQ_CRASH_SEED", time.time()))
        self.log("seed %d (KLQ_CRASH_SEED repeats a sequence)" % seed)
        rng = random.Random(seed)
        heights = []
        # The import's length depends on the machine: the upper bound of the
        # kill delay shrinks after a run whose import was over before the
        # kill and grows after one killed before any block, and runs go on
        # (up to twice as many) until a kill has landed inside the import.
        delay_max = 0.3
        run = 0
        while run < RUNS or (run < 2 * RUNS and not any(0 < h < BLOCKS for h in heights)):
            # Connected blocks survive a kill, so a run that goes on from the
            # last one may find the import done already: every other run
            # starts over with an empty chain.
            if run % 2 == 0:
                shutil.rmtree(node.netdir, ignore_errors=True)
            offset = len(node.debug_log())
            node.start(["-loadblock=" + chain_file], wait_for_rpc=False)
            # At a random point of the import (which takes a few hundred
            # milliseconds), or now and then while the node still starts.
            if rng.random() < 0.2:
                time.sleep(rng.uniform(0, 0.3))
            else:
                node.wait_for_log("Importing blocks file", start=offset)
                time.sleep(rng.uniform(0, delay_max))
            node.kill()
            # The restart verifies every stored block at the highest level.
            offset = len(node.debug_log())
            node.start(["-checkblocks=0"], wait_for_rpc=True, timeout=120)
            log = node.debug_log()[offset:]
            for damage in ("Corrupted block database detected", "Error loading block database",
                           "Error opening block database"):
                if damage in log:
                    raise TestFailure("run %d: the restart found a damaged chain (%s)" % (run, damage))
            height = self.check_consistent(node, hashes)
            heights.append(height)
            self.log("run %d: killed, restarted at height %d" % (run, height))
            assert_equal(node.stop(), 0)
            if run % 2 == 0:
                if height == BLOCKS:
                    delay_max = max(delay_max / 2, 0.002)
                elif height == 0:
                    delay_max = min(delay_max * 1.5, 0.3)
            run += 1
        assert_true(any(0 < h < BLOCKS for h in heights), "no kill landed inside the import: %r" % heights)

        self.log("a last import completes the chain")
        node.start(["-loadblock=" + chain_file, "-checkblocks=0"])
        wait_until(lambda: node.rpc.getblockcount() == BLOCKS, timeout=120, what="the full chain")
        self.check_consistent(node, hashes)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    CrashImportTest().main()
