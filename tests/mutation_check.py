#!/usr/bin/env python3
"""Shows that the tests fail for every wrong program: the rows of tests/mutants.tsv, and the
one-line mutants that tests/generate_mutants.py proposes for every line of src/.

Each row of tests/mutants.tsv is a one-line change to a file of src/ that gives a wrong result on
the input the row names. For each change this script applies it to a scratch copy of the
repository, builds the tests there, runs them, and counts the change killed when a test fails.
It fails when a row survives, when one does not build, and when a row's original text is not
found exactly once in its file, so that a row made stale by a change to src/ never passes
silently.

The tests a change runs: the fast GoogleTest programs (the arithmetic, the helpers, the sink, the
dialogue), the program's own test first; then, for a change that survives them, and for every
change to src/descriptors.cpp and src/main.cpp, which no GoogleTest program reaches, the process
tests: every tests/*_test.py run on the built program (transcripts, system calls, lockstep,
console). A change to a file that only the Windows build compiles (src/*windows*) is built
with MinGW-w64 and runs the tests that .ci/run's windows part runs under Wine: the edge's own
test, then binoct.exe's.

The generated mutants (--generated, all of them; --sample N, N of them chosen with a printed
seed) must each be killed, or be the same program in disguise, listed with the argument why in
tests/mutants_kept.tsv. A generated mutant that does not compile is dropped, and counted.

Usage: tests/mutation_check.py [--workers N] [--only TEXT] [--keep DIR]
                               [--generated | --sample N [--seed S]] [--refresh]
                               [--wine-prefix BASE]

Each worker has its own copy and build folder, configured and built once; a change then costs
the rebuild of what it touches for the tests it runs, up to the first that fails. Changes are
taken file by file, so that the changes to one header follow each other and the files that
include it are rebuilt once a change, not twice.
"""

import argparse
import fnmatch
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from generate_mutants import generate

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests" / "mutants.tsv"
KEPT = ROOT / "tests" / "mutants_kept.tsv"
# An argument of the kept table that begins so marks a survivor not yet judged: a mutant of a
# file that is being rewritten, to be killed or argued once the rewrite lands. It is no failure,
# and the sample leaves it out, but every run counts it.
OPEN = "open:"

# The fast tests, in the order they run, each built only when the ones before it pass: the tables
# of numerals_test kill most changes soonest, and the exhaustive test, which takes one in 97 of
# its three-character numerals here, comes last. Each is a target of the build, the command that
# runs the test and its environment; {tree} in a command is the copy of the repository and
# {build} its build folder.
GTEST = ["--gtest_fail_fast", "--gtest_brief=1"]
FAST_TESTS = [
    ("numerals_test", ["tests/numerals_test", *GTEST], {}),
    ("digit_words_test", ["tests/digit_words_test", *GTEST], {}),
    ("digit_vectors_test", ["tests/digit_vectors_test", *GTEST], {}),
    ("digit_sink_test", ["tests/digit_sink_test", *GTEST], {}),
    ("text_encoding_test", ["tests/text_encoding_test", *GTEST], {}),
    ("dialogue_test", ["tests/dialogue_test", *GTEST], {}),
    ("longest_numeral_test", ["tests/longest_numeral_test", *GTEST], {}),
    ("exhaustive_test", ["tests/exhaustive_test", *GTEST], {"BINOCT_EXHAUSTIVE_STRIDE": "97"}),
]
# The test classes of the process tests that take longest, run after the others of their file.
SLOW_CLASSES = ["LongNumerals", "LongNumeralsOfAnyBytes"]
# The process tests that need more than the program: the targets to build, and the arguments
# after the program's path.
PROCESS_TEST_NEEDS = {"edge_test.py": (["binoct", "edge_shim"], ["{build}/tests/libedge_shim.so"])}
# The files that only the process tests reach: the system calls and the process entry.
PROCESS_ONLY = {"src/descriptors.cpp", "src/main.cpp"}
# The fast test that drives a file of src/ most directly, where its name does not say it.
OWN_TEST = {"blanks.h": "digit_vectors_test", "entries.cpp": "dialogue_test",
            "output_writer.cpp": "dialogue_test", "dialogue.cpp": "dialogue_test",
            "octal_stream.cpp": "numerals_test"}
