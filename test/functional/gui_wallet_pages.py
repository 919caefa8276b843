#!/usr/bin/env python3
"""klqcoin-qt's wallet pages under its own X server, on a regtest wallet
that mined blocks, received a payment from a klqcoind node and paid that
node back: the overview, the transaction history and the receive page,
each reached with its tool bar shortcut, in screenshots under
BUILD_DIR/qt-screenshots/ (wallet_*.png)."""

import time
from decimal import Decimal

from test_framework.gui import GuiTestFramework
from test_framework.util import NodeClocks, assert_equal, assert_true, wait_until

MATURITY = 15
RECEIVED = Decimal("25")
SENT = Decimal("7.5")
# Alt+1 overview, Alt+3 receive, Alt+4 transactions (the main window's page actions).
PAGES = (("overview", "alt+1"), ("transactions", "alt+4"), ("receive", "alt+3"))


class GuiWalletPagesTest(GuiTestFramework):
    def synced(self):
        tip = self.b.getbestblockhash()
        wait_until(lambda: self.a.getbestblockhash() == tip, what="the GUI node to reach the tip")

    def run_gui_tests(self):
        gui = self.add_gui_node()
        main_window = self.start_gui(gui)
        daemon = self.add_node()
        daemon.start()
        self.a, self.b = gui.rpc, daemon.rpc
        self.connect_nodes(daemon, gui)

        self.log("the GUI wallet mines, receives and sends")
        # The clock starts far enough back for the last block to be recent.
        clocks = NodeClocks([gui, daemon], int(time.time()) - 3600)
        clocks.mine(daemon, MATURITY + 1)
        self.synced()
        clocks.mine(gui, 2)
        clocks.mine(daemon, 1)
        self.synced()
        received = self.b.sendtoaddress(self.a.getnewaddress("from the daemon"), float(RECEIVED))
        wait_until(lambda: received in self.a.getrawmempool(), what="the payment to reach the GUI node")
        clocks.mine(daemon, 1)
        self.synced()
        sent = self.a.sendtoaddress(self.b.getnewaddress(), float(SENT))
        wait_until(lambda: sent in self.b.getrawmempool(), what="the payment to reach the daemon")
        clocks.mine(daemon, 1)
        self.synced()
        categories = sorted({e["category"] for e in self.a.listtransactions("*", 100)})
        assert_true({"receive", "send"} <= set(categories), "receive and send entries: %s" % categories)
        assert_true(any(e["category"] in ("generate", "immature") for e in self.a.listtransactions("*", 100)),
                    "mined entries: %s" % categories)
        fee = self.a.gettransaction(sent)["fee"]
        self.log("GUI wallet balance %s (received %s, sent %s, fee %s)" % (self.a.getbalance(), RECEIVED, SENT, fee))
        assert_equal(self.a.gettransaction(received)["confirmations"], 2)

        for name, key in PAGES:
            self.log("the %s page" % name)
            self.display.keys(main_window, key)
            self.screenshot("wallet_%s" % name, main_window, settle=1.5)


if __name__ == "__main__":
    GuiWalletPagesTest().main()
