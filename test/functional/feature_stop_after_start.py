#!/usr/bin/env python3
"""A node that has started, from the moment it takes RPC commands, ends
with 0 when it is asked to stop, also while start-up is still in its last
steps: with a wallet of many unconfirmed transactions, which start-up hands
to the memory pool after the RPC warm-up has ended, a "stop" that is the
first command the server accepts and a SIGTERM sent as soon as the log
says "Done loading" both end in a clean shutdown and exit code 0."""

import signal
import time

from test_framework.authproxy import JSONRPCException
from test_framework.node import RPC_IN_WARMUP
from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_in, mine_blocks, wait_until

# Unconfirmed transactions of the wallet: their hand-over to the memory pool
# keeps start-up busy after RPC commands are taken.
UNCONFIRMED = 300
STOPS = 3


def unconfirmed_wallet(test, node):
    """Mines the node's coins and leaves UNCONFIRMED wallet transactions
    unconfirmed; stops the node."""
    node.start()
    mine_blocks(node.rpc, 20)
    # A confirmed coin for each.
    node.rpc.sendmany("", {node.rpc.getnewaddress(): 1000 for _ in range(UNCONFIRMED + 10)})
    mine_blocks(node.rpc, 1)
    for _ in range(UNCONFIRMED):
        node.rpc.sendtoaddress(node.rpc.getnewaddress(), 1)
    assert_equal(len(node.rpc.getrawmempool()), UNCONFIRMED, "unconfirmed transactions")
    node.stop()


def first_accepted_stop(node, timeout):
    """Sends "stop" until the server accepts one (it refuses commands during
    its warm-up and takes no connection before it listens)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if not node.is_running():
            raise TestFailure("node%d ended with %d before it took a command" % (node.index, node.process.returncode))
        try:
            node.rpc.stop()
            return
        except JSONRPCException as e:
            if e.code != RPC_IN_WARMUP:
                raise
        except (OSError, TestFailure):
            pass  # not listening yet, or no cookie yet
        time.sleep(0.005)
    raise TestFailure("node%d took no stop within %ss" % (node.index, timeout))


def stop_at_done_loading(node, offset, timeout):
    """Sends SIGTERM once the log of this start says "Done loading"."""
    wait_until(lambda: "init message: Done loading" in node.debug_log()[offset:], timeout, interval=0.005,
               what="node%d to log Done loading" % node.index)
    node.process.send_signal(signal.SIGTERM)


class StopAfterStartTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.start_nodes_at_setup = False

    def run_test(self):
        node = self.nodes[0]
        unconfirmed_wallet(self, node)
        for way in ("the first RPC stop", "SIGTERM at Done loading"):
            for attempt in range(STOPS):
                self.log("%s, start %d" % (way, attempt + 1))
                offset = len(node.debug_log())
                node.start(wait_for_rpc=False)
                if way.startswith("SIGTERM"):
                    stop_at_done_loading(node, offset, 120)
                else:
                    first_accepted_stop(node, 120)
                assert_equal(node.wait_for_exit(120, expected=None), 0, "%s: exit code" % way)
                assert_in("Shutdown: done", node.debug_log()[offset:])


if __name__ == "__main__":
    StopAfterStartTest().main()
