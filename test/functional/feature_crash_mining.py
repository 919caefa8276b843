#!/usr/bin/env python3
"""Blocks that the node connected survive SIGKILL: a node killed right after
mining returns restarts with every block it reported; one killed at random
points while mining restarts at or above the last height it reported, with a
chain that verifies at the highest level; and after a clean stop, -reindex
rebuilds the same tip from the block files."""

import os
import random
import threading
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_true, mine_blocks, wait_until

RUNS_AFTER_RETURN = 3
BLOCKS_AFTER_RETURN = 20
RANDOM_KILLS = 20
# Proof of work ends at height 200 on regtest: each random run mines at most
# this many blocks.
BLOCKS_PER_RANDOM_RUN = 6


class CrashMiningTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def kill(self, node):
        node.kill()

    def restart(self, node):
        offset = len(node.debug_log())
        node.start(timeout=120)
        log = node.debug_log()[offset:]
        assert_true("Last shutdown was prepared: 0" in log, "the restart saw the kill")
        return log

    def run_test(self):
        seed = int(os.environ.get("KLQ_CRASH_SEED", time.time()))
        self.log("seed %d (KLQ_CRASH_SEED repeats a sequence)" % seed)
        rng = random.Random(seed)

        node = self.add_node()
        node.start()

        self.log("killed right after the mining call returns, %d times" % RUNS_AFTER_RETURN)
        hashes = [node.rpc.getblockhash(0)]
        for run in range(RUNS_AFTER_RETURN):
            hashes += mine_blocks(node.rpc, BLOCKS_AFTER_RETURN)
            self.kill(node)
            self.restart(node)
            height = len(hashes) - 1
            assert_equal(node.rpc.getblockcount(), height, "run %d: height after the restart" % run)
            assert_equal([node.rpc.getblockhash(h) for h in range(height + 1)], hashes, "run %d: the blocks" % run)
            self.log("run %d: %d blocks after the restart" % (run, height))
        assert_equal(node.stop(), 0)

        self.log("killed at random points while mining, %d times" % RANDOM_KILLS)
        node = self.add_node()
        node.start()
        reported = 0
        for run in range(RANDOM_KILLS):
            last = {"height": reported}

            def mine(rpc, last=last):
                try:
                    for _ in range(BLOCKS_PER_RANDOM_RUN):
                        mine_blocks(rpc, 1)
                        last["height"] = rpc.getblockcount()
                except Exception:
                    pass  # the node was killed under the call

            offset = len(node.debug_log())
            miner = threading.Thread(target=mine, args=(node.rpc,))
            miner.start()
            if run % 2 == 0:
                time.sleep(rng.uniform(0, 0.4))
            else:
                # Close behind a block's connection, where its records and
                # the next block's are written.
                try:
                    node.wait_for_log("UpdateTip: new best=", timeout=10, start=offset)
                except TestFailure:
                    pass
                time.sleep(rng.uniform(0, 0.02))
            self.kill(node)
            miner.join()
            reported = last["height"]
            self.restart(node)
            height = node.rpc.getblockcount()
            assert_true(height >= reported, "run %d: height %d below the reported %d" % (run, height, reported))
            assert_equal(node.rpc.verifychain(4, 0), True, "run %d: verifychain 4 0" % run)
            self.log("run %d: reported %d, restarted at %d" % (run, reported, height))
            reported = height
        assert_true(reported > 0, "nothing was mined")

        self.log("a clean stop, then -reindex, gives the same tip")
        tip = node.rpc.getbestblockhash()
        assert_equal(node.stop(), 0)
        offset = len(node.debug_log())
        node.start(["-reindex"])
        wait_until(lambda: "Reindexing finished" in node.debug_log()[offset:], timeout=120,
                   what="the end of the reindex")
        wait_until(lambda: node.rpc.getblockcount() == height, what="the reindexed height")
        assert_equal(node.rpc.getbestblockhash(), tip)
        assert_equal(node.stop(), 0)


if __name__ == "__main__":
    CrashMiningTest().main()
