"""Whole-process comparison of binoct with GMP, Python and the byte-moving floor, and at start-up.

It also shows binoct's time and memory on input that is not digits.

    python3 bench/compare.py [--rounds 11] [--large-rounds 5] [--startup-rounds 200]
                             [--sizes 1000,100000,10000000,100000000] [--build build-bench]
                             [--packaged /usr/bin/binoct] [--output file|null|pipe]
                             [--plot docs/compare.svg]

For each size N it makes a dialogue with a random N-digit binary numeral and a random N-digit
octal numeral, checks that every peer writes exactly binoct's bytes, then runs the tools in turn,
each pinned to the same core with taskset and writing to a file, over several rounds that each
start with another tool. It prints medians, the median of the per-round ratios and peak memory.
The floor and the GMP peer are C programs; with --packaged, another binoct (the one a Debian
package installs, say) runs beside this build's as one more peer. The floor runs twice a round,
moving the bytes in pieces of 1 MiB and of 1 MiB - 1, and the faster of the two is its time: an
ext4 file took mebibyte-aligned writes several times slower in some rounds. With --output null
every timed run writes to /dev/null instead of a file, and with --output pipe into a pipe that
`cat` reads, pinned to another core (--reader-core), as a program that reads binoct's output
would; the time is then until both have ended. With --plot, the table is also drawn as an SVG,
time against digits on log scales (this needs matplotlib, Debian's python3-matplotlib).

The start-up row runs the dialogue `3 101 2 17 7` against the floor built as C, which pays at start
only for the C library, and as C++, which also loads the C++ library, over many rounds, since a
run takes about a millisecond.
Then it runs binoct alone on numerals of other characters, each measured alternately with the
valid digits, and reports what the largest numerals and a huge count cost in memory, with the
base-8 row alone (its base-2 numeral `1`) among them. These rows
follow --sizes: the characters that are not digits at the largest size up to 10^7, the memory
rows at the largest size, so a smoke run at small sizes stays short.

It configures and builds the programs itself: in a folder of its own (build-bench) as a Release
build, or in the given --build folder with the benchmarks added to what it already builds.
"""
import argparse
import datetime
import filecmp
import importlib.util
import json
import os
import pathlib
import random
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEBIAN_PYTHON = "/usr/bin/python3"
BLANKS = b" \t\n\v\f\r"
LARGE = 10**8  # sizes from here on run --large-rounds rounds
BYTES_SIZE = 10**7  # the largest size of the rows that are not digits
MIB = 1024 * 1024
SMALL_DIALOGUE = b"3 101 2 17 7"


def build(folder: pathlib.Path) -> None:
    options = ["-DBINOCT_BENCHMARKS=ON"]
    if not (folder / "CMakeCache.txt").exists():
        options += ["-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"]  # a folder of its own
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, *options], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j"], check=True, stdout=subprocess.DEVNULL)


class Runner:
    """Runs commands pinned to one core, through the launcher that measures them."""

    def __init__(self, build_folder: pathlib.Path, core: int):
        self.launcher = build_folder / "bench" / "run_measured"
        self.core = core

    def run(self, command, stdin: pathlib.Path, stdout: pathlib.Path, address_space=None):
        """(wall seconds, peak resident KiB, exit status) of one run of `command`."""
        limit = [] if address_space is None else ["--address-space", str(address_space)]
        line = subprocess.run(["taskset", "-c", str(self.core), self.launcher, *limit, stdin,
                               stdout, *map(str, command)],
                              check=True, capture_output=True, text=True).stdout
        micros, peak, status = map(int, line.split())
        return micros / 1e6, peak, status

    def timed(self, command, stdin: pathlib.Path, stdout: pathlib.Path):
        """(wall seconds, peak resident KiB) of a run that must succeed."""
        seconds, peak, status = self.run(command, stdin, stdout)
        if status != 0:
            raise RuntimeError(f"{command} exited with {status} on {stdin.name}")
        return seconds, peak


