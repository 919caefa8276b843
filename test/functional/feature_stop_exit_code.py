#!/usr/bin/env python3
"""The framework fails a test whose node does not end cleanly, whatever the
test itself checked: when it is stopped for the test, at the end or by a
restart, and when it ended before (a crash before the end, before a restart
or before the test stopped it, or an exit 1 after the test stopped it over
RPC). A child run of this same test starts two nodes, the second with a
preloaded library that ends its process after the node's own exit with
another code, a signal, or not at all, or that the child crashes with
SIGSEGV; the child must fail and name that node and how it ended. A -daemon
node whose standard error gets a sanitizer report after its parent returned
fails the child too, and so does one that exits with another code or
crashes, also before run() returned; one left running is stopped at the
end, also one still starting, as a started node is. A start() of a node
that would detach itself is refused, and a node detached outside run() is
stopped and checked at the end all the same; no process of the child's
outlives it. A node the child makes itself outside its nodes ("own:") is
stopped and checked as the others. A sanitizer report on the standard
error of a start fails the child although it emptied or replaced the file
afterwards, also after a stop it waited for itself. A clean-up step that
fails (a daemon's end the child took itself) fails the child and the next
steps still run. A child whose nodes end normally passes, and so does one
that declares the end it causes or expects (a kill, a signal it sends, a
stop, a wait or a -daemon run expecting another code, or the end of a
process left behind), or takes the ends of the processes left, which leaves
a node's daemon to the node. A child that ends with sys.exit() gets the
framework's verdict all the same, failed for any other code than 0. An end
that the child took from the system itself (os.waitpid(), os.wait()) is
one the framework did not see, which fails unless declared. A notify
command still running at the end is ended, which fails nothing, where a
detached node must stop with 0 when asked. A node whose making raised (the
child caught it) breaks no step of the clean-up."""

import json
import os
import signal
import subprocess
import sys

from test_framework.exitshim import build_exit_shim, crashable, exit_shim_environment
from test_framework.node import TestNode
from test_framework.test_framework import EXIT_FAILED, EXIT_PASSED, KlqTestFramework
from test_framework.util import (TestFailure, assert_equal, assert_in, assert_not_in, command_line, left_processes,
                                  pid_alive, read_file, wait_until)


def descendants(pid):
    """The ids of the process's children, theirs, and so on."""
    found, parents = [], {pid}
    while parents:
        children = set()
        for name in filter(str.isdigit, os.listdir("/proc")):
            stat = read_file("/proc/%s/stat" % name).rsplit(")", 1)[-1].split()
            if len(stat) > 1 and int(stat[1]) in parents:
                children.add(int(name))
        found += sorted(children)
        parents = children
    return found

# Set in the child's environment: [the library, how node1 ends, what the
# child does with it].
CHILD_VARIABLE = "KLQ_STOP_EXIT_CHILD"

