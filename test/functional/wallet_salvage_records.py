#!/usr/bin/env python3
"""A salvage keeps the live value of every record.

A wallet with coins, 150 addresses, half of them labelled "lbl" and three
with labels too long for a page's item, and transactions to 45 of them has,
in the unused space of its pages, stale copies of records that page splits
moved and that changed afterwards: address-book entries from before their
label, transactions from before their block, the transaction order counter
from before the later transactions. Each damage below is done to the file as
it was, and the plain start salvages the whole file ("wallet.dat corrupt,
data salvaged!").

One whole page lost, as after a bad sector (zeroed): the first page, in key
order, of address-book records, of private keys and of transactions. The
salvage can no longer reach the pages after it through the tree. Compared
with the records of the file before the damage, every record that was not
on the lost page is kept with its value; the lost-key warning counts exactly
the key records that the salvaged file lacks, all of them from the lost
page, and is absent when it lacks none; the history lists the transactions
it kept in the order it had.

One byte of one live address-book key changed (the first character of the
address in the key of an unlabelled address's "name" record, found through
the tree, so that the live copy is the one damaged): the record names no
address and is left out, so the address book lists none that is not valid.
Every address has the label it had, the order counter is what it was, a new
transaction is listed as the newest, no start says that keys could not be
read, and the salvaged file holds only records of the kinds a wallet
writes."""

import os
import re
import time

from test_framework.authproxy import JSONRPCException
from test_framework.bdbfile import live_records, page_of, page_size
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in, assert_true, mine_blocks, read_file
from wallet_corrupt import read_bytes, start_and_settle, write_bytes

SALVAGED = "Warning: wallet.dat corrupt, data salvaged!"
KEYS_LOST = "keys could not be read"
KEYS_LOST_COUNT = re.compile(r"(\d+) keys could not be read")
BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
NAME = b"\x04name"
COUNTER = b"\x0corderposnext"
ADDRESSES = 150
PAID = 45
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


def pages_in_key_order(data):
    """The leaf pages in the order of their keys, each with the kinds of the
    records whose key items it holds."""
    pages = []
    for key, at, _ in live_records(data):
        page = page_of(data, at)
        if not pages or pages[-1][0] != page:
            pages.append((page, set()))
        pages[-1][1].add(kind(key))
    return pages


def history_entry(listed):
    """A history entry without its label, which the address book gives."""
    return (listed["txid"], listed["category"], listed.get("address"), listed["amount"], listed.get("vout"),
            listed.get("blockhash"), listed["time"])


def txids_in_order(entries):
    return list(dict.fromkeys(e[0] for e in entries))


class WalletSalvageRecordsTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def make_wallet(self, node):
        """Coins, the addresses with their labels, then transactions to the
        first of them; the labels of all."""
        mine_blocks(node.rpc, 50, not_before=int(time.time()))
        addresses = [node.rpc.getnewaddress() for _ in range(ADDRESSES)]
        for address in addresses[::2]:
            node.rpc.setaccount(address, "lbl")
        for i, address in enumerate(addresses[1:7:2]):
            node.rpc.setaccount(address, chr(ord("a") + i) * 1500)
        for i, address in enumerate(addresses[:PAID]):
            try:
                node.rpc.sendtoaddress(address, 10 + i)
            except JSONRPCException:
                # The confirmed coins ran out: a block confirms the change.
                mine_blocks(node.rpc, 1)
                node.rpc.sendtoaddress(address, 10 + i)
        mine_blocks(node.rpc, 2)
        return {address: node.rpc.getaccount(address) for address in addresses}

    def salvage(self, node, wallet, damaged):
        """Starts the node on the damaged file, which the start salvages; its
        standard error."""
        write_bytes(wallet, damaged)
        open(node.stderr_path, "w").close()
        assert_true(start_and_settle(node), "the damaged wallet's start runs: %s" % read_file(node.stderr_path))
        stderr = read_file(node.stderr_path)
        assert_in(SALVAGED, stderr, "the file was salvaged")
        return stderr

    def lost_page(self, node, wallet, good, history, lost_kind):
        """The first page of records of lost_kind zeroed: the rest of the
        file kept, the lost keys counted, the history in its order."""
        records = live_records(good)
        pages = pages_in_key_order(good)
        # Of private keys, a page whose keys have no stale copies elsewhere,
        # so that all its keys are lost.
        lost = next((page for page, kinds in pages if kinds == {lost_kind} and
                     (lost_kind != "key" or all(good.count(key) == 1 for key, at, _ in records
                                                if page_of(good, at) == page))), None)
        assert_true(lost is not None, "a page of %s records alone" % lost_kind)
        on_lost = {key for key, at, _ in records if page_of(good, at) == lost}
        size = page_size(good)
        damaged = bytearray(good)
        damaged[lost * size:(lost + 1) * size] = bytes(size)
        self.log("%s: page %d zeroed, %d records on it" % (lost_kind, lost, len(on_lost)))
        stderr = self.salvage(node, wallet, bytes(damaged))
        listed = node.rpc.listtransactions("*", 100000)
        node.stop()
        salvaged = {key: value for key, _, value in live_records(read_bytes(wallet))}

        changed = sorted("%s %s" % (kind(key), key.hex()) for key, _, value in records
                         if key not in on_lost and salvaged.get(key) != value)
        assert_equal(changed, [], "%s: the records off the lost page, lost or changed" % lost_kind)
        keys_gone = [key for key, _, _ in records if kind(key) == "key" and key not in salvaged]
        assert_true(all(key in on_lost for key in keys_gone), "%s: only keys of the lost page are gone" % lost_kind)
        back = sum(1 for key in on_lost if key in salvaged)
        told = KEYS_LOST_COUNT.search(stderr)
        self.log("%s: %d records of the lost page back from stale copies, %d key records gone, the start says: %s" %
                 (lost_kind, back, len(keys_gone), told.group(0) if told else "nothing of lost keys"))
        if keys_gone:
            assert_true(told is not None, "%s: %d key records gone without a word" % (lost_kind, len(keys_gone)))
            assert_equal(int(told.group(1)), len(keys_gone), "%s: the keys counted as lost" % lost_kind)
        else:
            assert_not_in(KEYS_LOST, stderr, "%s: no key was lost" % lost_kind)
        if lost_kind == "key":
            assert_equal(len(keys_gone), len(on_lost), "key: the lost page's keys gone")

        # The history keeps its order. What it lists of a transaction may
        # change where its keys or its inputs' transactions are lost, only
        # its label where the address book alone lost records.
        before, after = [history_entry(e) for e in history], [history_entry(e) for e in listed]
        before_order, after_order = txids_in_order(before), txids_in_order(after)
        assert_equal(set(after_order) - set(before_order), set(), "%s: transactions not in the history" % lost_kind)
        assert_equal(after_order, [txid for txid in before_order if txid in set(after_order)],
                     "%s: the order of the history" % lost_kind)
        if lost_kind == "name":
            assert_equal(after, before, "%s: the history" % lost_kind)
        else:
            self.log("%s: %d of %d transactions in the history" % (lost_kind, len(after_order), len(before_order)))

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

    def damaged_key(self, node, wallet, good, labels):
        counter = order_counter(good)
        damaged, address = self.damage(good, labels)
        stderr = self.salvage(node, wallet, damaged)
        assert_not_in(KEYS_LOST, stderr + node.debug_log()[node.start_log_offset:], "no key was lost")
        unlabelled = node.rpc.getaddressesbyaccount("")
        invalid = [a for a in unlabelled if not node.rpc.validateaddress(a)["isvalid"]]
        assert_equal(invalid, [], "invalid addresses in the address book")
        assert_equal(sorted(node.rpc.getaddressesbyaccount("lbl")), sorted(a for a in labels if labels[a] == "lbl"),
                     "the labelled addresses")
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
        assert_not_in(KEYS_LOST, read_file(node.stderr_path) + node.debug_log()[node.start_log_offset:],
                      "no key was lost")

    def run_test(self):
        node = self.nodes[0]
        labels = self.make_wallet(node)
        history = node.rpc.listtransactions("*", 100000)
        node.stop()
        wallet = os.path.join(node.netdir, "wallet.dat")
        good = read_bytes(wallet)
        self.log("wallet: %d bytes, order counter %d, %d history entries" %
                 (len(good), order_counter(good), len(history)))
        for lost_kind in ("name", "key", "tx"):
            self.lost_page(node, wallet, good, history, lost_kind)
        self.damaged_key(node, wallet, good, labels)


if __name__ == "__main__":
    WalletSalvageRecordsTest().main()
