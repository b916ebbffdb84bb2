#include "digit_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace binoct {
namespace {

// The vector form, where there is one, and the portable form must agree on every input: CI runs
// on machines with the vector form, so this is what keeps the portable one right.
TEST(DigitWords, JoinSixteenAgreesWithPortableForm) {
  std::mt19937_64 random(16);
  const std::string alphabets[] = {"01", "01234567", "0123456789/ \x80\xff"};
  for (int round = 0; round < 200000; ++round) {
    const std::string& alphabet = alphabets[static_cast<std::size_t>(round) % 3];
    std::string chars(16, '0');
    for (char& character : chars) {
      character = alphabet[random() % alphabet.size()];
    }
    for (const unsigned bits : {1U, 3U}) {
      ASSERT_EQ(join_sixteen(chars.data(), bits), join_sixteen_portable(chars.data(), bits))
          << chars << " bits " << bits;
    }
  }
}

TEST(DigitWords, JoinSixteenPutsFirstDigitOnTop) {
  EXPECT_EQ(join_sixteen("7000000000000001", 3), (std::uint64_t{7} << 45U) | 1U);
  EXPECT_EQ(join_sixteen("1000000000000001", 1), 0x8001U);
  EXPECT_EQ(join_sixteen("0123456701234567", 3), 0x053977053977U);
  EXPECT_EQ(join_sixteen("0123456701234568", 3), std::nullopt);
  EXPECT_EQ(join_sixteen("0101010101010102", 1), std::nullopt);
}

}  // namespace
}  // namespace binoct
