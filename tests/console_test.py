"""Runs the built program on a terminal (a pseudo-terminal), as a person at a console uses it.

A terminal ends input with Ctrl-D at the start of a line: the program's read then finds nothing,
and input typed after it is not this run's. That must hold however fast the keys come, even when
all of them are typed before the program reads any.

Under Wine (BINOCT_WINDOWS set), binoct.exe reads Wine's console, which Wine keeps on the terminal,
and there Ctrl-Z then Enter at the start of a line ends input. Its output goes to a pipe and is
compared byte for byte, CR LF and all: Wine draws the console's screen itself, with the keys
echoed and the cursor moved, which wine_console_test.py reads as a screen.

Usage: console_test.py PATH_TO_BINOCT [PATH_TO_EDGE_SHIM]
With BINOCT_WRAPPER set (for example to an emulator's command line), the program runs under it.
The edge shim (the build's tests/libedge_shim.so) makes the poll that cannot tell; without it,
or where it cannot be preloaded, that test is skipped, saying why.
"""
import os
import pathlib
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from process_helpers import (FIRST_PROMPT, NO_SHIM_REASON, NOT_GIVEN_REASON, NUMBER_PROMPT,
                             PATIENCE, WINDOWS, complete_output, preload_environment,
                             program_command, quiet_terminal, shim_argument)

COMMAND: list = []
SHIM = ""
ENTER = b"\r" if WINDOWS else b"\n"  # what the Enter key sends: Wine's console reads the raw key
END_OF_INPUT = b"\x1a" + ENTER if WINDOWS else b"\x04"  # Ctrl-Z then Enter, or Ctrl-D


def keys(*lines: bytes) -> bytes:
    """Each line typed and ended with Enter."""
    return b"".join(line + ENTER for line in lines)


class Console:
    """binoct on a pseudo-terminal that neither echoes the keys nor rewrites line ends. Under Wine,
    whose console takes the terminal over, the program's output goes to a pipe instead, and what
    Wine shows on the terminal is read and left aside."""

    def __init__(self, environment=None):
        self.master, slave = quiet_terminal()
        attributes = termios.tcgetattr(slave)
        # Wine leaves the terminal's signal keys on, and Ctrl-Z would stop it as a job of the
        # shell; on a Windows console Ctrl-Z is a key like any other.
        attributes[6][termios.VSUSP] = b"\0"
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        output_end = slave
        self.source = self.master
        if WINDOWS:
            self.source, output_end = os.pipe()
        self.process = subprocess.Popen(COMMAND, stdin=slave, stdout=output_end,
                                        stderr=output_end, start_new_session=True,
                                        env=environment)
        os.close(slave)
        if output_end != slave:
            os.close(output_end)
        self.output = b""
        self.terminal = {self.master}  # read too, while it is open: Wine's console writes there
        if WINDOWS:
            self.wait_for_wine_console()

    def wait_for_wine_console(self):
        """Waits until Wine's console has taken the terminal over, when it turns the terminal's
        line editing off to do its own. Wine starts it beside the program, and keys typed before
        are lost to it; on Windows a console is there before the program starts."""
        deadline = time.monotonic() + PATIENCE
        while termios.tcgetattr(self.master)[3] & termios.ICANON and time.monotonic() < deadline:
            time.sleep(0.01)

    def type(self, keys: bytes):
        os.write(self.master, keys)

    def read_more(self, timeout: float) -> bool:
        """Adds what the program wrote within `timeout` to `output`. False once it can write no
        more: its side of the terminal or the pipe closed, or it ended with nothing left."""
        ready, _, _ = select.select(list({self.source} | self.terminal), [], [], timeout)
        for descriptor in ready:
            try:
                chunk = os.read(descriptor, 65536)
            except OSError:  # the terminal's other side closed: the program has ended
                chunk = b""
            if descriptor == self.source:
                if not chunk:
                    return False
                self.output += chunk
            elif not chunk:
                self.terminal = set()  # Wine's console has let the terminal go
        return bool(ready) or self.process.poll() is None

    def wait_for(self, text: bytes):
        """Waits until the program has written `text` at the end of all it wrote so far."""
        deadline = time.monotonic() + PATIENCE
        while not self.output.endswith(text) and time.monotonic() < deadline:
            if not self.read_more(0.1):
                break

    def output_until_exit(self) -> bytes:
        """All the program writes, up to its exit."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline and self.read_more(0.1):
            pass
        self.process.wait(timeout=PATIENCE)
        return self.output

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        if self.source != self.master:
            os.close(self.source)


class EndOfInput(unittest.TestCase):
    KEYS = keys(b"3") + END_OF_INPUT + keys(b"101", b"2", b"17", b"7")
    ENDS_AFTER = FIRST_PROMPT + NUMBER_PROMPT  # input ends where the numeral should come

    def setUp(self):
        self.console = Console()
        self.addCleanup(self.console.close)
        self.console.wait_for(FIRST_PROMPT)

    def test_typed_slowly_ends_the_run(self):
        for typed in (keys(b"3"), END_OF_INPUT, keys(b"101")):
            time.sleep(0.3)  # the program has read what came before and waits
            self.console.type(typed)
        output = self.console.output_until_exit()
        self.assertEqual(output, self.ENDS_AFTER)
        self.assertEqual(self.console.process.returncode, 0)

    def test_typed_ahead_ends_the_run_at_the_same_place(self):
        time.sleep(0.3)  # the program waits for its first entry
        self.console.process.send_signal(signal.SIGSTOP)
        self.console.type(self.KEYS)
        time.sleep(0.1)
        self.console.process.send_signal(signal.SIGCONT)
        output = self.console.output_until_exit()
        self.assertEqual(output, self.ENDS_AFTER)
        self.assertEqual(self.console.process.returncode, 0)

    def test_whole_dialogue_on_a_console(self):
        self.console.type(keys(b"4", b"1010", b"1", b"6", b"0"))
        output = self.console.output_until_exit()
        self.assertEqual(output, SAMPLE_OUTPUT)
        self.assertEqual(self.console.process.returncode, 0)


SAMPLE_OUTPUT = complete_output(b"12", b"110")


class PollCannotTell(unittest.TestCase):
    """Some systems' poll cannot watch a terminal and answers POLLNVAL for it: a read may wait
    there, so the first prompt is on the screen before a key is typed. The edge shim, preloaded
    into binoct, answers so (poll:*:POLLNVAL)."""

    @classmethod
    def setUpClass(cls):
        if NO_SHIM_REASON or not SHIM:
            raise unittest.SkipTest(NO_SHIM_REASON or NOT_GIVEN_REASON)

    def test_first_prompt_comes_before_the_first_key(self):
        log = tempfile.NamedTemporaryFile()
        self.addCleanup(log.close)
        console = Console(preload_environment(SHIM, log.name, "poll:*:POLLNVAL"))
        self.addCleanup(console.close)
        console.wait_for(FIRST_PROMPT)
        self.assertEqual(console.output, FIRST_PROMPT)
        console.type(keys(b"4", b"1010", b"1", b"6", b"0"))
        self.assertEqual(console.output_until_exit(), SAMPLE_OUTPUT)
        self.assertEqual(console.process.returncode, 0)
        # The shim answered the polls of the terminal: one not in effect would pass unseen.
        self.assertIn("poll 0 1 0", pathlib.Path(log.name).read_text().splitlines())


if __name__ == "__main__":
    COMMAND = program_command(sys.argv)
    SHIM = shim_argument(sys.argv, required=False)
    unittest.main(verbosity=2)
