"""klqcoin-qt under a private X server: the Xvfb display, the program as a
test node with its own HOME and XDG folders, its windows found and driven
with xdotool, and screenshots taken with imagemagick and checked not to be
one plain fill.

A test that uses it raises SkipTest when Xvfb or xdotool is missing."""

import errno
import fcntl
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

from .node import TestNode
from .test_framework import KlqTestFramework
from .util import (MACHINE_TMP, SOCKET_PATH_MAX, SkipTest, TestFailure, describe_exit, pid_alive, read_file,
                   socket_folder, wait_until)

# No window manager runs on the display: input focus is set with
# XSetInputFocus (xdotool windowfocus), and window titles are those the
# program sets.


def require_gui_tools():
    """Skips the test when the optional X tools are missing; the screenshot
    tools are part of the test dependencies and their absence fails."""
    for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool")):
        if shutil.which(tool) is None:
            raise SkipTest(package, "%s runs the GUI tests" % tool)
    for tool, package in (("import", "imagemagick"), ("convert", "imagemagick"), ("xev", "x11-utils")):
        if shutil.which(tool) is None:
            raise TestFailure("%s of %s is missing (scripts/install-deps installs it)" % (tool, package))


# Held while an Xvfb starts, by every test of the machine, so that servers
# start one at a time.
XVFB_START_LOCK = os.path.join(MACHINE_TMP, "klq-xvfb-start.lock")

# A display number is a test's from before its server starts until after
# the server has ended: an exclusive lock on the framework's file for the
# number, which the server inherits, is held until both the test and the
# server have let it go, so no other test hands the number out while that
# server lives, in its shutdown too. The server, given the number, also
# takes X's own lock file for it (/tmp/.X<n>-lock), so no X server of
# another kind shares it either. The numbers lie above those that servers
# picking their own take first.
DISPLAY_LOCK_DIR = os.path.join(MACHINE_TMP, "klq-x-displays")
FIRST_DISPLAY = 100
DISPLAY_NUMBERS = 1000


def x_lock_path(number):
    return "/tmp/.X%d-lock" % number


def x_lock_owner(number):
    """The process id in X's lock file for the display, None without one."""
    text = read_file(x_lock_path(number)).strip()
    return int(text) if text.isdigit() else None


def x_display_in_use(number):
    """Whether an X server other than the framework's has the display: its
    lock file names a live process, or its socket takes a connection."""
    owner = x_lock_owner(number)
    if owner is not None and pid_alive(owner):
        return True
    for address in ("\0/tmp/.X11-unix/X%d" % number, "/tmp/.X11-unix/X%d" % number):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect(address)
                return True
            except OSError:
                pass
    return False


def reserve_display(skip=()):
    """Locks the first display number, from FIRST_DISPLAY on and not in
    skip, that no test holds and no X server has; returns (number, the
    locked file), which the caller closes once its server has ended."""
    os.makedirs(DISPLAY_LOCK_DIR, exist_ok=True)
    for number in range(FIRST_DISPLAY, FIRST_DISPLAY + DISPLAY_NUMBERS):
        if number in skip:
            continue
        lock = open(os.path.join(DISPLAY_LOCK_DIR, "display-%d" % number), "a")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as e:
            lock.close()
            if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
                continue
            raise
        if x_display_in_use(number):
            lock.close()
            continue
        return number, lock
    raise TestFailure("every display from :%d to :%d is taken" % (FIRST_DISPLAY, FIRST_DISPLAY + DISPLAY_NUMBERS - 1))


