"""The whole dialogue done with Python's integers, for comparison: one process reads the same input
as binoct (count, numeral, count, numeral, closing entry) and writes the same bytes, converting
with int(numeral, 2) and int(numeral, 8), then format(value, 'o') and format(value, 'b').

    python3 -S bench/python_dialogue.py < dialogue > output

It takes only valid digits and a count equal to the numeral's length; anything else gives exit
status 1. -S skips the site hook, which costs more than a small dialogue does.
"""
import sys

BLANKS = b" \t\n\v\f\r"
ROWS = (
    (b"input tedad adad mabnaye 2 ", b"\n input number ", 2, b"\n mabnaye  8 =", "o"),
    (b"\n input tedad adad mabnaye 8 ", b"\n input number ", 8, b"\n manaye 2   =", "b"),
)


def skip_blanks(data: bytes, position: int) -> int:
    while position < len(data) and data[position] in BLANKS:
        position += 1
    return position


def main() -> int:
    data = sys.stdin.buffer.read()
    out = sys.stdout.buffer
    position = skip_blanks(data, 0)
    for count_prompt, number_prompt, base, result_label, result_format in ROWS:
        end = position
        while end < len(data) and data[end] not in BLANKS:
            end += 1
        count = int(data[position:end])
        # The count is the numeral's length, so the numeral is taken with one slice, not a scan.
        position = skip_blanks(data, end)
        numeral = data[position:position + count]
        position += count
        if position < len(data) and data[position] not in BLANKS:
            return 1
        out.write(count_prompt + number_prompt + result_label)
        out.write(format(int(numeral, base), result_format).encode())
        position = skip_blanks(data, position)
    return 0 if position < len(data) else 1


if __name__ == "__main__":
    sys.exit(main())
