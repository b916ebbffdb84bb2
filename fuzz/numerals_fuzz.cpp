// Fuzzes the arithmetic: any characters, count and base, appended in two pieces and read back in
// blocks, against GMP's value of the same characters by the plain definition.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "gmp_oracle.h"
#include "numerals.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) {
    return 0;
  }
  // Byte 0: base, how the count is chosen, and the block size; bytes 1-4: the count;
  // byte 5: where the text is split; the rest: the text.
  const binoct::Base base = (data[0] & 1U) != 0 ? binoct::Base::octal : binoct::Base::binary;
  const binoct::Base to = base == binoct::Base::binary ? binoct::Base::octal : binoct::Base::binary;
  const std::string_view text(reinterpret_cast<const char*>(data + 6), size - 6);
  std::int32_t count = 0;
  std::memcpy(&count, data + 1, sizeof count);
  if ((data[0] & 2U) != 0) {
    count = static_cast<std::int32_t>(text.size()) - (count & 7);  // near the text's length
  }
  const std::size_t split = text.empty() ? 0 : data[5] % (text.size() + 1);
  const std::size_t block = (data[0] >> 2U) % 17 + 1;

  binoct::DigitText digits = binoct::digit_text(count, base);
  binoct::digit_text_append(digits, text.substr(0, split));
  binoct::digit_text_append(digits, text.substr(split));
  const binoct::Value value = binoct::numeral_value(digits);

  std::string got = value.negative ? "-" : "";
  std::string piece(block, '?');
  for (std::size_t first = 0;; first += block) {
    const std::size_t written = binoct::numeral_digits(value, to, first, piece);
    if (written == 0) {
      break;
    }
    got.append(piece, 0, written);
  }
  const std::string expected =
      binoct::oracle::numeral(text, count, static_cast<unsigned>(base), static_cast<unsigned>(to));
  const bool normalised = value.magnitude.empty() ? !value.negative : value.magnitude.back() != 0;
  if (got != expected || !normalised ||
      got.size() - (value.negative ? 1 : 0) != binoct::numeral_digit_count(value, to)) {
    static_cast<void>(std::fprintf(stderr, "base %u count %d: got %s, expected %s\n",
                                   static_cast<unsigned>(base), count, got.c_str(),
                                   expected.c_str()));
    std::abort();
  }
  return 0;
}
