#!/usr/bin/env python3
"""The node's wallet: a fresh node creates wallet.dat and reports its wallet
members in getinfo; mined blocks pay the wallet, and the first block's
coinbase becomes spendable balance once mature; a restart keeps the balance
and the keys; -walletnotify runs once per new wallet transaction with its
id; -disablewallet takes the wallet and its commands away."""

import os

from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in, assert_true, mine_blocks, read_file, wait_until

# Confirmations before a regtest coinbase may be spent.
MATURITY = 15
WALLET_KEYS = ("walletversion", "balance", "keypoololdest", "keypoolsize")


def coinbase_address(rpc, block_hash):
    txid = rpc.getblock(block_hash)["tx"][0]
    return rpc.decoderawtransaction(rpc.getrawtransaction(txid))["vout"][0]["scriptPubKey"]["addresses"][0], txid


class WalletBasicTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.start_nodes_at_setup = False

    def run_test(self):
        node = self.nodes[0]
        notify = os.path.join(self.tmpdir, "notify.txt")
        node.start(["-walletnotify=echo %s >> " + notify])
        assert_true(os.path.exists(os.path.join(node.netdir, "wallet.dat")), "a fresh node creates wallet.dat")
        info = node.rpc.getinfo()
        keys = list(info.keys())
        for key in WALLET_KEYS:
            assert_in(key, keys)
        assert_not_in("unlocked_until", keys)
        assert_equal(keys.index("walletversion"), 2, "wallet members in their place")
        assert_equal(info["walletversion"], 61000)
        assert_equal(info["balance"], 0)
        assert_true(info["keypoolsize"] >= 1000, "a filled key pool")
        status = node.rpc.getstakingstatus()
        assert_equal(status["walletunlocked"], True)
        assert_equal(status["enoughcoins"], True)

        self.log("mined blocks pay the wallet; the coinbase matures after %d confirmations" % MATURITY)
        hashes = mine_blocks(node.rpc, MATURITY)
        address, txid1 = coinbase_address(node.rpc, hashes[0])
        assert_equal(node.rpc.validateaddress(address)["ismine"], True)
        assert_equal(node.rpc.getinfo()["balance"], 0, "immature")
        hashes += mine_blocks(node.rpc, 1)
        supply = node.rpc.getinfo()["moneysupply"]
        assert_equal(node.rpc.getinfo()["balance"], supply, "mature at depth %d" % (MATURITY + 1))

        txids = [node.rpc.getblock(h)["tx"][0] for h in hashes]
        wait_until(lambda: len(read_file(notify).splitlines()) >= len(txids), what="a notification per coinbase")
        lines = read_file(notify).splitlines()
        assert_equal(sorted(lines), sorted(txids), "each new transaction notified once with its id")

        self.log("a restart keeps balance and keys")
        described = node.rpc.validateaddress(address)
        node.stop()
        node.start()
        assert_equal(node.rpc.getinfo()["balance"], supply)
        assert_equal(node.rpc.validateaddress(address), described)
        assert_true(described["ismine"] and not described["iswatchonly"] and len(described["pubkey"]) == 66,
                    "the coinbase key: %r" % described)
        assert_in("Loading wallet...", node.debug_log())

        assert_equal(node.rpc.getbalance(), supply)

        self.log("-disablewallet: no wallet members and no wallet commands")
        node.stop()
        node.start(["-disablewallet"])
        info = node.rpc.getinfo()
        for key in WALLET_KEYS:
            assert_not_in(key, list(info.keys()))
        assert_rpc_error(-32601, "Method not found (disabled)", node.rpc.getbalance)
        assert_rpc_error(-32601, "Method not found (disabled)", node.rpc.setgenerate, True, 1)
        assert_rpc_error(-32601, "Method not found (disabled)", node.rpc.getstakingstatus)
        assert_equal(node.rpc.validateaddress(address), {"isvalid": True, "address": address, "ismine": False})
        assert_in("Wallet disabled!", node.debug_log())


if __name__ == "__main__":
    WalletBasicTest().main()
