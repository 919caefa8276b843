#!/usr/bin/env python3
"""A payment URI handed from a second klqcoin-qt to the one running on the
same data directory, under a private X server: a start without a URI before
it is refused by the data-directory lock and leaves the running instance's
hand-over socket alone; the start with the URI exits with 0 at once without
mapping any window, and the first shows its send page filled with the URI's
address and amount; Send and Yes pay it, as the node's RPC then reports.
Screenshots go to BUILD_DIR/qt-screenshots/ (handover_*.png): the lock error
of the start without a URI, the filled send page, the question and the
history."""

import os
import subprocess
import time
from decimal import Decimal

from test_framework.gui import GuiTestFramework, MapWatcher
from test_framework.keys import Key
from test_framework.util import TestFailure, assert_equal, mine_blocks, wait_until

SEND_PAGE_KEY = "alt+2"
AMOUNT = Decimal("1")
LABEL = "handed over"


class GuiSendHandoverTest(GuiTestFramework):
    def run_gui_tests(self):
        node = self.add_gui_node()
        main_window = self.start_gui(node, ["-server"])
        rpc = node.rpc
        mine_blocks(rpc, 20, not_before=int(time.time()) - 20 * 120)
        balance = rpc.getbalance()
        assert_equal(balance > AMOUNT, True)
        # The page shown before the hand-over is the overview.
        self.display.keys(main_window, "alt+1")

        self.refused_without_uri(node)

        self.log("a klqcoin-qt with a payment URI hands it over and exits with 0, showing no window")
        address = Key().address
        uri = "klqcoin:%s?amount=%s&label=%s" % (address, AMOUNT, LABEL.replace(" ", "%20"))
        watcher = MapWatcher(self.display)
        started = time.time()
        try:
            code, _, stderr = node.run(["-regtest", uri], timeout=30)
        except subprocess.TimeoutExpired:
            raise TestFailure("the start with a URI did not hand it over: it ran on for 30 s")
        elapsed = time.time() - started
        mapped = watcher.stop()
        assert_equal(code, 0, "the second instance's exit code (%s)" % stderr.strip())
        assert_equal(elapsed < 10, True, "the second instance exits at once (%.1fs)" % elapsed)
        # Every window mapped meanwhile belongs to the first instance.
        strangers = [w for w in mapped if w not in self.display.windows(node.pid(), visible=False)]
        assert_equal(strangers, [], "windows of the second instance")

        self.log("the first instance shows the send page with the URI's address and amount")
        self.screenshot("handover_send_page", main_window, settle=2.0)

        self.log("Send and Yes pay the address")
        self.send_and_confirm(node, main_window, "handover_confirm")

        def payment():
            sends = [e for e in rpc.listtransactions("*", 50) if e["category"] == "send" and e["address"] == address]
            return sends[0] if sends else None
        sent = wait_until(payment, 30, what="the payment in the wallet")
        assert_equal(sent["amount"], -AMOUNT)
        # The URI's label went into the address book with the payment.
        assert_equal(rpc.getaccount(address), LABEL)
        assert_equal(sent["txid"] in rpc.getrawmempool(), True)
        # The page is empty again; the history lists the payment.
        self.display.keys(main_window, "alt+4")
        self.screenshot("handover_transactions", main_window, settle=1.5)

    def refused_without_uri(self, node):
        """A second klqcoin-qt without a URI, as the same user on the same data
        directory, stops at the data-directory lock with exit code 1."""
        self.log("a second klqcoin-qt without a URI is refused by the data-directory lock")
        second = self.add_gui_node(home_name=os.path.basename(node.home))
        second.datadir = node.datadir
        second.stderr_path = node.stderr_path + ".second"
        second.stdout_path = node.stdout_path + ".second"
        second.start(["-debug=qt"], wait_for_rpc=False)
        box = wait_until(lambda: [w for w in self.display.windows(second.pid()) if "Error" in
                                  self.display.window_name(w)], timeout=60, what="the lock error box")[0]
        self.screenshot("handover_lock_error", box)
        self.display.press(box)
        second.wait_for_exit(60, expected=1)
        assert_equal(node.is_running(), True)


if __name__ == "__main__":
    GuiSendHandoverTest().main()