# Digits and other characters are made from seeded random bytes with bytes.translate: a table
# from each byte value to a character, so 10^8 characters take well under a second.
def table(alphabet: bytes) -> bytes:
    return bytes(alphabet[value % len(alphabet)] for value in range(256))


def not_blank() -> bytes:
    """Every byte value once, with each blank replaced by a byte that is not one."""
    return bytes(value if value not in BLANKS else ord("z") for value in range(256))


def characters(rng: random.Random, size: int, alphabet: bytes, first: bytes = b"") -> bytes:
    body = rng.randbytes(size - len(first)).translate(table(alphabet))
    return first + body


def write_dialogue(path: pathlib.Path, binary: bytes, octal: bytes) -> pathlib.Path:
    """A dialogue file: count, numeral, count, numeral and a closing entry, each count the
    length of its numeral."""
    with path.open("wb") as file:
        file.write(b"%d\n" % len(binary))
        file.write(binary)
        file.write(b"\n%d\n" % len(octal))
        file.write(octal)
        file.write(b"\n0\n")
    return path


def measure(tools, rounds: int):
    """Runs every tool once a round, each round starting with the next tool, so that none always
    runs first on a cooler or warmer machine. Returns each tool's times and largest peak."""
    times = {name: [] for name in tools}
    peaks = {name: 0 for name in tools}
    names = list(tools)
    for round_number in range(rounds):
        shift = round_number % len(names)
        for name in names[shift:] + names[:shift]:
            seconds, peak = tools[name]()
            times[name].append(seconds)
            peaks[name] = max(peaks[name], peak)
    return times, peaks


def ratio(times, ours: str, theirs: str) -> float:
    """The median of the per-round ratios of two tools' times."""
    return statistics.median(a / b for a, b in zip(times[ours], times[theirs]))


def digits_label(size: int) -> str:
    power = len(str(size)) - 1
    return f"10^{power}" if size == 10**power else f"{size:,}"


def milliseconds(seconds: float) -> str:
    value = seconds * 1000
    return f"{value:.2f} ms" if value < 10 else f"{value:.1f} ms" if value < 1000 else \
        f"{value:.0f} ms"


def mebibytes(kibibytes: float) -> str:
    return f"{kibibytes / 1024:.1f} MiB"


def machine() -> str:
    try:
        lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        found = re.search(r"^Model name:\s*(.+)$", lscpu, re.MULTILINE)
        if found:
            return found.group(1).strip()
    except OSError:
        pass
    return "unknown CPU"


def cache_entry(build_folder: pathlib.Path, name: str) -> str:
    text = (build_folder / "CMakeCache.txt").read_text()
    found = re.search(rf"^{name}:\w+=(.*)$", text, re.MULTILINE)
    return found.group(1) if found else ""


def compiler(build_folder: pathlib.Path) -> str:
    path = cache_entry(build_folder, "CMAKE_CXX_COMPILER")
    version = subprocess.run([path, "--version"], capture_output=True, text=True).stdout
    return version.splitlines()[0] if version else path


class Report:
    def __init__(self, arguments, core: int):
        self.arguments = arguments
        self.core = core
        self.date = datetime.date.today().isoformat()
        self.machine = machine()

    def output_text(self) -> str:
        return {"null": "/dev/null", "file": "a file",
                "pipe": f"a pipe that `cat` reads on CPU {self.arguments.reader_core}"}[
                    self.arguments.output]

    def heading(self, title: str, rounds: str) -> None:
        print(f"\n**{title}**: {self.machine}, every program pinned to CPU {self.core}"
              f" (`taskset -c {self.core}`), output to {self.output_text()}, {self.date},"
              f" {rounds}\n")

    def output(self, work: pathlib.Path) -> pathlib.Path:
        """Where the timed runs write: run_measured takes |CPU for a pipe that cat reads."""
        return {"null": pathlib.Path("/dev/null"), "file": work / "out.txt",
                "pipe": pathlib.Path(f"|{self.arguments.reader_core}")}[self.arguments.output]

    def rounds(self, size: int) -> int:
        return min(self.arguments.rounds, self.arguments.large_rounds) if size >= LARGE \
            else self.arguments.rounds

    def rounds_text(self, sizes) -> str:
        counts = sorted({self.rounds(size) for size in sizes}, reverse=True)
        if len(counts) == 1:
            return f"median of {counts[0]} round{'s' if counts[0] > 1 else ''}"
        large = digits_label(LARGE)
        return f"median of {counts[0]} rounds ({counts[1]} from {large} digits on)"


