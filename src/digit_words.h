// Word-at-a-time helpers for digit characters: the whole-word forms of "character to digit" and
// "digit to character", so that long numerals cost a few instructions per eight digits. Plain
// 64-bit integer code, the same on every platform; digit_vectors.h builds on it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace binoct {

// A character's digit value: its byte taken as a signed value (-128 to 127) minus 48, the code of
// '0', whatever the signedness of the platform's char. It lies in -176..79.
inline int digit_value(char character) {
  const int byte = static_cast<unsigned char>(character);
  const int signed_byte = byte < 128 ? byte : byte - 256;
  return signed_byte - '0';
}

// The value of `count` (at most 16) characters as a numeral of `bits_per_digit` bits a digit
// (1 or 3), the first most significant, one character at a time: the plain form, for characters
// that are not all digits. Exact, as its magnitude is below 26 * 8^16 < 2^53.
inline std::int64_t group_value(const char* chars, std::size_t count, unsigned bits_per_digit) {
  std::int64_t value = 0;
  for (std::size_t index = 0; index < count; ++index) {
    value = value * (std::int64_t{1} << bits_per_digit) + digit_value(chars[index]);
  }
  return value;
}

inline constexpr std::uint64_t every_byte(std::uint8_t byte) {
  return 0x0101010101010101U * byte;
}

// The eight bytes at `bytes` with the first one in the lowest byte, on any host.
inline std::uint64_t load_eight(const char* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int i = 7; i >= 0; --i) {
      word = (word << 8U) | static_cast<unsigned char>(bytes[i]);
    }
  }
  return word;
}

// Stores the eight bytes of `word` at `bytes`, lowest byte first, on any host.
inline void store_eight(char* bytes, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &word, sizeof word);
  } else {
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<char>(word >> (8U * static_cast<unsigned>(i)));
    }
  }
}

// True when all eight characters of `chars` (as load_eight gives them) are digits of the base
// with `bits_per_digit` bits a digit (1 or 3): those characters are exactly the bytes whose bits
// above the digit make 0x30, the code of '0'.
inline bool all_digits(std::uint64_t chars, unsigned bits_per_digit) {
  const auto above_digit = static_cast<std::uint8_t>(~((1U << bits_per_digit) - 1U));
  return (chars & every_byte(above_digit)) == every_byte('0');
}

// Joins eight digit values, one per byte with the first in the lowest byte, into one number of
// 8 * bits_per_digit bits (1 or 3 bits a digit) with the first digit most significant. Each
// multiplication adds every lane to its neighbour shifted by the lane's width, and the mask keeps
// the joined lanes: bytes into pairs, pairs into quads, quads into one.
inline std::uint64_t join_eight(std::uint64_t digits, unsigned bits_per_digit) {
  if (bits_per_digit == 1) {
    // Byte i times 2^(7 - i) meets in the top byte, with no carry between the terms.
    return (digits * 0x8040201008040201U) >> 56U;
  }
  const std::uint64_t pairs = ((digits * ((8U << 8U) | 1U)) >> 8U) & 0x003F003F003F003FU;
  const std::uint64_t quads =
      ((pairs * ((std::uint64_t{64} << 16U) | 1U)) >> 16U) & 0x00000FFF00000FFFU;
  return ((quads * ((std::uint64_t{4096} << 32U) | 1U)) >> 32U) & 0xFFFFFFU;
}

// The eight characters '0' and '1' of each byte, most significant bit first, as load_eight
// would give them.
inline constexpr std::array<std::uint64_t, 256> binary_table = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      const std::uint64_t character = '0' + ((byte >> (7U - bit)) & 1U);
      table[byte] |= character << (8U * bit);
    }
  }
  return table;
}();

// The characters '0' and '1' of the low eight bits of `bits`, most significant first.
inline std::uint64_t binary_characters(std::uint64_t bits) {
  return binary_table[bits & 0xFFU];
}

// Stores the 64 bits of `bits` at `out` as 64 characters '0' and '1', the top bit first.
inline void store_sixty_four_bits(char* out, std::uint64_t bits) {
  for (unsigned done = 0; done < 64; done += 8) {
    store_eight(out + done, binary_characters(bits >> (56U - done)));
  }
}

// The four octal digit characters of each twelve bits, most significant first, as the four
// bytes of a little-endian word.
inline constexpr std::array<std::uint32_t, 4096> octal_table = [] {
  std::array<std::uint32_t, 4096> table{};
  for (unsigned bits = 0; bits < 4096; ++bits) {
    for (unsigned digit = 0; digit < 4; ++digit) {
      const std::uint32_t character = '0' + ((bits >> (9U - 3U * digit)) & 7U);
      table[bits] |= character << (8U * digit);
    }
  }
  return table;
}();

// Stores the four octal digit characters of the low twelve bits of `bits`.
inline void store_octal_four(char* out, std::uint64_t bits) {
  const std::uint32_t four = octal_table[bits & 0xFFFU];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &four, sizeof four);
  } else {
    for (unsigned digit = 0; digit < 4; ++digit) {
      out[digit] = static_cast<char>(four >> (8U * digit));
    }
  }
}

}  // namespace binoct
