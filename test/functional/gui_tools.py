#!/usr/bin/env python3
"""klqcoin-qt's tools under its own X server, driven from the keyboard: the
tools window opened from the "&Tools" menu runs `getblockcount` in its
console and shows its information tab; the block explorer opened from the
same menu shows the block typed into its search box; and the options
reset, answered Yes, ends the program with an empty settings store.
Screenshots go to BUILD_DIR/qt-screenshots/ (tools_*.png)."""

import os

from test_framework.gui import GuiTestFramework
from test_framework.util import assert_equal, assert_true, mine_blocks, read_file

TOOLS_WINDOW = "^Tools window$"
EXPLORER_WINDOW = "^Blockchain Explorer$"
OPTIONS_WINDOW = "^Options$"
RESET_QUESTION = "^Confirm options reset$"
HEIGHT = 3


class GuiToolsTest(GuiTestFramework):
    def run_gui_tools(self, node, main_window):
        self.log("the console of the tools window answers getblockcount")
        # Tools > Debug console; the console tab puts the focus on its line.
        self.display.keys(main_window, "alt+t", "d")
        tools = node.wait_for_window(TOOLS_WINDOW)
        self.display.type_text(tools, "getblockcount")
        self.display.keys(tools, "Return")
        self.screenshot("tools_console", tools)
        # Escape hides the window, which gives the keyboard back to the main window.
        self.display.keys(tools, "Escape")

        self.log("Tools > Information shows the information tab of the same window")
        self.display.keys(main_window, "alt+t", "i")
        assert_equal(node.wait_for_window(TOOLS_WINDOW), tools)
        self.screenshot("tools_information", tools)
        self.display.keys(tools, "Escape")

        self.log("the block explorer from the Tools menu shows block 0 typed into its search box")
        # The explorer is the menu's last entry: Up wraps round to it.
        self.display.keys(main_window, "alt+t", "Up", "Return")
        explorer = node.wait_for_window(EXPLORER_WINDOW)
        self.screenshot("tools_explorer_tip", explorer)
        self.display.keys(explorer, "ctrl+a")
        self.display.type_text(explorer, "0")
        self.display.keys(explorer, "Return")
        self.screenshot("tools_explorer_block0", explorer)
        self.log("block 0 is %s" % node.rpc.getblockhash(0))

    def run_options_reset(self, node, main_window):
        self.log("the options reset answered Yes ends the program and leaves the settings store empty")
        settings = node.settings_path()
        assert_true(os.path.getsize(settings) > 0, "settings stored before the reset")
        # Settings > Options... is the menu's last entry.
        self.display.keys(main_window, "alt+s", "Up", "Return")
        options = node.wait_for_window(OPTIONS_WINDOW)
        self.display.keys(options, "alt+r")
        question = node.wait_for_window(RESET_QUESTION)
        self.screenshot("tools_options_reset_question")
        self.display.keys(question, "alt+y")
        assert_equal(node.wait_for_exit(60), 0, "exit code after the options reset")
        assert_equal(read_file(settings), "", "the settings store after the reset")

    def run_gui_tests(self):
        node = self.add_gui_node(["txindex=1"])
        main_window = self.start_gui(node)
        mine_blocks(node.rpc, HEIGHT)
        assert_equal(node.rpc.getblockcount(), HEIGHT)
        self.run_gui_tools(node, main_window)
        self.run_options_reset(node, main_window)


if __name__ == "__main__":
    GuiToolsTest().main()