# Optimised enough that the tests are quick, little enough that a rebuild is; with the standard
# library's checks of every index, so that a change that reads or writes out of range aborts, as
# the sanitizer build would judge it.
CXX_FLAGS = "-O1 -D_GLIBCXX_ASSERTIONS"
# With clang, undefined behaviour that UBSan sees (a shift by 64, a signed overflow, an index past
# a fixed array) stops the program at once, with no run-time library: a change whose only fault
# is undefined behaviour is killed where a test reaches it.
# And every loop is built as written: clang otherwise takes a loop without side effects to end,
# and may build a loop that a change has made endless as the loop it was (g++, as CI's g++ part
# builds, keeps it endless).
CLANG_FLAGS = "-fsanitize=undefined -fsanitize-trap=undefined -fno-finite-loops"
# With clang, every file is compiled with these standard headers and GoogleTest's already parsed,
# once, into a precompiled header: they are most of the time it takes to compile a file.
STANDARD_HEADERS = ["algorithm", "array", "bit", "cstddef", "cstdint", "cstdio", "cstdlib",
                    "cstring", "memory", "optional", "random", "span", "string", "string_view",
                    "utility", "vector", "emmintrin.h", "tmmintrin.h", "gtest/gtest.h"]
# A test is given ten times what it takes unchanged, and never less than this: a change that
# makes a program loop for ever is wrong, and is counted killed once its time runs out.
LEAST_TEST_SECONDS = 30
# A change that every test passes runs them once more in a build of CI's sanitizer kind, with
# AddressSanitizer: a read or write past a buffer that gives no wrong byte (a byte read and never
# used, a block written a little past its end) is a fault the sanitizer build's tests would
# report, and is killed there. The build is made the first time a worker needs it.
SANITIZED_CMAKE = ["-DBINOCT_SANITIZE=ON", "-DCMAKE_CXX_FLAGS=-O1"]
# What the sanitizer build's tests are given besides the fast tests' environment, as
# tests/CMakeLists.txt gives it: fewer three-character numerals, as the sanitizer's allocator makes
# each one cost most, and no address-space limit, which its shadow memory cannot live within.
SANITIZED_ENV = {"BINOCT_EXHAUSTIVE_STRIDE": "4999", "BINOCT_NO_ADDRESS_LIMIT": "1"}
# The time limits of the tests in the sanitizer build and under qemu, as a multiple of the plain
# build's.
SLOWER_RUN_FACTOR = 5
# A change that every test passes on this processor also runs, as CI's qemu part does, the vector
# helpers' test and the transcripts on processors that lack what this one has: without AVX2
# (Nehalem) and without SSSE3 (qemu64), so that a vector form taken where the processor lacks it,
# or a portable form that only such a processor takes, is tried too. x86-64 only.
EMULATED_CPUS = ["Nehalem", "qemu64"]
QEMU = shutil.which("qemu-x86_64") if os.uname().machine == "x86_64" else None


def process_tests(tree):
    """Every tests/*_test.py of `tree`, each run on the built program (and what else it is given,
    as tests/CMakeLists.txt gives it), stopping at its first failure, its slow classes last."""
    tests = []
    for script in sorted((tree / "tests").glob("*_test.py")):
        classes = re.findall(r"^class (\w+)\(unittest\.TestCase\)", script.read_text(), re.M)
        order = [name for name in classes if name not in SLOW_CLASSES] + \
                [name for name in classes if name in SLOW_CLASSES]
        targets, arguments = PROCESS_TEST_NEEDS.get(script.name, (["binoct"], []))
        tests.append((" ".join(targets), ["python3", f"{{tree}}/tests/{script.name}",
                                          "{build}/binoct", *arguments, "-f", *order], {}))
    return tests


# The files that only the Windows build compiles (MinGW-w64, cmake/x86_64-w64-mingw32.cmake): a
# change to one is tried with the tests that .ci/run's windows part runs under Wine, in the order
# it runs them: first the edge's own test (tests/windows_edge_test.cpp, a second, with no
# binoct.exe built), then binoct.exe's. Each worker has its own Wine prefix, made once and kept
# for the next run (WINE_PREFIX and the worker's number, or --wine-prefix's), and its own Wine
# server, which stays while the programs are started again and again and ends itself once the run
# is over. They are too slow for CI's sample.
WINDOWS_ONLY = "src/*windows*"
EDGE_TEST = "windows_edge_test"
WINE_TESTS = [EDGE_TEST, "transcript_test", "lockstep_test", "console_test", "wine_console_test"]
WINE = "/usr/lib/wine/wine64"
WINE_PREFIX = "/root/binoct-mutants-wine-"


