#!/usr/bin/env python3
"""Alerts between two nodes (node1 -> node0): an alert signed with the
regression-test alert key, handed to node1 by a test peer, reaches node0,
runs node0's "-alertnotify" command and, with its high priority, becomes the
"errors" text of getinfo on both; a badly signed alert costs its sender 10
misbehaviour points and is stored nowhere."""

import os
import struct
import time

from test_framework.keys import REGTEST_ALERT_SECRET, Key, compact_size, sha256d
from test_framework.p2p import TestPeer
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, read_file, wait_until


def ser_text(text):
    data = text.encode()
    return compact_size(len(data)) + data


def alert_body(alert_id, status_bar, priority, lifetime=3600):
    now = int(time.time())
    return (struct.pack("<iqqii", 1, now + lifetime, now + lifetime, alert_id, 0) + compact_size(0) +
            struct.pack("<ii", 0, 999999) + compact_size(0) + struct.pack("<i", priority) + ser_text("") +
            ser_text(status_bar) + ser_text(""))


def alert_payload(body, key):
    signature = key.sign_der(sha256d(body))
    return compact_size(len(body)) + body + compact_size(len(signature)) + signature


class AlertTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def peer_info(self, node):
        return [p for p in node.rpc.getpeerinfo() if p["subver"] == "/klq-test-peer:0.1/"]

    def run_test(self):
        notified = os.path.join(self.tmpdir, "alerts.txt")
        node0 = self.add_node(["alertnotify=echo %%s >> %s" % notified])
        node1 = self.add_node(["connect=%s:%d" % (LOOPBACK, node0.port)])
        node0.start()
        node1.start()
        wait_until(lambda: node0.rpc.getconnectioncount() == 1, what="node1 to connect")
        assert_equal(node0.rpc.getinfo()["errors"], "")

        self.log("a signed alert spreads, runs -alertnotify and shows in getinfo")
        text = "Upgrade required: see the release notes"
        key = Key(REGTEST_ALERT_SECRET, compressed=False)
        peer = TestPeer(node1.port)
        peer.handshake()
        peer.send("alert", alert_payload(alert_body(1, text, 5000), key))
        peer.sync_with_ping()
        assert_equal(node1.rpc.getinfo()["errors"], text)
        wait_until(lambda: node0.rpc.getinfo()["errors"] == text, what="the alert on node0")
        wait_until(lambda: read_file(notified) == text + "\n", what="node0's -alertnotify command")
        assert_equal(self.peer_info(node1)[0]["banscore"], 0)

        self.log("a badly signed alert costs its sender 10 points")
        forged = alert_payload(alert_body(2, "forged", 9000), Key(0x5151, compressed=False))
        peer.send("alert", forged)
        peer.sync_with_ping()
        assert_equal(self.peer_info(node1)[0]["banscore"], 10)
        assert_equal(node1.rpc.getinfo()["errors"], text)
        assert "verify signature failed" in node1.debug_log()
        peer.close()
        assert_equal(read_file(notified), text + "\n")


if __name__ == "__main__":
    AlertTest().main()
