#!/usr/bin/env python3
"""Shows that the fast tests fail for every wrong program in tests/mutants.tsv.

Each row of the table is a one-line change to a file of src/ that gives a wrong result on the
input the row names. For each row this script applies the change to a scratch copy of the
repository, builds the fast tests there, runs them, and counts the change killed when a test
fails. It fails when a change survives, when one does not build, and when a row's original text
is not found exactly once in its file, so that a row made stale by a change to src/ never passes
silently.

Usage: tests/mutation_check.py [--workers N] [--only TEXT] [--keep DIR]

Each worker has its own copy and build folder, configured and built once; a change then costs
the rebuild of what it touches for the tests it runs, up to the first that fails. Rows are taken
file by file, so that the changes to one header follow each other and the files that include it
are rebuilt once a change, not twice.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests" / "mutants.tsv"

# The fast tests, in the order they run, each built only when the ones before it pass: the tables
# of numerals_test kill most changes soonest, and the exhaustive test, which takes one in 97 of
# its three-character numerals here, comes last. Each is a target of the build, the command that
# runs the test and its environment.
GTEST = ["--gtest_fail_fast", "--gtest_brief=1"]
# A test's command runs in the build folder; {tree} in it is the copy of the repository, so that a
# script of tests/ can run too, as ("binoct", ["python3", "{tree}/tests/transcript_test.py",
# "binoct"], {}) would run the transcripts.
FAST_TESTS = [
    ("numerals_test", ["tests/numerals_test", *GTEST], {}),
    ("digit_words_test", ["tests/digit_words_test", *GTEST], {}),
    ("digit_vectors_test", ["tests/digit_vectors_test", *GTEST], {}),
    ("digit_sink_test", ["tests/digit_sink_test", *GTEST], {}),
    ("dialogue_test", ["tests/dialogue_test", *GTEST], {}),
    ("exhaustive_test", ["tests/exhaustive_test", *GTEST], {"BINOCT_EXHAUSTIVE_STRIDE": "97"}),
]
# The fast test that drives a file of src/ most directly, where its name does not say it.
OWN_TEST = {"blanks.h": "digit_vectors_test", "entries.cpp": "dialogue_test",
            "output_writer.cpp": "dialogue_test", "dialogue.cpp": "dialogue_test",
            "octal_stream.cpp": "numerals_test"}
# Optimised enough that the tests are quick, little enough that a rebuild is.
CXX_FLAGS = "-O1"
# With clang, every file is compiled with these standard headers and GoogleTest's already parsed,
# once, into a precompiled header: they are most of the time it takes to compile a file.
STANDARD_HEADERS = ["algorithm", "array", "bit", "cstddef", "cstdint", "cstdio", "cstdlib",
                    "cstring", "memory", "optional", "random", "span", "string", "string_view",
                    "utility", "vector", "emmintrin.h", "tmmintrin.h", "gtest/gtest.h"]
# Far longer than any fast test takes unchanged: a change that makes a program loop forever is
# wrong, and is counted killed once this runs out.
TEST_SECONDS = 120


class Row:
    def __init__(self, line_number, path, original, replacement, shown_by):
        self.line_number = line_number
        self.path = path
        self.original = original
        self.replacement = replacement
        self.shown_by = shown_by

    def label(self):
        return f"{TABLE.name}:{self.line_number} {self.path}: {self.original!r} -> " \
               f"{self.replacement!r}"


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
        rows.append(Row(number, *fields))
    for row in rows:
        source = ROOT / row.path
        if not source.is_file():
            problems.append(f"{row.label()}: no such file")
            continue
        found = source.read_text().count(row.original)
        if found != 1:
            problems.append(f"{row.label()}: the original text is found {found} times, not once")
        if row.original == row.replacement:
            problems.append(f"{row.label()}: the replacement is the original")
    return rows, problems


def run(command, cwd, env=None, log=None, timeout=None):
    """The command's exit status, or None when it ran out of time."""
    merged = dict(os.environ)
    merged.update(env or {})
    try:
        result = subprocess.run(command, cwd=cwd, env=merged, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace",
                                timeout=timeout)
    except subprocess.TimeoutExpired as expired:
        if log is not None:
            log.append(f"no answer after {expired.timeout} s\n")
        return None
    if log is not None:
        log.append(result.stdout)
    return result.returncode


def describe(rows, descriptions):
    """Writes each killed change's failure into its row's fourth field where that is ?."""
    lines = TABLE.read_text().splitlines()
    for row in rows:
        fields = lines[row.line_number - 1].split("\t")
        if fields[-1] == "?" and descriptions.get(row.line_number):
            fields[-1] = descriptions[row.line_number]
            lines[row.line_number - 1] = "\t".join(fields)
    TABLE.write_text("\n".join(lines) + "\n")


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


def failure_summary(lines):
    """The first failed test of a GoogleTest run and the message of its first failure: the first
    line that is neither indented nor GoogleTest's own."""
    own = ("Expected", "Value of", "Actual", "Failed", "[", "Which is")
    messages = [line for line in lines if line and not line.startswith((" ",) + own)
                and not line.endswith("Failure")]
    failed = [line for line in lines if line.startswith("[  FAILED  ]")]
    if not failed:
        return "stopped with no test failed, as a crash stops"
    name = failed[0].split("]", 1)[1].split(",")[0].split(" (")[0].strip()
    return f"{name}: {messages[0]}" if messages else name


