#!/usr/bin/env python3
"""A signed payment request paid from klqcoin-qt under a private X server:
started with the test merchant's CA as its root certificates and the
merchant's "klqcoin:?r=" URI on its command line, the program fetches the
request over HTTPS and shows it on the send page as a verified request of
"Test Merchant"; Send and Yes pay it, the merchant receives the Payment
with the transaction and a refund address of the wallet labelled after the
merchant, and its acknowledgement memo is shown in a message box.
Screenshots go to BUILD_DIR/qt-screenshots/ (payreq_*.png)."""

import os
import time
from decimal import Decimal

from test_framework.gui import GuiTestFramework
from test_framework.keys import Key, sha256d
from test_framework.merchant import MERCHANT_NAME, MIME_PAYMENT, TestMerchant, p2pkh_script
from test_framework.util import assert_equal, assert_in, assert_true, mine_blocks, wait_until

ACK_BOX = "^KLQCOIN - Payment acknowledged$"
ORDER = "order1"
MEMO = "Order 1: one blue kite"
ACK_MEMO = "Thank you, your kite is on its way"
AMOUNT_SATOSHIS = 150000000


class GuiPaymentRequestTest(GuiTestFramework):
    def run_gui_tests(self):
        workdir = os.path.join(self.tmpdir, "merchant")
        os.makedirs(workdir)
        merchant = TestMerchant(workdir)
        merchant.start()
        try:
            self.pay_request(merchant)
        finally:
            merchant.stop()

    def pay_request(self, merchant):
        payee = Key().address
        merchant.add_request(ORDER, outputs=[(p2pkh_script(payee), AMOUNT_SATOSHIS)], memo=MEMO, signed=True,
                             ack_memo=ACK_MEMO)

        self.log("the request named on the command line is fetched and shown as verified on the send page")
        node = self.add_gui_node()
        main_window = self.start_gui(node, ["-server", "-rootcertificates=%s" % merchant.ca_file,
                                            merchant.payment_uri(ORDER)])
        secure = "PaymentServer::processPaymentRequest : Secure payment request from "
        node.wait_for_log(secure)
        line = [l for l in node.debug_log().splitlines() if secure in l][0]
        assert_in(MERCHANT_NAME, line.split(secure, 1)[1])
        # Coins to pay with, mined after the page was filled.
        rpc = node.rpc
        mine_blocks(rpc, 20, not_before=int(time.time()) - 20 * 120)
        self.screenshot("payreq_send_page", main_window, settle=2.0)

        self.log("Send and Yes pay the request and post the Payment to the merchant")
        self.send_and_confirm(node, main_window, "payreq_confirm")
        payment = merchant.wait_for_payments(1)[0]
        assert_equal(payment["name"], ORDER)
        assert_equal(payment["content_type"], MIME_PAYMENT)
        assert_equal(payment["merchant_data"], ORDER.encode())
        assert_equal(len(payment["transactions"]), 1)
        txid = sha256d(payment["transactions"][0])[::-1].hex()
        sent = rpc.gettransaction(txid)
        assert_equal([(d["address"], d["amount"]) for d in sent["details"] if d["category"] == "send"],
                     [(payee, -Decimal(AMOUNT_SATOSHIS) / 100000000)])

        self.log("the Payment names a refund address of the wallet, labelled after the merchant")
        assert_equal(len(payment["refund_to"]), 1)
        refund = payment["refund_to"][0]
        assert_equal(refund["amount"], None)
        refund_address = rpc.getaddressesbyaccount("Refund from %s" % MERCHANT_NAME)
        assert_equal(len(refund_address), 1)
        assert_equal(refund["script"], p2pkh_script(refund_address[0]))
        assert_true(rpc.validateaddress(refund_address[0])["ismine"], "the refund address is the wallet's")

        self.log("the merchant's acknowledgement is shown")
        ack = node.wait_for_window(ACK_BOX)
        self.screenshot("payreq_acknowledged", ack)
        self.display.keys(ack, "Return")
        wait_until(lambda: not self.display.windows(node.pid(), ACK_BOX), 30, what="the acknowledgement closed")


if __name__ == "__main__":
    GuiPaymentRequestTest().main()
