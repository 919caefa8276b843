"""Masternode pings and announcements built and signed here, in the layout
the node reads them from "mnp" and "mnb": their signed texts, hashes and
serialization, the whole-list request "dseg", and an announcement sent
through a test peer."""

import socket
import struct

from .keys import compact_size, sha256d
from .p2p import TestPeer, ser_string
from .util import LOOPBACK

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


class Ping:
    def __init__(self, txid_hex, n, block_hash_hex, sig_time):
        self.txid_hex = txid_hex
        self.n = n
        self.block_hash_hex = block_hash_hex
        self.sig_time = sig_time
        self.sig = b""

    def signed_text(self):
        return ("CTxIn(COutPoint(%s, %d), scriptSig=)%s%d" %
                (self.txid_hex, self.n, self.block_hash_hex, self.sig_time)).encode()

    def sign(self, masternode_key):
        self.sig = masternode_key.sign_message(self.signed_text())
        return self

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
