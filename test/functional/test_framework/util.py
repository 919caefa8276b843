"""Helpers shared by the tests: loopback ports, waiting for conditions and
assertions with readable messages."""

import fcntl
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import weakref

LOOPBACK = "127.0.0.1"
# The machine's temporary folder, whatever TMPDIR says: the files through
# which the tests of every run on the machine share out ports and displays
# lie there, and so do the short folders for sockets.
MACHINE_TMP = "/tmp"


class TestFailure(Exception):
    pass


class SkipTest(Exception):
    """Raised by a test that needs an optional system package this machine
    lacks: the only reason a test may not run. Anything else that stops a
    test early is a failure."""

    def __init__(self, package, why):
        super().__init__("missing optional package %s: %s" % (package, why))
        self.package = package


# Test ports lie below the range the system picks local ports of outgoing
# connections from, so no connection of any process takes one between the
# check and the node's bind, and below the networks' default ports (the test
# network's 31239 and 31240) that a node or test may bind. They come in
# blocks; a process claims a block
# with an exclusive lock on a file of its own for the block, held until it
# exits, so tests running at the same time (in one run or in several) never
# share a port.
PORT_BLOCK_SIZE = 20
PORT_RANGE_SIZE = 12000
PORT_LOCK_DIR = os.path.join(MACHINE_TMP, "klq-port-locks")

_port_blocks = []  # [lock file, next port, end] of each block claimed


def _port_range():
    """The first and one past the last port that tests may use."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            end = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        end = 32768
    end = min(end, 31000)
    return max(1024, end - PORT_RANGE_SIZE), end


def _claim_port_block():
    first, end = _port_range()
    count = (end - first) // PORT_BLOCK_SIZE
    os.makedirs(PORT_LOCK_DIR, exist_ok=True)
    start = os.getpid() % count
    for i in range(count):
        block = (start + i) % count
        lock = open(os.path.join(PORT_LOCK_DIR, "block-%d" % block), "a")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            lock.close()
            continue
        base = first + block * PORT_BLOCK_SIZE
        _port_blocks.append([lock, base, base + PORT_BLOCK_SIZE])
        return
    raise TestFailure("every block of test ports in %d-%d is taken" % (first, end))


def _bindable(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind((LOOPBACK, port))
        except OSError:
            return False
    return True


def free_port():
    """A loopback TCP port that no other test uses while this process runs,
    and that nothing listens on right now; never the same one twice."""
    while True:
        if not _port_blocks or _port_blocks[-1][1] == _port_blocks[-1][2]:
            _claim_port_block()
        block = _port_blocks[-1]
        port = block[1]
        block[1] += 1
        if _bindable(port):
            return port


def wait_until(predicate, timeout=60, interval=0.05, what=None):
    """Polls predicate until it returns a true value (which is returned);
    fails after timeout seconds."""
    deadline = time.time() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.time() > deadline:
            raise TestFailure("timed out after %ss waiting for %s" % (timeout, what or predicate))
        time.sleep(interval)


def assert_equal(a, b, what=""):
    if a != b:
        raise TestFailure("%s%r != %r" % (what + ": " if what else "", a, b))


def assert_true(value, what):
    if not value:
        raise TestFailure(what)


def assert_in(needle, haystack, what=""):
    if needle not in haystack:
        shown = haystack if len(haystack) < 2000 else "..." + haystack[-2000:]
        raise TestFailure("%s%r not found in %r" % (what + ": " if what else "", needle, shown))


def assert_not_in(needle, haystack, what=""):
    if needle in haystack:
        raise TestFailure("%s%r must not appear" % (what + ": " if what else "", needle))


def read_file(path):
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()
    except (FileNotFoundError, NotADirectoryError):
        return ""


# A Unix socket's path has room for 107 bytes (sockaddr_un's sun_path less
# its ending nul), which a folder nested in a long TMPDIR passes. Folders
# that hold sockets (a GUI node's runtime folder) go under a short private
# folder instead: the one the runner gives the test, else one of this
# process's in MACHINE_TMP, which remove_socket_folders() removes.
SOCKET_PATH_MAX = 107
_socket_base = {"path": None, "own": False}


def use_socket_base(path):
    """Makes the socket folders from now on under path (the runner's)."""
    _socket_base.update(path=path, own=False)


def socket_folder(prefix):
    """A new folder (mode 0700) with a path short whatever TMPDIR is."""
    if _socket_base["path"] is None:
        _socket_base.update(path=tempfile.mkdtemp(prefix="klq-", dir=MACHINE_TMP), own=True)
    return tempfile.mkdtemp(prefix=prefix, dir=_socket_base["path"])


def remove_socket_folders():
    """Removes this process's own folder of socket folders, if it made one."""
    if _socket_base["own"]:
        shutil.rmtree(_socket_base["path"])
        _socket_base.update(path=None, own=False)


# A line that begins a sanitizer report or ends one: the headers of the
# address, leak, thread, undefined-behaviour and memory sanitizers after a
# severity word ("==PID==ERROR: AddressSanitizer: ...", "WARNING:
# ThreadSanitizer: ...", "FATAL: ThreadSanitizer ...", "SUMMARY:
# UndefinedBehaviorSanitizer: ..."), a tool's name opening the line or
# following the process id its runtime prints ("ThreadSanitizer: CHECK
# failed: ...", "AddressSanitizer:DEADLYSIGNAL", "==PID==Sanitizer CHECK
# failed: ...", "==PID==LeakSanitizer has encountered a fatal error"), and
# the undefined-behaviour sanitizer's "FILE:LINE:COLUMN: runtime error: ...".
# A log line that only mentions a tool, in an option for instance, is none.
_SANITIZER_NAME = r"(?:Address|Leak|Thread|UndefinedBehavior|Memory)?Sanitizer"
SANITIZER_REPORT = re.compile(
    r"\b(?:ERROR|WARNING|FATAL|SUMMARY): %s\b" % _SANITIZER_NAME
    + r"|(?:^\s*|==\d+==)%s(?::| CHECK failed| has encountered| failed)" % _SANITIZER_NAME
    + r"|runtime error:")
SUPPRESSIONS_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                 "sanitizer_suppressions"))


