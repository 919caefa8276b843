"""One klqcoind process on regtest: its data directory and configuration,
start, RPC, stop and kill, and its debug log.

Every end of a started process is checked once: by stop(), kill() and
wait_for_exit(), by start() over a process that has ended, and by
check_end() (the framework's, at the end of the test). An end with anything
but 0 fails unless the test declared it: kill(), a signal() it sent,
stop(expected=...), or wait_for_exit(expected=...), which also checks it.
The process that a run() with -daemon leaves behind is the test's child too
(the framework makes the test its subreaper), and end_daemons() checks how
it ended, stopping it first when it still runs."""

import os
import re
import signal
import subprocess
import tempfile
import time

from .authproxy import AuthServiceProxy, JSONRPCException, rpc_port_open
from .util import (BASE_RPC_TIMEOUT, LOOPBACK, TestFailure, describe_exit, end_left_process, free_port, left_processes,
                   read_file, reap, sanitizer_environment, sanitizer_reports, wait_until)

# Error code of a call answered while the node is still starting.
RPC_IN_WARMUP = -28

# The wallet flush thread, the last one start-up starts, after the RPC
# warm-up has ended and after "Done loading".
LAST_STARTED_THREAD = "KLQCOIN-wallet"


def expected_codes(expected):
    """The exit statuses a test expects: one status or a tuple of them."""
    return expected if isinstance(expected, tuple) else (expected,)


def option_is_set(value):
    """An option's value read as the node reads a switch: empty is on, else
    the number it starts with (none is 0)."""
    digits = re.match(r"\s*[-+]?\d+", value)
    return value == "" or (digits is not None and int(digits.group()) != 0)


def switch_setting(name, args, conf_lines):
    """Whether the switch name ("daemon") is on for a start with the
    arguments and configuration lines: the command line's last setting wins
    (up to its first argument that is no option), then the configuration
    file's first; "-noNAME" negates."""
    def settings(items, prefix):
        for item in items:
            key, _, value = item.partition("=")
            key = prefix + key.strip() if prefix else key
            if key.startswith("--"):
                key = key[1:]
            if key == "-" + name:
                yield option_is_set(value.strip() if prefix else value)
            elif key == "-no" + name:
                yield not option_is_set(value.strip() if prefix else value)
    options = []
    for arg in args:
        if not arg.startswith("-"):
            break
        options.append(arg)
    on_command_line = list(settings(options, ""))
    if on_command_line:
        return on_command_line[-1]
    in_file = list(settings([line for line in conf_lines if "=" in line and not line.lstrip().startswith("#")], "-"))
    return in_file[0] if in_file else False


def thread_names(pid):
    """The names of the process's threads."""
    task = "/proc/%d/task" % pid
    names = []
    for tid in os.listdir(task):
        try:
            names.append(read_file(os.path.join(task, tid, "comm")).strip())
        except OSError:
            pass  # the thread ended meanwhile
    return names


def thread_state(pid, tid):
    """The state letter of /proc's stat, "S" for a thread that waits."""
    return read_file("/proc/%d/task/%d/stat" % (pid, tid)).rsplit(")", 1)[-1].split()[0]


