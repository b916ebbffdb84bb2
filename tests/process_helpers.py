"""What the tests of the running program share (transcript_test.py, edge_test.py, lockstep_test.py,
console_test.py, wine_console_test.py): the command line that starts it, the dialogue's prompts
and whole output as it writes them on this platform, a pseudo-terminal, and the fault injector
(edge_shim.cpp, built as the build's tests/libedge_shim.so) with the environment that preloads
it and the reasons it cannot be preloaded.

Each script takes the program's path as its first argument, and the shim's, where it takes one,
as its second; what follows goes to unittest (a class, a test, -k TEXT).
"""
import os
import pty
import shlex
import termios

PATIENCE = 30.0  # seconds; only a program that never answers runs into this

# binoct.exe under Wine (BINOCT_WINDOWS set): the platform's line break is CR LF.
WINDOWS = bool(os.environ.get("BINOCT_WINDOWS"))
LINE_BREAK = b"\r\n" if WINDOWS else b"\n"


def as_written(text: bytes) -> bytes:
    """`text` as the program writes it on this platform: each line break as the platform's."""
    return text.replace(b"\n", LINE_BREAK)


FIRST_PROMPT = b"input tedad adad mabnaye 2 "
NUMBER_PROMPT = as_written(b"\n input number ")


def complete_output(octal: bytes, binary: bytes) -> bytes:
    """All that a whole dialogue writes, whose results are `octal` and then `binary`."""
    return (FIRST_PROMPT + NUMBER_PROMPT + as_written(b"\n mabnaye  8 =") + octal +
            as_written(b"\n input tedad adad mabnaye 8 ") + NUMBER_PROMPT +
            as_written(b"\n manaye 2   =") + binary)


def program_command(arguments: list) -> list:
    """The command line that starts the program whose path is `arguments[1]`, which it takes out
    of them: under BINOCT_WRAPPER (an emulator, valgrind, Wine), where that is set."""
    return shlex.split(os.environ.get("BINOCT_WRAPPER", "")) + [os.path.abspath(arguments.pop(1))]


def shim_argument(arguments: list, required: bool) -> str:
    """The shim's path, `arguments[1]` once the program's is taken, which it takes out of them.
    Where it is not required, it is there only when it names a file; otherwise "": the tests
    that preload it then skip, saying so."""
    if required or (len(arguments) > 1 and os.path.isfile(arguments[1])):
        return os.path.abspath(arguments.pop(1))
    return ""


# Where the shim cannot go into the program, why; otherwise "". A Debian reproducibility build
# preloads libfaketime.
OUTSIDE_PRELOAD = os.environ.get("LD_PRELOAD", "")
if WINDOWS:
    NO_SHIM_REASON = ("binoct.exe makes Windows's calls (it asks PeekNamedPipe, not poll, whether "
                      "a read waits), which the shim, a preloaded POSIX library, cannot stand in for")
elif os.environ.get("BINOCT_WRAPPER"):
    NO_SHIM_REASON = ("the program runs under a wrapper (an emulator, valgrind), which a preloaded "
                      "shim would go into instead of binoct")
elif OUTSIDE_PRELOAD:
    NO_SHIM_REASON = (f"LD_PRELOAD is set already ({OUTSIDE_PRELOAD}), and the shim cannot be "
                      "preloaded beside it")
else:
    NO_SHIM_REASON = ""
NOT_GIVEN_REASON = "no shim given: its path (the build's tests/libedge_shim.so) follows the program's"


def preload_environment(shim: str, log_path: str = "", rules: str = "") -> dict:
    """The environment that runs the program with the shim preloaded, logging its calls to
    `log_path` where one is given, and injecting as `rules` say (edge_shim.cpp says how)."""
    environment = dict(os.environ, LD_PRELOAD=shim, ASAN_OPTIONS="verify_asan_link_order=0")
    if log_path:
        environment["BINOCT_INJECT_LOG"] = log_path
    if rules:
        environment["BINOCT_INJECT"] = rules
    return environment


def quiet_terminal():
    """A pseudo-terminal that neither echoes the keys nor rewrites line ends: (master, slave)."""
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST  # output as written: no "\r\n" for "\n"
    attributes[3] &= ~termios.ECHO  # keys are not shown back, only the program's output
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    return master, slave
