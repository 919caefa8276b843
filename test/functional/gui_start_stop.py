#!/usr/bin/env python3
"""klqcoin-qt as a process under its own X server: a start reaches the main
window and writes the settings defaults into the test networks' store; the
RPC "stop" ends it through the shutdown window with exit code 0; a second
instance on a locked data directory reports the lock, shows the shutdown
window and exits 1; a process started as a restart waits for the lock
beyond the node's own ten seconds; and each start-up error box, answered
with the Return key, ends the program with exit code 1. Screenshots go to
BUILD_DIR/qt-screenshots/."""

import fcntl
import os
import subprocess
import time

from test_framework.gui import GuiTestFramework, MapWatcher
from test_framework.util import (LOOPBACK, TestFailure, assert_equal, assert_in, assert_not_in, assert_true,
                                 read_file, wait_until)

MAIN_WINDOW = GuiTestFramework.MAIN_WINDOW
STARTUP_ERROR = "^KLQCOIN$"  # the boxes before the main window exists
RESTART_VARIABLE = "KLQCOIN_QT_RESTARTED"

# What a first start writes into the settings store, among the rest.
SETTINGS_DEFAULTS = {
    "digits": "2",
    "nDisplayUnit": "0",
    "fMinimizeToTray": "false",
    "fMinimizeOnClose": "false",
    "fShowMasternodesTab": "false",
    "fUseProxy": "false",
    "fCoinControlFeatures": "false",
    "language": "",
}


def read_settings(path):
    """The keys of a QSettings file in its [General] group."""
    values = {}
    for line in read_file(path).splitlines():
        if "=" in line and not line.startswith("["):
            key, value = line.split("=", 1)
            values[key] = value
    return values


