#include "entries.h"

#include <algorithm>
#include <limits>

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

// Makes at least `wanted` (at most buffer_size) unused bytes available, waiting for input as
// needed. False when input ends or fails first.
bool fill(EntryReader& reader, std::size_t wanted) {
  while (unused(reader) < wanted) {
    if (reader.ended) {
      return false;
    }
    if (reader.begin > 0) {
      std::copy(reader.buffer.begin() + static_cast<std::ptrdiff_t>(reader.begin),
                reader.buffer.begin() + static_cast<std::ptrdiff_t>(reader.end),
                reader.buffer.begin());
      reader.end -= reader.begin;
      reader.begin = 0;
    }
    std::istream& stream = *reader.stream;
    char* free_space = reader.buffer.data() + reader.end;
    const auto room = static_cast<std::streamsize>(buffer_size - reader.end);
    // What the stream holds, or what the system says is ready to read without waiting: a file
    // stream whose buffer is empty then reads that much straight into this buffer.
    std::streamsize ready = stream.rdbuf()->in_avail();
    if (ready <= 0) {
      // This read waits. Afterwards the stream holds what the wait brought, and only that is
      // taken: one more read could find the end of input and lose it.
      if (reader.before_wait != nullptr) {
        reader.before_wait(reader.before_wait_context);
      }
      reader.shown->flush();
      if (stream.peek() == std::istream::traits_type::eof()) {
        reader.ended = true;
        return false;
      }
      ready = stream.rdbuf()->in_avail();
    }
    const std::streamsize asked = std::min(ready, room);
    std::streamsize got = asked > 0 ? stream.readsome(free_space, asked) : 0;
    if (asked == 0) {
      // A stream that keeps no buffer of its own hands over the one character peek waited for.
      *free_space = static_cast<char>(stream.get());
      got = 1;
    } else if (got < asked) {
      // A read inside found nothing more, as a console's end of input does, or failed.
      reader.ended = true;
    }
    reader.end += static_cast<std::size_t>(got);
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

EntryReader entry_reader(std::istream& stream, std::ostream& shown) {
  EntryReader reader;
  reader.stream = &stream;
  reader.shown = &shown;
  reader.buffer.resize(buffer_size);
  return reader;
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
    return reader.stream->bad() ? std::nullopt : std::optional<std::int32_t>{0};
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
  if (reader.stream->bad()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool find_numeral(EntryReader& reader) {
  return skip_blanks(reader);
}

std::string_view next_numeral_piece(EntryReader& reader) {
  if (unused(reader) == 0 && !fill(reader, 1)) {
    return {};
  }
  const char* start = reader.buffer.data() + reader.begin;
  const std::size_t length = blank_free_length(start, unused(reader));
  reader.begin += length;
  return {start, length};
}

void await_entry(EntryReader& reader) {
  static_cast<void>(skip_blanks(reader));
}

}  // namespace binoct
