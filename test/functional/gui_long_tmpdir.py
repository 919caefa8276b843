#!/usr/bin/env python3
"""The GUI tests pass whatever the length of TMPDIR: test_runner.py runs
gui_send_handover.py, whose second klqcoin-qt hands a URI over the first
one's single-instance socket, with a TMPDIR of more than 100 characters,
which the test's data directories and its nodes' HOME folders lie in. The
socket lies in the node's runtime folder, which must stay within the length
of a socket path; the run must pass."""

import os
import shutil

from test_framework.gui import require_gui_tools
from test_framework.test_framework import KlqTestFramework
from test_framework.util import TestFailure, assert_equal, assert_in

CHILD = "gui_send_handover.py"
TMPDIR_LENGTH = 100
# The runner's time-out for the child: room for a start that waits in vain
# for the main window.
TIMEOUT = 600


class GuiLongTmpdirTest(KlqTestFramework):
    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_test(self):
        require_gui_tools()
        if not os.access(os.path.join(self.options.build_dir, "src", "klqcoin-qt"), os.X_OK):
            raise TestFailure("no klqcoin-qt in %s/src (build with the GUI)" % self.options.build_dir)
        tmpdir = os.path.join(self.tmpdir, "a-long-temporary-folder")
        tmpdir += "-" * max(0, TMPDIR_LENGTH - len(tmpdir)) + "end"
        os.makedirs(tmpdir)
        self.log("%s under the runner with TMPDIR=%s (%d characters)" % (CHILD, tmpdir, len(tmpdir)))
        runner = self.start_child_runner(CHILD, None, None, TIMEOUT, environment={"TMPDIR": tmpdir})
        try:
            output, _ = runner.communicate(timeout=TIMEOUT + 120)
        finally:
            if runner.poll() is None:
                runner.kill()
                runner.wait()
        assert_equal(runner.returncode, 0, "the runner's exit code:\n%s" % output)
        assert_in("1 passed, 0 failed", output)
        shutil.rmtree(tmpdir)


if __name__ == "__main__":
    GuiLongTmpdirTest().main()
