#!/usr/bin/env python3
"""Measures the first hop of a block and of a transaction between two
klqcoind processes on regtest over the loopback: node A is connected to
node B; a block is timed from `setgenerate true 1` returning on A to B's
block count rising, a transaction from `sendtoaddress` returning on A to
the transaction standing in B's memory pool. Each round starts after a
random pause of up to 100 ms, so that the rounds fall at every point of the
nodes' own loops. Prints the median and the 90th percentile of each in
milliseconds.

B runs without a wallet: with one, its RPC server takes cs_main for these
calls by polling in 50 ms steps, which would add up to 50 ms to every poll
that lands while B validates what it received.

Usage: contrib/bench/relay-first-hop.py BUILD_DIR [ROUNDS]
ROUNDS (default 50) is the number of blocks and of transactions timed; the
regtest chain takes proof-of-work blocks up to height 200 only, so at most
150. KEEP_BENCH_DIR=1 in the environment keeps the data directories."""

import os
import random
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "test", "functional"))

from benchnodes import bench_nodes  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import LOOPBACK, mine_blocks_followed, wait_until  # noqa: E402

# Blocks before the first round, so that A's first coin is mature.
SETUP_BLOCKS = 16
# Transactions per block that empties the pools again.
TXS_PER_BLOCK = 10
# A hop that has not arrived after this long is a failure, not a sample.
HOP_TIMEOUT = 30


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def wait_hop(arrived, what):
    """Polls arrived() as fast as RPC answers; returns the seconds taken."""
    start = time.perf_counter()
    while not arrived():
        if time.perf_counter() - start > HOP_TIMEOUT:
            sys.exit("%s did not arrive within %d s" % (what, HOP_TIMEOUT))
    return time.perf_counter() - start


def report(name, samples):
    ms = [s * 1000 for s in samples]
    print("%-11s first hop over %3d rounds: median %6.1f ms, p90 %6.1f ms, max %6.1f ms" %
          (name, len(ms), percentile(ms, 0.5), percentile(ms, 0.9), max(ms)))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    if not 1 <= rounds <= 150:
        sys.exit("ROUNDS must lie between 1 and 150")
    binary = os.path.join(build, "src", "klqcoind")
    with bench_nodes("klq-hop-", "KEEP_BENCH_DIR") as (base, nodes):
        b_node = TestNode(1, base, binary, ["disablewallet=1"])
        nodes.append(b_node)
        b_node.start()
        a_node = TestNode(0, base, binary, ["connect=%s:%d" % (LOOPBACK, b_node.port)])
        nodes.append(a_node)
        a_node.start()
        a, b = a_node.rpc, b_node.rpc
        wait_until(lambda: a.getconnectioncount() > 0 and b.getconnectioncount() > 0, what="A and B to connect")
        mine_blocks_followed(a, b, SETUP_BLOCKS)

        block_hops = []
        for _ in range(rounds):
            tip_time = a.getblock(a.getbestblockhash())["time"]
            for rpc in (a, b):
                rpc.setmocktime(tip_time + 120)
            height = b.getblockcount()
            time.sleep(random.random() * 0.1)
            a.setgenerate(True, 1)
            block_hops.append(wait_hop(lambda: b.getblockcount() > height, "a block"))

        # One confirmed coin of A for every transaction: a payment does not
        # wait for the change of the one before.
        a.sendmany("", {a.getnewaddress(): 100 for _ in range(rounds)})
        mine_blocks_followed(a, b, 1)
        address = a.getnewaddress()
        tx_hops = []
        for i in range(rounds):
            time.sleep(random.random() * 0.1)
            txid = a.sendtoaddress(address, 1)
            tx_hops.append(wait_hop(lambda: txid in b.getrawmempool(), "a transaction"))
            if (i + 1) % TXS_PER_BLOCK == 0:
                mine_blocks_followed(a, b, 1)

        report("block", block_hops)
        report("transaction", tx_hops)


if __name__ == "__main__":
    main()
