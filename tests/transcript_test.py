"""Runs the built program as a user's shell would: input piped in, output compared byte for byte.

Usage: transcript_test.py PATH_TO_BINOCT
With BINOCT_WRAPPER set (for example to a valgrind command line), the program runs under it. With
BINOCT_WINDOWS set, the program is binoct.exe, run under Wine (BINOCT_WRAPPER names it).
"""
import os
import pathlib
import random
import shlex
import signal
import subprocess
import sys
import tempfile
import unittest

from process_helpers import (FIRST_PROMPT, NUMBER_PROMPT, OUTSIDE_PRELOAD, WINDOWS, as_written,
                             complete_output, program_command)

COMMAND: list = []
TRANSCRIPTS = pathlib.Path(__file__).parent / "transcripts"
TIMEOUT = 120  # only a hang ever gets near this
# Tools that the program runs under (a sanitizer, valgrind, an emulator) need more address space
# than the limits below, or handle signals their own way.
UNDER_A_TOOL = bool(os.environ.get("BINOCT_NO_ADDRESS_LIMIT"))
UNDER_A_TOOL_REASON = ("run under a tool (a sanitizer, valgrind, an emulator) that needs more "
                       "address space, or handles signals its own way")
# A library preloaded from outside, such as reprotest's libfaketime, opens descriptors and takes
# memory of its own in binoct's process.
OUTSIDE_PRELOAD_REASON = (f"LD_PRELOAD={OUTSIDE_PRELOAD} puts a library of its own into the "
                          "process, which may open a file on the closed descriptor and needs "
                          "memory of its own at start, under the limits")
# binoct.exe under Wine (WINDOWS): Windows names the errors.
NO_MEMORY_LIMIT_REASON = ("no memory limit reaches binoct.exe under Wine: Windows has no ulimit, "
                          "and Wine reserves far more address space than any limit it would run in")


# The errors the tests cause, as strerror(3) names them, and as Windows does in Wine's words.
ERROR_NAMES = {
    "full disk": (b"No space left on device", b"Disk full"),
    "closed descriptor": (b"Bad file descriptor", b"Invalid handle"),
    "directory": (b"Is a directory", b"Invalid function"),
    "closed pipe": (b"Broken pipe", b"Pipe not connected"),
}


def error_message(operation: bytes, error: str) -> bytes:
    return as_written(b"binoct: %s error: %s\n" % (operation, ERROR_NAMES[error][WINDOWS]))


def run(stdin, **options) -> subprocess.CompletedProcess:
    return subprocess.run(COMMAND, stdin=stdin, capture_output=True, timeout=TIMEOUT, **options)


class Transcripts(unittest.TestCase):
    def test_each_transcript(self):
        inputs = sorted(TRANSCRIPTS.glob("*.in"))
        self.assertTrue(inputs)
        for path in inputs:
            with self.subTest(transcript=path.stem), path.open("rb") as stdin:
                result = run(stdin)
                self.assertEqual(result.stdout, as_written(path.with_suffix(".out").read_bytes()))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")


class LongNumerals(unittest.TestCase):
    """Long numerals through the whole process, against Python's own integers."""

    def test_random_long_numerals_match_python(self):
        rng = random.Random(20261222)
        for binary_length, octal_length in [(63, 21), (64, 22), (65, 23), (99_999, 100_000),
                                            (1_000_000, 333_334)]:
            binary = "1" + "".join(rng.choice("01") for _ in range(binary_length - 1))
            octal = "7" + "".join(rng.choice("01234567") for _ in range(octal_length - 1))
            entries = f"{binary_length}\n{binary}\n{octal_length}\n{octal}\n0\n".encode()
            with self.subTest(binary_length=binary_length, octal_length=octal_length):
                result = run(None, input=entries)
                expected = complete_output(format(int(binary, 2), "o").encode(),
                                           format(int(octal, 8), "b").encode())
                self.assertEqual(result.stdout, expected)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")


def value_of(text: bytes, base: int) -> int:
    """A numeral's value by the plain definition: each byte, taken as signed, minus '0', times its
    place value. The digits of the base go to Python's own int() at once."""
    digits = set(b"01234567"[:base])
    plain = bytes(b if b in digits else ord("0") for b in text)
    value = int(plain, base) if plain else 0
    shift = base.bit_length() - 1
    for place, byte in enumerate(reversed(text)):
        if byte not in digits:
            value += ((byte - 256 if byte >= 128 else byte) - ord("0")) << (shift * place)
    return value


