#!/usr/bin/env python3
"""Shows that the tests fail for every wrong program: the one-line mutants of src/ that
tests/generate_mutants.py proposes, and the rows of tests/mutants.tsv.

tests/mutants.tsv holds one row a mutant, four fields separated by tabs: the file of src/; its
line, stripped of its indentation (with " #N" where the file holds that line more than once, N
counting from the top); the line as changed; and the verdict:
  killed      a wrong program, which every run of this check tries, and which a test must kill;
  same: WHY   the same program in disguise, for the reason given: the same output, exit status
              and documented system calls on every input;
  open: WHY   a survivor not yet judged, in a file being rewritten (counted, never sampled).
A file left out whole has * for both lines and the verdict "left out: WHY". A mutant is named by
its lines, never by a line number, so that code moving leaves the table valid; a row whose line
is no longer in its file is stale, and the check fails until the row goes or is made again.

How each test runs is the test suite's own description (tests/CMakeLists.txt): the check takes
every test of each build from `ctest --show-only=json-v1`, with its command and environment, and
runs, for a mutant of a file, those labelled fast (each GoogleTest program once, as a whole, the
file's own test first), then those labelled process (no fast test reaches src/descriptors.cpp,
src/file_space.cpp and src/main.cpp, so they start there) and emulated; a mutant that all of them
pass then runs the fast tests again, or for those three files the process tests, in a sanitizer
build of its tree (BINOCT_SANITIZE), made the first time it is needed, where a byte read or
written past a buffer is a kill even when no output changes. Before that, a mutant that passes
every test is built whole, and where every object file of the build is byte for byte the one of
the unchanged tree, it is the unchanged program as built here ("unchanged build"): a line that no
build compiles (another system's branch of an #if), or a change the compiler makes nothing of. It
needs no row, and it is never a survivor; a row that calls it killed fails the check. A mutant of a file that only the Windows build compiles
(src/*windows*) runs the Windows build's fast and process tests, under Wine. Each test stops at
its first failure, and the mutant at its first failing test; a test that runs ten times longer
than it does unchanged counts as a kill, as the program never ends.

Usage: tests/mutation_check.py [--sample N [--seed S] | --generated | --list FILE]
                               [--files PATTERNS] [--only TEXT] [--workers N] [--keep DIR]
                               [--survivors FILE] [--verbose]

By default it tries every row whose verdict is killed and N generated mutants chosen with a
printed seed (--sample N, 0 unless given), never a Windows one: CI's run. --generated tries every
generated mutant and every row, and fails also where a row kept as the same program is killed.
Each worker has its own copy of the repository and build folders, configured and built once; a
mutant then costs the rebuild of what it touches for the tests it runs.
"""

import argparse
import fnmatch
import hashlib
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
from dataclasses import dataclass, field
from pathlib import Path

from generate_mutants import Mutant, generate

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests" / "mutants.tsv"
KILLED, SAME, OPEN, LEFT_OUT = "killed", "same:", "open:", "left out:"
UNCHANGED = "unchanged build"
COLUMNS = ["mutants", "not compiling", "unchanged", "killed", "same", "open", "survived"]

# The labels of tests/CMakeLists.txt that the check runs, in this order.
LABELS = ["fast", "process", "emulated"]
# The files that only the process tests reach: the system calls and the process entry.
PROCESS_ONLY = {"src/descriptors.cpp", "src/file_space.cpp", "src/main.cpp"}
# The fast test that drives a file of src/ most directly, where its name does not say it (a file
# NAME.cpp or NAME.h is driven by NAME_test otherwise).
OWN_TEST = {"blanks.h": "digit_vectors_test", "entries.cpp": "dialogue_test",
            "dialogue.cpp": "dialogue_test", "octal_stream.cpp": "numerals_test",
            "allocation.cpp": "dialogue_test"}
