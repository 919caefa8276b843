#!/usr/bin/env python3
"""A tour of klqcoin-qt as a new user makes it, on one regtest wallet with
some history and one peer, under its own X server with no window manager,
first at 1280x1024 and then at 1366x768 (the same wallet and settings, so
the second start also restores the geometry stored on the taller screen).
Each page and the main dialogs are opened from the keyboard or the mouse and
screenshotted; every window of the program that is mapped meanwhile must lie
inside the screen, the main window must be no taller than 700 pixels, and
coin control, the transaction details and the block explorer must open
centred on the main window. Screenshots go to BUILD_DIR/qt-screenshots/
(tour_WIDTHxHEIGHT_*.png)."""

import os
import time
from decimal import Decimal

from test_framework.gui import GuiTestFramework
from test_framework.util import TestFailure, assert_true, mine_blocks, wait_until

SCREENS = ((1280, 1024), (1366, 768))
TOOLS_WINDOW = "^Tools window$"
EXPLORER_WINDOW = "^Blockchain Explorer$"
OPTIONS_WINDOW = "^Options$"
COIN_CONTROL = "^Coin Selection$"
DETAILS_WINDOW = "^Transaction details$"
ENCRYPT_DIALOG = "^Encrypt wallet$"
SENDING_ADDRESSES = "^Sending addresses$"
NEW_SENDING_ADDRESS = "^New sending address$"
OPTIONS_TABS = ("main", "wallet", "network", "window", "display")
# The send page's "Open Coin Control..." button and the history's first
# row, from the main window's top left corner (both sit at the left edge).
COIN_CONTROL_BUTTON = (240, 121)
HISTORY_FIRST_ROW = (300, 210)
# The second label is longer than a row of the overview's recent list.
LABELS = ("rent", "a longer label for the groceries of the week, the market and the baker's bill", "savings")
MULTISIG_WINDOW = "^Multisignature Address Interactions$"
BIP38_WINDOW = "^BIP 38 Tool$"
# The multisignature dialog's tabs, each opened from the File menu by as
# many Up presses from its top, with the point of the dialog where its first
# address field lies (an address is typed there) or None.
MULTISIG_TABS = (("create", 4, (250, 179)), ("spend", 3, (250, 154)), ("sign", 2, None))


