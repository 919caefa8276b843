#!/usr/bin/env python3
"""The framework fails a test whose node does not end cleanly when it is
stopped for the test, at the end or by a restart, whatever the test itself
checked: a child run of this same test starts two nodes, the second with a
preloaded library that ends its process after the node's own exit with
another code, a signal, or not at all; the child must fail and name that
node and how it ended. A child whose nodes end normally passes, and so does
one that stops the node itself and checks the other code it expects."""

import json
import os

from test_framework.exitshim import build_exit_shim, exit_shim_environment
from test_framework.test_framework import EXIT_FAILED, EXIT_PASSED, KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in

# Set in the child's environment: [the library, how node1 ends, what the
# child does with it].
CHILD_VARIABLE = "KLQ_STOP_EXIT_CHILD"

# (how node1's process ends, what the child does, the child's exit code,
# what its output must say)
CASES = [
    (None, "nothing", EXIT_PASSED, None),
    ("exit:1", "nothing", EXIT_FAILED, "node1 ended with exit code 1 when stopped, not exit code 0"),
    ("exit:66", "nothing", EXIT_FAILED, "node1 ended with exit code 66 when stopped"),
    ("signal:6", "nothing", EXIT_FAILED, "node1 ended with signal SIGABRT (6) when stopped"),
    ("signal:11", "nothing", EXIT_FAILED, "node1 ended with signal SIGSEGV (11) when stopped"),
    ("hang", "nothing", EXIT_FAILED, "node1 did not stop within 15s and was killed"),
    # A restart in the test stops the node as the end does.
    ("exit:1", "restart", EXIT_FAILED, "node1 ended with exit code 1 when stopped"),
    # A test that expects another code stops the node and checks it.
    ("exit:3", "stop expecting 3", EXIT_PASSED, None),
]


class StopExitChild(KlqTestFramework):
    """The child: node1 runs with the library."""

    STOP_TIMEOUT = 15

    def set_test_params(self):
        self.num_nodes = 2
        self.start_nodes_at_setup = False

    def run_test(self):
        library, how, action = json.loads(os.environ[CHILD_VARIABLE])
        node0, node1 = self.nodes
        if how:
            base = node1.environment
            node1.environment = lambda: exit_shim_environment(base(), library, how)
        node0.start()
        node1.start()
        if action == "restart":
            node1.stop()
            node1.start()
        elif action == "stop expecting 3":
            assert_equal(node1.stop(expected=None), 3, "node1's exit code")


class StopExitCodeTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        library = build_exit_shim(self.tmpdir)
        for how, action, expected_code, message in CASES:
            self.log("node1 ends as %s, the child does %s" % (how or "normal", action))
            code, output = self.run_child(__file__, CHILD_VARIABLE, [library, how, action])
            assert_equal(code, expected_code, "exit code of the child:\n%s" % output)
            assert_not_in("node0 ended", output)
            assert_not_in("node0 did not stop", output)
            if message:
                assert_in(message, output)


if __name__ == "__main__":
    if CHILD_VARIABLE in os.environ:
        StopExitChild().main()
    else:
        StopExitCodeTest().main()
