#!/usr/bin/env python3
"""Proposes the standard one-line mutations of every line of code in src/.

For each line it proposes: each comparison operator changed to its neighbours (the sufficient set:
< to <= and !=, <= to < and ==, > to >= and !=, >= to > and ==, == to <= and >=, != to < and >),
each integer constant and character constant one more and one less, && and || swapped, each
condition of an if, a ternary or a loop made false (and an if's or a ternary's made true), each
arithmetic, bitwise, shift and compound-assignment operator swapped, ++ and -- swapped, a unary
!, ~ or - removed, each statement that stands alone on its line removed, and each returned value
changed (a bool negated, an integer made 0, or 1 where it was 0).

It also proposes, for each line, these kinds, each named as --count shows it:
- clause-dropped: where a condition (of an if or a while, the middle part of a for, a ternary's,
  or a returned or assigned value) joins clauses with && or || at its top level, outside its
  parentheses, each clause taken away in turn: a && b && c becomes b && c, a && c and a && b.
  Where an if's or a while's condition goes on past its line, the clauses on the line are taken.
- clause-added: each condition of those joined with && and with || to each of the two nearest
  clauses of the other conditions of its function (nearest by line, the earlier first), the
  condition in parentheses where it joins its clauses with the other operator. Not a clause
  that the condition holds or that negates it, nor one that names what a declaration ending on
  this line or a later one declares; and a loop's condition takes || only with a clause that
  names a variable of its own, as any other makes the loop one that never ends or the loop it
  was.
- size-step: each argument of a call and each value of a braced list whose names, outside its
  subscripts, hold one of the words size, count, length, index, width, bits, room, left, taken,
  offset, position, begin, end, held, digits, words and chunk (with its parts between
  underscores as words), and each subscript, one more and one less: + 1 and - 1 after it, in
  parentheses where it binds less tightly. Not a constant, nor a value that ends in a constant
  added or taken away, which the constant kind changes; nor an argument of a function that src/
  declares with neither a number nor a pointer there; nor a function of src/ named as an
  argument, nor the value that static_cast<void> drops.
- argument: each two adjacent arguments of a call swapped, and its last argument left out. Not
  where src/ declares the function with parameters there of different types (a number's types
  count as one), nor the last left out where it declares it with no fewer parameters and no
  default; not two constants, nor in a call of constants only, whose every constant the constant
  kind changes; no swap in std::min, std::max and the vector instructions whose operands may be
  swapped, which makes the same program, and none left out of those or of any vector instruction.
- loop-bound: in the condition of a while or of a for, the bound of each comparison one more and
  one less: the operand that does not name the variables of the for (those its first part
  declares and its last part changes), else the right one. Not a constant, nor a bound that ends
  in a constant added or taken away.

A loop's condition is never made true, nor left with no clause or a constant one: that program
never ends, and it costs the check's whole time limit to learn so. Lines that hold no code are
skipped: comments, preprocessor lines, blank lines, namespace and brace lines, and the texts of
string literals. A mutation that does not compile is dropped by the check, which counts it.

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


# The words of a name (its parts between underscores) that mark a call's argument as a size, an
# index or a count.
SIZE_WORDS = {"size", "sizes", "count", "counts", "length", "index", "width", "bits", "room",
              "left", "taken", "offset", "position", "begin", "end", "held", "digits", "words",
              "chunk", "chunks"}
# Type names that hold such a word and name no value.
SIZE_TYPES = re.compile(r"\b(?:std::)?(?:size_t|ssize_t|ptrdiff_t)\b")
# Calls whose arguments swapped make the same program: std::min, std::max and the vector
# instructions that are symmetric in their operands.
SYMMETRIC_CALLS = re.compile(r"(?:std::)?(?:min|max)|_mm\d*_(?:and|or|xor|add|adds|min|max|cmpeq|"
                             r"mullo|madd)_\w+")
# Calls that take no fewer arguments than they are given: std::min and std::max (of two), the
# vector instructions.
FIXED_CALLS = re.compile(r"(?:std::)?(?:min|max)|_mm\w+")
# Names before a ( that call nothing.
NOT_CALLS = {"sizeof", "alignof", "alignas", "decltype", "noexcept", "static_assert", "defined",
             "if", "for", "while", "switch", "return", "catch"}
LITERAL = re.compile(r"-?(?:0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*|'(?:\\.|[^'\\])*'|L?'_*'|true|false|"
                     r"nullptr")
# A value that ends in a constant added or taken away: one more or one less of it is what the
# constant's own change makes.
CONSTANT_STEP = re.compile(r" [+-] (?:0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*$")
# A parameter, as a function's signature declares it: a type and a name.
DECLARATION = re.compile(r"(?:const )?[\w:<>, ]*[\w>](?:\*|&|&&)? (?:const )?\w+(?: = .*)?")
# The names a statement declares: after a type, before =, {, ;, [ or the : of a range for.
DECLARED = re.compile(r"(?:^|[(;] *)(?!(?:return|else|case|goto|delete|new|throw) )"
                      r"(?:(?:const|constexpr|static) )*[\w:]+(?:<[^;()]*>)?(?:\*|&)?"
                      r"(?: const)? (\w+)(?= =(?: |$)|\{|;| : |\[)")
NAME = re.compile(r"(?<![\w.>:])[A-Za-z_]\w*")
# The operators that bind less tightly than + and -: a value that holds one at its top level is
# put in parentheses before one is added to it.
LOOSER_THAN_SUM = {"<<", ">>", "<", "<=", ">", ">=", "==", "!=", "&", "^", "|", "&&", "||"}
# How many clauses of other conditions of the function each condition is joined with.
CLAUSES_ADDED = 2
# The start of a function's declaration, as FUNCTION, of any return type.
SIGNATURE = re.compile(r"(?:\[\[[^\]]*\]\] )*(?:(?:static|inline|constexpr) )*"
                       r"[\w:<>, ]+?[\w>*&] (?P<name>[\w:]+)\(")
# The types of parameters that take an argument of any other of them.
SCALAR_NAMES = {name.replace(" ", "") for name in INTEGER_TYPES | {
    "bool", "char", "unsigned char", "long", "std::int8_t", "std::int16_t", "std::uint16_t",
    "short", "double", "DWORD", "UINT", "wchar_t"}}


@dataclass
class LineContext:
    """What the changes of the new kinds need to know of a line besides its code."""
    index: int  # the line's number in its file, from 0
    previous_end: str  # the last character of the code before the line
    clauses: list = field(default_factory=list)  # (line index, text) of the function's clauses
    declared: dict = field(default_factory=dict)  # name: the first line of the function that
    # declares it
    parameters: dict = field(default_factory=dict)  # of parameter_types, for every file of src/


def bracket_levels(cover: str):
    """For each character of `cover`, how many brackets are open before it (less where the line
    closes brackets that it did not open)."""
    levels = []
    depth = 0
    for character in cover:
        if character in ")]}":
            depth -= 1
        levels.append(depth)
        if character in "([{":
            depth += 1
    return levels


def stripped_span(cover: str, begin: int, end: int):
    while begin < end and cover[begin] == " ":
        begin += 1
    while end > begin and cover[end - 1] == " ":
        end -= 1
    return begin, end


def split_top(cover: str, levels, begin: int, end: int, separator: str):
    """The spans of the parts of cover[begin:end] between the `separator`s that stand at its top
    level, outside every bracket it opens, each without the spaces around it."""
    parts = []
    start = begin
    index = begin
    level = levels[begin] if begin < len(levels) else 0
    while index < end:
        if levels[index] == level and cover.startswith(separator, index) and \
                index + len(separator) <= end and cover[index] not in "([{":
            parts.append(stripped_span(cover, start, index))
            index += len(separator)
            start = index
            continue
        index += 1
    parts.append(stripped_span(cover, start, end))
    return parts


def top_operators(cover: str, levels, begin: int, end: int):
    """The binary operators that stand at the top level of cover[begin:end]."""
    level = levels[begin] if begin < end else 0
    return [match.group() for match in BINARY.finditer(cover, begin, end)
            if levels[match.start()] == level]


def logical_clauses(cover: str, levels, begin: int, end: int):
    """The operator and the clauses' spans of the condition cover[begin:end]: the clauses it joins
    at its top level with the operator that binds least (|| before &&), or None and the whole."""
    for operator in ("||", "&&"):
        parts = split_top(cover, levels, begin, end, f" {operator} ")
        if len(parts) > 1:
            return operator, parts
    return None, [stripped_span(cover, begin, end)]


def atomic_clauses(cover: str, levels, begin: int, end: int):
    """The spans of the clauses of cover[begin:end] that join no others, in parentheses or not."""
    operator, parts = logical_clauses(cover, levels, begin, end)
    if operator is None:
        begin, end = parts[0]
        if begin < end and cover[begin] == "(" and matching_paren(cover, begin) == end - 1:
            return atomic_clauses(cover, levels, begin + 1, end - 1)
        return [parts[0]]
    found = []
    for start, stop in parts:
        found.extend(atomic_clauses(cover, levels, start, stop))
    return found


def condition_spans(cover: str, levels):
    """Each condition of the line, as (begin, end, place, trailing, loop variables): the condition
    of an if and of a while, the middle part of a for, the condition of a ternary, and a returned
    or assigned value that joins clauses with && or ||. The place is "if", "for", "while",
    "ternary" or "value"; trailing is the && or || that ends the line when an if's or a while's
    condition goes on past it, else None; the loop variables, of a for, are the names its first
    part declares and its last part changes."""
    spans = []
    for match in re.finditer(r"\b(if|while|for) \(", cover):
        opening = match.end() - 1
        closing = matching_paren(cover, opening)
        place = match.group(1)
        if closing is None:
            code = cover.rstrip()
            trailing = code[-2:]
            if place != "for" and trailing in ("&&", "||") and code[-3:-2] == " ":
                begin, end = stripped_span(cover, opening + 1, len(code) - 3)
                if begin < end:
                    spans.append((begin, end, place, trailing, set()))
            continue
        inside = cover[opening + 1:closing]
        parts = inside.split(";")
        variables = set()
        if place == "for":
            if len(parts) != 3:
                continue  # a range for
            variables = set(NAME.findall(parts[2]))
            declared = re.search(r"(\w+) = ", parts[0])
            if declared:
                variables.add(declared.group(1))
        begin, end = opening + 1, closing
        if len(parts) > 1:
            begin = opening + 1 + len(parts[0]) + 1
            end = begin + len(parts[1])
        begin, end = stripped_span(cover, begin, end)
        if begin < end and not split_top(cover, levels, begin, end, " ? ")[1:]:
            spans.append((begin, end, place, None, variables))
    for match in re.finditer(r" \? ", cover):
        begin, end = stripped_span(cover, condition_start(cover, match.start()), match.start())
        if begin < end:
            spans.append((begin, end, "ternary", None, set()))
    value = None
    returned = re.match(r"^\s*return (.+);$", cover)
    if returned:
        value = returned.start(1), returned.end(1)
    elif cover.rstrip().endswith(";"):
        assigned = next((index for index in range(len(cover))
                         if cover.startswith(" = ", index) and levels[index] == 0), None)
        if assigned is not None:
            value = assigned + 3, len(cover.rstrip()) - 1
    if value and levels[value[1]] == 0:
        begin, end = stripped_span(cover, *value)
        if begin < end and len(split_top(cover, levels, begin, end, " ? ")) == 1 and \
                logical_clauses(cover, levels, begin, end)[0]:
            spans.append((begin, end, "value", None, set()))
    return spans


def call_arguments(cover: str, levels, previous_end: str):
    """Each argument list of the line, as (callee, argument spans, complete, closed): the callee's
    name ("" where the call began on a line before, .name for a member), the spans of the
    arguments, whether each is whole on the line, and whether the list closes on it. Not the
    parameters of a function's own declaration."""
    lists = []
    for index, character in enumerate(cover):
        if character != "(" or index == 0 or not re.match(r"[\w>]", cover[index - 1]):
            continue
        before = cover[:index]
        template = ""
        if before.endswith(">"):
            depth = 0
            for back in range(len(before) - 1, -1, -1):
                depth += {">": 1, "<": -1}.get(before[back], 0)
                if depth == 0:
                    before, template = before[:back], before[back:]
                    break
            else:
                continue
        callee = re.search(r"[\w:]*$", before).group()
        if not callee or callee in NOT_CALLS or callee[0].isdigit():
            continue
        if callee == "static_cast" and template == "<void>":
            callee = "static_cast<void>"  # whose value is dropped
        if re.search(r"(\.|->)$", before[:len(before) - len(callee)]):
            callee = "." + callee  # a member, which the signatures of src/ do not tell
        closing = matching_paren(cover, index)
        end = closing if closing is not None else len(cover.rstrip())
        if end == index + 1:
            continue
        spans = split_top(cover, levels, index + 1, end, ",")
        complete = [True] * len(spans)
        if closing is None:
            if cover.rstrip().endswith(","):
                spans, complete = spans[:-1], complete[:-1]
            else:
                complete[-1] = False
        lists.append((callee, spans, complete, closing is not None))
    # The end of an argument list that began on a line before.
    unmatched = next((index for index, level in enumerate(levels)
                      if level < 0 and cover[index] == ")"), None)
    if unmatched is not None and levels[unmatched] == -1:
        start = len(cover) - len(cover.lstrip())
        if start < unmatched:
            spans = split_top(cover, levels, start, unmatched, ",")
            complete = [True] * len(spans)
            complete[0] = previous_end in ",("
            lists.append(("", spans, complete, True))
    return [(callee, spans, complete, closed) for callee, spans, complete, closed in lists
            if all(begin < end for begin, end in spans)
            and not any(DECLARATION.fullmatch(cover[begin:end]) or "..." in cover[begin:end]
                        for begin, end in spans)]


