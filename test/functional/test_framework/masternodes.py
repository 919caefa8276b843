"""Masternode pings and announcements built and signed here, in the layout
the node reads them from "mnp" and "mnb": their signed texts, hashes and
serialization, the whole-list request "dseg", and an announcement sent
through a test peer."""

import socket
import struct

from .keys import Key, compact_size, sha256d
from .p2p import TestPeer, ser_string
from .util import LOOPBACK, free_port, wait_until

PROTOCOL_VERSION = 70950
INV_MN_ANNOUNCE = 14
INV_MN_PING = 15


def ser_txin(txid_hex, n, script_sig=b"", sequence=0xFFFFFFFF):
    return (bytes.fromhex(txid_hex)[::-1] + struct.pack("<I", n) + compact_size(len(script_sig)) + script_sig +
            struct.pack("<I", sequence))


def ser_service(ip, port):
    """An IPv4 address mapped into 16 bytes, the port big-endian."""
    return b"\x00" * 10 + b"\xff\xff" + socket.inet_aton(ip) + struct.pack(">H", port)


def dseg_payload(txid_hex=None, n=0):
    """A request for one entry, or (without a txid) for the whole list."""
    if txid_hex is None:
        return ser_txin("00" * 32, 0xFFFFFFFF)
    return ser_txin(txid_hex, n)


class SignedByMasternode:
    """A message signed with the masternode key over its signed_text()."""

    def sign(self, masternode_key):
        self.sig = masternode_key.sign_message(self.signed_text())
        return self


class Ping(SignedByMasternode):
    def __init__(self, txid_hex, n, block_hash_hex, sig_time):
        self.txid_hex = txid_hex
        self.n = n
        self.block_hash_hex = block_hash_hex
        self.sig_time = sig_time
        self.sig = b""

    def signed_text(self):
        return ("CTxIn(COutPoint(%s, %d), scriptSig=)%s%d" %
                (self.txid_hex, self.n, self.block_hash_hex, self.sig_time)).encode()

    @property
    def hash(self):
        return sha256d(ser_txin(self.txid_hex, self.n) + struct.pack("<q", self.sig_time))[::-1].hex()

    def serialize(self):
        return (ser_txin(self.txid_hex, self.n) + bytes.fromhex(self.block_hash_hex)[::-1] +
                struct.pack("<q", self.sig_time) + ser_string(self.sig))


class Broadcast:
    """An announcement of the collateral output n of txid, signed with the
    collateral key, carrying its first ping."""

    def __init__(self, txid_hex, n, ip, port, collateral_key, masternode_key, sig_time, ping,
                 protocol=PROTOCOL_VERSION):
        self.txid_hex = txid_hex
        self.n = n
        self.ip = ip
        self.port = port
        self.collateral_key = collateral_key
        self.masternode_key = masternode_key
        self.sig_time = sig_time
        self.ping = ping
        self.protocol = protocol
        self.sig = b""

    def signed_text(self):
        return (("%s:%d%d" % (self.ip, self.port, self.sig_time)).encode() + self.collateral_key.pubkey +
                self.masternode_key.pubkey + str(self.protocol).encode())

    def sign(self):
        self.sig = self.collateral_key.sign_message(self.signed_text())
        return self

    @property
    def hash(self):
        pubkey = self.collateral_key.pubkey
        return sha256d(struct.pack("<q", self.sig_time) + compact_size(len(pubkey)) + pubkey)[::-1].hex()

    def serialize(self):
        return (ser_txin(self.txid_hex, self.n) + ser_service(self.ip, self.port) +
                ser_string(self.collateral_key.pubkey) + ser_string(self.masternode_key.pubkey) + ser_string(self.sig) +
                struct.pack("<q", self.sig_time) + struct.pack("<i", self.protocol) + self.ping.serialize() +
                struct.pack("<q", 0))


def announce_masternode(node, txid_hex, n, mn_port, collateral_key, masternode_key, sig_time):
    """Announces to node, through a test peer, the masternode at LOOPBACK:mn_port
    with the collateral output n of txid_hex, its first ping naming the block
    12 below node's tip; returns once node has handled it."""
    block_hash = node.rpc.getblockhash(node.rpc.getblockcount() - 12)
    ping = Ping(txid_hex, n, block_hash, sig_time).sign(masternode_key)
    mnb = Broadcast(txid_hex, n, LOOPBACK, mn_port, collateral_key, masternode_key, sig_time, ping).sign()
    peer = TestPeer(node.port)
    peer.handshake()
    peer.send("mnb", mnb.serialize())
    peer.sync_with_ping()
    peer.close()
    return mnb


# Masternodes whose keys the test holds: the collateral each is paid, its
# announcement, and the lock and payment votes it signs.

COLLATERAL_COINS = 50000


