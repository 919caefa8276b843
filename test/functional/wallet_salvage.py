#!/usr/bin/env python3
"""A damaged wallet.dat never comes back empty or partial without a word.

A stopped node's wallet.dat, holding 21 handed-out addresses and a key pool
of 1,001 keys, is truncated to 4096 and to 65,536 bytes; each damaged file
gets two plain starts, then the ways out: a start after the backup has been
moved away (the user takes the salvaged file as it is), a start with
-salvagewallet, and again one after its backup has been moved away. Every
start either stops with "wallet.dat corrupt, salvage failed" (naming the
backup the failed salvage left, or saying that the damaged file kept its
name), or comes up holding all 21 keys, or comes up saying how many keys
could not be read: one number, the same at the salvage's start and at every
later one. No start ever makes a new wallet in the damaged one's place, and
none says "All keys read correctly" while keys are missing. A pool entry
whose key was lost is never handed out: the salvaged file keeps none, and
its whole pool is handed out as new and change addresses, each with its
private key.

The rescan that -salvagewallet implies is owed until a start has done it: a
wallet of about 700 KB with coins on 20 addresses, salvaged for its keys by
a start that then stops (the salvage failed on a cut file, or the port is
taken after a whole salvage), comes back with every coin its surviving keys
hold at the next start, whether that start is plain (the backup moved away)
or asks for the salvage again, and without -rescan: the count of
transactions and the balance a later start with -rescan shows. Once done,
the rescan is not owed again. The lost-key warning says that keys lost with
every record are not counted, and no warning reads "Warning: Warning:".

The same wallet encrypted, then cut at 64 KiB, where its master key's record
lies past the cut: the salvage's refusal and every start of what it read
say that the keys cannot be decrypted without a backup that holds the
master key; walletpassphrase and walletpassphrasechange give that answer to
the right passphrase and to a wrong one alike, encryptwallet refuses an
encrypted wallet, and the wallet runs on with its history and balance.
Each of its starts backs it up, while the backups from before its salvage
stay as they were."""

import glob
import os
import re
import shutil
import socket
import time

from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import (LOOPBACK, assert_equal, assert_in, assert_not_in, assert_true, mine_blocks,
                                 read_file)
from wallet_corrupt import read_bytes, start_and_settle, write_bytes

ADDRESSES = 21
FAILED = "wallet.dat corrupt, salvage failed"
ALL_KEYS_READ = "All keys read correctly"
KEYS_LOST = re.compile(r"(\d+) keys could not be read")
ORPHAN = "names a key the wallet does not hold; it leaves the pool"
UNCOUNTED = "keys whose every record was lost cannot be counted"
LOST_KEY_WARNING = re.compile(r"((?:Warning: )*)(\d+ keys could not be read: wallet\.dat names them.*)")
COIN_ADDRESSES = 20
PASSPHRASE = "coin words"
# The mkey record's key: the type text and the id 1.
MASTER_KEY_RECORD = b"\x04mkey\x01\x00\x00\x00"
MASTER_KEY_WARNING = re.compile(r"((?:Warning: )*)(wallet\.dat holds encrypted keys but no master key: its keys "
                                r"cannot be decrypted without a backup that holds the master key\.)")
NO_MASTER_KEY = ("Error: The wallet's master key is missing: its keys cannot be decrypted without a backup that "
                 "holds the master key.")


