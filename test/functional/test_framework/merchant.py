#!/usr/bin/env python3
"""A payment-request merchant for tests, on 127.0.0.1 only.

It serves payment requests over HTTP and HTTPS, takes the Payment a wallet
posts after paying, and answers with an acknowledgement. A test CA and a
merchant certificate are made at start with the openssl command line tool in
a temporary folder; requests marked signed carry the merchant certificate and
an "x509+sha256" signature made with the merchant key. The messages are
encoded and decoded by the small protocol-buffer codec below.

Use from Python:

    merchant = TestMerchant()           # or TestMerchant(workdir)
    merchant.start()
    url = merchant.add_request("order1", outputs=[(script, 150000000)],
                               memo="Order 1", signed=True, ack_memo="Thanks")
    uri = merchant.payment_uri("order1")  # "klqcoin:?r=" + the quoted URL
    ...                                   # hand uri or url to klqcoin-qt
    merchant.wait_for_payments(1)
    payment = merchant.payments()[0]      # a dict, see _decode_payment
    merchant.stop()

merchant.ca_file is the PEM file of the test CA (give it to klqcoin-qt with
"-rootcertificates"); p2pkh_script(address) builds the output script of a
key-hash address.

Use from another program: "merchant.py [--dir DIR]" prints one JSON line
{"ca_file", "http_port", "https_port"}, then reads one JSON command per line
on standard input and answers each with one JSON line:
    {"op": "add_request", "name": ..., <add_request arguments>}
        outputs as [{"script": hex, "amount": n}], merchant_data and raw as hex
        -> {"url": ..., "uri": ..., "size": n}
    {"op": "payments"} -> {"payments": [payment with bytes as hex, ...]}
    {"op": "set_https_silent", "silent": bool} -> {"silent": bool}
    {"op": "silent_connections"} -> {"taken": n, "ended": n}
    {"op": "stop"} (or the end of input) -> {"stopped": true}, then it exits.
"""

import hashlib
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

MIME_PAYMENTREQUEST = "application/klqcoin-paymentrequest"
MIME_PAYMENT = "application/klqcoin-payment"
MIME_PAYMENTACK = "application/klqcoin-paymentack"
MERCHANT_NAME = "Test Merchant"
CA_NAME = "KLQ Test Root CA"

# ---------------------------------------------------------------------------
# Protocol buffers: the wire format of the few messages used here.

WIRE_VARINT, WIRE_64BIT, WIRE_BYTES, WIRE_32BIT = 0, 1, 2, 5


def _varint(n):
    if n < 0:
        raise ValueError("negative varint")
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def _field_varint(number, value):
    return _varint(number << 3 | WIRE_VARINT) + _varint(value)


def _field_bytes(number, value):
    if isinstance(value, str):
        value = value.encode("utf-8")
    return _varint(number << 3 | WIRE_BYTES) + _varint(len(value)) + value


def _read_varint(data, pos):
    shift = 0
    value = 0
    while True:
        if pos >= len(data):
            raise ValueError("truncated varint")
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        if not byte & 0x80:
            return value, pos
        shift += 7
        if shift > 63:
            raise ValueError("varint too long")


def decode_fields(data):
    """The (field number, value) pairs of a message, in order: ints for
    varints, bytes for everything else."""
    fields = []
    pos = 0
    while pos < len(data):
        key, pos = _read_varint(data, pos)
        number, wire = key >> 3, key & 7
        if wire == WIRE_VARINT:
            value, pos = _read_varint(data, pos)
        elif wire == WIRE_BYTES:
            length, pos = _read_varint(data, pos)
            if pos + length > len(data):
                raise ValueError("truncated field")
            value = data[pos:pos + length]
            pos += length
        elif wire in (WIRE_64BIT, WIRE_32BIT):
            size = 8 if wire == WIRE_64BIT else 4
            if pos + size > len(data):
                raise ValueError("truncated field")
            value = data[pos:pos + size]
            pos += size
        else:
            raise ValueError("unknown wire type %d" % wire)
        fields.append((number, value))
    return fields


def encode_output(script, amount=None):
    out = b""
    if amount is not None:
        out += _field_varint(1, amount)
    return out + _field_bytes(2, script)


