"""Every Win32 function that the Windows edge calls goes to a stand-in of windows_edge_test.cpp.

windows.h declares the Win32 functions dllimport, so the edge calls each through a pointer named
__imp_ and the function's name; windows_edge_test.cpp defines those pointers. This checks that
every such pointer the edge's object uses is defined by the test's object, and that the linked
test program imports none of the functions stood in for, so that no call of the edge reaches
Windows.

Usage: windows_stand_ins_test.py NM OBJDUMP OBJECTS TEST_PROGRAM
OBJECTS is the test program's objects, separated by semicolons, as CMake lists them.
"""
import subprocess
import sys


def imported_names(nm: str, *arguments: str) -> set:
    listing = subprocess.run([nm, *arguments], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in listing.splitlines()
            if line.split() and line.split()[-1].startswith("__imp_")}


def main() -> int:
    nm, objdump, objects, program = sys.argv[1:5]
    objects = objects.split(";")
    edge = next(path for path in objects if "windows_handles" in path)
    test = next(path for path in objects if "windows_edge_test" in path)
    called = imported_names(nm, "-u", edge)
    stood_in = imported_names(nm, "--defined-only", test)
    unfaked = sorted(called - stood_in)
    headers = subprocess.run([objdump, "-p", program], check=True, capture_output=True,
                             text=True).stdout
    imported = {"__imp_" + fields[2] for fields in (line.split() for line in headers.splitlines())
                if len(fields) == 3 and fields[1].isdigit()}
    leaked = sorted(imported & stood_in)
    if unfaked:
        print("the edge calls Windows where windows_edge_test has no stand-in: " + " ".join(unfaked))
    if leaked:
        print("windows_edge_test imports what it stands in for: " + " ".join(leaked))
    if not called:
        print("the edge's object calls no Win32 function: the check sees nothing")
    if unfaked or leaked or not called:
        return 1
    print(f"each of the {len(called)} Win32 functions the edge calls goes to a stand-in")
    return 0


if __name__ == "__main__":
    sys.exit(main())