def written(value: int, base: int) -> bytes:
    return (b"-" if value < 0 else b"") + format(abs(value), "o" if base == 8 else "b").encode()


class LongNumeralsOfAnyBytes(unittest.TestCase):
    """Characters that are not digits in numerals of millions of characters: a base-2 numeral is
    kept in chunks of two million characters, so these cross chunk boundaries."""

    CHUNK = 1 << 21  # characters of a base-2 numeral in one chunk

    def check(self, binary: bytes, octal: bytes):
        entries = b"%d\n%s\n%d\n%s\n0\n" % (len(binary), binary, len(octal), octal)
        result = run(None, input=entries)
        expected = complete_output(written(value_of(binary, 2), 8), written(value_of(octal, 8), 2))
        self.assertEqual(result.stdout, expected)
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_carry_and_borrow_through_chunks(self):
        length = 2 * self.CHUNK + 1000
        self.check(b"1" * length + b"2", b"7" * length + b"8")
        self.check(b"1" + b"0" * length + b"/", b"1" + b"0" * length + b"/")
        self.check(b"1" + b"0" * length + b"\x80", b"\x80" + b"7" * length)

    def test_scattered_bytes_around_chunk_boundaries(self):
        rng = random.Random(7)
        length = 2 * self.CHUNK + 4099
        binary = bytearray(rng.choice(b"01") for _ in range(length))
        octal = bytearray(rng.choice(b"01234567") for _ in range(length))
        spots = [0, 1, 63, 64, self.CHUNK - 1, self.CHUNK, self.CHUNK + 1, 2 * self.CHUNK - 64,
                 length - 1] + [rng.randrange(length) for _ in range(40)]
        for spot in spots:
            binary[spot] = rng.choice(b"/9z\x80\xff\x01(")
            octal[spot] = rng.choice(b"/9z\x80\xff\x01(")
        self.check(bytes(binary), bytes(octal))


class Encodings(unittest.TestCase):
    """Entries as Windows's tools save text: UTF-8 with a byte-order mark (Notepad), UTF-16 with
    one in either byte order (Notepad's "Unicode", PowerShell 5.1's `>`), from a pipe and from a
    file. The characters are Python's own decoding of the bytes; in UTF-16 each one below 256
    counts as that byte, and every other one as '?'. A Ctrl-Z ends the text on Windows, and is a
    character on POSIX systems."""

    # Count, numeral, count, numeral, as typed.
    ROWS = [("4", "1010", "1", "6"),
            ("2", "1\u00e9", "1", "\u00ff"),
            ("2", "1\u20ac", "2", "\u0100\u0131"),
            ("2", "1\U0001F600", "2", "\U0001F6007"),
            ("3", "1\ufeff1", "1", "6"),
            ("4", "1010", "2", "6\x1a1"),
            ("4", "1010", "3", "7\x1a\U0001F6007")]

    @staticmethod
    def encoded(text: str, encoding: str) -> bytes:
        return text.encode("utf-8-sig") if encoding == "utf-8" else ("\ufeff" + text).encode(encoding)

    @staticmethod
    def characters(raw: bytes, encoding: str) -> bytes:
        """The bytes that the characters of `raw` count as, by Python's codecs."""
        if encoding == "utf-8":
            characters = raw.decode("utf-8-sig").encode("utf-8")
        else:
            text = raw.decode(encoding)[1:]  # the byte-order mark
            characters = bytes(ord(c) if ord(c) < 256 else ord("?") for c in text)
        return characters.split(b"\x1a")[0] if WINDOWS else characters

    def expected(self, characters: bytes) -> bytes:
        entries = characters.split()
        binary, octal = (value_of(numeral[:int(count)], base)
                         for count, numeral, base in [(entries[0], entries[1], 2),
                                                      (entries[2], entries[3], 8)])
        return complete_output(written(binary, 8), written(octal, 2))

    def test_each_row_in_each_encoding_from_a_pipe_and_a_file(self):
        for row in self.ROWS:
            text = "\r\n".join(row) + "\r\n0\r\n"
            for encoding in ["utf-8", "utf-16-le", "utf-16-be"]:
                raw = self.encoded(text, encoding)
                expected = self.expected(self.characters(raw, encoding))
                with tempfile.TemporaryFile() as file:
                    file.write(raw)
                    file.seek(0)
                    for name, stdin, given in [("pipe", None, raw), ("file", file, None)]:
                        with self.subTest(row=row, encoding=encoding, stdin=name):
                            result = run(stdin, input=given)
                            self.assertEqual((result.returncode, result.stdout, result.stderr),
                                             (0, expected, b""))