def encode_details(outputs, time_, network="regtest", expires=None, memo=None, payment_url=None, merchant_data=None):
    out = b""
    if network is not None:
        out += _field_bytes(1, network)
    for script, amount in outputs:
        out += _field_bytes(2, encode_output(script, amount))
    out += _field_varint(3, time_)
    if expires is not None:
        out += _field_varint(4, expires)
    if memo is not None:
        out += _field_bytes(5, memo)
    if payment_url is not None:
        out += _field_bytes(6, payment_url)
    if merchant_data is not None:
        out += _field_bytes(7, merchant_data)
    return out


def encode_request(serialized_details, pki_type="none", pki_data=None, signature=None):
    """A PaymentRequest; with signature None the field is left out."""
    out = _field_varint(1, 1) + _field_bytes(2, pki_type)
    if pki_data is not None:
        out += _field_bytes(3, pki_data)
    out += _field_bytes(4, serialized_details)
    if signature is not None:
        out += _field_bytes(5, signature)
    return out


def encode_certificates(der_list):
    return b"".join(_field_bytes(1, der) for der in der_list)


def encode_payment_ack(payment, memo=None):
    out = _field_bytes(1, payment)
    if memo is not None:
        out += _field_bytes(2, memo)
    return out


def _decode_output(data):
    output = {"amount": None, "script": None}
    for number, value in decode_fields(data):
        if number == 1:
            output["amount"] = value
        elif number == 2:
            output["script"] = bytes(value)
    return output


def _decode_payment(data):
    """A Payment as a dict: merchant_data (bytes or None), transactions (list
    of bytes), refund_to (list of {"amount", "script"}), memo (str or None)."""
    payment = {"merchant_data": None, "transactions": [], "refund_to": [], "memo": None}
    for number, value in decode_fields(data):
        if number == 1:
            payment["merchant_data"] = bytes(value)
        elif number == 2:
            payment["transactions"].append(bytes(value))
        elif number == 3:
            payment["refund_to"].append(_decode_output(value))
        elif number == 4:
            payment["memo"] = bytes(value).decode("utf-8")
    return payment


# ---------------------------------------------------------------------------
# Addresses and scripts.

B58_ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def base58check_decode(text):
    n = 0
    for ch in text:
        n = n * 58 + B58_ALPHABET.index(ch)
    raw = n.to_bytes((n.bit_length() + 7) // 8, "big") if n else b""
    raw = b"\0" * (len(text) - len(text.lstrip("1"))) + raw
    payload, check = raw[:-4], raw[-4:]
    if hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4] != check:
        raise ValueError("bad address checksum")
    return payload


def p2pkh_script(address):
    """The pay-to-key-hash output script of a key-hash address."""
    payload = base58check_decode(address)
    if len(payload) != 21:
        raise ValueError("not a key-hash address")
    return b"\x76\xa9\x14" + payload[1:] + b"\x88\xac"


# ---------------------------------------------------------------------------
# Certificates.

def _openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    """The test CA and the merchant's key and certificate (for 127.0.0.1)."""
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
             "-subj", "/CN=" + CA_NAME, "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "merchant.key", "-out", "merchant.csr",
             "-subj", "/CN=" + MERCHANT_NAME, cwd=folder)
    with open(os.path.join(folder, "merchant.ext"), "w", encoding="utf-8") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    _openssl("x509", "-req", "-in", "merchant.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "2",
             "-days", "30", "-out", "merchant.pem", "-extfile", "merchant.ext", cwd=folder)
    _openssl("x509", "-in", "merchant.pem", "-outform", "DER", "-out", "merchant.der", cwd=folder)


def sign_sha256(key_file, data, folder):
    result = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key_file], input=data, cwd=folder,
                            check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.stdout


# ---------------------------------------------------------------------------
# The servers.

class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        item = self.server.merchant._request_bytes(parts[1]) if len(parts) == 2 and parts[0] == "request" else None
        if item is None:
            self._reply(404, b"no such request")
            return
        data, stall_after = item
        if stall_after is None:
            self._reply(200, data, MIME_PAYMENTREQUEST)
            return
        # Announces a huge body, sends part of it and then nothing.
        self.send_response(200)
        self.send_header("Content-Type", MIME_PAYMENTREQUEST)
        self.send_header("Content-Length", "100000000")
        self.end_headers()
        self.wfile.write(b"\0" * stall_after)
        self.wfile.flush()
        self.server.merchant._stopping.wait(60)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        if length < 0 or length > 1000000:
            self._reply(400, b"bad length")
            return
        body = self.rfile.read(length)
        parts = self.path.strip("/").split("/")
        if len(parts) != 2 or parts[0] != "pay":
            self._reply(404, b"no such payment URL")
            return
        reply = self.server.merchant._take_payment(parts[1], body, dict(self.headers.items()))
        if reply is None:
            self._reply(400, b"bad payment")
            return
        self._reply(200, reply, MIME_PAYMENTACK)


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, merchant, tls_context=None):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.merchant = merchant
        self.tls_context = tls_context

    def finish_request(self, request, client_address):
        # The handshake runs in the connection's own thread, so a client
        # that refuses the certificate does not stall the others.
        if self.tls_context is not None:
            if self.merchant._silent.is_set():
                self.merchant._hold_silently(request)
                return
            request = self.tls_context.wrap_socket(request, server_side=True)
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        # Refused handshakes are part of the tests.
        pass


