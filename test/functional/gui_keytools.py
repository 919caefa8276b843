#!/usr/bin/env python3
"""klqcoin-qt's key tools under its own X server, driven from the keyboard.
The masternode page lists the two masternodes of a two-line masternode.conf:
one announced to the node through a test peer shows its entry, the other
shows "MISSING"; starting the missing one by its alias asks first and then
reports why it failed. The sign/verify dialog signs a message with a wallet
address, verifies the copied signature and refuses it for a changed
message; the status colours tell success from failure. The multisignature
dialog makes a 1-of-2 address of a wallet key and a foreign key, imports
another owner's address from its redeem text, builds a
spend of the coins paid to it from a raw input, signs it with the wallet's
key and publishes it, as the node's memory pool then shows.
Screenshots go to BUILD_DIR/qt-screenshots/ (keytools_*.png)."""

import os
import time
from decimal import Decimal

from test_framework.gui import GuiTestFramework, pixel_count
from test_framework.keys import Key, multisig_script, script_address
from test_framework.masternodes import announce_masternode
from test_framework.util import LOOPBACK, assert_equal, assert_in, assert_true, free_port, mine_blocks, read_file, wait_until

SPACING = 120
MN_PAGE_KEY = "alt+6"
# The alias cell of the table's second row in the main window.
MISSING_ROW = (85, 220)
UNTITLED = "^$"
START_QUESTION = "^Confirm masternode start$"
SIGN_DIALOG = "^Signatures - Sign / Verify a Message$"
# Points of the dialog's fields: sign tab address, message and copy
# button; the verify tab's tab button.
SIGN_ADDRESS = (290, 112)
SIGN_MESSAGE = (350, 200)
SIGN_COPY = (654, 307)
VERIFY_TAB = (185, 26)
VERIFY_MESSAGE = (350, 210)
VERIFY_SIGNATURE = (350, 310)
MULTISIG_DIALOG = "^Multisignature Address Interactions$"
# Points of the multisignature dialog: the creation tab's label and two key
# fields; the spending tab's raw input (once added) and first destination.
MS_LABEL = (400, 90)
MS_KEYS = ((327, 180), (327, 236))
MS_ADD_INPUT = (718, 64)
MS_INPUT_TXID = (298, 120)
MS_INPUT_VOUT = (674, 120)
MS_DEST_ADDRESS = (205, 250)
MS_DEST_AMOUNT = (530, 250)
MS_IMPORT = (424, 523)
MS_LABEL_TEXT = "shared with a friend"
MS_IMPORT_LABEL = "imported from a friend"
FUNDED = Decimal("10")
PAID = Decimal("4")


def GREEN(r, g, b):
    """The status colour of a success (antialiased "QLabel { color: green; }")."""
    return g > 90 and r < 60 and b < 60


def RED(r, g, b):
    """The status colour of a failure; the buttons' dark red is darker."""
    return r > 180 and g < 80 and b < 80
MESSAGE = "KLQ key tools test: signed on regtest"
# A collateral output that no transaction has.
MISSING_TXID = "ab" * 32