class OutputToAFile(unittest.TestCase):
    """Written to a file, digits go out in blocks cut at the file's page boundaries, wherever the
    file's position starts: no digit may be lost, doubled or moved at a cut."""

    @classmethod
    def setUpClass(cls):
        rng = random.Random(4096)
        binary = "1" + "".join(rng.choice("01") for _ in range(100_000))
        octal = "7" + "".join(rng.choice("01234567") for _ in range(500_000))
        cls.entries = f"{len(binary)}\n{binary}\n{len(octal)}\n{octal}\n0\n".encode()
        cls.expected = complete_output(format(int(binary, 2), "o").encode(),
                                       format(int(octal, 8), "b").encode())

    def check_file(self, before: bytes, mode: str):
        with tempfile.TemporaryFile() as file:
            file.write(before)
            file.flush()
            with open(f"/dev/fd/{file.fileno()}", mode) as output:
                if mode == "r+b":
                    output.seek(len(before))
                result = subprocess.run(COMMAND, input=self.entries, stdout=output,
                                        stderr=subprocess.PIPE, timeout=TIMEOUT)
            file.seek(0)
            written_out = file.read()
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(written_out, before + self.expected)

    def test_blocks_cut_at_pages_wherever_the_file_starts(self):
        for before in [b"", b"x" * 4095, b"x" * 70_001]:
            for mode in ["r+b", "ab"]:
                with self.subTest(before=len(before), mode=mode):
                    self.check_file(before, mode)