def floor_run(runner: Runner, floor, size: int, dialogue: pathlib.Path, out: pathlib.Path):
    """The faster of the floor's runs in pieces of 1 MiB and of 1 MiB - 1, and the larger peak."""
    runs = [runner.timed([floor, size, piece], dialogue, out) for piece in (MIB, MIB - 1)]
    return min(seconds for seconds, _ in runs), max(peak for _, peak in runs)


def peer_rows(report: Report, runner: Runner, work: pathlib.Path, rng: random.Random, sizes,
              commands):
    """The tables of binoct against its peers at every size; returns each size's times."""
    results = {}
    for size in sizes:
        dialogue = write_dialogue(work / f"valid-{size}.txt", characters(rng, size, b"01", b"1"),
                                  characters(rng, size, b"01234567", b"7"))
        tools = dict(commands)
        # Every peer's output, checked against binoct's before anything is timed.
        expected = work / "binoct.txt"
        runner.timed(tools["binoct"], dialogue, expected)
        for name, command in tools.items():
            if name in ("binoct", "floor"):
                continue
            runner.timed(command, dialogue, work / "peer.txt")
            if not filecmp.cmp(expected, work / "peer.txt", shallow=False):
                sys.exit(f"{name}'s output for {size} digits differs from binoct's")
        floor = tools.pop("floor")[0]
        output_size = expected.stat().st_size
        for piece in (MIB, MIB - 1):
            runner.timed([floor, output_size, piece], dialogue, work / "peer.txt")
            if (work / "peer.txt").stat().st_size != output_size:
                sys.exit(f"the floor wrote another number of bytes than binoct at {size} digits")

        out = report.output(work)
        runs = {name: (lambda command=command: runner.timed(command, dialogue, out))
                for name, command in tools.items()}
        runs["floor"] = lambda: floor_run(runner, floor, output_size, dialogue, out)
        results[size] = measure(runs, report.rounds(size))
        dialogue.unlink()

    names = list(commands)
    report.heading("binoct against its peers, one whole dialogue with N binary and N octal digits",
                   report.rounds_text(sizes))
    print("| digits each way | " + " | ".join(names) + " | " +
          " | ".join(f"binoct / {name}" for name in names[1:]) + " |")
    print("|---" * (2 * len(names)) + "|")
    for size, (times, _) in results.items():
        print(f"| {digits_label(size)} | " +
              " | ".join(milliseconds(statistics.median(times[name])) for name in names) + " | " +
              " | ".join(f"{ratio(times, 'binoct', name):.3g}" for name in names[1:]) + " |")

    report.heading("Peak resident memory of the same runs", "largest of the rounds")
    print("| digits each way | " + " | ".join(names) + " |")
    print("|---" * (len(names) + 1) + "|")
    for size, (_, peaks) in results.items():
        print(f"| {digits_label(size)} | " + " | ".join(mebibytes(peaks[name]) for name in names)
              + " |")
    if len(sizes) >= 2:
        small, large = sizes[-2], sizes[-1]
        growth = (statistics.median(results[large][0]["binoct"]) /
                  statistics.median(results[small][0]["binoct"]))
        print(f"\nbinoct from {digits_label(small)} to {digits_label(large)} digits each way:"
              f" time x{growth:.2f} for x{large / small:g} the digits")
    return {size: times for size, (times, _) in results.items()}


