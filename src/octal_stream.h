// Base-8 numerals to base 2 as a stream: the binary digits of a typed base-8 digit string are
// written while the string is still being read, from a state of a few words, so a numeral of any
// length costs no memory that grows with it. Pure arithmetic: the digits go to a caller's sink.
//
// Digit values are as in numerals.h: a character's signed byte minus 48, in -176..79, never
// checked against the base.
//
// Why a bounded state is enough: each octal character appends three bits to the value so far,
// and what the characters still to come can add is less than 26 units of its last place, either
// way (176 / 7 < 26). So once the value so far is V, the final value begins with the bits of a
// number within 26 of V: a few low bits of V can still change, and above them only one run of
// equal bits, which a carry or a borrow may flip; every bit above that run is final and is
// written out at once. What stays is the low bits, the bit above the run and the run's length.
#pragma once

#include <cstdint>
#include <string_view>

#include "digit_sink.h"

namespace binoct {

struct OctalStream {
  std::uint64_t count_left = 0;  // characters that the count still admits
  // While the sign is still open, the value so far, which is then small (-11..25).
  bool sign_known = false;
  std::int64_t open_value = 0;
  // Once the sign is known (and written), the magnitude so far, less the bits written, is
  //   pivot, then run_length copies of run_bit, then the 12 bits of `window`.
  bool negative = false;
  bool written_any = false;  // a nonzero bit has been written: zeros are no longer leading
  unsigned pivot = 0;
  unsigned run_bit = 0;
  std::uint64_t run_length = 0;
  std::uint64_t window = 0;
};

// A stream that will take the first `count` characters appended to it; a count at or below 0
// takes none. It allocates nothing.
[[nodiscard]] OctalStream octal_stream(std::int32_t count);

// Appends `chars`, as far as the count admits (characters past it are ignored), and writes to
// `sink` every binary digit of the result that they settle: the '-' of a negative result first.
// A run of 32 or more digits 0 to 7 goes out straight from its characters, three a digit, once
// the result is known to be positive; other characters are taken sixteen at a time. Where the
// caller knows that the first `digits_at_start` characters are digits 0 to 7 (the reader found
// them while it looked for the numeral's end), they are not looked at again to find that out;
// the digits after them, if any, are found as any others. Time is linear in the characters and
// the digits written; it allocates nothing.
void octal_stream_append(OctalStream& stream, std::string_view chars, DigitSink& sink,
                         std::size_t digits_at_start = 0);

// Writes the rest of the result's binary digits: after all of them, the digits written are those
// of the value of the characters appended, with no leading zeros, and zero as the single 0. It
// allocates nothing.
void octal_stream_finish(OctalStream& stream, DigitSink& sink);

}  // namespace binoct
