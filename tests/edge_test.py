"""The process's edge through the real program: non-blocking descriptors, file positions near the
end of what a file can hold, appended output, a terminal's line limit, and every system call of
the edge interrupted, failing or taking less.

The injections come from tests/edge_shim.cpp, preloaded into the program (LD_PRELOAD), which
also logs each read, write, poll, fstat, fcntl, lseek and terminal query on the standard
descriptors; where another preload is already set (a Debian reproducibility build preloads
libfaketime), or the program runs under a wrapper (an emulator), those tests are skipped.

Usage: edge_test.py PATH_TO_BINOCT PATH_TO_EDGE_SHIM
"""
import fcntl
import os
import pathlib
import select
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from process_helpers import (FIRST_PROMPT, NO_SHIM_REASON, PATIENCE, complete_output,
                             preload_environment, program_command, quiet_terminal, shim_argument)

COMMAND: list = []
SHIM = ""
LATE = 0.3  # seconds that a late peer waits before it reads or writes

END_OF_FILE = b"\x04"  # a terminal's ^D, which hands over what was typed of a line
LINE_LIMIT_MESSAGE = (b"binoct: a line reached the terminal's limit of 4095 characters, so "
                      b"characters may have been dropped; longer numerals can come from a file or "
                      b"a pipe\n")

SHIM_USABLE = not NO_SHIM_REASON


def shim_environment(log):
    """The environment that preloads the shim, logging to `log`, where it can be; or None."""
    if not SHIM_USABLE:
        return None
    return preload_environment(SHIM, log.name)


def wait_until_refused(log, call: str):
    """The late peer's wait: until the program's `call` (such as "read 0") found its descriptor
    not ready, where the shim logs the calls; otherwise a while."""
    if not SHIM_USABLE:
        time.sleep(LATE)
        return
    deadline = time.monotonic() + PATIENCE
    while f"{call} EAGAIN" not in pathlib.Path(log.name).read_text():
        if time.monotonic() > deadline:
            raise AssertionError(f"the program's {call} was never refused")
        time.sleep(0.01)


STANDARD_IN_AND_OUT = ("0", "1")


def logged_lines(log, descriptors) -> list:
    """Each logged call on one of `descriptors` (as "0", "1" and "2") as its fields: name,
    descriptor, result and, for a poll, its timeout."""
    lines = [line.split() for line in pathlib.Path(log.name).read_text().splitlines()]
    return [fields for fields in lines if fields[1] in descriptors]


def logged_calls(log, descriptors=STANDARD_IN_AND_OUT) -> list:
    """Each logged call on `descriptors` as its name, descriptor and result; a poll's timeout is
    left out. Standard input and output unless told."""
    return [fields[:3] for fields in logged_lines(log, descriptors)]


def logged_poll_timeouts(log, descriptors=STANDARD_IN_AND_OUT) -> list:
    """The timeout of each logged poll of `descriptors`, in milliseconds, in order; standard
    input and output unless told."""
    return [int(fields[3]) for fields in logged_lines(log, descriptors) if fields[0] == "poll"]


READ_EIO = b"binoct: read error: Input/output error\n"
WRITE_EIO = b"binoct: write error: Input/output error\n"
WRITE_NOTHING = b"binoct: write error: No space left on device\n"  # a write that takes nothing
READ_DIRECTORY = b"binoct: read error: Is a directory\n"

SHORT_ENTRIES = b"3 101 2 17 7"
SHORT_OUTPUT = complete_output(b"5", b"1111")


