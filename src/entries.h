// Reading the dialogue's entries from a stream. Entries are tokens: runs of characters separated
// by blanks (space, tab, line feed, vertical tab, form feed, carriage return), so they may be
// typed on one line or over many, with either kind of line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace binoct {

// Input taken from a stream and not yet used. It takes from the stream only what the stream
// already holds or what one wait brings, so an entry typed at a console is used as soon as it
// arrives; what it took ahead stays here for the next read. Before it waits for input it flushes
// `shown`, so that everything written is on the screen first.
struct EntryReader {
  std::istream* stream = nullptr;
  std::ostream* shown = nullptr;
  // Called, where set, before `shown` is flushed for a wait: a conversion hands over there the
  // digits it holds, so that they are shown too, and it need not write them out sooner.
  void (*before_wait)(void* context) = nullptr;
  void* before_wait_context = nullptr;
  std::vector<char> buffer;
  std::size_t begin = 0;  // first unused byte
  std::size_t end = 0;    // one past the last byte taken
  // The stream's input has ended: a read found nothing more, so none is tried again. A console
  // ends input with a read of nothing, and input typed after that is not this run's.
  bool ended = false;
};

// A reader of `stream` that flushes `shown` before each wait. Its buffer is 64 KiB, the only
// memory a reader ever takes; throws std::bad_alloc when it cannot be had. The reads below
// allocate nothing.
[[nodiscard]] EntryReader entry_reader(std::istream& stream, std::ostream& shown);

// Reads a count: skips blanks, then takes an optional sign and the decimal digits after it, and
// saturates the integer to the signed 32-bit range. An entry that does not begin with an integer
// (a sign followed by at least one digit, or a digit) gives 0 and is left unread, as is whatever
// follows the integer's digits. Empty when input ends before the entry or fails.
[[nodiscard]] std::optional<std::int32_t> read_count(EntryReader& reader);

// Skips the blanks before a numeral. False when input ends or fails first; otherwise the
// numeral's first character has arrived.
[[nodiscard]] bool find_numeral(EntryReader& reader);

// The next characters of the numeral that find_numeral found: as many as the reader holds up to
// the next blank, waiting for input only when it holds none. Empty once the numeral has ended, at
// a blank (left unread), at the end of input, or at a failure, which the stream's badbit shows.
[[nodiscard]] std::string_view next_numeral_piece(EntryReader& reader);

// The closing wait: skips blanks and returns as soon as a non-blank character has arrived, which
// is left unread, or input has ended or failed.
void await_entry(EntryReader& reader);

}  // namespace binoct
