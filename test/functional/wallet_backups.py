#!/usr/bin/env python3
"""The start-time wallet backups: good backups survive damaged files and
salvages, and the rotation keeps the newest.

Ten good backups in "backups" (nine older ones and the copy a good start has
just made), then wallet.dat cut at 65,536 bytes and three starts, each
refused, the first in the same minute as the good start's backup. The first
one's salvage sets the ten apart, in a folder of its own under "backups"
that its warning names: every good backup is there, byte for byte, and
nothing else joins them. Then the good file back: its start adds a backup
under a name of its own, in the minute pattern, and the ten stay apart.

Three good backups of a labelled wallet (-createwalletbackups=3), then
-salvagewallet and four later starts: the three are set apart byte for
byte, and the backups of the salvaged wallet rotate among themselves, the
last start's one among them.

Twelve quick restarts with -createwalletbackups=1: after each, the one
backup left is the one that start just made, holding the file it found."""

import hashlib
import os
import re
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_true, mine_blocks, read_file
from wallet_corrupt import read_bytes, start_and_settle, write_bytes

CUT = 65536
BACKUP_NAME = re.compile(r"^wallet\.dat\.\d{4}-\d\d-\d\d-\d\d-\d\d(-\d+)?$")
BACKED_UP = re.compile(r"Wallet backed up to (\S+)")
SET_APART = re.compile(r"The backups of wallet\.dat made before this salvage are kept in (\S+), where later starts "
                       r"never replace or remove them\.")


def digest(data):
    return hashlib.sha256(data).hexdigest()


class WalletBackupsTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def folder(self):
        return os.path.join(self.nodes[0].netdir, "backups")

    def rotation(self):
        """The backups in the rotation: every plain file of the backups
        directory but the hidden ones, by name, with the digest of its
        bytes."""
        folder = self.folder()
        return {name: digest(read_bytes(os.path.join(folder, name))) for name in os.listdir(folder)
                if not name.startswith(".") and os.path.isfile(os.path.join(folder, name))}

    def set_apart(self):
        """Each folder under "backups", by name, with its files' digests."""
        folder = self.folder()
        return {name: {f: digest(read_bytes(os.path.join(folder, name, f))) for f in os.listdir(os.path.join(folder, name))}
                for name in os.listdir(folder) if os.path.isdir(os.path.join(folder, name))}

    def start_logged(self, extra_args=()):
        """Starts and stops the node; the backup its start logged, by name."""
        node = self.nodes[0]
        start = len(node.debug_log())
        open(node.stderr_path, "w").close()
        node.start(extra_args)
        node.stop()
        found = BACKED_UP.findall(node.debug_log()[start:])
        assert_equal(len(found), 1, "one backup logged")
        return os.path.basename(found[0])

    def refused_starts(self, good):
        node = self.nodes[0]
        wallet = os.path.join(node.netdir, "wallet.dat")
        self.log("nine older good backups, and the one a good start makes")
        for day in range(1, 10):
            path = os.path.join(self.folder(), "wallet.dat.2026-01-%02d-12-00" % day)
            write_bytes(path, good)
            stamp = time.time() - (20 - day) * 86400
            os.utime(path, (stamp, stamp))
        # Far enough from the next minute that the first refused start
        # comes in the good start's minute.
        while time.gmtime().tm_sec > 30:
            time.sleep(1)
        node.start()
        node.stop()
        saved = self.rotation()
        assert_equal(len(saved), 10, "ten good backups")
        newest = [name for name in saved if not name.startswith("wallet.dat.2026-01-")]
        assert_equal(len(newest), 1, "the good start's backup")
        assert_true(BACKUP_NAME.match(newest[0]), "named in the minute pattern: %s" % newest[0])
        assert_equal(saved[newest[0]], digest(good), "the good start's backup holds the file it found")

        self.log("three refused starts of the cut wallet")
        write_bytes(wallet, good[:CUT])
        for attempt in range(3):
            open(node.stderr_path, "w").close()
            assert_true(not start_and_settle(node), "start %d refused" % attempt)
            assert_equal(node.process.returncode, 1, "start %d: exit status" % attempt)
            if attempt == 0:
                minute = time.strftime("%Y-%m-%d-%H-%M", time.gmtime())
                self.log("first refused start %s the good backup's minute" %
                         ("in" if newest[0].endswith(minute) else "after"))
                told = SET_APART.findall(read_file(node.stderr_path))
                assert_equal(len(told), 1, "the salvage's warning names where the backups are")
                apart = os.path.basename(told[0])
            assert_equal(self.rotation(), {}, "start %d: nothing in the rotation" % attempt)
            assert_equal(self.set_apart(), {apart: saved}, "start %d: every good backup set apart as it was" % attempt)
            assert_true("Old backup deleted" not in node.debug_log(), "start %d: no backup removed" % attempt)

        self.log("the good file back: a backup of its own, the ten still apart")
        for name in os.listdir(node.netdir):
            if name.startswith("wallet.") and name.endswith(".bak"):
                os.remove(os.path.join(node.netdir, name))
        write_bytes(wallet, good)
        assert_true(start_and_settle(node), "the good file starts")
        node.stop()
        after = self.rotation()
        assert_equal(len(after), 1, "one backup in the rotation")
        added = list(after)[0]
        assert_true(BACKUP_NAME.match(added), "named in the minute pattern: %s" % added)
        assert_equal(after[added], digest(good), "the new backup holds the good file")
        assert_equal(self.set_apart(), {apart: saved}, "the ten as they were")

    def salvage_then_starts(self):
        node = self.nodes[0]
        self.log("three good backups of a labelled wallet, -salvagewallet, four later starts")
        node.start(["-createwalletbackups=3"])
        for address in node.rpc.getaddressesbyaccount("")[:10]:
            node.rpc.setaccount(address, "lbl")
        node.stop()
        for _ in range(3):
            self.start_logged(["-createwalletbackups=3"])
        good = self.rotation()
        assert_equal(len(good), 3, "three good backups")
        before = self.set_apart()
        open(node.stderr_path, "w").close()
        node.start(["-salvagewallet", "-createwalletbackups=3"])
        told = SET_APART.findall(read_file(node.stderr_path))
        node.stop()
        assert_equal(len(told), 1, "the salvage's warning names where the backups are")
        apart = os.path.basename(told[0])
        kept = [self.start_logged(["-createwalletbackups=3"]) for _ in range(4)]
        folders = self.set_apart()
        assert_equal(folders.pop(apart), good, "the three good backups, byte for byte")
        assert_equal(folders, before, "the backups set apart earlier")
        rotation = self.rotation()
        assert_equal(sorted(rotation), sorted(kept[1:]), "the three newest backups of the salvaged wallet")
        assert_true(not set(rotation.values()) & set(good.values()), "backups of the salvaged wallet")

    def quick_restarts(self):
        node = self.nodes[0]
        self.log("twelve quick restarts with -createwalletbackups=1")
        wallet = os.path.join(node.netdir, "wallet.dat")
        for restart in range(12):
            found = digest(read_bytes(wallet))
            made = self.start_logged(["-createwalletbackups=1"])
            assert_equal(self.rotation(), {made: found}, "restart %d: the backup just made, alone" % restart)

    def run_test(self):
        node = self.nodes[0]
        mine_blocks(node.rpc, 3)
        for _ in range(20):
            node.rpc.getnewaddress()
        node.stop()
        good = read_bytes(os.path.join(node.netdir, "wallet.dat"))
        assert_true(len(good) > CUT, "a wallet file longer than the cut (%d bytes)" % len(good))
        assert_equal(self.rotation(), {}, "the first start had no wallet to copy")
        self.refused_starts(good)
        self.salvage_then_starts()
        self.quick_restarts()
        assert_in("Old backup deleted", read_file(node.debug_log_path), "the rotation logged")


if __name__ == "__main__":
    WalletBackupsTest().main()
