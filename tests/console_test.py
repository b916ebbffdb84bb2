"""Runs the built program on a terminal (a pseudo-terminal), as a person at a console uses it.

A terminal ends input with Ctrl-D at the start of a line: the program's read then finds nothing,
and input typed after it is not this run's. That must hold however fast the keys come, even when
all of them are typed before the program reads any.

Usage: console_test.py PATH_TO_BINOCT
With BINOCT_WRAPPER set (for example to an emulator's command line), the program runs under it.
"""
import os
import pty
import shlex
import select
import signal
import subprocess
import sys
import termios
import time
import unittest

COMMAND: list = []
PATIENCE = 30.0  # seconds; only a program that never answers runs into this

FIRST_PROMPT = b"input tedad adad mabnaye 2 "
NUMBER_PROMPT = b"\n input number "
CTRL_D = b"\x04"


class Console:
    """binoct on a pseudo-terminal that neither echoes the keys nor rewrites line ends."""

    def __init__(self):
        self.master, slave = pty.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST  # output as written: no "\r\n" for "\n"
        attributes[3] &= ~termios.ECHO  # keys are not shown back, only the program's output
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.process = subprocess.Popen(COMMAND, stdin=slave, stdout=slave, stderr=slave,
                                        start_new_session=True)
        os.close(slave)

    def type(self, keys: bytes):
        os.write(self.master, keys)

    def output_until_exit(self) -> bytes:
        """All the program writes, up to its exit."""
        output = b""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:  # the terminal's other side closed: the program has ended
                    break
                if not chunk:
                    break
                output += chunk
            elif self.process.poll() is not None:
                break
        self.process.wait(timeout=PATIENCE)
        return output

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)


class CtrlD(unittest.TestCase):
    KEYS = b"3\n" + CTRL_D + b"101\n2\n17\n7\n"
    ENDS_AFTER = FIRST_PROMPT + NUMBER_PROMPT  # input ends where the numeral should come

    def setUp(self):
        self.console = Console()
        self.addCleanup(self.console.close)

    def test_typed_slowly_ends_the_run(self):
        for keys in (b"3\n", CTRL_D, b"101\n"):
            time.sleep(0.3)  # the program has read what came before and waits
            self.console.type(keys)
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
        self.console.type(b"4\n1010\n1\n6\n0\n")
        output = self.console.output_until_exit()
        self.assertEqual(output, FIRST_PROMPT + NUMBER_PROMPT + b"\n mabnaye  8 =12"
                         b"\n input tedad adad mabnaye 8 " + NUMBER_PROMPT + b"\n manaye 2   =110")
        self.assertEqual(self.console.process.returncode, 0)


if __name__ == "__main__":
    COMMAND = shlex.split(os.environ.get("BINOCT_WRAPPER", "")) + [os.path.abspath(sys.argv.pop(1))]
    unittest.main(verbosity=2)