WINDOWS_ONLY = "src/*windows*"
# Optimised enough that the tests are quick, little enough that a rebuild is; with the standard
# library's checks of every index, so that a change that reads or writes out of range aborts, as
# the sanitizer build would judge it.
CXX_FLAGS = "-O1 -D_GLIBCXX_ASSERTIONS"
# With clang, undefined behaviour that UBSan sees (a shift by 64, a signed overflow, an index past
# a fixed array) stops the program at once, with no run-time library; and every loop is built as
# written: clang otherwise takes a loop without side effects to end, and may build a loop that a
# change has made endless as the loop it was (g++, as CI builds, keeps it endless).
CLANG_FLAGS = "-fsanitize=undefined -fsanitize-trap=undefined -fno-finite-loops"
# With clang, every file is compiled with these standard headers and GoogleTest's already parsed,
# once, into a precompiled header: they are most of the time it takes to compile a file.
STANDARD_HEADERS = ["algorithm", "array", "bit", "cstddef", "cstdint", "cstdio", "cstdlib",
                    "cstring", "memory", "optional", "random", "span", "string", "string_view",
                    "utility", "vector", "emmintrin.h", "tmmintrin.h", "gtest/gtest.h"]
SANITIZED_CMAKE = ["-DBINOCT_SANITIZE=ON", "-DCMAKE_CXX_FLAGS=-O1"]
WINDOWS_CMAKE = ["-DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake",
                 f"-DCMAKE_CXX_FLAGS={CXX_FLAGS}"]
# A test is given ten times what it takes unchanged, and never less than this, three times the
# patience of the process tests' waits (30 s), one of which a test may spend before it tries
# again (wine_console_test); in the sanitizer build, this many times more than in the plain one.
LEAST_TEST_SECONDS = 90
SANITIZED_FACTOR = 5


# --- The table.

@dataclass
class Row:
    path: str
    original: str  # with " #N" where it is the Nth line of that text
    mutated: str
    verdict: str
    number: int

    def key(self):
        return f"{self.path}\t{self.original}\t{self.mutated}"

    def mutant(self):
        text, occurrence = self.original, 1
        found = re.fullmatch(r"(.*) #(\d+)", text)
        if found:
            text, occurrence = found.group(1), int(found.group(2))
        return Mutant(self.path, text, self.mutated, occurrence, "table")


def read_table():
    """The rows, the files left out (pattern: reason) and what is wrong with the table."""
    rows, left_out, problems = [], {}, []
    keys = set()
    for number, line in enumerate(TABLE.read_text().splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 4 or not all(fields):
            problems.append(f"{TABLE.name}:{number}: not four fields: {line!r}")
            continue
        path, original, mutated, verdict = fields
        if original == "*" and mutated == "*" and verdict.startswith(LEFT_OUT):
            left_out[path] = verdict
            continue
        row = Row(path, original, mutated, verdict, number)
        if not (verdict == KILLED or verdict.startswith((SAME, OPEN))):
            problems.append(f"{TABLE.name}:{number}: no verdict of a row: {verdict!r}")
        elif row.key() in keys:
            problems.append(f"{TABLE.name}:{number}: a second row of the mutant {row.key()!r}")
        elif original == mutated:
            problems.append(f"{TABLE.name}:{number}: the changed line is the line")
        else:
            try:
                row.mutant().apply((ROOT / path).read_text())
                rows.append(row)
                keys.add(row.key())
            except (OSError, ValueError):
                problems.append(f"{TABLE.name}:{number}: stale: {path} has no line "
                                f"{original!r} any more: the row goes, or is made again")
    return rows, left_out, problems


def left_out_by(path, left_out):
    return next((pattern for pattern in left_out if fnmatch.fnmatch(path, pattern)), None)


# --- Running commands.

def run(command, cwd, env=None, log=None, timeout=None):
    """The command's exit status, or None when it ran out of time. The command runs in a process
    group of its own, all of which is ended when its time runs out: a changed program that never
    ends, started by a test script, ends with it."""
    with subprocess.Popen(command, cwd=cwd, env={**os.environ, **(env or {})},
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, errors="replace",
                          start_new_session=True) as process:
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
    """Ends every process still running a program of `build` once its test has ended. A test that
    gives the program a terminal starts it in a session of its own, beyond the process group that
    run() ends, so a changed program that never ends would otherwise outlive its test."""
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


def copy_repository(destination):
    files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                           stdout=subprocess.PIPE).stdout.decode().split("\0")
    for name in files:
        source = ROOT / name
        if name and source.is_file():
            target = destination / name
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, target)