def windows_failing_test(worker, timed=None):
    """As Worker.first_failing_test, for binoct.exe built from the worker's tree and run under
    Wine. From prepare_windows (`timed` given), it starts the worker's Wine server, making its
    prefix where there is none yet, and configures its Windows build afresh."""
    build = worker.build.with_name(worker.build.name + "-windows")
    prefix = Path(f"{worker.wine_prefix}{worker.index}")
    env = {"WINEPREFIX": str(prefix), "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
           "BINOCT_WRAPPER": WINE, "BINOCT_WINDOWS": "1"}
    log = []
    if timed is not None:  # from prepare_windows, before any change
        # Not run(): the server, and the services that wineboot starts, stay, holding what they
        # were given as their output.
        quiet = {"env": {**os.environ, **env}, "stdin": subprocess.DEVNULL,
                 "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        prefix.mkdir(exist_ok=True)
        # A kept build may hold a change's objects, newer than the tree's restored files.
        shutil.rmtree(build, ignore_errors=True)
        subprocess.run(["/usr/lib/wine/wineserver64", "--persistent=600"], **quiet)
        if subprocess.run([WINE, "wineboot", "--init"], **quiet).returncode != 0:
            return f"no Wine prefix in {prefix}"
    if not (build / "build.ninja").is_file() and run(
            ["cmake", "-S", str(worker.tree), "-B", str(build), "-G", "Ninja",
             "-DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake",
             f"-DCMAKE_CXX_FLAGS={CXX_FLAGS}"], worker.tree, log=log) != 0:
        return "".join(log)[-3000:]
    built = set()
    for name in WINE_TESTS:
        target = EDGE_TEST if name == EDGE_TEST else "binoct"
        if target not in built:
            if run(["cmake", "--build", str(build), "--target", target], ROOT, log=log) != 0:
                return "".join(log)[-3000:]
            built.add(target)
        if name == EDGE_TEST:
            command = [WINE, str(build / f"{EDGE_TEST}.exe")]
        else:
            command = ["python3", f"{worker.tree}/tests/{name}.py", str(build / "binoct.exe"),
                       "-f"]
        began = time.monotonic()
        # wine_console_test's screen, under a loaded machine's Wine, now and then fails the
        # unchanged program: a failure of binoct.exe's tests counts only when the test fails
        # again. The edge's own test always answers the same.
        for _ in range(1 if name == EDGE_TEST else 2):
            log = []
            status = run(command, build, env=env, log=log,
                         timeout=worker.timeouts.get("windows " + name, LEAST_TEST_SECONDS * 10))
            if status in (0, None):
                break
        if timed is not None:
            timed["windows " + name] = max(timed.get("windows " + name, 0),
                                           time.monotonic() - began)
        if status != 0:
            lines = [line.replace(f"{worker.tree}/", "") for line in "".join(log).splitlines()]
            if status is None:
                return name, f"{name}: no answer in its time, as a program that never ends"
            if name == EDGE_TEST:
                # Its first line names the first case that failed, and how.
                return name, f"{name}: {lines[0] if lines else 'stopped with no case named'}"
            return name, failure_summary(command, lines)
    return None


def prepare_windows(workers):
    """Each worker's Windows build and Wine prefix, side by side, with the Wine tests run on the
    unchanged binoct.exe, which sets their time limits; False where one does not pass."""
    timed = {}
    failed = []
    threads = [threading.Thread(target=lambda worker: failed.append(
        windows_failing_test(worker, timed)), args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for failing in failed:
        if failing:
            print("== the unchanged binoct.exe does not pass under Wine:")
            print(failing if isinstance(failing, str) else "\n".join(failing))
            return False
    for name, seconds in timed.items():
        workers[0].timeouts[name] = max(LEAST_TEST_SECONDS, 10 * seconds)
    print(f"== the Wine tests of the unchanged binoct.exe took {sum(timed.values()):.0f} s")
    return True


class Change:
    """One wrong program: a file of src/ and what its text becomes."""

    def __init__(self, path, label, apply, shown_by="", line_number=None, generated=None):
        self.path = path
        self._label = label
        self.apply = apply
        self.shown_by = shown_by
        self.line_number = line_number  # of a row of tests/mutants.tsv
        self.generated = generated  # the generate_mutants.Mutant

    def label(self):
        return self._label


def table_change(line_number, path, original, replacement, shown_by):
    def apply(text):
        return text.replace(original, replacement, 1)

    return Change(path, f"{TABLE.name}:{line_number} {path}: {original!r} -> {replacement!r}",
                  apply, shown_by, line_number=line_number)


def generated_change(mutant):
    return Change(mutant.path, f"{mutant.path}: {mutant.original!r} -> {mutant.mutated!r}"
                  + (f" (#{mutant.occurrence})" if mutant.occurrence > 1 else ""),
                  mutant.apply, generated=mutant)


def read_table():
    rows = []
    problems = []
    for number, line in enumerate(TABLE.read_text().splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = [field for field in line.split("\t") if field != ""]
        if len(fields) != 4:
            problems.append(f"{TABLE.name}:{number}: {len(fields)} fields, not 4: {line!r}")
            continue
        path, original, replacement, _ = fields
        rows.append(table_change(number, *fields))
        source = ROOT / path
        label = rows[-1].label()
        if not source.is_file():
            problems.append(f"{label}: no such file")
            continue
        found = source.read_text().count(original)
        if found != 1:
            problems.append(f"{label}: the original text is found {found} times, not once")
        if original == replacement:
            problems.append(f"{label}: the replacement is the original")
    return rows, problems


def read_kept():
    """The kept table: for each generated mutant that is the same program, its argument; and the
    files left out, with the reason. A row is the file, the original line, the changed line and
    the argument, separated by tabs; files left out whole have * for both lines, and their file
    field may be a pattern, as src/*windows*."""
    kept = {}
    files = {}
    problems = []
    for number, line in enumerate(KEPT.read_text().splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 4 or not all(fields):
            problems.append(f"{KEPT.name}:{number}: not four fields: {line!r}")
            continue
        if fields[1] == "*" and fields[2] == "*":
            files[fields[0]] = fields[3]
        else:
            kept["\t".join(fields[:3])] = (number, fields[3])
    return kept, files, problems


def left_out_by(path, left_out):
    """The pattern of the kept table that leaves the file `path` out whole, if any."""
    return next((pattern for pattern in left_out if fnmatch.fnmatch(path, pattern)), None)


def run(command, cwd, env=None, log=None, timeout=None):
    """The command's exit status, or None when it ran out of time. The command runs in a process
    group of its own, all of which is ended when its time runs out: a changed program that never
    ends, started by a test script, ends with it."""
    merged = dict(os.environ)
    merged.update(env or {})
    with subprocess.Popen(command, cwd=cwd, env=merged, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace", start_new_session=True) as process:
        try:
            output, _ = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            if log is not None:
                log.append(f"no answer after {timeout:.0f} s\n")
            return None
    if log is not None:
        log.append(output)
    return process.returncode


def end_strays(build):
    """Ends every process still running a program of `build`, or one under qemu, once its test
    has ended. A test that gives the program a terminal starts it in a session of its own, beyond
    the process group that run() ends, so a changed program that never ends would otherwise
    outlive its test and hold a core."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            arguments = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if any(argument.startswith(f"{build}/".encode()) for argument in arguments):
            try:
                os.kill(int(entry.name), signal.SIGKILL)
            except OSError:
                pass


def names_a_test(shown_by, known):
    """True when `shown_by` begins with the name of a test, or a part of one, that exists, and
    holds no path of a scratch tree."""
    first = re.split(r"[ :]", shown_by, maxsplit=1)[0]
    return bool(first) and not re.search(r"tree-\d+/", shown_by) and any(
        first in name for name in known)


def rewrite_shown_by(rows, descriptions, known):
    """Writes each killed row's first failure into its fourth field: where that is ?, or, with the
    names of the tests that exist (`known`), where it names none of them."""
    lines = TABLE.read_text().splitlines()
    changed = 0
    for row in rows:
        description = descriptions.get(row.line_number)
        if not description:
            continue
        fields = lines[row.line_number - 1].split("\t")
        if fields[-1] == "?" or (known and not names_a_test(fields[-1], known)):
            print(f"{TABLE.name}:{row.line_number}: {fields[-1]!r} -> {description!r}")
            fields[-1] = description
            lines[row.line_number - 1] = "\t".join(fields)
            changed += 1
    TABLE.write_text("\n".join(lines) + "\n")
    print(f"== {changed} rows' fourth field rewritten")


def copy_repository(destination):
    files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                           stdout=subprocess.PIPE).stdout.decode().split("\0")
    for name in files:
        if not name or name.startswith("fuzz/corpus/"):
            continue
        source = ROOT / name
        target = destination / name
        target.parent.mkdir(parents=True, exist_ok=True)
        if source.is_file():
            shutil.copy2(source, target)


def gtest_failure(lines):
    """The first failed test of a GoogleTest run and the message of its first failure: the first
    line that is neither indented, nor GoogleTest's own, nor a file position."""
    own = ("Expected", "Value of", "Actual", "Failed", "[", "Which is")
    messages = [line for line in lines if line and not line.startswith((" ",) + own)
                and not line.endswith("Failure") and not re.match(r"\S+:\d+: ", line)]
    failed = [line for line in lines if line.startswith("[  FAILED  ]")]
    if not failed:
        return None
    name = failed[0].split("]", 1)[1].split(",")[0].split(" (")[0].strip()
    return f"{name}: {messages[0]}" if messages else name


def python_failure(script, lines):
    """The first failed test of a unittest run, as SCRIPT Class.test, and its error's line."""
    for index, line in enumerate(lines):
        found = re.match(r"^(FAIL|ERROR): (\w+) \((?:\w+\.)*?(\w+)\.\w+\)", line)
        if found:
            errors = [later for later in lines[index:] if re.match(r"^\w*(Error|Exception)", later)]
            name = f"{script} {found.group(3)}.{found.group(2)}"
            return f"{name}: {errors[0]}" if errors else name
    return None


def failure_summary(command, lines):
    script = Path(command[1]).stem if command[0] == "python3" else None
    summary = python_failure(script, lines) if script else gtest_failure(lines)
    if summary:
        return summary
    return f"{script or Path(command[0]).name} stopped with no test failed, as a crash stops"


class Worker:
    def __init__(self, index, scratch, variant=""):
        self.index = index
        self.tree = scratch / f"tree-{index}"
        self.build = scratch / f"build-{index}{variant}"
        self.timeouts = {}
        self.wine_prefix = WINE_PREFIX
        self.env = {}
        # The same tree in a sanitizer build (SANITIZED_CMAKE), once made; False where it does
        # not build.
        self.sanitized = None

    def prepare(self, compiler, flags, launcher):
        copy_repository(self.tree)
        log = []
        status = run(["cmake", "-S", str(self.tree), "-B", str(self.build), "-G", "Ninja",
                      "-DCMAKE_BUILD_TYPE=None", f"-DCMAKE_CXX_FLAGS={flags}",
                      f"-DCMAKE_CXX_COMPILER={compiler}", "-DBUILD_TESTING=ON",
                      f"-DCMAKE_CXX_COMPILER_LAUNCHER={launcher}"],
                     ROOT, log=log)
        # The program too, whose own flags differ from the tests': a tree where it does not
        # build would count every change that reaches the process tests as not compiling.
        if status == 0:
            status = self.compile([FAST_TESTS[0][0], "binoct", "edge_shim"], log)
        return status, "".join(log)

    def sanitized_worker(self, compiler):
        """This worker's tree in a sanitizer build, configured and built the first time it is
        asked for; None where that fails (the log is printed)."""
        if self.sanitized is None:
            other = Worker(self.index, self.build.parent, "-sanitized")
            other.env = SANITIZED_ENV
            other.timeouts = {name: SLOWER_RUN_FACTOR * seconds
                              for name, seconds in self.timeouts.items()}
            log = []
            status = run(["cmake", "-S", str(self.tree), "-B", str(other.build), "-G", "Ninja",
                          "-DCMAKE_BUILD_TYPE=None", f"-DCMAKE_CXX_COMPILER={compiler}",
                          "-DBUILD_TESTING=ON", *SANITIZED_CMAKE], ROOT, log=log)
            self.sanitized = other if status == 0 else False
            if status != 0:
                print("".join(log)[-3000:])
        return self.sanitized or None

    def compiled_sources(self):
        """The files of src/ that this build compiles."""
        commands = json.loads((self.build / "compile_commands.json").read_text())
        return {Path(entry["file"]).resolve().relative_to(self.tree.resolve()).as_posix()
                for entry in commands if "/src/" in entry["file"]}

    def test_names(self):
        """The names of every test: each GoogleTest program's, its suites' and tests' (as
        Prefix/Suite.Test/param), and each tests/*_test.py script's and its classes'."""
        names = set()
        for target, _, _ in FAST_TESTS:
            names.add(target)
            self.compile([target], [])
            listing = subprocess.run([str(self.build / "tests" / target), "--gtest_list_tests"],
                                     stdout=subprocess.PIPE, text=True).stdout
            suite = ""
            for line in listing.splitlines():
                if not line.startswith(" "):
                    suite = line.strip()
                elif line.strip():
                    names.add(suite + line.split()[0])
        for script in (self.tree / "tests").glob("*_test.py"):
            names.add(script.stem)
            names.update(re.findall(r"^class (\w+)\(", script.read_text(), re.M))
        return names

    def test_output_lines(self, log):
        """What a test printed, a line each, without this tree's path and GoogleTest's notes."""
        return [line.replace(f"{self.tree}/", "") for line in "".join(log).splitlines()
                if line and not line.startswith(("Running main", "Note:"))]

    def compile(self, targets, log):
        return run(["cmake", "--build", str(self.build), "--target", *targets], ROOT, log=log)

    def tests_for(self, path, with_process):
        own = OWN_TEST.get(Path(path).name, Path(path).stem + "_test")
        fast = sorted(FAST_TESTS, key=lambda test: test[0] != own)
        if path in PROCESS_ONLY:
            return [], process_tests(self.tree)
        return fast, process_tests(self.tree) if with_process else []

    def first_failing_test(self, path="", with_process=False, timed=None):
        """The test that fails first and the start of what it said, or None; a string when a
        test does not build. The fast tests run first, the file's own test first of them, as it
        needs the least rebuilt for a change to a header; the process tests run only where they
        are asked for, or where no fast test reaches the file."""
        fast, process = self.tests_for(path, with_process)
        built = set()
        for target, command, env in fast + process:
            if target not in built:
                log = []
                if self.compile(target.split(), log) != 0:
                    return "".join(log)[-3000:]
                built.add(target)
            log = []
            command = [part.replace("{tree}", str(self.tree)).replace("{build}", str(self.build))
                       for part in command]
            if (self.build / command[0]).is_file():
                command[0] = str(self.build / command[0])
            name = Path(command[1]).stem if command[0] == "python3" else target
            began = time.monotonic()
            status = run(command, self.build, env={**env, **self.env}, log=log,
                         timeout=self.timeouts.get(name, LEAST_TEST_SECONDS * 10))
            if timed is not None:
                timed[name] = time.monotonic() - began
            if status != 0:
                end_strays(self.build)
                lines = self.test_output_lines(log)
                if status is None:
                    return name, f"{name}: no answer in its time, as a program that never ends"
                return name, failure_summary(command, lines)
        return None

    def emulated_failing_test(self):
        """As first_failing_test, for the vector helpers' test and the transcripts, already
        built, under qemu on each of EMULATED_CPUS; None where none fails or there is no qemu."""
        for cpu in EMULATED_CPUS if QEMU else []:
            wrapper = f"{QEMU} -cpu {cpu}"
            for name, command, env in [
                    ("digit_vectors_test", [QEMU, "-cpu", cpu, "tests/digit_vectors_test", *GTEST],
                     {}),
                    ("transcript_test", ["python3", f"{self.tree}/tests/transcript_test.py",
                                         "binoct"],
                     {"BINOCT_WRAPPER": wrapper, "BINOCT_NO_ADDRESS_LIMIT": "1"})]:
                log = []
                status = run(command, self.build, env=env, log=log,
                             timeout=SLOWER_RUN_FACTOR * self.timeouts.get(name, LEAST_TEST_SECONDS))
                if status != 0:
                    end_strays(self.build)
                    lines = self.test_output_lines(log)
                    summary = "no answer in its time" if status is None \
                        else failure_summary(command[3:] if command[0] == QEMU else command, lines)
                    return f"{name} on qemu -cpu {cpu}", summary
        return None

    def try_change(self, change, with_process, compiler):
        source = self.tree / change.path
        pristine = source.read_text()
        source.write_text(change.apply(pristine))
        try:
            if fnmatch.fnmatch(change.path, WINDOWS_ONLY):
                failing = windows_failing_test(self)
            else:
                failing = self.first_failing_test(change.path, with_process)
                if failing is None:
                    failing = self.emulated_failing_test()
                sanitized = self.sanitized_worker(compiler) if failing is None else None
                if sanitized:
                    # A change that builds in the plain tree and not here says nothing of the
                    # tests: it stays a survivor.
                    failing = sanitized.first_failing_test(change.path, False)
                    failing = (failing[0] + " (sanitizer build)", failing[1]) \
                        if failing and not isinstance(failing, str) else None
            if isinstance(failing, str):
                return "does not build", failing
            return ("killed by " + failing[0], failing[1]) if failing else ("SURVIVED", "")
        finally:
            source.write_text(pristine)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workers", type=int, default=max(1, min(4, os.cpu_count() or 1)))
    parser.add_argument("--only", default="", help="only the changes whose text holds this")
    parser.add_argument("--files", default="*", help="only the changes to these files of src/, "
                        "patterns separated by commas (src/numerals.*,src/octal_stream.*)")
    parser.add_argument("--keep", help="build in this folder and keep it")
    parser.add_argument("--verbose", action="store_true", help="say how each change failed")
    parser.add_argument("--describe", action="store_true",
                        help="run the exhaustive test first, and write how each change failed "
                        "into the rows whose fourth field is ?")
    parser.add_argument("--refresh", action="store_true",
                        help="write into each row's fourth field the test that fails first and "
                        "its message, where the field names no test that exists")
    parser.add_argument("--generated", action="store_true",
                        help="every generated mutant, not the rows of tests/mutants.tsv")
    parser.add_argument("--sample", type=int, default=0,
                        help="besides the rows, this many generated mutants, chosen at random")
    parser.add_argument("--seed", type=int, help="the seed of the sample (printed when not given)")
    parser.add_argument("--list", help="only the generated mutants named in this file, one a "
                        "line as tests/mutants_kept.tsv names them (a --survivors file)")
    parser.add_argument("--survivors", help="write the generated mutants that survive here, as "
                        "rows of tests/mutants_kept.tsv with ? for the argument")
    parser.add_argument("--compiler", default=shutil.which("clang++") or "g++")
    parser.add_argument("--wine-prefix", default=WINE_PREFIX,
                        help="the Wine prefixes of the workers are this and each one's number, "
                        f"made where they are not yet (default {WINE_PREFIX}N)")
    options = parser.parse_args()
    options.launcher = ""

    if options.describe:
        FAST_TESTS.sort(key=lambda test: test[0] != "exhaustive_test")
    rows, problems = read_table()
    kept, left_out, kept_problems = read_kept()
    problems += kept_problems
    mutants = generate()
    names = {mutant.key() for mutant in mutants}
    # A kept row whose line has changed: its argument is for a line that is gone, and the mutants
    # of the new line are tried as any others. The whole run fails on one that claimed the same
    # program, to be argued again; other runs, CI's among them, only report it, so that a change
    # to a line is not stopped by the table of another check.
    stale_open = 0
    for key, (number, argument) in kept.items():
        if key in names:
            continue
        if argument.startswith(OPEN):
            stale_open += 1
        elif options.generated:
            problems.append(f"{KEPT.name}:{number}: no longer generated: {key!r}")
        else:
            print(f"== {KEPT.name}:{number}: no longer generated, to be argued again: {key!r}")
    if stale_open:
        print(f"== {stale_open} open rows of {KEPT.name} are no longer generated: remove them")
    for problem in problems:
        print(problem)
    if problems:
        print("== the tables are stale: fix the rows above")
        return 1
    changes = [] if options.generated else rows
    if options.generated or options.sample:
        candidates = [generated_change(mutant) for mutant in mutants
                      if not left_out_by(mutant.path, left_out)
                      and not (options.sample and fnmatch.fnmatch(mutant.path, WINDOWS_ONLY))
                      and (options.generated or mutant.key() not in kept)]
        if options.sample:
            seed = options.seed if options.seed is not None else random.SystemRandom().randrange(
                10**6)
            chosen = random.Random(seed).sample(candidates, min(options.sample, len(candidates)))
            print(f"== {len(chosen)} of {len(candidates)} generated mutants, seed {seed}: "
                  f"rerun with --sample {options.sample} --seed {seed}")
            candidates = chosen
        changes += candidates
    if options.list:
        listed = {"\t".join(line.split("\t")[:3])
                  for line in Path(options.list).read_text().splitlines()}
        changes = [generated_change(mutant) for mutant in mutants if mutant.key() in listed]
    changes = [change for change in changes if options.only in change.label() + change.shown_by
               and any(fnmatch.fnmatch(change.path, pattern)
                       for pattern in options.files.split(","))]
    # Changes of one file together: the workers take them in turn, so that each tree changes one
    # file after another.
    changes.sort(key=lambda change: (change.path, change.line_number or 0))
    # The process tests also run for what the fast tests leave alive where the check must know
    # whether any test kills it.
    with_process = True

    began = time.monotonic()
    scratch = Path(options.keep) if options.keep else Path(tempfile.mkdtemp(prefix="mutants-"))
    scratch.mkdir(parents=True, exist_ok=True)
    workers = [Worker(index, scratch) for index in range(max(1, options.workers))]
    for worker in workers:
        worker.wine_prefix = options.wine_prefix
    failures = []
    lock = threading.Lock()

    flags = CXX_FLAGS
    if "clang" in Path(options.compiler).name:
        flags += " " + CLANG_FLAGS
        # The program is built without exceptions and type information, the tests with them,
        # and clang takes a precompiled header only where they match: one header for each, and
        # a launcher that hands each compile the one that matches it (and none to the edge
        # test's shim library, built as position-independent code).
        header = scratch / "standard.h"
        header.write_text("".join(f"#include <{name}>\n" for name in STANDARD_HEADERS))
        bare = ["-fno-exceptions", "-fno-rtti"]
        if all(run([options.compiler, "-std=c++20", *flags.split(), *extra, "-x", "c++-header",
                    str(header), "-o", f"{header}{suffix}.pch"], scratch) == 0
               for extra, suffix in (([], ""), (bare, ".bare"))):
            launcher = scratch / "with-pch"
            launcher.write_text(
                "#!/bin/sh\n"
                'case " $* " in *" -fPIC "*) exec "$@" ;; esac\n'
                f'pch={header}.pch\n'
                'case " $* " in *" -fno-exceptions "*) '
                f"pch={header}.bare.pch ;; esac\n"
                'exec "$@" -include-pch "$pch"\n')
            launcher.chmod(0o755)
            flags += " -std=c++20"
            options.launcher = str(launcher)

    def prepare(worker):
        status, log = worker.prepare(options.compiler, flags, options.launcher)
        if status != 0:
            with lock:
                failures.append(f"worker {worker.index}: the unchanged tree does not build")
                print(log)

    threads = [threading.Thread(target=prepare, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        print("\n".join(failures))
        return 1
    compiled = workers[0].compiled_sources()
    for path in sorted({mutant.path for mutant in mutants}):
        if path.endswith(".cpp") and path not in compiled and not left_out_by(path, left_out) \
                and not fnmatch.fnmatch(path, WINDOWS_ONLY):
            print(f"== {path} is not built here, and {KEPT.name} gives no reason to leave it out")
            return 1
    for pattern, reason in sorted(left_out.items()):
        matched = sorted({mutant.path for mutant in mutants
                          if fnmatch.fnmatch(mutant.path, pattern)})
        print(f"== left out: {pattern} ({', '.join(matched) or 'no file now'}): {reason}")
    timed = {}
    # The process tests run unchanged only where a change surely needs them; a change that
    # survives the fast tests runs them anyway, with the longest time.
    failing = workers[0].first_failing_test("src/numerals.cpp", False, timed)
    if failing is None and any(change.path in PROCESS_ONLY for change in changes):
        failing = workers[0].first_failing_test("src/main.cpp", True, timed)
    if failing:
        if isinstance(failing, str):
            print("== the unchanged tests do not build")
            print(failing)
        else:
            print(f"== the unchanged program fails {failing[0]}: nothing can be learnt from "
                  "the changes")
            print(failing[1])
        return 1
    timeouts = {name: max(LEAST_TEST_SECONDS, 10 * seconds) for name, seconds in timed.items()}
    for worker in workers:
        worker.timeouts = timeouts
    if any(fnmatch.fnmatch(change.path, WINDOWS_ONLY) for change in changes) and \
            not prepare_windows(workers):
        return 1
    print(f"== built {len(workers)} trees and ran the tests unchanged in "
          f"{time.monotonic() - began:.0f} s; {len(changes)} changes to try")

    results = {}
    descriptions = {}
    queue = list(reversed(changes))

    def work(worker):
        while True:
            with lock:
                if not queue:
                    return
                change = queue.pop()
            started = time.monotonic()
            outcome, log = worker.try_change(change, with_process, options.compiler)
            with lock:
                key = change.generated.key() if change.generated else None
                results[id(change)] = outcome
                if change.line_number and outcome.startswith("killed"):
                    descriptions[change.line_number] = log.replace("\n", " ").replace("\t", " ")
                if key in kept and outcome == "SURVIVED":
                    outcome = "open: not yet judged" if kept[key][1].startswith(OPEN) \
                        else "kept: same program"
                elif key in kept and kept[key][1].startswith(OPEN) and outcome.startswith("killed"):
                    outcome += " (open row: remove it)"
                elif key in kept:
                    outcome += ", but kept as the same program"
                results[id(change)] = outcome
                print(f"{outcome:<30} {time.monotonic() - started:5.1f} s  {change.label()}")
                if outcome.startswith(("killed", "kept", "open")) and "but kept" not in outcome:
                    if options.verbose and outcome.startswith("killed"):
                        print("    " + log.replace("\n", "\n    "))
                    continue
                if change.generated and outcome == "does not build":
                    continue
                if change.shown_by:
                    print(f"    the input that shows it: {change.shown_by}")
                if log and (options.verbose or not change.generated):
                    print(log)
                failures.append(change.label() + ": " + outcome)

    threads = [threading.Thread(target=work, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if options.describe or options.refresh:
        rewrite_shown_by(rows, descriptions, workers[0].test_names() if options.refresh else None)
    if not options.keep:
        shutil.rmtree(scratch, ignore_errors=True)

    by_file = {}
    for change in changes:
        counts = by_file.setdefault(change.path, {"changes": 0, "does not build": 0, "killed": 0,
                                                  "kept": 0, "open": 0, "survived": 0})
        outcome = results[id(change)]
        counts["changes"] += 1
        if outcome.startswith("killed"):
            counts["killed"] += 1
        elif outcome == "does not build" and change.generated:
            counts["does not build"] += 1
        elif outcome.startswith("kept"):
            counts["kept"] += 1
        elif outcome.startswith("open"):
            counts["open"] += 1
        else:
            counts["survived"] += 1
    print("== file: changes, not compiling, killed, kept as the same program, open, survived")
    totals = {}
    for path, counts in sorted(by_file.items()) + [("all", totals)]:
        if counts:
            print(f"{path}: " + ", ".join(str(count) for count in counts.values()))
        for name, count in counts.items() if counts is not totals else ():
            totals[name] = totals.get(name, 0) + count
    if options.survivors:
        with open(options.survivors, "w") as out:
            for change in changes:
                if change.generated and results[id(change)] == "SURVIVED":
                    out.write(change.generated.key() + "\t?\n")
    print(f"== {len(changes)} changes in {time.monotonic() - began:.0f} s on {len(workers)} "
          "workers")
    if failures:
        print("== FAILED:\n" + "\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
