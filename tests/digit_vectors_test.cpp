// Each many-at-a-time helper, in its portable form and in its vector form where the machine has
// one, against a plain loop over the characters written here. CI runs where the vector forms
// are taken; the portable forms are checked directly, so both stay right.
#include "digit_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "blanks.h"
#include "digit_words.h"
#include "page_end.h"

namespace binoct {
namespace {

std::size_t plain_blank_free_length(std::string_view chars) {
  std::size_t length = 0;
  while (length < chars.size() &&
         std::string_view{" \t\n\v\f\r"}.find(chars[length]) == std::string_view::npos) {
    ++length;
  }
  return length;
}

std::size_t plain_digit_run_length(std::string_view chars, unsigned bits_per_digit) {
  const char highest = bits_per_digit == 1 ? '1' : '7';
  std::size_t length = 0;
  while (length < chars.size() && chars[length] >= '0' && chars[length] <= highest) {
    ++length;
  }
  return length;
}

std::int64_t plain_value(std::string_view chars, unsigned bits_per_digit) {
  std::int64_t value = 0;
  for (const char character : chars) {
    value = value * (std::int64_t{1} << bits_per_digit) +
            (static_cast<signed char>(character) - std::int64_t{'0'});
  }
  return value;
}

std::string plain_octal_to_binary(std::string_view digits) {
  std::string binary;
  for (const char digit : digits) {
    const int value = digit - '0';
    for (const int bit : {4, 2, 1}) {
      binary.push_back((value & bit) != 0 ? '1' : '0');
    }
  }
  return binary;
}

std::optional<std::uint64_t> plain_join_binary(std::string_view chars) {
  std::uint64_t bits = 0;
  for (const char character : chars) {
    if (character != '0' && character != '1') {
      return std::nullopt;
    }
    bits = (bits << 1U) | static_cast<std::uint64_t>(character - '0');
  }
  return bits;
}

void expect_blank_free_lengths(std::string_view chars) {
  const std::size_t expected = plain_blank_free_length(chars);
  EXPECT_EQ(blank_free_length_portable(chars.data(), chars.size()), expected) << chars;
  EXPECT_EQ(blank_free_length(chars.data(), chars.size()), expected) << chars;
#if defined(__SSE2__)
  EXPECT_EQ(blank_free_length_sse2(chars.data(), chars.size()), expected) << chars;
#endif
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx2()) {
    EXPECT_EQ(blank_free_length_avx2(chars.data(), chars.size()), expected) << chars;
  }
#endif
}

void expect_digit_run_lengths(std::string_view chars) {
  for (const unsigned bits : {1U, 3U}) {
    const std::size_t expected = plain_digit_run_length(chars, bits);
    EXPECT_EQ(digit_run_length(chars.data(), chars.size(), bits), expected)
        << chars << " bits " << bits;
    EXPECT_EQ(digit_run_length_portable(chars.data(), chars.size(), bits), expected)
        << chars << " bits " << bits;
#if defined(__x86_64__) && defined(__GNUC__)
    if (has_avx2()) {
      EXPECT_EQ(digit_run_length_avx2(chars.data(), chars.size(), bits), expected)
          << chars << " bits " << bits;
    }
#endif
  }
}

// The value of the sixteen characters `chars` in each form; where two groups are taken at once,
// as the first group and as the second, beside the same characters reversed.
void expect_sixteen_values(const std::string& chars) {
  for (const unsigned bits : {1U, 3U}) {
    const std::int64_t expected = plain_value(chars, bits);
    EXPECT_EQ(group_value(chars.data(), 16, bits), expected) << chars << " bits " << bits;
    EXPECT_EQ(bits == 1 ? sixteen_value<1>(chars.data()) : sixteen_value<3>(chars.data()), expected)
        << chars << " bits " << bits;
  }
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx2()) {
    const std::string reversed(chars.rbegin(), chars.rend());
    const std::array<std::int64_t, 2> expected = {plain_value(chars, 3), plain_value(reversed, 3)};
    EXPECT_EQ(sixteen_values_avx2<3>((chars + reversed).data()), expected) << chars;
    const std::array<std::int64_t, 2> swapped = {expected[1], expected[0]};
    EXPECT_EQ(sixteen_values_avx2<3>((reversed + chars).data()), swapped) << chars;
    EXPECT_EQ(sixteen_values_avx2<1>((chars + reversed).data())[0], plain_value(chars, 1)) << chars;
  }
#endif
}

