#!/usr/bin/env python3
"""Block templates and block submission between two connected regtest nodes:
the template's fields, a long poll that a new block from the peer ends, a
block built from the template here, checked as a proposal, submitted and
relayed, and the result strings of duplicates and rejected blocks."""

import threading
import time

from test_framework.authproxy import AuthServiceProxy, JSONRPCException
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true, wait_until

from test_framework.blocks import Block, HeaderHasher, RawTx, coinbase

OP_TRUE = b"\x51"


def block_from_template(template, hasher, time_offset=0):
    """A solved block on the template: a coinbase paying the template's value
    to OP_TRUE and the template's transactions; returns its hex and hash."""
    txs = [coinbase(template["height"], template["coinbasevalue"], OP_TRUE)]
    txs += [RawTx(t["data"]) for t in template["transactions"]]
    block = Block(template["previousblockhash"], template["curtime"] + time_offset, txs, bits=int(template["bits"], 16),
                  version=template["version"]).solve(hasher)
    return block.serialize().hex(), block.hash_hex


class BlockTemplateTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 2
        self.start_nodes_at_setup = False

    def template_ready(self, rpc):
        try:
            rpc.getblocktemplate()
            return True
        except JSONRPCException as e:
            if e.code in (-9, -10):
                return False
            raise

    def run_test(self):
        hasher = HeaderHasher(self.options.build_dir)
        node0, node1 = self.nodes
        node0.start()
        node1.start(["-connect=127.0.0.1:%d" % node0.port])
        a, b = node0.rpc, node1.rpc

        # A recent tip ends the initial sync; the template then needs a peer.
        first = a.setgenerate(True, 1)[0]
        wait_until(lambda: b.getblockcount() == 1, what="node1 to get block 1")
        wait_until(lambda: self.template_ready(b), what="node1 to have a peer and a recent tip")

        self.log("the template")
        t = b.getblocktemplate()
        assert_equal(list(t.keys()), ["capabilities", "version", "previousblockhash", "transactions", "coinbaseaux",
                                      "coinbasevalue", "longpollid", "target", "mintime", "mutable", "noncerange",
                                      "sigoplimit", "sizelimit", "curtime", "bits", "height", "votes", "payee",
                                      "payee_amount", "masternode_payments", "enforce_masternode_payments"])
        assert_equal(t["capabilities"], ["proposal"])
        assert_equal(t["previousblockhash"], first)
        assert_equal(t["height"], 2)
        assert_equal(t["transactions"], [])
        assert_equal(t["coinbaseaux"], {"flags": ""})
        assert_equal(t["mutable"], ["time", "transactions", "prevblock"])
        assert_equal((t["noncerange"], t["sigoplimit"], t["sizelimit"]), ("00000000ffffffff", 40000, 2000000))
        assert_equal((t["payee"], t["payee_amount"]), ("", ""))
        assert_equal(t["longpollid"][:64], first)
        assert_equal(t["mintime"], b.getblock(first)["time"] + 1)
        assert_equal(t["votes"], [])
        assert_equal(t["enforce_masternode_payments"], True)
        template_value = t["coinbasevalue"]

        self.log("a long poll ends when the peer finds a block")
        result = {}
        poller = AuthServiceProxy("127.0.0.1", node1.rpc_port, node1.rpc_credentials(), timeout=120)

        def long_poll():
            result["template"] = poller.getblocktemplate({"longpollid": t["longpollid"]})

        thread = threading.Thread(target=long_poll)
        start = time.time()
        thread.start()
        time.sleep(2)
        assert_true(thread.is_alive(), "the long poll waits while nothing changes")
        assert_equal(b.getblockcount(), 1, "other commands run while a long poll waits")
        second = a.setgenerate(True, 1)[0]
        thread.join(60)
        assert_true(not thread.is_alive(), "the long poll returned")
        assert_true(time.time() - start < 30, "the long poll returned on the new block, not on its deadline")
        assert_equal(result["template"]["previousblockhash"], second)
        assert_equal(result["template"]["height"], 3)
        # The template's coinbase may take what node0's own block at that
        # height took (no fees in either).
        coinbase_txid = a.getblock(second)["tx"][0]
        assert_equal(int(round(a.gettxout(coinbase_txid, 0, False)["value"] * 10 ** 8)), template_value)
        stale_id = "00" * 32 + "0"
        assert_equal(b.getblocktemplate({"longpollid": stale_id})["previousblockhash"], second)

        self.log("a block built from the template: proposal and submission")
        t = b.getblocktemplate()
        block_hex, block_hash = block_from_template(t, hasher)
        assert_equal(b.getblocktemplate({"mode": "proposal", "data": block_hex}), None)
        assert_equal(b.submitblock(block_hex), None)
        assert_equal(b.getbestblockhash(), block_hash)
        wait_until(lambda: a.getbestblockhash() == block_hash, what="node0 to get the submitted block")
        assert_equal(b.submitblock(block_hex, {"workid": "ignored"}), "duplicate")
        assert_equal(b.getblocktemplate({"mode": "proposal", "data": block_hex}), "duplicate")
        assert_equal(b.getblocktemplate({"mode": "proposal", "data": b.getblock(first, False)}), "duplicate")

        self.log("rejected blocks are results, not errors")
        stale_hex, _ = block_from_template(t, hasher, time_offset=1)
        assert_equal(b.getblocktemplate({"mode": "proposal", "data": stale_hex}), "inconclusive-not-best-prevblk")
        t = b.getblocktemplate()
        good_hex, _ = block_from_template(t, hasher)
        # A changed coinbase no longer matches the header's merkle root.
        bad_hex = good_hex[:-10] + ("00" if good_hex[-10:-8] != "00" else "01") + good_hex[-8:]
        reason = b.submitblock(bad_hex)
        assert_true(isinstance(reason, str) and reason not in ("", "duplicate", "inconclusive"),
                    "reject reason %r" % reason)
        assert_equal(b.getbestblockhash(), block_hash)


if __name__ == "__main__":
    BlockTemplateTest().main()