def sanitizer_reports(text):
    """The lines of text that begin or end a sanitizer report."""
    return [line for line in text.splitlines() if SANITIZER_REPORT.search(line)]


def sanitizer_environment():
    """The environment for a program of a sanitizer build: this one's, with
    the suppression files of test/sanitizer_suppressions/ put before any
    options already given (which so win)."""
    env = dict(os.environ)
    for name, file in (("TSAN_OPTIONS", "tsan.supp"), ("LSAN_OPTIONS", "lsan.supp")):
        env[name] = ("suppressions=%s %s" % (os.path.join(SUPPRESSIONS_DIR, file), env.get(name, ""))).strip()
    return env


def describe_exit(code):
    """A process's exit status as Popen gives it: "exit code 1", or the
    signal that ended it, "signal SIGSEGV (11)"."""
    if code == END_UNSEEN:
        return "an end the framework did not see (the process was waited for elsewhere)"
    if code is not None and code < 0:
        try:
            return "signal %s (%d)" % (signal.Signals(-code).name, -code)
        except ValueError:
            return "signal %d" % -code
    return "exit code %s" % code


# The processes this one started itself, by id: every Popen (and so every
# subprocess.run) once record_started_processes() has run.
_started = {}


class RecordedPopen(subprocess.Popen):
    """A Popen that records its process as one this process started."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        _started[self.pid] = weakref.ref(self)
        _reaped.pop(self.pid, None)  # an end of an earlier process of that id


def record_started_processes():
    """From now on every process this one starts is recorded, so that its
    other children are known to be the ones its children left behind."""
    subprocess.Popen = RecordedPopen


def started_processes():
    """The Popen of each process this one started that has not been waited
    for and still exists as an object."""
    return [p for p in (ref() for ref in list(_started.values())) if p is not None and p.returncode is None]


def children():
    """The ids of this process's children, ended ones not yet waited for
    (zombies) too."""
    pids = set()
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % name) as f:
                if int(f.read().rsplit(")", 1)[-1].split()[1]) == os.getpid():
                    pids.add(int(name))
        except (OSError, ValueError, IndexError):
            pass  # gone meanwhile
    return pids


def left_processes():
    """This process's children that it did not start itself: as their
    subreaper it is given the processes its children leave behind (a
    -daemon node, a program that restarts itself). A recorded process
    already waited for may have passed its id on to one of them."""
    def started(pid):
        popen = _started.get(pid)
        if popen is None:
            return False
        process = popen()
        return process is None or process.returncode is None
    return {pid for pid in children() if not started(pid)}


def command_line(pid):
    """The program and arguments of a running process, "" for one that has
    ended."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return " ".join(arg.decode(errors="replace") for arg in f.read().split(b"\0") if arg)
    except OSError:
        return ""


# The exit status of each child that reap() took from the system, by id: a
# second look at an end already taken (by another step of the clean-up, or
# by the test's own call) finds it here instead of an error.
_reaped = {}

# The end of a process that was no child of this one and that reap() never
# took: one that someone else waited for.
END_UNSEEN = "unseen"


_reap_lock = threading.Lock()


def reap(pid, timeout=0):
    """The exit status of the child pid (a signal's number negated), taken
    from the system once it has ended, waiting up to timeout seconds (None:
    for ever); None while it runs. An end taken before is given again;
    END_UNSEEN for a process whose end this process never took (the test
    waited for it itself)."""
    deadline = None if timeout is None else time.time() + timeout
    while True:
        with _reap_lock:
            try:
                ended, status = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                return _reaped.get(pid, END_UNSEEN)
            if ended:
                _reaped[pid] = os.waitstatus_to_exitcode(status)
                return _reaped[pid]
        if deadline is not None and time.time() > deadline:
            return None
        time.sleep(0.05)


