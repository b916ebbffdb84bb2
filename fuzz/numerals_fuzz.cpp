// Fuzzes the arithmetic: any characters, count and base, handed over in pieces of any size and
// written through sinks of any size, against GMP's value of the same characters by the plain
// definition. Every entry point of both conversions is driven: digit_text, digit_text_append,
// numeral_value and numeral_digits; octal_stream, octal_stream_append and octal_stream_finish.
//
// Half the inputs are shaped so that a few bytes reach the decisions the conversions make at the
// edges of their ranges. A shaped text starts with two characters whose value one byte gives
// (-11 is ".5"), most often near the ends of the open sign range; then a run of the character
// that pulls hardest toward the other sign; then runs of the characters at the ends of the range
// of digit values, each run one byte; and it is taken with the first piece of each length up to
// 17, so that whatever ends after a few characters ends on a piece boundary. So the value -11
// then two or more 0x7F, which come nearest to making it positive, is one in 130 shaped inputs,
// where raw texts "/-" then 0x7F 0x7F are one in four billion.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "conversions.h"
#include "gmp_oracle.h"

namespace {

// The characters of the runs: digits at either end of both bases, the first characters above
// and below them, which carry and borrow, and the largest (0x7F, 79) and smallest (0x80, -176)
// digit values.
constexpr std::array<char, 8> run_characters = {'0', '1', '7', '8', '/', '\x7f', '\x80', '\xff'};
// A shaped text is taken with every first piece up to this long.
constexpr std::size_t first_pieces = 17;
// A shaped text stops at this length: the edges are reached within a few blocks, and short
// texts keep the fuzzer fast, as each is converted once for each first piece.
constexpr std::size_t shaped_length = 200;

// The shaped text of `bytes`: two characters worth a value that the first byte gives; as many
// characters as the second byte says (0 to 255) of the digit value that pulls the hardest toward
// the other sign, 79 after a value at or below 0 and -176 after one above; then for each byte
// after those a run of 1 to 32 characters of run_characters.
std::string shaped_text(const std::uint8_t* bytes, std::size_t size, binoct::Base base) {
  std::string text;
  if (size == 0) {
    return text;
  }
  const int radix = static_cast<int>(base);
  // Half the values lie in -16..47, around the ends of the open sign range, -11 and 26.
  const int value =
      bytes[0] < 128 ? static_cast<int>(bytes[0] % 64) - 16 : static_cast<signed char>(bytes[0]);
  const int low = ((value % radix) + radix) % radix;
  text.push_back(static_cast<char>('0' + (value - low) / radix));
  text.push_back(static_cast<char>('0' + low));
  if (size > 1) {
    text.append(bytes[1], value <= 0 ? '\x7f' : '\x80');
  }
  for (std::size_t index = 2; index < size && text.size() < shaped_length; ++index) {
    text.append((bytes[index] >> 3U) + 1U, run_characters[bytes[index] & 7U]);
  }
  text.resize(std::min(text.size(), shaped_length));
  return text;
}

// One conversion of `text`, the first piece `first` characters long and the others `rest`.
std::string convert_in_pieces(std::string_view text, std::int32_t count, binoct::Base base,
                              std::size_t first, std::size_t rest, std::size_t sink_size) {
  std::string digits;
  std::string buffer(sink_size, '\0');
  binoct::DigitSink sink{buffer, 0, binoct::test::gather, &digits};
  const auto pieces = [&](auto take) {
    std::size_t at = 0;
    for (std::size_t piece = first; at < text.size(); piece = rest) {
      take(text.substr(at, piece));
      at += std::min(piece, text.size() - at);
    }
  };
  if (base == binoct::Base::binary) {
    binoct::DigitText numeral = binoct::digit_text(count);
    pieces([&](std::string_view chars) { binoct::digit_text_append(numeral, chars); });
    binoct::numeral_digits(binoct::numeral_value(std::move(numeral)), sink);
  } else {
    binoct::OctalStream stream = binoct::octal_stream(count);
    pieces([&](std::string_view chars) { binoct::octal_stream_append(stream, chars, sink); });
    binoct::octal_stream_finish(stream, sink);
  }
  binoct::sink_drain(sink);
  return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) {
    return 0;
  }
  // Byte 0: base, how the count is chosen, the shape below, and the sink's size; bytes 1-4: the
  // count; byte 5: the size of the pieces, 0 for the whole text; the rest: the text. Shaped, the
  // first piece takes every size up to first_pieces, byte 6 is the size of the others, and the
  // bytes after it make the text as shaped_text says.
  const binoct::Base base = (data[0] & 1U) != 0 ? binoct::Base::octal : binoct::Base::binary;
  const unsigned from = static_cast<unsigned>(base);
  const unsigned to = base == binoct::Base::binary ? 8 : 2;
  const bool shaped = (data[0] & 4U) != 0;
  if (shaped && size < 7) {
    return 0;
  }
  const std::size_t text_start = shaped ? 7 : 6;
  const std::string text =
      shaped ? shaped_text(data + text_start, size - text_start, base)
             : std::string(reinterpret_cast<const char*>(data + text_start), size - text_start);
  std::int32_t count = 0;
  std::memcpy(&count, data + 1, sizeof count);
  if ((data[0] & 2U) != 0) {
    count = static_cast<std::int32_t>(text.size()) - (count & 7);  // near the text's length
  }
  const std::size_t piece = data[5] == 0 ? std::string::npos : data[5];
  const std::size_t others = !shaped ? piece : data[6] == 0 ? std::string::npos : data[6];
  const std::size_t sink_size = binoct::sink_minimum_size + (data[0] >> 3U);

  const std::string expected = binoct::oracle::numeral(text, count, from, to);
  const auto check = [&](std::size_t first) {
    const std::string got = convert_in_pieces(text, count, base, first, others, sink_size);
    if (got != expected) {
      static_cast<void>(std::fprintf(stderr,
                                     "base %u count %d pieces %zu then %zu: got %s, expected %s\n",
                                     from, count, first, others, got.c_str(), expected.c_str()));
      std::abort();
    }
  };
  if (!shaped) {
    check(piece);
    return 0;
  }
  for (std::size_t first = 1; first <= std::min(text.size(), first_pieces); ++first) {
    check(first);
  }
  return 0;
}
