#!/usr/bin/env python3
"""klqcoin-qt, once its node takes RPC commands, ends with 0 when it is
asked to stop, also while start-up is still in its last steps: on the
wallet of feature_stop_after_start.py (many unconfirmed transactions, which
start-up hands to the memory pool after the RPC warm-up), a "stop" that is
the first command the server accepts and a SIGTERM sent as soon as the log
says "Done loading" both end the program with exit code 0; so does
-stopafterblockimport with nothing to import, whose request comes while
start-up is in its last steps."""

import os
import shutil

from feature_stop_after_start import first_accepted_stop, stop_at_done_loading, unconfirmed_wallet
from test_framework.gui import GuiTestFramework
from test_framework.util import assert_equal, assert_in

STOPS = 2
# Starts with -stopafterblockimport: its request races start-up's end.
IMPORT_STOPS = 5
# What belongs to one run of a node rather than to its chain and wallet.
RUN_FILES = (".lock", ".cookie", "KLQCOIN.pid", "debug.log", "database", "db.log")


class GuiStopAfterStartTest(GuiTestFramework):
    def run_gui_tests(self):
        maker = self.add_node()
        unconfirmed_wallet(self, maker)
        node = self.add_gui_node()
        shutil.copytree(maker.netdir, node.netdir, ignore=lambda folder, names: [n for n in names if n in RUN_FILES])
        # (the way, how many starts, their arguments)
        ways = [("the first RPC stop", STOPS, []), ("SIGTERM at Done loading", STOPS, []),
                ("-stopafterblockimport", IMPORT_STOPS, ["-stopafterblockimport"])]
        for way, starts, args in ways:
            for attempt in range(starts):
                self.log("%s, start %d" % (way, attempt + 1))
                offset = len(node.debug_log())
                node.start(["-debug=qt"] + args, wait_for_rpc=False)
                if way.startswith("SIGTERM"):
                    stop_at_done_loading(node, offset, 300)
                elif way.startswith("the first"):
                    first_accepted_stop(node, 300)
                assert_equal(node.wait_for_exit(self.STOP_TIMEOUT, expected=None), 0, "%s: exit code" % way)
                assert_in("Shutdown: done", node.debug_log()[offset:])

if __name__ == "__main__":
    GuiStopAfterStartTest().main()