def end_left_process(pid, timeout):
    """Ends a process left behind that still runs (SIGTERM, then SIGKILL
    after timeout seconds) and returns (its exit status, whether it had to
    be killed, whether it was asked to end); the status of one that ended
    already."""
    code = reap(pid)
    if code is not None:
        return code, False, False
    os.kill(pid, signal.SIGTERM)  # a child not yet reaped: its id is still its own
    code = reap(pid, timeout)
    if code is not None:
        return code, False, True
    os.kill(pid, signal.SIGKILL)
    return reap(pid, 10), True, True


def program_path(pid):
    """The path of the program a running process runs, "" for one that has
    ended."""
    try:
        return os.path.realpath(os.readlink("/proc/%d/exe" % pid).removesuffix(" (deleted)"))
    except OSError:
        return ""


# Seconds an RPC call may take, in a build without sanitizers and a run with
# the runner's default time-out per test; a sanitizer build's programs run
# several times slower, and a run given more time gives its calls more.
BASE_RPC_TIMEOUT = 60
DEFAULT_RUN_TIMEOUT = 900
SANITIZER_SLOWDOWN = 5


def cmake_is_true(value):
    """Whether CMake's if() takes a variable of this value as true: unless
    it is empty, "0", "N", "NO", "OFF", "FALSE", "IGNORE" or ends in
    "NOTFOUND" (case aside), as CMake's own test of a variable's value."""
    value = value.upper()
    return not (value in ("", "0", "N", "NO", "OFF", "FALSE", "IGNORE") or value.endswith("NOTFOUND"))


def is_sanitizer_build(build_dir):
    """Whether the build directory was configured with a sanitizer: its
    cache's KLQ_SANITIZE or KLQ_TSAN as the build's if() reads it."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
            cache = f.read()
    except OSError:
        return False
    # "NAME:TYPE=VALUE"; a value given before the option() was declared may
    # carry no type.
    settings = re.findall(r"^KLQ_(?:SANITIZE|TSAN)(?::[A-Za-z]+)?=(.*)$", cache, re.M)
    return any(cmake_is_true(value) for value in settings)


def rpc_timeout(build_dir, run_timeout):
    """The time-out of the tests' RPC calls: the base one times the build's
    slowdown, and longer in the measure that the run gives a test more than
    the default time."""
    seconds = BASE_RPC_TIMEOUT * (SANITIZER_SLOWDOWN if is_sanitizer_build(build_dir) else 1)
    return int(seconds * max(1, run_timeout / DEFAULT_RUN_TIMEOUT))


def pid_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie counts as gone.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def mine_blocks(rpc, count, spacing=120, not_before=None):
    """Mines count blocks one at a time, setting the node's mock clock one
    target spacing past the previous block before each, so that the regtest
    difficulty stays near where it is instead of climbing as it does for
    blocks seconds apart; with not_before, no earlier than that time (a
    wallet looks for its keys only in blocks after their creation). Returns
    their hashes."""
    hashes = []
    for _ in range(count):
        tip_time = rpc.getblock(rpc.getbestblockhash())["time"]
        rpc.setmocktime(max(tip_time + spacing, not_before or 0))
        hashes += rpc.setgenerate(True, 1)
    return hashes


def mine_blocks_followed(miner, follower, count, spacing=120):
    """Mines count blocks on miner as mine_blocks does, walks the follower's
    mock clock to the last block's time and waits for it to reach that tip."""
    hashes = mine_blocks(miner, count, spacing=spacing)
    follower.setmocktime(miner.getblock(hashes[-1])["time"])
    wait_until(lambda: follower.getbestblockhash() == hashes[-1], what="the follower to reach the miner's tip")
    return hashes


class NodeClocks:
    """The mock clocks of a group of nodes, set together and walked only
    forward; mine() mines on one node with every clock at each block's time
    and waits until the group holds its tip."""

    def __init__(self, nodes, start):
        self.nodes = list(nodes)
        self.set(start)

    def set(self, t):
        self.time = t
        for node in self.nodes:
            node.rpc.setmocktime(t)

    def mine(self, miner, count, spacing=120):
        for _ in range(count):
            tip_time = miner.rpc.getblock(miner.rpc.getbestblockhash())["time"]
            self.set(max(tip_time, self.time) + spacing)
            miner.rpc.setgenerate(True, 1)
        tip = miner.rpc.getbestblockhash()
        for node in self.nodes:
            wait_until(lambda node=node: node.rpc.getbestblockhash() == tip,
                       what="node%d at node%d's tip" % (node.index, miner.index))
        return tip
