#!/usr/bin/env python3
"""A large key-pool refill shares the node: while "keypoolrefill 200000"
runs, more calls than there are RPC workers are answered, chain and wallet
calls alike, "stop" is answered and ends the node mid-refill, and the
wallet loads again with every key the refill stored in its pool. Without
-debug the refill logs no line per key, and its progress once per whole
percent at most."""

import re
import threading
import time

from test_framework.authproxy import AuthServiceProxy
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_not_in, assert_true, wait_until

REFILL = 200000
# Generous bounds for a loaded machine; a refill that held the locks would
# keep every call waiting for minutes.
ANSWER_SECONDS = 3
STOP_SECONDS = 10
# More concurrent calls than the node's four RPC workers.
CALLERS = 6
PROGRESS = re.compile(r"init message: Loading wallet\.\.\. \(")
STOPPED = re.compile(r"keypool refill stopped by shutdown at size=(\d+)")


class WalletKeypoolRefillTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def timed(self, call, what):
        begin = time.time()
        result = call()
        took = time.time() - begin
        assert_true(took < ANSWER_SECONDS, "%s answered after %.1fs while the refill ran" % (what, took))
        return result

    def run_test(self):
        node = self.nodes[0]
        start = len(node.debug_log())
        size_before = node.rpc.getwalletinfo()["keypoolsize"]
        refill = {}

        def run_refill():
            proxy = AuthServiceProxy(LOOPBACK, node.rpc_port, node.rpc_credentials(), timeout=600)
            try:
                refill["result"] = proxy.keypoolrefill(REFILL)
            except Exception as e:  # ended by the stop, one way or another
                refill["error"] = e

        refill_thread = threading.Thread(target=run_refill)
        refill_thread.start()
        wait_until(lambda: node.rpc.getwalletinfo()["keypoolsize"] > size_before + 1000, timeout=60,
                   what="the refill to add keys")

        self.log("calls are answered while the refill runs")
        for _ in range(5):
            self.timed(node.rpc.getblockcount, "getblockcount")
            self.timed(node.rpc.getwalletinfo, "getwalletinfo")
        answers = []

        def call(method):
            begin = time.time()
            getattr(node.rpc, method)()
            answers.append((method, time.time() - begin))

        callers = [threading.Thread(target=call, args=(m,))
                   for m in ("getblockcount", "getwalletinfo", "getnewaddress") * (CALLERS // 3)]
        for t in callers:
            t.start()
        for t in callers:
            t.join(60)
        assert_equal(len(answers), len(callers), "every concurrent call answered")
        for method, took in answers:
            assert_true(took < ANSWER_SECONDS, "concurrent %s answered after %.1fs" % (method, took))
        assert_true(refill_thread.is_alive(), "the refill of %d keys still runs" % REFILL)

        self.log("stop ends the node mid-refill")
        begin = time.time()
        node.rpc.stop()
        assert_equal(node.wait_for_exit(STOP_SECONDS), 0, "the exit after stop")
        self.log("node stopped %.1fs after stop" % (time.time() - begin))
        refill_thread.join(60)
        assert_true("result" not in refill, "a refill cut short reported success")

        log = node.debug_log()[start:]
        assert_not_in("keypool added key", log, "a line per key without -debug")
        progress = len(PROGRESS.findall(log))
        assert_true(progress <= 101, "%d progress lines, more than one per percent" % progress)
        stopped = STOPPED.search(log)
        assert_true(stopped is not None, "the refill says where the shutdown stopped it")

        self.log("the wallet loads with every key the refill stored")
        node.start()
        info = node.rpc.getwalletinfo()
        assert_equal(info["keypoolsize"], int(stopped.group(1)), "the pool after the restart")
        address = node.rpc.getnewaddress()
        assert_true(node.rpc.validateaddress(address)["ismine"], "a pool key with its private key")


if __name__ == "__main__":
    WalletKeypoolRefillTest().main()
