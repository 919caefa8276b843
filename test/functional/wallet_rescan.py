#!/usr/bin/env python3
"""The wallet's repair options: -rescan scans the chain from its first
block; -zapwallettxes (=1 keeps the transactions' metadata, =2 drops it)
erases every transaction record and rescans; -salvagewallet rebuilds the
file from its keys, keeps the old file as wallet.<time>.bak, and rescans.
Each leaves the same transactions and balance; a restart without options
rescans nothing."""

import glob
import os
import re
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in, assert_true, mine_blocks

BLOCKS = 20


def wallet_size_logged(log):
    """The wallet's transaction count that the last start-up logged."""
    return int(re.findall(r"mapWallet\.size\(\) = (\d+)", log)[-1])


class WalletRescanTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def restart(self, args):
        node = self.nodes[0]
        node.stop()
        start = len(node.debug_log())
        node.start(args)
        log = node.debug_log()[start:]
        assert_equal(wallet_size_logged(log), BLOCKS, "transactions after %s" % (args or "a plain restart"))
        assert_equal(node.rpc.getinfo()["balance"], self.balance, "balance after %s" % (args or "a plain restart"))
        return log

    def run_test(self):
        node = self.nodes[0]
        # Blocks after the wallet's keys were made, or a rescan skips them.
        mine_blocks(node.rpc, BLOCKS, not_before=int(time.time()))
        self.balance = node.rpc.getinfo()["balance"]
        assert_true(self.balance > 0, "the first coinbase is mature")

        log = self.restart([])
        assert_not_in("Rescanning last", log)

        log = self.restart(["-rescan"])
        assert_in("Rescanning last %d blocks (from block 0)..." % BLOCKS, log)

        for mode in ("1", "2"):
            log = self.restart(["-zapwallettxes=" + mode])
            assert_in("-zapwallettxes=<mode> -> setting -rescan=1", log)
            assert_in("Rescanning last %d blocks (from block 0)..." % BLOCKS, log)

        assert_equal(glob.glob(os.path.join(node.netdir, "wallet.*.bak")), [])
        log = self.restart(["-salvagewallet"])
        assert_in("-salvagewallet=1 -> setting -rescan=1", log)
        assert_in("Salvage(aggressive) found", log)
        assert_equal(len(glob.glob(os.path.join(node.netdir, "wallet.*.bak"))), 1, "the old file kept")

        log = self.restart([])
        assert_not_in("Rescanning last", log)


if __name__ == "__main__":
    WalletRescanTest().main()
