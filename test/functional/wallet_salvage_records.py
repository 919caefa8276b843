#!/usr/bin/env python3
"""A salvage keeps the live value of every record.

A wallet with coins, 40 addresses and 20 of them labelled "lbl" has, in the
unused space of its pages, stale copies of records that page splits moved
and that changed afterwards: address-book entries from before their label,
the transaction order counter from before the later transactions. One byte
of one live address-book key is changed (the first character of the
address in the key of an unlabelled address's "name" record, found through
the tree, so that the live copy is the one damaged), and the plain start
salvages the whole file ("wallet.dat corrupt, data salvaged!"). Afterwards
every address has the label it had, the order counter is what it was, a new
transaction is listed as the newest, no start says that keys could not be
read, and the salvaged file holds only records of the kinds a wallet
writes."""

import os
import time

from test_framework.authproxy import JSONRPCException
from test_framework.bdbfile import live_records, page_of
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in, assert_true, mine_blocks, read_file
from wallet_corrupt import read_bytes, start_and_settle, write_bytes

SALVAGED = "Warning: wallet.dat corrupt, data salvaged!"
KEYS_LOST = "keys could not be read"
BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
NAME = b"\x04name"
COUNTER = b"\x0corderposnext"
# The record kinds a wallet writes.
KINDS = {"name", "purpose", "destdata", "tx", "acentry", "acc", "key", "wkey", "ckey", "keymeta", "mkey", "defaultkey",
         "pool", "cscript", "watchs", "multisig", "version", "minversion", "orderposnext", "bestblock",
         "stakeSplitThreshold", "multisend", "msettingsv2", "mdisabled", "autocombinesettings", "rescanpending"}


def kind(key):
    """The type text at the start of a record's key."""
    return key[1:1 + key[0]].decode("latin-1")


def order_counter(data):
    values = [value for key, _, value in live_records(data) if key == COUNTER]
    assert_equal(len(values), 1, "one order counter")
    return int.from_bytes(values[0], "little", signed=True)


class WalletSalvageRecordsTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def make_wallet(self, node):
        """Coins, 40 addresses, 20 of them labelled, then transactions to
        30 of them; the labels of all 40."""
        mine_blocks(node.rpc, 50, not_before=int(time.time()))
        addresses = [node.rpc.getnewaddress() for _ in range(40)]
        for address in addresses[::2]:
            node.rpc.setaccount(address, "lbl")
        for i, address in enumerate(addresses[:30]):
            try:
                node.rpc.sendtoaddress(address, 10 + i)
            except JSONRPCException:
                # The confirmed coins ran out: a block confirms the change.
                mine_blocks(node.rpc, 1)
                node.rpc.sendtoaddress(address, 10 + i)
        mine_blocks(node.rpc, 2)
        return {address: node.rpc.getaccount(address) for address in addresses}

    def damage(self, data, labels):
        """The file with the first address character changed in the live key
        of an unlabelled address's "name" record that another "name" record
        follows on its page, so that the page's keys are out of order."""
        records = live_records(data)
        for (key, at, _), (after, at_after, _) in zip(records, records[1:]):
            address = key[len(NAME) + 1:].decode("latin-1")
            if (key.startswith(NAME) and after.startswith(NAME) and labels.get(address) == "" and
                    at is not None and at_after is not None and page_of(data, at) == page_of(data, at_after)):
                first = at + len(NAME) + 1
                damaged = bytearray(data)
                damaged[first] = ord(BASE58[(BASE58.index(chr(data[first])) + 1) % len(BASE58)])
                self.log("damaged the key of %s's label on page %d" % (address, page_of(data, at)))
                return bytes(damaged), address
        raise AssertionError("no unlabelled address's name record followed by another on its page")

    def run_test(self):
        node = self.nodes[0]
        labels = self.make_wallet(node)
        labelled = sorted(node.rpc.getaddressesbyaccount("lbl"))
        assert_equal(len(labelled), 20, "20 labelled addresses")
        node.stop()
        wallet = os.path.join(node.netdir, "wallet.dat")
        good = read_bytes(wallet)
        counter = order_counter(good)
        self.log("wallet: %d bytes, order counter %d" % (len(good), counter))
        damaged, address = self.damage(good, labels)
        write_bytes(wallet, damaged)

        open(node.stderr_path, "w").close()
        assert_true(start_and_settle(node), "the damaged wallet's start runs: %s" % read_file(node.stderr_path))
        stderr = read_file(node.stderr_path)
        assert_in(SALVAGED, stderr, "the file was salvaged")
        assert_not_in(KEYS_LOST, stderr + node.debug_log(), "no key was lost")
        assert_equal(sorted(node.rpc.getaddressesbyaccount("lbl")), labelled, "the labelled addresses")
        assert_equal({a: node.rpc.getaccount(a) for a in labels}, labels, "every address's label")
        node.stop()
        salvaged = read_bytes(wallet)
        assert_equal(order_counter(salvaged), counter, "the order counter")
        strays = sorted({kind(key) for key, _, _ in live_records(salvaged)} - KINDS)
        assert_equal(strays, [], "records of no kind a wallet writes")

        node.start()
        txid = node.rpc.sendtoaddress(address, 1)
        newest = node.rpc.listtransactions("*", 3)
        assert_in(txid, [entry["txid"] for entry in newest], "the new transaction among the newest")
        assert_equal(newest[-1]["txid"], txid, "the new transaction listed last")
        assert_not_in(KEYS_LOST, read_file(node.stderr_path) + node.debug_log(), "no key was lost")


if __name__ == "__main__":
    WalletSalvageRecordsTest().main()