class GuiStartStopTest(GuiTestFramework):
    def cli(self, node, *args):
        return subprocess.run([self.cli_binary, "-datadir=%s" % node.datadir, "-rpcconnect=%s" % LOOPBACK,
                               "-rpcport=%d" % node.rpc_port] + list(args), capture_output=True, text=True,
                              timeout=60)

    def exit_through_shutdown_window(self, node, action, what, expected=0):
        """Runs action (which ends the program), waits for the exit code
        expected and checks that the program mapped a window it had not made
        before, the shutdown notice, and that its debug log tells of the
        shutdown sequence (from byte offset start)."""
        before = set(self.display.windows(node.pid(), visible=False))
        offset = len(node.debug_log())
        watcher = MapWatcher(self.display)
        try:
            action()
            node.wait_for_exit(60, expected=expected)
        finally:
            mapped = watcher.stop()
        shown = [w for w in mapped if w not in before]
        assert_true(shown, "%s: no shutdown window was shown" % what)
        log = node.debug_log()[offset:]
        assert_in("GUI: requestShutdown : Requesting shutdown", log)
        assert_in("GUI: shutdownResult : Shutdown result: 1", log)

    def run_gui_tests(self):
        self.cli_binary = os.path.join(os.path.abspath(self.options.build_dir), "src", "klqcoin-cli")
        if not os.access(self.cli_binary, os.X_OK):
            raise TestFailure("no klqcoin-cli in %s/src" % self.options.build_dir)
        self.log("a first start reaches the main window and writes the settings defaults")
        node = self.add_gui_node()
        assert_true(not os.path.exists(node.settings_path()), "no settings before the first start")
        main_window = self.start_gui(node)
        assert_in(MAIN_WINDOW, self.display.window_name(main_window))
        assert_equal(node.rpc.getblockcount(), 0)
        self.screenshot("main_window")
        assert_in("GUI: initializeResult : Initialization result: 1", node.debug_log())

        self.log("klqcoin-cli stop ends it through the shutdown window with exit code 0")
        def stop():
            result = self.cli(node, "stop")
            assert_equal(result.returncode, 0, "klqcoin-cli stop: %s" % result.stderr)
        self.exit_through_shutdown_window(node, stop, "stop")

        settings = read_settings(node.settings_path())
        for key, value in SETTINGS_DEFAULTS.items():
            assert_equal(settings.get(key), value, "stored default of %s" % key)
        # The main network's store gets no GUI defaults from a test network.
        assert_not_in("digits", read_settings(node.settings_path("KLQcoin-Qt")))

        self.log("a second instance on a locked data directory exits 1 after the shutdown window")
        self.start_gui(node)
        second = self.add_gui_node(home_name="home-second")
        second.datadir = node.datadir
        second.stderr_path = node.stderr_path + ".second"
        second.stdout_path = node.stdout_path + ".second"
        start = time.time()
        second.start(["-debug=qt"], wait_for_rpc=False)
        # The splash comes first; the lock box after the node's ten seconds.
        box = wait_until(lambda: [w for w in self.display.windows(second.pid()) if "Error" in
                                  self.display.window_name(w)], timeout=60, what="the lock error box")[0]
        waited = time.time() - start
        assert_true(waited >= 9, "the lock was given up after %.1fs" % waited)
        self.screenshot("second_instance_lock_error")
        # The second instance writes into the first one's debug log, the
        # log of the data directory they share.
        self.exit_through_shutdown_window(second, lambda: self.display.press(box), "lock error", expected=1)
        assert_in("GUI: initializeResult : Initialization result: 0", node.debug_log())
        assert_true(node.is_running(), "the first instance keeps running")
        assert_equal(node.stop(), 0)

        self.restart_waits_for_lock(node)
        self.startup_error_boxes()

    def restart_waits_for_lock(self, node):
        self.log("a process started as a restart waits beyond ten seconds for the data-directory lock")
        with open(os.path.join(node.netdir, ".lock"), "a") as lock:
            fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            node.extra_env = {RESTART_VARIABLE: "1"}
            node.start(["-debug=qt"], wait_for_rpc=False)
            time.sleep(14)
            assert_true(node.is_running(), "the restarted process gave up while the lock was held")
            errors = [w for w in self.display.windows(node.pid()) if "Error" in self.display.window_name(w)]
            assert_equal(errors, [], "error boxes while waiting for the lock")
            fcntl.lockf(lock, fcntl.LOCK_UN)
        node.extra_env = {}
        node.wait_for_window(MAIN_WINDOW, timeout=60)
        node.wait_for_rpc(60)
        self.screenshot("restarted_main_window")
        self.exit_through_shutdown_window(node, lambda: self.cli(node, "stop"), "restarted stop")

    def startup_error_boxes(self):
        self.log("each start-up error box, answered with Return, ends the program with exit code 1")
        cases = []

        missing = self.add_gui_node()
        missing.datadir = os.path.join(self.tmpdir, "missing")
        cases.append(("missing_datadir", missing, []))

        bad_conf = self.add_gui_node(["this line is not a setting"])
        cases.append(("bad_config", bad_conf, []))

        both = self.add_gui_node()
        cases.append(("regtest_and_testnet", both, ["-testnet"]))

        bad_mnconf = self.add_gui_node()
        os.makedirs(bad_mnconf.netdir, exist_ok=True)
        with open(os.path.join(bad_mnconf.netdir, "masternode.conf"), "w") as f:
            f.write("mn1 127.0.0.2:62311\n")
        cases.append(("bad_masternode_conf", bad_mnconf, []))

        for name, node, args in cases:
            node.start(args, wait_for_rpc=False)
            box = node.wait_for_window(STARTUP_ERROR, timeout=60)
            self.screenshot("error_%s" % name)
            assert_equal(self.display.windows(node.pid(), MAIN_WINDOW, visible=False), [],
                         "%s: a main window before the error" % name)
            self.display.press(box)
            node.wait_for_exit(30, expected=1)
            assert_true(not os.path.exists(node.settings_path()), "%s: settings written" % name)


if __name__ == "__main__":
    GuiStartStopTest().main()
