"""One klqcoind process on regtest: its data directory and configuration,
start, RPC, stop and kill, and its debug log.

Every TestNode made joins made_nodes, and the framework stops and checks
each at the end of the test, whether the test keeps it in its nodes or not.
Every end of a started process is checked once: by stop(), kill() and
wait_for_exit(), by start() over a process that has ended, and by
check_end() (the framework's, at the end of the test). An end with anything
but 0 fails unless the test declared it: kill(), a signal() it sent,
stop(expected=...), or wait_for_exit(expected=...), which also checks it;
so does an end the test took from the system itself (os.waitpid()), which
reads as END_UNSEEN.
The process that a run() with -daemon leaves behind is the test's child too
(the framework makes the test its subreaper), and end_daemons() checks how
it ended, stopping it first when it still runs; run(daemon_expected=...)
declares another end. A started node's standard error goes through a pipe
that the framework drains into a record of its own and into the file the
test reads, so what the node wrote stays whatever the test does with the
file."""

import os
import re
import select
import signal
import subprocess
import tempfile
import threading
import time

from .authproxy import AuthServiceProxy, JSONRPCException, rpc_port_open
from .util import (BASE_RPC_TIMEOUT, LOOPBACK, RecordedPopen, TestFailure, describe_exit, end_left_process, free_port,
                   left_processes, read_file, reap, sanitizer_environment, sanitizer_reports, wait_until)

# Every TestNode made in this process, in the order made.
made_nodes = []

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


def last_option(name, args):
    """The value of the last "-name=VALUE" among the options that open args,
    None when there is none."""
    value = None
    for arg in args:
        if not arg.startswith("-"):
            break
        key, _, rest = arg.lstrip("-").partition("=")
        if key == name:
            value = rest
    return value


def expected_text(expected):
    return " or ".join(describe_exit(c) for c in expected_codes(expected))


class StderrPump:
    """Moves a process's standard error from a pipe into the framework's
    record (a file the test is not given) and into the file the test reads.
    A thread drains the pipe, so the process never blocks on it; drain()
    moves what the pipe holds now, so that once the process has ended both
    files hold all it wrote. A write that fails is kept in write_error,
    which fails the test."""

    def __init__(self, read_fd, record_path, copy_path):
        self.fd = read_fd
        os.set_blocking(read_fd, False)
        self.files = [open(record_path, "ab"), open(copy_path, "ab")]
        self.lock = threading.Lock()
        self.at_end = False
        self.write_error = None
        threading.Thread(target=self.run, daemon=True).start()

    def drain(self):
        """Moves what the pipe holds; True once every writer closed it."""
        with self.lock:
            while not self.at_end:
                try:
                    data = os.read(self.fd, 65536)
                except BlockingIOError:
                    break
                if not data:
                    self.at_end = True
                    break
                for f in self.files:
                    try:
                        f.write(data)
                        f.flush()
                    except OSError as e:
                        self.write_error = self.write_error or "%s: %s" % (f.name, e)
            return self.at_end

    def run(self):
        try:
            while not self.drain():
                select.select([self.fd], [], [], 1.0)
        except Exception as e:
            self.write_error = self.write_error or "reading the pipe: %r" % e
        finally:
            with self.lock:
                self.at_end = True
                os.close(self.fd)
                for f in self.files:
                    f.close()


class NodeProcess(RecordedPopen):
    """A started node's process: whoever sees its end, the framework or the
    test's own wait() or poll(), its standard error is drained first. Its
    end is what the framework took from the system itself: Popen reads an
    end that someone else waited for (the test's own os.waitpid() or
    os.wait()) as 0, where this gives END_UNSEEN."""

    pump = None
    stderr_record = None  # the path of the framework's record of its standard error

    def poll(self):
        return self.take_end(0)

    def wait(self, timeout=None):
        code = self.take_end(timeout)
        if code is None:
            raise subprocess.TimeoutExpired(self.args, timeout)
        return code

    def take_end(self, timeout):
        if self.returncode is None:
            self.returncode = reap(self.pid, timeout)
        if self.returncode is not None and self.pump is not None:
            self.pump.drain()
        return self.returncode


