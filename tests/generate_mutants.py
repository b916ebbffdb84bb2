#!/usr/bin/env python3
"""Proposes the standard one-line mutations of every line of code in src/.

For each line it proposes: each comparison operator changed to its neighbours (the sufficient set:
< to <= and !=, <= to < and ==, > to >= and !=, >= to > and ==, == to <= and >=, != to < and >),
each integer constant and character constant one more and one less, && and || swapped, each
condition of an if, a ternary or a loop made false (and an if's or a ternary's made true), each
arithmetic, bitwise, shift and compound-assignment operator swapped, ++ and -- swapped, a unary
!, ~ or - removed, each statement that stands alone on its line removed, and each returned value
changed (a bool negated, an integer made 0, or 1 where it was 0).

A loop's condition is never made true: that program never ends, and it costs the check's whole
time limit to learn so. Lines that hold no code are skipped: comments, preprocessor lines, blank
lines, namespace and brace lines, and the texts of string literals. A mutation that does not
compile is dropped by the check, which counts it.

A mutant is named by its file, the original line's text and the changed line's text, all
stripped of their indentation, and, where the file holds the same line more than once, which of
them (#2 for the second): never by a line number, so that code moving leaves the kept table
valid.

Usage: tests/generate_mutants.py [--count] [FILE...]
prints every mutant, one a line, as its file, original and changed line separated by tabs.
"""

import argparse
import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCES = ROOT / "src"

# Comparison operators and the sufficient set of their neighbours: with a condition made true and
# made false, these show every wrong comparison of the same operands.
COMPARISONS = {"<": ["<=", "!="], "<=": ["<", "=="], ">": [">=", "!="], ">=": [">", "=="],
               "==": ["<=", ">="], "!=": ["<", ">"]}
ARITHMETIC = {"+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"], "%": ["/"], "<<": [">>"],
              ">>": ["<<"], "&": ["|"], "|": ["&"], "^": ["|"]}
LOGICAL = {"&&": ["||"], "||": ["&&"]}
ASSIGNMENTS = {"+=": ["-="], "-=": ["+="], "*=": ["/="], "/=": ["*="], "%=": ["/="],
               "<<=": [">>="], ">>=": ["<<="], "&=": ["|="], "|=": ["&="], "^=": ["|="]}
# The return types whose values have a standard change: a bool is negated, an integer made 0.
INTEGER_TYPES = {"int", "unsigned", "std::size_t", "std::ptrdiff_t", "std::int64_t",
                 "std::uint64_t", "std::int32_t", "std::uint32_t", "std::uint8_t", "Word",
                 "ssize_t", "off_t"}
# A statement that begins with one of these declares, or is no expression.
NOT_EXPRESSIONS = {"const", "constexpr", "static", "auto", "return", "using", "struct", "if",
                   "for", "while", "else", "do", "case", "default", "template", "namespace",
                   "inline", "typedef", "enum", "class", "union", "switch"}

BINARY = re.compile(r"(?<= )(<<=|>>=|\+=|-=|\*=|/=|%=|&=|\|=|\^=|<=|>=|==|!=|&&|\|\||<<|>>|"
                    r"<|>|\+|-|\*|/|%|&|\||\^)(?= )")
NUMBER = re.compile(r"(?<![\w.'])(0[xX][0-9a-fA-F]+|[0-9]+)([uUlL]*)(?![\w.'])")
CHARACTER = re.compile(r"'(\\x[0-9a-fA-F]+|\\.|[^'\\])'")
STRING = re.compile(r'"(?:\\.|[^"\\])*"')
ESCAPES = {"\\t": 9, "\\n": 10, "\\v": 11, "\\f": 12, "\\r": 13, "\\0": 0, "\\\\": 92, "\\'": 39,
           '\\"': 34, "\\a": 7, "\\b": 8}
FUNCTION = re.compile(r"^(?:\[\[[^\]]*\]\] )*(?:(?:static|inline|constexpr) )*"
                      r"(?P<type>[\w:<>, ]+?[\w>]) (?P<name>[\w:]+)\(")


@dataclass(frozen=True)
class Mutant:
    path: str  # relative to the repository, as src/numerals.cpp
    original: str  # the line, stripped of its indentation
    mutated: str  # the changed line, stripped of its indentation
    occurrence: int = 1  # of the lines of the file whose text is `original`
    kind: str = field(default="", compare=False)

    def key(self):
        """The mutant's name, as the kept table writes it: file, original line (with #N where the
        file holds it more than once) and changed line."""
        original = self.original if self.occurrence == 1 else f"{self.original} #{self.occurrence}"
        return f"{self.path}\t{original}\t{self.mutated}"

    def apply(self, text: str) -> str:
        """`text`, the file, with the mutant's change; ValueError when its line is not there."""
        lines = text.split("\n")
        seen = 0
        for number, line in enumerate(lines):
            if line.strip() == self.original:
                seen += 1
                if seen == self.occurrence:
                    indent = line[:len(line) - len(line.lstrip())]
                    lines[number] = indent + self.mutated
                    return "\n".join(lines)
        raise ValueError(f"{self.path}: no line {self.original!r} (#{self.occurrence})")