def backup_files(folder):
    """Every file below folder but the hidden ones, by path relative to it,
    with its bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            if not name.startswith("."):
                path = os.path.join(root, name)
                files[os.path.relpath(path, folder)] = read_bytes(path)
    return files


class WalletSalvageTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 2

    def backups(self, index=0):
        return sorted(glob.glob(os.path.join(self.nodes[index].netdir, "wallet.*.bak")))

    def start_once(self, what, addresses, extra_args=(), then=None):
        """One start, checked; the outcome: "refused", or the number of the
        21 keys held and the number of lost keys the start told (0 when it
        told none). then, when given, runs on the node before it stops."""
        node = self.nodes[0]
        open(node.stderr_path, "w").close()
        self.log_start = len(node.debug_log())
        running = start_and_settle(node, extra_args)
        stderr = read_file(node.stderr_path)
        if not running:
            assert_equal(node.process.returncode, 1, "%s: exit status (a signal would be a crash)" % what)
            assert_in(FAILED, stderr, "%s: the reason of the stop" % what)
            backups = self.backups()
            if backups:
                # The refusal names the newest backup, the one still pending.
                assert_in(os.path.basename(backups[-1]), stderr, "%s: the backup named" % what)
            else:
                assert_in("keeps its name", stderr, "%s: the damaged file kept" % what)
            self.log("%s: refused: %s" % (what, stderr.strip()[:160]))
            return "refused"
        held = sum(1 for a in addresses if node.rpc.validateaddress(a)["ismine"])
        lost = KEYS_LOST.search(stderr)
        if lost:
            self.check_lost_key_warning(what, stderr, node.debug_log()[self.log_start:])
        self.log("%s: running with %d of %d keys%s" % (what, held, ADDRESSES,
                                                          ", says: " + lost.group(0) if lost else ""))
        assert_true(held > 0, "%s: a new wallet in the damaged one's place" % what)
        if held < ADDRESSES:
            assert_true(lost is not None, "%s: %d keys missing without a word: %r" % (what, ADDRESSES - held, stderr))
            assert_true(int(lost.group(1)) >= ADDRESSES - held,
                        "%s: says %s, but %d are missing" % (what, lost.group(0), ADDRESSES - held))
            assert_not_in(ALL_KEYS_READ, stderr, what)
        if then:
            then(node)
        node.stop()
        return held, int(lost.group(1)) if lost else 0

    def check_lost_key_warning(self, what, stderr, log):
        """The lost-key warning, under the reporter's caption alone, says that
        keys lost with all their records are not counted."""
        for where, text in (("standard error", stderr), ("debug.log", log)):
            found = LOST_KEY_WARNING.findall(text)
            assert_true(found, "%s: the lost-key warning in %s" % (what, where))
            for prefix, warning in found:
                assert_equal(prefix, "Warning: ", "%s: the caption of the lost-key warning in %s" % (what, where))
                assert_in(UNCOUNTED, warning, "%s: the lost-key warning in %s" % (what, where))
                assert_in("restore the wallet from a backup to get them back.", warning, what)

    def hand_out_pool(self, node):
        """Hands out every key of the pool as new and change addresses; each
        one's private key is in the wallet's dump."""
        size = node.rpc.getwalletinfo()["keypoolsize"]
        handed = [node.rpc.getnewaddress() if i % 2 else node.rpc.getrawchangeaddress() for i in range(size + 10)]
        dump = os.path.join(self.tmpdir, "dump-%d.txt" % len(handed))
        node.rpc.dumpwallet(dump)
        dumped = set(re.findall(r"^\S+ \S+ .*# addr=(\S+)$", read_file(dump), re.M))
        missing = [a for a in handed if a not in dumped]
        assert_equal(missing, [], "handed-out addresses without a private key")
        # The salvage left no pool entry whose key was lost: none leaves the
        # pool at load.
        assert_not_in(ORPHAN, node.debug_log()[self.log_start:], "pool entries of lost keys")
        self.log("handed out %d keys of a pool of %d" % (len(handed), size))

    def salvage_chain(self, starts):
        """The lost-key numbers told by a salvage's start and the later ones:
        one number."""
        told = [outcome[1] for outcome in starts if outcome != "refused"]
        if told:
            assert_equal(told, [told[0]] * len(told), "the lost keys told at the salvage and at later starts")

    def coins(self, node):
        info = node.rpc.getwalletinfo()
        return info["txcount"], node.rpc.getbalance()

    def start_coins(self, what, extra_args=(), rescan_owed=True, then=None):
        """A start of the coin node that runs and stops; its transaction count
        and balance. rescan_owed: whether it must rescan from the first
        block. then, when given, runs with the node, its standard error and
        the start's log before it stops."""
        node = self.nodes[1]
        open(node.stderr_path, "w").close()
        start = len(node.debug_log())
        assert_true(start_and_settle(node, extra_args), "%s: runs: %s" % (what, read_file(node.stderr_path)))
        log = node.debug_log()[start:]
        (assert_in if rescan_owed else assert_not_in)("Rescanning last", log, "%s: the rescan" % what)
        if rescan_owed:
            assert_in("(from block 0)", log, "%s: the rescan from the first block" % what)
        stderr = read_file(node.stderr_path)
        if KEYS_LOST.search(stderr):
            self.check_lost_key_warning(what, stderr, log)
        assert_not_in("Warning: Warning:", stderr + log, what)
        if then:
            then(node, stderr, log)
        coins = self.coins(node)
        node.stop()
        self.log("%s: %d transactions, balance %s" % (what, coins[0], coins[1]))
        return coins

    def refused_coins(self, what, extra_args=(), reason=FAILED):
        node = self.nodes[1]
        open(node.stderr_path, "w").close()
        assert_true(not start_and_settle(node, extra_args), "%s: a start that stops" % what)
        assert_equal(node.process.returncode, 1, "%s: exit status (a signal would be a crash)" % what)
        assert_in(reason, read_file(node.stderr_path), "%s: the reason of the stop" % what)

    def salvage_owes_rescan(self):
        """A wallet with coins on 20 addresses, salvaged for its keys by a
        start that stops before its rescan: the next start rescans."""
        node = self.nodes[1]
        # Blocks after the keys' birth, or a rescan skips them; regtest
        # coinbases mature after 15 blocks.
        mine_blocks(node.rpc, 16, not_before=int(time.time()))
        node.rpc.sendmany("", {node.rpc.getnewaddress(): 1000 + i for i in range(COIN_ADDRESSES)})
        mine_blocks(node.rpc, 2)
        whole = self.coins(node)
        node.stop()
        wallet = os.path.join(node.netdir, "wallet.dat")
        original = read_bytes(wallet)
        self.log("coin wallet: %d bytes, %d transactions, balance %s" % (len(original), whole[0], whole[1]))
        assert_true(len(original) > 600 * 1024, "a wallet of about 700 KB (%d bytes)" % len(original))
        move_backups = self.move_coin_backups

        # A whole salvage, then a stop before the rescan: the port is taken.
        with socket.socket() as taken:
            taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            taken.bind((LOOPBACK, node.port))
            taken.listen(1)
            self.refused_coins("whole file, -salvagewallet, port taken", ["-salvagewallet"], "Unable to bind")
        assert_equal(len(self.backups(1)), 1, "the salvage ran")
        assert_equal(self.start_coins("whole file, next start"), whole, "every coin back")
        self.start_coins("whole file, a later start", rescan_owed=False)

        # The file cut at 64 KiB: its salvage fails and the start stops; the
        # backup is then moved away as the refusal advises, or the salvage
        # is asked for again.
        for way in ("backup moved away", "-salvagewallet again"):
            move_backups()
            write_bytes(wallet, original[:65536])
            self.refused_coins("cut file, -salvagewallet", ["-salvagewallet"])
            if way == "backup moved away":
                move_backups()
                found = self.start_coins("cut file, " + way)
            else:
                found = self.start_coins("cut file, " + way, ["-salvagewallet"])
            assert_equal(self.start_coins("cut file, -rescan", ["-rescan"]), found,
                         "%s: the coins the surviving keys hold" % way)
            assert_true(found[1] > 0, "%s: some coin's key survived the cut" % way)
        return original

    def move_coin_backups(self):
        # Under new names: a later backup may take a moved one's name.
        moved = os.path.join(self.nodes[1].datadir, "moved-backups")
        os.makedirs(moved, exist_ok=True)
        for bak in self.backups(1):
            os.rename(bak, os.path.join(moved, "%d-%s" % (len(os.listdir(moved)), os.path.basename(bak))))

    def master_key_lost(self, original):
        """The coin wallet encrypted and cut where its master key is lost;
        salvaged, then taken as it is: each start says why no passphrase
        opens it."""
        node = self.nodes[1]
        wallet = os.path.join(node.netdir, "wallet.dat")
        self.move_coin_backups()
        write_bytes(wallet, original)
        node.start()
        node.rpc.encryptwallet(PASSPHRASE)
        assert_equal(node.wait_for_exit(), 0, "the exit after encryptwallet")
        encrypted = read_bytes(wallet)
        at = encrypted.find(MASTER_KEY_RECORD)
        self.log("encrypted coin wallet: %d bytes, the master key's record at %d" % (len(encrypted), at))
        assert_true(at > 65536, "the master key's record past the cut")
        write_bytes(wallet, encrypted[:65536])

        self.refused_coins("encrypted, cut, -salvagewallet", ["-salvagewallet"])
        stderr = read_file(node.stderr_path)
        assert_true(MASTER_KEY_WARNING.search(stderr), "the salvage's refusal names the lost master key: %r" % stderr)
        self.move_coin_backups()
        backups = os.path.join(node.netdir, "backups")
        kept = backup_files(backups)

        def no_passphrase_opens(node, stderr, log):
            for where, text in (("standard error", stderr), ("debug.log", log)):
                found = MASTER_KEY_WARNING.findall(text)
                assert_equal([prefix for prefix, _ in found], ["Warning: "], "the master-key warning in " + where)
            for passphrase in (PASSPHRASE, "wrong words"):
                assert_rpc_error(-4, NO_MASTER_KEY, node.rpc.walletpassphrase, passphrase, 0)
                assert_rpc_error(-4, NO_MASTER_KEY, node.rpc.walletpassphrasechange, passphrase, "new words")
            assert_rpc_error(-15, "Error: running with an encrypted wallet, but encryptwallet was called.",
                             node.rpc.encryptwallet, "new words")
            assert_equal(node.rpc.getwalletinfo()["unlocked_until"], 0, "still locked")

        found = self.start_coins("encrypted, cut, backup moved away", then=no_passphrase_opens)
        assert_equal(self.start_coins("encrypted, cut, -rescan", ["-rescan"], then=no_passphrase_opens), found,
                     "the coins the surviving keys hold")
        # Running on what the file holds pushes out no backup that may hold
        # the master key, and the wallet in use is backed up at each start.
        after = backup_files(backups)
        assert_equal({name: after[name] for name in kept}, kept, "the start-time backups as they were")
        added = sorted(set(after) - set(kept))
        assert_equal(len(added), 2, "a backup of each start of what the file holds: %s" % added)
        assert_true(all(os.sep not in name for name in added), "in the rotation: %s" % added)

    def run_test(self):
        self.master_key_lost(self.salvage_owes_rescan())
        node = self.nodes[0]
        addresses = [node.rpc.getnewaddress() for _ in range(ADDRESSES)]
        node.stop()
        wallet = os.path.join(node.netdir, "wallet.dat")
        original = read_bytes(wallet)
        assert_true(len(original) > 65536, "a wallet file past the cut (%d bytes)" % len(original))
        moved = os.path.join(node.datadir, "moved-backups")
        os.makedirs(moved)

        for size in (4096, 65536):
            self.log("truncated to %d bytes" % size)
            for stale in self.backups() + glob.glob(os.path.join(node.netdir, "wallet.dat.salvage")):
                os.remove(stale)
            write_bytes(wallet, original[:size])

            first = self.start_once("%d, first start" % size, addresses)
            second = self.start_once("%d, second start" % size, addresses)
            if first == "refused":
                assert_equal(second, "refused", "%d: the second start after a failed salvage" % size)
                assert_true(os.path.exists(wallet), "%d: the wallet's name stands empty" % size)

            # The user takes the salvaged file as it is: the backup moved
            # away. Its whole pool is handed out.
            for bak in self.backups():
                shutil.move(bak, moved)
            # A pool of one key kept: no start tops the pool up past the
            # entries the salvaged file holds.
            taken = self.start_once("%d, salvaged file taken" % size, addresses, ["-keypool=1"],
                                    then=self.hand_out_pool if size == 65536 else None)
            self.salvage_chain([taken, self.start_once("%d, later start" % size, addresses)])

            # Asking for the salvage again, then taking what it read.
            chain = [self.start_once("%d, -salvagewallet" % size, addresses, ["-salvagewallet"])]
            for bak in self.backups():
                shutil.move(bak, moved)
            outcome = self.start_once("%d, backups moved away" % size, addresses)
            chain += [outcome, self.start_once("%d, later start" % size, addresses)]
            self.salvage_chain(chain)
            if size == 4096:
                # Nothing can be read from the first page alone: the damaged
                # file keeps its name, start after start.
                assert_equal(outcome, "refused", "4096: a start over a file with nothing readable")
                assert_equal(read_bytes(wallet), original[:size], "4096: the damaged file untouched")
            else:
                assert_true(outcome != "refused", "65536: runs once the user took the salvaged file")
                assert_true(chain[0] != "refused" and chain[0][1] > 0, "65536: the salvage tells the keys lost")


if __name__ == "__main__":
    WalletSalvageTest().main()
