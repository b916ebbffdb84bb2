// The two conversions run as the dialogue runs them, for tests and fuzzers: the characters handed
// over in pieces, the digits gathered from a small sink into a string.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "digit_sink.h"
#include "numerals.h"
#include "octal_stream.h"

namespace binoct::test {

inline std::size_t gather(void* digits, std::string_view more, bool /*all*/) {
  static_cast<std::string*>(digits)->append(more);
  return more.size();
}

// Runs the conversion of a numeral in `base` that takes `count` characters over the pieces that
// `for_each_piece` hands, one at a time, to the function it is given, and writes the digits into
// `sink`, drained at the end.
template <typename ForEachPiece>
void convert_pieces(ForEachPiece for_each_piece, std::int32_t count, Base base, DigitSink& sink) {
  if (base == Base::binary) {
    DigitText numeral = digit_text(count);
    for_each_piece([&](std::string_view chars) { digit_text_append(numeral, chars); });
    numeral_digits(numeral_value(std::move(numeral)), sink);
  } else {
    OctalStream stream = octal_stream(count);
    for_each_piece([&](std::string_view chars) { octal_stream_append(stream, chars, sink); });
    octal_stream_finish(stream, sink);
  }
  sink_drain(sink);
}

// The first `count` characters of `text` in `base`, written in the other base with '-' before a
// negative value. The text goes in pieces of `piece` characters, each in a buffer of its own
// length, so that a conversion that reads past a piece reads past its buffer, which the sanitizer
// build reports; the digits go through a sink of `sink_size` characters, and a conversion that
// writes past them gives more.
inline std::string convert(std::string_view text, std::int32_t count, Base base,
                           std::size_t piece = std::string_view::npos,
                           std::size_t sink_size = sink_minimum_size) {
  std::string digits;
  // The sink's buffer and, past its end, bytes that the conversion must never touch.
  std::vector<char> buffer(sink_size + sink_minimum_size, '#');
  DigitSink sink{{buffer.data(), sink_size}, 0, gather, &digits};
  const auto pieces = [&](auto take) {
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const std::string_view chars = text.substr(at, piece);
      const std::vector<char> own(chars.begin(), chars.end());
      take(std::string_view(own.data(), own.size()));
    }
  };
  convert_pieces(pieces, count, base, sink);
  if (std::any_of(buffer.begin() + static_cast<std::ptrdiff_t>(sink_size), buffer.end(),
                  [](char byte) { return byte != '#'; })) {
    digits += " and bytes written past the sink";
  }
  return digits;
}

}  // namespace binoct::test
