#!/usr/bin/env python3
"""A damaged wallet.dat at start-up: a truncated file and one with flipped
bytes are caught by the file check and salvaged, never loaded as they are
and never a crash. The damaged file stays as wallet.<time>.bak; start-up
either warns that data was salvaged and runs, or stops with "wallet.dat
corrupt, salvage failed" or with the load error of the salvaged records.
After a failed salvage every start refuses, naming the backup, until the
user moves it away; then the rebuilt file loads, after a keys-only salvage
where it holds a key record that does not load. A key record that does not
load stops start-up with a text that names -salvagewallet and, after a
salvage, the backup by its name, as the salvage's warning does; the
keys-only salvage then recovers every other key. A broken database
environment folder is moved aside and opened anew."""

import glob
import os
import time

from test_framework.keys import Key
from test_framework.test_framework import KlqTestFramework
from test_framework.util import (TestFailure, assert_equal, assert_in, assert_not_in, assert_true, mine_blocks,
                                 read_file)

SALVAGED = "Warning: wallet.dat corrupt, data salvaged!"
FAILED = "Error: wallet.dat corrupt, salvage failed"
LOAD_CORRUPT = "Error: Error loading wallet.dat: Wallet corrupted"
SALVAGE_HINT = "Start with -salvagewallet"
# An imported key whose record is broken in place: the file stays sound, the
# record fails its check hash.
BROKEN_KEY = Key(secret=0x5A17E0C0FFEE5A17E0C0FFEE5A17E0C0FFEE5A17E0C0FFEE5A17E0C0FFEE5A17)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def truncate(data):
    return data[:len(data) // 2 + 100]


def flip_page_bytes(data):
    # The item offsets of three leaf pages.
    out = bytearray(data)
    for page in (5, 6, 7):
        out[page * 4096 + 27] ^= 0x5A
    return bytes(out)


def break_key(data):
    secret = BROKEN_KEY.secret.to_bytes(32, "big")
    assert_true(secret in data, "the imported key's record in the file")
    return data.replace(secret, secret[:-1] + bytes([secret[-1] ^ 1]))


def start_and_settle(node, extra_args=(), timeout=60):
    """Starts the node; True once it answers RPC, False when it refused to
    start (exit code 1)."""
    node.start(extra_args, wait_for_rpc=False)
    deadline = time.time() + timeout
    while time.time() < deadline:
        if node.process.poll() is not None:
            node.wait_for_exit(expected=1)
            return False
        try:
            node.wait_for_rpc(timeout=1)
            return True
        except TestFailure:
            pass
    raise TestFailure("node%d neither answered nor exited" % node.index)


class WalletCorruptTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        mine_blocks(node.rpc, 3)
        node.rpc.importprivkey(BROKEN_KEY.wif, "", False)
        node.stop()
        wallet = os.path.join(node.netdir, "wallet.dat")
        original = read_bytes(wallet)
        assert_true(len(original) > 16 * 4096, "a wallet file of many pages (%d bytes)" % len(original))

        self.log("a broken database environment is moved aside once")
        database = os.path.join(node.netdir, "database")
        os.makedirs(database, exist_ok=True)
        write_bytes(os.path.join(database, "log.0000000001"), b"\xff" * 4096)
        node.start()
        log = node.debug_log()
        assert_in("Moved old %s to %s." % (database, database), log)
        assert_equal(node.rpc.getinfo()["walletversion"], 61000)
        node.stop()
        assert_equal(read_bytes(wallet), original, "the wallet file untouched")

        for name, damage in (("truncated", truncate), ("byte-flipped", flip_page_bytes)):
            self.log(name)
            for bak in glob.glob(os.path.join(node.netdir, "wallet.*.bak")):
                os.remove(bak)
            damaged = damage(original)
            write_bytes(wallet, damaged)
            open(node.stderr_path, "w").close()

            running = start_and_settle(node)
            stderr = read_file(node.stderr_path)
            if running:
                assert_in(SALVAGED, stderr)
                node.stop()
            else:
                # Salvage failed, or it succeeded and the salvaged records
                # do not load.
                assert_equal(node.process.returncode, 1, "%s: exit status (a signal would be a crash)" % name)
                assert_true(FAILED in stderr or (SALVAGED in stderr and LOAD_CORRUPT in stderr),
                            "%s: the reason of the stop in %r" % (name, stderr))
            self.log("%s: %s" % (name, "salvaged, running" if running else "stopped: " + stderr.strip()[:40]))
            backups = glob.glob(os.path.join(node.netdir, "wallet.*.bak"))
            assert_equal(len(backups), 1, "%s: the damaged file kept" % name)
            assert_equal(read_bytes(backups[0]), damaged, "%s: kept as it was" % name)
            if not running and FAILED in stderr:
                # The failed salvage stays pending: the next start refuses,
                # naming the backup, until the user moves it away.
                open(node.stderr_path, "w").close()
                assert_true(not start_and_settle(node), "%s: a start after a failed salvage" % name)
                assert_in(os.path.basename(backups[0]), read_file(node.stderr_path))
                kept = os.path.join(node.datadir, "kept-" + name)
                os.makedirs(kept)
                os.rename(backups[0], os.path.join(kept, os.path.basename(backups[0])))

            # The rebuilt file passes the check. Salvage of a damaged page can
            # pair a key with the wrong value: such a key record fails to
            # load, and the keys-only salvage then drops it.
            start = len(node.debug_log())
            open(node.stderr_path, "w").close()
            if not start_and_settle(node):
                assert_equal(node.process.returncode, 1, "%s: exit status of the load" % name)
                assert_in(LOAD_CORRUPT, read_file(node.stderr_path))
                self.log("%s: the rebuilt file holds a broken key record; keys-only salvage" % name)
                assert_true(start_and_settle(node, ["-salvagewallet"]), "%s: keys-only salvage runs" % name)
                node.stop()
                start = len(node.debug_log())
                node.start()
            # The node answers, so the load passed: a load error ends start-up.
            log = node.debug_log()[start:]
            assert_not_in("Salvage(aggressive)", log)
            assert_not_in("Error loading wallet.dat", log)
            # A pool entry that outlived its lost key left the pool at load, so
            # the key pool's queries and a new address work.
            assert_true(node.rpc.getinfo()["keypoolsize"] > 0, "%s: a key pool" % name)
            node.rpc.getnewaddress()
            node.stop()

        # A key record that does not load, in a sound file and in one that
        # is salvaged first: the load error names the salvage's backup, and
        # -salvagewallet, which then recovers every other key.
        for name, damage, salvaged in (("a broken key record", break_key, False),
                                       ("a broken key record, byte-flipped",
                                        lambda data: flip_page_bytes(break_key(data)), True)):
            self.log(name)
            for bak in glob.glob(os.path.join(node.netdir, "wallet.*.bak")):
                os.rename(bak, os.path.join(node.datadir, os.path.basename(bak)))
            write_bytes(wallet, damage(original))
            open(node.stderr_path, "w").close()
            assert_true(not start_and_settle(node), "%s: the load refused" % name)
            stderr = read_file(node.stderr_path)
            assert_in(LOAD_CORRUPT + ".", stderr)
            assert_in(SALVAGE_HINT, stderr)
            backups = glob.glob(os.path.join(node.netdir, "wallet.*.bak"))
            if salvaged:
                assert_equal(len(backups), 1, "%s: the damaged file kept" % name)
                kept = "%s in %s" % (os.path.basename(backups[0]), node.netdir)
                assert_in(SALVAGED + " Original wallet.dat saved as %s;" % kept, stderr)
                assert_in("before this start's salvage is kept as %s." % kept, stderr)
            else:
                assert_equal(backups, [], "%s: no salvage ran" % name)
                assert_not_in("before this start's salvage", stderr)
            assert_true(start_and_settle(node, ["-salvagewallet"]), "%s: the keys-only salvage runs" % name)
            assert_true(not node.rpc.validateaddress(BROKEN_KEY.address)["ismine"], "%s: the broken key" % name)
            node.rpc.getnewaddress()
            node.stop()


if __name__ == "__main__":
    WalletCorruptTest().main()
