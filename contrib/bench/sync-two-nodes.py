#!/usr/bin/env python3
"""Synchronises a fresh klqcoind from another klqcoind that holds the staked
benchmark chain (made by `ninja staked_chain_fixture`), over the loopback,
and reports the blocks per second of the fresh node.

Usage: contrib/bench/sync-two-nodes.py BUILD_DIR [OPTION=VALUE...]
The options are added to both nodes' configuration files (e.g. debug=net);
KEEP_SYNC_DIR=1 in the environment keeps their data directories."""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "test", "functional"))

from benchnodes import bench_nodes  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import LOOPBACK  # noqa: E402


def cpu_seconds(pid):
    """User and system CPU time of a running process."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    extra = sys.argv[2:]
    build = os.path.abspath(sys.argv[1])
    binary = os.path.join(build, "src", "klqcoind")
    fixture = os.path.join(build, "fixtures", "staked-chain", "node", "regtest")
    if not os.path.isdir(fixture):
        sys.exit("no fixture in %s; make it with: ninja -C %s staked_chain_fixture" % (fixture, build))
    with bench_nodes("klq-sync-", "KEEP_SYNC_DIR") as (base, nodes):
        server = TestNode(0, base, binary, ["disablewallet=1"] + extra)
        # The chain state and block files of the fixture, without its log.
        shutil.copytree(fixture, server.netdir, ignore=shutil.ignore_patterns("debug.log"))
        nodes.append(server)
        server.start(timeout=120)
        height = server.rpc.getblockcount()

        fresh = TestNode(1, base, binary, ["disablewallet=1", "connect=%s:%d" % (LOOPBACK, server.port)] + extra)
        nodes.append(fresh)
        start = time.time()
        fresh.start(timeout=120)
        while fresh.rpc.getblockcount() < height:
            if time.time() - start > 600:
                sys.exit("the fresh node stalled at height %d of %d" % (fresh.rpc.getblockcount(), height))
            time.sleep(0.05)
        seconds = time.time() - start
        if fresh.rpc.getbestblockhash() != server.rpc.getbestblockhash():
            sys.exit("the fresh node ended on another tip")
        print("synchronised %d blocks in %.2f s: %.0f blocks/s (from the fresh node's start); "
              "CPU time of the fresh node %.2f s, of the serving node %.2f s" %
              (height, seconds, height / seconds, cpu_seconds(fresh.process.pid), cpu_seconds(server.process.pid)))


if __name__ == "__main__":
    main()
