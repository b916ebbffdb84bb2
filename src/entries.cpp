#include "entries.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "blanks.h"
#include "digit_vectors.h"

namespace binoct {
namespace {

constexpr std::size_t buffer_size = std::size_t{1} << 16;

bool is_decimal(char character) {
  return character >= '0' && character <= '9';
}

std::size_t unused(const EntryReader& reader) {
  return reader.end - reader.begin;
}

// Makes at least `wanted` (1 or 2) unused characters available, reading and decoding as needed.
// False when input ends or reading stops first. Before a read that may wait it shows all that was
// written, and stops there if that write fails.
bool fill(EntryReader& reader, std::size_t wanted) {
  while (unused(reader) < wanted) {
    if (reader.ended || reading_stopped(reader)) {
      return false;
    }
    if (reader.output->filled > 0 && reader.input.may_wait(reader.input.context)) {
      sink_drain(*reader.output);
      continue;
    }
    if (reader.begin > 0) {
      std::memmove(reader.buffer.get(), reader.buffer.get() + reader.begin,
                   unused(reader) + reader.held);
      reader.end -= reader.begin;
      reader.begin = 0;
    }
    char* const decoded = reader.buffer.get() + reader.end;
    const std::ptrdiff_t got = reader.input.read(reader.input.context, decoded + reader.held,
                                                 buffer_size - reader.end - reader.held);
    if (got < 0) {
      reader.failed = true;
      return false;
    }
    if (got == 0) {
      // What the decoding held back for the bytes after it is characters now.
      reader.end += decode_text_end(reader.text, decoded, reader.held);
      reader.held = 0;
      reader.ended = true;
      return unused(reader) >= wanted;
    }
    const Decoded text =
        decode_text(reader.text, decoded, reader.held + static_cast<std::size_t>(got));
    reader.end += text.characters;
    reader.held = text.held;
    reader.ended = text.ended;
  }
  return true;
}

// Skips blanks; false when input ends or fails before a non-blank character.
bool skip_blanks(EntryReader& reader) {
  while (true) {
    while (reader.begin < reader.end) {
      if (!is_blank(reader.buffer[reader.begin])) {
        return true;
      }
      ++reader.begin;
    }
    if (!fill(reader, 1)) {
      return false;
    }
  }
}

}  // namespace

EntryReader entry_reader(const Input& input, DigitSink& output, const bool& output_failed) {
  EntryReader reader;
  reader.input = input;
  reader.output = &output;
  reader.output_failed = &output_failed;
  reader.buffer = allocate_array<char>(buffer_size);
  reader.text = text_decoder(input.ends_at_ctrl_z);
  return reader;
}

bool reading_stopped(const EntryReader& reader) {
  return reader.failed || *reader.output_failed;
}

std::optional<std::int32_t> read_count(EntryReader& reader) {
  if (!skip_blanks(reader)) {
    return std::nullopt;
  }
  const char first = reader.buffer[reader.begin];
  const bool signed_entry = first == '+' || first == '-';
  const std::size_t sign_length = signed_entry ? 1 : 0;
  if (!fill(reader, sign_length + 1)) {
    // A lone sign at the end of input is no integer; it stays for the numeral read.
    return reading_stopped(reader) ? std::nullopt : std::optional<std::int32_t>{0};
  }
  if (!is_decimal(reader.buffer[reader.begin + sign_length])) {
    return 0;
  }
  reader.begin += sign_length;

  const bool negative = first == '-';
  const std::int64_t limit = negative ? -std::int64_t{std::numeric_limits<std::int32_t>::min()}
                                      : std::int64_t{std::numeric_limits<std::int32_t>::max()};
  std::int64_t magnitude = 0;
  while (true) {
    while (reader.begin < reader.end && is_decimal(reader.buffer[reader.begin])) {
      magnitude = std::min(magnitude * 10 + (reader.buffer[reader.begin] - '0'), limit);
      ++reader.begin;
    }
    if (reader.begin < reader.end || !fill(reader, 1)) {
      break;
    }
  }
  if (reading_stopped(reader)) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool find_numeral(EntryReader& reader) {
  return skip_blanks(reader);
}

NumeralPiece next_numeral_piece(EntryReader& reader, unsigned bits_per_digit) {
  if (unused(reader) == 0 && !fill(reader, 1)) {
    return {};
  }
  const char* start = reader.buffer.get() + reader.begin;
  const std::size_t held = unused(reader);
  const std::size_t digits = digit_run_length(start, held, bits_per_digit);
  std::size_t length = digits;
  if (digits < held && !is_blank(start[digits])) {
    length += blank_free_length(start + digits, held - digits);
  }
  reader.begin += length;
  return {{start, length}, digits};
}

void await_entry(EntryReader& reader) {
  static_cast<void>(skip_blanks(reader));
}

}  // namespace binoct
