#!/usr/bin/env python3
"""Runs klqcoin-cli as a user would against a scripted HTTP(S) server on
loopback: the exact request bytes, the credentials from options, the
configuration file and the cookie, the reply checks with their messages and
exit codes, the -rpcwait loop, the host and port settings, and TLS with a
certificate made for the run.

Usage: cli_fake_server.py --cli PATH [unittest arguments]
"""

import argparse
import base64
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from test_framework.util import free_port

CLI = None
# Never printed by the client, whatever fails.
PASSWORD = "pw-Secret-7f3a"
COOKIE_SECRET = "cookie-Secret-91bd"
SECRETS = (PASSWORD, COOKIE_SECRET, base64.b64encode(("u:" + PASSWORD).encode()).decode())
REGTEST_RPC_PORT = 162312 % 65536  # 31240


def http_reply(status, body, reason="Reason"):
    body = body.encode() if isinstance(body, str) else body
    return (
        "HTTP/1.1 %d %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
        % (status, reason, len(body))
    ).encode() + body


def rpc_reply(result=None, error=None, status=200):
    return http_reply(status, json.dumps({"result": result, "error": error, "id": 1}))


OK_REPLY = rpc_reply("done")


def read_request(conn):
    """The bytes of one HTTP request: headers, then Content-Length bytes.
    A TLS hello (first byte 0x16) ends the read at once."""
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return data
            data += chunk
            if data[:1] == b"\x16":
                return data
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(body) < length:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
            body += chunk
    except (socket.timeout, OSError, ssl.SSLError):
        pass
    return data


class FakeServer:
    """Answers the n-th connection with replies[n] (the last one repeats);
    None closes the connection without an answer."""

    def __init__(self, replies, host="127.0.0.1", port=0, tls=None):
        self.replies = list(replies)
        self.tls = tls
        self.requests = []
        self.tls_failures = 0
        self.host = host
        self.sentinel_port = None
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((host, port))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                conn, addr = self.sock.accept()
            except OSError:
                return
            if addr[1] == self.sentinel_port:
                conn.close()
                return
            conn.settimeout(10)
            with conn:
                if self.tls:
                    try:
                        conn = self.tls.wrap_socket(conn, server_side=True)
                    except (ssl.SSLError, OSError):
                        self.tls_failures += 1
                        continue
                with conn:
                    self._handle(conn)

    def _handle(self, conn):
        reply = self.replies[min(len(self.requests), len(self.replies) - 1)]
        self.requests.append(read_request(conn))
        if reply is not None:
            try:
                conn.sendall(reply)
            except OSError:
                pass

    def close(self):
        # A connection of our own, queued behind any client connection not
        # yet accepted, ends the loop once those are served; shutting the
        # listener down instead would drop them.
        try:
            with socket.socket(self.sock.family) as sentinel:
                sentinel.bind((self.host, 0))
                self.sentinel_port = sentinel.getsockname()[1]
                sentinel.settimeout(5)
                sentinel.connect((self.host, self.port))
                self.thread.join(10)
        except OSError:
            pass
        # Shutting the listener down wakes an accept(); closing alone does not.
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.thread.join(10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def parse_request(raw):
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:])
    return lines[0], headers, body


def basic(credentials):
    return "Basic " + base64.b64encode(credentials.encode()).decode()


class CliTestCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="klqcli-")
        self.home = os.path.join(self.tmp, "home")
        self.datadir = os.path.join(self.tmp, "data")
        os.mkdir(self.home)
        os.mkdir(self.datadir)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def cli(self, *args, datadir=True, timeout=30):
        """Runs the client; every run is checked for leaked secrets."""
        argv = [CLI] + (["-datadir=" + self.datadir] if datadir else []) + list(args)
        env = dict(os.environ, HOME=self.home)
        proc = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout)
        leaked = proc.stdout + proc.stderr
        for root, _, files in os.walk(self.tmp):
            if "debug.log" in files:
                with open(os.path.join(root, "debug.log"), errors="replace") as f:
                    leaked += f.read()
        for secret in SECRETS:
            self.assertNotIn(secret, leaked, "secret shown by: %s" % " ".join(args))
        return proc

    def call(self, server, *args, **kw):
        return self.cli("-rpcport=%d" % server.port, "-rpcuser=u", "-rpcpassword=" + PASSWORD, *args, **kw)

    def assertRun(self, proc, rc, stdout="", stderr=""):
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (rc, stdout, stderr))

    def write(self, relpath, text):
        path = os.path.join(self.datadir, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path


def client_version():
    out = subprocess.run([CLI, "-version"], capture_output=True, text=True).stdout
    prefix = "KLQCOIN RPC client version "
    assert out.startswith(prefix) and out.endswith("\n"), out
    return out[len(prefix) : -1]


class StartupTests(CliTestCase):
    def test_help_and_version(self):
        version_line = "KLQCOIN RPC client version %s\n" % client_version()
        for args in ([], ["-?"], ["-help"], ["-rpcport=1", "-help", "getinfo"]):
            with self.subTest(args=args):
                proc = self.cli(*args, datadir=False)
                self.assertEqual(proc.returncode, 1)
                self.assertTrue(proc.stdout.startswith(version_line + "\nUsage:\n"), proc.stdout)
                self.assertIn("  KLQCOIN-cli [options] help <command>      Get help for a command\n", proc.stdout)
                self.assertIn("  -rpcport=<port>\n       Connect to JSON-RPC on <port> (default: 62312 or testnet: 31240)\n",
                              proc.stdout)
                self.assertIn("  -rpcsslnoverify\n", proc.stdout)
        self.assertRun(self.cli("-version"), 1, stdout=version_line)

    def test_local_failures(self):
        both = "Error: Invalid combination of -regtest and -testnet.\n"
        self.assertRun(self.cli("-datadir=/nonexistent/klq", "getinfo", datadir=False), 1,
                       stderr='Error: Specified data directory "/nonexistent/klq" does not exist.\n')
        self.assertRun(self.cli("-testnet", "-regtest", "getinfo"), 1, stderr=both)
        self.assertRun(self.cli("-rpcport=1", "-rpcwait"), 1, stderr="error: too few parameters\n")
        # Arguments end at the method; a bad JSON parameter fails before any connection.
        self.assertRun(self.cli("-rpcport=%d" % free_port(), "getblockhash", "x1"), 1,
                       stderr="error: Error parsing JSON:x1\n")
        self.assertRun(self.cli("-rpcport=%d" % free_port(), "-rpcpassword=x", "getinfo"), 1,
                       stderr="error: couldn't connect to server\n")

    def test_config_file(self):
        # The network comes from the file as well.
        self.write("KLQCOIN.conf", "testnet=1\nregtest=1\n")
        self.assertRun(self.cli("getinfo"), 1, stderr="Error: Invalid combination of -regtest and -testnet.\n")
        # A line without "=" holding the password: the error must not repeat it.
        self.write("KLQCOIN.conf", "rpcpassword " + PASSWORD + "\n")
        proc = self.cli("getinfo")
        self.assertEqual(proc.returncode, 1)
        self.assertTrue(proc.stderr.startswith("Error reading configuration file: "), proc.stderr)

    def test_default_data_directory_is_created(self):
        with FakeServer([OK_REPLY]) as server:
            self.assertRun(self.call(server, "getinfo", datadir=False), 0, stdout="done\n")
        conf = os.path.join(self.home, ".KLQCOIN", "KLQCOIN.conf")
        self.assertEqual(os.path.getsize(conf), 0)
        self.assertEqual(os.stat(conf).st_mode & 0o777, 0o600)


class RequestTests(CliTestCase):
    def test_exact_request_bytes(self):
        version = client_version()
        cases = [
            (["getblockhash", "-1"], '{"method":"getblockhash","params":[-1],"id":1}'),
            (["getblock", "00ab", "false"], '{"method":"getblock","params":["00ab",false],"id":1}'),
            (["getblockcount", "00ab", "false"], '{"method":"getblockcount","params":["00ab","false"],"id":1}'),
            (["sendtoaddress", "Xaddr", "1.5", "a \"q\""],
             '{"method":"sendtoaddress","params":["Xaddr",1.5,"a \\"q\\""],"id":1}'),
            (["createrawtransaction", '[{"txid":"ab","vout":0}]', '{"Xaddr":2}'],
             '{"method":"createrawtransaction","params":[[{"txid":"ab","vout":0}],{"Xaddr":2}],"id":1}'),
            (["setgenerate", "true", "-1"], '{"method":"setgenerate","params":[true,-1],"id":1}'),
            # After the method nothing is an option.
            (["getinfo", "-rpcport=1"], '{"method":"getinfo","params":["-rpcport=1"],"id":1}'),
            (["help"], '{"method":"help","params":[],"id":1}'),
        ]
        for args, body in cases:
            with self.subTest(args=args), FakeServer([OK_REPLY]) as server:
                self.assertRun(self.call(server, *args), 0, stdout="done\n")
                body = (body + "\n").encode()
                expected = (
                    "POST / HTTP/1.1\r\n"
                    "User-Agent: KLQCOIN-json-rpc/%s\r\n"
                    "Host: 127.0.0.1\r\n"
                    "Content-Type: application/json\r\n"
                    "Content-Length: %d\r\n"
                    "Connection: close\r\n"
                    "Accept: application/json\r\n"
                    "Authorization: %s\r\n"
                    "\r\n" % (version, len(body), basic("u:" + PASSWORD))
                ).encode() + body
                self.assertEqual(server.requests, [expected])

    def authorization(self, server, *args):
        proc = self.cli("-rpcport=%d" % server.port, *args, "getinfo")
        self.assertRun(proc, 0, stdout="done\n")
        return parse_request(server.requests[-1])[1]["Authorization"]

    def test_credentials(self):
        cookie = "__cookie__:" + COOKIE_SECRET
        with FakeServer([OK_REPLY]) as server:
            self.assertEqual(self.authorization(server, "-rpcpassword=" + PASSWORD), basic(":" + PASSWORD))
            self.assertEqual(self.authorization(server, "-rpcuser=u", "-rpcpassword=" + PASSWORD),
                             basic("u:" + PASSWORD))
            # The cookie's first line, found in the network's data directory.
            self.write("regtest/.cookie", cookie + "\nsecond line\n")
            self.assertEqual(self.authorization(server, "-regtest"), basic(cookie))
            other = self.write("elsewhere/my.cookie", "__cookie__:other")
            self.assertEqual(self.authorization(server, "-rpccookiefile=" + other), basic("__cookie__:other"))
            self.write(".cookie", cookie)
            self.assertEqual(self.authorization(server), basic(cookie))
            # A password in the configuration file wins over the cookie.
            self.write("KLQCOIN.conf", "rpcuser=bob\nrpcpassword=%s\n" % PASSWORD)
            self.assertEqual(self.authorization(server), basic("bob:" + PASSWORD))
            # ...and the command line over the file.
            self.assertEqual(self.authorization(server, "-rpcuser=carol"), basic("carol:" + PASSWORD))

    def test_no_password_and_no_cookie(self):
        with FakeServer([OK_REPLY]) as server:
            proc = self.cli("-rpcport=%d" % server.port, "getinfo")
        self.assertRun(proc, 1, stderr=(
            "error: You must set rpcpassword=<password> in the configuration file:\n%s\n"
            "If the file does not exist, create it with owner-readable-only file permissions.\n"
            % os.path.join(self.datadir, "KLQCOIN.conf")))
        self.assertEqual(server.requests, [b""])


class ReplyTests(CliTestCase):
    def test_reply_table(self):
        err = lambda code, msg: {"code": code, "message": msg}
        cases = [
            # (reply bytes, exit status, stdout, stderr)
            (rpc_reply("hello"), 0, "hello\n", ""),
            (rpc_reply({"a": 1, "b": [1, "x"]}), 0, '{\n  "a": 1,\n  "b": [\n    1,\n    "x"\n  ]\n}\n', ""),
            (rpc_reply(42), 0, "42\n", ""),
            (rpc_reply(None), 0, "", ""),
            (http_reply(200, '{"id":1}'), 0, "", ""),
            (rpc_reply(error=err(-32601, "Method not found"), status=500), 89, "",
             'error: {"code":-32601,"message":"Method not found"}\n'),
            (rpc_reply(error=err(-5, "Invalid address"), status=404), 5, "",
             'error: {"code":-5,"message":"Invalid address"}\n'),
            (rpc_reply(error=err(-32700, "Parse error"), status=400), 32700 % 256, "",
             'error: {"code":-32700,"message":"Parse error"}\n'),
            (rpc_reply(error=err(-28, "Loading block index...")), 28, "",
             'error: {"code":-28,"message":"Loading block index..."}\n'),
            # Code 0 counts as success, and its line goes to standard output.
            (rpc_reply(error=err(0, "zero")), 0, 'error: {"code":0,"message":"zero"}\n', ""),
            # The most negative code: the exit status is the low 8 bits of 2^31.
            (rpc_reply(error=err(-2147483648, "min")), 0, "", 'error: {"code":-2147483648,"message":"min"}\n'),
            (rpc_reply(error={"message": "no code"}), 1, "", "error: JSON value is not an integer as expected\n"),
            (rpc_reply(error="text"), 1, "", "error: JSON value is not an integer as expected\n"),
            (http_reply(401, "Unauthorized"), 1, "", "error: incorrect rpcuser or rpcpassword (authorization failed)\n"),
            (http_reply(403, "Forbidden"), 1, "", "error: server returned HTTP error 403\n"),
            (http_reply(503, ""), 1, "", "error: server returned HTTP error 503\n"),
            (http_reply(200, ""), 1, "", "error: no response from server\n"),
            (None, 1, "", "error: no response from server\n"),
            (b"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"result\":1}", 1, "", "error: no response from server\n"),
            (http_reply(200, "<html>not json</html>"), 1, "", "error: couldn't parse reply from server\n"),
            (http_reply(200, "[]"), 1, "", "error: JSON value is not an object as expected\n"),
            (http_reply(200, "{}"), 1, "", "error: expected reply to have result, error and id properties\n"),
        ]
        for reply, rc, out, errtext in cases:
            with self.subTest(reply=reply), FakeServer([reply]) as server:
                self.assertRun(self.call(server, "getinfo"), rc, stdout=out, stderr=errtext)


class WaitTests(CliTestCase):
    def test_warmup_is_retried_under_rpcwait(self):
        warmup = rpc_reply(error={"code": -28, "message": "Loading block index..."})
        with FakeServer([warmup, warmup, rpc_reply("ready")]) as server:
            start = time.monotonic()
            self.assertRun(self.call(server, "-rpcwait", "getinfo"), 0, stdout="ready\n")
            self.assertGreaterEqual(time.monotonic() - start, 2.0)
            self.assertEqual(len(server.requests), 3)

    def test_refused_connection_is_retried_under_rpcwait(self):
        port = free_port()
        env = dict(os.environ, HOME=self.home)
        proc = subprocess.Popen([CLI, "-datadir=" + self.datadir, "-rpcport=%d" % port, "-rpcpassword=x", "-rpcwait",
                                 "getinfo"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(1.5)
            self.assertIsNone(proc.poll(), "gave up while nobody listened")
            with FakeServer([OK_REPLY], port=port) as server:
                out, err = proc.communicate(timeout=20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual((proc.returncode, out, err), (0, "done\n", ""))
        self.assertEqual(len(server.requests), 1)

    def test_other_failures_are_not_retried(self):
        for reply, message in [
            (http_reply(401, ""), "error: incorrect rpcuser or rpcpassword (authorization failed)\n"),
            (http_reply(503, ""), "error: server returned HTTP error 503\n"),
            (http_reply(200, "garbage"), "error: couldn't parse reply from server\n"),
            (rpc_reply(error={"code": -1, "message": "other"}), 'error: {"code":-1,"message":"other"}\n'),
        ]:
            with self.subTest(reply=reply), FakeServer([reply, OK_REPLY]) as server:
                self.assertRun(self.call(server, "-rpcwait", "getinfo"), 1, stderr=message)
                self.assertEqual(len(server.requests), 1)


class ConnectionTests(CliTestCase):
    def test_rpcconnect(self):
        for host, bind in [("127.0.0.2", "127.0.0.2"), ("localhost", "127.0.0.1")]:
            with self.subTest(host=host), FakeServer([OK_REPLY], host=bind) as server:
                self.assertRun(self.call(server, "-rpcconnect=" + host, "getinfo"), 0, stdout="done\n")
                # The Host header does not follow -rpcconnect.
                self.assertEqual(parse_request(server.requests[0])[1]["Host"], "127.0.0.1")

    def test_port_keeps_low_16_bits(self):
        with FakeServer([OK_REPLY]) as server:
            proc = self.cli("-rpcport=%d" % (server.port + 65536), "-rpcpassword=x", "getinfo")
            self.assertRun(proc, 0, stdout="done\n")

    def test_regtest_default_port(self):
        try:
            server = FakeServer([OK_REPLY], port=REGTEST_RPC_PORT)
        except OSError as e:
            self.skipTest("port %d is in use here: %s" % (REGTEST_RPC_PORT, e))
        with server:
            self.write("KLQCOIN.conf", "regtest=1\nrpcpassword=x\n")
            self.assertRun(self.cli("getinfo"), 0, stdout="done\n")
            self.assertEqual(len(server.requests), 1)


@unittest.skipUnless(shutil.which("openssl"), "the openssl command is needed to make a certificate")
class TLSTests(CliTestCase):
    def make_certificate(self, name, alt_names):
        """A self-signed certificate and the server context that presents it."""
        cert = os.path.join(self.datadir, name + ".pem")
        key = os.path.join(self.tmp, name + ".key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=" + name,
                        "-addext", "subjectAltName=" + alt_names],
                       check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        return cert, context

    def setUp(self):
        super().setUp()
        self.cert, self.tls = self.make_certificate("server", "IP:127.0.0.1,DNS:localhost")

    def test_verified_server(self):
        # The second takes the file inside the data directory.
        for args in (["-rpcsslcafile=" + self.cert], ["-rpcsslcafile=server.pem", "-rpcconnect=localhost"]):
            with self.subTest(args=args), FakeServer([rpc_reply("secure")], tls=self.tls) as server:
                self.assertRun(self.call(server, "-rpcssl", *args, "getblockhash", "7"), 0, stdout="secure\n")
                line, headers, body = parse_request(server.requests[0])
                self.assertEqual(line, "POST / HTTP/1.1")
                self.assertEqual(headers["Authorization"], basic("u:" + PASSWORD))
                self.assertEqual(body, b'{"method":"getblockhash","params":[7],"id":1}\n')

    def test_unverified_server_gets_no_credentials(self):
        other_cert, other_tls = self.make_certificate("other", "DNS:node.example")
        cases = [
            # Not in the system's store; also not retried under -rpcwait.
            (["-rpcwait"], "127.0.0.1", self.tls),
            # Trusted certificate, but it does not name this address...
            (["-rpcsslcafile=" + self.cert, "-rpcconnect=127.0.0.2"], "127.0.0.2", self.tls),
            # ...or this host name.
            (["-rpcsslcafile=" + other_cert, "-rpcconnect=localhost"], "127.0.0.1", other_tls),
        ]
        for args, bind, tls in cases:
            with self.subTest(args=args):
                with FakeServer([OK_REPLY], host=bind, tls=tls) as server:
                    proc = self.call(server, "-rpcssl", *args, "getinfo")
                self.assertEqual((proc.returncode, proc.stdout), (1, ""))
                self.assertTrue(proc.stderr.startswith("error: server certificate verification failed: "), proc.stderr)
                self.assertEqual(server.requests, [])
                self.assertEqual(server.tls_failures, 1)

    def test_explicitly_unverified(self):
        with FakeServer([rpc_reply("insecure")], tls=self.tls) as server:
            self.assertRun(self.call(server, "-rpcssl", "-rpcsslnoverify", "getinfo"), 0, stdout="insecure\n")

    def test_tls_failures(self):
        with FakeServer([OK_REPLY]) as server:
            self.assertRun(self.call(server, "-rpcssl", "getinfo"), 1, stderr="error: no response from server\n")
        with FakeServer([OK_REPLY], tls=self.tls) as server:
            proc = self.call(server, "-rpcssl", "-rpcsslcafile=/nonexistent/ca.pem", "getinfo")
            self.assertEqual(proc.returncode, 1)
            self.assertTrue(proc.stderr.startswith("error: cannot load trusted certificates from /nonexistent/ca.pem"),
                            proc.stderr)
            self.assertEqual(server.requests, [])


def main():
    global CLI
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True, help="path of the klqcoin-cli program")
    args, rest = parser.parse_known_args()
    CLI = os.path.abspath(args.cli)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
