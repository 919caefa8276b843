#!/usr/bin/env python3
"""The daemon's own checks before it starts anything: help and version,
stray arguments, the network combination, a missing data directory, and
"KLQCOIN:" URIs, which are accepted."""

import os
import signal

from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in, assert_true

RPC_CLIENT_ERROR = ("Error: There is no RPC client functionality in KLQCOINd anymore. Use the KLQCOIN-cli utility "
                    "instead.\n")


class HelpTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        node = self.add_node()

        code, out, err = node.run(["-help"])
        assert_equal(code, 1, "exit code of -help")
        assert_true(out.startswith("KLQCOIN Daemon version "), "help header")
        assert_in("\nUsage:\n  KLQCOINd [options]                     Start KLQCOIN Daemon\n", out)
        assert_in("\nOptions:\n\n  -?\n", out)
        assert_in("\n  -daemon\n", out)
        assert_not_in("-windowtitle", out)
        assert_not_in("-checkblockindex", out, "debug entries without -help-debug")
        assert_in("mnbudget).\n", out, "end of the debug categories")
        # The ports the node uses (16 bits), whatever the lines' wrapping.
        flat = " ".join(out.split())
        assert_in("(default: 62311 or testnet: 31239)", flat, "effective P2P ports")
        assert_in("(default: 62312 or testnet: 31240)", flat, "effective RPC ports")
        for line in out.splitlines():
            assert_true(len(line) <= 79, "help line over 79 columns: %r" % line)
        assert_equal(err, "")

        code, debug_out, _ = node.run(["-?", "-help-debug"])
        assert_equal(code, 1)
        assert_in("\n  -checkblockindex\n", debug_out)
        assert_true(debug_out.index("-sporkkey=<privkey>") < debug_out.index("-debug=<category>"), "debug block order")
        assert_equal(debug_out.count("-maxreorg"), 2, "-maxreorg twice with -help-debug")

        code, out, _ = node.run(["-version"])
        assert_equal(code, 1, "exit code of -version")
        assert_in("OpenSSL Project", out)
        assert_not_in("Usage:", out)

        self.log("refused arguments")
        for args, message in ((["getinfo"], RPC_CLIENT_ERROR), (["KLQCOIN"], RPC_CLIENT_ERROR),
                              ([""], RPC_CLIENT_ERROR),
                              (["-testnet"], "Error: Invalid combination of -regtest and -testnet.\n")):
            code, out, err = node.run(args)
            assert_equal(code, 1, "exit code for %r" % args)
            assert_equal(err, message, "error for %r" % args)
        code, out, err = node.run(["-datadir=" + os.path.join(self.tmpdir, "missing")])
        assert_equal(code, 1)
        assert_in('Error: Specified data directory "%s" does not exist.' % os.path.join(self.tmpdir, "missing"), err)
        # The network's data directory holds only "masternode.conf", which is
        # read (and created with its example) before the arguments are checked.
        created = os.listdir(node.netdir) if os.path.exists(node.netdir) else []
        assert_equal(created, ["masternode.conf"], "nothing but masternode.conf created before the checks passed")

        self.log("a URI argument is accepted, in any case")
        node.start(["klqcoin:Whatever"], wait_for_rpc=False)
        node.wait_until_started()
        node.signal(signal.SIGTERM)
        assert_equal(node.wait_for_exit(), 0)


if __name__ == "__main__":
    HelpTest().main()