def gtest_failure(lines):
    """The first failed test of a GoogleTest run and the message of its first failure."""
    own = ("Expected", "Value of", "Actual", "Failed", "[", "Which is")
    messages = [line for line in lines if line and not line.startswith((" ",) + own)
                and not line.endswith("Failure") and not re.match(r"\S+:\d+: ", line)]
    failed = [line for line in lines if line.startswith("[  FAILED  ]")]
    if not failed:
        return None
    name = failed[0].split("]", 1)[1].split(",")[0].split(" (")[0].strip()
    return f"{name}: {messages[0]}" if messages else name


def python_failure(lines):
    """The first failed test of a unittest run, as Class.test, and its error's line."""
    for index, line in enumerate(lines):
        found = re.match(r"^(FAIL|ERROR): (\w+) \((?:\w+\.)*?(\w+)\.\w+\)", line)
        if found:
            errors = [later for later in lines[index:] if re.match(r"^\w*(Error|Exception)", later)]
            name = f"{found.group(3)}.{found.group(2)}"
            return f"{name}: {errors[0]}" if errors else name
    return None


# --- The tests, as the suite describes them.

@dataclass
class Test:
    name: str
    command: list
    environment: dict
    directory: str
    label: str
    targets: list  # the files of the build it runs, relative to it, which ninja builds
    setup: bool = False  # a fixture's first test, which the others need
    cleanup: bool = False
    seconds: float = 0.0  # unchanged


