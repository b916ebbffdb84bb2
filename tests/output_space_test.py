"""What binoct's output costs the system it goes to, through the real program: a pipe grown to a
mebibyte of room before the first block, with the same bytes as without it.

Usage: output_space_test.py PATH_TO_BINOCT
"""
import fcntl
import os
import random
import subprocess
import sys
import threading
import unittest

from process_helpers import (PATIENCE, WINDOWS, complete_output, program_command)

COMMAND: list = []
MIB = 1 << 20
LINUX = sys.platform.startswith("linux")
NO_LINUX_REASON = "the pipe's room is Linux's (F_SETPIPE_SZ)"


def octal_entries(digits: int, seed: int = 27):
    """Entries with a base-8 numeral of `digits` digits, whose result is three times as many
    bits, and the whole output, by Python's own integers."""
    rng = random.Random(seed)
    octal = b"7" + rng.randbytes(digits - 1).translate(bytes(b"01234567"[byte % 8]
                                                             for byte in range(256)))
    entries = b"1 1 %d\n%s\n0\n" % (len(octal), octal)
    return entries, complete_output(b"1", format(int(octal, 8), "b").encode())


@unittest.skipUnless(LINUX and not WINDOWS, NO_LINUX_REASON)
class PipeRoom(unittest.TestCase):
    """Where standard output is a pipe, its room grows to a mebibyte before the first block."""

    def run_into_pipe(self, entries: bytes, room_before: int = 0):
        reading, writing = os.pipe()
        if room_before:
            fcntl.fcntl(writing, fcntl.F_SETPIPE_SZ, room_before)
        chunks = []
        reader = threading.Thread(target=lambda: chunks.extend(iter(
            lambda: os.read(reading, 1 << 16), b"")))
        reader.start()
        result = subprocess.run(COMMAND, input=entries, stdout=writing, stderr=subprocess.PIPE,
                                timeout=PATIENCE)
        os.close(writing)
        reader.join()
        room = fcntl.fcntl(reading, fcntl.F_GETPIPE_SZ)
        os.close(reading)
        return result, b"".join(chunks), room

    @staticmethod
    def most_room_allowed(wanted: int) -> int:
        """The most room, a power of two from `wanted` down, that a pipe of this test's may be
        given."""
        reading, writing = os.pipe()
        try:
            while True:
                try:
                    return fcntl.fcntl(writing, fcntl.F_SETPIPE_SZ, wanted)
                except PermissionError:
                    wanted //= 2
        finally:
            os.close(reading)
            os.close(writing)

    def test_the_pipe_grows_and_the_bytes_are_the_same(self):
        entries, whole = octal_entries(2_000_000)
        result, output, room = self.run_into_pipe(entries)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(output, whole)
        self.assertEqual(room, self.most_room_allowed(MIB))

    def test_a_pipe_with_more_room_keeps_it(self):
        if self.most_room_allowed(2 * MIB) < 2 * MIB:
            self.skipTest("no pipe here may have more than a mebibyte of room "
                          "(/proc/sys/fs/pipe-max-size, and no CAP_SYS_RESOURCE)")
        entries, whole = octal_entries(200_000)
        result, output, room = self.run_into_pipe(entries, room_before=2 * MIB)
        self.assertEqual((result.returncode, output), (0, whole))
        self.assertEqual(room, 2 * MIB)


if __name__ == "__main__":
    COMMAND = program_command(sys.argv)
    unittest.main(verbosity=2)
