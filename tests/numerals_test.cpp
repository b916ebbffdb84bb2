#include "numerals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "gmp_oracle.h"

namespace binoct {
namespace {

// The value's digits in `base` as text, with '-' before a negative value.
using enum Base;

Base other(Base base) {
  return base == binary ? octal : binary;
}

unsigned radix(Base base) {
  return static_cast<unsigned>(base);
}

std::string digits_of(const Value& value, Base base) {
  std::string digits(numeral_digit_count(value, base), '?');
  EXPECT_EQ(numeral_digits(value, base, 0, digits), digits.size());
  return (value.negative ? "-" : "") + digits;
}

// The value of the first `count` characters of `text` in `base`, written in the other base.
std::string convert(std::string_view text, std::int32_t count, Base base) {
  return digits_of(numeral_value(text, count, base), other(base));
}

// GMP's value of the same, by the plain definition.
std::string expected(std::string_view text, std::int32_t count, Base base) {
  return oracle::numeral(text, count, radix(base), radix(other(base)));
}

struct Case {
  const char* name;
  std::string_view text;
  std::int32_t count;
  Base base;
  const char* expected;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ConversionTable : public testing::TestWithParam<Case> {};

TEST_P(ConversionTable, GivesExpectedDigits) {
  const Case& c = GetParam();
  EXPECT_EQ(convert(c.text, c.count, c.base), c.expected)
      << "text '" << c.text << "' count " << c.count << " base " << radix(c.base);
}

INSTANTIATE_TEST_SUITE_P(
    PlaceValues, ConversionTable,
    testing::Values(
        Case{"binary_ten", "1010", 4, binary, "12"}, Case{"binary_five", "101", 3, binary, "5"},
        Case{"binary_seven_ones", "1111111", 7, binary, "177"},
        Case{"binary_single_zero", "0", 1, binary, "0"},
        Case{"binary_leading_zeros", "0000101", 7, binary, "5"},
        Case{"octal_six", "6", 1, octal, "110"}, Case{"octal_fifteen", "17", 2, octal, "1111"},
        Case{"octal_one", "1", 1, octal, "1"}, Case{"octal_leading_zeros", "0007", 4, octal, "111"},
        Case{"octal_largest_seven_digits", "7777777", 7, octal, "111111111111111111111"},
        Case{"binary_64_ones",
             std::string_view{"11111111111111111111111111111111"
                              "11111111111111111111111111111111"},
             64, binary, "1777777777777777777777"},
        Case{"binary_two_to_the_64",
             std::string_view{"1000000000000000000000000000000"
                              "0000000000000000000000000000000000"},
             65, binary, "2000000000000000000000"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CountSetsPlaces, ConversionTable,
    testing::Values(Case{"count_zero", "1010", 0, binary, "0"},
                    Case{"count_negative", "1010", -1, binary, "0"},
                    Case{"count_most_negative", "777", INT32_MIN, octal, "0"},
                    Case{"count_below_length", "101", 2, binary, "2"},
                    Case{"count_one_of_many", "7654", 1, octal, "111"},
                    Case{"count_at_length", "101", 3, binary, "5"},
                    Case{"count_above_length_takes_whole_text", "101", 9, binary, "5"},
                    Case{"count_largest_takes_whole_text", "17", INT32_MAX, octal, "1111"},
                    Case{"empty_text", "", 5, octal, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CharactersNotValidated, ConversionTable,
    testing::Values(
        Case{"binary_two_adds_twice", "12", 2, binary, "4"},
        Case{"binary_nine", "9", 1, binary, "11"}, Case{"octal_nine", "9", 1, octal, "1001"},
        Case{"octal_eight_carries", "18", 2, octal, "10000"},
        Case{"letter_in_binary", "a", 1, binary, "61"},  // 'a' is 97, minus 48
        Case{"slash_is_minus_one", "/", 1, binary, "-1"},
        Case{"slash_borrows_from_the_left", "1/", 2, binary, "1"},
        Case{"slash_after_zeros_borrows_through_them", "1000/", 5, octal, "111111111111"},
        Case{"negative_from_the_left", "/1", 2, octal, "-111"},  // -8 + 1
        Case{"blank_is_minus_sixteen", " ", 1, octal, "-10000"},
        Case{"nul_byte_is_minus_48", std::string_view{"\0", 1}, 1, binary, "-60"},
        Case{"byte_0x80_is_minus_176", "\x80", 1, binary, "-260"},
        Case{"byte_0xff_is_minus_49", "\xff", 1, octal, "-110001"},
        Case{"high_bytes_weigh_by_place", "\x80\x31", 2, binary, "-537"},  // -352 + 1
        Case{"carry_ripples_through_ones", "11111111111111111112", 20, binary, "4000000"},
        Case{"borrow_to_exactly_zero", "1/", 2, octal, "111"},
        Case{"sum_to_zero", "0/1", 3, binary, "-1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every value from 0 to 4095 written both ways, with and without a leading zero.
TEST(NumeralsExhaustive, SmallValuesBothWays) {
  for (unsigned value = 0; value < 4096; ++value) {
    std::string in_binary;
    for (unsigned rest = value; rest != 0; rest /= 2) {
      in_binary.insert(in_binary.begin(), static_cast<char>('0' + rest % 2));
    }
    std::string in_octal;
    for (unsigned rest = value; rest != 0; rest /= 8) {
      in_octal.insert(in_octal.begin(), static_cast<char>('0' + rest % 8));
    }
    if (value == 0) {
      in_binary = in_octal = "0";
    }
    const auto binary_size = static_cast<std::int32_t>(in_binary.size());
    const auto octal_size = static_cast<std::int32_t>(in_octal.size());
    ASSERT_EQ(convert(in_binary, binary_size, binary), in_octal) << value;
    ASSERT_EQ(convert(in_octal, octal_size, octal), in_binary) << value;
    ASSERT_EQ(convert("0" + in_binary, binary_size + 1, binary), in_octal) << value;
    ASSERT_EQ(convert("0" + in_octal, octal_size + 1, octal), in_binary) << value;
  }
}

class RandomNumerals : public testing::Test {
 protected:
  std::mt19937_64 random_{20261222};

  std::string random_text(std::size_t length, std::string_view alphabet) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(length, '0');
    for (char& character : text) {
      character = alphabet[pick(random_)];
    }
    return text;
  }
};

TEST_F(RandomNumerals, LongValidNumeralsMatchGmp) {
  const std::size_t binary_lengths[] = {1,  2,  3,  31, 32,  33,  47,  48,   49,   63,    64,
                                        65, 95, 96, 97, 127, 128, 129, 1000, 4096, 100000};
  const std::size_t octal_lengths[] = {1, 2, 15, 16, 17, 20, 21, 22, 23, 42, 43, 1000, 100000};
  for (const std::size_t length : binary_lengths) {
    for (int round = 0; round < 20; ++round) {
      const std::string text = "1" + random_text(length - 1, "01");
      const auto count = static_cast<std::int32_t>(length);
      ASSERT_EQ(convert(text, count, binary), oracle::convert(text, 2, 8)) << "length " << length;
    }
  }
  for (const std::size_t length : octal_lengths) {
    for (int round = 0; round < 20; ++round) {
      const std::string text = random_text(1, "1234567") + random_text(length - 1, "01234567");
      const auto count = static_cast<std::int32_t>(length);
      ASSERT_EQ(convert(text, count, octal), oracle::convert(text, 8, 2)) << "length " << length;
    }
  }
}

TEST_F(RandomNumerals, RoundTripBinaryOctalBinary) {
  for (const std::size_t length : {1U, 2U, 3U, 4U, 62U, 63U, 64U, 65U, 66U, 300U, 30001U}) {
    const std::string in_binary = "1" + random_text(length - 1, "01");
    const std::string in_octal =
        convert(in_binary, static_cast<std::int32_t>(in_binary.size()), binary);
    ASSERT_EQ(convert(in_octal, static_cast<std::int32_t>(in_octal.size()), octal), in_binary);
  }
}

TEST_F(RandomNumerals, AnyCharactersAndCountsMatchDefinition) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
  }
  const std::string_view alphabets[] = {"01", "01234567", "0123456789/", every_byte};
  std::uniform_int_distribution<std::size_t> length_of(0, 300);
  std::uniform_int_distribution<int> count_shift(-5, 5);
  for (int round = 0; round < 3000; ++round) {
    const std::string_view alphabet = alphabets[static_cast<std::size_t>(round) % 4];
    const std::string text = random_text(length_of(random_), alphabet);
    const auto count = static_cast<std::int32_t>(text.size()) + count_shift(random_);
    for (const Base base : {binary, octal}) {
      ASSERT_EQ(convert(text, count, base), expected(text, count, base))
          << "round " << round << " base " << radix(base) << " count " << count;
    }
  }
}

// Many characters that are no digits, far apart and close together, in a long numeral: the
// dialogue's everyday path for such input is this one.
TEST_F(RandomNumerals, SparseInvalidCharactersInLongNumerals) {
  for (const Base base : {binary, octal}) {
    std::string text = "1" + random_text(20000, base == binary ? "01" : "01234567");
    std::uniform_int_distribution<std::size_t> position(0, text.size() - 1);
    for (int spot = 0; spot < 40; ++spot) {
      text[position(random_)] = "/9\x80\xff"[spot % 4];
    }
    const auto count = static_cast<std::int32_t>(text.size());
    ASSERT_EQ(convert(text, count, base), expected(text, count, base)) << radix(base);
  }
}

TEST(DigitText, AppendingInPiecesEqualsAppendingWhole) {
  const std::string text =
      "1101/0111012x01111111110000000001\x80"
      "11010101011100010101";
  for (const Base base : {binary, octal}) {
    const std::string whole = digits_of(numeral_value(text, 40, base), binary);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      DigitText pieces = digit_text(40, base);
      digit_text_append(pieces, std::string_view(text).substr(0, cut));
      digit_text_append(pieces, std::string_view(text).substr(cut));
      ASSERT_EQ(digits_of(numeral_value(pieces), binary), whole) << "cut " << cut;
    }
  }
}

TEST(NumeralDigits, BlocksFromAnyFirstDigitJoinToTheWhole) {
  const Value value = numeral_value("1" + std::string(200, '0') + "1011011101111", 214, binary);
  for (const Base base : {binary, octal}) {
    const std::string whole = digits_of(value, base);
    for (const std::size_t block : {1U, 7U, 8U, 9U, 64U}) {
      std::string joined;
      std::string piece(block, '?');
      for (std::size_t first = 0;; first += block) {
        const std::size_t written = numeral_digits(value, base, first, piece);
        if (written == 0) {
          break;
        }
        joined.append(piece, 0, written);
      }
      ASSERT_EQ(joined, whole) << "base " << radix(base) << " block " << block;
    }
  }
}

TEST(NumeralDigits, FirstPastTheEndWritesNothing) {
  const Value five = numeral_value("101", 3, binary);
  std::string out(4, '?');
  EXPECT_EQ(numeral_digits(five, octal, 1, out), 0U);
  EXPECT_EQ(numeral_digits(five, octal, 100, out), 0U);
  EXPECT_EQ(numeral_digits(five, binary, 2, out), 1U);
  EXPECT_EQ(out, "1???");
}

TEST(NumeralDigits, ZeroHasTheOneDigitZero) {
  const Value zero = numeral_value("", 0, binary);
  EXPECT_FALSE(zero.negative);
  EXPECT_TRUE(zero.magnitude.empty());
  EXPECT_EQ(digits_of(zero, binary), "0");
  EXPECT_EQ(digits_of(zero, octal), "0");
}

}  // namespace
}  // namespace binoct