def braced_lists(cover: str, levels):
    """As call_arguments' lists, the lists of values in braces that close on the line, as in
    T{a, b} and {a, b}."""
    lists = []
    for index, character in enumerate(cover):
        if character == "{" and index > 0 and re.match(r"[\w>({ ]", cover[index - 1]):
            closing = next((end for end in range(index + 1, len(cover))
                            if cover[end] == "}" and levels[end] == levels[index]), None)
            if closing is not None and closing > index + 1:
                spans = split_top(cover, levels, index + 1, closing, ",")
                if all(begin < end for begin, end in spans):
                    lists.append(("", spans, [True] * len(spans), True))
    return lists


def subscripts(cover: str):
    """The spans of the subscripts of the line: what stands between the brackets of a[i]."""
    found = []
    for index, character in enumerate(cover):
        if character == "[" and index > 0 and re.match(r"[\w)\]]", cover[index - 1]) and \
                cover[index - 1:index + 1] != "[[" and cover[index + 1:index + 2] != "[":
            depth = 0
            for end in range(index, len(cover)):
                depth += {"[": 1, "]": -1}.get(cover[end], 0)
                if depth == 0:
                    begin, stop = stripped_span(cover, index + 1, end)
                    if begin < stop:
                        found.append((begin, stop))
                    break
    return found