def plot(path: pathlib.Path, times_by_size, report: Report) -> None:
    """Draws the peers' median times against the digits, on log scales, as an SVG."""
    sizes = sorted(times_by_size)
    drawing = {
        "path": str(path),
        "title": f"One dialogue, output to {report.output_text()}: median of the rounds,"
                 f" {report.date}",
        "sizes": sizes,
        "series": {name: [statistics.median(times_by_size[size][name]) * 1000 for size in sizes]
                   for name in times_by_size[sizes[0]]},
    }
    if importlib.util.find_spec("matplotlib") is None:
        # Debian's matplotlib is for Debian's Python, which may not be the one running this.
        if pathlib.Path(sys.executable).resolve() == pathlib.Path(DEBIAN_PYTHON).resolve() or \
                not pathlib.Path(DEBIAN_PYTHON).exists():
            sys.exit("--plot needs matplotlib: apt-get install python3-matplotlib")
        subprocess.run([DEBIAN_PYTHON, __file__, "--draw"], input=json.dumps(drawing), text=True,
                       check=True)
    else:
        draw(drawing)
    print(f"\nThe plot of this table: {path}")


def draw(drawing) -> None:
    import matplotlib
    matplotlib.use("svg")
    from matplotlib import pyplot
    matplotlib.rcParams["svg.hashsalt"] = "binoct"  # the same drawing gives the same file
    figure, axes = pyplot.subplots(figsize=(7, 4.5))
    styles = {"binoct": ("o-", 2.5), "GMP": ("s--", 1.5),
              "Python": ("^--", 1.5), "floor": ("k:", 1.5)}
    for name, milliseconds_each in drawing["series"].items():
        marker, width = styles.get(name, ("o:", 1.5))  # another binoct
        axes.plot(drawing["sizes"], milliseconds_each, marker, linewidth=width, label=name)
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("digits each way (a binary and an octal numeral)")
    axes.set_ylabel("time of the whole dialogue (ms)")
    axes.set_title(drawing["title"], fontsize=10)
    axes.grid(True, which="major", alpha=0.4)
    axes.legend()
    figure.tight_layout()
    figure.savefig(drawing["path"], format="svg", metadata={"Date": None})


def loaded_libraries(program: pathlib.Path) -> str:
    return subprocess.run(["ldd", program], capture_output=True, text=True).stdout


def startup_rows(report: Report, runner: Runner, work: pathlib.Path, binoct_commands, floors,
                 rounds: int) -> None:
    """binoct's smallest dialogue against the floor built as C++ and as C: what is left of
    binoct's time there is start-up."""
    dialogue = work / "startup.txt"
    dialogue.write_bytes(SMALL_DIALOGUE)
    expected = work / "startup-binoct.txt"
    runner.timed(binoct_commands["binoct"], dialogue, expected)
    size = expected.stat().st_size
    tools = dict(binoct_commands)
    for name, command in binoct_commands.items():
        runner.timed(command, dialogue, work / "peer.txt")
        if not filecmp.cmp(expected, work / "peer.txt", shallow=False):
            sys.exit(f"{name}'s output for `{SMALL_DIALOGUE.decode()}` differs from binoct's")
    for name, floor in floors.items():
        tools[name] = [floor, size]
        runner.timed(tools[name], dialogue, work / "peer.txt")
        if (work / "peer.txt").stat().st_size != size:
            sys.exit(f"the {name} wrote another number of bytes than binoct")
    out = report.output(work)
    runs = {name: (lambda command=command: runner.timed(command, dialogue, out))
            for name, command in tools.items()}
    times, _ = measure(runs, rounds)
    dialogue.unlink()

    names = list(tools)
    programs = [name for name in names if name not in floors]
    report.heading(f"Start-up: the dialogue `{SMALL_DIALOGUE.decode()}` against the floor built "
                   f"as C and as C++ (which loads the C++ library too)",
                   f"median of {rounds} rounds")
    print("| dialogue | " + " | ".join(names) + " | " +
          " | ".join(f"{name} / {floor}" for name in programs for floor in floors) + " |")
    print("|---" * (1 + len(names) + len(programs) * len(floors)) + "|")
    print(f"| `{SMALL_DIALOGUE.decode()}` | " +
          " | ".join(milliseconds(statistics.median(times[name])) for name in names) + " | " +
          " | ".join(f"{ratio(times, name, floor):.3g}" for name in programs for floor in floors)
          + " |")
    print(f"\nbinoct / C floor: {ratio(times, 'binoct', 'C floor'):.3g} (goal: within 1.15)")