def uint256_from_hex(hex_text):
    """A hash shown in hex as the number the node adds hashes up as."""
    return int.from_bytes(bytes.fromhex(hex_text)[::-1], "little")


def p2pkh_script_text(script):
    """The text the node gives a pay-to-key-hash output script."""
    assert len(script) == 25 and script[:3] == b"\x76\xa9\x14" and script[23:] == b"\x88\xac", script.hex()
    return "OP_DUP OP_HASH160 %s OP_EQUALVERIFY OP_CHECKSIG" % script[3:23].hex()


class LockVote(SignedByMasternode):
    """A "txlvote": the masternode with collateral output n of collateral_txid
    votes for the lock of txid at a lock height."""

    def __init__(self, collateral_txid, n, txid_hex, height):
        self.collateral_txid = collateral_txid
        self.n = n
        self.txid_hex = txid_hex
        self.height = height
        self.sig = b""

    def signed_text(self):
        return ("%s%d" % (self.txid_hex, self.height)).encode()

    @property
    def hash(self):
        """The sum of the voter's outpoint hash, its index and the txid."""
        total = (uint256_from_hex(self.collateral_txid) + self.n + uint256_from_hex(self.txid_hex)) % 2**256
        return total.to_bytes(32, "little")[::-1].hex()

    def serialize(self):
        return (bytes.fromhex(self.txid_hex)[::-1] + ser_txin(self.collateral_txid, self.n) + ser_string(self.sig) +
                struct.pack("<i", self.height))


class PaymentVote(SignedByMasternode):
    """An "mnw": the masternode with collateral output n of collateral_txid
    votes that the block at height pays payee_script."""

    def __init__(self, collateral_txid, n, height, payee_script):
        self.collateral_txid = collateral_txid
        self.n = n
        self.height = height
        self.payee_script = payee_script
        self.sig = b""

    def signed_text(self):
        return ("%s-%d%d%s" % (self.collateral_txid, self.n, self.height,
                               p2pkh_script_text(self.payee_script))).encode()

    def serialize(self):
        return (ser_txin(self.collateral_txid, self.n) + struct.pack("<i", self.height) +
                ser_string(self.payee_script) + ser_string(self.sig))


class TestMasternode:
    """A masternode that exists only as keys held here and an announcement;
    it listens nowhere. fund_masternodes pays its collateral."""

    def __init__(self):
        self.collateral_key = Key()
        self.masternode_key = Key()
        self.port = free_port()
        self.txid = None
        self.n = None

    def announce(self, node, sig_time):
        return announce_masternode(node, self.txid, self.n, self.port, self.collateral_key, self.masternode_key,
                                   sig_time)

    def lock_vote(self, txid_hex, height):
        return LockVote(self.txid, self.n, txid_hex, height).sign(self.masternode_key)

    def payment_vote(self, height, payee_script):
        return PaymentVote(self.txid, self.n, height, payee_script).sign(self.masternode_key)


def fund_masternodes(rpc, count):
    """Pays count collaterals of 50,000 coins from rpc's wallet in one
    transaction; returns the masternodes, each knowing its output."""
    masternodes = [TestMasternode() for _ in range(count)]
    txid = rpc.sendmany("", {mn.collateral_key.address: COLLATERAL_COINS for mn in masternodes})
    outputs = {out["scriptPubKey"]["hex"]: out["n"] for out in rpc.getrawtransaction(txid, 1)["vout"]}
    for mn in masternodes:
        mn.txid, mn.n = txid, outputs[mn.collateral_key.p2pkh_script.hex()]
    return masternodes


def enabled_masternodes(node):
    """The collateral outpoints node lists as enabled."""
    return sorted((m["txhash"], m["outidx"]) for m in node.rpc.listmasternodes() if m["status"] == "ENABLED")


def announce_and_enable(masternodes, sender, clocks, hot_node, listers):
    """A test peer of sender announces the masternodes, signed 30 seconds past
    sender's tip with every clock 60 seconds past it; returns once hot_node,
    holding the last one's masternode key, has taken it over and every node
    of listers lists them all as enabled."""
    tip_time = sender.rpc.getblock(sender.rpc.getbestblockhash())["time"]
    clocks.set(tip_time + 60)
    for mn in masternodes:
        mn.announce(sender, tip_time + 30)
    hot_node.wait_for_log("EnableHotColdMasterNode() - Enabled! You may shut down the cold daemon.")
    expected = sorted((mn.txid, mn.n) for mn in masternodes)
    for node in listers:
        wait_until(lambda node=node: enabled_masternodes(node) == expected,
                   what="node%d to list the %d masternodes" % (node.index, len(masternodes)))


def send_messages(node, messages):
    """Sends (command, payload) messages to node through one test peer and
    returns once node has handled them."""
    peer = TestPeer(node.port)
    peer.handshake()
    for command, payload in messages:
        peer.send(command, payload)
    peer.sync_with_ping()
    peer.close()