def masked(code: str) -> str:
    """`code` with the insides of string and character literals replaced by underscores, so that
    operators are found only outside them."""
    code = STRING.sub(lambda m: '"' + "_" * (len(m.group()) - 2) + '"', code)
    return CHARACTER.sub(lambda m: "'" + "_" * (len(m.group()) - 2) + "'", code)


def split_comment(line: str):
    """The line's code and its trailing comment (with the spaces before it)."""
    cover = masked(line)
    at = cover.find("//")
    if at < 0:
        return line, ""
    code = line[:at].rstrip()
    return code, line[len(code):]


def character_value(literal: str):
    body = literal[1:-1]
    if len(body) == 1:
        return ord(body)
    if body.startswith("\\x"):
        return int(body[2:], 16)
    return ESCAPES.get(body)


def character_literal(value: int) -> str:
    if 0x20 <= value < 0x7F and chr(value) not in "'\\":
        return f"'{chr(value)}'"
    return f"'\\x{value:02x}'"


def number_literal(digits: str, value: int) -> str:
    if value < 0:
        return "-" + ("0x1" if digits.lower().startswith("0x") else "1")
    if digits.lower().startswith("0x"):
        width = len(digits) - 2
        text = f"{value:0{width}x}"
        return digits[:2] + (text.upper() if digits[2:].upper() == digits[2:] else text)
    return str(value)


def matching_paren(code: str, opening: int):
    depth = 0
    for index in range(opening, len(code)):
        if code[index] == "(":
            depth += 1
        elif code[index] == ")":
            depth -= 1
            if depth == 0:
                return index
    return None


def condition_start(code: str, question: int) -> int:
    """Where the condition of the ternary whose ? is at `question` begins."""
    depth = 0
    index = question - 1
    while index >= 0:
        character = code[index]
        if character == ")":
            depth += 1
        elif character == "(":
            if depth == 0:
                return index + 1
            depth -= 1
        elif depth == 0:
            for stop in ("= ", ", ", ": ", "? ", "return "):
                if code.startswith(stop, index) and index + len(stop) <= question:
                    if stop != "= " or code[index - 1:index] in (" ", ""):
                        return index + len(stop)
        index -= 1
    return len(code) - len(code.lstrip())