void expect_octal_to_binary(std::string_view digits) {
  const std::string expected = plain_octal_to_binary(digits);
  // One character more than is written, which must stay as it was.
  std::string out(expected.size() + 1, '#');
  octal_to_binary_portable(digits.data(), digits.size(), out.data());
  EXPECT_EQ(out, expected + "#") << digits;
  out.assign(expected.size() + 1, '#');
  octal_to_binary(digits.data(), digits.size(), out.data());
  EXPECT_EQ(out, expected + "#") << digits;
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_ssse3()) {
    out.assign(expected.size() + 1, '#');
    octal_to_binary_ssse3(digits.data(), digits.size(), out.data());
    EXPECT_EQ(out, expected + "#") << digits;
  }
  if (has_avx2()) {
    out.assign(expected.size() + 1, '#');
    octal_to_binary_avx2(digits.data(), digits.size(), out.data());
    EXPECT_EQ(out, expected + "#") << digits;
  }
#endif
}

// Every form of joining 64 binary digits, once alone and once as the second block of three whose
// others are valid: the blocks before it are joined, and none after it.
void expect_join_binary(const std::string& chars) {
  const std::optional<std::uint64_t> expected = plain_join_binary(chars);
  EXPECT_EQ(join_sixty_four_binary(chars.data()), expected) << chars;
  const std::string blocks = std::string(64, '1') + chars + std::string(64, '0');
  using Join = std::size_t (*)(const char*, std::size_t, std::uint64_t*);
  std::vector<Join> forms = {join_binary_words_portable, join_binary_words};
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx2()) {
    forms.push_back(join_binary_words_avx2);
  }
#endif
  for (const Join join : forms) {
    std::uint64_t words[4] = {5, 5, 5, 5};
    EXPECT_EQ(join(chars.data(), 1, words), expected ? 1U : 0U) << chars;
    EXPECT_EQ(words[0], expected.value_or(5)) << chars;
    words[0] = 5;
    EXPECT_EQ(join(blocks.data(), 3, words), expected ? 3U : 1U) << chars;
    EXPECT_EQ(words[0], ~std::uint64_t{0}) << chars;
    EXPECT_EQ(words[1], expected.value_or(5)) << chars;
    EXPECT_EQ(words[2], expected ? 0 : 5) << chars;
    EXPECT_EQ(words[3], 5U) << chars;
    EXPECT_EQ(join(blocks.data(), 0, words), 0U) << chars;
  }
}

// Every byte value at every place of a 16-character step and of the tail after it.
TEST(DigitVectors, EveryByteAtEveryPlace) {
  for (int byte = 0; byte < 256; ++byte) {
    // Past two steps of 64, so that a step that holds a byte at or below ' ' but no blank goes
    // on to the next.
    for (std::size_t place = 0; place < 150; ++place) {
      std::string blank_free(150, 'a');
      blank_free[place] = static_cast<char>(byte);
      expect_blank_free_lengths(blank_free);
      std::string digits(150, '1');
      digits[place] = static_cast<char>(byte);
      expect_digit_run_lengths(digits);
    }
    for (std::size_t place = 0; place < 64; ++place) {
      std::string bits(64, place % 2 == 0 ? '0' : '1');
      bits[place] = static_cast<char>(byte);
      expect_join_binary(bits);
    }
    for (std::size_t place = 0; place < 16; ++place) {
      for (const char around : {'0', '7', '\x80', '\x7f'}) {
        std::string sixteen(16, around);
        sixteen[place] = static_cast<char>(byte);
        expect_sixteen_values(sixteen);
      }
    }
  }
}

using test::PageEnd;

// Every length up to a few steps, no blank or only digits up to the last character, and a
// blank or a non-digit last or nowhere: every form stops at the end of what it was given.
TEST_F(PageEnd, NoFormReadsPastTheEnd) {
  for (std::size_t length = 0; length < 200; ++length) {
    for (const char last : {'a', ' ', '1', '7', '8'}) {
      std::string chars(length, last == 'a' || last == ' ' ? 'a' : '1');
      if (length > 0) {
        chars.back() = last;
      }
      if (last == 'a' || last == ' ') {
        expect_blank_free_lengths({at_page_end(chars), chars.size()});
      } else {
        expect_digit_run_lengths({at_page_end(chars), chars.size()});
      }
    }
    if (length < 150) {
      std::string digits(length, '5');
      expect_octal_to_binary({at_page_end(digits), digits.size()});
    }
  }
}