def suite_tests(build):
    """The tests of `build` that the check runs, as ctest describes them: each GoogleTest program
    once, whole, stopping at its first failure; every other test as it is."""
    listing = subprocess.run(["ctest", "--test-dir", str(build), "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    tests, programs = [], {}
    for entry in json.loads(listing)["tests"]:
        properties = {item["name"]: item["value"] for item in entry.get("properties", [])}
        labels = properties.get("LABELS", [])
        setup, cleanup = "FIXTURES_SETUP" in properties, "FIXTURES_CLEANUP" in properties
        label = next((name for name in LABELS if name in labels), None)
        if (label is None and not (setup or cleanup)) or properties.get("WILL_FAIL") or \
                properties.get("DISABLED"):
            continue
        command = entry["command"]
        environment = dict(item.split("=", 1) for item in properties.get("ENVIRONMENT", []))
        directory = properties.get("WORKING_DIRECTORY", str(build))
        # The build's files in the command: an argument, the value of a -DNAME=VALUE, or one of a
        # list separated by semicolons, as CMake gives the objects of a target.
        paths = [path for part in command for path in part.split("=", 1)[-1].split(";")]
        targets = sorted({Path(path).relative_to(build).as_posix() for path in paths
                          if path.startswith(f"{build}/")})
        if any(part.startswith("--gtest_filter=") for part in command):
            if command[0] not in programs:
                programs[command[0]] = Test(Path(command[0]).name,
                                            [command[0], "--gtest_fail_fast", "--gtest_brief=1"],
                                            environment, directory, label, targets)
                tests.append(programs[command[0]])
            continue
        if Path(command[0]).name.startswith("python"):
            command = [*command, "-f"]  # unittest stops at its first failure
        tests.append(Test(entry["name"], command, environment, directory, label or "", targets,
                          setup, cleanup))
    return tests


class Build:
    """One build folder of a worker's tree, and the tests it describes."""

    def __init__(self, tree, folder, options, compiler, flags, launcher):
        self.tree, self.folder = tree, folder
        self.options, self.compiler, self.flags, self.launcher = options, compiler, flags, launcher
        self.tests = []
        self.factor = 1
        self.objects = {}  # the digest of each object file of the unchanged build

    def configure(self, log):
        command = ["cmake", "-S", str(self.tree), "-B", str(self.folder), "-G", "Ninja",
                   "-DCMAKE_BUILD_TYPE=None", "-DBUILD_TESTING=ON", *self.options]
        if self.compiler:
            command.append(f"-DCMAKE_CXX_COMPILER={self.compiler}")
        if self.flags:
            command += [f"-DCMAKE_CXX_FLAGS={self.flags}",
                        f"-DCMAKE_CXX_COMPILER_LAUNCHER={self.launcher}"]
        if run(command, ROOT, log=log) != 0 or run(["cmake", "--build", str(self.folder)], ROOT,
                                                     log=log) != 0:
            return False
        self.tests = suite_tests(self.folder)
        self.objects = self.object_digests()
        return True

    def object_digests(self):
        return {path: hashlib.sha256(path.read_bytes()).hexdigest()
                for path in sorted(self.folder.rglob("*.o"))}

    def unchanged(self, log):
        """Whether the whole build, made again, has every object file of the unchanged one."""
        return run(["cmake", "--build", str(self.folder)], ROOT, log=log) == 0 and \
            self.object_digests() == self.objects

    def compile(self, targets, log):
        return run(["cmake", "--build", str(self.folder), "--target", *targets], ROOT,
                   log=log) == 0

    def failing(self, tests, timeouts, timed=None):
        """The first of `tests` that fails, and what it said, or None; a string when one does not
        build."""
        built = set()
        for test in tests:
            wanted = [target for target in test.targets if target not in built]
            log = []
            if wanted and not self.compile(wanted, log):
                return "".join(log)[-3000:]
            built.update(wanted)
            log = []
            began = time.monotonic()
            limit = self.factor * timeouts.get(test.name, LEAST_TEST_SECONDS * 10)
            status = run(test.command, test.directory, env=test.environment, log=log,
                         timeout=limit)
            if timed is not None:
                timed[test.name] = time.monotonic() - began
            if status != 0:
                end_strays(self.folder)
                lines = [line.replace(f"{self.tree}/", "") for line in "".join(log).splitlines()
                         if line and not line.startswith(("Running main", "Note:"))]
                if status is None:
                    return test.name, "no answer in its time, as a program that never ends"
                said = gtest_failure(lines) or python_failure(lines) or \
                    (lines[0] if lines else "stopped with no test failed, as a crash stops")
                return test.name, said
        return None


class Worker:
    def __init__(self, index, scratch, options):
        self.index = index
        self.tree = scratch / f"tree-{index}"
        self.options = options
        self.plain = None
        self.sanitized = None  # made the first time it is needed; False where it does not build
        self.windows = None
        self.timeouts = {}

    def build(self, name, options, clang):
        compiler, flags, launcher = (self.options.compiler, self.options.flags,
                                     self.options.launcher) if clang else ("", "", "")
        return Build(self.tree, self.tree.parent / f"build-{self.index}{name}", options, compiler,
                     flags, launcher)

    def prepare(self, windows):
        copy_repository(self.tree)
        log = []
        self.plain = self.build("", [], True)
        if not self.plain.configure(log):
            return "".join(log)[-3000:]
        if windows:
            self.windows = self.build("-windows", WINDOWS_CMAKE, False)
            shutil.rmtree(self.windows.folder, ignore_errors=True)  # a kept one may hold a change
            if not self.windows.configure(log):
                return "".join(log)[-3000:]
            for test in self.windows.tests:
                if test.setup and run(test.command, test.directory, env=test.environment,
                                      log=log) != 0:
                    return f"the fixture's {test.name} failed: " + "".join(log)[-3000:]
        return None

    def finish(self):
        if self.windows:
            for test in self.windows.tests:
                if test.cleanup:
                    run(test.command, test.directory, env=test.environment)

    def sanitizer_build(self):
        if self.sanitized is None:
            other = self.build("-sanitized", SANITIZED_CMAKE, False)
            other.compiler = self.options.compiler
            other.factor = SANITIZED_FACTOR
            log = []
            self.sanitized = other if other.configure(log) else False
            if not self.sanitized:
                print("".join(log)[-3000:])
        return self.sanitized or None

    def order(self, tests, path, labels):
        """The tests of `labels`, in order: the label's order, the file's own test first, then
        the quickest first."""
        own = OWN_TEST.get(Path(path).name, Path(path).stem + "_test")
        chosen = [test for test in tests if test.label in labels]
        return sorted(chosen, key=lambda test: (labels.index(test.label), test.name != own,
                                                test.seconds))

    def try_mutant(self, mutant):
        source = self.tree / mutant.path
        pristine = source.read_text()
        source.write_text(mutant.apply(pristine))
        try:
            if fnmatch.fnmatch(mutant.path, WINDOWS_ONLY):
                failing = self.windows.failing(
                    self.order(self.windows.tests, mutant.path, ["fast", "process"]),
                    self.timeouts)
            else:
                labels = LABELS[1:] if mutant.path in PROCESS_ONLY else LABELS
                failing = self.plain.failing(self.order(self.plain.tests, mutant.path, labels),
                                             self.timeouts)
                if failing is None and self.plain.unchanged([]):
                    return UNCHANGED, ""
                sanitized = self.sanitizer_build() if failing is None else None
                if sanitized:
                    again = ["process"] if mutant.path in PROCESS_ONLY else ["fast"]
                    failing = sanitized.failing(self.order(sanitized.tests, mutant.path, again),
                                                self.timeouts)
                    # A change that builds in the plain tree and not here says nothing of the
                    # tests: it stays a survivor.
                    failing = (failing[0] + " (sanitizer build)", failing[1]) \
                        if failing and not isinstance(failing, str) else None
            if isinstance(failing, str):
                return "does not build", failing
            return ("killed by " + failing[0], failing[1]) if failing else ("SURVIVED", "")
        finally:
            source.write_text(pristine)


def clang_launcher(scratch, options):
    """With clang: the flags, and a launcher that hands each compile a precompiled header of the
    standard headers that matches its flags (the program is built without exceptions and type
    information, the tests with them; the edge test's shim, position-independent, gets none)."""
    flags = CXX_FLAGS
    if "clang" not in Path(options.compiler).name:
        return flags, ""
    flags += " " + CLANG_FLAGS
    header = scratch / "standard.h"
    header.write_text("".join(f"#include <{name}>\n" for name in STANDARD_HEADERS))
    bare = ["-fno-exceptions", "-fno-rtti"]
    if not all(run([options.compiler, "-std=c++20", *flags.split(), *extra, "-x", "c++-header",
                    str(header), "-o", f"{header}{suffix}.pch"], scratch) == 0
               for extra, suffix in (([], ""), (bare, ".bare"))):
        return flags, ""
    launcher = scratch / "with-pch"
    launcher.write_text(
        "#!/bin/sh\n"
        'case " $* " in *" -fPIC "*) exec "$@" ;; esac\n'
        f'pch={header}.pch\n'
        f'case " $* " in *" -fno-exceptions "*) pch={header}.bare.pch ;; esac\n'
        'exec "$@" -include-pch "$pch"\n')
    launcher.chmod(0o755)
    return flags + " -std=c++20", str(launcher)


# --- The run.

@dataclass
class Change:
    mutant: Mutant
    row: Row = None
    outcome: str = ""
    said: str = field(default="", repr=False)

    def label(self):
        occurrence = f" (#{self.mutant.occurrence})" if self.mutant.occurrence > 1 else ""
        return f"{self.mutant.path}: {self.mutant.original!r} -> {self.mutant.mutated!r}" + \
            occurrence


def chosen_changes(options, rows, left_out, mutants):
    """The mutants to try, each with its row where it has one."""
    by_key = {row.key(): row for row in rows}
    generated = {mutant.key(): mutant for mutant in mutants
                 if not left_out_by(mutant.path, left_out)}
    if options.list:
        wanted = {"\t".join(line.split("\t")[:3])
                  for line in Path(options.list).read_text().splitlines() if line.strip()}
        keys = [key for key in list(generated) + list(by_key) if key in wanted]
    elif options.generated:
        keys = list(generated) + [key for key in by_key if key not in generated]
    else:
        keys = [row.key() for row in rows if row.verdict == KILLED]
        if options.sample:
            candidates = [key for key, mutant in generated.items() if key not in by_key
                          and not fnmatch.fnmatch(mutant.path, WINDOWS_ONLY)]
            seed = options.seed if options.seed is not None else \
                random.SystemRandom().randrange(10**6)
            chosen = random.Random(seed).sample(candidates, min(options.sample, len(candidates)))
            print(f"== {len(chosen)} of {len(candidates)} generated mutants, seed {seed}: "
                  f"rerun with --sample {options.sample} --seed {seed}")
            keys += [key for key in chosen if key not in keys]
    changes = []
    for key in dict.fromkeys(keys):
        row = by_key.get(key)
        changes.append(Change(generated[key] if key in generated else row.mutant(), row))
    return [change for change in changes if options.only in change.label()
            and any(fnmatch.fnmatch(change.mutant.path, pattern)
                    for pattern in options.files.split(","))]


def judged(change):
    """What the outcome means given the change's row: the outcome to print, and whether it is a
    failure of the check."""
    verdict = change.row.verdict if change.row else ""
    outcome = change.outcome
    if outcome == "does not build":
        return outcome, verdict == KILLED  # a generated mutant that does not compile is dropped
    if outcome == UNCHANGED:
        return outcome, verdict == KILLED
    if outcome == "SURVIVED":
        if verdict.startswith(SAME):
            return "same program", False
        if verdict.startswith(OPEN):
            return "open: not yet judged", False
        return outcome, True
    if verdict.startswith(SAME):
        return outcome + ", but kept as the same program", True
    if verdict.startswith(OPEN):
        return outcome + " (an open row: it goes)", False
    return outcome, False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workers", type=int, default=max(1, min(4, os.cpu_count() or 1)))
    parser.add_argument("--only", default="", help="only the mutants whose text holds this")
    parser.add_argument("--files", default="*", help="only the mutants of these files of src/, "
                        "patterns separated by commas (src/numerals.*,src/octal_stream.*)")
    parser.add_argument("--keep", help="build in this folder and keep it for the next run")
    parser.add_argument("--verbose", action="store_true", help="say how each mutant failed")
    parser.add_argument("--generated", action="store_true",
                        help="every generated mutant and every row of the table")
    parser.add_argument("--sample", type=int, default=0,
                        help="besides the rows to kill, this many generated mutants at random")
    parser.add_argument("--seed", type=int, help="the seed of the sample (printed when not given)")
    parser.add_argument("--list", help="only the mutants named in this file, one a line as the "
                        "table names them (a --survivors file)")
    parser.add_argument("--survivors", help="write the mutants that survive here, as rows of the "
                        "table with 'same: ?'")
    parser.add_argument("--compiler", default=shutil.which("clang++") or "g++")
    options = parser.parse_args()

    rows, left_out, problems = read_table()
    mutants = generate()
    generated = {mutant.key() for mutant in mutants}
    for problem in problems:
        print(problem)
    if problems:
        print("== the table is stale: mend the rows above")
        return 1
    changes = chosen_changes(options, rows, left_out, mutants)
    windows = any(fnmatch.fnmatch(change.mutant.path, WINDOWS_ONLY) for change in changes)

    began = time.monotonic()
    scratch = Path(options.keep) if options.keep else Path(tempfile.mkdtemp(prefix="mutants-"))
    scratch.mkdir(parents=True, exist_ok=True)
    options.flags, options.launcher = clang_launcher(scratch, options)
    workers = [Worker(index, scratch, options) for index in range(max(1, options.workers))]
    failures = []
    prepared = {}
    threads = [threading.Thread(target=lambda w: prepared.__setitem__(w.index, w.prepare(windows)),
                                args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    try:
        for index, failing in prepared.items():
            if failing:
                print(f"== worker {index}: the unchanged tree does not build or set up:\n{failing}")
                return 1
        for pattern, reason in sorted(left_out.items()):
            print(f"== {pattern}: {reason}")
        # The unchanged tests, once, for their times, which order them and set their limits.
        first = workers[0]
        timed = {}
        builds = [first.plain] + ([first.windows] if windows else [])
        for build in builds:
            failing = build.failing([test for test in build.tests if test.label], {}, timed)
            if failing:
                print(f"== the unchanged program fails {failing[0] if isinstance(failing, tuple) else ''}: "
                      "nothing can be learnt from the mutants")
                print(failing[1] if isinstance(failing, tuple) else failing)
                return 1
        timeouts = {name: max(LEAST_TEST_SECONDS, 10 * seconds) for name, seconds in timed.items()}
        for worker in workers:
            worker.timeouts = timeouts
            for build in (worker.plain, worker.windows):
                for test in build.tests if build else []:
                    test.seconds = timed.get(test.name, 0.0)
        print(f"== built {len(workers)} trees and ran the tests unchanged in "
              f"{time.monotonic() - began:.0f} s; {len(changes)} mutants to try")

        lock = threading.Lock()
        queue = sorted(changes, key=lambda change: change.mutant.path, reverse=True)

        def work(worker):
            while True:
                with lock:
                    if not queue:
                        return
                    change = queue.pop()
                started = time.monotonic()
                change.outcome, change.said = worker.try_mutant(change.mutant)
                shown, failed = judged(change)
                with lock:
                    print(f"{shown:<32} {time.monotonic() - started:5.1f} s  {change.label()}")
                    if options.verbose and change.said:
                        print("    " + change.said.replace("\n", "\n    "))
                    if failed:
                        failures.append(f"{change.label()}: {shown}")

        threads = [threading.Thread(target=work, args=(worker,)) for worker in workers]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        for worker in workers:
            worker.finish()
        if not options.keep:
            shutil.rmtree(scratch, ignore_errors=True)

    by_file = {}
    for change in changes:
        counts = by_file.setdefault(change.mutant.path, dict.fromkeys(COLUMNS, 0))
        counts["mutants"] += 1
        shown, _ = judged(change)
        key = "not compiling" if change.outcome == "does not build" else \
            "unchanged" if change.outcome == UNCHANGED else \
            "killed" if change.outcome.startswith("killed") else \
            "same" if shown == "same program" else "open" if shown.startswith("open") else \
            "survived"
        counts[key] += 1
    print("== file: mutants, not compiling, unchanged build, killed, kept as the same program, "
          "open, survived")
    totals = dict.fromkeys(COLUMNS, 0)
    for path, counts in sorted(by_file.items()):
        print(f"{path}: " + ", ".join(str(count) for count in counts.values()))
        for name, count in counts.items():
            totals[name] += count
    print("all: " + ", ".join(str(count) for count in totals.values()))
    stale = [row for row in rows if row.verdict.startswith((SAME, OPEN))
             and row.key() not in generated]
    for row in stale:
        print(f"== {TABLE.name}:{row.number}: no longer generated, tried as the table names it: "
              f"{row.key()!r}")
    if options.survivors:
        with open(options.survivors, "w") as out:
            for change in changes:
                if change.outcome == "SURVIVED" and not change.row:
                    out.write(change.mutant.key() + "\tsame: ?\n")
    print(f"== {len(changes)} mutants in {time.monotonic() - began:.0f} s on {len(workers)} "
          "workers")
    if failures:
        print("== FAILED:\n" + "\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
