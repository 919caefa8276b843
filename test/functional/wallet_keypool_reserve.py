#!/usr/bin/env python3
"""A key the pool has reserved is never given to another.

setgenerate reserves the pool's last key for its blocks. Beside it, before
its block is accepted, the pool is topped up: by getinfo, getwalletinfo and
keypoolrefill on a wallet with -keypool=0, and by walletpassphrase on an
encrypted wallet, locked while setgenerate reserves. Many rounds of each
run; no call of either side fails, and afterwards getrawchangeaddress,
sendtoaddress, getaccountaddress, getnewaddress and setgenerate all work,
each address the wallet's own and none handed out twice, and the pool's
size and oldest key time can be read."""

import threading
import time

from test_framework.authproxy import AuthServiceProxy
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_true, mine_blocks

ROUNDS = 40
MATURITY = 15
PASSPHRASE = "pool words"


class WalletKeypoolReserveTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.start_nodes_at_setup = False

    def proxy(self, node):
        return AuthServiceProxy(LOOPBACK, node.rpc_port, node.rpc_credentials(), timeout=120)

    def rounds(self, node, beside, before_round=None):
        """ROUNDS blocks, each mined by setgenerate while another caller
        runs beside(proxy) until the block is in; the errors of both."""
        errors = []
        miner, other = self.proxy(node), self.proxy(node)
        for i in range(ROUNDS):
            if before_round:
                before_round()
            tip_time = node.rpc.getblock(node.rpc.getbestblockhash())["time"]
            node.rpc.setmocktime(tip_time + 120)
            done = threading.Event()

            def mine():
                try:
                    miner.setgenerate(True, 1)
                except Exception as e:
                    errors.append("round %d: setgenerate: %r" % (i, e))
                finally:
                    done.set()

            thread = threading.Thread(target=mine)
            thread.start()
            calls = 0
            while not done.is_set() or calls == 0:
                try:
                    beside(other, calls)
                except Exception as e:
                    errors.append("round %d: beside the miner: %r" % (i, e))
                calls += 1
            thread.join(120)
            assert_true(not thread.is_alive(), "round %d: setgenerate answered" % i)
        return errors

    def check_handout(self, node, handed):
        """Every way of handing out an address works, gives the wallet's own
        key, and none given before."""
        rpc = node.rpc
        got = {
            "getrawchangeaddress": rpc.getrawchangeaddress(),
            "getaccountaddress": rpc.getaccountaddress("acct%d" % len(handed)),
            "getnewaddress": rpc.getnewaddress(),
        }
        paid = rpc.getnewaddress()
        txid = rpc.sendtoaddress(paid, 1)
        change = [u["address"] for u in rpc.listunspent(0) if u["txid"] == txid and u["address"] != paid]
        assert_equal(len(change), 1, "the send's change output")
        got["the send's change"] = change[0]
        blocks = rpc.setgenerate(True, 1)
        assert_equal(len(blocks), 1, "setgenerate mined")
        for what, address in got.items():
            assert_true(rpc.validateaddress(address)["ismine"], "%s gave an address not the wallet's" % what)
            assert_true(address not in handed, "%s gave %s again" % (what, address))
            handed.add(address)
        info = rpc.getinfo()
        assert_true(info["keypoolsize"] >= 0, "getinfo's pool size")
        assert_true(rpc.getwalletinfo()["keypoololdest"] > 0, "the oldest pool key's time")

    def run_test(self):
        node = self.nodes[0]
        node.start(["-keypool=0"])
        mine_blocks(node.rpc, MATURITY + 2, not_before=int(time.time()))
        handed = set()

        self.log("-keypool=0: getinfo, getwalletinfo and keypoolrefill beside setgenerate")
        calls = ("getinfo", "getwalletinfo", "keypoolrefill")
        errors = self.rounds(node, lambda proxy, n: getattr(proxy, calls[n % len(calls)])())
        assert_equal(errors[:5], [], "%d failed calls" % len(errors))
        self.check_handout(node, handed)

        self.log("encrypted, with -keypool=0: walletpassphrase beside setgenerate")
        node.rpc.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(), 0, "the node's exit after encryptwallet")
        node.start(["-keypool=0"])

        def lock_with_one_key():
            # The unlock tops the pool up to its one key.
            node.rpc.walletlock()
            node.rpc.walletpassphrase(PASSPHRASE, 600)
            node.rpc.walletlock()
            assert_equal(node.rpc.getinfo()["keypoolsize"], 1, "the locked wallet's pool")

        def unlock(proxy, n):
            if n == 0:
                proxy.walletpassphrase(PASSPHRASE, 600)
            else:
                proxy.getinfo()

        errors = self.rounds(node, unlock, before_round=lock_with_one_key)
        assert_equal(errors[:5], [], "%d failed calls" % len(errors))
        node.rpc.walletlock()
        node.rpc.walletpassphrase(PASSPHRASE, 600)
        self.check_handout(node, handed)
        node.stop()


if __name__ == "__main__":
    WalletKeypoolReserveTest().main()
