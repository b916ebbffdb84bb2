#include "digit_words.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace binoct {
namespace {

// Each word-at-a-time or vector helper is checked against the plain per-character form below,
// never against another helper: a helper that calls a wrong one would agree with it.

// The value of `character` as a digit of the base with `bits` bits a digit (1 or 3), if it is one.
std::optional<unsigned> digit_of(char character, unsigned bits) {
  const unsigned code = static_cast<unsigned char>(character);
  if (code < '0' || code >= '0' + (1U << bits)) {
    return std::nullopt;
  }
  return code - '0';
}

// `chars` joined one digit at a time, the first most significant; empty if one is not a digit.
std::optional<std::uint64_t> joined_one_by_one(std::string_view chars, unsigned bits) {
  std::uint64_t value = 0;
  for (const char character : chars) {
    const std::optional<unsigned> digit = digit_of(character, bits);
    if (!digit) {
      return std::nullopt;
    }
    value = (value << bits) | *digit;
  }
  return value;
}

// Byte `place` of `word`, counted from the lowest.
unsigned byte_at(std::uint64_t word, unsigned place) {
  return static_cast<unsigned>((word >> (8U * place)) & 0xFFU);
}

// Text of `length` characters drawn from `alphabet`.
std::string random_text(std::mt19937_64& random, std::size_t length, std::string_view alphabet) {
  std::string text(length, '0');
  for (char& character : text) {
    character = alphabet[static_cast<std::size_t>(random() % alphabet.size())];
  }
  return text;
}

const std::string digits_of_base[] = {"", "01", "", "01234567"};

TEST(DigitWords, LoadEightPutsTheFirstByteLowest) {
  for (unsigned place = 0; place < 8; ++place) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::array<char, 9> bytes{};  // one more, to load from an unaligned address too
      for (const std::size_t offset : {0U, 1U}) {
        bytes.fill('\0');
        bytes[offset + place] = static_cast<char>(byte);
        EXPECT_EQ(load_eight(bytes.data() + offset), std::uint64_t{byte} << (8U * place))
            << "byte " << byte << " at " << place;
      }
    }
  }
}

