#!/usr/bin/env python3
"""A salvage keeps the live value of every record, brings back none that the
wallet had erased, and leaves a wallet that agrees with the chain.

A wallet with coins, 300 handed-out addresses, half of them labelled "lbl"
and three with labels too long for a page's item, 60 change addresses and
transactions to 45 addresses has, in the unused space of its pages, stale
copies of records that page splits moved and that changed afterwards, and
the bytes of records it erased: the pool entries of every key it handed
out. Each damage below is done to the file as it was, and the plain start
salvages the whole file ("wallet.dat corrupt, data salvaged!"):

- one whole page zeroed, as after a bad sector: the first page, in key
  order, of address-book records, of private keys, of transactions; the
  page of private keys together with the page of most of their metadata;
  a page of address-book records and one of transactions; the tree's
  root; an internal page below it; the second half of a page of
  transactions; and the file cut at 60%.
- one byte of the entry count of a page of pool entries raised by one, on
  the first, in key order, whose stale slot past its count points at an item:
  the count covers that item too, and the page counts as lost.

After each salvage: every record that was not on a lost page is kept with
its value (but a pool entry whose key was lost, which gives way to the key's
metadata); the history keeps its order, and holds every transaction again
after the rescan that the salvage owes; the balance is what it was where no
key was lost, and a send works at once. Every key that a record still names
but whose key record is gone is counted by the warning and named in
debug.log, the labelled receiving addresses among them, and no named address
is the wallet's any more. The next start hands out 30 new and 30 change
addresses, none of them an address the wallet had handed out, mined to or
sent change to before.

One byte of one live address-book key changed (the first character of the
address in the key of an unlabelled address's "name" record, found through
the tree, so that the live copy is the one damaged): the record names no
address and is left out, so the address book lists none that is not valid.
Every address has the label it had, the order counter is what it was, a new
transaction is listed as the newest, no start says that keys could not be
read, the salvaged file holds only records of the kinds a wallet writes,
and no used address is handed out again. The last character changed instead keeps the file's key order, so
the file passes its check and is not salvaged: the start leaves the record
out with the warning of an unreadable record, and lists no invalid address.

setgenerate keeps the key it mined to: the next new address is another."""

import os
import re
import time

from test_framework.authproxy import JSONRPCException
from test_framework.bdbfile import (entries_at, internal_pages, item_past_count, live_records, page_of, page_size,
                                    record_pages, root_page)
from test_framework.keys import PUBKEY_ADDRESS, hash160, key_hash_address
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in, assert_true, mine_blocks, read_file
from wallet_corrupt import read_bytes, start_and_settle, write_bytes

SALVAGED = "Warning: wallet.dat corrupt, data salvaged!"
FAILED = "wallet.dat corrupt, salvage failed"
UNREADABLE = "Warning: error reading wallet.dat! All keys read correctly"
KEYS_LOST = "keys could not be read"
KEYS_LOST_COUNT = re.compile(r"(\d+) keys could not be read")
KEY_NAMED = re.compile(r"Wallet: the key of (\S+) is lost")
BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
NAME = b"\x04name"
POOL = b"\x04pool"
COUNTER = b"\x0corderposnext"
ADDRESSES = 300
CHANGE_ADDRESSES = 60
PAID = 45
HANDED_OUT_AFTER = 30
# The record kinds a wallet writes.
KINDS = {"name", "purpose", "destdata", "tx", "acentry", "acc", "key", "wkey", "ckey", "keymeta", "mkey", "defaultkey",
         "pool", "cscript", "watchs", "multisig", "version", "minversion", "orderposnext", "bestblock",
         "stakeSplitThreshold", "multisend", "msettingsv2", "mdisabled", "autocombinesettings", "rescanpending"}
# What a rescan or the wallet's next writes may change in records off the
# lost pages.
REWRITTEN = {"orderposnext", "bestblock", "rescanpending"}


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