class TestNode:
    # Seconds an RPC call may take; the framework sets it for the build and
    # the run.
    rpc_timeout = BASE_RPC_TIMEOUT
    # end_daemons()'s default: each process as its run() declared.
    AS_DECLARED = "as declared"

    def __init__(self, index, base_dir, binary, extra_conf=None):
        # Every attribute that the clean-up reads is set before anything
        # that can raise: a node whose making failed (the test caught it)
        # is in made_nodes, never started, and checked as any other.
        # Named in failures by its index; a later node of the same index
        # (another process on a node's data directory) by its rank too.
        same = sum(1 for node in made_nodes if node.index == index)
        self.name = "node%d" % index if not same else "node%d (#%d)" % (index, same + 1)
        self.index = index
        self.binary = binary
        self.base_dir = base_dir
        self.datadir = os.path.join(base_dir, "node%d" % index)
        self.stdout_path = os.path.join(self.datadir, "stdout.txt")
        self.stderr_path = os.path.join(self.datadir, "stderr.txt")
        self.port = self.rpc_port = None
        self.process = None
        self.accepted_ends = {0}  # the exit statuses the current process may end with
        self.end_checked = True  # whether its end was checked already
        self.rpc_user = None
        self.rpc_password = None
        self.conf_lines = []
        # The framework's record of the standard error of each start and
        # run, [(name, path)], in a folder the test is not told of.
        self.stderr_records = []
        self.pumps = []  # the StderrPump of each start
        # The processes that run() left behind, not yet checked: by id, the
        # ends declared for it, its RPC port and its end once taken.
        self.daemons = {}
        made_nodes.append(self)
        self.port = free_port()
        self.rpc_port = free_port()
        os.makedirs(self.datadir, exist_ok=True)
        self.write_conf(extra_conf or [])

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

    def new_stderr_record(self, kind):
        """A new file for the framework's record of the standard error of a
        start or a run, with a name of its own: two nodes can share an
        index and a data directory."""
        folder = os.path.join(self.base_dir, ".stderr-records")
        os.makedirs(folder, exist_ok=True)
        number = sum(1 for name, _ in self.stderr_records if name.startswith(kind)) + 1
        fd, path = tempfile.mkstemp(dir=folder, prefix="node%d-%s%d-" % (self.index, kind, number), suffix=".txt")
        os.close(fd)
        self.stderr_records.append(("%s %d" % (kind, number), path))
        return path

    def run(self, extra_args=(), timeout=60, daemon_expected=0):
        """Runs the program to its end (help, refused arguments, -daemon's
        parent); returns (exit code, stdout, stderr). The output goes through
        files, not pipes: a detached child keeps them open. The standard
        error goes to a record of the framework's, which a -daemon node goes
        on writing to after its parent returned. daemon_expected declares
        how the process that a -daemon run leaves behind may end: a status,
        a tuple of them, or None for any."""
        args = list(extra_args)
        err_path = self.new_stderr_record("run")
        claimed = {pid for node in made_nodes for pid in node.daemons}
        before = left_processes()
        with tempfile.TemporaryFile("w+") as out, open(err_path, "w") as err:
            code = subprocess.run([self.binary] + self.base_args() + args, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=timeout, env=self.environment()).returncode
            # A detached child is given to the test when its parent exits,
            # before the parent's end is reported; one that has ended already
            # is a zombie of the test's, whose end is taken at once.
            rpc_port = last_option("rpcport", args)
            for pid in sorted(left_processes() - before - claimed):
                self.daemons[pid] = {"expected": daemon_expected, "end": reap(pid),
                                     "rpc_port": int(rpc_port) if rpc_port and rpc_port.isdigit() else self.rpc_port}
            out.seek(0)
            return code, out.read(), read_file(err_path)

    def end_daemons(self, timeout=60, expected=AS_DECLARED):
        """Checks how each process that run() left behind ended, stopping
        one still running as stop() stops a node (over RPC once it takes
        commands, so that one still starting ends as a started one does),
        and returns their exit statuses by id. Fails when one ended
        otherwise than expected (a status, a tuple of them, or None for
        any) or, by default, than its run() declared; each is checked all
        the same."""
        ends, failures = {}, []
        for pid in sorted(self.daemons):
            daemon = self.daemons.pop(pid)
            codes = daemon["expected"] if expected == self.AS_DECLARED else expected
            try:
                code, killed = daemon["end"], False
                if code is None:
                    code, killed = self.stop_daemon(pid, daemon["rpc_port"], timeout)
            except Exception as e:
                failures.append("%s's -daemon process (pid %d) could not be ended: %r" % (self.name, pid, e))
                continue
            ends[pid] = code
            if killed:
                failures.append("%s's -daemon process did not stop within %ss and was killed (pid %d)" %
                                (self.name, timeout, pid))
            elif codes is not None and code not in expected_codes(codes):
                failures.append("%s's -daemon process ended with %s, not %s (pid %d)" %
                                (self.name, describe_exit(code), expected_text(codes), pid))
        if failures:
            raise TestFailure("; ".join(failures))
        return ends

    def stop_daemon(self, pid, rpc_port, timeout):
        """Stops a process that run() left, over RPC once it takes commands
        there (and its pid file names it), else with SIGTERM after timeout
        seconds; returns (its exit status, whether it had to be killed)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            code = reap(pid)
            if code is not None:
                return code, False
            if read_file(self.pid_path).strip() == str(pid) and self.answers_rpc(rpc_port):
                try:
                    self.rpc_proxy(rpc_port).stop()
                except Exception:
                    pass  # it may drop the connection as it stops; its end tells
                code = reap(pid, max(1.0, deadline - time.time()))
                if code is not None:
                    return code, False
                break
            time.sleep(0.1)
        return end_left_process(pid, 10)[:2]

    def environment(self):
        """The environment the program runs in."""
        return sanitizer_environment()

    def start(self, extra_args=(), wait_for_rpc=True, timeout=60):
        if self.process is not None and self.process.poll() is None:
            raise TestFailure("%s is running already" % self.name)
        self.check_end("before it was started again")
        if switch_setting("daemon", list(extra_args), self.conf_lines):
            # Its process would end at once and leave the node running
            # unseen: run() follows a detached node.
            raise TestFailure("%s: start() runs a node in the foreground; start a -daemon node with run()" % self.name)
        self.start_args = list(extra_args)
        self.start_log_offset = len(self.debug_log())
        record = self.new_stderr_record("start")
        read_fd, write_fd = os.pipe()
        try:
            with open(self.stdout_path, "a") as stdout:
                self.process = NodeProcess([self.binary] + self.base_args() + list(extra_args),
                                           stdin=subprocess.DEVNULL, stdout=stdout, stderr=write_fd,
                                           env=self.environment())
        except BaseException:
            os.close(read_fd)
            raise
        finally:
            os.close(write_fd)
        self.process.pump = StderrPump(read_fd, record, self.stderr_path)
        self.process.stderr_record = record
        self.pumps.append(self.process.pump)
        self.accepted_ends = {0}
        self.end_checked = False
        if wait_for_rpc:
            self.wait_for_rpc(timeout)

    def rpc_credentials(self):
        if self.rpc_password is not None:
            return "%s:%s" % (self.rpc_user or "", self.rpc_password)
        cookie = read_file(os.path.join(self.netdir, ".cookie")).strip()
        if not cookie:
            raise TestFailure("%s has no cookie file" % self.name)
        return cookie

    @property
    def rpc(self):
        return self.rpc_proxy(self.rpc_port)

    def rpc_proxy(self, port):
        return AuthServiceProxy(LOOPBACK, port, self.rpc_credentials(), self.rpc_timeout)

    def answers_rpc(self, port):
        """Whether a call on the port is answered outside the warm-up."""
        if not rpc_port_open(LOOPBACK, port):
            return False
        try:
            self.rpc_proxy(port).getinfo()
            return True
        except JSONRPCException as e:
            return e.code != RPC_IN_WARMUP
        except (OSError, TestFailure):
            return False

    def wait_for_rpc(self, timeout=60):
        """Waits until the node answers a call outside its warm-up."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.process is not None and self.process.poll() is not None:
                raise TestFailure("%s ended with %s while starting:\n%s" %
                                  (self.name, describe_exit(self.process.returncode),
                                   read_file(self.process.stderr_record)[-4000:]))
            if self.answers_rpc(self.rpc_port):
                return
            time.sleep(0.1)
        raise TestFailure("%s did not answer RPC within %ss" % (self.name, timeout))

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
                raise TestFailure("%s ended with %s while starting" %
                                  (self.name, describe_exit(self.process.returncode)))
            pid = self.process.pid
            if "init message: Done loading" not in self.debug_log()[self.start_log_offset:]:
                return False
            if with_wallet and LAST_STARTED_THREAD not in thread_names(pid):
                return False
            return thread_state(pid, pid) == "S"
        wait_until(started, timeout, what="%s's start-up to return" % self.name)

    def is_running(self):
        return self.process is not None and self.process.poll() is None

    def wait_for_exit(self, timeout=60, expected=0):
        """Waits for the node's end and returns its exit status (a signal's
        number negated), which must be expected: a status or a tuple of
        them, or None when the caller checks it itself."""
        return self.expect_end(self.wait_for_end(timeout), expected)

    def wait_for_end(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("%s did not exit within %ss" % (self.name, timeout))

    def expect_end(self, code, expected, when=""):
        """Marks the end as checked; fails when code is not expected (a
        status, a tuple of them, or None for any)."""
        self.end_checked = True
        if expected is not None and code not in expected_codes(expected):
            raise TestFailure("%s ended with %s%s, not %s" % (self.name, describe_exit(code), when,
                                                              expected_text(expected)))
        return code

    def check_end(self, when):
        """Checks, once, how a process that has ended ended: with 0 or with a
        status the test declared; when tells the moment in the failure
        ("before it was stopped")."""
        if self.process is None or self.end_checked or self.process.poll() is None:
            return
        self.end_checked = True
        code = self.process.returncode
        if code not in self.accepted_ends:
            raise TestFailure("%s ended with %s %s" % (self.name, describe_exit(code), when))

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
        self.check_end("before it was killed")

    def debug_log(self):
        return read_file(self.debug_log_path)

    def wait_for_log(self, text, timeout=60, start=0):
        """Waits until the debug log (from byte offset start) holds text."""
        return wait_until(lambda: text in self.debug_log()[start:], timeout, what="%r in %s's debug.log" %
                          (text, self.name))

    def log_tail(self, lines=40):
        return "\n".join(self.debug_log().splitlines()[-lines:])

    def stderr_text(self):
        """What the test's file of the standard error holds now."""
        return read_file(self.stderr_path)

    def recorded_stderr(self):
        """The framework's record of the standard error, [(name, text)] of
        each start and run ("start 1"), all written so far."""
        for pump in self.pumps:
            pump.drain()
        return [(name, read_file(path)) for name, path in self.stderr_records]

    def record_failures(self):
        """Why the framework's record of a start's standard error misses
        some of it, if it does."""
        starts = [name for name, _ in self.stderr_records if name.startswith("start")]
        return ["%s's record of the standard error of %s is incomplete: %s" % (self.name, name, pump.write_error)
                for name, pump in zip(starts, self.pumps) if pump.write_error]

    def sanitizer_reports(self):
        """The first lines of the sanitizer reports in the debug log, in the
        framework's record of the standard error of every start and run,
        and in the test's file of it (which a test may write itself), each
        named with where it was found."""
        found = [(self.debug_log_path, line) for line in sanitizer_reports(self.debug_log())]
        recorded = [("standard error of " + name, line) for name, text in self.recorded_stderr()
                    for line in sanitizer_reports(text)]
        found += recorded
        found += [(self.stderr_path, line) for line in sanitizer_reports(self.stderr_text())
                  if line not in {line for _, line in recorded}]
        unique = []
        for item in found:
            if item not in unique:
                unique.append(item)
        return ["%s, %s: %s" % (self.name, name, line) for name, line in unique]
