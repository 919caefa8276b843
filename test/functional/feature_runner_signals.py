#!/usr/bin/env python3
"""test_runner.py ends every program a test started however the test ends,
and when the runner itself is stopped. A child run of this same test, under
a runner of its own, starts a node, a node outside its nodes, a node with
-daemon (which leaves the test's session), and, when the build has
klqcoin-qt and Xvfb is there, an X server with klqcoin-qt on it; it writes
down their process ids and then dies by SIGKILL, by SIGTERM (which it does
not handle), or by os._exit(0) without the framework's clean-up, or it
waits while this test sends the runner SIGHUP, SIGTERM or SIGINT. The
runner must report the child as failed (and name each program it ended),
or exit with 128 plus the signal's number, and none of the child's
programs may be left once it returns. A child that crashes its node and
ends with sys.exit(0) fails through the runner too."""

import json
import os
import shutil
import signal
import sys
import time

from test_framework.exitshim import crashable
from test_framework.gui import GuiNode, XvfbDisplay
from test_framework.node import TestNode
from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_in, pid_alive, read_file, wait_until

# Set in the child's environment: [the file it writes its processes to,
# whether it starts klqcoin-qt on an X server, what it does then].
CHILD_VARIABLE = "KLQ_RUNNER_SIGNALS_CHILD"
NAME = os.path.basename(__file__)

# (what the child does once its programs run, the signal this test sends
# the runner then, the runner's exit code, what its output must say)
CASES = [
    ("SIGKILL", None, 1, ["0 passed, 1 failed"]),
    ("SIGTERM", None, 1, ["0 passed, 1 failed"]),
    ("os._exit 0", None, 1, ["0 passed, 1 failed"]),
    ("crash, sys.exit 0", None, 1, ["0 passed, 1 failed", "node0 ended with signal SIGSEGV (11) before the end"]),
    ("wait", signal.SIGHUP, 128 + signal.SIGHUP, ["stopped by SIGHUP"]),
    ("wait", signal.SIGTERM, 128 + signal.SIGTERM, ["stopped by SIGTERM"]),
    ("wait", signal.SIGINT, 128 + signal.SIGINT, ["stopped by SIGINT"]),
]


class RunnerSignalsChild(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 1
        self.start_nodes_at_setup = False

    def run_test(self):
        record, with_gui, action = json.loads(os.environ[CHILD_VARIABLE])
        node = self.nodes[0]
        if action.startswith("crash"):
            crashable(node)
        node.start()
        own = TestNode(5, self.tmpdir, self.binary)
        own.start()
        processes = [["klqcoind", node.process.pid], ["klqcoind outside the nodes", own.process.pid]]
        daemon = self.add_node()
        assert_equal(daemon.run(["-daemon"])[0], 0, "exit code of the -daemon start")
        processes.append(["klqcoind -daemon", int(wait_until(lambda: read_file(daemon.pid_path).strip(),
                                                              what="the daemon's pid file"))])
        daemon.wait_for_rpc()
        if with_gui:
            display = XvfbDisplay()
            qt = GuiNode(6, self.tmpdir, os.path.join(self.options.build_dir, "src", "klqcoin-qt"), display)
            qt.start(wait_for_rpc=False)
            qt.wait_for_rpc(120)
            processes += [["Xvfb", display.process.pid], ["klqcoin-qt", qt.process.pid]]
        with open(record + ".new", "w") as f:
            json.dump({"processes": processes, "test": os.getpid(), "runner_tmpdir": self.options.tmpdir}, f)
        os.rename(record + ".new", record)
        if action == "SIGKILL":
            os.kill(os.getpid(), signal.SIGKILL)
        elif action == "SIGTERM":
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            os.kill(os.getpid(), signal.SIGTERM)
        elif action == "os._exit 0":
            sys.stdout.flush()
            os._exit(0)
        elif action.startswith("crash"):
            os.kill(node.process.pid, signal.SIGSEGV)
            wait_until(lambda: not node.is_running(), what="node0 to crash")
            sys.exit(0)
        time.sleep(600)
        raise TestFailure("the runner did not end the child")


class RunnerSignalsTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_case(self, action, signum, expected_code, texts, with_gui):
        record = os.path.join(self.tmpdir, "child.json")
        if os.path.exists(record):
            os.remove(record)
        runner = self.start_child_runner(__file__, CHILD_VARIABLE, [record, with_gui, action], 600)
        child = {"processes": []}
        try:
            child = self.wait_for_child_record(runner, record, 300)
            if signum is not None:
                runner.send_signal(signum)
            output, _ = runner.communicate(timeout=300)
            assert_equal(runner.returncode, expected_code, "the runner's exit code:\n%s" % output)
            for text in texts:
                assert_in(text, output)
            left = [name for name, pid in child["processes"] + [["the child", child["test"]]] if pid_alive(pid)]
            assert_equal(left, [], "the child's programs left once the runner returned:\n%s" % output)
            if action != "crash, sys.exit 0" and signum is None:
                for name, pid in child["processes"]:
                    assert_in("%s: the runner ended pid %d (" % (NAME, pid), output,
                              "the runner's output on the child's %s" % name)
        finally:
            if runner.poll() is None:
                runner.kill()
                runner.wait()
            for name, pid in child["processes"] + ([["the child", child["test"]]] if "test" in child else []):
                if pid_alive(pid):
                    os.kill(pid, signal.SIGKILL)
            # What this test took over from a runner that left them.
            time.sleep(1)
            self.take_left_processes()
            if child.get("runner_tmpdir"):
                shutil.rmtree(child["runner_tmpdir"], ignore_errors=True)

    def run_test(self):
        with_gui = (shutil.which("Xvfb") is not None
                    and os.access(os.path.join(self.options.build_dir, "src", "klqcoin-qt"), os.X_OK))
        self.log("the child runs klqcoin-qt on an X server too" if with_gui else
                 "no klqcoin-qt in the build or no Xvfb: the child runs only klqcoind")
        for action, signum, expected_code, texts in CASES:
            self.log("the child does %s%s" % (action, ", the runner gets %s" % signum.name if signum else ""))
            self.run_case(action, signum, expected_code, texts, with_gui)


if __name__ == "__main__":
    if CHILD_VARIABLE in os.environ:
        RunnerSignalsChild().main()
    else:
        RunnerSignalsTest().main()