class TestMerchant:
    """See the module's description."""

    def __init__(self, workdir=None):
        self._own_dir = workdir is None
        self.workdir = tempfile.mkdtemp(prefix="klq-merchant-") if workdir is None else workdir
        self.ca_file = os.path.join(self.workdir, "ca.pem")
        self._lock = threading.Lock()
        self._requests = {}  # name -> (serialized request, ack memo, ack pad)
        self._payments = []
        self._servers = []
        self._threads = []
        self._stopping = threading.Event()
        self._silent = threading.Event()
        self._silent_taken = 0
        self._silent_ended = 0

    def start(self):
        os.makedirs(self.workdir, exist_ok=True)
        make_certificates(self.workdir)
        with open(os.path.join(self.workdir, "merchant.der"), "rb") as f:
            self._merchant_der = f.read()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(self.workdir, "merchant.pem"), os.path.join(self.workdir, "merchant.key"))
        self._http = _Server(self)
        self._https = _Server(self, context)
        for server in (self._http, self._https):
            thread = threading.Thread(target=server.serve_forever, daemon=True)
            thread.start()
            self._servers.append(server)
            self._threads.append(thread)

    def stop(self):
        self._stopping.set()
        for server in self._servers:
            server.shutdown()
            server.server_close()
        for thread in self._threads:
            thread.join()
        self._servers, self._threads = [], []
        if self._own_dir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    @property
    def http_port(self):
        return self._http.server_address[1]

    @property
    def https_port(self):
        return self._https.server_address[1]

    def base_url(self, https=True):
        return "%s://127.0.0.1:%d" % ("https" if https else "http", self.https_port if https else self.http_port)

    def request_url(self, name, https=True):
        return "%s/request/%s" % (self.base_url(https), name)

    def payment_uri(self, name, https=True):
        return "klqcoin:?r=" + urllib.parse.quote(self.request_url(name, https), safe="")

    def add_request(self, name, outputs, network="regtest", memo=None, signed=False, https=True, time_=None,
                    expires=None, payment_url=True, merchant_data=None, pad_to=None, ack_memo="", ack_pad_to=None,
                    raw=None, stall_after=None):
        """Serves a request under request_url(name) and returns that URL.

        outputs: (script bytes, amount or None) pairs. network None leaves
        the field out. payment_url True points at this merchant (same scheme),
        a text is used as it stands, None leaves it out. merchant_data
        defaults to the name. pad_to lengthens the memo until the serialized
        request has exactly that many bytes; ack_pad_to does the same for the
        acknowledgement. raw (bytes) is served instead of a request.
        stall_after (a number of bytes) serves a reply that announces 100 MB,
        sends that many zero bytes and then stalls."""
        if payment_url is True:
            payment_url = "%s/pay/%s" % (self.base_url(https), name)
        if merchant_data is None:
            merchant_data = name.encode("utf-8")
        time_ = int(time.time()) if time_ is None else time_

        def build(memo_text):
            details = encode_details(outputs, time_, network, expires, memo_text, payment_url, merchant_data)
            if not signed:
                return encode_request(details)
            pki_data = encode_certificates([self._merchant_der])
            unsigned = encode_request(details, "x509+sha256", pki_data, b"")
            signature = sign_sha256("merchant.key", unsigned, self.workdir)
            return encode_request(details, "x509+sha256", pki_data, signature)

        data = build(memo) if raw is None else raw
        if pad_to is not None and raw is None:
            data = _pad(build, memo or "", pad_to)
        with self._lock:
            self._requests[name] = (data, ack_memo, ack_pad_to, stall_after)
        return self.request_url(name, https)

    def request_size(self, name):
        with self._lock:
            return len(self._requests[name][0])

    def payments(self):
        """The Payments received so far, in order: dicts of _decode_payment
        with "name" (the request's), "content_type" and "accept"."""
        with self._lock:
            return list(self._payments)

    def wait_for_payments(self, count, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if len(self.payments()) >= count:
                return self.payments()
            time.sleep(0.05)
        raise AssertionError("merchant got %d payments, expected %d" % (len(self.payments()), count))

    def set_https_silent(self, silent):
        """While silent, the HTTPS server takes new connections and never
        answers on them: no handshake, nothing sent; what the client sends is
        read and dropped until it closes the connection."""
        if silent:
            self._silent.set()
        else:
            self._silent.clear()

    def silent_connections(self):
        """(taken, ended): the connections the silent HTTPS server took, and
        how many of them the client has closed."""
        with self._lock:
            return self._silent_taken, self._silent_ended

    def _hold_silently(self, sock):
        with self._lock:
            self._silent_taken += 1
        sock.settimeout(0.2)
        while not self._stopping.is_set():
            try:
                if not sock.recv(4096):
                    break
            except TimeoutError:
                continue
            except OSError:
                break
        else:
            return
        with self._lock:
            self._silent_ended += 1

    def _request_bytes(self, name):
        with self._lock:
            item = self._requests.get(name)
        return None if item is None else (item[0], item[3])

    def _take_payment(self, name, body, headers):
        with self._lock:
            item = self._requests.get(name)
        if item is None:
            return None
        try:
            payment = _decode_payment(body)
        except ValueError:
            return None
        headers = {k.lower(): v for k, v in headers.items()}
        payment.update(name=name, content_type=headers.get("content-type"), accept=headers.get("accept"))
        with self._lock:
            self._payments.append(payment)
        _, ack_memo, ack_pad_to, _ = item
        if ack_pad_to is None:
            return encode_payment_ack(body, ack_memo)
        return _pad(lambda memo: encode_payment_ack(body, memo), ack_memo, ack_pad_to)


def _pad(build, memo, size):
    """build(text) for the memo lengthened with "x" until the result has
    exactly size bytes."""
    extra = 0
    for _ in range(20):
        data = build(memo + "x" * extra)
        missing = size - len(data)
        if missing == 0:
            return data
        extra += missing
        if extra < 0:
            break
    raise ValueError("cannot pad to %d bytes" % size)


# ---------------------------------------------------------------------------
# The command line.

def _json_payment(payment):
    out = dict(payment)
    out["merchant_data"] = None if payment["merchant_data"] is None else payment["merchant_data"].hex()
    out["transactions"] = [tx.hex() for tx in payment["transactions"]]
    out["refund_to"] = [{"amount": r["amount"], "script": None if r["script"] is None else r["script"].hex()}
                        for r in payment["refund_to"]]
    return out


def _command(merchant, command):
    op = command.pop("op", None)
    if op == "add_request":
        name = command.pop("name")
        command["outputs"] = [(bytes.fromhex(o["script"]), o.get("amount")) for o in command.get("outputs", [])]
        for field in ("merchant_data", "raw"):
            if command.get(field) is not None:
                command[field] = bytes.fromhex(command[field])
        if "time" in command:
            command["time_"] = command.pop("time")
        url = merchant.add_request(name, **command)
        return {"url": url, "uri": merchant.payment_uri(name, command.get("https", True)),
                "size": merchant.request_size(name)}
    if op == "payments":
        return {"payments": [_json_payment(p) for p in merchant.payments()]}
    if op == "set_https_silent":
        merchant.set_https_silent(bool(command["silent"]))
        return {"silent": bool(command["silent"])}
    if op == "silent_connections":
        taken, ended = merchant.silent_connections()
        return {"taken": taken, "ended": ended}
    return {"error": "unknown op %r" % op}


def main(argv):
    workdir = None
    if len(argv) == 3 and argv[1] == "--dir":
        workdir = argv[2]
    elif len(argv) != 1:
        sys.stderr.write("usage: merchant.py [--dir DIR]\n")
        return 2
    merchant = TestMerchant(workdir)
    merchant.start()
    try:
        print(json.dumps({"ca_file": merchant.ca_file, "http_port": merchant.http_port,
                          "https_port": merchant.https_port}), flush=True)
        for line in sys.stdin:
            if not line.strip():
                continue
            try:
                command = json.loads(line)
                if command.get("op") == "stop":
                    break
                reply = _command(merchant, command)
            except (ValueError, KeyError, TypeError) as e:
                reply = {"error": str(e)}
            print(json.dumps(reply), flush=True)
        print(json.dumps({"stopped": True}), flush=True)
    finally:
        merchant.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
