"""Base class of every end-to-end test: options, the temporary directory,
the nodes, clean-up, and the log tails printed when a test fails.

A test subclasses KlqTestFramework, sets num_nodes (and extra_args) in
set_test_params and writes run_test. Exit status: 0 passed, 1 failed,
77 skipped for want of an optional system package (SkipTest). A test whose
nodes' debug log or standard error holds a sanitizer report fails, and so
does one whose node still running at its end does not exit with 0 when
stopped, or whose node had ended before with another status than 0 and
than those the test declared (see TestNode): a test that expects another
code stops that node itself. The nodes are every TestNode the test made,
in self.nodes or not. Each step of the clean-up runs whatever became of the
others: one that fails is named among the failures, with the log tails. The
verdict is the framework's however the test ends: a sys.exit() in it ends
the test, which passes with 0 only when the clean-up finds nothing wrong,
and fails with any other code. Under the runner the verdict is also written
for it once every clean-up check is done; the runner passes no test without
it."""

import argparse
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import traceback

from .authproxy import JSONRPCException
from .node import TestNode, expected_codes, expected_text, made_nodes
from .util import (DEFAULT_RUN_TIMEOUT, SkipTest, TestFailure, command_line, describe_exit, end_left_process,
                   left_processes, program_path, read_file, reap, record_started_processes, remove_socket_folders,
                   rpc_timeout, started_processes, use_socket_base, wait_until)

EXIT_PASSED, EXIT_FAILED, EXIT_SKIPPED = 0, 1, 77
VERDICTS = {EXIT_PASSED: "passed", EXIT_FAILED: "failed", EXIT_SKIPPED: "skipped"}

# The runner's private folder for a test, given in its environment: the test
# writes its verdict into VERDICT_FILE there once every clean-up check is
# done (an exit code alone does not tell a verdict from a test body's early
# os._exit()), and makes its socket folders there. Taken out of the
# environment, so that neither its programs nor a test it runs see it.
RUN_DIR_VARIABLE = "KLQ_TEST_RUN_DIR"
VERDICT_FILE = "verdict"

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Makes the processes that this one's children leave behind (a -daemon
    node's) children of this one, whose ends it can then see."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