// Random characters of every length up to a few steps, from alphabets near each boundary.
TEST(DigitVectors, RandomCharactersOfEveryLength) {
  std::mt19937_64 random(8);
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
  }
  // The bytes next to the blanks, and none of them, beside the digits.
  const std::string near_blanks = "01\x01\x08\x0e\x1f!";
  const std::string alphabets[] = {"01",      "01234567",  "0123456789/",
                                   "01 \t\n", near_blanks, every_byte};
  for (int round = 0; round < 20000; ++round) {
    const std::string& alphabet = alphabets[static_cast<std::size_t>(round) % 6];
    std::string chars(std::uniform_int_distribution<std::size_t>(0, 199)(random), '0');
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (char& character : chars) {
      character = alphabet[pick(random)];
    }
    expect_blank_free_lengths(chars);
    expect_digit_run_lengths(chars);
    if (chars.size() >= 16) {
      expect_sixteen_values(chars.substr(0, 16));
    }
  }
}

TEST(DigitVectors, OctalDigitsOfEveryLengthToBinary) {
  std::mt19937_64 random(3);
  for (std::size_t length = 0; length < 100; ++length) {
    for (int round = 0; round < 20; ++round) {
      std::string digits(length, '0');
      for (char& digit : digits) {
        digit = static_cast<char>('0' + random() % 8);
      }
      expect_octal_to_binary(digits);
    }
  }
  expect_octal_to_binary("01234567012345670123456701234567");
}

TEST(DigitVectors, SixtyFourBinaryDigitsJoined) {
  std::mt19937_64 random(64);
  for (int round = 0; round < 2000; ++round) {
    std::string chars(64, '0');
    for (char& character : chars) {
      character = static_cast<char>('0' + random() % 2);
    }
    expect_join_binary(chars);
  }
  expect_join_binary("1" + std::string(63, '0'));
  expect_join_binary(std::string(63, '0') + "1");
}

// The 64 octal digits of 192 bits, in every form, against three bits at a time from the top.
TEST(DigitVectors, SixtyFourOctalDigitsOfThreeWords) {
  std::mt19937_64 random(192);
  for (int round = 0; round < 3000; ++round) {
    std::uint64_t words[3] = {random(), random(), random()};
    if (round < 192) {  // each single bit once
      words[0] = words[1] = words[2] = 0;
      words[round / 64] = std::uint64_t{1} << (63 - round % 64);
    }
    std::string expected;
    for (unsigned digit = 0; digit < 64; ++digit) {
      unsigned value = 0;
      for (unsigned bit = 3 * digit; bit < 3 * digit + 3; ++bit) {
        value = 2 * value + static_cast<unsigned>((words[bit / 64] >> (63 - bit % 64)) & 1U);
      }
      expected.push_back(static_cast<char>('0' + value));
    }
    using Octal = void (*)(char*, std::uint64_t, std::uint64_t, std::uint64_t);
    std::vector<Octal> forms = {octal_sixty_four_portable, octal_sixty_four};
#if defined(__x86_64__) && defined(__GNUC__)
    if (has_avx2()) {
      forms.push_back(octal_sixty_four_avx2);
    }
#endif
    for (const Octal octal : forms) {
      std::string out(65, '#');
      octal(out.data(), words[0], words[1], words[2]);
      EXPECT_EQ(out, expected + "#") << words[0] << ' ' << words[1] << ' ' << words[2];
    }
  }
}

// 64 bits as 64 characters, in the vector form against the portable one, and not a character
// more: random words, and each single bit set and each single bit clear.
TEST(DigitVectors, SixtyFourBitsStored) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (!has_avx2()) {
    GTEST_SKIP() << "no AVX2 here";
  }
  std::mt19937_64 random(6464);
  for (int round = 0; round < 2000; ++round) {
    std::uint64_t bits = random();
    if (round < 128) {
      bits = std::uint64_t{1} << (round % 64);
      bits = round < 64 ? bits : ~bits;
    }
    std::string expected(65, '#');
    store_sixty_four_bits(expected.data(), bits);
    std::string out(65, '#');
    store_sixty_four_bits_avx2(out.data(), bits);
    EXPECT_EQ(out, expected) << bits;
    EXPECT_EQ(out.back(), '#');
  }
#else
  GTEST_SKIP() << "no vector form here";
#endif
}

// The extremes of the sum: every character the lowest digit value, -176, or the highest, 79.
TEST(DigitVectors, SixteenValueAtItsExtremes) {
  for (const char fill : {'\x80', '\x7f', '\xff', '\0'}) {
    expect_sixteen_values(std::string(16, fill));
  }
  EXPECT_EQ(sixteen_value<3>("7777777777777777"), (std::int64_t{1} << 48) - 1);
  EXPECT_EQ(sixteen_value<1>("1000000000000001"), 0x8001);
}

}  // namespace
}  // namespace binoct
