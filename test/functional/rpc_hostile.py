#!/usr/bin/env python3
"""Hostile RPC clients against a real node with the default four workers:
connections that send their request a byte at a time, and many clients that
keep their connections open between calls. A request not read whole within
30 seconds of the accept is cut off, slow clients never keep an honest call
waiting, and every keep-alive client is answered."""

import base64
import http.client
import json
import os
import socket
import subprocess
import threading
import time

from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_true

WORKERS = 4
HEAD_DEADLINE = 30


class SlowClients:
    """Connections that each send one byte of a request every two seconds,
    so that no single read waits long; records when the node closes each."""

    def __init__(self, port, count):
        self.started = time.time()
        self.socks = []
        for _ in range(count):
            s = socket.create_connection((LOOPBACK, port), timeout=5)
            s.sendall(b"P")
            self.socks.append(s)
        self.closed_at = {}
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._drip, daemon=True)
        self.thread.start()

    def _drip(self):
        text = b"OST / HTTP/1.1\r\nX-Slow: " + b"x" * 200
        i = 0
        while not self.stop.wait(2):
            for s in self.socks:
                if s not in self.closed_at:
                    try:
                        s.sendall(text[i:i + 1])
                    except OSError:
                        self.closed_at[s] = time.time()
            i += 1

    def wait_all_closed(self, timeout):
        """Seconds from the start until each connection was seen closed."""
        deadline = self.started + timeout
        for s in self.socks:
            s.settimeout(max(0.1, deadline - time.time()))
            try:
                while s.recv(4096):
                    pass
            except socket.timeout:
                raise AssertionError("a slow connection was still open %d s after its accept" % timeout)
            except OSError:
                pass
            self.closed_at.setdefault(s, time.time())
        return sorted(t - self.started for t in self.closed_at.values())

    def close(self):
        self.stop.set()
        for s in self.socks:
            s.close()


class RPCHostileTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.extra_conf = [["debug=rpc"]]

    def run_test(self):
        node = self.nodes[0]
        self.check_deadline(node)
        self.check_call_past_slow_clients(node)
        self.check_keep_alive_clients(node)

    def check_deadline(self, node):
        self.log("%d connections that drip their request are closed %d s after the accept" %
                 (WORKERS, HEAD_DEADLINE))
        slow = SlowClients(node.rpc_port, WORKERS)
        try:
            closed = slow.wait_all_closed(HEAD_DEADLINE + 10)
        finally:
            slow.close()
        self.log("closed after %s s" % ", ".join("%.1f" % t for t in closed))
        assert_true(closed[0] >= HEAD_DEADLINE - 1, "no slow connection closed before the deadline")

    def check_call_past_slow_clients(self, node):
        self.log("8 such connections hold every worker: klqcoin-cli getblockcount is answered still")
        slow = SlowClients(node.rpc_port, 2 * WORKERS)
        try:
            time.sleep(1)
            tool = os.path.join(self.options.build_dir, "src", "klqcoin-cli")
            started = time.time()
            result = subprocess.run([tool, "-datadir=" + node.datadir, "-rpcport=%d" % node.rpc_port,
                                     "getblockcount"], capture_output=True, text=True, timeout=60)
            took = time.time() - started
        finally:
            slow.close()
        assert_equal((result.returncode, result.stdout.strip()), (0, "0"), "getblockcount")
        self.log("answered after %.2f s" % took)
        assert_true(took < HEAD_DEADLINE / 2, "answered long before the slow clients' deadline")

    def check_keep_alive_clients(self, node):
        self.log("64 clients that keep their connections: every call answered within a second")
        auth = "Basic " + base64.b64encode(node.rpc_credentials().encode()).decode()
        lock = threading.Lock()
        result = {"answered": 0, "slowest": 0.0}

        def call(conn, body):
            conn.request("POST", "/", body, {"Authorization": auth, "Content-Type": "application/json"})
            response = conn.getresponse()
            return response.status, json.loads(response.read()), response.getheader("Connection")

        def client(index):
            body = json.dumps({"method": "getblockcount", "params": [], "id": index})
            conn = None
            for _ in range(5):
                started = time.time()
                reply = None
                if conn is not None:
                    try:
                        reply = call(conn, body)
                    except (OSError, http.client.HTTPException):
                        # Closed while idle, for a waiting client: a new one.
                        conn.close()
                if reply is None:
                    conn = http.client.HTTPConnection(LOOPBACK, node.rpc_port, timeout=30)
                    reply = call(conn, body)
                took = time.time() - started
                with lock:
                    result["slowest"] = max(result["slowest"], took)
                    if reply[0] == 200 and reply[1]["result"] == 0:
                        result["answered"] += 1
                if reply[2] != "keep-alive":
                    conn.close()
                    conn = None
                time.sleep(0.1)
            if conn is not None:
                conn.close()

        threads = [threading.Thread(target=client, args=(i,)) for i in range(64)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.log("slowest call %.3f s" % result["slowest"])
        assert_equal(result["answered"], 64 * 5, "calls answered")
        assert_true(result["slowest"] < 1.0, "every call within a second (slowest %.3f s)" % result["slowest"])


if __name__ == "__main__":
    RPCHostileTest().main()
