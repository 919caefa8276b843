#!/usr/bin/env python3
"""A salvage that cannot write its copy of wallet.dat says why and leaves the
file as it was; a copy that a killed salvage left is removed by the next
start, whatever that start does.

A wallet that handed out 60 addresses has one byte of the entry count of a
page of pool entries raised by one: its salvage reads a copy of the file,
with that page zeroed, as "wallet.dat.salvaging" in the data directory.

- The copy's path taken by a directory, or linked to /dev/full (a full
  device; both fail for root too): the start ends with 1, and its error
  names the copy's path and the system's error ("Is a directory", "No space
  left on device"), as its log does, says that the damaged file is
  untouched and advises no new wallet. wallet.dat is byte for byte as it
  was, with no backup, marker or copy beside it (the directory stays). With
  the way free, the next start salvages the file and every address is the
  wallet's.
- A node killed (SIGKILL) once its whole copy exists, then the healthy
  file put back: the next start removes the copy and logs it, whether it
  loads the wallet, runs with -disablewallet or stops for another reason (a
  spork key that is no key). A start that cannot lock the data directory, since
  another node runs on it, leaves the copy."""

import glob
import os
import shutil
import signal
import time

from test_framework.bdbfile import item_past_count, live_records, page_of
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in, assert_true, free_port, read_file
from wallet_corrupt import read_bytes, start_and_settle, write_bytes
from wallet_salvage_records import kind, raised_count

ADDRESSES = 60
FAILED = "Error: wallet.dat corrupt, salvage failed: "
SALVAGED = "Warning: wallet.dat corrupt, data salvaged!"
NEW_WALLET = "new wallet"
KILL_ATTEMPTS = 20


class WalletSalvageCopyTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def paths(self):
        netdir = self.nodes[0].netdir
        return os.path.join(netdir, "wallet.dat"), os.path.join(netdir, "wallet.dat.salvaging")

    def left_beside(self):
        """The backups, markers and copies beside wallet.dat."""
        netdir = self.nodes[0].netdir
        return sorted(os.path.basename(p) for p in glob.glob(os.path.join(netdir, "wallet.*.bak")) +
                      glob.glob(os.path.join(netdir, "wallet.dat.*")))

    def raised(self, good):
        """The file with the entry count of a page of pool entries raised:
        the first page whose stale slot past its count points at an item."""
        kinds = {}
        for key, at, _ in live_records(good):
            if at is not None:
                kinds.setdefault(page_of(good, at), set()).add(kind(key))
        page = next((p for p in sorted(kinds) if "pool" in kinds[p] and item_past_count(good, p) is not None), None)
        assert_true(page is not None, "a page of pool entries with a stale slot past its count")
        return raised_count(good, page)[0]

    def start_refused(self, what, extra_args=()):
        """A start that ends with 1; its standard error."""
        node = self.nodes[0]
        open(node.stderr_path, "w").close()
        assert_true(not start_and_settle(node, extra_args), "%s: the start ran" % what)
        return read_file(node.stderr_path)

    def copy_not_written(self, damaged, addresses):
        wallet, copy = self.paths()
        for what, block, error in (("a directory in the way", os.mkdir, "Is a directory"),
                                   ("a full device", lambda path: os.symlink("/dev/full", path),
                                    "No space left on device")):
            write_bytes(wallet, damaged)
            block(copy)
            stderr = self.start_refused(what)
            self.log("%s: %s" % (what, stderr.strip()))
            assert_in(FAILED + "%s could not be written (%s). The damaged file keeps its name and is untouched"
                      % (copy, error), stderr, what)
            assert_not_in(NEW_WALLET, stderr, what)
            log = self.nodes[0].debug_log()[self.nodes[0].start_log_offset:]
            assert_in("Cannot write %s: %s." % (copy, error), log, "%s: the log" % what)
            assert_equal(read_bytes(wallet), damaged, "%s: wallet.dat" % what)
            # The directory stays where it was; the link goes with the
            # salvage's copy.
            assert_equal(self.left_beside(), ["wallet.dat.salvaging"] if os.path.isdir(copy) else [], what)
            if os.path.isdir(copy):
                os.rmdir(copy)
            self.salvaged(what, addresses)

    def salvaged(self, what, addresses):
        """The start with the way free salvages the file: every address is
        the wallet's. Its backup is moved away afterwards."""
        node = self.nodes[0]
        open(node.stderr_path, "w").close()
        node.start()
        assert_in(SALVAGED, read_file(node.stderr_path), what)
        mine = sum(1 for a in addresses if node.rpc.validateaddress(a)["ismine"])
        self.log("%s, way free: %d of %d addresses the wallet's" % (what, mine, len(addresses)))
        assert_equal(mine, len(addresses), "%s: the wallet's addresses after the salvage" % what)
        node.stop()
        for path in glob.glob(os.path.join(node.netdir, "wallet.*.bak")):
            os.rename(path, os.path.join(self.tmpdir, os.path.basename(path)))

    def leave_copy(self, damaged):
        """Kills the node on the damaged file once its salvage's copy is
        whole; tries again when the kill came too late."""
        node = self.nodes[0]
        wallet, copy = self.paths()

        def copy_size():
            try:
                return os.stat(copy).st_size
            except FileNotFoundError:
                return -1

        for attempt in range(1, KILL_ATTEMPTS + 1):
            write_bytes(wallet, damaged)
            node.start(wait_for_rpc=False)
            deadline = time.time() + 60
            while copy_size() < len(damaged) and node.is_running() and time.time() < deadline:
                pass
            if node.is_running():
                node.signal(signal.SIGKILL)
            node.wait_for_exit(expected=(1, -signal.SIGKILL))
            if copy_size() == len(damaged):
                self.log("a copy left by the kill of attempt %d" % attempt)
                return read_bytes(copy)
            # Too late: what the salvage went on to do is undone.
            for path in glob.glob(os.path.join(node.netdir, "wallet.*.bak")) + glob.glob(wallet + ".salvage*"):
                os.remove(path)
            shutil.rmtree(os.path.join(node.netdir, "database"), ignore_errors=True)
        raise AssertionError("no kill in %d attempts came while the copy existed" % KILL_ATTEMPTS)

    def copy_left_by_a_kill(self, good, damaged):
        node = self.nodes[0]
        wallet, copy = self.paths()
        for what, args, code, said in (("a start that loads the wallet", (), 0, None),
                                       ("a start with -disablewallet", ("-disablewallet",), 0, None),
                                       ("a start that stops for its spork key", ("-sporkkey=nokey",), 1,
                                        "Unable to sign spork message, wrong key?")):
            left = self.leave_copy(damaged)
            assert_equal(len(left), len(damaged), "%s: the copy the kill left" % what)
            write_bytes(wallet, good)
            open(node.stderr_path, "w").close()
            assert_equal(start_and_settle(node, args), code == 0, what)
            if code == 0:
                node.stop()
            else:
                assert_in(said, read_file(node.stderr_path), what)
            assert_true(not os.path.exists(copy), "%s: the copy is still there" % what)
            assert_in("Removed %s, left by a salvage that did not end" % copy,
                      node.debug_log()[node.start_log_offset:], what)
            assert_equal(read_bytes(wallet), good, "%s: wallet.dat" % what)

        # Another node on the data directory: the start that cannot take its
        # lock leaves the copy alone.
        node.start()
        write_bytes(copy, damaged)
        code, _, stderr = node.run(["-port=%d" % free_port(), "-rpcport=%d" % free_port()])
        assert_equal(code, 1, "the second node on the data directory")
        assert_in("Cannot obtain a lock on data directory", stderr)
        assert_equal(read_bytes(copy), damaged, "the copy beside a running node")
        node.stop()

    def run_test(self):
        node = self.nodes[0]
        addresses = [node.rpc.getnewaddress() for _ in range(ADDRESSES)]
        node.stop()
        wallet, _ = self.paths()
        good = read_bytes(wallet)
        damaged = self.raised(good)
        self.copy_not_written(damaged, addresses)
        self.copy_left_by_a_kill(good, damaged)


if __name__ == "__main__":
    WalletSalvageCopyTest().main()
