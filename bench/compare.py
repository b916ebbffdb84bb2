"""Whole-process comparison of binoct with GMP, Python and the byte-moving floor.

For each size N it makes a random N-digit binary numeral and a random N-digit octal numeral, checks
that binoct's results agree with GMP's, then runs the tools alternately over several rounds, each
with its output going to a file, and prints medians, pairwise ratios and peak memory.

    python3 bench/compare.py [--rounds 11] [--sizes 1000000,10000000] [--build build-bench]

It configures and builds the programs itself: in a folder of its own (build-bench) as a Release
build, or in the given --build folder with the benchmarks added to what it already builds.
"""
import argparse
import pathlib
import random
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEBIAN_PYTHON = "/usr/bin/python3"


def build(folder: pathlib.Path) -> None:
    options = ["-DBINOCT_BENCHMARKS=ON"]
    if not (folder / "CMakeCache.txt").exists():
        options += ["-DCMAKE_BUILD_TYPE=Release", "-DBINOCT_TESTS=OFF"]  # a folder of its own
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, *options], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j"], check=True, stdout=subprocess.DEVNULL)


class Runner:
    def __init__(self, build_folder: pathlib.Path, work: pathlib.Path):
        self.launcher = build_folder / "bench" / "run_measured"
        self.work = work

    def run(self, command, stdin: pathlib.Path, stdout: pathlib.Path):
        """(wall seconds, peak resident KiB) of one run of `command`."""
        line = subprocess.run([self.launcher, stdin, stdout, *map(str, command)], check=True,
                              capture_output=True, text=True).stdout
        micros, peak, status = map(int, line.split())
        if status != 0:
            raise RuntimeError(f"{command} exited with {status}")
        return micros / 1e6, peak


def make_inputs(size: int, work: pathlib.Path, rng: random.Random):
    binary = "1" + "".join(rng.choices("01", k=size - 1))
    octal = "7" + "".join(rng.choices("01234567", k=size - 1))
    files = {name: work / f"{name}-{size}.txt" for name in ("dialogue", "binary", "octal")}
    files["dialogue"].write_text(f"{size}\n{binary}\n{size}\n{octal}\n0\n")
    files["binary"].write_text(binary)
    files["octal"].write_text(octal)
    return files


def median(values):
    return statistics.median(values)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--sizes", default="1000000,10000000")
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build-bench")
    # Debian's own Python is built with profile-guided optimisation and converts faster than
    # others that may be first on PATH.
    parser.add_argument("--python", default=DEBIAN_PYTHON if pathlib.Path(DEBIAN_PYTHON).exists()
                        else sys.executable)
    arguments = parser.parse_args()
    sizes = [int(size) for size in arguments.sizes.split(",")]
    build(arguments.build)
    binoct = arguments.build / "binoct"
    gmp = arguments.build / "bench" / "gmp_dialogue"
    floor = arguments.build / "bench" / "floor"
    python = [arguments.python, "-S", ROOT / "bench" / "python_dialogue.py"]

    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        runner = Runner(arguments.build, work)
        out = work / "out.txt"
        rng = random.Random(2026)
        results = {}
        for size in sizes:
            files = make_inputs(size, work, rng)
            # Every peer's output, checked against binoct's before anything is timed.
            runner.run([binoct], files["dialogue"], out)
            expected = out.read_bytes()
            for name, command in (("GMP", [gmp]), ("Python", python)):
                runner.run(command, files["dialogue"], work / "peer.txt")
                if (work / "peer.txt").read_bytes() != expected:
                    print(f"{name}'s output for {size} digits differs from binoct's",
                          file=sys.stderr)
                    return 1
            output_size = len(expected)

            tools = {
                "binoct": lambda: runner.run([binoct], files["dialogue"], out),
                "GMP": lambda: runner.run([gmp], files["dialogue"], out),
                "Python": lambda: runner.run(python, files["dialogue"], out),
                "floor": lambda: runner.run([floor, output_size], files["dialogue"], out),
            }
            times = {name: [] for name in tools}
            peaks = {name: 0 for name in tools}
            names = list(tools)
            for round_number in range(arguments.rounds):
                # Each round starts with another tool, so none always runs on a warmer machine.
                shift = round_number % len(names)
                for name in names[shift:] + names[:shift]:
                    seconds, peak = tools[name]()
                    times[name].append(seconds)
                    peaks[name] = max(peaks[name], peak)
            results[size] = (times, peaks)
            report(size, times, peaks)

        if len(sizes) >= 2:
            small, large = sizes[0], sizes[-1]
            growth = median(results[large][0]["binoct"]) / median(results[small][0]["binoct"])
            print(f"binoct from {small:,} to {large:,} digits: time x{growth:.2f}"
                  f" for x{large / small:g} the digits")
    return 0


def report(size: int, times, peaks) -> None:
    print(f"\n{size:,}-digit binary and {size:,}-digit octal numeral, "
          f"median of {len(times['binoct'])} rounds")
    print(f"| tool | both conversions | peak memory | binoct / tool (median of rounds) |")
    print(f"|---|---|---|---|")
    for name in times:
        ratios = [ours / theirs for ours, theirs in zip(times["binoct"], times[name])]
        ratio = "" if name == "binoct" else f"{median(ratios):.3f}"
        print(f"| {name} | {median(times[name]) * 1000:.1f} ms | {peaks[name] / 1024:.1f} MiB"
              f" | {ratio} |")


if __name__ == "__main__":
    sys.exit(main())
