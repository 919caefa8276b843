#!/usr/bin/env python3
"""Budget votes of a running masternode, on regtest with -txindex: node A
runs with -masternode, its key and -masternodeaddr, mines, and pays a
50,000-coin collateral to a test key; a test peer announces the masternode
and A takes the identity over. Before that, "mnbudgetvote local" finds no
masternode in the list; after it, A prepares and submits a proposal and its
local vote is stored under the collateral outpoint. A second vote within the
hour is refused with the vote rule's text; an hour later it replaces the
first. A hash that is not hexadecimal, a vote word other than yes or no and
an unknown proposal get their errors. The votes that A wrote to
"budget.dat" at shutdown carry signatures by the masternode key. A node
without -masternode cannot vote locally."""

import os
import struct
import time

from test_framework.keys import Key, recover_message_key, sha256d
from test_framework.masternodes import announce_masternode, ser_txin
from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, mine_blocks

SPACING = 120
CYCLE = 144
NAME = "local-vote"
URL = "https://example.org/local-vote"
SUCCESS = "Voted successfully 1 time(s) and failed 0 time(s)."
FAILURE = "Voted successfully 0 time(s) and failed 1 time(s)."


def vote_record(txid, n, phash, value, vote_time):
    """The vote as stored and hashed, without its signature."""
    return ser_txin(txid, n) + bytes.fromhex(phash)[::-1] + struct.pack("<iq", value, vote_time)


def failed(error):
    return {"overall": FAILURE, "detail": [{"node": "local", "result": "failed", "error": error}]}


class BudgetVoteTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        collateral_key, masternode_key, payee_key = Key(), Key(), Key()
        unknown = "ab" * 32

        self.log("a node without -masternode cannot vote locally")
        b = self.add_node(["disablewallet=1"])
        b.start()
        assert_equal(b.rpc.mnbudgetvote("local", unknown, "yes"),
                     failed("Masternode signing error, could not set key correctly: Invalid private key."))
        b.stop()

        self.a = a = self.add_node(["txindex=1", "debug=masternode", "debug=mnbudget"])
        a.start(["-masternode=1", "-masternodeprivkey=%s" % masternode_key.wif,
                 "-masternodeaddr=%s:%d" % (LOOPBACK, a.port)])

        self.log("the masternode's collateral and the proposal's fee are paid by A's wallet")
        a.rpc.setmocktime(int(time.time()) - 40 * SPACING)
        mine_blocks(a.rpc, 20, SPACING)
        mn_txid = a.rpc.sendtoaddress(collateral_key.address, 50000)
        [mn_n] = [out["n"] for out in a.rpc.getrawtransaction(mn_txid, 1)["vout"]
                  if out["scriptPubKey"]["hex"] == collateral_key.p2pkh_script.hex()]
        mine_blocks(a.rpc, 1, SPACING)
        params = [NAME, URL, 1, 2 * CYCLE, payee_key.address, 100]
        fee_txid = a.rpc.preparebudget(*params)
        mine_blocks(a.rpc, 14, SPACING)

        self.log("before the announcement the local masternode is not in the list")
        assert_equal(a.rpc.mnbudgetvote("local", unknown, "yes"),
                     failed("Failure to find masternode in list : CTxIn(COutPoint(%s, 4294967295), coinbase )"
                            % ("0" * 64)))

        self.log("the announcement through a test peer starts A's masternode")
        tip_time = a.rpc.getblock(a.rpc.getbestblockhash())["time"]
        a.rpc.setmocktime(tip_time + 60)
        announce_masternode(a, mn_txid, mn_n, a.port, collateral_key, masternode_key, tip_time + 30)
        a.wait_for_log("EnableHotColdMasterNode() - Enabled! You may shut down the cold daemon.")
        status = a.rpc.getmasternodestatus()
        assert_equal((status["status"], status["txhash"], status["outputidx"]), (4, mn_txid, mn_n))

        self.log("the proposal is submitted; bad hashes, vote words and unknown proposals are refused")
        phash = a.rpc.submitbudget(*(params + [fee_txid]))
        assert_equal([p["Hash"] for p in a.rpc.getbudgetinfo()], [phash])
        assert_rpc_error(-8, "parameter 1 must be hexadecimal string (not '%sx')" % phash[1:],
                         a.rpc.mnbudgetvote, "local", phash[1:] + "x", "yes")
        assert_equal(a.rpc.mnbudgetvote("local", phash, "maybe"), "You can only vote 'yes' or 'no'")
        assert_equal(a.rpc.mnbudgetvote("local", unknown, "yes"), failed("Error voting : Proposal not found!"))
        assert_equal(a.rpc.getbudgetvotes(NAME), [])

        self.log("the local vote is stored under the masternode's collateral outpoint")
        yes_time = tip_time + 60
        result = a.rpc.mnbudgetvote("local", phash, "yes")
        assert_equal(result, {"overall": SUCCESS, "detail": [{"node": "local", "result": "success", "error": ""}]})
        outpoint_hash = sha256d(bytes.fromhex(mn_txid)[::-1] + struct.pack("<I", mn_n))[::-1].hex()
        expected = [{"mnId": mn_txid, "nHash": outpoint_hash, "Vote": "YES", "nTime": yes_time, "fValid": True}]
        assert_equal(a.rpc.getbudgetvotes(NAME), expected)
        assert_equal(a.rpc.getbudgetinfo(NAME)[0]["Yeas"], 1)

        self.log("a second vote within the hour is refused; an hour later it replaces the first")
        a.rpc.setmocktime(yes_time + 100)
        too_soon = sha256d(vote_record(mn_txid, mn_n, phash, 2, yes_time + 100))[::-1].hex()
        # The legacy mode name "vote" is the local mode.
        assert_equal(a.rpc.mnbudgetvote("vote", phash, "no"),
                     failed("Error voting : time between votes is too soon - %s - 100 sec < 3600 sec\n" % too_soon))
        assert_equal(a.rpc.getbudgetvotes(NAME), expected)
        no_time = yes_time + 3600
        a.rpc.setmocktime(no_time)
        assert_equal(a.rpc.mnbudgetvote("local", phash, "no")["overall"], SUCCESS)
        expected[0].update(Vote="NO", nTime=no_time)
        assert_equal(a.rpc.getbudgetvotes(NAME), expected)
        info = a.rpc.getbudgetinfo(NAME)[0]
        assert_equal((info["Yeas"], info["Nays"]), (0, 1))

        self.log("the votes in budget.dat are signed by the masternode key")
        a.stop()
        with open(os.path.join(a.netdir, "budget.dat"), "rb") as f:
            data = f.read()
        for value, vote_time in ((1, yes_time), (2, no_time)):
            record = vote_record(mn_txid, mn_n, phash, value, vote_time)
            at = data.find(record)
            assert at >= 0, "vote %d not in budget.dat" % value
            sig = data[at + len(record) + 1:at + len(record) + 66]
            assert_equal(data[at + len(record)], 65, "signature length")
            text = "%s-%d%s%d%d" % (mn_txid, mn_n, phash, value, vote_time)
            assert_equal(recover_message_key(text.encode(), sig), masternode_key.pubkey, "key of vote %d" % value)


if __name__ == "__main__":
    BudgetVoteTest().main()
