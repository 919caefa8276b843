#!/usr/bin/env python3
"""Raw transactions on a funded regtest chain: create, sign (with given keys,
and a 2-of-2 multisig in two calls), send, fetch from the pool and from a
block; and the offline commands checked against keys and scripts computed
by the test itself: decoderawtransaction, decodescript, validateaddress,
createmultisig and verifymessage.

The chain is built by the test: proof-of-work blocks whose coinbases pay a
key the test holds, imported by the node with "-loadblock"."""

import base64
import os
from decimal import Decimal

from test_framework.blocks import (COIN, Block, HeaderHasher, RawTx, Tx, TxIn, build_chain, coinbase,
                                   read_first_block_header, write_block_file)
from test_framework.keys import Key, multisig_script, p2sh_script, script_address
from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, wait_until

CHAIN_LENGTH = 20


class RawTransactionTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        # The offline commands are checked as they answer without a wallet.
        self.extra_args = [["-disablewallet"]]

    def run_test(self):
        node = self.nodes[0]
        self.k1, self.k2 = Key(), Key(compressed=False)

        self.check_offline_commands(node)
        self.check_multisig_described_outputs(node)
        self.check_funded_chain(node)

    def check_offline_commands(self, node):
        self.log("validateaddress, createmultisig and decodescript agree with the test's own keys")
        k1, k2 = self.k1, self.k2
        assert_equal(node.rpc.validateaddress(k1.address), {"isvalid": True, "address": k1.address, "ismine": False})
        # A last character changed (to one it is not) breaks the checksum.
        damaged = k1.address[:-1] + ("y" if k1.address.endswith("x") else "x")
        assert_equal(node.rpc.validateaddress(damaged), {"isvalid": False})

        redeem = multisig_script(2, [k1.pubkey, k2.pubkey])
        ms = node.rpc.createmultisig(2, [k1.pubkey.hex(), k2.pubkey.hex()])
        assert_equal(ms, {"address": script_address(redeem), "redeemScript": redeem.hex()})
        assert_equal(node.rpc.validateaddress(ms["address"])["isvalid"], True)
        assert_rpc_error(-1, "not enough keys supplied (got 2 keys, but need at least 3 to redeem)",
                         node.rpc.createmultisig, 3, [k1.pubkey.hex(), k2.pubkey.hex()])
        assert_rpc_error(-1, " Invalid public key: " + k1.address, node.rpc.createmultisig, 1, [k1.address])

        decoded = node.rpc.decodescript(redeem.hex())
        assert_equal(decoded["type"], "multisig")
        assert_equal(decoded["reqSigs"], 2)
        assert_equal(decoded["addresses"], [k1.address, k2.address])
        assert_equal(decoded["p2sh"], ms["address"])
        assert_equal(node.rpc.decodescript(k1.p2pkh_script.hex())["addresses"], [k1.address])

        self.log("verifymessage checks signatures made by the test")
        for key in (k1, k2):
            signature = base64.b64encode(key.sign_message("a message")).decode()
            assert_equal(node.rpc.verifymessage(key.address, signature, "a message"), True)
            assert_equal(node.rpc.verifymessage(key.address, signature, "a messagf"), False)
        assert_equal(node.rpc.verifymessage(k2.address, base64.b64encode(k1.sign_message("m")).decode(), "m"), False)
        assert_rpc_error(-5, "Malformed base64 encoding", node.rpc.verifymessage, k1.address, "abc!", "m")
        assert_rpc_error(-3, "Address does not refer to key", node.rpc.verifymessage, ms["address"], "", "m")

        self.log("createrawtransaction and decoderawtransaction match the test's serialization")
        prev = "ab" * 32
        raw = node.rpc.createrawtransaction([{"txid": prev, "vout": 3}],
                                            {k1.address: Decimal("1.5"), ms["address"]: Decimal("0.25")})
        expected = Tx([TxIn(prev, 3)], [(150000000, k1.p2pkh_script), (25000000, p2sh_script(redeem))])
        assert_equal(raw, expected.serialize().hex())
        tx = node.rpc.decoderawtransaction(raw)
        assert_equal(tx["txid"], expected.txid)
        assert_equal([o["scriptPubKey"]["addresses"] for o in tx["vout"]], [[k1.address], [ms["address"]]])
        assert_rpc_error(-22, "TX decode failed", node.rpc.decoderawtransaction, raw + "00")
        self.ms = ms
        self.redeem = redeem

    def check_multisig_described_outputs(self, node):
        self.log("a 2-of-2 multisig spend of an output the node does not know, signed in two calls")
        k1, k2 = self.k1, self.k2
        prev = "cd" * 32
        prevtxs = [{"txid": prev, "vout": 0, "scriptPubKey": p2sh_script(self.redeem).hex(),
                    "redeemScript": self.redeem.hex()}]
        raw = node.rpc.createrawtransaction([{"txid": prev, "vout": 0}], {k1.address: Decimal("0.5")})
        first = node.rpc.signrawtransaction(raw, prevtxs, [k1.wif])
        assert_equal(first["complete"], False)
        second = node.rpc.signrawtransaction(first["hex"], prevtxs, [k2.wif])
        assert_equal(second["complete"], True)
        # Without keys, the node only merges what the copies carry.
        other = node.rpc.signrawtransaction(raw, prevtxs, [k2.wif])
        assert_equal(node.rpc.signrawtransaction(first["hex"] + other["hex"], prevtxs)["complete"], True)
        assert_rpc_error(-3, "Missing redeemScript", node.rpc.signrawtransaction, raw,
                         [{"txid": prev, "vout": 0, "scriptPubKey": p2sh_script(self.redeem).hex()}], [k1.wif])

    def import_chain(self, node, blocks, name):
        path = os.path.join(self.tmpdir, name)
        write_block_file(path, blocks)
        node.stop()
        node.start(["-loadblock=%s" % path, "-disablewallet"])
        wait_until(lambda: node.rpc.getinfo()["blocks"] >= blocks[-1].height, timeout=120,
                   what="the import of %s" % name)

    def check_funded_chain(self, node):
        k1, k2 = self.k1, self.k2
        hasher = HeaderHasher(self.options.build_dir)

        self.log("a chain of %d blocks paying the test's key, imported with -loadblock" % CHAIN_LENGTH)
        genesis = read_first_block_header(os.path.join(node.netdir, "blocks", "blk00000.dat"))
        blocks = build_chain(hasher, genesis, CHAIN_LENGTH, k1.p2pkh_script)
        for height, block in enumerate(blocks, 1):
            block.height = height
        self.import_chain(node, blocks, "funded.dat")

        self.log("create, sign and send a spend of a mature coinbase")
        cb1 = blocks[0].txs[0].txid
        raw = node.rpc.createrawtransaction([{"txid": cb1, "vout": 0}], {k2.address: Decimal("0.999")})
        unsigned = node.rpc.signrawtransaction(raw)
        assert_equal(unsigned["complete"], False)
        signed = node.rpc.signrawtransaction(raw, None, [k1.wif])
        assert_equal(signed["complete"], True)
        txid = node.rpc.sendrawtransaction(signed["hex"])
        assert_equal(txid, node.rpc.decoderawtransaction(signed["hex"])["txid"])
        # Sent again, it is relayed again.
        assert_equal(node.rpc.sendrawtransaction(signed["hex"]), txid)

        pooled = node.rpc.getrawtransaction(txid, 1)
        assert_equal(pooled["hex"], signed["hex"])
        assert_true("blockhash" not in pooled, "a pool transaction has no block")
        assert_equal(node.rpc.getrawtransaction(txid), signed["hex"])

        self.log("a second spend pays the 2-of-2 multisig address")
        cb2 = blocks[1].txs[0].txid
        raw = node.rpc.createrawtransaction([{"txid": cb2, "vout": 0}], {self.ms["address"]: Decimal("0.999")})
        fund = node.rpc.signrawtransaction(raw, None, [k1.wif])
        fund_txid = node.rpc.sendrawtransaction(fund["hex"])

        self.log("a block with both spends confirms them")
        tip = blocks[-1]
        spend_block = Block(tip.hash_hex, tip.time + 120,
                            [coinbase(CHAIN_LENGTH + 1, COIN, k1.p2pkh_script),
                             RawTx(signed["hex"]), RawTx(fund["hex"])]).solve(hasher)
        spend_block.height = CHAIN_LENGTH + 1
        self.import_chain(node, [spend_block], "confirm.dat")
        confirmed = node.rpc.getrawtransaction(txid, 1)
        assert_equal(confirmed["blockhash"], spend_block.hash_hex)
        assert_equal(confirmed["confirmations"], 1)
        assert_equal(confirmed["time"], confirmed["blocktime"])
        assert_rpc_error(-27, "transaction already in block chain", node.rpc.sendrawtransaction, signed["hex"])

        self.log("the multisig output is spent with two signing calls")
        raw = node.rpc.createrawtransaction([{"txid": fund_txid, "vout": 0}], {k2.address: Decimal("0.998")})
        # The node keeps no redeem script: each call brings it along.
        prevtxs = [{"txid": fund_txid, "vout": 0, "scriptPubKey": p2sh_script(self.redeem).hex(),
                    "redeemScript": self.redeem.hex()}]
        first = node.rpc.signrawtransaction(raw, prevtxs, [k2.wif])
        assert_equal(first["complete"], False)
        assert_rpc_error(-26, "16: ", node.rpc.sendrawtransaction, first["hex"])
        second = node.rpc.signrawtransaction(first["hex"], prevtxs, [k1.wif])
        assert_equal(second["complete"], True)
        spend = node.rpc.sendrawtransaction(second["hex"])
        assert_equal(node.rpc.getrawtransaction(spend, 1)["vin"][0]["txid"], fund_txid)


if __name__ == "__main__":
    RawTransactionTest().main()
