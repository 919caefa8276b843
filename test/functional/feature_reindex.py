#!/usr/bin/env python3
"""-reindex rebuilds the same chain from the node's own block files,
-loadblock brings another node's block file into a fresh node, and
bootstrap.dat is imported once and then renamed."""

import os
import shutil

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_true, wait_until

BLOCKS = 30


class ReindexTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        chain_file, hashes = self.write_test_chain(BLOCKS, "chain.dat")
        tip = hashes[-1]
        node = self.add_node()
        node.start(["-loadblock=" + chain_file])
        self.wait_for_block_count(node, BLOCKS)
        assert_equal(node.rpc.getbestblockhash(), tip)
        assert_equal(node.stop(), 0)

        self.log("a plain restart finds the chain that the shutdown wrote")
        offset = len(node.debug_log())
        node.start()
        assert_equal(node.rpc.getbestblockhash(), tip)
        assert_in("Last shutdown was prepared: 1", node.debug_log()[offset:])
        assert_equal(node.stop(), 0)

        self.log("-txindex changed without -reindex: the daemon declines the rebuild")
        offset = len(node.debug_log())
        code, _, err = node.run(["-txindex=0"])
        assert_equal(code, 1)
        assert_in(": You need to rebuild the database using -reindex to change -txindex.\n\n"
                  "Do you want to rebuild the block database now?", err)
        assert_in("Aborted block database rebuild. Exiting.", node.debug_log()[offset:])

        self.log("-reindex")
        offset = len(node.debug_log())
        node.start(["-reindex"])
        wait_until(lambda: node.rpc.getblockcount() == BLOCKS, what="the reindexed chain")
        assert_equal(node.rpc.getbestblockhash(), tip)
        wait_until(lambda: "Reindexing finished" in node.debug_log()[offset:], what="the end of the reindex")
        log = node.debug_log()[offset:]
        assert_in("Reindexing block file blk00000.dat...", log)
        assert_in("Reindexing finished", log)
        assert_equal(node.stop(), 0)
        blocks_file = os.path.join(self.tmpdir, "blocks.dat")
        shutil.copyfile(os.path.join(node.netdir, "blocks", "blk00000.dat"), blocks_file)

        self.log("-loadblock into a fresh node")
        fresh = self.add_node()
        offset = len(fresh.debug_log())
        fresh.start(["-loadblock=" + blocks_file, "-loadblock=" + os.path.join(self.tmpdir, "missing.dat")])
        wait_until(lambda: fresh.rpc.getblockcount() == BLOCKS, what="the imported chain")
        assert_equal(fresh.rpc.getbestblockhash(), tip)
        fresh.wait_for_log("Warning: Could not open blocks file", start=offset)
        assert_true(os.path.exists(blocks_file), "-loadblock leaves the file in place")
        assert_equal(fresh.stop(), 0)

        self.log("bootstrap.dat")
        boot = self.add_node()
        os.makedirs(boot.netdir, exist_ok=True)
        shutil.copyfile(blocks_file, os.path.join(boot.netdir, "bootstrap.dat"))
        with open(os.path.join(boot.netdir, "bootstrap.dat.old"), "w") as f:
            f.write("older")
        boot.start()
        wait_until(lambda: boot.rpc.getblockcount() == BLOCKS, what="the bootstrapped chain")
        wait_until(lambda: not os.path.exists(os.path.join(boot.netdir, "bootstrap.dat")), what="bootstrap.dat renamed")
        assert_equal(os.path.getsize(os.path.join(boot.netdir, "bootstrap.dat.old")), os.path.getsize(blocks_file))
        assert_equal(boot.stop(), 0)

        self.log("block files of the old flat layout are linked into blocks/ and reindexed")
        old = self.add_node()
        os.makedirs(old.netdir, exist_ok=True)
        shutil.copyfile(chain_file, os.path.join(old.netdir, "blk0001.dat"))
        old.start()
        wait_until(lambda: old.rpc.getblockcount() == BLOCKS, what="the chain of the old layout")
        assert_equal(old.rpc.getbestblockhash(), tip)
        log = old.debug_log()
        assert_in("Hardlinked %s -> %s" % (os.path.join(old.netdir, "blk0001.dat"),
                                           os.path.join(old.netdir, "blocks", "blk00000.dat")), log)
        old.wait_for_log("Reindexing finished")
        assert_equal(old.stop(), 0)


if __name__ == "__main__":
    ReindexTest().main()
