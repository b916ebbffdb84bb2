// Reading the dialogue's entries from a stream. Entries are tokens: runs of characters separated
// by blanks (space, tab, line feed, vertical tab, form feed, carriage return), so they may be
// typed on one line or over many, with either kind of line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <vector>

#include "numerals.h"

namespace binoct {

// Input taken from a stream and not yet used. It takes from the stream only what the stream
// already holds or what one wait brings, so an entry typed at a console is used as soon as it
// arrives; what it took ahead stays here for the next read.
struct EntryReader {
  std::istream* stream = nullptr;
  std::vector<char> buffer;
  std::size_t begin = 0;  // first unused byte
  std::size_t end = 0;    // one past the last byte taken
};

[[nodiscard]] EntryReader entry_reader(std::istream& stream);

// Reads a count: skips blanks, then takes an optional sign and the decimal digits after it, and
// saturates the integer to the signed 32-bit range. An entry that does not begin with an integer
// (a sign followed by at least one digit, or a digit) gives 0 and is left unread, as is whatever
// follows the integer's digits. Empty when input ends before the entry or fails.
[[nodiscard]] std::optional<std::int32_t> read_count(EntryReader& reader);

// Reads a numeral: skips blanks, then appends every character up to the next blank or the end of
// input to `text`, which keeps only as many as its count admits. The blank is left unread. False
// when input ends before the numeral or fails at any point.
[[nodiscard]] bool read_numeral(EntryReader& reader, DigitText& text);

// The closing wait: skips blanks and returns as soon as a non-blank character has arrived, which
// is left unread, or input has ended or failed.
void await_entry(EntryReader& reader);

}  // namespace binoct
