"""binoct.exe on Wine's console in a terminal (tmux), as a Windows user sees it: README's sample
session typed entry by entry, each only once its prompt is on the screen, and Ctrl-Z then Enter at
the start of a line ending input. The terminal's screen is compared line by line.

Wine's console draws the screen itself, echoing the keys; a Windows console shows the same lines.
Two things differ from Windows, and the test works around them: Wine leaves the terminal's
signal keys on, so the terminal's suspend key is turned off here (a Windows console has none, and
Ctrl-Z is a key); and Wine takes the terminal over only once the program runs, so the keys wait
until it has. And Wine's console on a loaded machine now and then loses the end of a session: the
program's status never reaches tmux. A test that meets that, and nothing else, runs once more in
a new session, saying so, before it counts.

Usage: wine_console_test.py PATH_TO_BINOCT_EXE
BINOCT_WRAPPER names Wine (such as /usr/lib/wine/wine64); WINEPREFIX and WINEDEBUG pass through.
"""
import functools
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from process_helpers import PATIENCE, WINDOWS, program_command

COMMAND: list = []
WIDTH, HEIGHT = 80, 24


class SessionEndLost(AssertionError):
    """The program's status never reached tmux."""


def once_more_if_the_end_is_lost(test):
    @functools.wraps(test)
    def run(self):
        try:
            test(self)
        except SessionEndLost as lost:
            print(f"\n{self.id()}: {lost}; trying once more in a new session", file=sys.stderr)
            self.doCleanups()
            self.setUp()
            test(self)
    return run


@unittest.skipUnless(WINDOWS, "for binoct.exe, under Wine: BINOCT_WINDOWS")
@unittest.skipIf(shutil.which("tmux") is None, "tmux is not installed")
class WineConsole(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.socket = os.path.join(folder.name, "tmux")
        configuration = os.path.join(folder.name, "tmux.conf")
        with open(configuration, "w") as file:
            file.write("set -g remain-on-exit on\n")  # the last screen stays to be read
        command = f"stty susp undef; exec {shlex.join(COMMAND)}"
        self.tmux("-f", configuration, "new-session", "-d", "-x", str(WIDTH), "-y", str(HEIGHT),
                  command)
        self.addCleanup(self.tmux, "kill-server")
        self.wait_until(self.console_took_terminal, "Wine's console never took the terminal")

    def tmux(self, *arguments: str) -> str:
        return subprocess.run(["tmux", "-S", self.socket, *arguments], check=True,
                              capture_output=True, text=True, timeout=PATIENCE).stdout

    def screen(self) -> list:
        """The terminal's lines, without the blanks at their ends and the empty lines below."""
        # From the first line of the history: once the program has ended, tmux's note that it has
        # scrolls the screen by a line.
        lines = [line.rstrip() for line in self.tmux("capture-pane", "-p", "-S", "-").split("\n")]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def console_took_terminal(self) -> bool:
        terminal = os.open(self.tmux("display-message", "-p", "#{pane_tty}").strip(),
                           os.O_RDWR | os.O_NOCTTY)
        try:
            return not termios.tcgetattr(terminal)[3] & termios.ICANON
        finally:
            os.close(terminal)

    def exit_status(self):
        """The program's exit status once it has ended, otherwise None; a program ended by a
        signal gives "signal N". tmux can report the pane dead a moment before it has either,
        which is then not known yet."""
        dead, status, signal = self.tmux(
            "display-message", "-p",
            "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}").strip().split(":")
        if dead != "1":
            return None
        return int(status) if status else f"signal {signal}" if signal else None

    def wait_until(self, condition, failure: str):
        deadline = time.monotonic() + PATIENCE
        while not condition():
            if time.monotonic() > deadline:
                self.fail(f"{failure}; the screen shows {self.screen()!r}")
            time.sleep(0.05)

    def type_after(self, prompt: str, *keys: str):
        """Waits until the screen's last line is `prompt` (without its trailing blank), then
        presses `keys` (tmux's key names: Enter, C-z and C-c) or types them as text."""
        self.wait_until(lambda: self.screen()[-1:] == [prompt.rstrip()],
                        f"waited for the prompt {prompt!r}")
        for key in keys:
            if key in ("Enter", "C-z", "C-c"):
                self.tmux("send-keys", key)
            else:
                self.tmux("send-keys", "-l", key)

    def ended_with(self, status: int):
        try:
            self.wait_until(lambda: self.exit_status() is not None, "the program never ended")
        except AssertionError as never:
            raise SessionEndLost(str(never)) from None
        self.assertEqual(self.exit_status(), status)

    @once_more_if_the_end_is_lost
    def test_sample_session_as_readme_shows_it(self):
        self.type_after("input tedad adad mabnaye 2 ", "4", "Enter")
        self.type_after(" input number ", "1010", "Enter")
        self.type_after(" input tedad adad mabnaye 8 ", "1", "Enter")
        self.type_after(" input number ", "6", "Enter")
        self.type_after(" manaye 2   =110", "0", "Enter")
        self.ended_with(0)
        self.assertEqual(self.screen()[:10], [
            "input tedad adad mabnaye 2 4",
            "",
            " input number 1010",
            "",
            " mabnaye  8 =12",
            " input tedad adad mabnaye 8 1",
            "",
            " input number 6",
            "",
            " manaye 2   =1100",
        ])

    @once_more_if_the_end_is_lost
    def test_ctrl_z_then_enter_ends_input(self):
        self.type_after("input tedad adad mabnaye 2 ", "3", "Enter")
        self.type_after(" input number ", "C-z", "Enter")
        self.ended_with(0)
        self.assertEqual(self.screen()[:3],
                         ["input tedad adad mabnaye 2 3", "", " input number ^Z"])

    @once_more_if_the_end_is_lost
    def test_ctrl_z_within_a_line_is_a_character(self):
        # Count 1 and the numeral Ctrl-Z: its character code 26 less that of 0 is -22, -26 in
        # base 8. Then input ends on the next line, before the second count.
        self.type_after("input tedad adad mabnaye 2 ", "1 ", "C-z", "Enter")
        self.type_after(" input tedad adad mabnaye 8 ", "C-z", "Enter")
        self.ended_with(0)
        self.assertEqual(self.screen()[:4], ["input tedad adad mabnaye 2 1 ^Z", "",
                                             " input number", " mabnaye  8 =-26"])

    # STATUS_CONTROL_C_EXIT, with which Windows ends a console program at Ctrl-C; the terminal
    # gets its low byte from Wine as the status. An end of input would be 0.
    CTRL_C_EXIT = 0xC000013A & 0xFF

    @once_more_if_the_end_is_lost
    def test_ctrl_c_at_a_prompt_ends_it_as_windows_ends_a_console_program(self):
        self.type_after("input tedad adad mabnaye 2 ", "C-c")
        self.ended_with(self.CTRL_C_EXIT)

    @once_more_if_the_end_is_lost
    def test_ctrl_c_within_a_typed_line_ends_it_so_too(self):
        self.type_after("input tedad adad mabnaye 2 ", "3", "Enter")
        self.type_after(" input number ", "10", "C-c")
        self.ended_with(self.CTRL_C_EXIT)


if __name__ == "__main__":
    COMMAND = program_command(sys.argv)
    unittest.main(verbosity=2)
