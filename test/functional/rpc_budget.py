#!/usr/bin/env python3
"""Budget proposals on one regtest node with -txindex, a wallet and a chain
past height 144: a masternode is announced by a test peer (its collateral
paid by the wallet to a test key); preparebudget for start 288 answers the
id of the fee transaction that the wallet paid; submitbudget refuses it
before 3 confirmations and then answers the proposal's hash, computed here;
getbudgetinfo shows it; mnbudgetvote "many" votes with the masternode.conf
entry, mnbudgetrawvote takes votes signed here and refuses a bad signature;
getbudgetvotes lists the vote and getbudgetprojection funds the
established proposal. A restart keeps the proposal and its vote from
"budget.dat"; a damaged "budget.dat" is reported, ignored and left as it
is."""

import base64
import os
import struct
import time

from test_framework.blocks import COIN
from test_framework.keys import Key, compact_size, sha256d
from test_framework.masternodes import announce_masternode
from test_framework.p2p import ser_string
from test_framework.rpc_errors import assert_rpc_error
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_in, mine_blocks

SPACING = 120
CYCLE = 144
NAME = "test-proposal"
URL = "https://example.org/test-proposal"


def proposal_hash(name, url, start, end, amount, payee):
    data = (ser_string(name.encode()) + ser_string(url.encode()) + struct.pack("<iiq", start, end, amount) +
            compact_size(len(payee)) + payee)
    return sha256d(data)[::-1].hex()


class BudgetTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def mine(self, count):
        mine_blocks(self.a.rpc, count, SPACING)

    def tip_time(self):
        return self.a.rpc.getblock(self.a.rpc.getbestblockhash())["time"]

    def run_test(self):
        # Start-up checks only the last blocks, which carry no fees: a block
        # whose coinbase claims fees fails the start-up check on regtest.
        self.a = a = self.add_node(["txindex=1", "debug=masternode", "debug=mnbudget", "checkblocks=3"])
        a.start()

        self.log("a chain past height 144 with a 50,000-coin collateral paid by the wallet")
        # The chain ends near the real time, so that after a restart without
        # a mock clock the masternode's ping is still fresh.
        a.rpc.setmocktime(int(time.time()) - 200 * SPACING)
        self.mine(140)
        collateral_key, masternode_key, payee_key = Key(), Key(), Key()
        mn_txid = a.rpc.sendtoaddress(collateral_key.address, 50000)
        mn_n = 0 if a.rpc.gettxout(mn_txid, 0)["value"] == 50000 else 1
        self.mine(15)
        assert_equal(a.rpc.getnextsuperblock(), 2 * CYCLE)

        self.log("masternode.conf names the masternode's key; the masternode is announced")
        a.stop()
        with open(os.path.join(a.netdir, "masternode.conf"), "a") as f:
            f.write("mn1 %s:%d %s %s %d\n" % (LOOPBACK, a.port, masternode_key.wif, mn_txid, mn_n))
        a.start()
        tip_time = self.tip_time()
        a.rpc.setmocktime(tip_time + 60)
        announce_masternode(a, mn_txid, mn_n, a.port, collateral_key, masternode_key, tip_time)
        a.wait_for_log("mnb - Got NEW Masternode entry - %s - %d" % (mn_txid, tip_time))

        self.log("preparebudget pays the fee; submitbudget waits for 3 confirmations")
        params = [NAME, URL, 2, 2 * CYCLE, payee_key.address, 100]
        assert_rpc_error(-1, "Invalid block start - must be a budget cycle block. Next valid block: 288",
                         a.rpc.preparebudget, NAME, URL, 2, 300, payee_key.address, 100)
        fee_txid = a.rpc.preparebudget(*params)
        assert_in(fee_txid, a.rpc.getrawmempool())
        end = 2 * CYCLE + (CYCLE + 1) * 2
        phash = proposal_hash(NAME, URL, 2 * CYCLE, end, 100 * COIN, payee_key.p2pkh_script)
        fee_out = [o for o in a.rpc.getrawtransaction(fee_txid, 1)["vout"] if o["value"] == 50]
        assert_equal(fee_out[0]["scriptPubKey"]["hex"], "6a20" + bytes.fromhex(phash)[::-1].hex())
        self.mine(1)
        assert_rpc_error(-1, "Proposal FeeTX is not valid - %s - Collateral requires at least 3 confirmations - 1 "
                         "confirmations" % fee_txid, a.rpc.submitbudget, *(params + [fee_txid]))
        self.mine(2)
        assert_equal(a.rpc.submitbudget(*(params + [fee_txid])), phash)
        info = a.rpc.getbudgetinfo()
        assert_equal([p["Hash"] for p in info], [phash])
        assert_equal((info[0]["Name"], info[0]["BlockStart"], info[0]["BlockEnd"], info[0]["PaymentAddress"],
                      info[0]["IsValid"], info[0]["FeeHash"]),
                     (NAME, 2 * CYCLE, end, payee_key.address, True, fee_txid))

        self.log("mnbudgetvote many votes with the masternode.conf entry")
        result = a.rpc.mnbudgetvote("many", phash, "yes")
        assert_equal(result["overall"], "Voted successfully 1 time(s) and failed 0 time(s).")
        assert_equal(result["detail"], [{"node": "mn1", "result": "success", "error": ""}])

        self.log("mnbudgetrawvote takes a vote signed here an hour later and refuses a bad signature")
        vote_time = self.tip_time() + 3700
        a.rpc.setmocktime(vote_time)
        text = ("%s-%d%s2%d" % (mn_txid, mn_n, phash, vote_time)).encode()
        sig = masternode_key.sign_message(text)
        bad = bytes([sig[0]]) + bytes([sig[1] ^ 1]) + sig[2:]
        assert_equal(a.rpc.mnbudgetrawvote(mn_txid, mn_n, phash, "no", vote_time, base64.b64encode(bad).decode()),
                     "Failure to verify signature.")
        assert_equal(a.rpc.mnbudgetrawvote(mn_txid, mn_n, phash, "no", vote_time, base64.b64encode(sig).decode()),
                     "Voted successfully")
        votes = a.rpc.getbudgetvotes(NAME)
        assert_equal([(v["mnId"], v["Vote"], v["nTime"], v["fValid"]) for v in votes],
                     [(mn_txid, "NO", vote_time, True)])

        self.log("a yes vote funds the established proposal in the projection")
        assert_equal(a.rpc.getbudgetprojection(), [])
        vote_time += 3600
        a.rpc.setmocktime(vote_time)
        text = ("%s-%d%s1%d" % (mn_txid, mn_n, phash, vote_time)).encode()
        sig = base64.b64encode(masternode_key.sign_message(text)).decode()
        assert_equal(a.rpc.mnbudgetrawvote(mn_txid, mn_n, phash, "yes", vote_time, sig), "Voted successfully")
        projection = a.rpc.getbudgetprojection()
        assert_equal([(p["Hash"], p["Alloted"], p["TotalBudgetAlloted"], p["IsEstablished"]) for p in projection],
                     [(phash, 100, 100, True)])

        self.log("a restart keeps the proposal and its vote from budget.dat")
        self.mine(3)
        a.stop()
        path = os.path.join(a.netdir, "budget.dat")
        assert os.path.getsize(path) > 61, "no proposal written"
        a.start()
        assert_in("Loaded info from budget.dat", a.debug_log())
        assert_equal([p["Hash"] for p in a.rpc.getbudgetinfo(NAME)], [phash])
        assert_equal([(v["Vote"], v["nTime"]) for v in a.rpc.getbudgetvotes(NAME)], [("YES", vote_time)])

        self.log("a damaged budget.dat is reported, ignored and left as it is")
        a.stop()
        with open(path, "rb") as f:
            data = bytearray(f.read())
        data[len(data) // 2] ^= 0x01
        with open(path, "wb") as f:
            f.write(data)
        a.start()
        log = a.debug_log()
        assert_in("ERROR: Read : Checksum mismatch, data corrupted", log)
        assert_in("Error reading budget.dat: file format is unknown or invalid, please fix it manually", log)
        assert_rpc_error(-1, "Unknown proposal name", a.rpc.getbudgetinfo, NAME)
        a.stop()
        with open(path, "rb") as f:
            assert_equal(f.read(), bytes(data), "the damaged budget.dat")


if __name__ == "__main__":
    BudgetTest().main()
