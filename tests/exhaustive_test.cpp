// Every numeral of one, two and three characters of any bytes, in every way of cutting it into
// pieces, in both bases, with the count below, at and above its length, against a plain exact
// evaluation written here. A few characters already reach every decision the conversions make
// at a piece boundary: the sign left open or decided, the window, a run of equal bits, a block's
// carry. The work is split by the first character, so that ctest runs the parts side by side.
//
// BINOCT_EXHAUSTIVE_STRIDE=k, which tests/CMakeLists.txt sets for each build, keeps every numeral
// of one and two characters and one in k of three; without it the test takes every numeral.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "conversions.h"
#include "digit_sink.h"
#include "numerals.h"

namespace binoct {
namespace {

// The value of the first `count` characters of `text` in base 2^bits, by Horner's rule. Three
// characters of -176..79 are far from the limits of 64 bits.
std::int64_t plain_value(std::string_view text, std::int32_t count, unsigned bits) {
  std::int64_t value = 0;
  for (std::size_t index = 0; index < text.size() && std::cmp_less(index, count); ++index) {
    value = value * (std::int64_t{1} << bits) + (static_cast<signed char>(text[index]) - '0');
  }
  return value;
}

// `value` in base 2^bits, with '-' before a negative value and zero as the single 0.
std::string plain_digits(std::int64_t value, unsigned bits) {
  if (value == 0) {
    return "0";
  }
  std::string digits;
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  for (std::uint64_t rest = magnitude; rest != 0; rest >>= bits) {
    digits.insert(digits.begin(), static_cast<char>('0' + (rest & ((1U << bits) - 1U))));
  }
  return value < 0 ? "-" + digits : digits;
}

// Where the digits go: kept from one numeral to the next, so that only the conversion itself
// allocates. Three characters give at most a sign and ten digits.
struct Output {
  std::array<char, sink_minimum_size> buffer{};
  std::array<char, 2 * sink_minimum_size> gathered{};
  std::size_t length = 0;
  [[nodiscard]] std::string_view digits() const { return {gathered.data(), length}; }
};

std::size_t keep(void* context, std::string_view digits, bool /*all*/) {
  auto& output = *static_cast<Output*>(context);
  const std::size_t kept = std::min(digits.size(), output.gathered.size() - output.length);
  std::copy_n(digits.begin(), kept,
              output.gathered.begin() + static_cast<std::ptrdiff_t>(output.length));
  output.length += kept;
  return digits.size();
}

// One conversion with the text cut after each character whose bit is set in `cuts`.
void convert_in_pieces(std::string_view text, std::int32_t count, Base base, unsigned cuts,
                       Output& output) {
  output.length = 0;
  DigitSink sink{output.buffer, 0, keep, &output};
  const auto pieces = [&](auto take) {
    std::size_t start = 0;
    for (std::size_t end = 1; end <= text.size(); ++end) {
      if (end == text.size() || ((cuts >> (end - 1)) & 1U) != 0) {
        take(text.substr(start, end - start));
        start = end;
      }
    }
  };
  test::convert_pieces(pieces, count, base, sink);
}

// Checks `text` in both bases, with every cut and the counts below, at and above its length;
// false at the first wrong result, which it reports.
bool matches_everywhere(std::string_view text, Output& output) {
  const auto length = static_cast<std::int32_t>(text.size());
  for (const Base base : {Base::binary, Base::octal}) {
    const unsigned bits = base == Base::binary ? 1 : 3;
    for (const std::int32_t count : {length - 1, length, length + 1}) {
      const std::string expected = plain_digits(plain_value(text, count, bits), 4 - bits);
      for (unsigned cuts = 0; cuts < (1U << (text.size() - 1)); ++cuts) {
        convert_in_pieces(text, count, base, cuts, output);
        if (output.digits() != expected) {
          std::string bytes;
          for (const char character : text) {
            bytes += std::to_string(static_cast<unsigned char>(character)) + " ";
          }
          ADD_FAILURE() << "bytes " << bytes << "base " << static_cast<unsigned>(base) << " count "
                        << count << " cuts " << cuts << ": got " << output.digits() << ", expected "
                        << expected;
          return false;
        }
      }
    }
  }
  return true;
}

unsigned stride() {
  const char* setting = std::getenv("BINOCT_EXHAUSTIVE_STRIDE");
  const long value = setting == nullptr ? 1 : std::strtol(setting, nullptr, 10);
  return value < 1 ? 1 : static_cast<unsigned>(value);
}

// The first characters from 16 * part to 16 * part + 15.
class EveryShortNumeral : public testing::TestWithParam<unsigned> {};

TEST_P(EveryShortNumeral, MatchesPlainEvaluation) {
  const unsigned step = stride();
  Output output;
  std::string text;
  for (unsigned first = 16 * GetParam(); first < 16 * GetParam() + 16; ++first) {
    text.assign(1, static_cast<char>(first));
    ASSERT_TRUE(matches_everywhere(text, output));
    for (unsigned second = 0; second < 256; ++second) {
      text.assign({static_cast<char>(first), static_cast<char>(second)});
      ASSERT_TRUE(matches_everywhere(text, output));
      // With a stride, the third characters taken move on with the first two, so that every
      // third character meets many pairs.
      for (unsigned third = (first + second) % step; third < 256; third += step) {
        text.assign(
            {static_cast<char>(first), static_cast<char>(second), static_cast<char>(third)});
        ASSERT_TRUE(matches_everywhere(text, output));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FirstCharacters, EveryShortNumeral, testing::Range(0U, 16U),
                         [](const auto& info) {
                           return "from_" + std::to_string(16 * info.param);
                         });

}  // namespace
}  // namespace binoct