LEAK_REPORT = "==4242==ERROR: LeakSanitizer: detected memory leaks"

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
    # A node that ended before the end, a restart or a stop.
    (None, "crash", EXIT_FAILED, "node1 ended with signal SIGSEGV (11) before the end of the test"),
    (None, "crash, start", EXIT_FAILED, "node1 ended with signal SIGSEGV (11) before it was started again"),
    (None, "crash, stop", EXIT_FAILED, "node1 ended with signal SIGSEGV (11) before it was stopped"),
    ("exit:1", "RPC stop", EXIT_FAILED, "node1 ended with exit code 1 before the end of the test"),
    # A detached node's standard error is read after its end.
    ("forked-stderr:" + LEAK_REPORT, "daemon", EXIT_FAILED, "node1, standard error of run 1: " + LEAK_REPORT),
    (None, "daemon", EXIT_PASSED, None),
    # A detached node's end is checked too.
    ("forked-exit:1", "daemon", EXIT_FAILED, "node1's -daemon process ended with exit code 1"),
    (None, "daemon crash", EXIT_FAILED, "node1's -daemon process ended with signal SIGSEGV (11)"),
    (None, "daemon left running", EXIT_PASSED, None),
    # One still starting at the end is stopped as a started one.
    (None, "daemon still starting", EXIT_PASSED, None),
    # A test declares the end of a detached node, or checks it itself.
    ("forked-exit:3", "daemon expecting 3", EXIT_PASSED, None),
    ("forked-exit:3", "daemon, end_daemons expecting 3", EXIT_PASSED, None),
    (None, "daemon crash, end_daemons", EXIT_FAILED,
     "node1's -daemon process ended with signal SIGSEGV (11), not exit code 0"),
    # The ends of the processes left, taken by the test, leave a node's to it.
    (None, "daemon, take left", EXIT_PASSED, None),
    ("forked-exit:1", "daemon, take left", EXIT_FAILED, "node1's -daemon process ended with exit code 1"),
    # An end the framework cannot see fails, and the clean-up goes on.
    (None, "daemon waited for by the test", EXIT_FAILED,
     "node1's -daemon process ended with an end the framework did not see"),
    # One that ended before run() looked for it: the parent waits for it.
    ("wait-forked", "daemon start error", EXIT_FAILED, "node1's -daemon process ended with exit code 1"),
    # A node that would detach itself is not started as one that stays.
    (None, "start -daemon", EXIT_FAILED, "node1: start() runs a node in the foreground"),
    (None, "start daemon=1", EXIT_FAILED, "node1: start() runs a node in the foreground"),
    (None, "start -daemon -nodaemon", EXIT_PASSED, None),
    # A node detached by other means than run() is found all the same.
    (None, "detached outside run, crash", EXIT_FAILED, ": ended already) ended with signal SIGSEGV (11)"),
    (None, "detached outside run", EXIT_PASSED, None),
    (None, "detached outside run, crash declared", EXIT_PASSED, None),
    # A report written by an earlier start stays, whatever becomes of its file.
    ("stderr:" + LEAK_REPORT, "stderr emptied", EXIT_FAILED, "node1, standard error of start 1: " + LEAK_REPORT),
    ("stderr:" + LEAK_REPORT, "stderr replaced", EXIT_FAILED, "node1, standard error of start 1: " + LEAK_REPORT),
    ("stderr:" + LEAK_REPORT, "RPC stop, process wait, stderr emptied", EXIT_FAILED,
     "node1, standard error of start 1: " + LEAK_REPORT),
    ("stderr:" + LEAK_REPORT, "RPC stop, pid wait, stderr emptied", EXIT_FAILED,
     "node1, standard error of start 1: " + LEAK_REPORT),
    # A node the test makes itself, outside its nodes, is stopped and checked.
    (None, "own: nothing", EXIT_PASSED, None),
    ("exit:1", "own: nothing", EXIT_FAILED, "node2 ended with exit code 1 when stopped"),
    (None, "own: crash", EXIT_FAILED, "node2 ended with signal SIGSEGV (11) before the end of the test"),
    ("forked-exit:1", "own: daemon", EXIT_FAILED, "node2's -daemon process ended with exit code 1"),
    # A test that expects another end declares it.
    ("exit:3", "stop expecting 3", EXIT_PASSED, None),
    ("exit:1", "RPC stop, wait expecting 1", EXIT_PASSED, None),
    ("exit:1", "RPC stop, stop expecting 0 or 1", EXIT_PASSED, None),
    (None, "kill, start", EXIT_PASSED, None),
    (None, "SIGKILL, start", EXIT_PASSED, None),
    # sys.exit() in the test leaves the verdict to the framework.
    (None, "nothing, sys.exit 0", EXIT_PASSED, None),
    (None, "nothing, sys.exit 3", EXIT_FAILED, "StopExitChild: FAILED: the test exited with 3"),
    (None, "crash, sys.exit 0", EXIT_FAILED,
     ["node1 ended with signal SIGSEGV (11) before the end of the test", "StopExitChild: failed"]),
    ("stderr:" + LEAK_REPORT, "restart, sys.exit 0", EXIT_FAILED,
     "node1, standard error of start 1: " + LEAK_REPORT),
    # An end that the test took from the system itself is one the framework
    # did not see; declared, it passes.
    (None, "reap crash, os.waitpid", EXIT_FAILED,
     "node1 ended with an end the framework did not see (the process was waited for elsewhere) before the end"),
    (None, "reap crash, os.wait", EXIT_FAILED, "node1 ended with an end the framework did not see"),
    (None, "reap crash, os.waitpid, declared", EXIT_PASSED, None),
    # A notify command still running at the end is ended, and that end fails
    # nothing; one that ended before with another code than 0 fails. A node
    # the framework asks to stop must stop, with 0.
    (None, "notify still running", EXIT_PASSED, None),
    (None, "notify ended with 3", EXIT_FAILED, ": ended already) ended with exit code 3, not exit code 0"),
    ("forked-exit:1", "detached outside run", EXIT_FAILED, "-daemon) ended with exit code 1, not exit code 0"),
    ("forked-hang", "detached outside run", EXIT_FAILED, "-daemon) did not stop within 15s and was killed"),
    # A node whose making failed (the test caught it) breaks no step of the
    # clean-up: the other nodes' ends, log tails and sanitizer reports.
    (None, "half-made node", EXIT_PASSED, None),
    (None, "half-made node, crash", EXIT_FAILED,
     ["node1 ended with signal SIGSEGV (11) before the end of the test", "---- node1: last 40 lines of",
      "StopExitChild: failed"]),
    ("stderr:" + LEAK_REPORT, "half-made node, restart", EXIT_FAILED,
     ["a sanitizer reported a fault", "node1, standard error of start 1: " + LEAK_REPORT, "StopExitChild: failed"]),
]

