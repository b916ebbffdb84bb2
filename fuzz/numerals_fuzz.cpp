// Fuzzes the arithmetic: any characters, count and base, handed over in pieces of any size and
// written through sinks of any size, against GMP's value of the same characters by the plain
// definition. Every entry point of both conversions is driven: digit_text, digit_text_append,
// numeral_value and numeral_digits; octal_stream, octal_stream_append and octal_stream_finish.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "conversions.h"
#include "gmp_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) {
    return 0;
  }
  // Byte 0: base, how the count is chosen, and the sink's size; bytes 1-4: the count;
  // byte 5: the size of the pieces; the rest: the text.
  const binoct::Base base = (data[0] & 1U) != 0 ? binoct::Base::octal : binoct::Base::binary;
  const unsigned from = static_cast<unsigned>(base);
  const unsigned to = base == binoct::Base::binary ? 8 : 2;
  const std::string_view text(reinterpret_cast<const char*>(data + 6), size - 6);
  std::int32_t count = 0;
  std::memcpy(&count, data + 1, sizeof count);
  if ((data[0] & 2U) != 0) {
    count = static_cast<std::int32_t>(text.size()) - (count & 7);  // near the text's length
  }
  const std::size_t piece = data[5] == 0 ? std::string_view::npos : data[5];
  const std::size_t sink_size = binoct::sink_minimum_size + (data[0] >> 2U);

  const std::string got = binoct::test::convert(text, count, base, piece, sink_size);
  const std::string expected = binoct::oracle::numeral(text, count, from, to);
  if (got != expected) {
    static_cast<void>(std::fprintf(stderr, "base %u count %d piece %zu: got %s, expected %s\n",
                                   from, count, piece, got.c_str(), expected.c_str()));
    std::abort();
  }
  return 0;
}
