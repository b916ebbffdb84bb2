"""The poll that cannot tell (poll_cannot_tell.c), built for the tests that preload it into binoct.

`build(folder, program)` builds it into `folder` for `program`: it returns the library's path, or
raises unittest.SkipTest saying why it cannot go into that program here. `environment(library,
answer)` is the environment that runs the program with it, answering "POLLNVAL", "POLLERR" or those events joined by |.
"""
import os
import pathlib
import shutil
import subprocess
import unittest

SOURCE = pathlib.Path(__file__).parent / "poll_cannot_tell.c"


def elf_machine(path: str) -> bytes:
    """The ELF class, byte order and machine of a file: what a preloaded library must share."""
    with open(path, "rb") as file:
        header = file.read(20)
    return header[4:6] + header[18:20] if header[:4] == b"\x7fELF" else b""


def build(folder: str, program: str) -> str:
    if os.environ.get("BINOCT_WINDOWS"):
        raise unittest.SkipTest("binoct.exe asks PeekNamedPipe, not poll, whether a read waits")
    if os.environ.get("BINOCT_WRAPPER"):
        raise unittest.SkipTest("a library preloaded under BINOCT_WRAPPER would go into the "
                                "wrapper (an emulator, valgrind), not into binoct")
    if shutil.which("cc") is None:
        raise unittest.SkipTest("no C compiler (cc) here to build the poll that cannot tell")
    library = os.path.join(folder, "poll_cannot_tell.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", library, str(SOURCE)], check=True)
    if elf_machine(library) != elf_machine(program):
        raise unittest.SkipTest("binoct is built for another machine than this one's C compiler")
    return library


def environment(library: str, answer: str) -> dict:
    # First, so that its poll is found before that of any library preloaded from outside.
    preload = " ".join(filter(None, [library, os.environ.get("LD_PRELOAD")]))
    return dict(os.environ, LD_PRELOAD=preload, BINOCT_POLL_ANSWER=answer)
