#!/usr/bin/env python3
"""test_runner.py --timeout ends the test that takes too long together with
every program it started: a child run of this same test, under a runner of
its own, starts a node, a node with -daemon (which leaves the test's
session) and an X server, writes down their process ids and sleeps past the
time-out. The runner must report the time-out as a failure, and none of the
child's processes may be left once it returns: the runner names each as
one it ended. The child's RPC calls wait
as long as the runner's time-out and the build give them: a sanitizer
build's and a longer run's calls longer. A build is a sanitizer build when
CMake's own if() takes its option as true: a probe project configured with
each spelling tells which."""

import json
import os
import shutil
import signal
import subprocess
import time

from test_framework.gui import XvfbDisplay
from test_framework.test_framework import KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_true, pid_alive, read_file, rpc_timeout, wait_until

# Set in the child's environment: [the file it writes its processes to,
# whether it starts an X server].
CHILD_VARIABLE = "KLQ_RUNNER_TIMEOUT_CHILD"
# The runner's time-out for the child: room for its starts in a slow build.
TIMEOUT = 40

# (what the build's CMakeCache.txt says, the run's time-out, the seconds an
# RPC call may take)
RPC_TIMEOUTS = [
    (None, 900, 60),
    ("KLQ_SANITIZE:BOOL=OFF\nKLQ_TSAN:BOOL=OFF", 900, 60),
    ("KLQ_TSAN:BOOL=ON", 900, 300),
    ("KLQ_SANITIZE:BOOL=ON", 900, 300),
    ("KLQ_SANITIZE:BOOL=OFF", 3600, 240),
    ("KLQ_TSAN:BOOL=ON", 3600, 1200),
    ("KLQ_TSAN:BOOL=ON", 200, 300),  # a shorter run does not shorten it
    (None, 30, 60),
]

# Spellings of the sanitizer options on CMake's command line, true ones and
# false ones, which a probe project's if() sorts.
OPTION_VALUES = ["ON", "yes", "Y", "y", "2", "TRUE", "on", "-1", "0.0", "00", "abc",
                 "OFF", "no", "N", "0", "FALSE", "false", "IGNORE", "", "NOTFOUND", "x-NOTFOUND"]
PROBE_PROJECT = """cmake_minimum_required(VERSION 3.16)
project(probe NONE)
option(KLQ_SANITIZE "" OFF)
option(KLQ_TSAN "" OFF)
if(KLQ_SANITIZE OR KLQ_TSAN)
  file(WRITE ${CMAKE_BINARY_DIR}/sanitizer "1")
else()
  file(WRITE ${CMAKE_BINARY_DIR}/sanitizer "0")
endif()
"""


class RunnerTimeoutChild(KlqTestFramework):
    """The child: one node started as usual, one with -daemon, and Xvfb."""

    def set_test_params(self):
        self.num_nodes = 1

    def run_test(self):
        record, with_xvfb = json.loads(os.environ[CHILD_VARIABLE])
        processes = [["klqcoind", self.nodes[0].process.pid]]
        daemon = self.add_node()
        assert_equal(daemon.run(["-daemon"])[0], 0, "exit code of the -daemon start")
        processes.append(["klqcoind -daemon", int(wait_until(lambda: read_file(daemon.pid_path).strip(),
                                                                  what="the daemon's pid file"))])
        if with_xvfb:
            processes.append(["Xvfb", XvfbDisplay().process.pid])
        with open(record + ".new", "w") as f:
            json.dump({"processes": processes, "runner_tmpdir": self.options.tmpdir,
                       "rpc_timeout": self.nodes[0].rpc.timeout}, f)
        os.rename(record + ".new", record)
        time.sleep(TIMEOUT * 10)


class RunnerTimeoutTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def check_option_spellings(self):
        """The RPC time-out of a build directory whose cache CMake wrote with
        each spelling of each option follows what the project's if() made
        of it."""
        source = os.path.join(self.tmpdir, "probe")
        os.makedirs(source, exist_ok=True)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(PROBE_PROJECT)
        sanitizer_seen = False
        for option in ("KLQ_SANITIZE", "KLQ_TSAN"):
            for value in OPTION_VALUES:
                build = os.path.join(self.tmpdir, "probe-build")
                shutil.rmtree(build, ignore_errors=True)
                result = subprocess.run(["cmake", "-S", source, "-B", build, "-D%s=%s" % (option, value)],
                                        capture_output=True, text=True, timeout=120)
                assert_equal(result.returncode, 0, "configuring the probe with %s=%r: %s" % (option, value,
                                                                                            result.stderr))
                sanitizer = read_file(os.path.join(build, "sanitizer")) == "1"
                sanitizer_seen = sanitizer_seen or sanitizer
                assert_equal(rpc_timeout(build, 900), 300 if sanitizer else 60,
                             "RPC time-out of a build configured with %s=%r" % (option, value))
        assert_true(sanitizer_seen, "some spelling makes a sanitizer build")

    def run_test(self):
        for cache, run_timeout, seconds in RPC_TIMEOUTS:
            build = os.path.join(self.tmpdir, "build-%s-%d" % (str(cache).split(":")[0], run_timeout))
            os.makedirs(build, exist_ok=True)
            if cache is not None:
                with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
                    f.write("# cache\nCMAKE_BUILD_TYPE:STRING=Debug\n%s\n" % cache)
            assert_equal(rpc_timeout(build, run_timeout), seconds, "RPC time-out for %s, %ds" % (cache, run_timeout))
        self.check_option_spellings()

        record = os.path.join(self.tmpdir, "child.json")
        with_xvfb = shutil.which("Xvfb") is not None
        runner = self.start_child_runner(__file__, CHILD_VARIABLE, [record, with_xvfb], TIMEOUT)
        child = {"processes": []}
        try:
            child = self.wait_for_child_record(runner, record, TIMEOUT + 60)
            for name, pid in child["processes"]:
                assert_true(pid_alive(pid), "the child's %s runs before the time-out" % name)
            assert_equal(child["rpc_timeout"], rpc_timeout(self.options.build_dir, TIMEOUT),
                         "the RPC time-out of the child's node under the runner's time-out")
            output, _ = runner.communicate(timeout=TIMEOUT + 120)
            assert_equal(runner.returncode, 1, "the runner's exit code:\n%s" % output)
            assert_in("%s: timed out after %ds" % (os.path.basename(__file__), TIMEOUT), output)
            assert_in("0 passed, 1 failed", output)
            left = [name for name, pid in child["processes"] if pid_alive(pid)]
            assert_equal(left, [], "the child's processes left after the time-out")
            # Their parents killed, they fell to the runner, which killed
            # them and took their ends, so none fell to this test.
            ends = self.take_left_processes()
            for name, pid in child["processes"]:
                assert_true(pid not in ends, "the child's %s fell to this test" % name)
                assert_in("%s: the runner ended pid %d (" % (os.path.basename(__file__), pid), output,
                          "the runner's output on the child's %s" % name)
        finally:
            if runner.poll() is None:
                runner.kill()
                runner.wait()
            for name, pid in child["processes"]:
                if pid_alive(pid):
                    os.kill(pid, signal.SIGKILL)
            if child.get("runner_tmpdir"):
                shutil.rmtree(child["runner_tmpdir"], ignore_errors=True)


if __name__ == "__main__":
    if CHILD_VARIABLE in os.environ:
        RunnerTimeoutChild().main()
    else:
        RunnerTimeoutTest().main()
