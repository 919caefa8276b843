#!/usr/bin/env python3
"""The start-time wallet backups survive starts that refuse a damaged wallet.

Ten good backups in "backups" (nine older ones and the copy a good start has
just made), then wallet.dat cut at 65,536 bytes and three starts, each
refused, the first in the same minute as the good start's backup: every good
backup is still there, byte for byte, and no other file has joined them.
Then the good file back in place: its start adds a backup under a name of
its own, in the minute pattern, and the rotation removes only the oldest."""

import glob
import hashlib
import os
import re
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, mine_blocks, read_file
from wallet_corrupt import read_bytes, start_and_settle, write_bytes

CUT = 65536
def digest(data):
    return hashlib.sha256(data).hexdigest()


BACKUP_NAME = re.compile(r"^wallet\.dat\.\d{4}-\d\d-\d\d-\d\d-\d\d(-\d+)?$")


class WalletBackupsTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def backups(self):
        """Every file in the backups directory, by name, with the digest of
        its bytes."""
        folder = os.path.join(self.nodes[0].netdir, "backups")
        return {name: digest(read_bytes(os.path.join(folder, name))) for name in os.listdir(folder)}

    def run_test(self):
        node = self.nodes[0]
        mine_blocks(node.rpc, 3)
        for _ in range(20):
            node.rpc.getnewaddress()
        node.stop()
        wallet = os.path.join(node.netdir, "wallet.dat")
        good = read_bytes(wallet)
        assert_true(len(good) > CUT, "a wallet file longer than the cut (%d bytes)" % len(good))
        assert_equal(self.backups(), {}, "the first start had no wallet to copy")

        self.log("nine older good backups, and the one a good start makes")
        folder = os.path.join(node.netdir, "backups")
        for day in range(1, 10):
            path = os.path.join(folder, "wallet.dat.2026-01-%02d-12-00" % day)
            write_bytes(path, good)
            stamp = time.time() - (20 - day) * 86400
            os.utime(path, (stamp, stamp))
        # Far enough from the next minute that the first refused start
        # comes in the good start's minute.
        while time.gmtime().tm_sec > 30:
            time.sleep(1)
        node.start()
        node.stop()
        saved = self.backups()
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
            assert_equal(self.backups(), saved, "start %d: every good backup as it was, and nothing more" % attempt)
            assert_true("Old backup deleted" not in node.debug_log(), "start %d: no backup removed" % attempt)

        self.log("the good file back: a backup of its own, the oldest one rotated out")
        for leftover in glob.glob(os.path.join(node.netdir, "wallet.*.bak")):
            os.remove(leftover)
        write_bytes(wallet, good)
        assert_true(start_and_settle(node), "the good file starts")
        node.stop()
        after = self.backups()
        assert_equal(len(after), 10, "ten backups kept")
        added = sorted(set(after) - set(saved))
        assert_equal(len(added), 1, "one backup added")
        assert_true(BACKUP_NAME.match(added[0]), "named in the minute pattern: %s" % added[0])
        assert_equal(after[added[0]], digest(good), "the new backup holds the good file")
        assert_equal(sorted(set(saved) - set(after)), ["wallet.dat.2026-01-01-12-00"], "only the oldest removed")
        for name in after:
            if name != added[0]:
                assert_equal(after[name], saved[name], "%s as it was" % name)
        assert_true("Old backup deleted" in read_file(node.debug_log_path), "the rotation logged")


if __name__ == "__main__":
    WalletBackupsTest().main()