def long_entries(binary_length: int, octal_length: int):
    """Entries with numerals of these lengths, and the whole output, by Python's own integers."""
    binary = b"1" + b"01" * (binary_length // 2)
    octal = b"7" + b"1234567" * (octal_length // 7)
    entries = b"%d %s %d %s 0" % (len(binary), binary, len(octal), octal)
    return entries, complete_output(format(int(binary, 2), "o").encode(),
                                    format(int(octal, 8), "b").encode())


def set_non_blocking(descriptor: int):
    flags = fcntl.fcntl(descriptor, fcntl.F_GETFL)
    fcntl.fcntl(descriptor, fcntl.F_SETFL, flags | os.O_NONBLOCK)


def fill(descriptor: int) -> int:
    """Writes to the non-blocking `descriptor` until it takes not a byte more, even a while
    later (a terminal moves what it was given on to its other side's buffer, and takes more once
    it has): the bytes written, each an x."""
    taken = 0
    while True:
        before = taken
        for size in (4096, 1):
            try:
                while True:
                    taken += os.write(descriptor, b"x" * size)
            except BlockingIOError:
                pass
        if taken == before and taken > 0:
            return taken
        time.sleep(0.05)


def read_all(descriptor: int, process: subprocess.Popen) -> bytes:
    """Everything written to `descriptor` until the program has ended and nothing more comes."""
    output = b""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        ready, _, _ = select.select([descriptor], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(descriptor, 1 << 16)
            except OSError:  # a terminal's other side has closed
                break
            if not chunk:
                break
            output += chunk
        elif process.poll() is not None:
            break
    return output


class NonBlocking(unittest.TestCase):
    """A descriptor that is non-blocking (O_NONBLOCK on a file description that binoct shares
    with whoever set it) and not ready yet is waited for: the peer comes late, and nothing is lost
    or changed."""

    def run_with(self, non_blocking: str, channel: str):
        # Output of several times what binoct lets a pipe hold (1 MiB), so that the pipe fills.
        entries, whole = (long_entries(1000, 1_500_000) if non_blocking == "stdout"
                          else (SHORT_ENTRIES, SHORT_OUTPUT))
        if channel == "terminal":
            theirs, ours = quiet_terminal()
        else:
            reading, writing = os.pipe()
            ours, theirs = (reading, writing) if non_blocking == "stdin" else (writing, reading)
        set_non_blocking(ours)
        with tempfile.TemporaryFile() as other, tempfile.NamedTemporaryFile() as log:
            if non_blocking == "stdout":
                other.write(entries)
                other.seek(0)
            streams = ({"stdin": ours, "stdout": other} if non_blocking == "stdin"
                       else {"stdin": other, "stdout": ours})
            process = subprocess.Popen(COMMAND, stderr=subprocess.PIPE, env=shim_environment(log),
                                       **streams)
            os.close(ours)
            wait_until_refused(log, "read 0" if non_blocking == "stdin" else "write 1")
            if non_blocking == "stdin":
                os.write(theirs, entries + b"\n")
                process.wait(timeout=PATIENCE)
                other.seek(0)
                output = other.read()
            else:
                output = read_all(theirs, process)
            status = process.wait(timeout=PATIENCE)
            stderr = process.stderr.read()
            process.stderr.close()
            calls = logged_calls(log)
        os.close(theirs)
        return output, whole, status, stderr, calls

    def test_each_standard_descriptor_over_a_pipe_and_a_terminal(self):
        for non_blocking in ["stdin", "stdout"]:
            for channel in ["pipe", "terminal"]:
                with self.subTest(non_blocking=non_blocking, channel=channel):
                    output, whole, status, stderr, calls = self.run_with(non_blocking, channel)
                    self.assertEqual((status, stderr), (0, b""))
                    self.assertEqual(len(output), len(whole))
                    self.assertEqual(output, whole)
                    if SHIM_USABLE:
                        self.check_one_poll_a_wait(calls, "read" if non_blocking == "stdin"
                                                   else "write")

    def test_the_error_line_waits_for_a_full_standard_error(self):
        """Standard error a non-blocking pipe or terminal, full before binoct starts: the one
        error line waits until the late reader makes room, and then arrives whole after what
        filled it; the status and the output are those of the error (input from a directory,
        which cannot be read)."""
        for channel in ["pipe", "terminal"]:
            with self.subTest(channel=channel):
                received, filler, status, output, calls = self.run_with_full_error(channel)
                self.assertEqual((status, output), (1, FIRST_PROMPT))
                self.assertEqual(len(received), filler + len(READ_DIRECTORY))
                self.assertEqual(received, b"x" * filler + READ_DIRECTORY)
                if SHIM_USABLE:
                    self.check_one_poll_a_wait(calls, "write")

    def run_with_full_error(self, channel: str):
        if channel == "terminal":
            theirs, ours = quiet_terminal()
        else:
            theirs, ours = os.pipe()
        set_non_blocking(ours)
        filler = fill(ours)
        with tempfile.TemporaryDirectory() as folder, tempfile.NamedTemporaryFile() as log:
            directory = os.open(folder, os.O_RDONLY)
            process = subprocess.Popen(COMMAND, stdin=directory, stdout=subprocess.PIPE,
                                       stderr=ours, env=shim_environment(log))
            os.close(directory)
            os.close(ours)
            wait_until_refused(log, "write 2")
            received = read_all(theirs, process)
            status = process.wait(timeout=PATIENCE)
            output = process.stdout.read()
            process.stdout.close()
            calls = logged_calls(log, ("2",))
        os.close(theirs)
        return received, filler, status, output, calls

    def check_one_poll_a_wait(self, calls: list, call: str):
        """Each call the descriptor refused is followed by one poll, which waits until it is
        ready, and the call again: no spinning."""
        refused = [index for index, (name, _, result) in enumerate(calls)
                   if name == call and result == "EAGAIN"]
        self.assertTrue(refused, f"the late peer never made a {call} wait")
        for index in refused:
            self.assertEqual([name for name, _, _ in calls[index + 1:index + 3]], ["poll", call])
            self.assertNotEqual(calls[index + 2][2], "EAGAIN", "the poll did not wait")


def far_file_or_skip(test: unittest.TestCase, position: int):
    """A file in memory (tmpfs takes positions up to 2^63 - 1) positioned at `position`."""
    folder = "/dev/shm" if os.path.isdir("/dev/shm") else None
    file = tempfile.TemporaryFile(dir=folder)
    try:
        os.lseek(file.fileno(), position, os.SEEK_SET)
    except OSError as error:
        file.close()
        test.skipTest(f"no file system here takes the position {position}: {error}")
    return file


class FilePositions(unittest.TestCase):
    """Output to a regular file positioned near 2^63, the end of the positions a file can have:
    no sum of a position and a length may overflow, and what the file system refuses is a write
    error."""

    def test_near_the_last_position(self):
        end = (1 << 63) - 1
        for start, expected in [
                (end - len(SHORT_OUTPUT), (0, SHORT_OUTPUT, b"")),
                # The first write, the prompts, would pass the last position.
                (end - 43, (1, b"", b"binoct: write error: Invalid argument\n"))]:
            # The entries from a file, whose reads never wait: the output goes out in one write,
            # whatever the timing, where a pipe's late entries would let the prompt go first.
            with self.subTest(start=start), far_file_or_skip(self, start) as file, \
                    tempfile.TemporaryFile() as entries:
                entries.write(SHORT_ENTRIES)
                entries.seek(0)
                result = subprocess.run(COMMAND, stdin=entries, stdout=file,
                                        stderr=subprocess.PIPE, timeout=PATIENCE)
                written = os.pread(file.fileno(), end - start, start)
                self.assertEqual((result.returncode, written, result.stderr), expected)


class LineLimit(unittest.TestCase):
    """A terminal in canonical mode hands over at most 4095 characters of a line: one that long
    is said on standard error, once, and what arrived is converted. A pipe has no such limit."""

    def run_typed(self, lines: list, channel: str):
        if channel == "pipe":
            ours, theirs = os.pipe()
        else:
            theirs, ours = quiet_terminal()
        if channel == "raw terminal":  # characters as they come, not lines: no line limit
            attributes = termios.tcgetattr(ours)
            attributes[3] &= ~termios.ICANON
            termios.tcsetattr(ours, termios.TCSANOW, attributes)
        process = subprocess.Popen(COMMAND, stdin=ours, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        os.close(ours)
        for line in lines:
            # A line that ends in the end-of-file character (^D) is handed over as it is, with no
            # line feed: the next one continues the same line.
            os.write(theirs, line if line.endswith(END_OF_FILE) else line + b"\n")
            time.sleep(0.05)  # a terminal takes one line at a time, as typed
        output, stderr = process.communicate(timeout=PATIENCE)
        os.close(theirs)
        return output, stderr, process.returncode

    def test_lines_at_and_around_the_limit(self):
        for channel, pieces, received, messages in [
                ("terminal", [4094], 4094, 0),
                ("terminal", [4095], 4095, 1),
                ("terminal", [6000], 4095, 1),
                ("raw terminal", [6000], 6000, 0),
                ("pipe", [6000], 6000, 0),
                # A line handed over in pieces, each pushed by ^D, which the terminal counts
                # apart: binoct counts the whole line, and says it once, when it reaches the
                # limit or passes it, however much more comes.
                ("terminal", [2000, 2095, 100, 100], 4295, 1),
                ("terminal", [2000, 2200], 4200, 1)]:
            with self.subTest(channel=channel, pieces=pieces):
                numeral = [b"1" * length + END_OF_FILE for length in pieces[:-1]]
                lines = [b"%d" % sum(pieces), *numeral, b"1" * pieces[-1], b"1", b"6", b"0"]
                output, stderr, status = self.run_typed(lines, channel)
                got = format(int(b"1" * received, 2), "o").encode()
                self.assertEqual(output, complete_output(got, b"110"))
                self.assertEqual((stderr, status), (LINE_LIMIT_MESSAGE * messages, 0))

    def test_the_first_line_counts_from_its_start(self):
        for count, messages in [(4089, 0), (4090, 1)]:  # lines of 4094 and 4095 characters
            with self.subTest(count=count):
                line = b"%d %s" % (count, b"1" * count)
                output, stderr, status = self.run_typed([line, b"1", b"6", b"0"], "terminal")
                got = format(int(b"1" * count, 2), "o").encode()
                self.assertEqual(output, complete_output(got, b"110"))
                self.assertEqual((stderr, status), (LINE_LIMIT_MESSAGE * messages, 0))

    def test_each_line_at_the_limit_is_said(self):
        long_line = b"1" * 5000
        output, stderr, status = self.run_typed([b"9999", long_line, b"9999", long_line, b"0"],
                                                "terminal")
        self.assertEqual(stderr, LINE_LIMIT_MESSAGE * 2)
        self.assertEqual(status, 0)
        self.assertEqual(output, complete_output(format(int(b"1" * 4095, 2), "o").encode(),
                                                 format(int(b"1" * 4095, 8), "b").encode()))


class Injected:
    """One run of the program with the shim preloaded: its outcome and the log of its calls."""

    def __init__(self, rules: str, entries: bytes, stdin_file: bool):
        with tempfile.NamedTemporaryFile() as log, tempfile.TemporaryFile() as stdin:
            environment = dict(shim_environment(log), BINOCT_INJECT=rules)
            if stdin_file:
                stdin.write(entries)
                stdin.seek(0)
                result = subprocess.run(COMMAND, stdin=stdin, capture_output=True, env=environment,
                                        timeout=PATIENCE)
            else:
                result = subprocess.run(COMMAND, input=entries, capture_output=True,
                                        env=environment, timeout=PATIENCE)
            self.calls = logged_calls(log)
            self.error_calls = logged_calls(log, ("2",))  # those on standard error
            self.poll_timeouts = logged_poll_timeouts(log)
            self.error_poll_timeouts = logged_poll_timeouts(log, ("2",))
        self.outcome = (result.stdout, result.stderr, result.returncode)

    def count(self, call: str) -> int:
        return sum(name == call for name, _, _ in self.calls)

    def written_before(self, call: str, number: int) -> int:
        """Bytes written to standard output before call `number` (from 1) of `call`."""
        seen = written = 0
        for name, descriptor, result in self.calls:
            if name == call:
                seen += 1
                if seen == number:
                    return written
            if name == "write" and descriptor == "1" and result.isdigit():
                written += int(result)
        raise AssertionError(f"no {call} number {number} in {self.calls}")

    def shown_before_reads(self) -> list:
        """Bytes written to standard output before each read of standard input that took
        some."""
        shown, written = [], 0
        for name, descriptor, result in self.calls:
            if name == "read" and descriptor == "0" and result.isdigit() and result != "0":
                shown.append(written)
            if name == "write" and descriptor == "1" and result.isdigit():
                written += int(result)
        return shown

    def calls_after(self, call: str, number: int) -> list:
        seen = 0
        for index, (name, _, _) in enumerate(self.calls):
            seen += name == call
            if seen == number:
                return self.calls[index + 1:]
        return []


@unittest.skipIf(NO_SHIM_REASON, NO_SHIM_REASON)
class Injections(unittest.TestCase):
    """Every read, write, poll and fstat of a dialogue interrupted, refused, failing or taking
    less, one at a time, each with its exact outcome: the output, the line on standard error, the
    status.

    In the short dialogue every read takes one byte and every poll finds nothing ready, so that
    all written is shown before each read: what a failing read leaves is what was written before
    it. In the long one reads take what a file gives, filling the reader's buffer, and results
    leave in blocks of a mebibyte, so that writes fail while a result is still being written."""

    SHORT = ("read:*:1,poll:*:0", SHORT_ENTRIES, False)

    @classmethod
    def setUpClass(cls):
        cls.long = long_entries(200_000, 1_000_000)

    def base(self, rules: str, entries: bytes, stdin_file: bool, whole: bytes) -> Injected:
        run = Injected(rules, entries, stdin_file)
        self.assertEqual(run.outcome, (whole, b"", 0))
        # A shim that is not in effect would pass every row unseen.
        self.assertGreater(run.count("read") * run.count("write"), 0, "the shim saw no calls")
        return run

    def check_table(self, rules: str, entries: bytes, stdin_file: bool, whole: bytes,
                    rows: list):
        """Each row's injection at every call of its kind that the run without it makes. A row
        without a message leaves the output whole, and over a pipe each read comes after as much
        output as without it (an error that a call left in errno, though the call was tried again,
        says nothing of the next read); one with a message leaves what was written before the
        call, and that line on standard error."""
        base = self.base(rules, entries, stdin_file, whole)
        for call, outcome, message in rows:
            for number in range(1, base.count(call) + 1):
                with self.subTest(call=call, number=number, outcome=outcome):
                    run = Injected(f"{call}:{number}:{outcome},{rules}", entries, stdin_file)
                    if message is None:
                        self.assertEqual(run.outcome, (whole, b"", 0))
                        if not stdin_file:
                            self.assertEqual(run.shown_before_reads(), base.shown_before_reads())
                        continue
                    written = base.written_before(call, number)
                    self.assertEqual(run.outcome, (whole[:written], message, 1))
                    if call == "write":
                        # Nothing is read or written after a failed write.
                        self.assertEqual(run.calls_after(call, number), [])

    def test_each_call_of_a_short_dialogue(self):
        self.check_table(*self.SHORT, SHORT_OUTPUT, [
            ("read", "EINTR", None),
            ("read", "EAGAIN", None),
            ("read", "EIO", READ_EIO),
            # An error numbered below EINTR (4) is an error too.
            ("read", "EPERM", b"binoct: read error: Operation not permitted\n"),
            ("write", "EPERM", b"binoct: write error: Operation not permitted\n"),
            ("write", "EINTR", None),
            ("write", "EAGAIN", None),
            ("write", "1", None),  # each write takes one byte
            ("write", "0", WRITE_NOTHING),
            ("write", "EIO", WRITE_EIO),
            ("poll", "EINTR", None),
            # Where poll fails, the read may wait: all is shown before it, as it is anyway here.
            ("poll", "EINVAL", None),
            # Where fstat fails, the descriptor, a pipe, is no regular file, as it is anyway.
            ("fstat", "EIO", None)])

    def test_each_call_of_a_long_dialogue(self):
        entries, whole = self.long
        self.check_table("", entries, True, whole, [
            ("read", "EINTR", None),
            ("read", "EAGAIN", None),
            ("read", "1000", None),
            ("write", "EINTR", None),
            ("write", "EAGAIN", None),
            ("write", "4097", None),
            ("write", "0", WRITE_NOTHING),
            ("write", "EIO", WRITE_EIO),
            # Where fstat fails, the input file is taken as no regular file, and polled before
            # each read: the poll finds it ready, and nothing changes.
            ("fstat", "EPERM", None)])

    def test_failed_waits_and_both_failing(self):
        rules, entries, _ = self.SHORT
        for call, number, error, message in [
                # A read finds the non-blocking input not ready, and the wait for it fails.
                ("read", 4, "EINVAL", b"binoct: read error: Invalid argument\n"),
                # A write finds the non-blocking output full, and the wait for room fails.
                ("write", 2, "EIO", WRITE_EIO),
                # The wait fails with an error numbered below EINTR (4), as a seccomp filter can
                # make it fail: an error, not a wait to try again.
                ("read", 4, "EPERM", b"binoct: read error: Operation not permitted\n"),
                ("write", 2, "EPERM", b"binoct: write error: Operation not permitted\n"),
                # EAGAIN from the wait itself, which POSIX lets poll give where the system could
                # not allocate for it: an error of the wait, not a refusal of the call to try again.
                ("read", 4, "EAGAIN", b"binoct: read error: Resource temporarily unavailable\n"),
                ("write", 2, "EAGAIN",
                 b"binoct: write error: Resource temporarily unavailable\n")]:
            with self.subTest(call=call, number=number):
                refused = f"{call}:{number}:EAGAIN"
                waited = Injected(f"{refused},{rules}", entries, False)
                self.assertEqual(waited.outcome, (SHORT_OUTPUT, b"", 0))
                # The poll right after the refused call is the wait.
                after = waited.calls_after(call, number)
                self.assertEqual(after[0][0], "poll")
                wait = waited.count("poll") - sum(name == "poll" for name, _, _ in after) + 1
                interrupted = Injected(f"{refused},poll:{wait}:EINTR,{rules}", entries, False)
                self.assertEqual(interrupted.outcome, (SHORT_OUTPUT, b"", 0))
                run = Injected(f"{refused},poll:{wait}:{error},{rules}", entries, False)
                written = waited.written_before(call, number)
                self.assertEqual(run.outcome, (SHORT_OUTPUT[:written], message, 1))
        for rules, outcome in [
                # A read fails, and then the write of what was written before it: the read came
                # first, and is named.
                ("read:1:EIO,write:1:ENOSPC", (b"", READ_EIO, 1)),
                # A write that takes nothing after one interrupted or refused: errno still holds
                # that call's error, and the write is no less the end.
                ("write:1:EINTR,write:2:0", (b"", WRITE_NOTHING, 1)),
                ("write:1:EAGAIN,write:2:0", (b"", WRITE_NOTHING, 1))]:
            with self.subTest(rules=rules):
                self.assertEqual(Injected(rules, entries, True).outcome, outcome)

    def test_the_error_line_arrives_whole(self):
        """The line on standard error refused (EAGAIN, as a full non-blocking pipe refuses it),
        interrupted, or taken a byte a write: it still arrives whole, each refusal waited out in
        one poll of standard error with no time limit. Where standard error fails, the line is
        lost; either way the status and the output are those of the failed read."""
        rules, entries, _ = self.SHORT
        written = self.base(*self.SHORT, SHORT_OUTPUT).written_before("read", 4)
        for error_rules, message in [
                ("write@2:1:EAGAIN", READ_EIO),
                ("write@2:1:EAGAIN,write@2:2:EAGAIN", READ_EIO),
                ("write@2:1:EINTR", READ_EIO),
                ("write@2:*:1", READ_EIO),
                ("write@2:2:EAGAIN,write@2:*:7", READ_EIO),  # refused with the line half out
                ("write@2:1:EAGAIN,poll@2:1:EINTR", READ_EIO),  # the wait interrupted, and again
                ("write@2:1:EIO", b""),
                ("write@2:1:0", b""),
                ("write@2:1:EAGAIN,poll@2:1:EIO", b"")]:
            with self.subTest(rules=error_rules):
                run = Injected(f"read:4:EIO,{error_rules},{rules}", entries, False)
                self.assertEqual(run.outcome, (SHORT_OUTPUT[:written], message, 1))
                writes = [result for name, _, result in run.error_calls if name == "write"]
                self.assertEqual(sum(int(result) for result in writes if result.isdigit()),
                                 len(message))
                waits = [index for index, (name, _, result) in enumerate(run.error_calls)
                         if name == "write" and result == "EAGAIN"]
                self.assertTrue(waits or "EAGAIN" not in error_rules, run.error_calls)
                for index in waits:
                    self.assertEqual([name for name, _, _ in run.error_calls[index + 1:index + 2]],
                                     ["poll"], run.error_calls)
                self.assertEqual(run.error_poll_timeouts, [-1] * len(run.error_poll_timeouts))
                self.assertEqual(len(run.error_poll_timeouts),
                                 len(waits) + error_rules.count("poll@2:1:EINTR"))

    def test_one_poll_a_wait_and_none_for_a_file(self):
        """A read that finds the input not ready waits in one poll, with no time limit, and reads
        again once; the polls that only ask whether a read may wait do not wait at all. Input
        from a file is never polled."""
        run = Injected("read:2:EAGAIN,read:*:1", SHORT_ENTRIES, False)
        self.assertEqual(run.outcome, (SHORT_OUTPUT, b"", 0))
        reads = [index for index, (name, _, _) in enumerate(run.calls) if name == "read"]
        self.assertEqual([name for name, _, _ in run.calls[reads[1] + 1:reads[2]]], ["poll"])
        polls = [index for index, (name, _, _) in enumerate(run.calls) if name == "poll"]
        self.assertEqual(run.poll_timeouts,
                         [-1 if run.calls[index - 1][2] == "EAGAIN" else 0 for index in polls])
        self.assertIn(-1, run.poll_timeouts)
        from_file = Injected("", SHORT_ENTRIES, True)
        self.assertEqual(from_file.count("poll"), 0)


TERMINAL_QUERIES = ("tcgetattr", "isatty", "ioctl")


@unittest.skipIf(NO_SHIM_REASON, NO_SHIM_REASON)
class SystemCalls(unittest.TestCase):
    """The calls binoct makes on its standard descriptors, as the shim logs them."""

    def test_no_call_but_the_read_while_input_never_waits_and_one_at_most_where_it_may(self):
        """Each standard descriptor is told apart by one fstat, before anything else; then input
        from a file is only read: never polled, and no terminal is asked about. From a pipe no
        terminal is asked about either, and a read is polled once at most. The output, a pipe, is
        asked its room and given 1 MiB (two fcntl), before its first write, and then only written:
        no question of a file's position (F_GETFL, lseek) is asked of it."""
        binary = "1" + "01" * 300_000
        octal = "7" + "1234567" * 100_000
        entries = f"{len(binary)} {binary} {len(octal)} {octal} 0".encode()
        whole = complete_output(format(int(binary, 2), "o").encode(),
                                format(int(octal, 8), "b").encode())
        from_file = Injected("", entries, True)
        from_pipe = Injected("", entries, False)

        def count(run: Injected, names) -> int:
            return sum(name in names for name, _, _ in run.calls + run.error_calls)

        def reads(run: Injected) -> int:
            return sum(call[:2] == ["read", "0"] for call in run.calls)

        for run, input_calls in [(from_file, {"read"}), (from_pipe, {"read", "poll"})]:
            self.assertEqual(run.outcome, (whole, b"", 0))
            self.assertEqual(run.calls[:2], [["fstat", "0", "0"], ["fstat", "1", "0"]])
            for descriptor, later in [("0", input_calls), ("1", {"fcntl", "write"})]:
                names = {name for name, on, _ in run.calls[2:] if on == descriptor}
                self.assertEqual(names, later, descriptor)
            output_calls = [call for call in run.calls[2:] if call[1] == "1"]
            self.assertEqual(output_calls[:2], [["fcntl", "1", str(1 << 16)],
                                                ["fcntl", "1", str(1 << 20)]])
            self.assertEqual(count(run, ("fcntl",)), 2)
        self.assertGreater(reads(from_file), 10)
        self.assertEqual(count(from_file, ("poll", *TERMINAL_QUERIES)), 0)
        self.assertEqual(count(from_pipe, TERMINAL_QUERIES), 0)
        self.assertLessEqual(count(from_pipe, ("poll",)), reads(from_pipe))

    def test_the_error_named_is_that_of_the_call_that_failed(self):
        """The first write fails, and every poll and terminal query, and the questions of what a
        descriptor is and where its file's next byte goes (fstat, fcntl, lseek) that a row names,
        fail with another error: the message names the write's error. From a pipe the poll before
        the write fails; from a terminal so does the question of its line limit (tcgetattr); to a
        file, those of its position."""
        rules = "write:1:EIO," + ",".join(f"{call}:*:ENOTTY"
                                          for call in ("poll", *TERMINAL_QUERIES))
        for source, target, more, failed_before in [
                ("pipe", "pipe", "", ["poll"]),
                ("terminal", "pipe", "", ["tcgetattr", "poll"]),
                ("pipe", "pipe", "fstat:*:ENOTTY", ["fstat", "fstat", "poll"]),
                ("terminal", "pipe", "fstat:*:ENOTTY", ["fstat", "fstat", "poll"]),
                ("pipe", "file", "fcntl:*:ENOTTY,lseek:*:ENOTTY", ["fcntl", "lseek", "poll"]),
                ("pipe", "appended file", "fstat@1:2:ENOTTY", ["fstat", "poll"])]:
            with self.subTest(source=source, target=target, more=more), \
                    tempfile.NamedTemporaryFile() as log, tempfile.NamedTemporaryFile() as file:
                environment = preload_environment(SHIM, log.name, f"{more},{rules}".lstrip(","))
                output = subprocess.PIPE
                if target != "pipe":
                    output = os.open(file.name, os.O_WRONLY | (
                        os.O_APPEND if target == "appended file" else 0))
                if source == "pipe":
                    result = subprocess.run(COMMAND, input=b"4 1010 1 6 0", stdout=output,
                                            stderr=subprocess.PIPE, env=environment,
                                            timeout=PATIENCE)
                    status, stderr = result.returncode, result.stderr
                else:
                    theirs, ours = quiet_terminal()
                    process = subprocess.Popen(COMMAND, stdin=ours, stdout=output,
                                               stderr=subprocess.PIPE, env=environment)
                    os.close(ours)
                    os.write(theirs, b"4 1010 1 6 0\n")
                    _, stderr = process.communicate(timeout=PATIENCE)
                    os.close(theirs)
                    status = process.returncode
                if target != "pipe":
                    os.close(output)
                self.assertEqual((status, stderr), (1, WRITE_EIO))
                # Those calls did fail before the write, each with its own error.
                calls = logged_calls(log)
                self.assertEqual([name for name, _, result in calls if result == "ENOTTY"],
                                 failed_before)
                writes = [index for index, (name, _, _) in enumerate(calls) if name == "write"]
                self.assertEqual(calls[writes[0]:], [["write", "1", "EIO"]])


@unittest.skipIf(NO_SHIM_REASON, NO_SHIM_REASON)  # the shim logs the writes
class FileBlocks(unittest.TestCase):
    """Output to a regular file leaves in blocks that end on the file's page boundaries, counted
    from where its next byte goes: the file's offset, or, where it appends (O_APPEND, a shell's
    >>), the file's end, though the offset stays at 0 until the first write."""

    def test_blocks_end_on_pages_wherever_the_output_starts(self):
        """The position is asked once, before the first write: whether the file appends (fcntl),
        and then its size (fstat) where it does, its offset (lseek) where it does not, and then
        the file-size limit (getrlimit) up to which its space may be reserved."""
        entries, whole = long_entries(1000, 1_000_000)
        asked = {False: ["fstat", "fcntl", "lseek", "getrlimit"], True: ["fstat", "fcntl", "fstat"]}
        for appended in [False, True]:
            for before in [0, 4095, 70_001]:
                with self.subTest(appended=appended, before=before):
                    _, questions = self.check_blocks(entries, whole, appended, before)
                    self.assertEqual(questions, asked[appended])
        # Positioned before the file's end (as 1<> opens it): the pages count from the offset,
        # and the output writes over what follows it.
        with self.subTest(appended=False, before=4095, after=5000):
            self.check_blocks(entries, whole, False, 4095, 5000)

    def test_a_pipe_takes_whole_blocks(self):
        """Output that is no regular file has no pages: each full block goes out whole, as the
        sink hands it over, not cut to one place in a page."""
        entries, whole = long_entries(1000, 1_000_000)
        for output in [subprocess.PIPE, subprocess.DEVNULL]:  # /dev/null, a character device
            with self.subTest(output=output), tempfile.NamedTemporaryFile() as log, \
                    tempfile.TemporaryFile() as stdin:
                stdin.write(entries)
                stdin.seek(0)
                result = subprocess.run(COMMAND, stdin=stdin, stdout=output, timeout=PATIENCE,
                                        env=shim_environment(log))
                sizes = [int(size) for name, descriptor, size in logged_calls(log)
                         if name == "write" and descriptor == "1"]
                self.assertEqual(result.returncode, 0)
                self.assertEqual(sum(sizes), len(whole))
                if output == subprocess.PIPE:
                    self.assertEqual(result.stdout, whole)
                self.assertGreaterEqual(len(sizes), 4)
                # The sink hands over a block when fewer than 64 bytes of its mebibyte are left.
                self.assertTrue(all(size > (1 << 20) - 64 for size in sizes[1:-1]), sizes)
                ends = [sum(sizes[:count]) % 4096 for count in range(2, len(sizes))]
                self.assertGreater(len(set(ends)), 1, "the blocks were cut to pages")

    def test_nothing_is_written_before_a_read_that_cannot_wait(self):
        """Input that is all in a pipe before binoct starts, taken in reads of 1000 bytes: the
        poll before each read finds it ready, so the output goes out only before the base-2
        numeral is kept and at the end, in two writes; an interrupted poll is asked again, and
        one that fails leaves the read one that may wait, before which all is shown."""
        entries, whole = long_entries(1000, 30_000)
        for rules, writes in [
                ("read:*:1000", 2),
                # errno stays EINTR after the read is retried, and is no answer of a later poll.
                ("read:2:EINTR,read:*:1000", 2),
                ("poll:3:EINTR,read:*:1000", 2),
                ("poll:3:EPERM,read:*:1000", 3)]:
            with self.subTest(rules=rules):
                # The pipe's other end stays open, so that poll finds data (POLLIN) and no
                # hang-up: the closing entry ends the run.
                reading, writing = os.pipe()
                os.write(writing, entries)
                with tempfile.TemporaryFile() as file, tempfile.NamedTemporaryFile() as log:
                    result = subprocess.run(COMMAND, stdin=reading, stdout=file, timeout=PATIENCE,
                                            env=dict(shim_environment(log), BINOCT_INJECT=rules))
                    os.close(reading)
                    os.close(writing)
                    file.seek(0)
                    self.assertEqual((result.returncode, file.read()), (0, whole))
                    calls = [call for call in logged_calls(log) if call[:2] == ["write", "1"]]
                    self.assertEqual(len(calls), writes, calls)

    def test_where_the_position_cannot_be_told(self):
        """Where a question of the output file fails, as a seccomp filter can make any of them
        fail, the blocks are cut where the edge then takes the next byte to go: where fcntl
        cannot say whether the file appends, at the offset (lseek), which for appended output is
        0 until the first write; where the file's size (the second fstat) or the offset cannot be
        had, nowhere, as for a pipe; and where the first fstat fails, the output is no file for
        binoct, and nothing more is asked of it. The bytes written are the same."""
        entries, whole = long_entries(1000, 1_000_000)
        uncut = self.write_sizes(entries, subprocess.DEVNULL)
        for appended, after, rules, origin, asked in [
                (False, 5000, "fcntl@1:1:EPERM", 4095, ["fstat", "fcntl", "lseek"]),
                (True, 0, "fcntl@1:1:EPERM", 0, ["fstat", "fcntl", "lseek"]),
                (True, 0, "fstat@1:2:EIO", None, ["fstat", "fcntl", "fstat"]),
                (False, 0, "lseek@1:1:EOVERFLOW", None, ["fstat", "fcntl", "lseek"]),
                (False, 0, "lseek@1:1:ENOSYS", None, ["fstat", "fcntl", "lseek"]),
                (True, 0, "fstat@1:1:EIO", None, ["fstat"]),
                (False, 0, "fstat@1:1:EIO", None, ["fstat"])]:
            with self.subTest(appended=appended, after=after, rules=rules):
                sizes, questions = self.check_blocks(entries, whole, appended, 4095, after, rules,
                                                     origin)
                self.assertEqual(questions, asked)
                if origin is None:
                    self.assertEqual(sizes, uncut)

    def write_sizes(self, entries: bytes, output) -> list:
        """The sizes of the writes to standard output with input from a file of `entries`."""
        with tempfile.NamedTemporaryFile() as log, tempfile.TemporaryFile() as stdin:
            stdin.write(entries)
            stdin.seek(0)
            subprocess.run(COMMAND, stdin=stdin, stdout=output, check=True,
                           env=shim_environment(log), timeout=PATIENCE)
            return [int(size) for name, descriptor, size in logged_calls(log)
                    if name == "write" and descriptor == "1"]

    def check_blocks(self, entries: bytes, whole: bytes, appended: bool, before: int,
                     after: int = 0, rules: str = "", origin="start"):
        """The output written to a file that holds `before` bytes (and `after` more beyond the
        offset), with the shim's `rules`: the whole output after those bytes, in blocks that end
        on pages counted from `origin`, the file position where the output begins unless told
        (None: no cuts to check). The sizes of the writes, and the calls on standard output
        before its first write."""
        origin = before if origin == "start" else origin
        with tempfile.NamedTemporaryFile() as file, tempfile.NamedTemporaryFile() as log, \
                tempfile.TemporaryFile() as stdin:
            file.write(b"x" * before + b"y" * after)
            file.flush()
            stdin.write(entries)
            stdin.seek(0)
            # Opened as a shell opens it for > or >>, then at the file's end.
            output = os.open(file.name, os.O_WRONLY | (os.O_APPEND if appended else 0))
            if not appended:
                os.lseek(output, before, os.SEEK_SET)
            try:
                subprocess.run(COMMAND, stdin=stdin, stdout=output, check=True,
                               env=dict(shim_environment(log), BINOCT_INJECT=rules),
                               timeout=PATIENCE)
            finally:
                os.close(output)
            self.assertEqual(pathlib.Path(file.name).read_bytes(), b"x" * before + whole)
            calls = [name for name, descriptor, _ in logged_calls(log) if descriptor == "1"]
            sizes = [int(size) for name, descriptor, size in logged_calls(log)
                     if name == "write" and descriptor == "1"]
        self.assertGreaterEqual(len(sizes), 4)
        if origin is not None:
            # The first write shows what came before the base-2 numeral; every write after it
            # but the last ends on a page boundary counted from the origin.
            ends = [origin + sum(sizes[:count]) for count in range(2, len(sizes))]
            self.assertEqual([end % 4096 for end in ends], [0] * len(ends))
        return sizes, calls[:calls.index("write")]


if __name__ == "__main__":
    COMMAND = program_command(sys.argv)
    SHIM = shim_argument(sys.argv, required=True)
    unittest.main(verbosity=2)