def binoct_rows(runner: Runner, binoct, work: pathlib.Path, inputs, rounds: int, out):
    """Times and peaks of binoct on each input, in alternation with the first, valid one."""
    runs = {name: (lambda path=path: runner.timed([binoct], path, out))
            for name, path in inputs.items()}
    return measure(runs, rounds)


def other_bytes_rows(report: Report, runner: Runner, binoct, work: pathlib.Path,
                     rng: random.Random, size: int) -> None:
    kinds = {
        "valid digits": (b"01", b"01234567", b"1", b"7"),
        "all `z`": (b"z", b"z", b"", b""),
        "all 0xFF bytes": (b"\xff", b"\xff", b"", b""),
        "mixed bytes, no blanks": (not_blank(), not_blank(), b"", b""),
        "the digits 0 to 9": (b"0123456789", b"0123456789", b"1", b"7"),
    }
    inputs = {}
    for number, (name, (binary, octal, binary_first, octal_first)) in enumerate(kinds.items()):
        inputs[name] = write_dialogue(work / f"kind-{number}.txt",
                                      characters(rng, size, binary, binary_first),
                                      characters(rng, size, octal, octal_first))
    times, peaks = binoct_rows(runner, binoct, work, inputs, report.rounds(size),
                               report.output(work))
    report.heading(f"binoct on {digits_label(size)} + {digits_label(size)} characters that are "
                   f"not digits of their base", report.rounds_text([size]))
    print("| numerals | time | time / valid digits | peak memory |")
    print("|---|---|---|---|")
    for name in inputs:
        relative = "1" if name == "valid digits" else f"{ratio(times, name, 'valid digits'):.3g}"
        print(f"| {name} | {milliseconds(statistics.median(times[name]))} | {relative}"
              f" | {mebibytes(peaks[name])} |")
    for path in inputs.values():
        path.unlink()


def smallest_address_space(runner: Runner, binoct, path: pathlib.Path,
                           work: pathlib.Path) -> int:
    """The smallest address-space limit, to a page, under which binoct still writes its whole
    output and exits with 0."""
    expected = work / "unlimited.txt"
    runner.timed([binoct], path, expected)
    page = os.sysconf("SC_PAGE_SIZE")

    def runs_in(limit: int) -> bool:
        _, _, status = runner.run([binoct], path, work / "limited.txt", address_space=limit)
        return status == 0 and filecmp.cmp(expected, work / "limited.txt", shallow=False)

    low, high = 0, 64 * MIB  # low fails, high is to be shown to work
    while not runs_in(high):
        low, high = high, high * 2
    while high - low > page:
        middle = (low + high) // 2 // page * page
        if runs_in(middle):
            high = middle
        else:
            low = middle
    return high


# The row of the memory table whose base-2 numeral is `1`: the base-8 numeral's work alone.
OCTAL_ALONE = "the base-8 row alone"