class ProcessEdge(unittest.TestCase):
    """Failures of the standard streams are reported, never passed off as success."""

    def test_full_disk_is_a_write_error(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(COMMAND, input=b"4 1010 1 6 0\n", stdout=full,
                                    stderr=subprocess.PIPE, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, error_message(b"write", "full disk"))

    @unittest.skipIf(OUTSIDE_PRELOAD, OUTSIDE_PRELOAD_REASON)
    def test_closed_output_is_a_write_error(self):
        result = subprocess.run(f"exec {shlex.join(COMMAND)} >&-", shell=True, input=b"4 1010 1 6 0\n",
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, error_message(b"write", "closed descriptor"))

    def test_directory_as_input_is_a_read_error(self):
        with tempfile.TemporaryDirectory() as folder:
            descriptor = os.open(folder, os.O_RDONLY)
            try:
                result = run(descriptor)
            finally:
                os.close(descriptor)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, FIRST_PROMPT)
        self.assertEqual(result.stderr, error_message(b"read", "directory"))

    @unittest.skipIf(UNDER_A_TOOL, UNDER_A_TOOL_REASON)
    @unittest.skipIf(WINDOWS, NO_MEMORY_LIMIT_REASON)
    def test_out_of_memory_is_an_error(self):
        limit = 32 << 20  # a base-2 numeral of 300 million characters needs 36 MiB
        result = subprocess.run(
            f"ulimit -v {limit // 1024}; exec {shlex.join(COMMAND)}", shell=True,
            input=b"2000000000\n" + b"1" * 300_000_000 + b"\n1 1 0\n", capture_output=True,
            timeout=TIMEOUT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"binoct: out of memory\n")
        self.assertEqual(result.stdout,
                         FIRST_PROMPT + NUMBER_PROMPT + as_written(b"\n mabnaye  8 ="))

    @unittest.skipIf(UNDER_A_TOOL, UNDER_A_TOOL_REASON)
    @unittest.skipIf(OUTSIDE_PRELOAD, OUTSIDE_PRELOAD_REASON)
    @unittest.skipIf(WINDOWS, NO_MEMORY_LIMIT_REASON)
    def test_every_address_space_limit_near_start_up(self):
        """Wherever the dynamic loader can start the program, it completes or says it is out of
        memory, with a prefix of the whole output: never an abort."""
        entries = b"3 101 2 17 7"
        whole = complete_output(b"5", b"1111")

        def run_within(kib: int):
            result = subprocess.run(f"ulimit -v {kib}; exec {shlex.join(COMMAND)}", shell=True,
                                    input=entries, capture_output=True, timeout=TIMEOUT)
            return result.returncode, result.stdout, result.stderr

        # In steps of 64 KiB up to the first limit it completes within, then every page of the
        # last 2 MiB below it, where the loader, the C++ library and the program each start.
        kib = 1024
        while run_within(kib)[0] != 0:
            kib += 64
            self.assertLess(kib, 256 * 1024, "never completed")
        started = False
        for limit in range(kib - 2048, kib + 4, 4):
            status, stdout, stderr = run_within(limit)
            message = f"limit {limit} KiB: status {status}, {stderr!r}"
            if status in (0, 1):
                started = True
            if status == 0:
                self.assertEqual((stdout, stderr), (whole, b""), message)
            elif status == 1:
                self.assertEqual(stderr, b"binoct: out of memory\n", message)
                self.assertTrue(whole.startswith(stdout), message)
            elif status == 127:  # the loader could not map a library
                self.assertEqual(stdout, b"", message)
            else:
                # Some loaders (i686's) die by a signal when their own memory cannot be had; that
                # is no start, and it never comes once the program has started at a lower limit.
                self.assertFalse(started, message)
                self.assertLess(status, 0, message)
                self.assertEqual((stdout, stderr), (b"", b""), message)

    @unittest.skipIf(UNDER_A_TOOL, UNDER_A_TOOL_REASON)
    @unittest.skipIf(OUTSIDE_PRELOAD, OUTSIDE_PRELOAD_REASON)
    @unittest.skipIf(WINDOWS, NO_MEMORY_LIMIT_REASON)
    def test_a_failed_write_is_named_under_every_address_space_limit(self):
        """Output to a full disk, under every address-space limit near the one the program needs
        to start: once it has its buffers, the first write fails, and that write's error is named,
        never memory, for nothing is allocated after a write has failed. The entries, from a file,
        are read up to a base-2 numeral, whose keeping would need memory of its own after that
        write; the run names what a run with no entries names, which has nothing more to
        allocate after its buffers, under each limit."""
        entries = b"2000000000 " + b"1" * 1000 + b" 1 6 0"

        def run_within(kib: int, given: bytes):
            with tempfile.TemporaryFile() as stdin, open("/dev/full", "wb") as full:
                stdin.write(given)
                stdin.seek(0)
                result = subprocess.run(f"ulimit -v {kib}; exec {shlex.join(COMMAND)}",
                                        shell=True, stdin=stdin, stdout=full,
                                        stderr=subprocess.PIPE, timeout=TIMEOUT)
            return result.returncode, result.stderr

        written = (1, error_message(b"write", "full disk"))
        # In steps of 64 KiB up to the first limit under which the run with no entries gets as
        # far as its write, then every page from 128 KiB below it to 512 KiB above it: past where
        # the buffers fit, and the base-2 numeral's first chunk (256 KiB) with them.
        kib = 1024
        while run_within(kib, b"") != written:
            kib += 64
            self.assertLess(kib, 256 * 1024, "never got as far as the write")
        outcomes = set()
        for limit in range(kib - 128, kib + 512, 4):
            outcome = run_within(limit, entries)
            self.assertEqual(outcome, run_within(limit, b""), f"limit {limit} KiB")
            outcomes.add(outcome)
        self.assertIn(written, outcomes)
        self.assertIn((1, b"binoct: out of memory\n"), outcomes)

    @unittest.skipIf(UNDER_A_TOOL, UNDER_A_TOOL_REASON)
    def test_failed_write_ends_the_run_while_a_numeral_is_still_arriving(self):
        """With SIGPIPE ignored, a closed pipe is a write error, and binoct stops reading at once,
        not when the numeral ends, which for this input is never: its own end of the input pipe
        closes while more of the numeral is still being sent."""
        # Python ignores SIGPIPE, and its child inherits that where signals are not restored.
        process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, restore_signals=False)
        shown = FIRST_PROMPT + NUMBER_PROMPT
        process.stdin.write(b"0 ")
        process.stdin.flush()
        self.assertEqual(process.stdout.read(len(shown)), shown)
        process.stdout.close()  # binoct now waits for the numeral, and can write no more
        stopped_reading = False
        try:
            for _ in range(10_000):  # 40 MB: the numeral goes on far longer than binoct reads it
                process.stdin.write(b"1" * 4096)
                process.stdin.flush()
        except BrokenPipeError:
            stopped_reading = True
        try:
            process.stdin.close()
        except BrokenPipeError:
            pass
        self.assertEqual(process.wait(timeout=TIMEOUT), 1)
        self.assertTrue(stopped_reading, "binoct read on after its output had failed")
        self.assertEqual(process.stderr.read(), error_message(b"write", "closed pipe"))
        process.stderr.close()

    @unittest.skipIf(UNDER_A_TOOL, UNDER_A_TOOL_REASON)
    @unittest.skipIf(WINDOWS, "Windows has no SIGPIPE or SIGXFSZ: a closed pipe is always a write "
                     "error there, as test_failed_write_ends_the_run_while_a_numeral_is_still_"
                     "arriving shows")
    def test_signals_at_their_defaults_end_it_as_any_filter(self):
        """A closed pipe with SIGPIPE at its default, and a file size limit with SIGXFSZ at its
        default, end binoct by the signal, silently; ignored, each is a write error."""
        entries = b"10000 " + b"1" * 10_000 + b" 1 6 0"
        reading, writing = os.pipe()
        os.close(reading)
        for ignored, expected in [(False, (-signal.SIGPIPE, b"")),
                                  (True, (1, b"binoct: write error: Broken pipe\n"))]:
            result = subprocess.run(COMMAND, input=entries, stdout=writing, capture_output=False,
                                    stderr=subprocess.PIPE, restore_signals=not ignored,
                                    timeout=TIMEOUT)
            self.assertEqual((result.returncode, result.stderr), expected)
        os.close(writing)
        with tempfile.TemporaryFile() as file:
            for trap, expected in [("", (-signal.SIGXFSZ, b"")),
                                   ("trap '' XFSZ; ",
                                    (1, b"binoct: write error: File too large\n"))]:
                result = subprocess.run(f"{trap}ulimit -f 1; exec {shlex.join(COMMAND)}", shell=True,
                                        input=entries, stdout=file, stderr=subprocess.PIPE,
                                        timeout=TIMEOUT)
                self.assertEqual((result.returncode, result.stderr), expected)


    def test_no_input_at_all_is_a_clean_end(self):
        result = run(subprocess.DEVNULL)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, FIRST_PROMPT, b""))

    def test_arguments_are_ignored(self):
        result = subprocess.run(COMMAND + ["--help", "x"], input=b"4 1010 1 6 0", capture_output=True,
                                timeout=TIMEOUT)
        self.assertEqual(result.stdout, complete_output(b"12", b"110"))
        self.assertEqual(result.returncode, 0)