class GuiTourTest(GuiTestFramework):
    SCREEN = SCREENS[0]

    def windows_on_screen(self, node):
        """Fails when a mapped window of the program reaches past an edge of
        the screen; returns their geometries."""
        width, height = self.display.size
        geometries = {}
        for window in self.display.windows(node.pid()):
            x, y, w, h = self.display.window_geometry(window)
            name = self.display.window_name(window)
            if w <= 1 or h <= 1:
                continue  # Qt's own helper windows
            geometries[name] = (x, y, w, h)
            if x < 0 or y < 0 or x + w > width or y + h > height:
                raise TestFailure("the window %r at %dx%d+%d+%d is not inside the %dx%d screen" %
                                  (name, w, h, x, y, width, height))
        return geometries

    def assert_centred(self, window, on):
        """The window is centred on the other one, as far as the screen lets
        it: at the centred place moved inside the screen."""
        width, height = self.display.size
        x, y, w, h = self.display.window_geometry(window)
        ox, oy, ow, oh = self.display.window_geometry(on)
        want_x = min(max(ox + (ow - w) // 2, 0), width - w)
        want_y = min(max(oy + (oh - h) // 2, 0), height - h)
        if abs(x - want_x) > 2 or abs(y - want_y) > 2:
            raise TestFailure("%r at %d,%d is not centred on %r (%d,%d)" % (self.display.window_name(window), x, y,
                                                                            self.display.window_name(on), want_x, want_y))

    def shot(self, node, name, window="root", settle=1.0):
        self.windows_on_screen(node)
        return self.screenshot("tour_%dx%d_%s" % (self.display.size + (name,)), window, settle)

    def make_history(self, node, daemon):
        """The premine, blocks mined later, payments between the wallet's
        own labelled addresses and one to the daemon."""
        rpc = node.rpc
        mine_blocks(rpc, 25, not_before=int(time.time()) - 40 * 120)
        for label, amount in zip(LABELS, (Decimal("12.5"), Decimal("1234.56789"), Decimal("100000"))):
            rpc.sendtoaddress(rpc.getnewaddress(label), float(amount))
            mine_blocks(rpc, 1)
        rpc.sendtoaddress(daemon.rpc.getnewaddress(), 7.25)
        self.shop_address = daemon.rpc.getnewaddress()
        mine_blocks(rpc, 1)
        wait_until(lambda: daemon.rpc.getblockcount() == rpc.getblockcount(), what="the daemon to follow")

    def tour(self, node, main_window, first):
        keys = self.display.keys
        self.log("the pages at %dx%d" % self.display.size)
        keys(main_window, "alt+1")
        self.shot(node, "overview")
        keys(main_window, "alt+4")
        self.shot(node, "history")
        keys(main_window, "alt+3")
        self.shot(node, "receive")
        keys(main_window, "alt+2")
        self.shot(node, "send")

        self.log("coin control, opened from the send page")
        self.display.click(main_window, *COIN_CONTROL_BUTTON)
        coin_control = node.wait_for_window(COIN_CONTROL)
        self.shot(node, "send_coin_control")
        self.assert_centred(coin_control, main_window)
        self.shot(node, "coin_control", coin_control)
        keys(coin_control, "Escape")

        self.log("the details of a transaction, from the history")
        keys(main_window, "alt+4")
        time.sleep(0.5)
        self.display.run("xdotool", "mousemove", "--sync", "--window", str(main_window), *map(str, HISTORY_FIRST_ROW))
        self.display.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
        details = node.wait_for_window(DETAILS_WINDOW)
        self.shot(node, "transaction_details")
        self.assert_centred(details, main_window)
        keys(details, "Escape")
        # The oldest row, the premine, with the largest amount.
        keys(main_window, "ctrl+End")
        self.shot(node, "history_premine")

        self.log("the options, tab by tab")
        keys(main_window, "alt+s", "Up", "Return")
        options = node.wait_for_window(OPTIONS_WINDOW)
        for index, tab in enumerate(OPTIONS_TABS):
            if index:
                keys(options, "ctrl+Tab")
            self.shot(node, "options_%s" % tab)
        keys(options, "alt+c")

        self.log("the tools window: console and peers")
        keys(main_window, "alt+t", "d")
        tools = node.wait_for_window(TOOLS_WINDOW)
        for command in ("help getinfo", "walletlock", "getblockhash 99999"):
            self.display.type_text(tools, command)
            keys(tools, "Return")
        self.shot(node, "tools_console")
        keys(tools, "Escape")
        keys(main_window, "alt+t", "p")
        node.wait_for_window(TOOLS_WINDOW)
        self.shot(node, "tools_peers")
        keys(tools, "Escape")

        self.log("the sending addresses, with an entry added")
        keys(main_window, "alt+f", "s")
        book = node.wait_for_window(SENDING_ADDRESSES)
        if first:
            keys(book, "alt+n")
            editor = node.wait_for_window(NEW_SENDING_ADDRESS)
            self.display.type_text(editor, "the shop")
            keys(editor, "Tab")
            self.display.type_text(editor, self.shop_address)
            keys(editor, "Return")
            wait_until(lambda: not self.display.windows(node.pid(), NEW_SENDING_ADDRESS), what="the editor closed")
        self.shot(node, "sending_addresses")
        keys(book, "Escape")

        self.log("the passphrase dialog")
        keys(main_window, "alt+s", "e")
        dialog = node.wait_for_window(ENCRYPT_DIALOG)
        self.shot(node, "passphrase")
        keys(dialog, "Escape")

        self.log("the multisignature dialog, tab by tab")
        for tab, ups, address_field in MULTISIG_TABS:
            keys(main_window, "alt+f", *(["Up"] * ups), "Return")
            dialog = node.wait_for_window(MULTISIG_WINDOW)
            if address_field:
                self.display.click(dialog, *address_field)
                self.display.type_text(dialog, self.shop_address)
            self.shot(node, "multisig_%s" % tab)
            keys(dialog, "Escape")
            wait_until(lambda: not self.display.windows(node.pid(), MULTISIG_WINDOW), what="the dialog closed")

        self.log("the BIP 38 tool's two tabs")
        keys(main_window, "alt+s", "t")
        dialog = node.wait_for_window(BIP38_WINDOW)
        self.shot(node, "bip38_encrypt")
        keys(dialog, "ctrl+Tab")
        self.shot(node, "bip38_decrypt")
        keys(dialog, "Escape")

        self.log("the menus")
        # The File menu with its last entry, Exit, highlighted.
        for menu, key in (("file", "alt+f"), ("settings", "alt+s"), ("tools", "alt+t"), ("help", "alt+h")):
            keys(main_window, key, "Up" if menu == "file" else "Down")
            self.shot(node, "menu_%s" % menu)
            keys(main_window, "Escape", "Escape")

        self.log("the block explorer")
        keys(main_window, "alt+t", "Up", "Return")
        explorer = node.wait_for_window(EXPLORER_WINDOW)
        self.shot(node, "explorer")
        self.assert_centred(explorer, main_window)
        keys(explorer, "ctrl+a")
        self.display.type_text(explorer, "1")
        keys(explorer, "Return")
        self.shot(node, "explorer_premine")

    def run_gui_tests(self):
        node = self.add_gui_node(["txindex=1"])
        settings = node.settings_path()
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w") as f:
            f.write("[General]\nfCoinControlFeatures=true\n")
        daemon = self.add_node()
        for index, size in enumerate(SCREENS):
            if self.display.size != tuple(size):
                if node.is_running():
                    node.stop()
                self.switch_display(size)
            main_window = self.start_gui(node)
            if index == 0:
                daemon.start()
                self.connect_nodes(daemon, node)
                self.make_history(node, daemon)
            else:
                self.connect_nodes(daemon, node)
            geometry = self.windows_on_screen(node)
            self.log("windows at start: %s" % geometry)
            # Window, menu, tool bar and status bar fit a laptop's screen.
            assert_true(self.display.window_geometry(main_window)[3] <= 700, "the main window's height")
            self.tour(node, main_window, index == 0)


if __name__ == "__main__":
    GuiTourTest().main()