class XvfbDisplay:
    """An Xvfb server on a display number reserved for its whole life, with
    no TCP listener, that takes clients when made; stopped by stop(). It
    never resets: an X server by default starts over when its last client
    leaves (the framework's own check, a program the test killed), and
    drops a connection that comes meanwhile, which the program then takes
    for a display it cannot reach."""

    ATTEMPTS = 3

    def __init__(self, width=1280, height=900):
        self.size = (width, height)
        self.process = self.lock = None
        tried = []
        with open(XVFB_START_LOCK, "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            for _ in range(self.ATTEMPTS):
                why = self.start(tried)
                if why is None:
                    return
                self.stop()
        raise TestFailure("Xvfb did not start: %s" % why)

    def start(self, tried):
        """Starts the server on a display reserved for it and waits until it
        takes a client and X's lock file names it; None, or why not."""
        self.number, self.lock = reserve_display(tried)
        tried.append(self.number)
        self.name = ":%d" % self.number
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["Xvfb", self.name, "-noreset", "-nolisten", "tcp", "-screen", "0", "%dx%dx24" % self.size],
            pass_fds=(self.lock.fileno(),), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors)

        def takes_client():
            if self.process.poll() is not None:
                raise TestFailure("it ended with %d on %s" % (self.process.returncode, self.name))
            return (x_lock_owner(self.number) == self.process.pid
                    and self.run("xdotool", "getdisplaygeometry", check=False).returncode == 0)
        try:
            wait_until(takes_client, 15, interval=0.1, what="%s to take a client" % self.name)
        except TestFailure as e:
            return str(e) + self.error_text()
        return None

    def error_text(self):
        """The end of what the server wrote to its standard error."""
        self.errors.seek(0)
        text = self.errors.read().decode(errors="replace").strip()
        return (":\n" + text[-2000:]) if text else ""

    def stop(self):
        """Stops the server and, once it has ended, gives up its display."""
        if self.process is not None:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            self.errors.close()
            self.process = None
        if self.lock is not None:
            self.lock.close()
            self.lock = None

    def environment(self):
        return {"DISPLAY": self.name}

    def run(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.name)
        result = subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=60)
        if check and result.returncode != 0:
            raise TestFailure("%s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr.strip()))
        return result

    def windows(self, pid, name=".", visible=True):
        """The ids of the process's windows whose title matches the regular
        expression name; only mapped ones when visible."""
        args = ["xdotool", "search", "--all"] + (["--onlyvisible"] if visible else []) + ["--pid", str(pid), "--name", name]
        result = self.run(*args, check=False)
        return [int(w) for w in result.stdout.split()]

    def window_name(self, window):
        return self.run("xdotool", "getwindowname", str(window), check=False).stdout.strip()

    def window_geometry(self, window):
        """(x, y, width, height) of a window on the screen; with no window
        manager that is the program's own window, frame and all."""
        shell = self.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def wait_for_window(self, pid, name, timeout=60, process=None):
        """The first visible window of the process whose title matches name."""
        def found():
            if process is not None and process.poll() is not None:
                raise TestFailure("the program ended with %s before showing %r" %
                                  (describe_exit(process.returncode), name))
            windows = self.windows(pid, name)
            return windows[0] if windows else None
        return wait_until(found, timeout, interval=0.1, what="a window %r" % name)

    def press(self, window, key="Return"):
        """Gives the window the input focus and presses the key."""
        self.run("xdotool", "windowfocus", "--sync", str(window))
        self.run("xdotool", "key", "--clearmodifiers", key)

    def wait_unblocked(self, window, timeout=10):
        """Waits (up to timeout) until no modal window of the program lies
        over the window: Qt drops input to a window that a modal dialog
        blocks, and a slow build can take seconds to close a dialog told to
        close. Returns the program's process id."""
        pid = int(self.run("xdotool", "getwindowpid", str(window)).stdout)
        deadline = time.time() + timeout
        while time.time() < deadline:
            shown = set(self.windows(pid, name=""))
            if not any(self.is_modal_over(other, window, shown) for other in shown if other != window):
                break
            time.sleep(0.1)
        return pid

    def is_modal_over(self, other, window, shown):
        """Whether the window other is modal for window: transient for it,
        or for none of the shown windows (Qt's hidden leader window, for a
        dialog modal for the whole program)."""
        props = self.run("xprop", "-id", str(other), "_NET_WM_STATE", "WM_TRANSIENT_FOR", check=False).stdout
        if "_NET_WM_STATE_MODAL" not in props:
            return False
        parent = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", props)
        return parent is None or int(parent.group(1), 16) == window or int(parent.group(1), 16) not in shown

    def keys(self, window, *keys):
        """Gives the window the input focus, once no modal dialog lies over
        it, and presses the keys one after another. A menu opens as a popup
        that takes the keyboard: after an Alt shortcut that more keys
        follow, they wait (up to 10 s) for a new window of the program, which
        a slow build can take seconds to map. A dialog that Escape closes is
        waited for (up to 10 s) to go, since input given meanwhile to the
        window below can be lost."""
        pid = self.wait_unblocked(window)
        closes = keys[-1:] == ("Escape",) and "_NET_WM_WINDOW_TYPE_DIALOG" in self.run(
            "xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE", check=False).stdout
        self.run("xdotool", "windowfocus", "--sync", str(window))
        for index, key in enumerate(keys):
            before = None
            if key.startswith("alt+") and index + 1 < len(keys):
                before = set(self.windows(pid, name=""))
            self.run("xdotool", "key", "--clearmodifiers", key)
            deadline = time.time() + 10
            # A popup has no title of its own when it is mapped.
            while before is not None and not set(self.windows(pid, name="")) - before and time.time() < deadline:
                time.sleep(0.1)
            time.sleep(0.3)
        deadline = time.time() + 10
        while closes and window in self.windows(pid, name="") and time.time() < deadline:
            time.sleep(0.1)

    def click(self, window, x, y, button=1):
        """Clicks at the point (x, y) of the window, for controls the
        keyboard cannot reach without knowing the focus order."""
        self.run("xdotool", "mousemove", "--sync", "--window", str(window), str(x), str(y))
        self.run("xdotool", "click", str(button))

    def type_text(self, window, text):
        """Gives the window the input focus and types the text."""
        self.run("xdotool", "windowfocus", "--sync", str(window))
        self.run("xdotool", "type", "--delay", "20", text)

    def screenshot(self, path, window="root"):
        """The whole screen (or one window) as a PNG; fails when it is a
        single colour (nothing drawn). Returns the number of colours."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run("import", "-window", str(window), path)
        colours = int(self.run("convert", path, "-format", "%k", "info:").stdout.strip())
        if colours <= 1:
            raise TestFailure("screenshot %s is blank (one colour)" % path)
        return colours


def pixel_count(path, predicate):
    """The number of pixels of a PNG whose (red, green, blue) colour the
    predicate accepts: tells, for instance, a green status text from a red
    one."""
    histogram = subprocess.run(["convert", path, "-format", "%c", "histogram:info:-"], capture_output=True,
                               text=True, timeout=60, check=True).stdout
    # "     12: (  0,128,  0) #008000 srgb(0,128,0)"
    total = 0
    for count, red, green, blue in re.findall(r"^\s*(\d+): \(\s*([\d.]+),\s*([\d.]+),\s*([\d.]+)", histogram, re.M):
        if predicate(float(red), float(green), float(blue)):
            total += int(count)
    return total


class MapWatcher:
    """Records every top-level window mapped on the display from its start
    on (xev on the root window), so that a window shown only for a moment,
    such as the shutdown notice of a quick shutdown, is still seen."""

    def __init__(self, display):
        self.output = tempfile.TemporaryFile("w+")
        self.process = subprocess.Popen(["xev", "-root", "-event", "substructure"], stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=subprocess.DEVNULL,
                                        env=dict(os.environ, DISPLAY=display.name))
        # xev selects its events right after it connects.
        time.sleep(0.5)
        if self.process.poll() is not None:
            raise TestFailure("xev exited with %d" % self.process.returncode)

    def stop(self):
        """Ends the watch; returns the ids of the windows mapped meanwhile."""
        time.sleep(0.2)
        self.process.terminate()
        self.process.wait()
        self.output.seek(0)
        text = self.output.read()
        self.output.close()
        # "MapNotify event, ..., window 0xROOT,\n    event 0xROOT, window 0xID, override NO"
        return [int(m, 16) for m in re.findall(r"MapNotify event[^\n]*\n\s*event 0x[0-9a-f]+, window (0x[0-9a-f]+)",
                                               text)]


# The runtime folder of each HOME, by its path: the nodes that share a HOME
# share it too, and so find each other's single-instance socket.
_runtime_folders = {}

# The longest name of the program's single-instance socket: "KLQcoinQt" and a
# 32-bit hash in decimal.
INSTANCE_SOCKET_NAME = "KLQcoinQt4294967295"


def runtime_folder(home):
    """The XDG runtime folder of a HOME: short whatever TMPDIR is, since the
    program's single-instance socket lies in it."""
    home = os.path.abspath(home)
    if home not in _runtime_folders:
        folder = socket_folder("runtime-")
        if len(os.fsencode(os.path.join(folder, INSTANCE_SOCKET_NAME))) > SOCKET_PATH_MAX:
            raise TestFailure("the runtime folder %s is too long for a socket path" % folder)
        _runtime_folders[home] = folder
    return _runtime_folders[home]


class GuiNode(TestNode):
    """klqcoin-qt as a regtest node on the given display, with its own HOME
    (the GUI settings land in HOME/.config/KLQcoin/), XDG folders (the
    runtime folder that of its HOME, outside it) and no session bus."""

    def __init__(self, index, base_dir, binary, display, extra_conf=None, home_name=None):
        self.display = display
        self.home = os.path.join(base_dir, home_name or "home%d" % index)
        self.extra_env = {}
        super().__init__(index, base_dir, binary, extra_conf)
        for sub in ("", ".config", ".local/share", ".cache"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        self.runtime_dir = runtime_folder(self.home)

    def environment(self):
        env = super().environment()
        # In a sanitizer build the leak suppressions for Qt and its drivers
        # match frames the fast unwinder does not reach; a summary of the
        # suppressed leaks would fill the program's standard error.
        env["LSAN_OPTIONS"] = "fast_unwind_on_malloc=0 print_suppressions=0 " + env.get("LSAN_OPTIONS", "")
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("SESSION_MANAGER", None)
        env.update(self.display.environment())
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=%s" % os.path.join(self.runtime_dir, "no-bus"),
            "LANG": "C.UTF-8",
        })
        env.update(self.extra_env)
        return env

    def settings_path(self, application="KLQcoin-Qt-testnet"):
        """The GUI settings store of a network (the test networks share one)."""
        return os.path.join(self.home, ".config", "KLQcoin", "%s.conf" % application)

    def pid(self):
        return self.process.pid

    def wait_for_window(self, name, timeout=60):
        return self.display.wait_for_window(self.pid(), name, timeout, process=self.process)


