#!/usr/bin/env python3
"""klqcoin-qt that meets a fatal error shows its box and then ends with 1,
whenever the error comes: a damaged stored block reached by invalidateblock
past a short -checkblocks, at once after the program's RPC first answers
(while the main window and its models are being built, with cs_main held
by the thread that raised the error) and once the main window is up. The box stays, with the node shut down, until the user closes it.

One error raises one box, however many threads meet it: too little disk
space (a preloaded library makes the file system of the node's data
directory report none free) at start-up, and at a start with -loadblock,
where start-up, the block import and the shutdown's flush all meet it. A
termination signal (SIGTERM, SIGINT, and once the node is down SIGHUP too)
ends the program at once while the box waits, with exit code 1."""

import http.client
import os
import shutil
import signal
import subprocess
import time

from feature_exit_reason import chain_to_damage, damage_stored_block
from test_framework.authproxy import JSONRPCException
from test_framework.gui import GuiTestFramework
from test_framework.util import TestFailure, assert_equal, assert_in, assert_true, wait_until

ERROR_BOX = "^KLQCOIN - Error$"
# Blocks of the maker's wallet: the history that the main window's models
# read.
BLOCKS = 40
# What belongs to one run of a node rather than to its chain and wallet.
RUN_FILES = (".lock", ".cookie", "KLQCOIN.pid", "debug.log", "database", "db.log")
# How long a program told to end by a signal may take to do so.
SIGNAL_END_TIMEOUT = 30

# Preloaded, it makes every file system query for a path under
# $KLQ_LOW_DISK answer that no space is free.
LOW_DISK_SOURCE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>

static int klq_low(const char* path)
{
    const char* under = getenv("KLQ_LOW_DISK");
    return under && path && strncmp(path, under, strlen(under)) == 0;
}

int statvfs64(const char* path, struct statvfs64* buf)
{
    int (*real)(const char*, struct statvfs64*) = (int (*)(const char*, struct statvfs64*))dlsym(RTLD_NEXT, "statvfs64");
    int result = real(path, buf);
    if (result == 0 && klq_low(path)) buf->f_bavail = 0;
    return result;
}

int statvfs(const char* path, struct statvfs* buf)
{
    int (*real)(const char*, struct statvfs*) = (int (*)(const char*, struct statvfs*))dlsym(RTLD_NEXT, "statvfs");
    int result = real(path, buf);
    if (result == 0 && klq_low(path)) buf->f_bavail = 0;
    return result;
}
"""


def build_low_disk(directory):
    source = os.path.join(directory, "low_disk.c")
    library = os.path.join(directory, "low_disk.so")
    with open(source, "w") as f:
        f.write(LOW_DISK_SOURCE)
    result = subprocess.run(["cc", "-shared", "-fPIC", "-o", library, source, "-ldl"], capture_output=True,
                            text=True, timeout=120)
    if result.returncode != 0:
        raise TestFailure("the low-disk library did not compile: %s" % result.stderr)
    return library


class GuiFatalErrorTest(GuiTestFramework):
    def run_gui_tests(self):
        maker = self.add_node()
        _, damaged, raw_damaged = chain_to_damage(maker, BLOCKS)
        chain_file = os.path.join(self.tmpdir, "chain.dat")
        shutil.copyfile(os.path.join(maker.netdir, "blocks", "blk00000.dat"), chain_file)
        damage_stored_block(maker, raw_damaged)

        node = self.add_gui_node()
        for when in ("at once after its RPC answers", "with the main window up"):
            self.log("the fatal error %s" % when)
            # Each run from the same damaged chain and wallet.
            shutil.rmtree(node.netdir, ignore_errors=True)
            shutil.copytree(maker.netdir, node.netdir,
                            ignore=lambda folder, names: [n for n in names if n in RUN_FILES])
            offset = len(node.debug_log())
            if when.startswith("at once"):
                node.start(["-debug=qt", "-checkblocks=1"], wait_for_rpc=False)
                node.wait_for_rpc(120)
            else:
                self.start_gui(node, ["-checkblocks=1"])
            try:
                node.rpc.invalidateblock(damaged)
            except (JSONRPCException, OSError, http.client.HTTPException):
                pass  # reported as an error, or the node stopped before it answered
            box = node.wait_for_window(ERROR_BOX, timeout=120)
            self.screenshot("fatal_error_" + when.split()[0], box)
            # The whole screen too: the box lies on it, whatever else is up.
            self.screenshot("fatal_error_%s_screen" % when.split()[0])
            # The node shuts down behind the box, and the program waits for
            # the user to close it.
            wait_until(lambda: "Shutdown: done" in node.debug_log()[offset:], 120, what="the node's shutdown")
            assert_true(node.is_running(), "the program ended before its box was closed")
            assert_in(box, node.display.windows(node.pid(), ERROR_BOX))
            node.display.press(box, "Return")
            assert_equal(node.wait_for_exit(self.STOP_TIMEOUT, expected=None), 1, "exit code, %s" % when)
            assert_in("*** Failed to read block", node.debug_log()[offset:])

        self.low_disk_tests(chain_file)

    def low_disk_tests(self, chain_file):
        library = build_low_disk(self.tmpdir)
        node = self.add_gui_node()
        low_disk = {"LD_PRELOAD": library, "KLQ_LOW_DISK": node.netdir,
                    # A sanitizer's runtime otherwise insists on coming first.
                    "ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", "")}
        # (what, its screenshot, its arguments, the signal that ends it). The
        # log says the disk is low at least twice: at start-up's check and at
        # the shutdown's flush; a -loadblock import meets it a third time
        # when it gets to its first write before the shutdown stops it.
        cases = [("a fresh data directory", "fresh", [], signal.SIGTERM),
                 ("-loadblock", "loadblock", ["-loadblock=" + chain_file], signal.SIGINT),
                 ("a data directory with its chain", "chain", [], signal.SIGHUP)]
        low_lines = 2
        for what, name, args, signum in cases:
            self.log("low disk, %s, ended by %s" % (what, signum.name))
            offset = len(node.debug_log())
            node.extra_env = low_disk
            try:
                node.start(["-debug=qt"] + args, wait_for_rpc=False)
                box = node.wait_for_window(ERROR_BOX, timeout=120)
                wait_until(lambda: "Shutdown: done" in node.debug_log()[offset:], 120, what="the node's shutdown")
            finally:
                node.extra_env = {}
            log = node.debug_log()[offset:]
            assert_true(log.count("*** Disk space is low!") >= low_lines,
                        "the log says the disk is low %d times, not %d or more:\n%s" %
                        (log.count("*** Disk space is low!"), low_lines, log[-3000:]))
            # Every box is on its way once the shutdown is over: for a while
            # after, one box and one only is up.
            deadline = time.time() + 3
            while time.time() < deadline:
                assert_equal(node.display.windows(node.pid(), ERROR_BOX), [box],
                             "the error boxes of one error, %s" % what)
                time.sleep(0.2)
            self.screenshot("fatal_error_low_disk_" + name)
            assert_true(node.is_running(), "the program ended before its box was closed")
            node.process.send_signal(signum)
            assert_equal(node.wait_for_exit(SIGNAL_END_TIMEOUT, expected=None), 1, "exit code after %s" % signum.name)
            if name == "fresh":
                # The chain's first block for the starts that follow, which
                # otherwise end at its write; the import then meets the low
                # disk too.
                self.start_gui(node)
                assert_equal(node.stop(self.STOP_TIMEOUT), 0)


if __name__ == "__main__":
    GuiFatalErrorTest().main()