def names_a_size(text: str) -> bool:
    """Whether a word of a name in `text`, outside its subscripts (an element is no size where its
    index is one), is one of SIZE_WORDS."""
    outside = re.sub(r"\[[^\[\]]*\]", "[]", text)
    while outside != text:
        text, outside = outside, re.sub(r"\[[^\[\]]*\]", "[]", outside)
    words = set()
    for name in re.findall(r"[A-Za-z_]\w*", SIZE_TYPES.sub("", text)):
        words.update(name.split("_"))
    return bool(words & SIZE_WORDS)


def stepped(cover: str, levels, begin: int, end: int, code: str, step: str) -> str:
    """The text of code[begin:end] with `step` (+ 1 or - 1) after it, in parentheses where it
    binds less tightly than the sum."""
    text = code[begin:end]
    if set(top_operators(cover, levels, begin, end)) & LOOSER_THAN_SUM or \
            split_top(cover, levels, begin, end, " ? ")[1:]:
        text = f"({text})"
    return f"{text} {step}"


def complements(condition: str):
    """The texts of the condition's negation: with a ! added or taken away, or, where it is one
    comparison, with the opposite one."""
    cover = masked(condition)
    levels = bracket_levels(cover)
    found = {f"!{condition}", f"!({condition})"}
    if condition.startswith("!(") and matching_paren(cover, 1) == len(cover) - 1:
        found.add(condition[2:-1])
    elif condition.startswith("!"):
        found.add(condition[1:])
    opposite = {"<": ">=", ">=": "<", ">": "<=", "<=": ">", "==": "!=", "!=": "=="}
    operators = [match for match in BINARY.finditer(cover) if levels[match.start()] == 0]
    if len(operators) == 1 and operators[0].group() in opposite:
        match = operators[0]
        found.add(condition[:match.start()] + opposite[match.group()] + condition[match.end():])
    return found


