#!/usr/bin/env python3
"""Moving keys between wallets: dumpwallet writes a file readable by its
owner alone that importwallet reads into a second node (the keys become
its own, labels come along, the rescan finds the coins); importprivkey and
importaddress with and without a rescan; bip38encrypt on one node and
bip38decrypt on another; backupwallet writes a copy readable by its owner
alone that a fresh node loads with the same addresses."""

import os
import shutil
import stat
import time

from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, mine_blocks, read_file

BLOCKS = 17


def coinbase_address(rpc, height):
    txid = rpc.getblock(rpc.getblockhash(height))["tx"][0]
    return rpc.decoderawtransaction(rpc.getrawtransaction(txid))["vout"][0]["scriptPubKey"]["addresses"][0]


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class WalletDumpTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 3

    def run_test(self):
        a, b, c = self.nodes
        mine_blocks(a.rpc, BLOCKS, not_before=int(time.time()))
        # Every clock at the chain's time, then the others fetch the chain.
        tip_time = a.rpc.getblock(a.rpc.getbestblockhash())["time"]
        for node in (a, b, c):
            node.rpc.setmocktime(tip_time + 1)
        for node in (b, c):
            self.connect_nodes(node, a)
            self.wait_for_block_count(node, BLOCKS)
        balance = a.rpc.getinfo()["balance"]
        assert_true(balance > 0, "the first coinbase is mature")
        address = coinbase_address(a.rpc, 1)
        secret = a.rpc.dumpprivkey(address)
        first_txid = a.rpc.getblock(a.rpc.getblockhash(1))["tx"][0]
        first_value = a.rpc.decoderawtransaction(a.rpc.getrawtransaction(first_txid))["vout"][0]["value"]
        # Re-importing a held key only relabels it.
        assert_equal(a.rpc.importprivkey(secret, "first payee %"), None)
        assert_equal(a.rpc.validateaddress(address)["account"], "first payee %")

        self.log("dumpwallet: a file for its owner alone; importwallet on another node")
        dump = os.path.join(self.tmpdir, "dump.txt")
        with open(dump, "w") as f:
            f.write("an older file\n")
        os.chmod(dump, 0o644)
        assert_equal(a.rpc.dumpwallet(dump), None)
        assert_equal(mode_of(dump), 0o600)
        text = read_file(dump)
        assert_true(text.startswith("# Wallet dump created by KLQCOIN "), "the header")
        assert_true(text.endswith("\n# End of dump\n"), "the end mark")
        assert_true(("label=first%20payee%20%25 # addr=" + address + "\n") in text, "the encoded label")
        assert_rpc_error(-8, "Cannot open wallet dump file", a.rpc.dumpwallet, os.path.join(self.tmpdir, "no", "x"))
        assert_equal(b.rpc.validateaddress(address)["ismine"], False)
        assert_equal(b.rpc.importwallet(dump), None)
        described = b.rpc.validateaddress(address)
        assert_equal(described["ismine"], True)
        assert_equal(described["account"], "first payee %")
        assert_equal(b.rpc.getinfo()["balance"], balance, "the rescan found the coins")
        assert_true("Rescanning last" in b.debug_log(), "importwallet rescans")

        self.log("importaddress and importprivkey, with and without a rescan")
        assert_equal(c.rpc.importaddress(address, "watched", False), None)
        described = c.rpc.validateaddress(address)
        assert_equal((described["ismine"], described["iswatchonly"]), (False, True))
        assert_equal(c.rpc.getinfo()["balance"], 0)
        assert_equal(c.rpc.importprivkey(secret, "", False), None)
        assert_equal(c.rpc.getinfo()["balance"], 0, "no rescan asked")
        assert_equal(c.rpc.validateaddress(address)["ismine"], True)
        assert_rpc_error(-4, "The wallet already contains the private key", c.rpc.importaddress, address)
        # Any import with a rescan (here a bare script) finds the key's coins.
        assert_equal(c.rpc.importaddress("51", "", True), None)
        assert_equal(c.rpc.getinfo()["balance"], first_value, "the rescan found the first coinbase")

        self.log("bip38encrypt on one node, bip38decrypt on another")
        other = coinbase_address(a.rpc, BLOCKS)
        encrypted = a.rpc.bip38encrypt(other, "correct horse")
        assert_equal(list(encrypted.keys()), ["Addess", "Encrypted Key"])
        assert_rpc_error(-4, "Failed To Decrypt", c.rpc.bip38decrypt, encrypted["Encrypted Key"], "wrong horse")
        if not c.rpc.validateaddress(other)["ismine"]:
            decrypted = c.rpc.bip38decrypt(encrypted["Encrypted Key"], "correct horse")
            assert_equal(decrypted["Address"], other)
        assert_equal(c.rpc.validateaddress(other)["ismine"], True)
        assert_rpc_error(-4, "Key already held by wallet", c.rpc.bip38decrypt, encrypted["Encrypted Key"],
                         "correct horse")

        self.log("backupwallet: a copy for its owner alone that a fresh node loads")
        backup = os.path.join(self.tmpdir, "backup.dat")
        assert_equal(a.rpc.backupwallet(backup), None)
        assert_equal(mode_of(backup), 0o600)
        assert_rpc_error(-4, "Error: Wallet backup failed!", a.rpc.backupwallet,
                         os.path.join(self.tmpdir, "no", "backup.dat"))
        c.stop()
        shutil.copyfile(backup, os.path.join(c.netdir, "wallet.dat"))
        c.start()
        for addr in (address, other):
            assert_equal(c.rpc.validateaddress(addr)["ismine"], True)
        assert_equal(c.rpc.dumpprivkey(address), secret)


if __name__ == "__main__":
    WalletDumpTest().main()
