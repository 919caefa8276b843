#!/usr/bin/env python3
"""klqcoin-qt that meets a fatal error shows its box and then ends with 1,
whenever the error comes: a damaged stored block reached by invalidateblock
past a short -checkblocks, at once after the program's RPC first answers
(while the main window and its models are being built, with cs_main held
by the thread that raised the error) and once the main window is up. The box stays, with the node shut down, until the user closes it."""

import http.client
import os
import shutil

from feature_exit_reason import chain_to_damage, damage_stored_block
from test_framework.authproxy import JSONRPCException
from test_framework.gui import GuiTestFramework
from test_framework.util import assert_equal, assert_in, assert_true, wait_until

ERROR_BOX = "^KLQCOIN - Error$"
# Blocks of the maker's wallet: the history that the main window's models
# read.
BLOCKS = 40
# What belongs to one run of a node rather than to its chain and wallet.
RUN_FILES = (".lock", ".cookie", "KLQCOIN.pid", "debug.log", "database", "db.log")


class GuiFatalErrorTest(GuiTestFramework):
    def run_gui_tests(self):
        maker = self.add_node()
        _, damaged, raw_damaged = chain_to_damage(maker, BLOCKS)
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


if __name__ == "__main__":
    GuiFatalErrorTest().main()