def changes(code: str, function_type, starts_statement: bool):
    """(kind, changed code) for every standard change of the line's code."""
    cover = masked(code)
    found = []

    def replace(start, end, text, kind):
        found.append((kind, code[:start] + text + code[end:]))

    for match in BINARY.finditer(cover):
        operator = match.group()
        for table, kind in ((COMPARISONS, "comparison"), (LOGICAL, "logical"),
                            (ARITHMETIC, "arithmetic"), (ASSIGNMENTS, "assignment")):
            for other in table.get(operator, []):
                replace(match.start(), match.end(), other, kind)
    for match in re.finditer(r"\+\+|--", cover):
        replace(match.start(), match.end(), "--" if match.group() == "++" else "++", "increment")
    for match in re.finditer(r"(?<![\w)\]])([!~])(?!=)|(?<=[(\[ ])-(?=[\w(])", cover):
        if match.group() == "-" and cover[match.start() - 2:match.start()] in ("= ", "- ", "+ "):
            continue
        replace(match.start(), match.end(), "", "unary")
    for match in NUMBER.finditer(cover):
        digits, suffix = match.group(1), match.group(2)
        value = int(digits, 0) if not re.fullmatch(r"0[0-7]+", digits) else int(digits, 8)
        for step in (1, -1):
            replace(match.start(), match.end(), number_literal(digits, value + step) + suffix,
                    "constant")
    for match in CHARACTER.finditer(code):
        value = character_value(match.group())
        if value is None or cover[match.start()] != "'":
            continue
        for step in (1, -1):
            if 0 <= value + step < 256:
                replace(match.start(), match.end(), character_literal(value + step), "constant")

    # Conditions.
    for match in re.finditer(r"\b(if|while|for) \(", cover):
        if cover[:match.start()].endswith("constexpr "):
            continue
        opening = match.end() - 1
        closing = matching_paren(cover, opening)
        if closing is None:
            continue
        inside = cover[opening + 1:closing]
        begin = opening + 1
        if match.group(1) == "for" or ";" in inside:
            parts = inside.split(";")
            if match.group(1) == "for" and len(parts) != 3:
                continue  # a range for
            begin = opening + 1 + len(parts[0]) + 1
            end = begin + len(parts[1])
            if not cover[begin:end].strip():
                continue
            begin += len(cover[begin:end]) - len(cover[begin:end].lstrip())
        else:
            end = closing
        loop = match.group(1) != "if"
        is_do_while = loop and cover.lstrip().startswith("} while")
        for value in (("false",) if loop or is_do_while else ("true", "false")):
            replace(begin, end, value, "condition")
    for match in re.finditer(r" \? ", cover):
        start = condition_start(cover, match.start())
        for value in ("true", "false"):
            replace(start, match.start(), value, "condition")

    statement = code.strip()
    balanced = cover.count("(") == cover.count(")")
    if starts_statement and statement.endswith(";") and balanced:
        first = re.match(r"[\w:]+", statement)
        removable = statement in ("break;", "continue;", "return;")
        if not removable and first and first.group() not in NOT_EXPRESSIONS:
            removable = bool(re.match(
                r"^(\+\+|--)?[\w.:\->\[\]*]+(\(|\s(=|\+=|-=|\*=|/=|%=|&=|\|=|\^=|<<=|>>=)\s|"
                r"\+\+;|--;)", statement))
        if statement.startswith("static_cast<void>("):
            removable = True
        if removable:
            indent = code[:len(code) - len(code.lstrip())]
            found.append(("statement", indent + ";"))
    returned = re.match(r"^(\s*)return (.+);$", code)
    if returned and starts_statement and balanced:
        value = returned.group(2)
        if function_type == "bool" and not value.startswith("!"):  # else the ! removed
            other = {"true": "false", "false": "true"}.get(value, f"!({value})")
            found.append(("return", f"{returned.group(1)}return {other};"))
        elif function_type in INTEGER_TYPES:
            found.append(("return", f"{returned.group(1)}return {'1' if value == '0' else '0'};"))
    return found


def is_code(stripped: str) -> bool:
    if not stripped or stripped.startswith(("//", "#", "namespace ", "}  // namespace",
                                            "template <", "using ", "static_assert")):
        return False
    return bool(re.search(r"[\w'\"]", stripped))


def file_mutants(path: Path):
    relative = path.relative_to(ROOT).as_posix()
    lines = path.read_text().split("\n")
    counts = {}
    mutants = []
    seen = set()
    function_type = None
    previous_end = "{"
    in_block_comment = False
    for line in lines:
        stripped = line.strip()
        counts[stripped] = counts.get(stripped, 0) + 1
        if in_block_comment:
            in_block_comment = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        if line and not line[0].isspace() and not stripped.startswith(("//", "#", "}")):
            signature = FUNCTION.match(stripped)
            function_type = signature.group("type") if signature and "=" not in stripped.split(
                "(")[0] else None
            if function_type:
                function_type = re.sub(r"^(?:template <[^>]*> )", "", function_type)
        code, comment = split_comment(line)
        if not is_code(stripped) or not code.strip():
            if code.strip():
                previous_end = code.strip()[-1]
            continue
        starts_statement = previous_end in ";{}:"
        for kind, changed in changes(code, function_type, starts_statement):
            mutated = (changed + comment).strip()
            mutant = Mutant(relative, stripped, mutated, counts[stripped], kind)
            if mutated != stripped and mutant not in seen:
                seen.add(mutant)
                mutants.append(mutant)
        previous_end = code.strip()[-1]
    return mutants


def generate(paths=None):
    """Every mutant of the files `paths` (all of src/ when None), file by file."""
    if paths is None:
        paths = sorted(p for p in SOURCES.iterdir() if p.suffix in (".cpp", ".h"))
    mutants = []
    for path in paths:
        mutants.extend(file_mutants(Path(path).resolve()))
    return mutants


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", help="files of src/ (all when none)")
    parser.add_argument("--count", action="store_true", help="only count, by file and kind")
    options = parser.parse_args()
    mutants = generate(options.files or None)
    if options.count:
        by_file = {}
        for mutant in mutants:
            kinds = by_file.setdefault(mutant.path, {})
            kinds[mutant.kind] = kinds.get(mutant.kind, 0) + 1
        for path, kinds in by_file.items():
            each = ", ".join(f"{kind} {count}" for kind, count in sorted(kinds.items()))
            print(f"{path}: {sum(kinds.values())} ({each})")
        print(f"{len(mutants)} mutants")
        return 0
    for mutant in mutants:
        print(mutant.key())
    return 0


if __name__ == "__main__":
    sys.exit(main())