class TestNode:
    # Seconds an RPC call may take; the framework sets it for the build and
    # the run.
    rpc_timeout = BASE_RPC_TIMEOUT

    def __init__(self, index, base_dir, binary, extra_conf=None):
        self.index = index
        self.binary = binary
        self.datadir = os.path.join(base_dir, "node%d" % index)
        self.port = free_port()
        self.rpc_port = free_port()
        self.process = None
        self.accepted_ends = {0}  # the exit statuses the current process may end with
        self.end_checked = True  # whether its end was checked already
        self.base_dir = base_dir
        self.rpc_user = None
        self.rpc_password = None
        os.makedirs(self.datadir, exist_ok=True)
        self.write_conf(extra_conf or [])
        self.stdout_path = os.path.join(self.datadir, "stdout.txt")
        self.stderr_path = os.path.join(self.datadir, "stderr.txt")
        self.run_stderr_paths = []  # the standard error of each run()
        self.start_stderr_paths = []  # the file the standard error of each start() went to
        self.kept_reports = []  # sanitizer report lines read from those files when a process ended
        self.daemon_pids = []  # the processes that run() left behind, not yet checked
        self.daemon_ends = {}  # the exit statuses of those that ended before run() returned

    def write_conf(self, extra_lines):
        """The node's "KLQCOIN.conf": regtest on loopback only, no seeds, no
        discovery, no port mapping, no onion service."""
        self.conf_lines = lines = [
            "regtest=1",
            "listen=1",
            "bind=%s" % LOOPBACK,
            "dnsseed=0",
            "discover=0",
            "upnp=0",
            "listenonion=0",
            "rpcbind=%s" % LOOPBACK,
            "rpcallowip=%s" % LOOPBACK,
            "server=1",
            "shrinkdebugfile=0",
        ] + list(extra_lines)
        for line in lines:
            if line.startswith("rpcuser="):
                self.rpc_user = line.split("=", 1)[1]
            if line.startswith("rpcpassword="):
                self.rpc_password = line.split("=", 1)[1]
        path = os.path.join(self.datadir, "KLQCOIN.conf")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(path, 0o600)

    @property
    def netdir(self):
        return os.path.join(self.datadir, "regtest")

    @property
    def debug_log_path(self):
        return os.path.join(self.netdir, "debug.log")

    @property
    def pid_path(self):
        return os.path.join(self.netdir, "KLQCOINd.pid")

    def base_args(self):
        return ["-datadir=%s" % self.datadir, "-port=%d" % self.port, "-rpcport=%d" % self.rpc_port]

    def run(self, extra_args=(), timeout=60):
        """Runs the program to its end (help, refused arguments, -daemon's
        parent); returns (exit code, stdout, stderr). The output goes through
        files, not pipes: a detached child keeps them open. The standard
        error goes to a file of its own beside the data directory, which a
        -daemon node goes on writing to after its parent returned, and which
        sanitizer_reports() reads again."""
        # A name of its own: two nodes can share an index and a data directory.
        err = tempfile.NamedTemporaryFile("w+", dir=self.base_dir, prefix="node%d-run%d-" %
                                          (self.index, len(self.run_stderr_paths) + 1), suffix="-stderr.txt", delete=False)
        self.run_stderr_paths.append(err.name)
        before = left_processes()
        with tempfile.TemporaryFile("w+") as out, err:
            code = subprocess.run([self.binary] + self.base_args() + list(extra_args), stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=timeout, env=self.environment()).returncode
            # A detached child is given to the test when its parent exits,
            # before the parent's end is reported; one that has ended already
            # is a zombie of the test's, whose end is taken at once.
            for pid in sorted(left_processes() - before):
                self.daemon_pids.append(pid)
                ended = reap(pid)
                if ended is not None:
                    self.daemon_ends[pid] = ended
            out.seek(0)
            return code, out.read(), read_file(err.name)

    def end_daemons(self, timeout=60):
        """Checks how each process that run() left behind ended: one still
        running is sent SIGTERM and waited for; anything but 0 fails."""
        failures = []
        for pid in self.daemon_pids:
            if pid in self.daemon_ends:
                code, killed = self.daemon_ends.pop(pid), False
            else:
                code, killed = end_left_process(pid, timeout)
            if killed:
                failures.append("node%d's -daemon process did not stop within %ss and was killed (pid %d)" %
                                (self.index, timeout, pid))
            elif code != 0:
                failures.append("node%d's -daemon process ended with %s (pid %d)" % (self.index, describe_exit(code), pid))
        self.daemon_pids = []
        return failures

    def environment(self):
        """The environment the program runs in."""
        return sanitizer_environment()

    def start(self, extra_args=(), wait_for_rpc=True, timeout=60):
        if self.process is not None and self.process.poll() is None:
            raise TestFailure("node%d is running already" % self.index)
        self.check_end("before it was started again")
        if switch_setting("daemon", list(extra_args), self.conf_lines):
            # Its process would end at once and leave the node running
            # unseen: run() follows a detached node.
            raise TestFailure("node%d: start() runs a node in the foreground; start a -daemon node with run()" %
                              self.index)
        self.stdout_file = open(self.stdout_path, "a")
        self.stderr_file = open(self.stderr_path, "a")
        if self.stderr_path not in self.start_stderr_paths:
            self.start_stderr_paths.append(self.stderr_path)
        self.start_args = list(extra_args)
        self.start_log_offset = len(self.debug_log())
        self.process = subprocess.Popen([self.binary] + self.base_args() + list(extra_args), stdin=subprocess.DEVNULL,
                                        stdout=self.stdout_file, stderr=self.stderr_file,
                                        env=self.environment())
        self.accepted_ends = {0}
        self.end_checked = False
        if wait_for_rpc:
            self.wait_for_rpc(timeout)

    def rpc_credentials(self):
        if self.rpc_password is not None:
            return "%s:%s" % (self.rpc_user or "", self.rpc_password)
        cookie = read_file(os.path.join(self.netdir, ".cookie")).strip()
        if not cookie:
            raise TestFailure("node%d has no cookie file" % self.index)
        return cookie

    @property
    def rpc(self):
        return AuthServiceProxy(LOOPBACK, self.rpc_port, self.rpc_credentials(), self.rpc_timeout)

    def wait_for_rpc(self, timeout=60):
        """Waits until the node answers a call outside its warm-up."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.process is not None and self.process.poll() is not None:
                raise TestFailure("node%d exited with %d while starting:\n%s" %
                                  (self.index, self.process.returncode, read_file(self.stderr_path)))
            if rpc_port_open(LOOPBACK, self.rpc_port):
                try:
                    self.rpc.getinfo()
                    return
                except JSONRPCException as e:
                    if e.code != RPC_IN_WARMUP:
                        return
                except (OSError, TestFailure):
                    pass
            time.sleep(0.1)
        raise TestFailure("node%d did not answer RPC within %ss" % (self.index, timeout))

    def wait_until_started(self, timeout=60):
        """Waits until the node's start-up has returned, with every thread
        it starts running. Neither an RPC answer nor "Done loading" tells,
        as both come before start-up's last steps; but once the thread that
        start-up starts last runs (with a wallet) and the main thread waits,
        start-up has returned and the main thread waits for the node's
        threads to end."""
        with_wallet = not any(a in ("-disablewallet", "-disablewallet=1") for a in self.start_args)

        def started():
            if not self.is_running():
                raise TestFailure("node%d exited with %d while starting" % (self.index, self.process.returncode))
            pid = self.process.pid
            if "init message: Done loading" not in self.debug_log()[self.start_log_offset:]:
                return False
            if with_wallet and LAST_STARTED_THREAD not in thread_names(pid):
                return False
            return thread_state(pid, pid) == "S"
        wait_until(started, timeout, what="node%d's start-up to return" % self.index)

    def is_running(self):
        if self.process is None:
            return False
        if self.process.poll() is None:
            return True
        self.keep_stderr_reports()
        return False

    def keep_stderr_reports(self):
        """Keeps the sanitizer report lines that the standard error of the
        starts holds now, so that a test that empties or replaces the file
        afterwards does not erase them. Called whenever an end is seen."""
        for path in self.start_stderr_paths:
            for line in sanitizer_reports(read_file(path)):
                if (path, line) not in self.kept_reports:
                    self.kept_reports.append((path, line))

    def wait_for_exit(self, timeout=60, expected=0):
        """Waits for the node's end and returns its exit status (a signal's
        number negated), which must be expected: a status or a tuple of
        them, or None when the caller checks it itself."""
        return self.expect_end(self.wait_for_end(timeout), expected)

    def wait_for_end(self, timeout):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("node%d did not exit within %ss" % (self.index, timeout))
        self.keep_stderr_reports()
        return code

    def expect_end(self, code, expected, when=""):
        """Marks the end as checked; fails when code is not expected (a
        status, a tuple of them, or None for any)."""
        self.end_checked = True
        codes = expected_codes(expected)
        if expected is not None and code not in codes:
            raise TestFailure("node%d ended with %s%s, not %s" %
                              (self.index, describe_exit(code), when, " or ".join(describe_exit(c) for c in codes)))
        return code

    def check_end(self, when):
        """Checks, once, how a process that has ended ended: with 0 or with a
        status the test declared; when tells the moment in the failure
        ("before it was stopped")."""
        if self.process is None or self.end_checked or self.process.poll() is None:
            return
        self.keep_stderr_reports()
        self.end_checked = True
        code = self.process.returncode
        if code not in self.accepted_ends:
            raise TestFailure("node%d ended with %s %s" % (self.index, describe_exit(code), when))

    def stop(self, timeout=60, expected=0):
        """Asks the node to stop (RPC "stop", else SIGTERM) and waits;
        returns the exit status, which must be expected (as in
        wait_for_exit). A node still starting is stopped once it takes
        commands, from when a stop ends it with 0: a stop before that ends
        its start-up, with 1. A node that had ended already must have ended
        with 0, expected or a status the test declared."""
        if self.process is None:
            return None
        if not self.is_running():
            if expected is None:
                self.end_checked = True
            else:
                self.accepted_ends.update(expected_codes(expected))
            self.check_end("before it was stopped")
            return self.process.returncode
        try:
            self.wait_for_rpc(timeout)
            self.rpc.stop()
        except Exception:
            if self.is_running():
                self.process.send_signal(signal.SIGTERM)
        return self.expect_end(self.wait_for_end(timeout), expected, " when stopped")

    def signal(self, signum):
        """Sends the node a signal; an end by that signal is declared."""
        self.accepted_ends.add(-signum)
        self.process.send_signal(signum)

    def kill(self):
        """Kills the node (SIGKILL) and waits for its end, declared so. A
        node that had ended already is checked as stop() does."""
        if self.process is None:
            return
        if self.is_running():
            self.accepted_ends.add(-signal.SIGKILL)
            self.process.kill()
            self.process.wait()
            self.keep_stderr_reports()
        self.check_end("before it was killed")

    def debug_log(self):
        return read_file(self.debug_log_path)

    def wait_for_log(self, text, timeout=60, start=0):
        """Waits until the debug log (from byte offset start) holds text."""
        return wait_until(lambda: text in self.debug_log()[start:], timeout, what="%r in node%d's debug.log" %
                          (text, self.index))

    def log_tail(self, lines=40):
        return "\n".join(self.debug_log().splitlines()[-lines:])

    def stderr_text(self):
        return read_file(self.stderr_path)

    def sanitizer_reports(self):
        """The first lines of the sanitizer reports in the debug log and in
        the standard error of every start and run, each named with its
        file: what the files hold now, and what they held when an end was
        seen."""
        self.keep_stderr_reports()
        found = [(self.debug_log_path, line) for line in sanitizer_reports(self.debug_log())]
        found += self.kept_reports
        for path in [self.stderr_path] + self.start_stderr_paths:
            found += [(path, line) for line in sanitizer_reports(read_file(path))]
        found += [("standard error of run %d" % (i + 1), line) for i, path in enumerate(self.run_stderr_paths)
                  for line in sanitizer_reports(read_file(path))]
        unique = []
        for item in found:
            if item not in unique:
                unique.append(item)
        return ["node%d, %s: %s" % (self.index, name, line) for name, line in unique]