def memory_rows(report: Report, runner: Runner, binoct_commands, work: pathlib.Path,
                rng: random.Random, size: int) -> None:
    """binoct's peak memory on the largest numerals, with the time of each input beside that of
    valid digits, and, with --packaged, beside the other binoct's on the same input (both run in
    alternation with the rest)."""
    binoct = binoct_commands["binoct"][0]
    others = [name for name in binoct_commands if name != "binoct"]
    small = work / "three.txt"
    small.write_bytes(SMALL_DIALOGUE)
    huge_count = work / "huge-count.txt"
    huge_count.write_bytes(b"3 101 2147483647 7 7")
    binary = characters(rng, size, b"01", b"1")
    octal = characters(rng, size, b"01234567", b"7")
    inputs = {
        "valid digits": write_dialogue(work / "memory-valid.txt", binary, octal),
        "one `z` after the binary digits": write_dialogue(work / "memory-z.txt", binary + b"z",
                                                          octal),
        "mixed bytes, no blanks": write_dialogue(
            work / "memory-mixed.txt", characters(rng, size, not_blank()),
            characters(rng, size, not_blank())),
        OCTAL_ALONE: write_dialogue(work / "memory-octal.txt", b"1", octal),
    }
    del binary, octal
    rounds = report.rounds(size)
    out = report.output(work)
    runs = {(tool, name): (lambda command=command, path=path: runner.timed(command, path, out))
            for name, path in inputs.items() for tool, command in binoct_commands.items()}
    all_times, all_peaks = measure(runs, rounds)
    times = {name: all_times[("binoct", name)] for name in inputs}
    peaks = {name: all_peaks[("binoct", name)] for name in inputs}
    _, small_peak = measure({"small": lambda: runner.timed([binoct], small, work / "out.txt"),
                             "huge": lambda: runner.timed([binoct], huge_count, work / "out.txt")},
                            report.arguments.rounds)
    small_space = smallest_address_space(runner, binoct, small, work)
    huge_space = smallest_address_space(runner, binoct, huge_count, work)

    label = digits_label(size)
    report.heading(f"binoct's memory with {label}-character numerals and with a huge count",
                   f"{report.rounds_text([size])}, peak the largest of the rounds")
    print("| input | peak memory | bound: 3-character peak + n/8 (+ n/64 of carries) + 4 MiB |"
          " time / valid digits |" +
          "".join(f" {other}'s peak | binoct / {other} |" for other in others))
    print("|---|---|---|---|" + "---|---|" * len(others))
    base = small_peak["small"] * 1024
    for name, path in inputs.items():
        n = 1 if name == OCTAL_ALONE else size + 1 if name.startswith("one") else size
        carries = n / 64 if name.startswith("mixed") else 0
        bound = (base + n / 8 + carries + 4 * MIB) / 1024
        # Half the digits of the other rows: its time is beside the other binoct's alone.
        relative = "1" if name == "valid digits" else "" if name == OCTAL_ALONE else \
            f"{ratio(times, name, 'valid digits'):.3g}"
        numerals = f"1 + {label}" if name == OCTAL_ALONE else f"{label} + {label}"
        beside = "".join(
            f" {mebibytes(all_peaks[(other, name)])} |"
            f" {statistics.median(a / b for a, b in zip(times[name], all_times[(other, name)])):.3g} |"
            for other in others)
        print(f"| {numerals}: {name} | {mebibytes(peaks[name])} | {mebibytes(bound)}"
              f" | {relative} |{beside}")
    print("\n| dialogue | peak memory | smallest address-space limit it runs in |")
    print("|---|---|---|")
    print(f"| `3 101 2 17 7` | {mebibytes(small_peak['small'])} | {small_space / MIB:.2f} MiB |")
    print(f"| `3 101 2147483647 7 7` | {mebibytes(small_peak['huge'])} | {huge_space / MIB:.2f} MiB"
          f" |")
    print(f"\nA count of 2147483647 over one character takes {(huge_space - small_space) / 1024:.0f}"
          f" KiB more address space than a count of 3 (goal: within 512 KiB)")
    for path in inputs.values():
        path.unlink()


