#!/usr/bin/env python3
"""test_runner.py passes a test only on the framework's verdict, written
once every clean-up check is done, and fails it for any program it left
that had ended badly. A child run of this same test, under a runner of its
own, starts a node and then passes as usual, or ends its process itself
past the framework's clean-up: with os._exit(0) after stopping its node,
after its node crashed (SIGSEGV) or after its -daemon node was killed
(SIGKILL), neither of which it waited for, or with os._exit(77) after
printing the framework's skip line. The runner must pass only the first,
and name the dead node of the others with how it ended."""

import json
import os
import shutil
import signal
import sys

from test_framework.exitshim import crashable
from test_framework.test_framework import EXIT_SKIPPED, KlqTestFramework
from test_framework.util import assert_equal, assert_in, read_file, wait_until

# Set in the child's environment: [the file it writes its node's process id
# to, what it does once the node runs].
CHILD_VARIABLE = "KLQ_RUNNER_VERDICT_CHILD"
NAME = os.path.basename(__file__)
NO_VERDICT = "%s: ended with exit code %%d without the framework's verdict" % NAME

# (what the child does, the runner's exit code, what its output must say,
# with %(pid)d for the child's node)
CASES = [
    ("pass", 0, ["1 passed, 0 failed"]),
    ("stop, os._exit 0", 1, ["0 passed, 1 failed", NO_VERDICT % 0]),
    ("crash, os._exit 0", 1, ["0 passed, 1 failed", NO_VERDICT % 0,
                              "%s: pid %%(pid)d (" % NAME, "ended with signal SIGSEGV (11)"]),
    ("kill -daemon, os._exit 0", 1, ["0 passed, 1 failed", NO_VERDICT % 0,
                                     "%s: pid %%(pid)d (" % NAME, "ended with signal SIGKILL (9)"]),
    ("skip line, os._exit 77", 1, ["0 passed, 1 failed", NO_VERDICT % EXIT_SKIPPED]),
]


def wait_ended(pid):
    """Waits until the child process pid has ended, leaving its end to be
    taken."""
    os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)


class RunnerVerdictChild(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.start_nodes_at_setup = False

    def run_test(self):
        record, action = json.loads(os.environ[CHILD_VARIABLE])
        node = self.nodes[0]
        if action.startswith("kill -daemon"):
            assert_equal(node.run(["-daemon"])[0], 0, "exit code of the -daemon start")
            pid = int(wait_until(lambda: read_file(node.pid_path).strip(), what="the daemon's pid file"))
            node.wait_for_rpc()
        else:
            if action.startswith("crash"):
                crashable(node)
            node.start()
            pid = node.process.pid
        with open(record, "w") as f:
            json.dump({"pid": pid, "runner_tmpdir": self.options.tmpdir}, f)
        if action == "pass":
            return
        if action.startswith("stop"):
            node.stop()
        elif action.startswith("crash"):
            os.kill(pid, signal.SIGSEGV)
            wait_ended(pid)
        elif action.startswith("kill -daemon"):
            os.kill(pid, signal.SIGKILL)
            wait_ended(pid)
        elif action.startswith("skip line"):
            node.stop()
            self.log("skipped: missing optional package probe: the runner must want the framework's verdict")
        sys.stdout.flush()
        os._exit(EXIT_SKIPPED if action.endswith("77") else 0)


class RunnerVerdictTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        for action, expected_code, texts in CASES:
            self.log("the child does %s" % action)
            record = os.path.join(self.tmpdir, "child-%s.json" % action.split(",")[0].replace(" ", "-"))
            runner = self.start_child_runner(__file__, CHILD_VARIABLE, [record, action], 300)
            try:
                output, _ = runner.communicate(timeout=300)
            finally:
                if runner.poll() is None:
                    runner.kill()
                    runner.wait()
            child = json.loads(read_file(record) or "{}")
            # What the runner kept of a child that ended past the clean-up.
            if child.get("runner_tmpdir"):
                shutil.rmtree(child["runner_tmpdir"], ignore_errors=True)
            assert_equal(runner.returncode, expected_code, "the runner's exit code:\n%s" % output)
            for text in texts:
                assert_in(text % {"pid": child.get("pid")}, output, "the runner's output")


if __name__ == "__main__":
    if CHILD_VARIABLE in os.environ:
        RunnerVerdictChild().main()
    else:
        RunnerVerdictTest().main()