class GuiTestFramework(KlqTestFramework):
    """A test of klqcoin-qt nodes on one private display: run_gui_tests()
    adds them with add_gui_node(); at the end every node still running is
    stopped the normal way, so that it runs its exit path (and a sanitizer's
    leak check), and then the display. A node that does not exit with 0, or
    not within STOP_TIMEOUT seconds (it is killed then), fails the test.
    Screenshots go to BUILD_DIR/qt-screenshots/."""

    MAIN_WINDOW = "Wallet"  # the main window's title: "KLQ Coin - Wallet [regtest]"
    CONFIRM_SEND = "^Confirm send coins$"
    # Roomy for every window; a screenshot of a window shows only its part on
    # the screen. KLQ_GUI_SCREEN=WIDTHxHEIGHT runs a test on another size
    # (1366x768 and 1280x1024 are the sizes of the tour, gui_tour.py).
    SCREEN = (1600, 1200)
    # Room for a sanitizer build's shutdown and leak check.
    STOP_TIMEOUT = 120

    def set_test_params(self):
        self.num_nodes = 0
        self.start_nodes_at_setup = False

    def run_gui_tests(self):
        raise NotImplementedError

    def run_test(self):
        require_gui_tools()
        build_dir = os.path.abspath(self.options.build_dir)
        self.qt_binary = os.path.join(build_dir, "src", "klqcoin-qt")
        if not os.access(self.qt_binary, os.X_OK):
            raise TestFailure("no klqcoin-qt in %s/src (build with the GUI)" % build_dir)
        self.screenshots = os.path.join(build_dir, "qt-screenshots")
        screen = os.environ.get("KLQ_GUI_SCREEN")
        self.display = XvfbDisplay(*(tuple(int(n) for n in screen.split("x")) if screen else self.SCREEN))
        try:
            self.run_gui_tests()
        finally:
            # The display goes last: a GUI that loses it ends at once.
            self.clean_up_step("stopping the nodes", self.stop_all_nodes)
            self.clean_up_step("stopping the display", self.display.stop)

    def switch_display(self, size):
        """Stops the display and starts one of another size, on which the
        nodes run from their next start on; stop them first."""
        self.display.stop()
        self.display = XvfbDisplay(*size)
        for node in self.nodes:
            if isinstance(node, GuiNode):
                node.display = self.display

    def add_gui_node(self, extra_conf=None, home_name=None):
        node = GuiNode(len(self.nodes), self.tmpdir, self.qt_binary, self.display, extra_conf, home_name)
        self.nodes.append(node)
        return node

    def start_gui(self, node, extra_args=()):
        """Starts the node and returns its main window once RPC answers."""
        node.start(["-debug=qt"] + list(extra_args), wait_for_rpc=False)
        window = node.wait_for_window(self.MAIN_WINDOW, timeout=120)
        node.wait_for_rpc(60)
        return window

    def send_and_confirm(self, node, main_window, screenshot):
        """Presses the send page's Send (Alt+E) and Yes in the question that
        follows, saving the question as screenshot.png first."""
        self.display.keys(main_window, "alt+e")
        confirm = node.wait_for_window(self.CONFIRM_SEND)
        self.screenshot(screenshot, confirm)
        self.display.keys(confirm, "alt+y")

    def screenshot(self, name, window="root", settle=1.0):
        """Saves the screen (or a window) as NAME.png after the given time
        for the program to draw."""
        time.sleep(settle)
        path = os.path.join(self.screenshots, "%s.png" % name)
        colours = self.display.screenshot(path, window)
        self.log("screenshot %s (%d colours)" % (path, colours))
        return path