def zeroed(data, pages, half=False):
    """The file with the pages zeroed, or only their second halves, and the
    byte ranges lost."""
    size = page_size(data)
    out = bytearray(data)
    lost = []
    for page in pages:
        start = page * size + (size // 2 if half else 0)
        out[start:(page + 1) * size] = bytes((page + 1) * size - start)
        lost.append((start, (page + 1) * size))
    return bytes(out), lost


def raised_count(data, page):
    """The file with one byte of the page's entry count raised by one, so
    that the count covers the index slot past its items, and the page's
    byte range: the salvage cannot vouch for the page, and counts it lost."""
    at = entries_at(data, page)
    assert_true(data[at] < 0xff, "an entry count whose low byte can be raised")
    out = bytearray(data)
    out[at] += 1
    size = page_size(data)
    return bytes(out), [(page * size, (page + 1) * size)]


def address_version(address):
    """The version byte of a base58 address."""
    n = 0
    for c in address:
        n = n * 58 + BASE58.index(c)
    return n.to_bytes(25, "big")[0]


def pubkey_address(pubkey):
    return key_hash_address(hash160(pubkey))


def lost_keys_of(records):
    """The addresses of the keys that the records name but hold no key
    record of, read from the file's bytes."""
    held, named = set(), set()
    for key, value in records.items():
        what = kind(key)
        ident = key[1 + key[0]:]
        if what in ("key", "wkey", "ckey"):
            held.add(pubkey_address(ident[1:1 + ident[0]]))
        elif what == "keymeta":
            named.add(pubkey_address(ident[1:1 + ident[0]]))
        elif what in ("pool", "acc", "defaultkey"):
            pubkey = value[{"pool": 12, "acc": 4, "defaultkey": 0}[what]:]
            named.add(pubkey_address(pubkey[1:1 + pubkey[0]]))
        elif what == "purpose" and value[1:] in (b"receive", b"refund"):
            address = ident[1:1 + ident[0]].decode()
            if address_version(address) == PUBKEY_ADDRESS:
                named.add(address)
    return named - held


def assert_same_order(a, b, what):
    if a != b:
        first = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        raise AssertionError("%s: %d and %d entries, first difference at %d: %s / %s" %
                             (what, len(a), len(b), first, a[first:first + 2], b[first:first + 2]))


class WalletSalvageRecordsTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def make_wallet(self, node):
        """Coins, the addresses with their labels, change addresses, then
        transactions to the first addresses; the labels of all, and every
        address the wallet handed out, mined to or sent change to."""
        mined = mine_blocks(node.rpc, 50, not_before=int(time.time()))
        coinbase = {node.rpc.getblock(h)["tx"][0] for h in mined}
        # The miner keeps the key it paid: the next address is another.
        first = node.rpc.getnewaddress()
        paid = {e["address"] for e in node.rpc.listtransactions("*", 1000) if e["txid"] in coinbase}
        assert_true(paid, "the blocks paid the wallet")
        assert_not_in(first, paid, "the first new address after mining")
        addresses = [first] + [node.rpc.getnewaddress() for _ in range(ADDRESSES - 1)]
        change = [node.rpc.getrawchangeaddress() for _ in range(CHANGE_ADDRESSES)]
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
        history = node.rpc.listtransactions("*", 100000)
        handed = set(addresses) | set(change) | paid | {e["address"] for e in history if "address" in e}
        handed |= {u["address"] for u in node.rpc.listunspent(0)}
        return {address: node.rpc.getaccount(address) for address in addresses}, handed

    def salvage(self, node, wallet, damaged):
        """Starts the node on the damaged file, which the start salvages; its
        standard error and the start's log. A salvage that found damage it
        could not read past stops the start, naming its backup: the backup
        is moved away, as the refusal advises, and the next start takes what
        was read."""
        write_bytes(wallet, damaged)
        open(node.stderr_path, "w").close()
        if not start_and_settle(node):
            stderr = read_file(node.stderr_path)
            assert_in(FAILED, stderr, "the damaged wallet's start")
            backup = re.search(r"kept as (wallet\.\d+\.bak)", stderr)
            assert_true(backup is not None, "the refusal names the backup: %s" % stderr)
            os.rename(os.path.join(node.netdir, backup.group(1)), os.path.join(self.tmpdir, backup.group(1)))
            open(node.stderr_path, "w").close()
            assert_true(start_and_settle(node), "the start after the backup moved: %s" % read_file(node.stderr_path))
        else:
            assert_in(SALVAGED, read_file(node.stderr_path), "the file was salvaged")
        return read_file(node.stderr_path), node.debug_log()[node.start_log_offset:]

    def lost_keys_named(self, what, stderr, log, salvaged):
        """The lost-key warning of a start counts the keys its debug.log
        names: exactly the keys that the salvaged file's records name
        (metadata, pool entries, the default key, accounts, receiving
        address-book entries) but whose key records it lacks. The named
        addresses."""
        named = set(KEY_NAMED.findall(log))
        told = KEYS_LOST_COUNT.search(stderr)
        if named:
            assert_true(told is not None, "%s: %d keys named lost without a warning" % (what, len(named)))
            assert_equal(int(told.group(1)), len(named), "%s: the keys counted and named" % what)
        else:
            assert_not_in(KEYS_LOST, stderr, "%s: a warning without names" % what)
        assert_equal(sorted(named), sorted(lost_keys_of(salvaged)), "%s: the keys named lost" % what)
        return named

    def check_salvage(self, node, wallet, good, history, labels, handed, damaged, lost, whole_history):
        """One damage: the salvage keeps every record off the lost pages,
        the history its order, the lost keys counted and named, the balance
        where no key was lost; a send works, and the wallet hands out no
        used address."""
        records = live_records(good)
        size = page_size(good)
        on_lost = {key for key, pages in record_pages(good).items()
                   if any(s < (page + 1) * size and page * size < e for page in pages for s, e in lost)}
        stderr, log = self.salvage(node, wallet, damaged)
        listed = node.rpc.listtransactions("*", 100000)
        balance = node.rpc.getbalance()
        unnamed = [a for a, label in labels.items()
                   if label and node.rpc.getaccount(a) == label and not node.rpc.validateaddress(a)["ismine"]]
        node.stop()
        salvaged = {key: value for key, _, value in live_records(read_bytes(wallet))}
        # The salvage's start and the next name the same keys lost.
        named = self.lost_keys_named(self.what, stderr, log, salvaged)
        node.start()
        assert_equal(self.lost_keys_named(self.what, read_file(node.stderr_path),
                                          node.debug_log()[node.start_log_offset:], salvaged), named,
                     "%s: the keys named lost at the next start" % self.what)
        mine = sorted(a for a in named if node.rpc.validateaddress(a)["ismine"])
        assert_equal(mine, [], "%s: addresses named lost that are the wallet's" % self.what)
        node.stop()
        self.log("%s: %d labelled addresses no longer the wallet's, %d of them named lost" %
                 (self.what, len(unnamed), len(set(unnamed) & named)))

        # Records off the lost pages, with their values; a pool entry of a
        # lost key gave way to the key's metadata.
        gone_keys = {key[4:] for key, _, _ in records if kind(key) == "key" and key not in salvaged}
        # (The pool may write a new key under a lost one's index.)
        pools_of_lost = {key: value for key, _, value in records if kind(key) == "pool" and value[12:] in gone_keys}
        assert_equal([key for key, value in pools_of_lost.items() if salvaged.get(key) == value], [],
                     "%s: pool entries of lost keys" % self.what)
        # A start that finds no default key takes a new one from the pool.
        default = [key for key, _, value in records if kind(key) == "pool" and
                   value[12:] == salvaged.get(b"\x0adefaultkey") and key not in salvaged]
        changed = sorted("%s %s" % (kind(key), key.hex()) for key, _, value in records
                         if key not in on_lost and salvaged.get(key) != value and kind(key) not in REWRITTEN and
                         key not in pools_of_lost and key not in default)
        assert_equal(changed[:5], [], "%s: %d records off the lost pages, lost or changed" % (self.what, len(changed)))
        self.log("%s: %d records on the lost pages, %d key records gone, %d keys named lost, balance %s" %
                 (self.what, len(on_lost), len(gone_keys), len(named), balance))

        # The history keeps the order of what the salvage kept; the rescan
        # brings back every transaction whose keys survived.
        before, after = [history_entry(e) for e in history], [history_entry(e) for e in listed]
        before_order, after_order = txids_in_order(before), txids_in_order(after)
        assert_equal(set(after_order) - set(before_order), set(), "%s: transactions not in the history" % self.what)
        kept = {txid for txid in before_order if b"\x02tx" + bytes.fromhex(txid)[::-1] not in on_lost}
        assert_same_order([t for t in after_order if t in kept],
                          [t for t in before_order if t in kept and t in set(after_order)],
                          "%s: the order of the history" % self.what)
        if whole_history:
            # A transaction the rescan found again has its block's time.
            assert_same_order(sorted(e[:-1] for e in after), sorted(e[:-1] for e in before),
                              "%s: the history after the rescan" % self.what)
        if not gone_keys and not named:
            assert_equal(balance, self.balance, "%s: the balance" % self.what)
        assert_true(balance <= self.balance, "%s: %s, more than the wallet had" % (self.what, balance))

        node.start()
        self.send_and_hand_out(node, handed | named)
        node.stop()

    def send_and_hand_out(self, node, used):
        """A send works at once and is the newest; no used address comes
        back as a new or a change address, nor takes the send's change."""
        to = node.rpc.getnewaddress()
        txid = node.rpc.sendtoaddress(to, 1)
        assert_equal(node.rpc.listtransactions("*", 1)[-1]["txid"], txid, "%s: the send listed last" % self.what)
        outputs = node.rpc.getrawtransaction(txid, 1)["vout"]
        paid = {a for out in outputs for a in out["scriptPubKey"].get("addresses", [])}
        assert_equal(sorted((paid - {to}) & used), [], "%s: the send's change to a used address" % self.what)
        new = [to] + [node.rpc.getnewaddress() for _ in range(HANDED_OUT_AFTER)]
        new += [node.rpc.getrawchangeaddress() for _ in range(HANDED_OUT_AFTER)]
        again = sorted(set(new) & used)
        assert_equal(again, [], "%s: used addresses handed out again" % self.what)
        assert_true(all(node.rpc.validateaddress(a)["ismine"] for a in new), "%s: new addresses the wallet's" % self.what)

    def damages(self, good):
        """(what, damaged file, byte ranges lost, whether the rescan brings
        every transaction back)."""
        records = live_records(good)
        pages = pages_in_key_order(good)

        def first_page(of_kind, alone=True):
            return next(page for page, kinds in pages if (kinds == {of_kind} if alone else of_kind in kinds))

        # Of private keys, a page whose keys have no stale copies elsewhere,
        # so that all its keys are lost.
        key_page = next(page for page, kinds in pages if kinds == {"key"} and
                        all(good.count(key) == 1 for key, at, _ in records if page_of(good, at) == page))
        keys_on_page = {key[4:] for key, at, _ in records if kind(key) == "key" and page_of(good, at) == key_page}
        meta_pages = {}
        for key, at, _ in records:
            if kind(key) == "keymeta" and key[8:] in keys_on_page and at is not None:
                meta_pages[page_of(good, at)] = meta_pages.get(page_of(good, at), 0) + 1
        meta_page = max(meta_pages, key=meta_pages.get)
        name_page, tx_page = first_page("name"), first_page("tx")
        root = root_page(good)
        internal = internal_pages(good)
        assert_true(internal, "a tree with internal pages below its root")
        cut = len(good) * 6 // 10 // page_size(good) * page_size(good)
        # The pool's erased entries leave stale slots past the counts of
        # their pages.
        raised = next((page for page, kinds in pages if "pool" in kinds and item_past_count(good, page) is not None),
                      None)
        assert_true(raised is not None, "a page of pool entries with a stale slot past its count")
        return [
            ("a page of address-book records",) + zeroed(good, [name_page]) + (True,),
            ("a page of private keys",) + zeroed(good, [key_page]) + (False,),
            ("a page of transactions",) + zeroed(good, [tx_page]) + (True,),
            ("the pages of keys and of their metadata",) + zeroed(good, [key_page, meta_page]) + (False,),
            ("two pages",) + zeroed(good, [name_page, tx_page]) + (True,),
            ("the tree's root",) + zeroed(good, [root]) + (True,),
            ("an internal page",) + zeroed(good, [internal[0]]) + (True,),
            ("half a page of transactions",) + zeroed(good, [tx_page], half=True) + (True,),
            ("the file cut at 60%", good[:cut], [(cut, len(good))], False),
            ("a page of pool entries with its entry count raised",) + raised_count(good, raised) + (True,),
        ]

    def damage(self, data, labels, last=False):
        """The file with one address character changed in the live key of an
        unlabelled address's "name" record that another "name" record
        follows on its page: the first character, so that the page's keys
        are out of order, or the last, which keeps their order."""
        records = live_records(data)
        for (key, at, _), (after, at_after, _) in zip(records, records[1:]):
            address = key[len(NAME) + 1:].decode("latin-1")
            if (key.startswith(NAME) and after.startswith(NAME) and labels.get(address) == "" and
                    at is not None and at_after is not None and page_of(data, at) == page_of(data, at_after)):
                at_char = at + len(key) - 1 if last else at + len(NAME) + 1
                damaged = bytearray(data)
                damaged[at_char] = ord(BASE58[(BASE58.index(chr(data[at_char])) + 1) % len(BASE58)])
                self.log("damaged the key of %s's label on page %d" % (address, page_of(data, at)))
                return bytes(damaged), address
        raise AssertionError("no unlabelled address's name record followed by another on its page")

    def damaged_key(self, node, wallet, good, labels, handed):
        counter = order_counter(good)
        damaged, address = self.damage(good, labels)
        stderr, log = self.salvage(node, wallet, damaged)
        assert_not_in(KEYS_LOST, stderr + log, "no key was lost")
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
        self.what = "one damaged record"
        self.send_and_hand_out(node, handed)
        node.stop()

    def damaged_in_order(self, node, wallet, good, labels):
        """An address damaged in a way that keeps the key order: no salvage,
        and the start leaves the record out with a warning."""
        damaged, address = self.damage(good, labels, last=True)
        write_bytes(wallet, damaged)
        open(node.stderr_path, "w").close()
        node.start()
        stderr = read_file(node.stderr_path)
        assert_not_in(SALVAGED, stderr, "a file that passes its check")
        assert_in(UNREADABLE, stderr, "the warning of a record that does not load")
        assert_in("record of an address that does not decode", node.debug_log()[node.start_log_offset:])
        listed = node.rpc.getaddressesbyaccount("")
        invalid = [a for a in listed if not node.rpc.validateaddress(a)["isvalid"]]
        assert_equal(invalid, [], "invalid addresses in the address book")
        # The address itself stays, through its purpose record.
        assert_in(address, listed, "the address whose label record was damaged")
        node.stop()

    def run_test(self):
        node = self.nodes[0]
        labels, handed = self.make_wallet(node)
        history = node.rpc.listtransactions("*", 100000)
        self.balance = node.rpc.getbalance()
        node.stop()
        wallet = os.path.join(node.netdir, "wallet.dat")
        good = read_bytes(wallet)
        live = {key for key, _, _ in live_records(good)}
        erased = {good[at:at + len(POOL) + 8] for at in (m.start() for m in re.finditer(re.escape(POOL), good))}
        erased = {key for key in erased if key not in live}
        self.log("wallet: %d bytes, order counter %d, %d history entries, %d erased pool entries in its pages" %
                 (len(good), order_counter(good), len(history), len(erased)))
        assert_true(len(erased) > 10, "erased pool entries in the file: %d" % len(erased))
        for what, damaged, lost, whole_history in self.damages(good):
            self.what = what
            self.check_salvage(node, wallet, good, history, labels, handed, damaged, lost, whole_history)
        self.damaged_key(node, wallet, good, labels, handed)
        self.damaged_in_order(node, wallet, good, labels)


if __name__ == "__main__":
    WalletSalvageRecordsTest().main()