def new_changes(code: str, context: LineContext):
    """(kind, changed code) for every change of the kinds that join or take clauses, step sizes
    and loop bounds, and move arguments."""
    cover = masked(code)
    levels = bracket_levels(cover)
    found = []

    def replace(begin, end, text, kind):
        found.append((kind, code[:begin] + text + code[end:]))

    def text(span):
        return code[span[0]:span[1]]

    for begin, end, place, trailing, variables in condition_spans(cover, levels):
        loop = place in ("for", "while")
        operator, clauses = logical_clauses(cover, levels, begin, end)
        if trailing and operator not in (None, trailing):
            continue
        # A clause taken away.
        if operator or trailing:
            for dropped in range(len(clauses)):
                kept = [text(clause) for number, clause in enumerate(clauses) if number != dropped]
                joined = f" {operator} ".join(kept)
                if trailing:
                    joined = f"{joined} {trailing}" if kept else ""
                elif len(kept) == 1 and place != "value" and place != "ternary":
                    only = clauses[1 - dropped]
                    if cover[only[0]] == "(" and matching_paren(cover, only[0]) == only[1] - 1:
                        joined = code[only[0] + 1:only[1] - 1]
                if loop and (not joined or LITERAL.fullmatch(joined)):
                    continue
                replace(begin, len(code.rstrip()) if trailing else end, joined, "clause-dropped")
        # A clause added: the nearest clauses of other conditions of the function.
        condition = code[begin:end]
        if not trailing and not LITERAL.fullmatch(condition):
            own = {text(clause) for clause in atomic_clauses(cover, levels, begin, end)}
            chosen = []
            for line, clause in sorted(context.clauses,
                                       key=lambda entry: (abs(entry[0] - context.index),
                                                          entry[0] > context.index)):
                if line == context.index or clause in own or clause in chosen or \
                        clause in complements(condition):
                    continue  # the condition's own, or joined with it always true or false
                if any(context.declared.get(name, -1) > context.index or (
                        context.declared.get(name) == context.index and place != "for")
                       for name in NAME.findall(masked(clause))):
                    continue  # a name that this line or a later one declares
                chosen.append(clause)
                if len(chosen) == CLAUSES_ADDED:
                    break
            names = set(NAME.findall(cover[begin:end])) | variables
            for clause in chosen:
                for joint, looser in (("&&", "||"), ("||", "&&")):
                    if loop and joint == "||" and not set(NAME.findall(masked(clause))) & names:
                        continue  # a clause the loop does not change: endless, or the same loop
                    whole = condition
                    if looser in top_operators(cover, levels, begin, end):
                        whole = f"({condition})"
                    replace(begin, end, f"{whole} {joint} {clause}", "clause-added")
        # A loop's bound one more and one less.
        if loop and not trailing:
            for clause in clauses:
                comparisons = [match for match in BINARY.finditer(cover, *clause)
                               if levels[match.start()] == levels[clause[0]]
                               and match.group() in COMPARISONS]
                if len(comparisons) != 1 or set(top_operators(cover, levels, *clause)) & {
                        "&&", "||"}:
                    continue
                left = stripped_span(cover, clause[0], comparisons[0].start())
                right = stripped_span(cover, comparisons[0].end(), clause[1])
                bound = right
                if set(NAME.findall(cover[right[0]:right[1]])) & variables and not \
                        set(NAME.findall(cover[left[0]:left[1]])) & variables:
                    bound = left
                if LITERAL.fullmatch(text(bound)) or CONSTANT_STEP.search(text(bound)):
                    continue
                for step in ("+ 1", "- 1"):
                    replace(*bound, stepped(cover, levels, *bound, code, step), "loop-bound")

    # A size, an index or a count one more and one less.
    lists = call_arguments(cover, levels, context.previous_end)

    def takes_number(callee, position):
        """Whether the parameter at `position` of the function src/ declares is a number or a
        pointer, as an argument with 1 added must be (True where src/ does not declare it)."""
        declared = [types[position][0] for types in context.parameters.get(callee, [])
                    if len(types) > position]
        return not declared or any(kind == "scalar" or kind.endswith("*") for kind in declared)

    # Not a function named as an argument (a pointer to it one off is no function), nor the
    # value of a call whose answer is dropped (static_cast<void>), which nothing reads.
    values = [span for callee, spans, complete, _ in lists + braced_lists(cover, levels)
              for position, (span, whole) in enumerate(zip(spans, complete))
              if whole and cover[span[0]] != "{" and names_a_size(text(span))
              and takes_number(callee, position) and text(span) not in context.parameters
              and callee != "static_cast<void>"] + subscripts(cover)
    for span in sorted(set(values)):
        if LITERAL.fullmatch(text(span)) or CONSTANT_STEP.search(text(span)):
            continue
        for step in ("+ 1", "- 1"):
            replace(*span, stepped(cover, levels, *span, code, step), "size-step")
    # Arguments swapped, and the last left out.
    for callee, spans, complete, closed in lists:
        literals = [bool(LITERAL.fullmatch(text(span))) for span in spans]
        if len(spans) < 2 or all(literals):
            continue  # a table of constants: each is changed by the constant kind
        # Where src/ declares the function, only what its parameters can take.
        declared = [types for types in context.parameters.get(callee, [])
                    if len(types) == len(spans) or (len(types) > len(spans) and not closed)]
        if not SYMMETRIC_CALLS.fullmatch(callee):
            for first in range(len(spans) - 1):
                if declared and not any(types[first][0] == types[first + 1][0]
                                        for types in declared):
                    continue
                if complete[first] and complete[first + 1] and not (
                        literals[first] and literals[first + 1]):
                    one, other = spans[first], spans[first + 1]
                    found.append(("argument", code[:one[0]] + text(other) + code[one[1]:other[0]]
                                  + text(one) + code[other[1]:]))
        if declared and not any(types[len(spans) - 1][1] for types in declared) and not any(
                len(types) == len(spans) - 1 for types in context.parameters.get(callee, [])):
            continue
        if closed and complete[-1] and complete[-2] and not FIXED_CALLS.fullmatch(callee):
            replace(spans[-2][1], spans[-1][1], "", "argument")
    return found


