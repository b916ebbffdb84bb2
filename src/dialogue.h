// The conversation with the user: a base-2 numeral to base 8, then a base-8 numeral to base 2.
#pragma once

#include <istream>
#include <ostream>

namespace binoct {

// Runs the whole dialogue once over `in` and `out`. For each of the two conversions it writes the
// count prompt, reads the digit count, writes the number prompt, reads the numeral, and writes the
// result label followed by the result's digits; then it waits for one closing entry, which it
// does not use. The label goes out when the numeral's first character has arrived, and a base-8
// numeral's binary digits go out while it is being read. `out` is flushed before every wait for
// input, so each prompt and result is shown before the dialogue waits.
//
// Its memory: fixed buffers (64 KiB of input, 1 MiB of digits), plus a bit for each counted
// character of the base-2 numeral, and a byte more for each 64 of them that hold other characters
// than 0 and 1. Throws std::bad_alloc when that memory cannot be had.
//
// Input that ends early ends the dialogue there: nothing is computed from a missing entry and
// nothing more is written, so the output is always a prefix of a complete run's output.
//
// Returns the exit status: 0 when the dialogue is complete or input ended, 1 when `in` failed to
// read or `out` failed to write, which the stream's badbit then shows. It stops at the first
// failure.
[[nodiscard]] int run_dialogue(std::istream& in, std::ostream& out);

}  // namespace binoct
