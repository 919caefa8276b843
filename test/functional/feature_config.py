#!/usr/bin/env python3
"""Configuration checks that end the start: a malformed line is reported by
its number without its text, refused options stop with their message and
exit status 1 (after an orderly teardown), and "-server=0" keeps the RPC
port closed."""

import os
import signal
import time

from test_framework.authproxy import rpc_port_open
from test_framework.test_framework import KlqTestFramework
from test_framework.util import LOOPBACK, assert_equal, assert_in, assert_not_in, assert_true

PASSWORD_LINE = "Hunter2-Typed-Without-Name"


class ConfigTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        node = self.add_node()
        conf = os.path.join(node.datadir, "KLQCOIN.conf")
        with open(conf) as f:
            good = f.read()

        self.log("malformed line")
        with open(conf, "a") as f:
            f.write(PASSWORD_LINE + "\n")
        line = good.count("\n") + 1
        code, out, err = node.run()
        assert_equal(code, 1)
        assert_equal(err, "Error reading configuration file: line %d is not of the form name=value\n" % line)
        assert_not_in(PASSWORD_LINE, out + err)
        with open(conf, "w") as f:
            f.write(good)

        self.log("refused options end the start with their message")
        for args, message in (
            (["-checklevel=4"], "Error: Error: Unsupported argument -checklevel found."),
            (["-socks=5"], "Error: Error: Unsupported argument -socks found."),
            (["-tor=1"], "Error: Error: Unsupported argument -tor found, use -onion."),
            (["-minrelaytxfee=0"], "Error: Invalid amount for -minrelaytxfee=<amount>: '0'"),
            (["-paytxfee=0"], "Error: Invalid amount for -paytxfee=<amount>: '0' (must be at least 0.00010000 KLQ/kB)"),
            (["-reservebalance=x"], "Error: Invalid amount for -reservebalance=<amount>"),
            (["-onlynet=ipx"], "Error: Unknown network specified in -onlynet: 'ipx'"),
            (["-whitelist=1.2.3.4/99"], "Error: Invalid netmask specified in -whitelist: '1.2.3.4/99'"),
            (["-proxy=0.0.0.0"], "Error: Invalid -proxy address or hostname: '0.0.0.0'"),
            (["-whitebind=127.0.0.1"], "Error: Need to specify a port with -whitebind: '127.0.0.1'"),
            (["-wallet=sub/w.dat"], "Error: Wallet sub/w.dat resides outside data directory %s" % node.netdir),
        ):
            offset = len(node.debug_log())
            code, out, err = node.run(args)
            assert_equal(code, 1, "exit code for %r" % args)
            assert_in(message, err, "error for %r" % args)
            assert_in("Shutdown: done", node.debug_log()[offset:], "teardown after %r" % args)

        self.log("-paytxfee above 0.1 warns and the node starts")
        offset = len(node.debug_log())
        node.start(["-paytxfee=0.2", "-server=0"], wait_for_rpc=False)
        node.wait_until_started()
        assert_in("Warning: -paytxfee is set very high!", node.debug_log()[offset:])
        time.sleep(0.5)
        assert_true(not rpc_port_open(LOOPBACK, node.rpc_port), "-server=0 leaves the RPC port closed")
        node.signal(signal.SIGTERM)
        assert_equal(node.wait_for_exit(), 0)


if __name__ == "__main__":
    ConfigTest().main()
