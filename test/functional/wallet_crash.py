#!/usr/bin/env python3
"""The wallet survives a node killed while it mines: ten times the node is
killed (SIGKILL) at a random moment while blocks are being mined; after
each restart the wallet holds a transaction for every block of the active
chain (each coinbase pays the wallet), and a full rescan finds nothing it
lacked and leaves the balance as it was. (Blocks mined since the chain
state was last written may be lost with the process; the wallet may keep
their coinbases, which then count nowhere.)"""

import random
import re
import threading
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, mine_blocks

ROUNDS = 10
# Proof of work ends at height 200 on regtest.
BLOCKS_PER_ROUND = 16


def wallet_size_logged(log):
    return int(re.findall(r"mapWallet\.size\(\) = (\d+)", log)[-1])


class WalletCrashTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.start_nodes_at_setup = False

    def start(self, args=()):
        node = self.nodes[0]
        offset = len(node.debug_log())
        node.start(args)
        return wallet_size_logged(node.debug_log()[offset:])

    def run_test(self):
        node = self.nodes[0]
        seed = int(time.time())
        self.log("seed %d" % seed)
        rng = random.Random(seed)
        self.start()
        # A mature first coinbase, stored by a clean stop, gives a balance to
        # compare.
        mine_blocks(node.rpc, 17, not_before=int(time.time()))
        node.stop()
        self.start()
        for round_number in range(ROUNDS):
            cap = 17 + BLOCKS_PER_ROUND * (round_number + 1)
            done = threading.Event()

            def mine():
                try:
                    while not done.is_set() and node.rpc.getblockcount() < cap:
                        mine_blocks(node.rpc, 1, not_before=int(time.time()))
                except Exception:
                    pass  # the node was killed under the call

            miner = threading.Thread(target=mine)
            miner.start()
            time.sleep(rng.uniform(0.1, 1.5))
            node.kill()
            done.set()
            miner.join()

            size = self.start()
            height = node.rpc.getblockcount()
            balance = node.rpc.getinfo()["balance"]
            assert_true(size >= height, "round %d: %d wallet transactions for %d blocks" % (round_number, size, height))
            assert_true(balance > 0, "round %d: the mature coinbase" % round_number)
            node.stop()
            assert_equal(self.start(["-rescan"]), size, "round %d: a full rescan found nothing missing" % round_number)
            assert_equal(node.rpc.getinfo()["balance"], balance, "round %d: balance after the rescan" % round_number)


if __name__ == "__main__":
    WalletCrashTest().main()
