"""Helpers shared by the tests: loopback ports, waiting for conditions and
assertions with readable messages."""

import os
import socket
import time

LOOPBACK = "127.0.0.1"


class TestFailure(Exception):
    pass


class SkipTest(Exception):
    """Raised by a test that cannot run in this build."""


# Ports handed out in this process; a second call never repeats one, even
# when the first user has not bound it yet.
_ports_given = set()


def free_port():
    """A TCP port on loopback that nothing listens on right now, chosen by
    the system; parallel tests each get their own."""
    for _ in range(100):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            s.bind((LOOPBACK, 0))
            port = s.getsockname()[1]
        if port not in _ports_given:
            _ports_given.add(port)
            return port
    raise TestFailure("no free loopback port")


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
    except FileNotFoundError:
        return ""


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


def mine_blocks(rpc, count, spacing=120):
    """Mines count blocks one at a time, setting the node's mock clock one
    target spacing past the previous block before each, so that the regtest
    difficulty stays near where it is instead of climbing as it does for
    blocks seconds apart; returns their hashes."""
    hashes = []
    for _ in range(count):
        tip_time = rpc.getblock(rpc.getbestblockhash())["time"]
        rpc.setmocktime(tip_time + spacing)
        hashes += rpc.setgenerate(True, 1)
    return hashes


def require_loaded_chain(rpc):
    """Skips the test when the node came up without a block chain (a build
    whose start-up does not load the block index yet)."""
    if rpc.getblockcount() < 0:
        raise SkipTest("the node has no block chain in this build")