# The notify command that the child's node runs for each new best block.
NOTIFY_SLEEP = "sleep 600"


class StopExitChild(KlqTestFramework):
    """The child: node1 runs with the library."""

    STOP_TIMEOUT = 15

    def set_test_params(self):
        self.num_nodes = 2
        self.start_nodes_at_setup = False

    def run_test(self):
        library, how, action = json.loads(os.environ[CHILD_VARIABLE])
        action, _, exit_code = action.partition(", sys.exit ")
        if action.startswith("half-made node"):
            in_the_way = os.path.join(self.tmpdir, "a file")
            open(in_the_way, "w").close()
            try:
                TestNode(2, in_the_way, self.binary)
                raise TestFailure("a node was made in a file")
            except NotADirectoryError:
                pass
            action = action[len("half-made node, "):] or "nothing"
        self.act(library, how, action)
        if exit_code:
            sys.exit(int(exit_code))

    def act(self, library, how, action):
        node0, node1 = self.nodes
        if action.startswith("own: "):
            node1 = TestNode(2, self.tmpdir, self.binary)
            action = action[len("own: "):]
        plain = node1.environment
        if how:
            node1.environment = lambda: exit_shim_environment(plain(), library, how)
        if "crash" in action:
            crashable(node1)
        node0.start()
        if action == "daemon start error":
            assert_equal(node1.run(["-daemon", "-reservebalance=abc"])[0], 0, "exit code of the -daemon start")
            return
        if action.startswith("start"):
            if action == "start daemon=1":
                node1.write_conf(["daemon=1"])
            node1.start(action.split()[1:])
            return
        if action.startswith("detached outside run"):
            subprocess.run([node1.binary] + node1.base_args() + ["-daemon"], env=node1.environment(),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            pid = int(wait_until(lambda: read_file(node1.pid_path).strip(), what="the daemon's pid file"))
            node1.wait_for_rpc()
            if "crash" in action:
                os.kill(pid, signal.SIGSEGV)
                wait_until(lambda: not pid_alive(pid), what="the daemon to crash")
            if action.endswith("declared"):
                self.declare_left_end(pid, -signal.SIGSEGV)
            return
        if action.startswith("stderr"):
            node1.start()
            node1.stop()
            node1.environment = plain
            if action == "stderr emptied":
                open(node1.stderr_path, "w").close()
            else:
                node1.stderr_path += ".second"
            node1.start()
            return
        if action.startswith("daemon"):
            declared = {"daemon_expected": 3} if action == "daemon expecting 3" else {}
            assert_equal(node1.run(["-daemon"], **declared)[0], 0, "exit code of the -daemon start")
            if action == "daemon still starting":
                return
            pid = int(wait_until(lambda: read_file(node1.pid_path).strip(), what="the daemon's pid file"))
            node1.wait_for_rpc()
            if action.startswith("daemon crash"):
                os.kill(pid, signal.SIGSEGV)
            elif action != "daemon left running":
                node1.rpc.stop()
            if action != "daemon left running":
                wait_until(lambda: not pid_alive(pid), what="the daemon to exit")
            if action.endswith("take left"):
                assert_equal(self.take_left_processes(), {}, "the ends taken")
            elif action.endswith("end_daemons expecting 3"):
                assert_equal(node1.end_daemons(expected=3), {pid: 3}, "the daemon's end")
            elif action.endswith("end_daemons"):
                node1.end_daemons()
            elif action.endswith("waited for by the test"):
                os.waitpid(pid, 0)
                # A node made after it is stopped all the same.
                TestNode(3, self.tmpdir, self.binary).start()
            return
        if action.startswith("notify"):
            node1.start(["-blocknotify=" + (NOTIFY_SLEEP if action == "notify still running" else "(exit 3) &")])
            node1.rpc.setgenerate(True, 1)
            if action == "notify still running":
                wait_until(lambda: any(command_line(pid) == NOTIFY_SLEEP for pid in descendants(node1.process.pid)),
                           what="the notify command to run")
            else:
                wait_until(lambda: any(read_file("/proc/%d/stat" % pid).rsplit(")", 1)[-1].split()[0] == "Z"
                                       for pid in left_processes()), what="the notify command to end")
            return
        if action.startswith("reap crash"):
            node1.start()
            pid = node1.process.pid
            os.kill(pid, signal.SIGSEGV)
            if action.startswith("reap crash, os.waitpid"):
                os.waitpid(pid, 0)
            else:
                wait_until(lambda: not pid_alive(pid), what="node1 to crash")
                assert_equal(os.wait()[0], pid, "the process os.wait() took")
            if action.endswith("declared"):
                node1.stop(expected=None)
            return
        node1.start()
        if action == "restart":
            node1.stop()
            node1.start()
        elif action == "stop expecting 3":
            assert_equal(node1.stop(expected=None), 3, "node1's exit code")
        elif action.startswith("crash"):
            os.kill(node1.process.pid, signal.SIGSEGV)
            wait_until(lambda: not node1.is_running(), what="node1 to crash")
        elif action.startswith("RPC stop"):
            pid = node1.process.pid
            node1.rpc.stop()
            if action.endswith("wait expecting 1"):
                node1.wait_for_exit(expected=1)
            elif action.endswith("stop expecting 0 or 1"):
                wait_until(lambda: not node1.is_running(), what="node1 to exit")
                assert_equal(node1.stop(expected=(0, 1)), 1, "node1's exit code")
            elif "process wait" in action:
                node1.process.wait(60)
            elif "pid wait" in action:
                wait_until(lambda: not pid_alive(pid), what="node1 to exit")
            else:
                wait_until(lambda: not node1.is_running(), what="node1 to exit")
            if action.endswith("stderr emptied"):
                open(node1.stderr_path, "w").close()
        elif action.startswith("kill"):
            node1.kill()
        elif action.startswith("SIGKILL"):
            node1.signal(signal.SIGKILL)
            wait_until(lambda: not node1.is_running(), what="node1 to exit")
        if action.endswith(", start"):
            node1.start()
        elif action.endswith(", stop"):
            node1.stop()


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
            for text in [message] if isinstance(message, str) else message or []:
                assert_in(text, output)
            # A process the child left would have become this test's.
            left = [pid for pid in map(int, filter(str.isdigit, os.listdir("/proc")))
                    if self.tmpdir in command_line(pid)]
            assert_equal(left, [], "processes of the child's left running")


if __name__ == "__main__":
    if CHILD_VARIABLE in os.environ:
        StopExitChild().main()
    else:
        StopExitCodeTest().main()
