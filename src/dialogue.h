// The conversation with the user: a base-2 numeral to base 8, then a base-8 numeral to base 2.
#pragma once

#include <istream>
#include <ostream>

namespace binoct {

// Runs the whole dialogue once over `in` and `out`. For each of the two conversions it writes the
// count prompt, reads the digit count, writes the number prompt, reads the numeral, and writes the
// result label followed by the result's digits; then it waits for one closing entry, which it
// does not use. `out` is flushed before every read, so each prompt and result is shown before the
// dialogue waits.
//
// Input that ends early ends the dialogue there: nothing is computed from a missing entry and
// nothing more is written, so the output is always a prefix of a complete run's output.
//
// Returns the exit status: 0 when the dialogue is complete or input ended, 1 when `in` failed to
// read or `out` failed to write, which the stream's badbit then shows. It stops at the first
// failure.
[[nodiscard]] int run_dialogue(std::istream& in, std::ostream& out);

}  // namespace binoct
