// The longest numeral a count admits, 2^31 - 1 characters, kept whole and converted: the chunk
// tables of numerals.h are sized for it, and only a numeral this long reaches their last entry.
// Its own program, as it takes a quarter of a GiB and a second or two.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "digit_sink.h"
#include "numerals.h"

namespace binoct {
namespace {

// What a sink is given, counted: its characters, the first of them and its zeros.
struct CountedDigits {
  std::uint64_t count = 0;
  std::uint64_t zeros = 0;
  char first = 0;
};

std::size_t count_digits(void* context, std::string_view written, bool /*all*/) {
  CountedDigits& seen = *static_cast<CountedDigits*>(context);
  if (seen.count == 0 && !written.empty()) {
    seen.first = written[0];
  }
  seen.count += written.size();
  for (const char digit : written) {
    seen.zeros += digit == '0' ? 1 : 0;
  }
  return written.size();
}

// All 1 but a last 2, whose block is the only one with a carry, so that it takes the last chunk
// of carries too. The value, 2^(2^31 - 1), is in base 8 a 2 and then 715,827,882 zeros
// (2^31 - 1 = 3 * 715,827,882 + 1).
TEST(LongestNumeral, IsKeptWholeToTheLastChunk) {
  constexpr std::uint64_t longest = std::numeric_limits<std::int32_t>::max();
  DigitText text = digit_text(std::numeric_limits<std::int32_t>::max());
  const std::string ones(std::size_t{1} << 20, '1');
  for (std::uint64_t left = longest - 1; left > 0;) {
    const std::uint64_t piece = left < ones.size() ? left : ones.size();
    digit_text_append(text, std::string_view(ones.data(), static_cast<std::size_t>(piece)));
    left -= piece;
  }
  digit_text_append(text, "2");
  EXPECT_EQ(text.length, longest);
  const Value value = numeral_value(std::move(text));
  CountedDigits digits;
  std::vector<char> buffer(std::size_t{1} << 20);
  DigitSink sink{{buffer.data(), buffer.size()}, 0, count_digits, &digits};
  numeral_digits(value, sink);
  sink_drain(sink);
  EXPECT_EQ(digits.first, '2');
  EXPECT_EQ(digits.count, std::uint64_t{715'827'883});
  EXPECT_EQ(digits.zeros, std::uint64_t{715'827'882});
}

}  // namespace
}  // namespace binoct
