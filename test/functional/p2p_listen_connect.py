#!/usr/bin/env python3
"""The peer layer of a running node on loopback: it listens on its -bind
address and accepts a connection there, with -connect it dials only the
listed peer and opens the handshake with its "version" message, and at
shutdown it stops the network and writes peers.dat."""

import os
import socket
import struct

from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_in, assert_true

HEADER_SIZE = 24
PROTOCOL_VERSION = 70950


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise AssertionError("connection closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return data


class ListenConnectTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        # A stand-in remote peer: a listener of the test's own.
        remote = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        remote.bind((LOOPBACK, 0))
        remote.listen(4)
        remote.settimeout(30)
        remote_port = remote.getsockname()[1]

        listener = self.add_node(["debug=net"])
        dialler = self.add_node(["debug=net", "connect=%s:%d" % (LOOPBACK, remote_port)])

        self.log("the node listens on its bind address and accepts a peer")
        listener.start(wait_for_rpc=False)
        listener.wait_for_log("Bound to %s:%d" % (LOOPBACK, listener.port))
        listener.wait_for_log("net thread start")
        with socket.create_connection((LOOPBACK, listener.port), timeout=10):
            listener.wait_for_log("Added connection peer=1")

        self.log("with -connect the node dials the listed peer and sends its version")
        dialler.start(wait_for_rpc=False)
        conn, _ = remote.accept()
        conn.settimeout(30)
        header = recv_exact(conn, HEADER_SIZE)
        command = header[4:16].rstrip(b"\0").decode()
        size = struct.unpack("<I", header[16:20])[0]
        assert_equal(command, "version", "first command")
        payload = recv_exact(conn, size)
        assert_equal(struct.unpack("<i", payload[:4])[0], PROTOCOL_VERSION, "protocol version")
        assert_in(b"/KLQCOIN:3.0.0/", payload)
        dialler.wait_for_log("trying connection %s:%d" % (LOOPBACK, remote_port))
        assert_true("trying connection %s:%d" % (LOOPBACK, listener.port) not in dialler.debug_log(),
                    "only the -connect peer is dialled")
        conn.close()
        remote.close()

        self.log("shutdown stops the network and saves the address book")
        for node in (dialler, listener):
            assert_equal(node.stop(), 0, "exit code")
            log = node.debug_log()
            assert_in("StopNode()", log)
            assert_in("net thread interrupt", log)
            assert_true(os.path.exists(os.path.join(node.netdir, "peers.dat")), "peers.dat written")


if __name__ == "__main__":
    ListenConnectTest().main()