class KlqTestFramework:
    # Seconds a node stopped at the end of the test has to exit.
    STOP_TIMEOUT = 30

    def __init__(self):
        self.num_nodes = 1
        self.extra_args = None  # one list of arguments per node
        self.extra_conf = None  # one list of configuration lines per node
        self.start_nodes_at_setup = True
        self.nodes = []
        self.stop_failures = []  # the nodes found at the end to have ended badly
        self.left_expected = {}  # the ends declared for processes left behind, by id

    # To be provided by the tests.
    def set_test_params(self):
        pass

    def run_test(self):
        raise NotImplementedError

    def log(self, message):
        print("%s: %s" % (type(self).__name__, message), flush=True)

    def main(self):
        parser = argparse.ArgumentParser(description=type(self).__doc__)
        parser.add_argument("--build-dir", default=os.environ.get("KLQ_BUILD_DIR", "build"))
        parser.add_argument("--klqcoind", help="the klqcoind binary (default: BUILD_DIR/src/klqcoind)")
        parser.add_argument("--tmpdir", help="parent of the test's data directories")
        parser.add_argument("--nocleanup", action="store_true", help="keep the data directories")
        parser.add_argument("--timeout", type=int, default=int(os.environ.get("KLQ_TEST_TIMEOUT", DEFAULT_RUN_TIMEOUT)),
                            help="the seconds the run gives this test (the runner's --timeout)")
        run_dir = os.environ.pop(RUN_DIR_VARIABLE, None)
        if run_dir:
            use_socket_base(run_dir)
        self.options = parser.parse_args()
        become_subreaper()
        record_started_processes()
        TestNode.rpc_timeout = rpc_timeout(self.options.build_dir, self.options.timeout)
        self.binary = self.options.klqcoind or os.path.join(self.options.build_dir, "src", "klqcoind")
        self.binary = os.path.abspath(self.binary)
        if not os.access(self.binary, os.X_OK):
            print("no klqcoind at %s" % self.binary, file=sys.stderr)
            sys.exit(EXIT_FAILED)
        self.tmpdir = tempfile.mkdtemp(prefix="klq_%s_" % type(self).__name__, dir=self.options.tmpdir)

        status = EXIT_FAILED
        try:
            self.set_test_params()
            self.setup_nodes()
            self.run_test()
            status = EXIT_PASSED
        except SkipTest as e:
            self.log("skipped: %s" % e)
            status = EXIT_SKIPPED
        except (TestFailure, JSONRPCException, AssertionError, OSError) as e:
            self.log("FAILED: %s" % e)
            traceback.print_exc()
        except SystemExit as e:
            # sys.exit() in the test asks for an end, not for a verdict: 0
            # passes what the clean-up then finds sound, any other code fails.
            if e.code is None or e.code == 0:
                status = EXIT_PASSED
            else:
                self.log("FAILED: the test exited with %r" % (e.code,))
        except BaseException as e:
            self.log("FAILED with an unexpected exception: %r" % e)
            traceback.print_exc()
        self.clean_up_step("stopping the nodes", self.stop_all_nodes)
        self.clean_up_step("ending the test's own processes", self.end_started_processes)
        self.clean_up_step("ending the processes left behind", self.end_left_processes)
        self.clean_up_step("removing the socket folders", remove_socket_folders)
        for node in self.all_nodes():
            self.clean_up_step("reading %s's record of its standard error" % node.name,
                               lambda: self.stop_failures.extend(node.record_failures()))
        if self.stop_failures:
            self.log("FAILED: a node did not end cleanly:\n  %s" %
                     "\n  ".join(self.stop_failures))
            status = EXIT_FAILED
        # A sanitizer report fails the test even when all it checked held: a
        # thread sanitizer report does not stop the node, and a leak report
        # comes only at its exit.
        reports = []
        for node in self.all_nodes():
            if not self.clean_up_step("reading %s's sanitizer reports" % node.name,
                                      lambda: reports.extend(node.sanitizer_reports())):
                status = EXIT_FAILED
        if reports:
            self.log("FAILED: a sanitizer reported a fault:\n  %s" % "\n  ".join(reports))
            status = EXIT_FAILED
        if status == EXIT_FAILED:
            for node in self.all_nodes():
                self.clean_up_step("printing %s's logs" % node.name, lambda: self.print_node_logs(node))
        if status != EXIT_FAILED and not self.options.nocleanup:
            shutil.rmtree(self.tmpdir, ignore_errors=True)
        else:
            self.log("data directories kept in %s" % self.tmpdir)
        self.log(VERDICTS[status])
        if run_dir:
            status = self.write_verdict(run_dir, status)
        sys.exit(status)

    def write_verdict(self, run_dir, status):
        """Writes the verdict for the runner; returns the exit status, failed
        when the runner cannot be told."""
        path = os.path.join(run_dir, VERDICT_FILE)
        try:
            with open(path + ".new", "w") as f:
                f.write(VERDICTS[status])
            os.rename(path + ".new", path)
        except OSError as e:
            self.log("FAILED: the verdict could not be written to %s: %r" % (path, e))
            return EXIT_FAILED
        return status

    def clean_up_step(self, what, step):
        """Runs a step of the clean-up; one that fails is a failure of the
        test, named with its trace, and the next steps run all the same.
        Returns whether it went through."""
        try:
            step()
            return True
        except BaseException as e:
            self.stop_failures.append("%s failed: %r" % (what, e))
            traceback.print_exc()
            return False

    def all_nodes(self):
        """Every node the test made: self.nodes, then the others."""
        return self.nodes + [node for node in made_nodes if node not in self.nodes]

    def add_node(self, extra_conf=None):
        node = TestNode(len(self.nodes), self.tmpdir, self.binary, extra_conf)
        self.nodes.append(node)
        return node

    def setup_nodes(self):
        for i in range(self.num_nodes):
            self.add_node(self.extra_conf[i] if self.extra_conf else None)
        if self.start_nodes_at_setup:
            for i, node in enumerate(self.nodes):
                node.start(self.extra_args[i] if self.extra_args else ())

    def stop_all_nodes(self):
        """Stops every node still running and waits for its exit, and checks
        the end of every node that ended before: one that ended with a code
        other than 0 (and than one its test declared), or is still running
        after STOP_TIMEOUT seconds and is killed, is named in stop_failures
        and fails the test; then the processes its run() left behind. Each
        node, the test's own ones too, is handled whatever became of the
        others."""
        for node in self.all_nodes():
            try:
                if node.is_running():
                    node.stop(self.STOP_TIMEOUT)
                else:
                    node.check_end("before the end of the test")
            except Exception as e:
                failure = str(e) if isinstance(e, TestFailure) else "stopping %s failed: %r" % (node.name, e)
                try:
                    if node.is_running():
                        self.log("%s did not stop (%s); killing it" % (node.name, e))
                        node.kill()
                        failure = "%s did not stop within %ds and was killed" % (node.name, self.STOP_TIMEOUT)
                except Exception as e:
                    failure += "; killing it failed: %r" % e
                self.stop_failures.append(failure)
            try:
                node.end_daemons(self.STOP_TIMEOUT)
            except TestFailure as e:
                self.stop_failures.append(str(e))
            except Exception as e:
                self.stop_failures.append("checking %s's -daemon processes failed: %r" % (node.name, e))

    def end_started_processes(self):
        """Ends the processes the test started itself (an X server, a
        watcher) that still run at its end, so that none outlives it."""
        for process in started_processes():
            if process.poll() is None:
                self.log("ending pid %d (%s), which the test left running" % (process.pid, command_line(process.pid)))
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def end_left_processes(self):
        """Ends and checks every process left behind that no node claimed
        (a node that detached itself some other way than through run(), a
        program that started itself again, a node's notify command still
        running): as the test is their subreaper they are its children. One
        still running is asked to stop (SIGTERM); one that does not stop in
        STOP_TIMEOUT seconds fails the test. A node must end with 0, and so
        must any process that ended before it was asked; an end caused by
        the framework's own SIGTERM fails nothing else. A status that
        declare_left_end() declared wins. None outlives the test."""
        node_programs = {os.path.realpath(path) for path in [self.binary] + [n.binary for n in made_nodes]}
        for _ in range(10):  # a process ended here may leave others
            left = sorted(left_processes())
            if not left:
                return
            for pid in left:
                what = command_line(pid) or "ended already"
                is_node = program_path(pid) in node_programs
                try:
                    code, killed, asked = end_left_process(pid, self.STOP_TIMEOUT)
                except OSError as e:
                    self.stop_failures.append("a process left by the test (pid %d: %s) could not be ended: %r" %
                                              (pid, what, e))
                    continue
                if killed:
                    self.stop_failures.append("a process left by the test (pid %d: %s) did not stop within %ds and "
                                              "was killed" % (pid, what, self.STOP_TIMEOUT))
                    continue
                expected = self.left_expected.pop(pid, 0 if is_node or not asked else None)
                if expected is not None and code not in expected_codes(expected):
                    self.stop_failures.append("a process left by the test (pid %d: %s) ended with %s, not %s" %
                                              (pid, what, describe_exit(code), expected_text(expected)))

    def declare_left_end(self, pid, expected):
        """Declares how a process left behind (one no node's run() left)
        may end: a status, a tuple of them, or None for any."""
        self.left_expected[pid] = expected

    def take_left_processes(self):
        """Takes the ends of the processes left behind that have ended, for a
        test whose own doing ended them (a runner it runs kills a child
        test's processes): their exit statuses by id, declared so. Those
        that a node's run() left are the node's: end_daemons() takes them."""
        claimed = {pid for node in made_nodes for pid in node.daemons}
        ends = {}
        for pid in left_processes() - claimed:
            code = reap(pid)
            if code is not None:
                ends[pid] = code
                self.left_expected.pop(pid, None)
        return ends

    def run_child(self, script, variable, value, timeout=300, tmpdir=None):
        """Runs a test script as a child of this test, for tests of the
        framework itself: its data directories under tmpdir (this test's by
        default), and variable set to value (as JSON) in its environment.
        Returns its exit code and its output."""
        env = dict(os.environ, **{variable: json.dumps(value)})
        result = subprocess.run([sys.executable, os.path.abspath(script), "--build-dir", self.options.build_dir,
                                 "--tmpdir", tmpdir or self.tmpdir], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=timeout)
        return result.returncode, result.stdout + result.stderr

    def start_child_runner(self, script, variable, value, timeout, environment=None):
        """Starts test_runner.py on a test script, for tests of the runner
        itself: with --timeout timeout, and variable (unless None) set to
        value (as JSON) in its environment, and the variables of environment.
        Returns its Popen, its output in a pipe."""
        env = dict(os.environ, **(environment or {}))
        if variable is not None:
            env[variable] = json.dumps(value)
        here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        return subprocess.Popen([sys.executable, os.path.join(here, "test_runner.py"), "--build-dir",
                                 self.options.build_dir, "--timeout", str(timeout), os.path.basename(script)],
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)

    def wait_for_child_record(self, runner, record, timeout):
        """Waits until the child test under runner has written the JSON file
        record and returns what it holds; fails when the runner ends first."""
        def written():
            if os.path.exists(record):
                return json.loads(read_file(record))
            if runner.poll() is not None:
                raise TestFailure("the runner ended before the child started:\n%s" % runner.stdout.read())
        return wait_until(written, timeout, what="the child to start its programs")

    def print_node_logs(self, node, lines=40):
        print("---- %s: last %d lines of %s" % (node.name, lines, node.debug_log_path))
        print(node.log_tail(lines))
        for name, text in node.recorded_stderr():
            if text:
                print("---- %s: standard error of %s" % (node.name, name))
                print(text[-4000:])

    def connect_nodes(self, a, b):
        """Connects node a to node b over loopback and waits until both see
        the connection."""
        a.rpc.addnode("127.0.0.1:%d" % b.port, "onetry")
        wait_until(lambda: a.rpc.getconnectioncount() > 0 and b.rpc.getconnectioncount() > 0,
                   what="node%d and node%d to connect" % (a.index, b.index))

    def wait_for_block_count(self, node, count, timeout=60):
        wait_until(lambda: node.rpc.getblockcount() >= count, timeout, what="block %d on node%d" % (count, node.index))

    def write_test_chain(self, count, name, first_time=None):
        """Mines a regtest chain of count blocks on the genesis block with the
        build's klq-regtest-chain tool (the difficulty follows the network's
        rule) and writes it as the block file name in the test directory;
        first_time, when given, is the first block's time (else the blocks
        follow the genesis block's). Returns the file's path and the block
        hashes from height 0 on."""
        tool = os.path.join(self.options.build_dir, "src", "test", "klq-regtest-chain")
        if not os.access(tool, os.X_OK):
            raise TestFailure("no klq-regtest-chain in %s" % self.options.build_dir)
        path = os.path.join(self.tmpdir, name)
        args = [tool, str(count), path] + ([str(first_time)] if first_time is not None else [])
        result = subprocess.run(args, capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            raise TestFailure("klq-regtest-chain failed: %s" % result.stderr)
        hashes = result.stdout.split()
        if len(hashes) != count + 1:
            raise TestFailure("klq-regtest-chain gave %d hashes for %d blocks" % (len(hashes), count))
        return path, hashes