class Worker:
    def __init__(self, index, scratch):
        self.index = index
        self.tree = scratch / f"tree-{index}"
        self.build = scratch / f"build-{index}"

    def prepare(self, compiler, flags):
        copy_repository(self.tree)
        log = []
        status = run(["cmake", "-S", str(self.tree), "-B", str(self.build), "-G", "Ninja",
                      "-DCMAKE_BUILD_TYPE=None", f"-DCMAKE_CXX_FLAGS={flags}",
                      f"-DCMAKE_CXX_COMPILER={compiler}", "-DBUILD_TESTING=ON"],
                     ROOT, log=log)
        if status == 0:
            status = self.compile([FAST_TESTS[0][0]], log)
        return status, "".join(log)

    def compile(self, targets, log):
        return run(["cmake", "--build", str(self.build), "--target", *targets], ROOT, log=log)

    def first_failing_test(self, path=""):
        """The fast test that fails first and the start of what it said, or None; a string when
        a test does not build. The test named after the file `path`, if any, runs first: it
        needs the least rebuilt for a change to a header."""
        own = OWN_TEST.get(Path(path).name, Path(path).stem + "_test")
        for target, command, env in sorted(FAST_TESTS, key=lambda test: test[0] != own):
            log = []
            if self.compile([target], log) != 0:
                return "".join(log)[-3000:]
            log = []
            command = [part.replace("{tree}", str(self.tree)) for part in command]
            if (self.build / command[0]).is_file():
                command[0] = str(self.build / command[0])
            status = run(command, self.build, env=env, log=log, timeout=TEST_SECONDS)
            if status != 0:
                lines = [line for line in "".join(log).splitlines()
                         if line and not line.startswith(("Running main", "Note:"))]
                return target, failure_summary(lines)
        return None

    def try_row(self, row):
        source = self.tree / row.path
        pristine = source.read_text()
        source.write_text(pristine.replace(row.original, row.replacement, 1))
        try:
            failing = self.first_failing_test(row.path)
            if isinstance(failing, str):
                return "does not build", failing
            return ("killed by " + failing[0], failing[1]) if failing else ("SURVIVED", "")
        finally:
            source.write_text(pristine)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workers", type=int, default=max(1, min(4, os.cpu_count() or 1)))
    parser.add_argument("--only", default="", help="only the rows whose text holds this")
    parser.add_argument("--keep", help="build in this folder and keep it")
    parser.add_argument("--verbose", action="store_true", help="say how each change failed")
    parser.add_argument("--describe", action="store_true",
                        help="run the exhaustive test first, and write how each change failed "
                        "into the rows whose fourth field is ?")
    parser.add_argument("--compiler", default=shutil.which("clang++") or "g++")
    options = parser.parse_args()

    if options.describe:
        FAST_TESTS.sort(key=lambda test: test[0] != "exhaustive_test")
    rows, problems = read_table()
    for problem in problems:
        print(problem)
    if problems:
        print("== the table is stale: fix the rows above")
        return 1
    rows = [row for row in rows if options.only in row.label() + row.shown_by]
    # Rows of one file together: the workers take them in turn, so that each tree changes one
    # file after another.
    rows.sort(key=lambda row: (row.path, row.line_number))

    began = time.monotonic()
    scratch = Path(options.keep) if options.keep else Path(tempfile.mkdtemp(prefix="mutants-"))
    scratch.mkdir(parents=True, exist_ok=True)
    workers = [Worker(index, scratch) for index in range(max(1, options.workers))]
    failures = []
    lock = threading.Lock()

    flags = CXX_FLAGS
    if "clang" in Path(options.compiler).name:
        header = scratch / "standard.h"
        header.write_text("".join(f"#include <{name}>\n" for name in STANDARD_HEADERS))
        if run([options.compiler, "-std=c++20", *CXX_FLAGS.split(), "-x", "c++-header",
                str(header), "-o", f"{header}.pch"], scratch) == 0:
            flags += f" -std=c++20 -include-pch {header}.pch"

    def prepare(worker):
        status, log = worker.prepare(options.compiler, flags)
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
    failing = workers[0].first_failing_test()
    if failing:
        print(f"== the unchanged program fails {failing[0]}: nothing can be learnt from the rows")
        print(failing[1])
        return 1
    print(f"== built {len(workers)} trees and ran the fast tests unchanged in "
          f"{time.monotonic() - began:.0f} s; {len(rows)} changes to try")

    results = {}
    descriptions = {}
    queue = list(reversed(rows))

    def work(worker):
        while True:
            with lock:
                if not queue:
                    return
                row = queue.pop()
            started = time.monotonic()
            outcome, log = worker.try_row(row)
            with lock:
                results[row.line_number] = outcome
                if outcome.startswith("killed"):
                    descriptions[row.line_number] = log.replace("\n", " ").replace("\t", " ")
                print(f"{outcome:<30} {time.monotonic() - started:5.1f} s  {row.label()}")
                if outcome.startswith("killed"):
                    if options.verbose:
                        print("    " + log.replace("\n", "\n    "))
                    continue
                print(f"    the input that shows it: {row.shown_by}")
                if log:
                    print(log)
                failures.append(row.label() + ": " + outcome)

    threads = [threading.Thread(target=work, args=(worker,)) for worker in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if not options.keep:
        shutil.rmtree(scratch, ignore_errors=True)
    if options.describe:
        describe(rows, descriptions)

    by_file = {}
    for row in rows:
        killed, total = by_file.get(row.path, (0, 0))
        by_file[row.path] = (killed + results[row.line_number].startswith("killed"), total + 1)
    for path, (killed, total) in sorted(by_file.items()):
        print(f"{path}: {killed} of {total} killed")
    print(f"== {len(rows)} changes in {time.monotonic() - began:.0f} s on {len(workers)} workers")
    if failures:
        print("== FAILED:\n" + "\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
