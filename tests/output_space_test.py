"""What binoct's output costs the system it goes to, through the real program: a pipe grown to a
mebibyte of room before the first block, and a regular file's space reserved ahead of the writes
and given back at the end, on every path that ends the run, so that the file holds no more than
its bytes; its size at every moment the bytes written so far; never past the file-size limit; and
the same bytes, status and message as without any of it, on a nearly full file system too. And
each of the calls that do it failing, one at a time at every point (with tests/edge_shim.cpp
preloaded, where it can be): the output as without them.

Usage: output_space_test.py PATH_TO_BINOCT [PATH_TO_EDGE_SHIM]
"""
import fcntl
import os
import pathlib
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from process_helpers import (NO_SHIM_REASON, PATIENCE, WINDOWS, complete_output,
                             preload_environment, program_command, shim_argument)

COMMAND: list = []
SHIM = ""
MIB = 1 << 20
LINUX = sys.platform.startswith("linux")
UNDER_A_WRAPPER = bool(os.environ.get("BINOCT_WRAPPER"))
NO_LINUX_REASON = "the pipe's room and a file's reserved space are Linux's (F_SETPIPE_SZ, fallocate)"


def octal_entries(digits: int, seed: int = 27):
    """Entries with a base-8 numeral of `digits` digits, whose result is three times as many
    bits, and the whole output, by Python's own integers."""
    rng = random.Random(seed)
    octal = b"7" + rng.randbytes(digits - 1).translate(bytes(b"01234567"[byte % 8]
                                                             for byte in range(256)))
    entries = b"1 1 %d\n%s\n0\n" % (len(octal), octal)
    return entries, complete_output(b"1", format(int(octal, 8), "b").encode())


# FS_IOC_FIEMAP: the extents of a file, each a piece of its space that the file system holds.
FIEMAP = 0xC020660B
FIEMAP_HEADER = struct.Struct("=QQLLLL")
FIEMAP_EXTENT = struct.Struct("=QQQQQLLLL")


def space_end(path: pathlib.Path) -> int:
    """Where the last piece of the file's space ends, in bytes: from its extents where the file
    system tells them (FIEMAP), else from its blocks (st_blocks), which tmpfs counts exactly."""
    most = 4096
    request = bytearray(FIEMAP_HEADER.size + most * FIEMAP_EXTENT.size)
    FIEMAP_HEADER.pack_into(request, 0, 0, (1 << 64) - 1, 0, 0, most, 0)
    with open(path, "rb") as file:
        try:
            fcntl.ioctl(file.fileno(), FIEMAP, request)
        except OSError:
            return os.fstat(file.fileno()).st_blocks * 512
    mapped = FIEMAP_HEADER.unpack_from(request, 0)[3]
    ends = [logical + length for logical, _, length, *_ in
            (FIEMAP_EXTENT.unpack_from(request, FIEMAP_HEADER.size + index * FIEMAP_EXTENT.size)
             for index in range(mapped))]
    return max(ends, default=0)


def assert_no_space_past_the_end(test: unittest.TestCase, path: pathlib.Path, message: str = ""):
    size = path.stat().st_size
    block = os.statvfs(path).f_frsize or 4096
    test.assertLessEqual(space_end(path), (size + block - 1) // block * block,
                         f"space held past the file's end {message}")


def wait_for_steady_size(path: pathlib.Path, least: int) -> int:
    """The file's size once it is at least `least` bytes and stays as it is for 0.2 s."""
    deadline = time.monotonic() + PATIENCE
    size = -1
    while (size < least or path.stat().st_size != size) and time.monotonic() < deadline:
        size = path.stat().st_size
        time.sleep(0.2)
    return size


def folders():
    """A folder on the disk's file system and one in memory (tmpfs), where there is one."""
    disk = tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR"))
    found = [disk]
    if os.path.isdir("/dev/shm"):
        found.append(tempfile.TemporaryDirectory(dir="/dev/shm"))
    return found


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