def parameter_types(paths):
    """For each function that the files `paths` declare at their top level, the parameter lists
    of its declarations: each parameter's type (without const, & and spaces, or "scalar" for a
    number's) and whether it has a default value."""
    found = {}
    for path in paths:
        lines = Path(path).read_text().split("\n")
        for number, line in enumerate(lines):
            signature = SIGNATURE.match(line)
            if not signature or line[:1].isspace() or "=" in line.split("(")[0]:
                continue
            text = masked(line[signature.end() - 1:])
            for following in lines[number + 1:number + 4]:
                if matching_paren(text, 0) is not None:
                    break
                text += " " + masked(following.strip())
            closing = matching_paren(text, 0)
            if closing is None or closing == 1:
                continue
            parameters = []
            for begin, end in split_top(text, bracket_levels(text), 1, closing, ","):
                declaration = text[begin:end].split(" = ")[0]
                named = re.fullmatch(r"(.*[ *&])(\w+)", declaration)
                kind = (named.group(1) if named else declaration).replace("const ", "")
                kind = kind.replace(" ", "")
                parameters.append(("scalar" if kind in SCALAR_NAMES else kind,
                                   " = " in text[begin:end]))
            found.setdefault(signature.group("name"), []).append(parameters)
    return found


def function_context(entries):
    """For each function (entries with the same function number), the atomic clauses of its
    conditions and the first line that declares each name: the line where the declaration ends,
    as the name stands for nothing before then."""
    by_function = {}
    pending = []  # the names declared by a statement that goes on past its line
    for entry in entries:
        index, code, function = entry["index"], entry["code"], entry["function"]
        cover = masked(code)
        levels = bracket_levels(cover)
        clauses, declared = by_function.setdefault(function, ([], {}))
        for begin, end, _, _, _ in condition_spans(cover, levels):
            for start, stop in atomic_clauses(cover, levels, begin, end):
                clause = code[start:stop]
                if not LITERAL.fullmatch(clause) and not split_top(
                        cover, levels, start, stop, " ? ")[1:] and " = " not in clause:
                    clauses.append((index, clause))
        pending.extend(match.group(1) for match in DECLARED.finditer(cover.strip()))
        if cover.rstrip()[-1:] in (";", "{", "}"):
            for name in pending:
                declared.setdefault(name, index)
            pending = []
    return by_function


