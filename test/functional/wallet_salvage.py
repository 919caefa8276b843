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
whose key was lost is never handed out: the whole pool of the salvaged file
is handed out as new and change addresses, each with its private key."""

import glob
import os
import re
import shutil

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in, assert_true, read_file
from wallet_corrupt import read_bytes, start_and_settle, write_bytes

ADDRESSES = 21
FAILED = "wallet.dat corrupt, salvage failed"
ALL_KEYS_READ = "All keys read correctly"
KEYS_LOST = re.compile(r"(\d+) keys could not be read")
ORPHAN = "names a key the wallet does not hold; it leaves the pool"


class WalletSalvageTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def backups(self):
        return sorted(glob.glob(os.path.join(self.nodes[0].netdir, "wallet.*.bak")))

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
        log = node.debug_log()[self.log_start:]
        assert_in(ORPHAN, log, "the salvaged file holds pool entries whose keys were lost")
        self.log("handed out %d keys of a pool of %d, past %d entries that left it" % (len(handed), size, log.count(ORPHAN)))

    def salvage_chain(self, starts):
        """The lost-key numbers told by a salvage's start and the later ones:
        one number."""
        told = [outcome[1] for outcome in starts if outcome != "refused"]
        if told:
            assert_equal(told, [told[0]] * len(told), "the lost keys told at the salvage and at later starts")

    def run_test(self):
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
