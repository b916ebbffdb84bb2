"""Talks to the running program over pipes, one entry at a time, as a person at a console would.

Each prompt must arrive before the next entry is sent; blank lines must not end the closing wait,
and one character without a line break must end it at once.

Usage: lockstep_test.py PATH_TO_BINOCT [PATH_TO_EDGE_SHIM]
With BINOCT_WRAPPER set (for example to a qemu-user command line), the program runs under it. With
BINOCT_WINDOWS set, the program is binoct.exe, run under Wine (BINOCT_WRAPPER names it), and its
line breaks are CR LF. The edge shim (the build's tests/libedge_shim.so) makes the poll that
cannot tell; without it, or where it cannot be preloaded, that test is skipped, saying why.
"""
import os
import pathlib
import select
import subprocess
import sys
import tempfile
import time
import unittest

from process_helpers import (NO_SHIM_REASON, NOT_GIVEN_REASON, PATIENCE, as_written,
                             preload_environment, program_command, shim_argument)

COMMAND: list = []
SHIM = ""


class Conversation:
    def __init__(self, environment=None):
        self.process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        bufsize=0, env=environment)
        self.pending = b""

    def expect(self, text: bytes):
        """Waits until the program has written exactly `text` next, each line break in it as the
        platform's."""
        text = as_written(text)
        deadline = time.monotonic() + PATIENCE
        while len(self.pending) < len(text):
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self.process.stdout], [], [], max(remaining, 0))
            if not ready:
                raise AssertionError(f"waited for {text!r}, got only {self.pending!r}")
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise AssertionError(f"output ended before {text!r}; got {self.pending!r}")
            self.pending += chunk
        got, self.pending = self.pending[:len(text)], self.pending[len(text):]
        if got != text:
            raise AssertionError(f"expected {text!r}, got {got!r}")

    def send(self, entry: bytes):
        self.process.stdin.write(entry)
        self.process.stdin.flush()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()


def converse_both_rows(talk: Conversation):
    """The sample session, each entry sent only once its prompt has come."""
    talk.expect(b"input tedad adad mabnaye 2 ")
    talk.send(b"4\n")
    talk.expect(b"\n input number ")
    talk.send(b"1010\n")
    talk.expect(b"\n mabnaye  8 =12\n input tedad adad mabnaye 8 ")
    talk.send(b"1\n")
    talk.expect(b"\n input number ")
    talk.send(b"6\n")
    talk.expect(b"\n manaye 2   =110")


class Lockstep(unittest.TestCase):
    def setUp(self):
        self.talk = Conversation()
        self.addCleanup(self.talk.close)

    def test_blank_lines_do_not_end_the_wait_and_one_character_does(self):
        converse_both_rows(self.talk)
        self.talk.send(b"\n\n   \n\r\n")
        time.sleep(0.3)
        self.assertIsNone(self.talk.process.poll(), "blank lines ended the closing wait")
        self.talk.send(b"7")  # no line break, and the pipe stays open
        self.assertEqual(self.talk.process.wait(timeout=PATIENCE), 0)
        self.assertEqual(os.read(self.talk.process.stdout.fileno(), 100), b"")

    def test_end_of_input_ends_the_wait(self):
        converse_both_rows(self.talk)
        self.talk.process.stdin.close()
        self.assertEqual(self.talk.process.wait(timeout=PATIENCE), 0)

    def test_base_8_digits_come_while_the_numeral_is_typed(self):
        talk = self.talk
        talk.expect(b"input tedad adad mabnaye 2 ")
        talk.send(b"1 1 ")
        talk.expect(b"\n input number \n mabnaye  8 =1\n input tedad adad mabnaye 8 ")
        talk.send(b"1000\n")
        talk.expect(b"\n input number ")
        typed = b"1234567" * 10  # no blank yet: the numeral goes on
        talk.send(typed)
        # All but the last few bits are final already: 70 characters give 210 bits.
        settled = format(int(typed, 8), "b").encode()[:180]
        talk.expect(b"\n manaye 2   =" + settled)
        self.assertIsNone(talk.process.poll())

    def test_entry_split_across_writes_is_one_entry(self):
        talk = self.talk
        talk.expect(b"input tedad adad mabnaye 2 ")
        talk.send(b"1")
        time.sleep(0.1)
        talk.send(b"2\n")
        talk.expect(b"\n input number ")
        talk.send(b"1111")
        time.sleep(0.1)
        talk.send(b"11110000 ")
        talk.expect(b"\n mabnaye  8 =7760\n input tedad adad mabnaye 8 ")

    def test_binary_digits_go_out_while_the_octal_numeral_is_typed(self):
        octal = b"7123456701234567012345670123456701234567"
        binary = bin(int(octal, 8))[2:].encode()
        talk = self.talk
        talk.expect(b"input tedad adad mabnaye 2 ")
        talk.send(b"3 101\n")
        talk.expect(b"\n input number \n mabnaye  8 =5\n input tedad adad mabnaye 8 ")
        talk.send(b"%d\n" % len(octal))
        talk.expect(b"\n input number ")
        # Of the first 30 digits' 90 bits, only the last dozen or so can still change.
        talk.send(octal[:30])
        talk.expect(b"\n manaye 2   =" + binary[:60])
        talk.send(octal[30:] + b"\n")
        talk.expect(binary[60:])
        talk.process.stdin.close()
        self.assertEqual(talk.process.wait(timeout=PATIENCE), 0)


class PollCannotTell(unittest.TestCase):
    """Where poll cannot tell whether a read would wait, answering POLLNVAL (as some systems' poll
    does for what it cannot watch) or POLLERR, the read may wait: every prompt comes before the
    entry it asks for. The edge shim, preloaded into binoct, answers so for every descriptor
    (poll:*:POLLNVAL)."""

    @classmethod
    def setUpClass(cls):
        if NO_SHIM_REASON or not SHIM:
            raise unittest.SkipTest(NO_SHIM_REASON or NOT_GIVEN_REASON)

    def test_each_prompt_comes_before_its_entry(self):
        # Data beside an error, or a hang-up where the descriptor cannot be watched, tells
        # nothing either.
        for answer in ("POLLNVAL", "POLLERR", "POLLIN|POLLERR", "POLLHUP|POLLNVAL"):
            with self.subTest(answer=answer), tempfile.NamedTemporaryFile() as log:
                talk = Conversation(preload_environment(SHIM, log.name, f"poll:*:{answer}"))
                self.addCleanup(talk.close)
                converse_both_rows(talk)
                talk.send(b"0")
                self.assertEqual(talk.process.wait(timeout=PATIENCE), 0)
                # The shim answered the polls of the input: one not in effect would pass unseen.
                self.assertIn("poll 0 1 0", pathlib.Path(log.name).read_text().splitlines())


if __name__ == "__main__":
    COMMAND = program_command(sys.argv)
    SHIM = shim_argument(sys.argv, required=False)
    unittest.main(verbosity=2)
