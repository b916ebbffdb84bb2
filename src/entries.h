// Reading the dialogue's entries from its input. Entries are tokens: runs of characters separated
// by blanks (space, tab, line feed, vertical tab, form feed, carriage return), so they may be
// typed on one line or over many, with either kind of line end. The characters are the input's
// bytes as text_encoding.h decodes them: as they are, unless a byte-order mark begins the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "allocation.h"
#include "channels.h"
#include "digit_sink.h"
#include "text_encoding.h"

namespace binoct {

// Input taken from a channel and not yet used. Each read takes what the input has ready, or what
// one wait brings, so an entry typed at a console is used as soon as it arrives; what it took
// ahead stays here for the next read. Before a read that may wait it shows all that was written
// (`output`), and once a write of it has failed (`output_failed`) it reads nothing more.
struct EntryReader {
  Input input;
  DigitSink* output = nullptr;
  const bool* output_failed = nullptr;
  Owned<char> buffer;
  std::size_t begin = 0;  // first unused character
  std::size_t end = 0;    // one past the last character taken
  // Bytes read right after `end` that are no characters yet (text_encoding.h), at most 2.
  std::size_t held = 0;
  TextDecoder text;
  // The input has ended: a read found nothing more, or a Ctrl-Z ended the text, and no read is
  // tried again. A console ends input with a read of nothing, and input typed after that is not
  // this run's.
  bool ended = false;
  bool failed = false;  // a read failed; none is tried again
};

// A reader of `input` that shows `output` before each wait, and stops once `output_failed`, set
// by the output's drain, says a write of it failed. Its buffer is 64 KiB, the only memory a
// reader ever takes. The reads below allocate nothing.
[[nodiscard]] EntryReader entry_reader(const Input& input, DigitSink& output,
                                       const bool& output_failed);

// Reads a count: skips blanks, then takes an optional sign and the decimal digits after it, and
// saturates the integer to the signed 32-bit range. An entry that does not begin with an integer
// (a sign followed by at least one digit, or a digit) gives 0 and is left unread, as is whatever
// follows the integer's digits. Empty when input ends before the entry, or reading stops.
[[nodiscard]] std::optional<std::int32_t> read_count(EntryReader& reader);

// Skips the blanks before a numeral. False when input ends or reading stops first; otherwise the
// numeral's first character has arrived.
[[nodiscard]] bool find_numeral(EntryReader& reader);

struct NumeralPiece {
  std::string_view chars;
  std::size_t digits = 0;  // how many of its first characters are digits of the numeral's base
};

// The next characters of the numeral that find_numeral found: as many as the reader holds up to
// the next blank, reading more only when it holds none. Empty once the numeral has ended, at a
// blank (left unread), at the end of input, or when reading stops. The run of digits of the base
// with `bits_per_digit` bits a digit (1 or 3) at its start is found in the same look, so that the
// conversion need not look for it again: where the run ends at a blank or at the end of what the
// reader holds, no other look for the blank is made.
[[nodiscard]] NumeralPiece next_numeral_piece(EntryReader& reader, unsigned bits_per_digit);

// The closing wait: skips blanks and returns as soon as a non-blank character has arrived, which
// is left unread, or input has ended, or reading stops.
void await_entry(EntryReader& reader);

// Reading has stopped for good: a read failed, or a write did, after which nothing more is read.
[[nodiscard]] bool reading_stopped(const EntryReader& reader);

}  // namespace binoct
