"""Transactions and proof-of-work blocks of the regression-test network built
here, so that a test can give a node a chain whose coinbases pay keys the
test holds: serialization, merkle roots, header hashes (through the
klq-hash11 tool of the build), the nonce search, and block files in the
layout that "-loadblock" reads."""

import os
import struct
import subprocess

from .keys import compact_size, sha256d
from .util import TestFailure

REGTEST_MAGIC = bytes([0x20, 0xEE, 0x32, 0xBC])
# The proof-of-work limit of the regression-test network in compact form:
# about every second header meets it.
REGTEST_BITS = 0x207FFFFF
BLOCK_VERSION = 4
COIN = 100000000


def script_number(n):
    """The push of a small non-negative number, as a coinbase's height."""
    if n == 0:
        return b"\x00"
    if n <= 16:
        return bytes([0x50 + n])
    data = n.to_bytes((n.bit_length() + 8) // 8, "little")
    return bytes([len(data)]) + data


class TxIn:
    def __init__(self, txid_hex, n, script_sig=b"", sequence=0xFFFFFFFF):
        self.prev_hash = bytes.fromhex(txid_hex)[::-1]
        self.n = n
        self.script_sig = script_sig
        self.sequence = sequence

    def serialize(self):
        return (self.prev_hash + struct.pack("<I", self.n) + compact_size(len(self.script_sig)) + self.script_sig +
                struct.pack("<I", self.sequence))


class Tx:
    def __init__(self, vin, vout, version=1, locktime=0):
        self.vin = vin
        self.vout = vout  # (amount in base units, script)
        self.version = version
        self.locktime = locktime

    def serialize(self):
        out = struct.pack("<i", self.version) + compact_size(len(self.vin))
        out += b"".join(i.serialize() for i in self.vin)
        out += compact_size(len(self.vout))
        for amount, script in self.vout:
            out += struct.pack("<q", amount) + compact_size(len(script)) + script
        return out + struct.pack("<I", self.locktime)

    @property
    def txid(self):
        return sha256d(self.serialize())[::-1].hex()


class RawTx:
    """A transaction given as hex, to be placed into a block."""

    def __init__(self, hex_text):
        self.data = bytes.fromhex(hex_text)

    def serialize(self):
        return self.data

    @property
    def txid(self):
        return sha256d(self.data)[::-1].hex()


def coinbase(height, amount, script):
    """The coinbase of a block at height paying amount to script."""
    vin = [TxIn("00" * 32, 0xFFFFFFFF, script_number(height) + b"\x00")]
    return Tx(vin, [(amount, script)])


def merkle_root(txids):
    level = [bytes.fromhex(t)[::-1] for t in txids]
    while len(level) > 1:
        if len(level) % 2:
            level.append(level[-1])
        level = [sha256d(level[i] + level[i + 1]) for i in range(0, len(level), 2)]
    return level[0]


class HeaderHasher:
    """Block-header hashes from the build's klq-hash11 tool, many per call."""

    def __init__(self, build_dir):
        self.tool = os.path.join(build_dir, "src", "test", "klq-hash11")
        if not os.access(self.tool, os.X_OK):
            raise TestFailure("no klq-hash11 at %s" % self.tool)

    def hashes(self, headers):
        text = "".join(h.hex() + "\n" for h in headers)
        result = subprocess.run([self.tool], input=text, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise TestFailure("klq-hash11 failed: %s" % result.stderr)
        return result.stdout.split()


class Block:
    def __init__(self, prev_hash_hex, time, txs, bits=REGTEST_BITS, version=BLOCK_VERSION):
        self.version = version
        self.prev_hash_hex = prev_hash_hex
        self.time = time
        self.bits = bits
        self.nonce = 0
        self.txs = txs
        self.hash_hex = None

    def header(self, nonce=None):
        root = merkle_root([tx.txid for tx in self.txs])
        return (struct.pack("<i", self.version) + bytes.fromhex(self.prev_hash_hex)[::-1] + root +
                struct.pack("<III", self.time, self.bits, self.nonce if nonce is None else nonce))

    def solve(self, hasher):
        """Finds a nonce whose header hash meets the bits."""
        target = _target(self.bits)
        for start in range(0, 1 << 32, 64):
            nonces = list(range(start, start + 64))
            for nonce, h in zip(nonces, hasher.hashes([self.header(n) for n in nonces])):
                if int(h, 16) <= target:
                    self.nonce = nonce
                    self.hash_hex = h
                    return self
        raise TestFailure("no nonce found")

    def serialize(self):
        return self.header() + compact_size(len(self.txs)) + b"".join(tx.serialize() for tx in self.txs)


def _target(bits):
    return (bits & 0xFFFFFF) << (8 * ((bits >> 24) - 3))


def read_first_block_header(block_file):
    """The 80-byte header of the first record of a block file (the genesis
    block of a fresh node)."""
    with open(block_file, "rb") as f:
        record = f.read(88)
    if len(record) < 88 or record[:4] != REGTEST_MAGIC:
        raise TestFailure("no block record at the start of %s" % block_file)
    return record[8:88]


def build_chain(hasher, genesis_header, count, script, spacing=120):
    """count blocks on the genesis block, each with a coinbase of one coin
    paying script, one spacing apart in time."""
    prev_hash = hasher.hashes([genesis_header])[0]
    time = struct.unpack("<I", genesis_header[68:72])[0]
    blocks = []
    for height in range(1, count + 1):
        time += spacing
        block = Block(prev_hash, time, [coinbase(height, COIN, script)]).solve(hasher)
        blocks.append(block)
        prev_hash = block.hash_hex
    return blocks


def write_block_file(path, blocks):
    """The blocks as records of a block file: magic, size, block."""
    with open(path, "wb") as f:
        for block in blocks:
            data = block.serialize()
            f.write(REGTEST_MAGIC + struct.pack("<I", len(data)) + data)