class GuiKeyToolsTest(GuiTestFramework):
    def prepare_chain(self, node):
        """Mines the premine and 19 blocks, pays a collateral to a test key
        and gives it 15 confirmations; the chain ends a few blocks before the
        real time, so that the node restarted without a mock clock takes an
        announcement signed now. Returns the collateral's key, txid and index."""
        rpc = node.rpc
        mine_blocks(rpc, 20, SPACING, not_before=int(time.time()) - 40 * SPACING)
        collateral_key = Key()
        txid = rpc.sendtoaddress(collateral_key.address, 50000)
        index = [out["n"] for out in rpc.getrawtransaction(txid, 1)["vout"]
                 if out["scriptPubKey"]["hex"] == collateral_key.p2pkh_script.hex()][0]
        mine_blocks(rpc, 15, SPACING)
        assert_equal(rpc.gettxout(txid, index)["confirmations"], 15)
        return collateral_key, txid, index

    def run_masternode_page(self, node, main_window, announced, missing_alias):
        self.log("the masternode page shows the announced entry and the missing one")
        self.display.keys(main_window, MN_PAGE_KEY)
        self.screenshot("keytools_masternodes", main_window, settle=2.0)

        self.log("starting the missing masternode by its alias asks, then reports the failure")
        # A right-click on the second row (aliases sort ascending) selects
        # it and opens its context menu with the one entry "Start alias".
        self.display.click(main_window, *MISSING_ROW, button=3)
        self.display.keys(main_window, "Down", "Return")
        question = node.wait_for_window(START_QUESTION)
        self.screenshot("keytools_masternode_start_question", question)
        self.display.keys(question, "alt+y")
        # The result box has no title.
        result = node.wait_for_window(UNTITLED)
        self.screenshot("keytools_masternode_start_result", result)
        self.display.keys(result, "Return")
        wait_until(lambda: not self.display.windows(node.pid(), UNTITLED), 30, what="the result box closed")
        # The failed start announced nothing: the node still lists only the
        # announced masternode.
        assert_equal([(m["txhash"], m["outidx"]) for m in node.rpc.listmasternodes()], [announced])

    def run_sign_verify(self, node, main_window):
        self.log("File > Sign message... signs a message with a wallet address")
        address = node.rpc.getnewaddress("signing")
        # Sign message is the File menu's third entry.
        self.display.keys(main_window, "alt+f", "Down", "Down", "Return")
        dialog = node.wait_for_window(SIGN_DIALOG)
        self.display.click(dialog, *SIGN_ADDRESS)
        self.display.type_text(dialog, address)
        self.display.click(dialog, *SIGN_MESSAGE)
        self.display.type_text(dialog, MESSAGE)
        self.display.keys(dialog, "alt+m")
        signed = self.screenshot("keytools_signed", dialog)
        assert_true(pixel_count(signed, GREEN) > 50, "a green status after signing")
        self.display.click(dialog, *SIGN_COPY)

        self.log("the verify tab verifies the copied signature and refuses it for another message")
        self.display.click(dialog, *VERIFY_TAB)
        # The tab puts the focus on its address field.
        self.display.type_text(dialog, address)
        self.display.click(dialog, *VERIFY_MESSAGE)
        self.display.type_text(dialog, MESSAGE)
        self.display.click(dialog, *VERIFY_SIGNATURE)
        self.display.keys(dialog, "ctrl+v", "alt+m")
        verified = self.screenshot("keytools_verified", dialog)
        assert_true(pixel_count(verified, GREEN) > 50 and pixel_count(verified, RED) == 0,
                    "a green status and no red one after verifying the signature")
        self.display.click(dialog, *VERIFY_MESSAGE)
        self.display.keys(dialog, "ctrl+End", "exclam", "alt+m")
        refused = self.screenshot("keytools_verify_failed", dialog)
        assert_true(pixel_count(refused, RED) > 50 and pixel_count(refused, GREEN) == 0,
                    "a red status and no green one after changing the message")
        self.display.keys(dialog, "Escape")
        wait_until(lambda: not self.display.windows(node.pid(), SIGN_DIALOG), 30, what="the dialog closed")

    def run_multisig(self, node, main_window):
        self.log("File > Multisignature creation... makes a 1-of-2 address of a wallet key and a friend's key")
        rpc = node.rpc
        own = rpc.getnewaddress()
        friend = Key()
        address = script_address(multisig_script(1, [bytes.fromhex(rpc.validateaddress(own)["pubkey"]),
                                                     friend.pubkey]))
        # The three multisignature entries come last in the File menu but
        # for Exit: Up wraps round to Exit, then climbs.
        self.display.keys(main_window, "alt+f", "Up", "Up", "Up", "Up", "Return")
        dialog = node.wait_for_window(MULTISIG_DIALOG)
        self.display.click(dialog, *MS_LABEL)
        self.display.type_text(dialog, MS_LABEL_TEXT)
        # The wallet's address stands for its public key.
        for point, text in zip(MS_KEYS, (own, friend.pubkey.hex())):
            self.display.click(dialog, *point)
            self.display.type_text(dialog, text)
        self.display.keys(dialog, "alt+r")
        self.screenshot("keytools_multisig_created", dialog)
        assert_equal(rpc.getaddressesbyaccount(MS_LABEL_TEXT), [address])

        self.log("another owner's redeem text imports that owner's address as watched")
        others = [Key(), Key()]
        imported = script_address(multisig_script(1, [k.pubkey for k in others]))
        redeem = "1 %s %s 2 OP_CHECKMULTISIG" % (others[0].pubkey.hex(), others[1].pubkey.hex())
        self.display.click(dialog, *MS_LABEL)
        self.display.keys(dialog, "ctrl+a")
        self.display.type_text(dialog, MS_IMPORT_LABEL)
        self.display.click(dialog, *MS_IMPORT)
        self.display.type_text(dialog, redeem)
        self.display.keys(dialog, "alt+i")
        wait_until(lambda: rpc.getaddressesbyaccount(MS_IMPORT_LABEL) == [imported], 30,
                   what="the imported address under its label")
        self.screenshot("keytools_multisig_imported", dialog)

        self.log("the spending tab builds a spend of the address's coins from a raw input")
        funding = rpc.sendtoaddress(address, float(FUNDED))
        vout = [o["n"] for o in rpc.getrawtransaction(funding, 1)["vout"]
                if o["scriptPubKey"].get("addresses") == [address]][0]
        # Signing needs the funding transaction in a block.
        mine_blocks(rpc, 1, SPACING)
        payee = Key().address
        self.display.keys(dialog, "alt+c")
        self.display.click(dialog, *MS_ADD_INPUT)
        self.display.click(dialog, *MS_INPUT_TXID)
        self.display.type_text(dialog, funding)
        self.display.click(dialog, *MS_INPUT_VOUT)
        self.display.keys(dialog, "ctrl+a")
        self.display.type_text(dialog, str(vout))
        self.display.click(dialog, *MS_DEST_ADDRESS)
        self.display.type_text(dialog, payee)
        self.display.click(dialog, *MS_DEST_AMOUNT)
        self.display.type_text(dialog, str(PAID))
        self.display.keys(dialog, "alt+e")
        self.screenshot("keytools_multisig_spend", dialog)

        self.log("the signing tab signs with the wallet's key and commits the spend")
        self.display.keys(dialog, "alt+s", "alt+i")
        self.screenshot("keytools_multisig_signed", dialog)
        before = set(rpc.getrawmempool())
        self.display.keys(dialog, "alt+m")
        fresh = wait_until(lambda: set(rpc.getrawmempool()) - before, 30, what="the spend in the memory pool")
        spend = rpc.getrawtransaction(fresh.pop(), 1)
        assert_equal([(i["txid"], i["vout"]) for i in spend["vin"]], [(funding, vout)])
        outputs = sorted((o["scriptPubKey"]["addresses"][0], o["value"]) for o in spend["vout"])
        paid = [v for a, v in outputs if a == payee]
        change = [v for a, v in outputs if a == address]
        assert_equal(paid, [PAID])
        assert_equal(len(change), 1)
        assert_true(FUNDED - PAID - Decimal("0.01") < change[0] < FUNDED - PAID, "change less a fee: %s" % change)
        self.screenshot("keytools_multisig_committed", dialog)
        self.display.keys(dialog, "Escape")

    def run_gui_tests(self):
        node = self.add_gui_node(["txindex=1", "debug=masternode"])
        self.start_gui(node, ["-server"])
        collateral_key, txid, index = self.prepare_chain(node)
        masternode_key = Key()
        node.stop()

        # Two masternodes, the second with a collateral that does not exist.
        mn_port, missing_port = free_port(), free_port()
        with open(os.path.join(node.netdir, "masternode.conf"), "w") as f:
            f.write("mn-announced %s:%d %s %s %d\n" % (LOOPBACK, mn_port, masternode_key.wif, txid, index))
            f.write("mn-missing %s:%d %s %s 0\n" % (LOOPBACK, missing_port, Key().wif, MISSING_TXID))
        # The first start stored the page switched off (no masternode.conf then).
        settings = read_file(node.settings_path())
        assert_in("fShowMasternodesTab=false", settings)
        with open(node.settings_path(), "w") as f:
            f.write(settings.replace("fShowMasternodesTab=false", "fShowMasternodesTab=true"))
        main_window = self.start_gui(node, ["-server"])
        conf = node.rpc.listmasternodeconf()
        assert_equal(sorted(e["alias"] for e in conf), ["mn-announced", "mn-missing"])

        # Signed now: after the block that brought the 15th confirmation.
        announce_masternode(node, txid, index, mn_port, collateral_key, masternode_key, int(time.time()) - 30)
        wait_until(lambda: [(m["txhash"], m["outidx"]) for m in node.rpc.listmasternodes()] == [(txid, index)],
                   what="the node to list the announced masternode")
        self.run_masternode_page(node, main_window, (txid, index), "mn-missing")
        self.run_sign_verify(node, main_window)
        self.run_multisig(node, main_window)


if __name__ == "__main__":
    GuiKeyToolsTest().main()
