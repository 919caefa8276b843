"""Keys, addresses and message signatures of the regression-test network,
computed here so that tests can check the node against an independent
implementation: secp256k1 arithmetic, base58 with checksum, private keys in
their import form, pay-to-key-hash and pay-to-script-hash addresses and
scripts, and compact signatures of signed messages."""

import hashlib
import secrets

# secp256k1
P = 2**256 - 2**32 - 977
N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
     0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)

# Base58 prefixes of the regression-test network.
PUBKEY_ADDRESS = 98
SCRIPT_ADDRESS = 12
SECRET_KEY = 108

MESSAGE_MAGIC = b"Umbrane Signed Message:\n"

# TEST ONLY: the private halves of the regression-test network's spork and
# alert keys (both with uncompressed public keys), so that tests can sign
# sporks and alerts. src/test/util/regtest_signing_keys.h holds the same.
REGTEST_SPORK_SECRET = 0x9b17c3db842ac12898b1752b8c61098dc29ebd884712c2864b6534689ee08e4a
REGTEST_ALERT_SECRET = 0x17677cbb76e0033f7d58fee3946bf720a86fd10b5de14ffa3e03623b5ec8c2c2

B58_DIGITS = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


def b58encode(data):
    n = int.from_bytes(data, "big")
    text = ""
    while n:
        n, r = divmod(n, 58)
        text = B58_DIGITS[r] + text
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + text


def b58check(data):
    return b58encode(data + sha256d(data)[:4])


def compact_size(n):
    if n < 253:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfd" + n.to_bytes(2, "little")
    if n <= 0xFFFFFFFF:
        return b"\xfe" + n.to_bytes(4, "little")
    return b"\xff" + n.to_bytes(8, "little")


def _point_add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % P == 0:
        return None
    if a == b:
        lam = 3 * a[0] * a[0] * pow(2 * a[1], -1, P) % P
    else:
        lam = (b[1] - a[1]) * pow(b[0] - a[0], -1, P) % P
    x = (lam * lam - a[0] - b[0]) % P
    return x, (lam * (a[0] - x) - a[1]) % P


def point_mul(k, point=G):
    result = None
    while k:
        if k & 1:
            result = _point_add(result, point)
        point = _point_add(point, point)
        k >>= 1
    return result


def encode_pubkey(point, compressed):
    x, y = point
    if compressed:
        return bytes([2 + (y & 1)]) + x.to_bytes(32, "big")
    return b"\x04" + x.to_bytes(32, "big") + y.to_bytes(32, "big")


class Key:
    """A private key with its public key, compressed unless asked."""

    def __init__(self, secret=None, compressed=True):
        self.secret = secret if secret is not None else secrets.randbelow(N - 1) + 1
        self.compressed = compressed
        self.point = point_mul(self.secret)

    @property
    def pubkey(self):
        return encode_pubkey(self.point, self.compressed)

    @property
    def wif(self):
        return b58check(bytes([SECRET_KEY]) + self.secret.to_bytes(32, "big") + (b"\x01" if self.compressed else b""))

    @property
    def address(self):
        return key_hash_address(hash160(self.pubkey))

    @property
    def p2pkh_script(self):
        return b"\x76\xa9\x14" + hash160(self.pubkey) + b"\x88\xac"

    def sign_message(self, message):
        """The compact signature of a signed message: a header byte that
        lets the verifier recover the key, then r and s."""
        z = int.from_bytes(message_hash(message), "big")
        while True:
            k = secrets.randbelow(N - 1) + 1
            rx, ry = point_mul(k)
            r = rx % N
            s = pow(k, -1, N) * (z + r * self.secret) % N
            if r == 0 or s == 0:
                continue
            recid = (ry & 1) | (2 if rx >= N else 0)
            if s > N // 2:
                s = N - s
                recid ^= 1
            header = 27 + recid + (4 if self.compressed else 0)
            return bytes([header]) + r.to_bytes(32, "big") + s.to_bytes(32, "big")


    def sign_der(self, digest):
        """A DER-encoded ECDSA signature of a 32-byte digest, with low s."""
        z = int.from_bytes(digest, "big")
        while True:
            k = secrets.randbelow(N - 1) + 1
            r = point_mul(k)[0] % N
            s = pow(k, -1, N) * (z + r * self.secret) % N
            if r and s:
                break
        s = min(s, N - s)

        def der_int(v):
            b = v.to_bytes(33, "big").lstrip(b"\0")
            if b[0] & 0x80:
                b = b"\0" + b
            return b"\x02" + bytes([len(b)]) + b
        body = der_int(r) + der_int(s)
        return b"\x30" + bytes([len(body)]) + body


def recover_message_key(message, sig):
    """The public key that made the compact signature sig of a signed
    message, in the form its header names; None when no key did."""
    if len(sig) != 65 or not 27 <= sig[0] < 35:
        return None
    recid, compressed = (sig[0] - 27) & 3, sig[0] >= 31
    r, s = int.from_bytes(sig[1:33], "big"), int.from_bytes(sig[33:], "big")
    x = r + (N if recid & 2 else 0)
    if not (0 < r < N and 0 < s < N) or x >= P:
        return None
    y = pow((x ** 3 + 7) % P, (P + 1) // 4, P)
    if (y * y - x ** 3 - 7) % P:
        return None
    if (y & 1) != (recid & 1):
        y = P - y
    z = int.from_bytes(message_hash(message), "big")
    r_inv = pow(r, -1, N)
    point = _point_add(point_mul(s * r_inv % N, (x, y)), point_mul(-z * r_inv % N))
    if point is None:
        return None
    return encode_pubkey(point, compressed)


def message_hash(message):
    text = message.encode() if isinstance(message, str) else message
    return sha256d(compact_size(len(MESSAGE_MAGIC)) + MESSAGE_MAGIC + compact_size(len(text)) + text)


def key_hash_address(key_hash):
    return b58check(bytes([PUBKEY_ADDRESS]) + key_hash)


def script_address(script):
    return b58check(bytes([SCRIPT_ADDRESS]) + hash160(script))


def p2sh_script(script):
    return b"\xa9\x14" + hash160(script) + b"\x87"


def multisig_script(m, pubkeys):
    """OP_m, the keys, OP_n, OP_CHECKMULTISIG."""
    out = bytes([0x50 + m])
    for pubkey in pubkeys:
        out += bytes([len(pubkey)]) + pubkey
    return out + bytes([0x50 + len(pubkeys), 0xAE])
