// The conversation with the user: a base-2 numeral to base 8, then a base-8 numeral to base 2.
#pragma once

#include "channels.h"

namespace binoct {

// Runs the whole dialogue once over `input` and `output`. For each of the two conversions it
// writes the count prompt, reads the digit count, writes the number prompt, reads the numeral,
// and writes the result label followed by the result's digits; then it waits for one closing
// entry, which it does not use. The label goes out when the numeral's first character has
// arrived, and a base-8 numeral's binary digits go out while it is being read. All that was
// written is shown before every read that may wait for input, so each prompt and result is on
// the screen before the dialogue waits, and all of it before the dialogue returns.
//
// Its memory: fixed buffers (64 KiB of input, 1 MiB of output), plus a bit for each counted
// character of the base-2 numeral, in chunks whose pages are touched only as bits fill them: the
// first of 256 KiB (2 Mi characters), every later one of 2 MiB (16 Mi characters). A chunk in
// which any block of 64 characters holds a character other than 0 and 1 takes its carries too, a
// byte for every block of the chunk, in one piece: 32 KiB for the first chunk, 256 KiB for a later
// one. It allocates only while nothing written is waiting to be shown, so that where memory runs
// out (and the allocation's out-of-memory handler ends the process) the output already shown is
// all there is: a prefix of the complete run's.
//
// Input that ends early ends the dialogue there: nothing is computed from a missing entry and
// nothing more is written, so the output is always a prefix of a complete run's output.
//
// Returns the exit status: 0 when the dialogue is complete or input ended, 1 when reading or
// writing failed, whose cause the channel that failed keeps. It stops at the first failure: after
// a failed write nothing more is read, and after a failed read nothing more is computed.
[[nodiscard]] int run_dialogue(const Input& input, const Output& output);

}  // namespace binoct
