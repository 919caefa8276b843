#!/usr/bin/env python3
"""A budget paid in the superblock at 288 on regtest with -txindex. C mines
the proof-of-work chain, signs spork 10012 on (10008 stays off) and holds two
collaterals whose masternode.conf lines start hot nodes M1 and M2; S runs
with -budgetvotemode=suggest; X1 and X2 only stake. From 201 on all six
stake in a full mesh, each about once per 10 s (the minter's wait after a
block of its own), with every mock clock a minute past the best tip.

A proposal submitted on S shows on every node and C's vote-many votes for
it spread; S finalizes a budget in the last blocks before 288, which every
node lists; checkbudgets on M2 runs its automatic check and votes for it,
vote-many on C adds M1's vote (M2's is refused as too soon), and the votes
spread. Block 288 pays the proposal's address its amount in the coinstake
and getmasternodewinners names the proposal there; 289 and 290 pay a
masternode again. A node started after the votes learns the proposal, the
budget and their votes through the sync stage, and a restarted node keeps
them through "budget.dat"."""

import os
import time

from test_framework.blocks import COIN
from test_framework.keys import REGTEST_SPORK_SECRET, Key
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, NodeClocks, assert_equal, assert_in, assert_true, wait_until

SPACING = 120
SUPERBLOCK = 288
LAST_POW_HEIGHT = 200
NAME = "superblock-proposal"
URL = "https://example.org/superblock-proposal"
AMOUNT = 250
STAKE_OUTPUTS = 30
# A kernel is found up to 45 s past the searching clock. With the clocks a
# minute past the best tip every block comes at least the stake target
# spacing after its parent, so every target stays at the limit and a staker
# that slept while the tip moved still builds a block that meets its bits.
CLOCK_PAST_TIP = 60
# No new tip for this long (real seconds) walks the clocks on by the step.
STALL_SECONDS = 5
STALL_STEP = 15
STARTED = "Masternode successfully started"
MASTERNODE_RENEWAL = 240


class SuperblockTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    # Clocks and blocks.

    def tip(self, node=None):
        rpc = (node or self.c).rpc
        block = rpc.getblock(rpc.getbestblockhash())
        return block["height"], block["hash"], block["time"]

    def mine(self, count):
        self.clocks.mine(self.c, count, SPACING)

    def wait_for_leaves(self):
        wait_until(lambda: self.c.rpc.getconnectioncount() == len(self.stakers) - 1, what="every node connected to C")

    def join_mesh(self, node, others):
        """Connects node to each of the others (a single connection to a
        loopback address is all that the added-node thread makes)."""
        before = node.rpc.getconnectioncount()
        for other in others:
            node.rpc.addnode("%s:%d" % (LOOPBACK, other.port), "onetry")
        wait_until(lambda: node.rpc.getconnectioncount() >= before + len(others), what="node%d's peers" % node.index)

    def stake_until(self, done, timeout=240):
        """Lets the stakers run until done() holds, walking every clock to
        CLOCK_PAST_TIP past the best tip's time whenever some node's tip
        moves; returns C's height. A clock that stands still gives every
        search the same times to try, so while no tip moves for
        STALL_SECONDS the clocks walk on by STALL_STEP."""
        deadline = time.time() + timeout
        last_best, last_move = None, time.time()
        while True:
            best = max(self.tip(node)[2] for node in self.stakers)
            if best != last_best:
                last_best, last_move = best, time.time()
            elif time.time() - last_move > STALL_SECONDS:
                self.clocks.set(self.clocks.time + STALL_STEP)
                last_move = time.time()
            if best + CLOCK_PAST_TIP > self.clocks.time:
                self.clocks.set(best + CLOCK_PAST_TIP)
            if done():
                return self.c.rpc.getblockcount()
            assert_true(time.time() < deadline, "staking stalled at height %d" % self.c.rpc.getblockcount())
            time.sleep(0.05)

    def height_reached(self, height):
        return lambda: self.c.rpc.getblockcount() >= height

    def hold_stakes(self, nodes, hold=True):
        """Keeps each node's whole balance out of staking, or lets it in
        again (the minter looks again within 30 s). A staker that is waiting
        out its 10 s after a block of its own has passed the test already
        and stakes once more."""
        for node in nodes:
            if hold:
                node.rpc.reservebalance(True, int(node.rpc.getbalance()) + 1)
            else:
                node.rpc.reservebalance(False)

    def settle(self, nodes, height):
        """Waits out the stakes already on their way; then every node holds
        the same block at height (two stakes of one height at the tip may
        stay side by side once staking stops)."""
        time.sleep(11)

        def agreed():
            if any(node.rpc.getblockcount() < height for node in nodes):
                return False
            return len({node.rpc.getblockhash(height) for node in nodes}) == 1
        wait_until(agreed, what="one chain up to %d" % height)

    # Budget views.

    def proposals(self, node):
        return [(p["Hash"], p["Yeas"]) for p in node.rpc.getbudgetinfo()]

    def budgets(self, node):
        return [(name, b["Hash"], b["VoteCount"]) for name, b in node.rpc.mnfinalbudget("show").items()]

    def stored_budget(self, node, bhash):
        """The proposals, their votes, the finalized budgets and their
        votes, without the validity flags."""
        proposal_votes = [(v["mnId"], v["nHash"], v["Vote"], v["nTime"]) for v in node.rpc.getbudgetvotes(NAME)]
        shown = node.rpc.mnfinalbudget("getvotes", bhash)
        budget_votes = sorted((key, v["nHash"], v["nTime"]) for key, v in shown.items())
        return ([p["Hash"] for p in node.rpc.getbudgetinfo()], proposal_votes, self.budgets(node), budget_votes)

    def coinstake_outputs(self, node, height):
        block = node.rpc.getblock(node.rpc.getblockhash(height))
        stake = node.rpc.getrawtransaction(block["tx"][1], 1)
        return [(out["scriptPubKey"]["hex"], int(round(out["value"] * COIN))) for out in stake["vout"]]

    def run_test(self):
        spork_key = Key(REGTEST_SPORK_SECRET, compressed=False)
        mn_keys = [Key(), Key()]
        conf = ["txindex=1", "debug=masternode", "checkblocks=3"]
        self.c = c = self.add_node(conf + ["sporkkey=%s" % spork_key.wif])
        # Through proof of work the others hear of blocks from C alone.
        leaf = conf + ["connect=%s:%d" % (LOOPBACK, c.port)]
        self.m1, self.m2 = m1, m2 = self.add_node(leaf), self.add_node(leaf)
        self.s = s = self.add_node(leaf + ["budgetvotemode=suggest"])
        x1, x2 = self.add_node(leaf), self.add_node(leaf)
        mesh = [c, m1, m2, s, x1, x2]
        self.mn_args = {
            node: ["-masternode=1", "-masternodeprivkey=%s" % key.wif, "-masternodeaddr=%s:%d" % (LOOPBACK, node.port)]
            for node, key in ((m1, mn_keys[0]), (m2, mn_keys[1]))}
        self.stakers = [c, m1, m2, s, x1, x2]
        for node in mesh:
            node.start(self.mn_args.get(node, []))
        # The mock clocks end behind the real one: a node that restarts
        # checks its last blocks on the real clock before the test sets its
        # mock clock, and refuses blocks too far in its future.
        self.clocks = NodeClocks(mesh, int(time.time()) - 300 * SPACING)
        self.wait_for_leaves()

        self.log("C mines, and spreads its coins over every staker")
        c.rpc.setgenerate(True, 1)
        self.mine(19)
        share = int(c.rpc.getbalance()) // (len(self.stakers) * STAKE_OUTPUTS + 10)
        c.rpc.sendmany("", {node.rpc.getnewaddress(): share for node in self.stakers for _ in range(STAKE_OUTPUTS)})
        self.mine(150)

        self.log("C pays two collaterals to itself and names them in masternode.conf")
        collateral_txid = c.rpc.sendmany("", {c.rpc.getnewaddress(): 50000, c.rpc.getnewaddress(): 50000})
        self.mine(15)
        outputs = sorted(c.rpc.getmasternodeoutputs(), key=lambda o: o["outputidx"])
        assert_equal([o["txhash"] for o in outputs], [collateral_txid] * 2)
        collaterals = [(collateral_txid, o["outputidx"]) for o in outputs]
        c.stop()
        with open(os.path.join(c.netdir, "masternode.conf"), "a") as f:
            for alias, node, key, (txid, n) in zip(("mn1", "mn2"), (m1, m2), mn_keys, collaterals):
                f.write("%s %s:%d %s %s %d\n" % (alias, LOOPBACK, node.port, key.wif, txid, n))
        c.start()
        self.clocks.set(self.clocks.time)
        self.wait_for_leaves()
        collateral_scripts = {c.rpc.getrawtransaction(txid, 1)["vout"][n]["scriptPubKey"]["hex"]
                              for txid, n in collaterals}

        self.log("spork 10012 signed on; 10008 stays off")
        assert_equal(c.rpc.spork("SPORK_13_ENABLE_SUPERBLOCKS", 0), "success")
        for node in mesh:
            wait_until(lambda: node.rpc.spork("active")["SPORK_13_ENABLE_SUPERBLOCKS"], what="spork 10012 on")
            assert_equal(node.rpc.spork("active")["SPORK_9_MASTERNODE_BUDGET_ENFORCEMENT"], False)

        self.log("C starts M1 and M2 from its masternode.conf")
        result = c.rpc.startmasternode("many", "false")
        assert_equal(result["overall"], "Successfully started 2 masternodes, failed to start 0, total 2")
        for node in (m1, m2):
            node.wait_for_log("EnableHotColdMasterNode() - Enabled! You may shut down the cold daemon.")
            assert_equal(node.rpc.getmasternodestatus()["message"], STARTED)
        for node in mesh:
            wait_until(lambda: node.rpc.getmasternodecount()["enabled"] == 2, what="both masternodes listed")

        self.log("a proposal submitted on S shows on every node, and C's vote-many votes spread")
        payee = Key()
        params = [NAME, URL, 1, SUPERBLOCK, payee.address, AMOUNT]
        fee_txid = s.rpc.preparebudget(*params)
        wait_until(lambda: fee_txid in c.rpc.getrawmempool(), what="the proposal's fee on C")
        self.mine(3)
        phash = s.rpc.submitbudget(*(params + [fee_txid]))
        for node in mesh:
            wait_until(lambda: self.proposals(node) == [(phash, 0)], what="the proposal on node%d" % node.index)
        result = c.rpc.mnbudgetvote("many", phash, "yes")
        assert_equal(result["overall"], "Voted successfully 2 time(s) and failed 0 time(s).")
        for node in mesh:
            wait_until(lambda: self.proposals(node) == [(phash, 2)], what="the votes on node%d" % node.index)
        self.mine(LAST_POW_HEIGHT - self.tip()[0])
        for i, node in enumerate(mesh[1:]):
            self.join_mesh(node, mesh[1:i + 1])
        wait_until(lambda: all(n.rpc.mnsync("status")["RequestedMasternodeAssets"] == 999 for n in mesh),
                   what="the masternode sync on every node")

        self.log("every node stakes; S finalizes a budget in the last blocks before %d" % SUPERBLOCK)
        start = time.time()
        # Blocks come about 100 s apart: the masternodes' announcements are
        # renewed on the way, before they would expire.
        self.stake_until(self.height_reached(MASTERNODE_RENEWAL))
        result = c.rpc.startmasternode("many", "false")
        assert_equal(result["overall"], "Successfully started 2 masternodes, failed to start 0, total 2")
        # Before the window X1 stakes alone, and it stops once S's budget is
        # out: so no block reaches 288 before the votes are everywhere.
        self.stake_until(self.height_reached(SUPERBLOCK - 12))
        self.hold_stakes([n for n in self.stakers if n is not x1])
        height = self.stake_until(lambda: self.budgets(s), timeout=180)
        self.hold_stakes([x1])
        self.log("staked to %d in %.0f s" % (height, time.time() - start))
        assert_true(height < SUPERBLOCK - 1, "the budget came out at %d" % height)
        [(name, bhash, votes)] = self.budgets(s)
        assert_equal((name, votes), ("main", 0))
        shown = s.rpc.mnfinalbudget("show")["main"]
        assert_equal((shown["BlockStart"], shown["BlockEnd"], shown["Proposals"], shown["Status"], shown["IsValid"]),
                     (SUPERBLOCK, SUPERBLOCK, NAME, "OK", True))
        for node in mesh:
            wait_until(lambda: self.budgets(node) == [("main", bhash, 0)], what="the budget on node%d" % node.index)

        self.log("checkbudgets on M2 runs its automatic check and vote; vote-many on C adds M1's")
        assert_equal(m2.rpc.checkbudgets(), None)
        for node in mesh:
            wait_until(lambda: self.budgets(node) == [("main", bhash, 1)], what="M2's vote on node%d" % node.index)
        result = c.rpc.mnfinalbudget("vote-many", bhash)
        assert_equal(result["overall"], "Voted successfully 1 time(s) and failed 1 time(s).")
        assert_equal(result["detail"]["mn1"], {"result": "success"})
        assert_in("time between votes is too soon", result["detail"]["mn2"]["result"])
        for node in mesh:
            wait_until(lambda: self.budgets(node) == [("main", bhash, 2)], what="the votes on node%d" % node.index)

        self.log("a node started now learns the proposal, the budget and the votes through the sync stage")
        late = self.add_node(conf + ["disablewallet=1", "connect=%s:%d" % (LOOPBACK, c.port)])
        late.start()
        self.clocks.nodes.append(late)
        self.clocks.set(self.clocks.time)

        self.log("block %d pays the proposal in its coinstake; the next blocks pay masternodes" % SUPERBLOCK)
        assert_true(c.rpc.getblockcount() < SUPERBLOCK, "no block at %d yet" % SUPERBLOCK)
        self.hold_stakes(self.stakers, hold=False)
        self.stake_until(self.height_reached(SUPERBLOCK + 4), timeout=120)
        self.hold_stakes(self.stakers)
        self.settle(mesh + [late], SUPERBLOCK + 2)
        assert_in((payee.p2pkh_script.hex(), AMOUNT * COIN), self.coinstake_outputs(c, SUPERBLOCK))
        winners = {w["nHeight"]: w["winner"] for w in c.rpc.getmasternodewinners(str(self.tip()[0] - SUPERBLOCK + 1))}
        # A budget height's text is the proposal hash, without a vote count.
        assert_equal(winners[SUPERBLOCK]["address"], phash)
        for height in (SUPERBLOCK + 1, SUPERBLOCK + 2):
            scripts = {script for script, _ in self.coinstake_outputs(c, height)}
            assert_true(scripts & collateral_scripts, "block %d pays a masternode: %r" % (height, scripts))
            assert_true(payee.p2pkh_script.hex() not in scripts, "block %d pays no budget" % height)

        wait_until(lambda: self.proposals(late) == [(phash, 2)], timeout=90, what="the proposal on the late node")
        wait_until(lambda: self.budgets(late) == [("main", bhash, 2)], timeout=60, what="the budget on the late node")

        self.log("a restart keeps them through budget.dat")
        # The votes' validity follows the masternode list, which the
        # restart checks on the real clock: the records are compared.
        kept = self.stored_budget(x1, bhash)
        assert_equal((len(kept[1]), len(kept[3])), (2, 2))
        x1.stop()
        x1.start()
        x1.rpc.setmocktime(self.clocks.time)
        assert_equal(self.stored_budget(x1, bhash), kept)


if __name__ == "__main__":
    SuperblockTest().main()
