#!/usr/bin/env python3
"""Protecting the wallet and its settings: the settings commands, and the
stake split threshold and MultiSend settings across a restart; combining
merges the small outputs of one address after the next block;
encryptwallet answers and stops the node; the restarted wallet is locked
(sends and key export give -13); a timed unlock relocks by itself, a second
unlock while unlocked gives -17; walletlock; a locked wallet with
"-keypool=3" runs out of addresses and keypoolrefill refills it once
unlocked; after walletpassphrasechange and a restart only the new
passphrase opens; a node killed at random points of encryptwallet keeps
every key, either all plain or all encrypted."""

import random
from decimal import Decimal
import threading
import time

from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, mine_blocks, wait_until

LOCKED = "Error: Please enter the wallet passphrase with walletpassphrase first."
WRONG = "Error: The wallet passphrase entered was incorrect."
KILL_ROUNDS = 3


class WalletEncryptTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 2
        self.start_nodes_at_setup = False

    def settings(self, node):
        self.log("settings commands; what survives a restart")
        assert_equal(node.rpc.settxfee(0.001), True)
        assert_equal(node.rpc.getinfo()["paytxfee"], Decimal("0.001"))
        assert_rpc_error(-3, "Invalid amount", node.rpc.settxfee, -1)
        assert_equal(node.rpc.reservebalance(True, 0.015), {"reserve": True, "amount": Decimal("0.01")})
        assert_equal(node.rpc.reservebalance(False), {"reserve": False, "amount": 0})
        assert_equal(node.rpc.getunconfirmedbalance(), 0)
        assert_equal(node.rpc.listlockunspent(), [])
        info = node.rpc.getwalletinfo()
        assert_equal(list(info.keys()), ["walletversion", "balance", "txcount", "keypoololdest", "keypoolsize"])
        assert_equal(info["txcount"], 17)
        target = node.rpc.getnewaddress()
        assert_equal(node.rpc.setstakesplitthreshold(5000), {"threshold": 5000, "saved": "true"})
        node.rpc.multisend(target, "25")
        node.rpc.multisend("enablestake")
        report = node.rpc.multisend("print")
        node.stop()
        node.start(["-keypool=3"])
        assert_equal(node.rpc.getstakesplitthreshold(), 5000)
        assert_equal(node.rpc.multisend("print"), report)
        assert_equal(report[0]["MultiSendStake Activated?"], True)
        node.rpc.multisend("clear")
        node.stop()
        node.start(["-keypool=3"])
        assert_equal(node.rpc.multisend("print")[0]["MultiSendStake Activated?"], False, "cleared stays off")

    def combining(self, node):
        self.log("autocombinerewards merges the small outputs of one address after the next block")
        address = node.rpc.getnewaddress()
        # Each amount above the sum of the ones before, so that no send
        # spends an earlier output of the address.
        for amount in (1, 2, 4):
            node.rpc.sendtoaddress(address, amount)
            mine_blocks(node.rpc, 1)
        outputs = [u for u in node.rpc.listunspent() if u["address"] == address]
        assert_equal(len(outputs), 3)
        assert_equal(node.rpc.autocombinerewards(True, 5), None)
        mine_blocks(node.rpc, 1)  # combined after this block
        wait_until(lambda: "AutoCombineDust sent transaction" in node.debug_log(), what="the combining transaction")
        mine_blocks(node.rpc, 1)
        outputs = [u for u in node.rpc.listunspent() if u["address"] == address]
        assert_equal(len(outputs), 1, "one output left: %r" % outputs)
        assert_true(Decimal("6.99") < outputs[0]["amount"] < 7, "the three amounts less the fee")
        assert_equal(node.rpc.autocombinerewards(False), None)

    def encryption(self, node):
        address = node.rpc.getnewaddress()
        self.log("encryptwallet answers and the node stops")
        assert_rpc_error(-15, "Error: running with an unencrypted wallet", node.rpc.walletlock)
        answer = node.rpc.encryptwallet("first words")
        assert_true(answer.startswith("wallet encrypted;"), answer)
        assert_equal(node.wait_for_exit(), 0, "the node's exit after encryptwallet")
        node.start(["-keypool=3"])
        assert_equal(node.rpc.getwalletinfo()["unlocked_until"], 0)
        assert_rpc_error(-13, LOCKED, node.rpc.dumpprivkey, address)
        assert_rpc_error(-13, LOCKED, node.rpc.sendtoaddress, address, 1)

        self.log("timed unlock; it relocks by itself")
        assert_rpc_error(-14, WRONG, node.rpc.walletpassphrase, "wrong words", 5)
        before = int(time.time())
        assert_equal(node.rpc.walletpassphrase("first words", 3), None)
        until = node.rpc.getwalletinfo()["unlocked_until"]
        assert_true(until >= before + 3, "unlocked until %d" % until)
        assert_rpc_error(-17, "Error: Wallet is already unlocked.", node.rpc.walletpassphrase, "first words", 3)
        node.rpc.dumpprivkey(address)
        wait_until(lambda: node.rpc.getwalletinfo()["unlocked_until"] == 0, timeout=30, what="the relock")
        assert_rpc_error(-13, LOCKED, node.rpc.dumpprivkey, address)
        node.rpc.walletpassphrase("first words", 0)
        assert_equal(node.rpc.walletlock(), None)
        assert_rpc_error(-13, LOCKED, node.rpc.dumpprivkey, address)

        self.log("a locked wallet runs out of addresses; keypoolrefill refills once unlocked")
        for _ in range(10):
            try:
                node.rpc.getnewaddress()
            except Exception as e:
                assert_equal(getattr(e, "code", None), -12)
                break
        else:
            raise AssertionError("the pool of a locked wallet never ran out")
        assert_rpc_error(-13, LOCKED, node.rpc.keypoolrefill)
        node.rpc.walletpassphrase("first words", 0)
        assert_equal(node.rpc.keypoolrefill(), None)
        assert_true(node.rpc.getwalletinfo()["keypoolsize"] >= 3, "refilled")
        node.rpc.getnewaddress()

        self.log("walletpassphrasechange; after a restart only the new passphrase opens")
        assert_equal(node.rpc.walletpassphrasechange("first words", "second words"), None)
        node.stop()
        node.start(["-keypool=3"])
        assert_rpc_error(-14, WRONG, node.rpc.walletpassphrase, "first words", 0)
        assert_equal(node.rpc.walletpassphrase("second words", 0), None)
        node.rpc.dumpprivkey(address)

    def killed_encryption(self, node):
        self.log("SIGKILL during encryptwallet: every key plain or every key encrypted")
        seed = int(time.time())
        self.log("seed %d" % seed)
        rng = random.Random(seed)
        node.start(["-keypool=200"])
        addresses = [node.rpc.getnewaddress() for _ in range(5)]
        secrets = [node.rpc.dumpprivkey(a) for a in addresses]
        node.stop()
        for round_number in range(KILL_ROUNDS):
            node.start(["-keypool=200"])
            if "unlocked_until" in node.rpc.getwalletinfo():
                break  # a round before got through: the wallet is encrypted

            def encrypt():
                try:
                    node.rpc.encryptwallet("kill words")
                except Exception:
                    pass  # killed under the call

            caller = threading.Thread(target=encrypt)
            caller.start()
            time.sleep(rng.uniform(0.0, 0.6))
            node.kill()
            caller.join()
            node.start(["-keypool=200"])
            encrypted = "unlocked_until" in node.rpc.getwalletinfo()
            if encrypted:
                node.rpc.walletpassphrase("kill words", 0)
            assert_equal([node.rpc.dumpprivkey(a) for a in addresses], secrets,
                         "round %d (%s): every key is there" % (round_number, "encrypted" if encrypted else "plain"))
            node.stop()

    def run_test(self):
        node = self.nodes[0]
        node.start(["-keypool=3"])
        mine_blocks(node.rpc, 17, not_before=int(time.time()))
        self.settings(node)
        self.combining(node)
        self.encryption(node)
        self.killed_encryption(self.nodes[1])


if __name__ == "__main__":
    WalletEncryptTest().main()
