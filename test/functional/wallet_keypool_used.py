#!/usr/bin/env python3
"""The wallet hands out as its own only a key it holds and has never used.

A lost page of account keys: a wallet with 60 accounts, each with its
receiving address from getaccountaddress, loses the page of private keys
that holds the most of them, and the start salvages the file. Every
account's address is then the wallet's own: an account whose key was lost
gets a new address, one whose key survived keeps its address. The same
with an encrypted wallet, locked.

A restored backup: a backup is made, then a new address and an account's
address are handed out and paid, and blocks are mined; the backup is copied
over wallet.dat. The start finds the payments on the chain, and no new,
account, change, send change or mining address it hands out afterwards is
one that was used, and each is the wallet's own."""

import os
import re
import shutil
import time

from test_framework.bdbfile import live_records, page_of
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_true, mine_blocks, read_file
from wallet_corrupt import read_bytes, start_and_settle, write_bytes
from wallet_salvage_records import kind, pubkey_address, zeroed

ACCOUNTS = 60
POOL = 60
MATURITY = 15
PASSPHRASE = "account words"
SALVAGED = "Warning: wallet.dat corrupt, data salvaged!"
FAILED = "wallet.dat corrupt, salvage failed"
KEY_NAMED = re.compile(r"Wallet: the key of (\S+) is lost")


def key_pages(data, key_kind):
    """The addresses of the keys whose private-key records lie on a page of
    only such records, by page."""
    records = live_records(data)
    kinds = {}
    for key, at, _ in records:
        if at is not None:
            kinds.setdefault(page_of(data, at), set()).add(kind(key))
    pages = {}
    for key, at, _ in records:
        if kind(key) != key_kind or at is None or kinds[page_of(data, at)] != {key_kind}:
            continue
        ident = key[1 + key[0]:]
        pages.setdefault(page_of(data, at), set()).add(pubkey_address(ident[1:1 + ident[0]]))
    return pages


class WalletKeypoolUsedTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 3
        self.start_nodes_at_setup = False

    def salvage(self, node, wallet, damaged, args):
        """Starts the node on the damaged file, which the start salvages; a
        salvage that stops the start has its backup moved away, as its
        refusal advises, and the next start takes what was read."""
        write_bytes(wallet, damaged)
        open(node.stderr_path, "w").close()
        if not start_and_settle(node, args):
            stderr = read_file(node.stderr_path)
            assert_in(FAILED, stderr, "the damaged wallet's start")
            backup = re.search(r"kept as (wallet\.\d+\.bak)", stderr)
            assert_true(backup is not None, "the refusal names the backup: %s" % stderr)
            os.rename(os.path.join(node.netdir, backup.group(1)), os.path.join(self.tmpdir, backup.group(1)))
            assert_true(start_and_settle(node, args), "the start after the backup moved")
        else:
            assert_in(SALVAGED, read_file(node.stderr_path), "the file was salvaged")

    def lost_account_keys(self, node, encrypted):
        what = "encrypted" if encrypted else "plain"
        args = ["-keypool=%d" % POOL]
        node.start(args)
        if encrypted:
            node.rpc.encryptwallet(PASSPHRASE)
            assert_equal(node.wait_for_exit(), 0, "the node's exit after encryptwallet")
            node.start(args)
            node.rpc.walletpassphrase(PASSPHRASE, 600)
        accounts = {"acct%02d" % i: node.rpc.getaccountaddress("acct%02d" % i) for i in range(ACCOUNTS)}
        node.stop()

        wallet = os.path.join(node.netdir, "wallet.dat")
        good = read_bytes(wallet)
        pages = key_pages(good, "ckey" if encrypted else "key")
        page = max(pages, key=lambda p: len(pages[p] & set(accounts.values())))
        on_page = pages[page] & set(accounts.values())
        self.salvage(node, wallet, zeroed(good, [page])[0], args)
        # The keys the start names lost (a stale copy elsewhere may bring
        # one of the page's keys back).
        lost = set(KEY_NAMED.findall(node.debug_log()[node.start_log_offset:])) & set(accounts.values())
        self.log("%s: page %d held the keys of %d accounts, %d of them lost" % (what, page, len(on_page), len(lost)))
        assert_true(lost, "%s: account keys lost" % what)

        # Locked, the pool gives the new addresses.
        for account, address in sorted(accounts.items()):
            now = node.rpc.getaccountaddress(account)
            assert_true(node.rpc.validateaddress(now)["ismine"],
                        "%s: %s's address %s is not the wallet's (lost: %s)" % (what, account, now, address in lost))
            if address in lost:
                assert_true(now != address, "%s: %s kept its lost key's address" % (what, account))
                assert_true(now not in accounts.values(), "%s: %s got another account's address" % (what, account))
            else:
                assert_equal(now, address, "%s: %s's address whose key survived" % (what, account))
            assert_equal(node.rpc.getaccountaddress(account), now, "%s: %s's address again" % (what, account))
        node.stop()

    def used_addresses(self, rpc):
        used = {e["address"] for e in rpc.listtransactions("*", 100000) if "address" in e}
        used |= {u["address"] for u in rpc.listunspent(0)}
        used |= {r["address"] for r in rpc.listreceivedbyaddress(0, True)}
        for account in rpc.listaccounts(0):
            used |= set(rpc.getaddressesbyaccount(account))
        return used

    def coinbase_address(self, rpc, block):
        txid = rpc.getblock(block)["tx"][0]
        return rpc.gettransaction(txid)["details"][0]["address"]

    def restored_backup(self, node):
        node.start()
        rpc = node.rpc
        mine_blocks(rpc, MATURITY + 2, not_before=int(time.time()))
        backup = os.path.join(self.tmpdir, "before.dat")
        rpc.backupwallet(backup)

        paid = rpc.getnewaddress()
        account = rpc.getaccountaddress("later")
        rpc.sendtoaddress(paid, 5)
        mined = mine_blocks(rpc, 1)
        rpc.sendtoaddress(account, 3)
        mined += mine_blocks(rpc, 1)
        used = self.used_addresses(rpc) | {self.coinbase_address(rpc, b) for b in mined}
        assert_true({paid, account} <= used, "the paid addresses among the used")
        node.stop()

        shutil.copyfile(backup, os.path.join(node.netdir, "wallet.dat"))
        node.start()
        rpc = node.rpc
        assert_equal(rpc.getreceivedbyaddress(paid), 5, "the payment found on the chain")
        assert_equal(rpc.getreceivedbyaddress(account), 3, "the account's payment found on the chain")
        handed = {}
        for i in range(5):
            handed["getnewaddress %d" % i] = rpc.getnewaddress()
            handed["getrawchangeaddress %d" % i] = rpc.getrawchangeaddress()
            handed["getaccountaddress %d" % i] = rpc.getaccountaddress("fresh%d" % i)
        txid = rpc.sendtoaddress(handed["getnewaddress 0"], 1)
        change = [u["address"] for u in rpc.listunspent(0) if u["txid"] == txid and
                  u["address"] != handed["getnewaddress 0"]]
        assert_equal(len(change), 1, "the send's change output")
        handed["the send's change"] = change[0]
        handed["setgenerate"] = self.coinbase_address(rpc, mine_blocks(rpc, 1)[0])
        for what, address in sorted(handed.items()):
            assert_true(address not in used, "%s handed out the used address %s" % (what, address))
            assert_true(rpc.validateaddress(address)["ismine"], "%s: %s is not the wallet's" % (what, address))
        assert_equal(len(set(handed.values())), len(handed), "an address handed out twice")
        node.stop()

    def run_test(self):
        self.log("a lost page of account keys")
        self.lost_account_keys(self.nodes[0], False)
        self.log("a lost page of an encrypted wallet's account keys")
        self.lost_account_keys(self.nodes[1], True)
        self.log("a restored backup")
        self.restored_backup(self.nodes[2])


if __name__ == "__main__":
    WalletKeypoolUsedTest().main()