@unittest.skipUnless(LINUX and not WINDOWS, NO_LINUX_REASON)
class ReservedSpace(unittest.TestCase):
    """A regular file's space, reserved ahead of the writes once 4 MiB is written, is given back
    at the end: the file holds no space past its end, whatever the output's length."""

    @classmethod
    def setUpClass(cls):
        cls.runs = {digits: octal_entries(digits) for digits in (1_000, 1_400_000, 23_000_000)}

    def test_no_space_past_the_end_after_the_run(self):
        for folder in folders():
            with folder:
                for digits, (entries, whole) in self.runs.items():
                    with self.subTest(folder=folder.name, digits=digits):
                        path = pathlib.Path(folder.name) / "out.txt"
                        with open(path, "wb") as output:
                            result = subprocess.run(COMMAND, input=entries, stdout=output,
                                                    stderr=subprocess.PIPE, timeout=PATIENCE)
                        self.assertEqual((result.returncode, result.stderr), (0, b""))
                        self.assertEqual(path.read_bytes(), whole)
                        assert_no_space_past_the_end(self, path)

    def test_appended_and_positioned_output(self):
        entries, whole = self.runs[23_000_000]
        for folder in folders():
            with folder:
                for appended in (False, True):
                    with self.subTest(folder=folder.name, appended=appended):
                        path = pathlib.Path(folder.name) / "out.txt"
                        path.write_bytes(b"x" * 70_001 + b"y" * 5000)
                        output = os.open(path, os.O_WRONLY | (os.O_APPEND if appended else 0))
                        if not appended:
                            os.lseek(output, 70_001, os.SEEK_SET)
                        try:
                            result = subprocess.run(COMMAND, input=entries, stdout=output,
                                                    stderr=subprocess.PIPE, timeout=PATIENCE)
                        finally:
                            os.close(output)
                        self.assertEqual((result.returncode, result.stderr), (0, b""))
                        before = b"x" * 70_001 + (b"y" * 5000 if appended else b"")
                        self.assertEqual(path.read_bytes(), before + whole)
                        assert_no_space_past_the_end(self, path)

    def test_the_size_is_what_is_written_at_every_wait(self):
        """While binoct waits for the rest of a numeral, the file's size is the bytes written so
        far, a prefix of the whole output, and no space past it is held but what is reserved
        ahead: at the end none is."""
        entries, whole = self.runs[23_000_000]
        cut = entries.index(b"\n", 10) + 15_000_000
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "out.txt"
            with open(path, "wb") as output:
                process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=output,
                                           stderr=subprocess.PIPE)
                process.stdin.write(entries[:cut])
                process.stdin.flush()
                # All before the wait is shown, at least 3 * (15 million - 4) bits.
                size = wait_for_steady_size(path, 44_000_000)
                self.assertEqual(path.read_bytes(), whole[:size])
                process.stdin.write(entries[cut:])
                process.stdin.close()
                self.assertEqual(process.wait(timeout=PATIENCE), 0)
                process.stderr.close()
            self.assertEqual(path.read_bytes(), whole)
            assert_no_space_past_the_end(self, path)

    def run_shared(self, meddle):
        """binoct writing the long run to a file that this process holds open too: once its
        output passes 44,000,000 bytes (space reserved ahead) and it waits for the rest of the
        second numeral, `meddle(output, size)` acts on the same open file, and binoct goes on.
        The file's size when binoct waited, and after the run its bytes, where its space ends and
        its size."""
        entries, _ = self.runs[23_000_000]
        cut = entries.index(b"\n", 10) + 15_000_000
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "out.txt"
            with open(path, "wb", buffering=0) as output:
                process = subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=output,
                                           stderr=subprocess.PIPE)
                process.stdin.write(entries[:cut])
                process.stdin.flush()
                size = wait_for_steady_size(path, 44_000_000)
                meddle(output, size)
                process.stdin.write(entries[cut:])
                process.stdin.close()
                self.assertEqual(process.wait(timeout=PATIENCE), 0)
                process.stderr.close()
            return size, path.read_bytes(), space_end(path), path.stat().st_size

    def test_an_output_another_process_writes_to_keeps_its_bytes(self):
        """Another process writes through the same open file while binoct waits, after more than
        4 MiB: its bytes stay where they went, every byte of binoct's after them, and binoct cuts
        nothing at its end, so the space reserved ahead stays too."""
        whole = self.runs[23_000_000][1]
        size, written, end, file_size = self.run_shared(lambda output, _: output.write(b"theirs"))
        self.assertEqual(written, whole[:size] + b"theirs" + whole[size:])
        self.assertGreater(end, file_size + 4096)

    def test_an_output_another_process_moves_back_keeps_its_space(self):
        """Another process moves the same open file's offset back while binoct waits: binoct's
        next bytes go there, and its offset at the end is not where it counted its bytes to end,
        so it cuts nothing, and the space reserved ahead stays."""
        whole = self.runs[23_000_000][1]
        size, written, end, file_size = self.run_shared(lambda output, at: output.seek(at - 10))
        self.assertEqual(written, whole[:size - 10] + whole[size:])
        self.assertGreater(end, file_size + 4096)

    @unittest.skipIf(UNDER_A_WRAPPER, "a wrapper (an emulator, valgrind) writes files of its own "
                     "under the limit")
    def test_a_file_size_limit_at_each_boundary(self):
        """Under a file-size limit the file holds the output up to the limit, and binoct ends by
        SIGXFSZ, or, where that is ignored, with a write error: as without the reservation. The
        limits: below the 4 MiB after which space is reserved, at it and just past it, within
        the first reservation of 32 MiB and at its end, and past it."""
        entries, whole = self.runs[23_000_000]
        for limit in (1 * MIB, 4 * MIB - 1, 4 * MIB, 4 * MIB + 1, 20 * MIB + 7, 36 * MIB,
                      36 * MIB + 1, 60 * MIB):
            for ignored in (False, True):
                with self.subTest(limit=limit, ignored=ignored), \
                        tempfile.TemporaryDirectory() as folder:
                    path = pathlib.Path(folder) / "out.txt"

                    def limited(limit=limit, ignored=ignored):
                        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                        signal.signal(signal.SIGXFSZ,
                                      signal.SIG_IGN if ignored else signal.SIG_DFL)

                    with open(path, "wb") as output:
                        result = subprocess.run(COMMAND, input=entries, stdout=output,
                                                stderr=subprocess.PIPE, preexec_fn=limited,
                                                timeout=PATIENCE)
                    expected = (1, b"binoct: write error: File too large\n") if ignored else \
                        (-signal.SIGXFSZ, b"")
                    self.assertEqual((result.returncode, result.stderr), expected)
                    self.assertEqual(path.read_bytes(), whole[:limit])
                    assert_no_space_past_the_end(self, path)

    @unittest.skipIf(shutil.which("unshare") is None, "no unshare here to make a small file system")
    def test_a_nearly_full_file_system(self):
        """On a file system with less room than the output, the file holds what fitted and
        binoct ends with the full disk's write error, as without the reservation; no space past
        the file's end is held after it. The file system is a tmpfs of 40 MiB, mounted in a mount
        namespace of its own (a user namespace where the test is not root)."""
        entries, whole = self.runs[23_000_000]
        with tempfile.TemporaryDirectory() as folder:
            pathlib.Path(folder, "entries").write_bytes(entries)
            script = (f"mount -t tmpfs -o size=40m binoct-test {folder}/small && "
                      f"{' '.join(COMMAND)} < {folder}/entries > {folder}/small/out 2> "
                      f"{folder}/error; echo $? > {folder}/status; "
                      f"cp {folder}/small/out {folder}/out; "
                      f"stat -c %s,%b {folder}/small/out > {folder}/space")
            os.mkdir(f"{folder}/small")
            namespace = ["unshare", "--mount"] + ([] if os.geteuid() == 0 else
                                                  ["--user", "--map-root-user"])
            made = subprocess.run([*namespace, "sh", "-c", script], capture_output=True,
                                  timeout=PATIENCE)
            if not pathlib.Path(folder, "status").exists():
                self.skipTest(f"no small file system here: {made.stderr.decode().strip()}")
            status = int(pathlib.Path(folder, "status").read_text())
            error = pathlib.Path(folder, "error").read_bytes()
            written = pathlib.Path(folder, "out").read_bytes()
            size, blocks = map(int, pathlib.Path(folder, "space").read_text().split(","))
        self.assertEqual((status, error), (1, b"binoct: write error: No space left on device\n"))
        self.assertGreater(len(written), 30 * MIB)
        self.assertEqual(written, whole[:len(written)])
        self.assertLessEqual(blocks * 512, (size + 4095) // 4096 * 4096)


def logged(log: pathlib.Path) -> list:
    """The shim's log of the calls on standard output: [call, result] each."""
    return [line.split()[::2] for line in log.read_text().splitlines() if line.split()[1] == "1"]


@unittest.skipIf(NO_SHIM_REASON or not LINUX, NO_SHIM_REASON or NO_LINUX_REASON)
class Faults(unittest.TestCase):
    """Every call that grows the pipe or reserves and gives back the file's space failing, each
    at every point of a run, with the errors the system gives (a file system without fallocate,
    a full one, a quota, a file-size limit, a failing disk): the same bytes, no message and
    status 0, as though the call had never been made. A failed reservation is the last one."""

    def setUp(self):
        if not SHIM:
            self.skipTest("no fault injector given (the second argument)")

    def run_logged(self, rules: str, entries: bytes, output):
        with tempfile.NamedTemporaryFile() as log:
            result = subprocess.run(COMMAND, input=entries, stdout=output, stderr=subprocess.PIPE,
                                    env=preload_environment(SHIM, log.name, rules),
                                    timeout=PATIENCE)
            return result, logged(pathlib.Path(log.name))

    def run_to_file(self, rules: str, entries: bytes, folder: str):
        path = pathlib.Path(folder) / "out.txt"
        with open(path, "wb") as output:
            result, calls = self.run_logged(rules, entries, output)
        return result, calls, path

    def test_each_call_of_the_reserved_space_failing(self):
        entries, whole = octal_entries(23_000_000)
        errors = {"getrlimit": ["EINVAL"],
                  "fallocate": ["EOPNOTSUPP", "ENOSPC", "EDQUOT", "EFBIG", "EIO", "EINTR"],
                  "ftruncate": ["EIO", "EPERM"], "lseek": ["EOVERFLOW"], "fstat": ["EIO"]}
        with tempfile.TemporaryDirectory() as folder:
            result, calls, path = self.run_to_file("", entries, folder)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            # Some 66 MiB: a reservation of 32 MiB after the first 4 MiB, another after 36 MiB,
            # and at the end the offset checked, the space past the end punched out, the file cut.
            reservations = sum(name == "fallocate" for name, _ in calls) - 1
            self.assertEqual(reservations, 2, calls)
            self.assertEqual(calls[-4:], [["lseek", str(len(whole))], ["fstat", "0"],
                                          ["fallocate", "0"], ["ftruncate", "0"]])
            assert_no_space_past_the_end(self, path)
            for call, call_errors in errors.items():
                # fstat and lseek are asked before the first write too, as edge_test.py shows;
                # here each is failed where the space is given back.
                numbers = ([sum(name == call for name, _ in calls)] if call in ("fstat", "lseek")
                           else range(1, sum(name == call for name, _ in calls) + 1))
                for number in numbers:
                    for error in call_errors:
                        with self.subTest(call=call, number=number, error=error):
                            failed, failed_calls, path = self.run_to_file(
                                f"{call}@1:{number}:{error}", entries, folder)
                            self.assertEqual((failed.returncode, failed.stderr), (0, b""))
                            self.assertEqual(path.read_bytes(), whole)
                            names = [name for name, _ in failed_calls]
                            closing = len(names) - 1 - names[::-1].index("lseek")
                            tried = names[:closing].count("fallocate")
                            if call == "getrlimit":
                                self.assertEqual(names.count("fallocate"), 0)
                            elif call == "fallocate" and number <= reservations:
                                # None after it, but for the space given back at the end.
                                self.assertEqual(tried, number, failed_calls)

    def test_each_call_of_the_pipe_room_failing(self):
        """The room asked (F_GETPIPE_SZ) or the ask for more (F_SETPIPE_SZ) failing: where the ask
        is refused as above what the process may ask (EPERM) it is asked again for half as much,
        down to no less than the pipe has; any other error ends the asking."""
        entries, whole = octal_entries(400_000)
        for rules, asks in [("fcntl@1:1:EINVAL", 0), ("fcntl@1:2:EBUSY", 1),
                            ("fcntl@1:2:EPERM", 2), ("fcntl@1:2:EPERM,fcntl@1:3:EPERM", 3),
                            ("fcntl@1:*:EPERM", 0),
                            ("fcntl@1:2:EPERM,fcntl@1:3:EPERM,fcntl@1:4:EPERM,fcntl@1:5:EPERM", 4)]:
            with self.subTest(rules=rules):
                result, calls = self.run_logged(rules, entries, subprocess.PIPE)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, whole, b""))
                fcntls = [outcome for name, outcome in calls if name == "fcntl"]
                self.assertEqual(len(fcntls), 1 + asks, calls)

    def test_a_small_pipe_is_asked_for_no_less_than_the_default(self):
        """A pipe of a page's room, every ask refused with EPERM: 1 MiB, then half as much each
        time down to 64 KiB, a pipe's default, and no further: five asks."""
        entries, whole = octal_entries(400_000)
        reading, writing = os.pipe()
        fcntl.fcntl(writing, fcntl.F_SETPIPE_SZ, 4096)
        chunks = []
        reader = threading.Thread(target=lambda: chunks.extend(iter(
            lambda: os.read(reading, 1 << 16), b"")))
        reader.start()
        refused = ",".join(f"fcntl@1:{number}:EPERM" for number in range(2, 8))
        result, calls = self.run_logged(refused, entries, writing)
        os.close(writing)
        reader.join()
        os.close(reading)
        self.assertEqual((result.returncode, b"".join(chunks), result.stderr), (0, whole, b""))
        self.assertEqual(len([1 for name, _ in calls if name == "fcntl"]), 1 + 5, calls)


if __name__ == "__main__":
    COMMAND = program_command(sys.argv)
    SHIM = shim_argument(sys.argv, required=False)
    unittest.main(verbosity=2)