def is_code(stripped: str) -> bool:
    if not stripped or stripped.startswith(("//", "#", "namespace ", "}  // namespace",
                                            "template <", "using ", "static_assert")):
        return False
    return bool(re.search(r"[\w'\"]", stripped))


def file_mutants(path: Path, parameters=None):
    relative = path.relative_to(ROOT).as_posix()
    lines = path.read_text().split("\n")
    counts = {}
    entries = []
    function_type = None
    function = 0
    previous_end = "{"
    in_block_comment = False
    for index, line in enumerate(lines):
        stripped = line.strip()
        counts[stripped] = counts.get(stripped, 0) + 1
        if in_block_comment:
            in_block_comment = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        if line and not line[0].isspace() and not stripped.startswith(("//", "#", "}")):
            function += 1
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
        entries.append({"index": index, "stripped": stripped, "code": code, "comment": comment,
                        "occurrence": counts[stripped], "function_type": function_type,
                        "function": function, "previous_end": previous_end})
        previous_end = code.strip()[-1]
    functions = function_context(entries)
    mutants = []
    seen = set()
    for entry in entries:
        stripped, code = entry["stripped"], entry["code"]
        clauses, declared = functions[entry["function"]]
        context = LineContext(entry["index"], entry["previous_end"], clauses, declared,
                              parameters or {})
        found = changes(code, entry["function_type"], entry["previous_end"] in ";{}:")
        for kind, changed in found + new_changes(code, context):
            mutated = (changed + entry["comment"]).strip()
            mutant = Mutant(relative, stripped, mutated, entry["occurrence"], kind)
            if mutated != stripped and mutant not in seen:
                seen.add(mutant)
                mutants.append(mutant)
    return mutants


def generate(paths=None):
    """Every mutant of the files `paths` (all of src/ when None), file by file."""
    every = sorted(p for p in SOURCES.iterdir() if p.suffix in (".cpp", ".h"))
    parameters = parameter_types(every)
    mutants = []
    for path in every if paths is None else paths:
        mutants.extend(file_mutants(Path(path).resolve(), parameters))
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
