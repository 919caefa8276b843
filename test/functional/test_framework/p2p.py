"""A test peer that speaks the wire protocol to a node over loopback: message
framing with the regression-test start bytes and checksums, the version
handshake, and builders and parsers of the messages the tests exchange."""

import socket
import struct
import time

from .blocks import REGTEST_MAGIC
from .keys import compact_size, sha256d
from .util import LOOPBACK, TestFailure

PROTOCOL_VERSION = 70950
NODE_NETWORK = 1
HEADER_SIZE = 24
# Seconds a send may wait in all for the node to take its data.
SEND_TIMEOUT = 60

INV_TX = 1
INV_BLOCK = 2
INV_FILTERED_BLOCK = 3


def ser_string(data):
    if isinstance(data, str):
        data = data.encode()
    return compact_size(len(data)) + data


def read_compact_size(data, pos):
    first = data[pos]
    if first < 253:
        return first, pos + 1
    size = {253: 2, 254: 4, 255: 8}[first]
    return int.from_bytes(data[pos + 1:pos + 1 + size], "little"), pos + 1 + size


def read_string(data, pos):
    n, pos = read_compact_size(data, pos)
    return data[pos:pos + n], pos + n


def ser_address(ip="127.0.0.1", port=0, services=NODE_NETWORK, with_time=False, when=0):
    """A network address: IPv4 mapped into 16 bytes, port big-endian."""
    out = struct.pack("<I", when) if with_time else b""
    raw = b"\x00" * 10 + b"\xff\xff" + socket.inet_aton(ip)
    return out + struct.pack("<Q", services) + raw + struct.pack(">H", port)


def ser_inv(items):
    """items: (type, hash as hex text)."""
    return compact_size(len(items)) + b"".join(struct.pack("<i", t) + bytes.fromhex(h)[::-1] for t, h in items)


def parse_inv(payload):
    n, pos = read_compact_size(payload, 0)
    items = []
    for _ in range(n):
        t = struct.unpack("<i", payload[pos:pos + 4])[0]
        items.append((t, payload[pos + 4:pos + 36][::-1].hex()))
        pos += 36
    return items


def ser_locator(hashes):
    return struct.pack("<i", PROTOCOL_VERSION) + compact_size(len(hashes)) + b"".join(
        bytes.fromhex(h)[::-1] for h in hashes)


def getblocks_payload(locator_hashes, stop_hex="00" * 32):
    return ser_locator(locator_hashes) + bytes.fromhex(stop_hex)[::-1]


def parse_reject(payload):
    """(command, code, reason, hash hex or None)."""
    command, pos = read_string(payload, 0)
    code = payload[pos]
    reason, pos = read_string(payload, pos + 1)
    rest = payload[pos:pos + 32]
    return command.decode(), code, reason.decode(), rest[::-1].hex() if len(rest) == 32 else None


def version_payload(nonce, height=0, relay=True, version=PROTOCOL_VERSION, user_agent="/klq-test-peer:0.1/",
                    timestamp=None):
    when = int(time.time()) if timestamp is None else timestamp
    return (struct.pack("<iQq", version, NODE_NETWORK, when) + ser_address() + ser_address() +
            struct.pack("<Q", nonce) + ser_string(user_agent) + struct.pack("<i", height) +
            (b"\x01" if relay else b"\x00"))


def frame(command, payload=b"", magic=REGTEST_MAGIC, checksum=None):
    if checksum is None:
        checksum = sha256d(payload)[:4]
    return magic + command.encode().ljust(12, b"\x00") + struct.pack("<I", len(payload)) + checksum + payload


class PeerDisconnected(Exception):
    pass


class TestPeer:
    """One connection to a node. Messages are read into a list; the peer
    answers pings by itself unless told not to."""

    def __init__(self, port, host=LOOPBACK, timeout=30, source=None):
        """source: the local address to connect from (another loopback
        address makes another peer address for the node)."""
        self.sock = socket.create_connection((host, port), timeout=timeout,
                                             source_address=(source, 0) if source else None)
        self.buffer = b""
        self.received = []  # (command, payload)
        self.answer_pings = True

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def send(self, command, payload=b""):
        self.send_raw(frame(command, payload))

    def send_raw(self, data):
        """Sends with a time-out of its own, not the short one the last read
        left: a loaded node may stop reading for seconds while it works
        through what it has, and one that takes nothing still fails the test
        after SEND_TIMEOUT."""
        self.sock.settimeout(SEND_TIMEOUT)
        try:
            self.sock.sendall(data)
        except socket.timeout:
            raise TestFailure("the node did not take %d bytes sent to it within %ss" % (len(data), SEND_TIMEOUT)) from None

    def _read_some(self, timeout):
        self.sock.settimeout(timeout)
        try:
            chunk = self.sock.recv(1 << 20)
        except socket.timeout:
            return False
        except (ConnectionResetError, BrokenPipeError):
            raise PeerDisconnected("connection reset")
        if not chunk:
            raise PeerDisconnected("connection closed by the node")
        self.buffer += chunk
        while len(self.buffer) >= HEADER_SIZE:
            size = struct.unpack("<I", self.buffer[16:20])[0]
            if len(self.buffer) < HEADER_SIZE + size:
                break
            if self.buffer[:4] != REGTEST_MAGIC:
                raise TestFailure("message with foreign start bytes from the node")
            command = self.buffer[4:16].rstrip(b"\x00").decode()
            payload = self.buffer[HEADER_SIZE:HEADER_SIZE + size]
            if sha256d(payload)[:4] != self.buffer[20:24]:
                raise TestFailure("bad checksum on %s from the node" % command)
            self.buffer = self.buffer[HEADER_SIZE + size:]
            if command == "ping" and self.answer_pings and len(payload) == 8:
                self.send("pong", payload)
            self.received.append((command, payload))
        return True

    def wait_for(self, command, timeout=30, predicate=None):
        """Pops and returns the payload of the first received message of
        that command (that the predicate accepts); other messages stay."""
        deadline = time.time() + timeout
        while True:
            for i, (cmd, payload) in enumerate(self.received):
                if cmd == command and (predicate is None or predicate(payload)):
                    del self.received[i]
                    return payload
            left = deadline - time.time()
            if left <= 0:
                raise TestFailure("no %r from the node within %ss (got %s)" %
                                  (command, timeout, [c for c, _ in self.received]))
            self._read_some(min(left, 1.0))

    def collect(self, seconds):
        """Reads for a while and returns what arrived (also kept)."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            self._read_some(max(0.01, deadline - time.time()))
        return list(self.received)

    def wait_for_disconnect(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                self._read_some(min(1.0, deadline - time.time()))
            except PeerDisconnected:
                return
        raise TestFailure("the node kept the connection open for %ss" % timeout)

    def handshake(self, nonce=0x5EED, height=0, relay=True, timestamp=None):
        """Sends our version (with our clock, or the given time), waits for
        the node's version and verack, answers with verack. Returns the
        node's version payload."""
        self.send("version", version_payload(nonce, height, relay, timestamp=timestamp))
        theirs = self.wait_for("version")
        self.wait_for("verack")
        self.send("verack")
        return theirs

    def sync_with_ping(self, nonce=0xC0FFEE, timeout=30):
        """A ping round trip: everything sent before it has been handled."""
        self.send("ping", struct.pack("<Q", nonce))
        self.wait_for("pong", timeout, lambda p: p == struct.pack("<Q", nonce))