@unittest.skipUnless(WINDOWS, "binoct.exe's own reading and writing, under Wine: BINOCT_WINDOWS")
class WindowsHandles(unittest.TestCase):
    """What binoct.exe's edge does on its own: Ctrl-Z, and the CR LF of long lines."""

    def test_ctrl_z_ends_a_file_or_a_pipe(self):
        """A Ctrl-Z ends the text of a file or a pipe, as a C program's text-mode input stops at
        it on Windows: nothing after it is an entry."""
        for entries, output in [(b"\x1a3 101 2 17 7", FIRST_PROMPT),
                                (b"3 101 2 17\x1a7", complete_output(b"5", b"1111"))]:
            with tempfile.TemporaryFile() as file:
                file.write(entries)
                file.seek(0)
                for name, stdin, given in [("file", file, None), ("pipe", None, entries)]:
                    with self.subTest(entries=entries, stdin=name):
                        result = run(stdin, input=given)
                        self.assertEqual((result.returncode, result.stdout, result.stderr),
                                         (0, output, b""))

    def test_long_result_lines_and_the_line_breaks_after_them(self):
        """Results whose lines (label and digits) are 505 to 520 bytes long, each followed by a
        prompt's CR LF, which the dialogue's texts carry: every byte comes out once, in order."""
        label = len(b" mabnaye  8 =")
        for length in range(505 - label, 521 - label):
            binary = "1" * (3 * length)  # `length` octal digits, all 7
            octal = "1" + "0" * ((length - 1) // 3)  # a 1 and zeros: 3k + 1 binary digits
            entries = f"{len(binary)} {binary} {len(octal)} {octal} 0".encode()
            with self.subTest(length=length):
                result = run(None, input=entries)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, complete_output(b"7" * length,
                                                     format(int(octal, 8), "b").encode()), b""))


def load_tests(loader, tests, pattern):
    """Every class, the numerals of millions of characters last: a failure elsewhere shows
    sooner, as a run that stops at its first failure (-f) wants."""
    slow = (LongNumerals, LongNumeralsOfAnyBytes)
    classes = [value for value in globals().values()
               if isinstance(value, type) and issubclass(value, unittest.TestCase)]
    ordered = sorted(classes, key=lambda case: (case in slow, case.__name__))
    return unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in ordered)


if __name__ == "__main__":
    COMMAND = program_command(sys.argv)
    unittest.main(verbosity=2)