// load_eight reads its eight bytes and no other: eight bytes that end a readable page, before a
// page that cannot be read, and that begin one, after such a page, load as they are; a read of a
// byte past either end faults. Each host takes its own branch: the byte loop on big-endian ones.
TEST(DigitWords, LoadEightReadsOnlyItsEightBytes) {
#if __has_include(<sys/mman.h>)
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* const mapped =
      mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const readable = static_cast<char*>(mapped) + page;
  ASSERT_EQ(mprotect(mapped, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(readable + page, page, PROT_NONE), 0);
  for (std::size_t place = 0; place < 8; ++place) {
    readable[place] = static_cast<char>(0xA1 + place);
    readable[page - 8 + place] = static_cast<char>(0xB1 + place);
  }
  EXPECT_EQ(load_eight(readable), 0xA8A7A6A5A4A3A2A1U);
  EXPECT_EQ(load_eight(readable + page - 8), 0xB8B7B6B5B4B3B2B1U);
  munmap(mapped, 3 * page);
#else
  GTEST_SKIP() << "no mmap to put a page that cannot be read beside the bytes";
#endif
}

TEST(DigitWords, StoreEightWritesEachByteInItsPlaceAndNothingElse) {
  std::mt19937_64 random(8);
  for (int round = 0; round < 1000; ++round) {
    const std::uint64_t word = random();
    std::string buffer(18, '#');
    store_eight(buffer.data() + 1 + static_cast<std::size_t>(round % 9), word);
    std::string expected(18, '#');
    for (unsigned place = 0; place < 8; ++place) {
      expected[1 + static_cast<std::size_t>(round % 9) + place] =
          static_cast<char>(byte_at(word, place));
    }
    ASSERT_EQ(buffer, expected) << std::hex << word;
  }
}

// Every byte value in every place among digits, so that each lane's test is seen to accept
// exactly the digits and to reject the rest on its own.
TEST(DigitWords, AllDigitsAcceptsExactlyTheDigitsInEveryPlace) {
  for (const unsigned bits : {1U, 3U}) {
    for (unsigned place = 0; place < 8; ++place) {
      for (unsigned byte = 0; byte < 256; ++byte) {
        std::string chars = digits_of_base[bits].substr(0, 8);
        chars.resize(8, '1');
        chars[place] = static_cast<char>(byte);
        EXPECT_EQ(all_digits(load_eight(chars.data()), bits),
                  joined_one_by_one(chars, bits).has_value())
            << "byte " << byte << " at " << place << ", bits " << bits;
      }
    }
  }
}

TEST(DigitWords, JoinEightMatchesJoiningOneDigitAtATime) {
  std::mt19937_64 random(88);
  for (const unsigned bits : {1U, 3U}) {
    for (int round = 0; round < 20000; ++round) {
      const std::string chars = random_text(random, 8, digits_of_base[bits]);
      std::uint64_t lanes = 0;  // digit i in byte i
      for (unsigned place = 0; place < 8; ++place) {
        lanes |= std::uint64_t{*digit_of(chars[place], bits)} << (8U * place);
      }
      ASSERT_EQ(join_eight(lanes, bits), joined_one_by_one(chars, bits))
          << chars << ", bits " << bits;
    }
  }
}

TEST(DigitWords, BinaryCharactersSpellTheLowEightBitsMostSignificantFirst) {
  for (unsigned bits = 0; bits < 256; ++bits) {
    std::string expected;
    for (int place = 7; place >= 0; --place) {
      expected += static_cast<char>('0' + ((bits >> static_cast<unsigned>(place)) & 1U));
    }
    for (const std::uint64_t above : {std::uint64_t{0}, ~std::uint64_t{0xFF}}) {
      const std::uint64_t characters = binary_characters(above | bits);
      std::string spelled;
      for (unsigned place = 0; place < 8; ++place) {
        spelled += static_cast<char>(byte_at(characters, place));
      }
      EXPECT_EQ(spelled, expected) << "bits " << bits;
      std::string stored(8, '#');
      store_eight(stored.data(), characters);
      EXPECT_EQ(stored, expected) << "bits " << bits;
    }
  }
}

TEST(DigitWords, StoreOctalFourSpellsTheLowTwelveBitsAndWritesFourBytes) {
  for (unsigned bits = 0; bits < 4096; ++bits) {
    std::string expected = "#";
    for (int digit = 3; digit >= 0; --digit) {
      expected += static_cast<char>('0' + ((bits >> (3U * static_cast<unsigned>(digit))) & 7U));
    }
    expected += "#";
    for (const std::uint64_t above : {std::uint64_t{0}, ~std::uint64_t{0xFFF}}) {
      std::string stored(6, '#');
      store_octal_four(stored.data() + 1, above | bits);
      EXPECT_EQ(stored, expected) << "bits " << bits;
    }
  }
}

// Every byte is its signed value minus 48, whatever the signedness of char: -176 for 0x80, 79
// for 0x7F, -49 for 0xFF.
TEST(DigitWords, DigitValueIsTheSignedByteMinusZero) {
  for (int byte = 0; byte < 256; ++byte) {
    const int signed_byte = byte < 128 ? byte : byte - 256;
    EXPECT_EQ(digit_value(static_cast<char>(byte)), signed_byte - 48) << "byte " << byte;
  }
}

// Groups of up to sixteen characters of any bytes, and at the extremes, against Horner's rule
// over the signed bytes.
TEST(DigitWords, GroupValueIsTheValueOfItsCharacters) {
  std::mt19937_64 random(16);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t count = static_cast<std::size_t>(round) % 17;
    std::string chars(count, '\0');
    for (char& character : chars) {
      character = static_cast<char>(round < 1000 ? (round % 2 == 0 ? 0x80 : 0x7F) : random());
    }
    for (const unsigned bits : {1U, 3U}) {
      std::int64_t expected = 0;
      for (const char character : chars) {
        expected = expected * (std::int64_t{1} << bits) + static_cast<signed char>(character) - 48;
      }
      EXPECT_EQ(group_value(chars.data(), count, bits), expected) << "round " << round;
    }
  }
}

// All 64 characters of a word, top bit first, and nothing past them.
TEST(DigitWords, StoreSixtyFourBitsSpellsEveryBit) {
  std::mt19937_64 random(64);
  for (int round = 0; round < 1000; ++round) {
    const std::uint64_t bits =
        round < 64 ? std::uint64_t{1} << static_cast<unsigned>(round) : random();
    std::string expected;
    for (int place = 63; place >= 0; --place) {
      expected += static_cast<char>('0' + ((bits >> static_cast<unsigned>(place)) & 1U));
    }
    std::string stored(65, '#');
    store_sixty_four_bits(stored.data(), bits);
    EXPECT_EQ(stored, expected + "#") << "bits " << bits;
  }
}

}  // namespace
}  // namespace binoct
