#!/usr/bin/env python3
"""Generation on demand and the chain commands on one regtest node: block
count, hashes, blocks and headers in both forms, chain tips, difficulty and
chain info; invalidating and reconsidering blocks, with a fork; the
unspent-output set and single outputs; chain verification; and the error of
every command for bad parameters."""

from test_framework.authproxy import JSONRPCException
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_true

ZERO_HASH = "00" * 32


class BlockchainTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        rpc = node.rpc
        genesis = rpc.getbestblockhash()
        assert_equal(rpc.getblockcount(), 0)
        assert_equal(rpc.getblockhash(0), genesis)

        self.log("setgenerate mines at once, paying a key of the wallet")
        hashes = rpc.setgenerate(True, 5)
        assert_equal(len(hashes), 5)
        assert_equal(rpc.getblockcount(), 5)
        assert_equal(rpc.getbestblockhash(), hashes[-1])
        assert_equal([rpc.getblockhash(h) for h in range(1, 6)], hashes)
        hashes += rpc.setgenerate(True)
        hashes += rpc.setgenerate(True, -1)
        assert_equal(len(hashes), 7)
        assert_equal(rpc.getblockcount(), 7)
        tip = hashes[-1]

        self.log("blocks and headers")
        block = rpc.getblock(hashes[2])
        assert_equal(list(block.keys()), ["hash", "confirmations", "size", "height", "version", "merkleroot", "tx",
                                          "time", "nonce", "bits", "difficulty", "chainwork", "previousblockhash",
                                          "nextblockhash"])
        assert_equal(block["hash"], hashes[2])
        assert_equal(block["height"], 3)
        assert_equal(block["confirmations"], 5)
        assert_equal(block["previousblockhash"], hashes[1])
        assert_equal(block["nextblockhash"], hashes[3])
        assert_equal(len(block["tx"]), 1)
        raw = rpc.getblock(hashes[2], False)
        assert_equal(len(raw), 2 * block["size"])
        header = rpc.getblockheader(hashes[2], False)
        assert_equal(len(header), 160)
        assert_equal(raw[:160], header)
        assert_equal(rpc.getblockheader(hashes[2]),
                     {"version": block["version"], "previousblockhash": hashes[1], "merkleroot": block["merkleroot"],
                      "time": block["time"], "bits": block["bits"], "nonce": block["nonce"]})
        assert_true("nextblockhash" not in rpc.getblock(tip), "the tip has no next block")
        assert_equal(rpc.getdifficulty(), rpc.getblock(tip)["difficulty"])
        assert_equal(rpc.getchaintips(), [{"height": 7, "hash": tip, "branchlen": 0, "status": "active"}])
        info = rpc.getblockchaininfo()
        assert_equal(info["chain"], "regtest")
        assert_equal((info["blocks"], info["bestblockhash"]), (7, tip))
        assert_equal(info["chainwork"], rpc.getblock(tip)["chainwork"])

        self.log("unspent outputs")
        stats = rpc.gettxoutsetinfo()
        assert_equal(list(stats.keys()), ["height", "bestblock", "transactions", "txouts", "bytes_serialized",
                                          "hash_serialized", "total_amount"])
        assert_equal((stats["height"], stats["bestblock"]), (7, tip))
        assert_equal(stats["transactions"], 7)
        coin = rpc.gettxout(block["tx"][0], 0)
        assert_equal(coin["bestblock"], tip)
        assert_equal(coin["confirmations"], 5)
        assert_equal(coin["coinbase"], True)
        assert_equal(coin["scriptPubKey"]["type"], "pubkey")
        assert_equal(rpc.validateaddress(coin["scriptPubKey"]["addresses"][0])["ismine"], True)
        assert_equal(rpc.gettxout(block["tx"][0], 0, False), coin)
        assert_equal(rpc.gettxout(block["tx"][0], 1), None)
        total = sum(rpc.gettxout(rpc.getblock(h)["tx"][0], 0)["value"] for h in hashes)
        assert_equal(stats["total_amount"], total)

        self.log("invalidateblock and reconsiderblock")
        rpc.invalidateblock(tip)
        assert_equal(rpc.getbestblockhash(), hashes[5])
        rpc.reconsiderblock(tip)
        assert_equal(rpc.getbestblockhash(), tip)
        assert_equal(rpc.invalidateblock(hashes[2]), None)
        assert_equal(rpc.getblockcount(), 2)
        assert_equal(rpc.getbestblockhash(), hashes[1])
        tips = rpc.getchaintips()
        assert_equal(tips, [{"height": 7, "hash": tip, "branchlen": 5, "status": "invalid"},
                            {"height": 2, "hash": hashes[1], "branchlen": 0, "status": "active"}])
        assert_equal(rpc.getblock(hashes[4])["confirmations"], -1)
        assert_equal(rpc.gettxoutsetinfo()["height"], 2)
        assert_equal(rpc.reconsiderblock(hashes[2]), None)
        assert_equal(rpc.getbestblockhash(), tip)
        assert_equal(rpc.reconsiderblock(tip), None, "reconsidering a valid block")
        assert_equal(rpc.getbestblockhash(), tip)

        self.log("a fork with more work replaces an invalidated branch")
        rpc.invalidateblock(hashes[5])
        # Rapid blocks carry the median time past plus one, so the fork's
        # first block would repeat the invalidated one; a later clock makes
        # it differ.
        rpc.setmocktime(rpc.getblock(tip)["time"] + 1000)
        fork = rpc.setgenerate(True, 3)
        assert_equal(rpc.getblockcount(), 8)
        rpc.reconsiderblock(hashes[5])
        assert_equal(rpc.getbestblockhash(), fork[-1])
        assert_equal(rpc.getchaintips(), [{"height": 8, "hash": fork[-1], "branchlen": 0, "status": "active"},
                                          {"height": 7, "hash": tip, "branchlen": 2, "status": "valid-fork"}])

        self.log("verifychain")
        assert_equal(rpc.verifychain(), True)
        assert_equal(rpc.verifychain(4, 0), True)
        assert_equal(rpc.verifychain(9, 3), True)
        assert_equal(rpc.verifychain(0, 0), True)

        self.log("bad parameters")
        self.check_errors(rpc, tip)
        assert_equal(rpc.getblockcount(), 8)

    def check_errors(self, rpc, tip):
        cases = [
            ("getblockcount", [1], -1, "getblockcount\n"),
            ("getbestblockhash", [1], -1, "getbestblockhash\n"),
            ("getdifficulty", [None], -1, "getdifficulty\n"),
            ("getblockhash", [], -1, "getblockhash index\n"),
            ("getblockhash", [9], -8, "Block height out of range"),
            ("getblockhash", [-1], -8, "Block height out of range"),
            ("getblockhash", ["1"], -1, ""),
            ("getblockhash", [2 ** 40], -1, ""),
            ("getblock", [], -1, "getblock \"hash\" ( verbose )\n"),
            ("getblock", [tip, True, 1], -1, "getblock \"hash\" ( verbose )\n"),
            ("getblock", [ZERO_HASH], -5, "Block not found"),
            ("getblock", ["no hex at all"], -5, "Block not found"),
            ("getblock", [7], -1, ""),
            ("getblock", [tip, "yes"], -1, ""),
            ("getblockheader", ["ff" * 32], -5, "Block not found"),
            ("getblockheader", [{}], -1, ""),
            ("getchaintips", [1], -1, "getchaintips\n"),
            ("getblockchaininfo", [1], -1, "getblockchaininfo\n"),
            ("getmempoolinfo", [1], -1, "getmempoolinfo\n"),
            ("getrawmempool", [1], -1, ""),
            ("gettxout", [tip], -1, "gettxout \"txid\" n ( includemempool )\n"),
            ("gettxout", [tip, "0"], -1, ""),
            ("gettxoutsetinfo", [1], -1, "gettxoutsetinfo\n"),
            ("getfeeinfo", [-1], -8, "invalid start height"),
            ("getfeeinfo", [8], -8, "invalid start height"),
            ("getfeeinfo", ["1"], -1, ""),
            ("verifychain", [1, 2, 3], -1, "verifychain ( checklevel numblocks )\n"),
            ("verifychain", ["4"], -1, ""),
            ("invalidateblock", [], -1, "invalidateblock \"hash\"\n"),
            ("invalidateblock", [ZERO_HASH], -5, "Block not found"),
            ("invalidateblock", [""], -5, "Block not found"),
            ("reconsiderblock", ["xyz"], -5, "Block not found"),
            ("reconsiderblock", [5], -1, ""),
            ("getblocktemplate", [{"mode": 5}], -8, "Invalid mode"),
            ("getblocktemplate", [{"mode": "other"}], -8, "Invalid mode"),
            ("getblocktemplate", [{"mode": "proposal"}], -3, "Missing data String key for proposal"),
            ("getblocktemplate", [{"mode": "proposal", "data": "00zz"}], -22, "Block decode failed"),
            ("getblocktemplate", ["template"], -1, ""),
            ("getblocktemplate", [], -9, "KLQCOIN is not connected!"),
            ("getblocktemplate", [{}, {}], -1, "getblocktemplate ( \"jsonrequestobject\" )\n"),
            ("submitblock", [], -1, "submitblock \"hexdata\" ( \"jsonparametersobject\" )\n"),
            ("submitblock", ["00"], -22, "Block decode failed"),
            ("submitblock", [5], -1, ""),
            ("getmininginfo", [1], -1, "getmininginfo\n"),
            ("getnetworkhashps", [1, 2, 3], -1, "getnetworkhashps ( blocks height )\n"),
            ("getnetworkhashps", ["120"], -1, ""),
            ("gethashespersec", [1], -1, "gethashespersec\n"),
            ("getgenerate", [1], -1, "getgenerate\n"),
            ("setgenerate", [], -1, "setgenerate generate ( genproclimit )\n"),
            ("setgenerate", ["yes"], -1, ""),
            ("setgenerate", [True, "2"], -1, ""),
            ("prioritisetransaction", ["xyz", 0, 0], -1, "txid must be hexadecimal string (not 'xyz')"),
            ("prioritisetransaction", [tip, 0], -1, "prioritisetransaction <txid> <priority delta> <fee delta>\n"),
            ("estimatefee", ["6"], -3, "Expected type number, got string"),
            ("estimatefee", [], -1, "estimatefee nblocks\n"),
            ("estimatepriority", [None], -3, "Expected type number, got null"),
        ]
        for method, params, code, prefix in cases:
            try:
                result = getattr(rpc, method)(*params)
            except JSONRPCException as e:
                assert_equal(e.code, code, "%s %r: %s" % (method, params, e.message))
                assert_true(e.message.startswith(prefix), "%s %r: message %r" % (method, params, e.message))
            else:
                raise AssertionError("%s %r did not fail: %r" % (method, params, result))


if __name__ == "__main__":
    BlockchainTest().main()