def main() -> int:
    if sys.argv[1:] == ["--draw"]:  # plot() hands a drawing to Debian's Python here
        draw(json.load(sys.stdin))
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--large-rounds", type=int, default=5,
                        help=f"rounds at {digits_label(LARGE)} digits and more")
    parser.add_argument("--startup-rounds", type=int, default=200,
                        help="rounds of the start-up row, never fewer than --rounds")
    parser.add_argument("--sizes", default="1000,100000,10000000,100000000")
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build-bench")
    parser.add_argument("--core", type=int, default=max(os.sched_getaffinity(0)),
                        help="the core every measured program is pinned to")
    parser.add_argument("--packaged", type=pathlib.Path,
                        help="another binoct program to time beside this build's, such as the "
                        "one a Debian package installs")
    parser.add_argument("--packaged-name", default="packaged",
                        help="the name of the --packaged program in the tables, such as a version")
    parser.add_argument("--output", choices=["file", "null", "pipe"], default="file",
                        help="where the timed runs write: a file, /dev/null, or a pipe that cat "
                        "reads")
    parser.add_argument("--reader-core", type=int,
                        help="the core of the cat that reads the pipe (another one than --core)")
    parser.add_argument("--plot", type=pathlib.Path,
                        help="draws the peers' table as an SVG here (needs python3-matplotlib)")
    # Debian's own Python is built with profile-guided optimisation and converts faster than
    # others that may be first on PATH.
    parser.add_argument("--python", default=DEBIAN_PYTHON if pathlib.Path(DEBIAN_PYTHON).exists()
                        else sys.executable)
    arguments = parser.parse_args()
    sizes = sorted(int(size) for size in arguments.sizes.split(","))
    if arguments.reader_core is None:
        arguments.reader_core = min(os.sched_getaffinity(0) - {arguments.core} or {arguments.core})
    build(arguments.build)
    # This script keeps off the measured core where it can.
    others = os.sched_getaffinity(0) - {arguments.core}
    if others:
        os.sched_setaffinity(0, others)

    binoct = arguments.build / "binoct"
    gmp = arguments.build / "bench" / "gmp_dialogue"
    floor = arguments.build / "bench" / "floor"
    floor_cxx = arguments.build / "bench" / "floor_cxx"
    if "libstdc++" not in loaded_libraries(floor_cxx):
        sys.exit(f"{floor_cxx} does not load the C++ library, so it cannot show binoct's start-up")
    binoct_commands = {"binoct": [binoct]}
    if arguments.packaged:
        if not os.access(arguments.packaged, os.X_OK):
            sys.exit(f"{arguments.packaged} is no program")
        binoct_commands[arguments.packaged_name] = [arguments.packaged.resolve()]
    python = [arguments.python, "-S", ROOT / "bench" / "python_dialogue.py"]
    report = Report(arguments, arguments.core)
    python_version = subprocess.run([*python[:2], "-c", "import sys; print(sys.version.split()[0])"],
                                    capture_output=True, text=True).stdout.strip()
    gmp_version = subprocess.run([gmp, "--version"], capture_output=True, text=True).stdout.strip()
    print(f"binoct built by {compiler(arguments.build)}, "
          f"{cache_entry(arguments.build, 'CMAKE_BUILD_TYPE') or 'no build type'};"
          f" GMP {gmp_version} (`mpn_set_str`, `mpn_get_str`);"
          f" Python {python_version} (`{arguments.python} -S`, `int`, `format`);"
          f" floor: a C program that reads the same input and writes as many bytes, nothing"
          f" else, in pieces of 1 MiB or 1 MiB - 1, the faster each round" +
          (f"; {arguments.packaged_name}: `{arguments.packaged}`" if arguments.packaged else "")
          + ".")

    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        runner = Runner(arguments.build, arguments.core)
        rng = random.Random(2026)
        times_by_size = peer_rows(report, runner, work, rng, sizes,
                                  {**binoct_commands, "GMP": [gmp], "Python": python,
                                   "floor": [floor]})
        if arguments.plot:
            plot(arguments.plot, times_by_size, report)
        startup_rows(report, runner, work, binoct_commands,
                     {"C floor": floor, "C++ floor": floor_cxx},
                     max(arguments.startup_rounds, arguments.rounds))
        other_bytes_rows(report, runner, binoct, work, rng,
                         max([size for size in sizes if size <= BYTES_SIZE], default=sizes[0]))
        memory_rows(report, runner, binoct_commands, work, rng, sizes[-1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
