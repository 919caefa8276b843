#!/usr/bin/env python3
"""The GUI framework fails a test whose klqcoin-qt does not end with 0: when
it is stopped at the test's end, and when it ended before (a crash before
the end or before a start again, or an exit 1 after the test stopped it over
RPC). A child run of this same test starts the program with a preloaded
library that ends its process after the program's own exit with another
code or a signal, or crashes it with SIGSEGV; the child must fail and name
the node and how it ended. A child whose program ends normally passes, and
so does one that kills its program and starts it again.

A test's display is its own from its start to its end: X's lock file names
its server, and a display started beside it by another test takes neither
its number nor one that another X server has locked or that a stopping
server of another test still holds. It stays the same display whoever comes
and goes: what a client set on it outlives that client, and a client that
connects as the one before it leaves is set up."""

import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys

from test_framework.exitshim import build_exit_shim, crashable, exit_shim_environment
from test_framework.gui import DISPLAY_LOCK_DIR, GuiTestFramework, XvfbDisplay, require_gui_tools
from test_framework.test_framework import EXIT_FAILED, EXIT_PASSED, KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_in, assert_true, read_file, wait_until

# Holds the framework's reservation of a display number, as the server of a
# test that is stopping does, until it is killed.
HOLD_RESERVATION = """import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.flock(lock, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(600)
"""

# Lone clients that connect one after another; each leaves the display
# without clients.
LONE_CLIENTS = 1000


def x_connection_setup(number):
    """Connects to the display and asks the server to set the connection
    up; None once it did, else what went wrong."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        try:
            s.connect("\0/tmp/.X11-unix/X%d" % number)
            # Byte order, protocol 11.0, no authorization.
            s.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
            head = s.recv(8)
        except OSError as e:
            return repr(e)
    if not head:
        return "the server closed the connection"
    return None if head[0] == 1 else "the server refused the connection"

# Set in the child's environment: [the library, how the program ends, what
# the child does with it].
CHILD_VARIABLE = "KLQ_GUI_STOP_EXIT_CHILD"

# (how the program ends, what the child does, the child's exit code, what
# its output must say)
CASES = [
    (None, "nothing", EXIT_PASSED, None),
    ("exit:1", "nothing", EXIT_FAILED, "node0 ended with exit code 1 when stopped, not exit code 0"),
    ("signal:6", "nothing", EXIT_FAILED, "node0 ended with signal SIGABRT (6) when stopped"),
    (None, "crash", EXIT_FAILED, "node0 ended with signal SIGSEGV (11) before the end of the test"),
    (None, "crash, start", EXIT_FAILED, "node0 ended with signal SIGSEGV (11) before it was started again"),
    ("exit:1", "RPC stop", EXIT_FAILED, "node0 ended with exit code 1 before the end of the test"),
    (None, "kill, start", EXIT_PASSED, None),
]


class GuiStopExitChild(GuiTestFramework):
    def run_gui_tests(self):
        library, how, action = json.loads(os.environ[CHILD_VARIABLE])
        node = self.add_gui_node()
        if how:
            base = node.environment
            node.environment = lambda: exit_shim_environment(base(), library, how)
        if action.startswith("crash"):
            crashable(node)
        self.start_gui(node)
        if action.startswith("crash"):
            os.kill(node.pid(), signal.SIGSEGV)
            wait_until(lambda: not node.is_running(), what="the program to crash")
        elif action == "RPC stop":
            node.rpc.stop()
            wait_until(lambda: not node.is_running(), timeout=self.STOP_TIMEOUT, what="the program to exit")
        elif action.startswith("kill"):
            node.kill()
        if action.endswith(", start"):
            self.start_gui(node)


class GuiStopExitCodeTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def display_beside(self, holder, number):
        """Starts a display while holder (a process that has taken the
        display number) runs; it must get another number. Ends the holder."""
        try:
            other = XvfbDisplay()
            other_number = int(other.name[1:])
            other.stop()
        finally:
            holder.kill()
            assert_equal(holder.wait(), -signal.SIGKILL, "how the holder of :%d ended" % number)
        assert_true(other_number != number, "a display started beside a holder of :%d got :%d" % (number, other_number))

    def check_displays(self):
        self.log("a display is its test's from its start to its end")
        display = XvfbDisplay()
        try:
            number = int(display.name[1:])
            x_lock = "/tmp/.X%d-lock" % number
            assert_equal(read_file(x_lock).strip(), str(display.process.pid), "the pid in %s" % x_lock)
            display.run("xprop", "-root", "-f", "KLQ_MARK", "8s", "-set", "KLQ_MARK", "kept")
            failed = [why for why in (x_connection_setup(number) for _ in range(LONE_CLIENTS)) if why]
            assert_equal(failed, [], "the lone clients of %s that were not set up" % display.name)
            # The number the next display would get, were it free.
            probe = XvfbDisplay()
            free = int(probe.name[1:])
            probe.stop()
            # Another X server has taken X's lock file of that number.
            holder = subprocess.Popen(["sleep", "600"], stdin=subprocess.DEVNULL)
            with open("/tmp/.X%d-lock" % free, "x") as f:
                f.write("%10d\n" % holder.pid)
            try:
                self.display_beside(holder, free)
            finally:
                os.remove("/tmp/.X%d-lock" % free)
            # Another test's server, stopping, still holds the number.
            holder = subprocess.Popen([sys.executable, "-c", HOLD_RESERVATION,
                                       os.path.join(DISPLAY_LOCK_DIR, "display-%d" % free)],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
            assert_equal(holder.stdout.readline().strip(), "held", "the holder's word")
            holder.stdout.close()
            self.display_beside(holder, free)
            # The first display was its own throughout.
            assert_equal(read_file(x_lock).strip(), str(display.process.pid), "the pid in %s" % x_lock)
            assert_in('KLQ_MARK(STRING) = "kept"', display.run("xprop", "-root", "KLQ_MARK").stdout,
                      "what a client that left set on %s" % display.name)
        finally:
            display.stop()

    def run_test(self):
        require_gui_tools()
        if not os.access(os.path.join(self.options.build_dir, "src", "klqcoin-qt"), os.X_OK):
            raise TestFailure("no klqcoin-qt in %s/src (build with the GUI)" % self.options.build_dir)
        self.check_displays()
        library = build_exit_shim(self.tmpdir)
        for how, action, expected_code, message in CASES:
            self.log("klqcoin-qt ends as %s, the child does %s" % (how or "normal", action))
            # Beside this test's directory: one level deeper, the program's
            # socket path would pass the system's length limit.
            code, output = self.run_child(__file__, CHILD_VARIABLE, [library, how, action],
                                          tmpdir=os.path.dirname(self.tmpdir))
            assert_equal(code, expected_code, "exit code of the child:\n%s" % output)
            if message:
                assert_in(message, output)
            # What a child that failed as it should kept is of no use.
            for kept in re.findall(r"data directories kept in (\S+)", output):
                shutil.rmtree(kept)


if __name__ == "__main__":
    if CHILD_VARIABLE in os.environ:
        GuiStopExitChild().main()
    else:
        GuiStopExitCodeTest().main()
