#!/usr/bin/env python3
"""Encrypting and unlocking the wallet from klqcoin-qt, driven from the
keyboard under its own X server: "&Settings" > "&Encrypt Wallet..." takes
the new passphrase twice, asks before encrypting, tells that the program
closes, and the program then ends by itself with exit code 0; started again,
the wallet is encrypted and locked, and "&Settings" > "&Unlock Wallet..."
with the passphrase unlocks it, as the node reports through klqcoin-cli.
Screenshots go to BUILD_DIR/qt-screenshots/ (encrypt_*.png)."""

import json
import os
import subprocess

from test_framework.gui import GuiTestFramework
from test_framework.util import LOOPBACK, TestFailure, assert_equal, assert_in, assert_not_in, wait_until

ENCRYPT_DIALOG = "^Encrypt wallet$"
CONFIRM_BOX = "^Confirm wallet encryption$"
ENCRYPTED_BOX = "^Wallet encrypted$"
UNLOCK_DIALOG = "^Unlock wallet$"
PASSPHRASE = "seven blue kites 42"


class GuiEncryptTest(GuiTestFramework):
    def cli(self, node, *args):
        """The parsed answer of klqcoin-cli to a call; fails on an error."""
        binary = os.path.join(os.path.abspath(self.options.build_dir), "src", "klqcoin-cli")
        result = subprocess.run([binary, "-datadir=%s" % node.datadir, "-rpcconnect=%s" % LOOPBACK,
                                 "-rpcport=%d" % node.rpc_port] + list(args), capture_output=True, text=True,
                                timeout=60)
        if result.returncode != 0:
            raise TestFailure("klqcoin-cli %s failed (%d): %s" % (" ".join(args), result.returncode,
                                                                   result.stderr.strip()))
        return json.loads(result.stdout) if result.stdout.strip()[:1] in ("{", "[") else result.stdout.strip()

    def wallet_unlocked(self, node):
        return self.cli(node, "getstakingstatus")["walletunlocked"]

    def run_gui_tests(self):
        node = self.add_gui_node()
        main_window = self.start_gui(node, ["-server"])
        assert_not_in("unlocked_until", self.cli(node, "getwalletinfo"))

        self.log("Settings > Encrypt Wallet... encrypts with the passphrase typed twice and ends the program")
        self.display.keys(main_window, "alt+s", "e")
        dialog = node.wait_for_window(ENCRYPT_DIALOG)
        # The old passphrase field is hidden: the focus is on the new one.
        self.display.type_text(dialog, PASSPHRASE)
        self.display.keys(dialog, "Tab")
        self.display.type_text(dialog, PASSPHRASE)
        self.screenshot("encrypt_dialog", dialog)
        self.display.keys(dialog, "Return")
        confirm = node.wait_for_window(CONFIRM_BOX)
        self.screenshot("encrypt_confirm", confirm)
        self.display.keys(confirm, "alt+y")
        done = node.wait_for_window(ENCRYPTED_BOX, timeout=120)
        self.screenshot("encrypt_done", done)
        self.display.keys(done, "Return")
        assert_equal(node.wait_for_exit(120), 0)

        self.log("started again, the wallet is encrypted and locked; Settings > Unlock Wallet... unlocks it")
        main_window = self.start_gui(node, ["-server"])
        info = self.cli(node, "getwalletinfo")
        assert_in("unlocked_until", info)
        assert_equal(info["unlocked_until"], 0)
        assert_equal(self.wallet_unlocked(node), False)
        self.display.keys(main_window, "alt+s", "u")
        dialog = node.wait_for_window(UNLOCK_DIALOG)
        assert_equal(self.display.windows(node.pid(), UNLOCK_DIALOG), [dialog])
        self.screenshot("encrypt_unlock_dialog", dialog)
        self.display.type_text(dialog, PASSPHRASE)
        self.display.keys(dialog, "Return")
        wait_until(lambda: self.wallet_unlocked(node), 30, what="the wallet unlocked")
        wait_until(lambda: not self.display.windows(node.pid(), UNLOCK_DIALOG), 30, what="the unlock dialog closed")
        # The GUI unlocks without a time limit: the field stays 0 while unlocked.
        assert_equal(self.cli(node, "getwalletinfo")["unlocked_until"], 0)
        self.screenshot("encrypt_unlocked", main_window)

        self.cli(node, "stop")
        assert_equal(node.wait_for_exit(120), 0)


if __name__ == "__main__":
    GuiEncryptTest().main()
