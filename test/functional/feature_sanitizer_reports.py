#!/usr/bin/env python3
"""The framework fails a test whose node's debug log or standard error holds
a sanitizer report, whatever the test itself checked: each kind of report is
written by hand into one file of a node that never starts, in a child run of
this same test, which must then fail and name the file and the line; a child
with an ordinary log passes."""

import json
import os

from test_framework.test_framework import EXIT_FAILED, EXIT_PASSED, KlqTestFramework
from test_framework.util import assert_equal, assert_in, assert_not_in

# Set in the child's environment: [file name, line] to write into node0's
# files, the file "debug.log" or "stderr.txt".
CHILD_VARIABLE = "KLQ_FAKE_SANITIZER_REPORT"

ORDINARY_LINES = [
    "2024-01-01 00:00:00 init message: Done loading",
    "2024-01-01 00:00:01 ERROR: AcceptToMemoryPool : inputs already spent",
    "2024-01-01 00:00:02 Shutdown: done",
    # Options that name a sanitizer are no report.
    "2024-01-01 00:00:03 Command-line arg: uacomment=ThreadSanitizer:on",
    "2024-01-01 00:00:03 Config file arg: debugexclude=AddressSanitizer",
    "2024-01-01 00:00:04 environment: TSAN_OPTIONS=suppressions=tsan.supp report_signal_unsafe=0",
]
REPORTS = [
    ("debug.log", "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010"),
    ("stderr.txt", "==4242==ERROR: AddressSanitizer: stack-buffer-overflow on address 0x7ffc0000"),
    ("stderr.txt", "WARNING: ThreadSanitizer: data race (pid=4242)"),
    ("debug.log", "WARNING: ThreadSanitizer: lock-order-inversion (potential deadlock) (pid=4242)"),
    ("stderr.txt", "src/script/script.h:300:25: runtime error: signed integer overflow"),
    ("stderr.txt", "==4242==ERROR: LeakSanitizer: detected memory leaks"),
    ("stderr.txt", "==4242==LeakSanitizer has encountered a fatal error."),
    ("stderr.txt", "ThreadSanitizer: CHECK failed: tsan_rtl.cpp:123 \"((x)) != (0)\" (0x0, 0x0) (tid=4242)"),
    ("stderr.txt", "FATAL: ThreadSanitizer: unexpected memory mapping 0x7f0000000000-0x7f0000001000"),
    ("debug.log", "FATAL: ThreadSanitizer can not mmap the shadow memory"),
    ("stderr.txt", "ThreadSanitizer:DEADLYSIGNAL"),
    ("stderr.txt", "SUMMARY: ThreadSanitizer: data race src/net/net.cpp:100 in ThreadSocketHandler"),
    ("stderr.txt", "==4242==ERROR: UndefinedBehaviorSanitizer: SEGV on unknown address 0x000000000000"),
    ("stderr.txt", "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior src/util/util.cpp:10:5"),
    ("stderr.txt", "==4242==WARNING: MemorySanitizer: use-of-uninitialized-value"),
    ("stderr.txt", "SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s)."),
    ("debug.log", "AddressSanitizer:DEADLYSIGNAL"),
    ("stderr.txt", "==4242==AddressSanitizer CHECK failed: asan_allocator.cpp:190 \"((m->chunk_state)) == ((2))\""),
    ("stderr.txt", "==4242==Sanitizer CHECK failed: sanitizer_common.cpp:50 ((0)) != (0) (0, 0)"),
    ("stderr.txt", "==4242==WARNING: AddressSanitizer failed to allocate 0x100000000 bytes"),
]


class FakeReportChild(KlqTestFramework):
    """The child: one node that is never started, its files written here."""

    def set_test_params(self):
        self.num_nodes = 1
        self.start_nodes_at_setup = False

    def run_test(self):
        name, line = json.loads(os.environ[CHILD_VARIABLE])
        node = self.nodes[0]
        os.makedirs(node.netdir, exist_ok=True)
        path = node.debug_log_path if name == "debug.log" else node.stderr_path
        with open(node.debug_log_path, "a") as f:
            f.write("\n".join(ORDINARY_LINES) + "\n")
        with open(path, "a") as f:
            f.write("%s\n" % line if line else "")


class SanitizerReportsTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        code, output = self.run_child(__file__, CHILD_VARIABLE, ["debug.log", ""])
        assert_equal(code, EXIT_PASSED, "a child with an ordinary log:\n%s" % output)
        assert_not_in("sanitizer", output)

        for name, line in REPORTS:
            self.log("a report in %s: %s" % (name, line))
            code, output = self.run_child(__file__, CHILD_VARIABLE, [name, line])
            assert_equal(code, EXIT_FAILED, "exit code of a child with %r in its %s" % (line, name))
            assert_in("a sanitizer reported a fault", output)
            where = os.path.join("node0", "regtest", name) if name == "debug.log" else os.path.join("node0", name)
            assert_in("%s: %s" % (where, line), output)


if __name__ == "__main__":
    if CHILD_VARIABLE in os.environ:
        FakeReportChild().main()
    else:
        SanitizerReportsTest().main()
