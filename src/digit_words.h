// Word-at-a-time helpers for eight digit characters: the whole-word forms of "character to digit"
// and "digit to character", so that long numerals cost a few instructions per eight digits.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace binoct {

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

// The inverse of join_eight: the eight digits of an 8 * bits_per_digit bit number, one per byte,
// most significant digit in the lowest byte.
inline std::uint64_t split_eight(std::uint64_t number, unsigned bits_per_digit) {
  const unsigned s = bits_per_digit;
  const std::uint64_t quad_mask = (std::uint64_t{1} << (4U * s)) - 1U;
  const std::uint64_t pair_mask = ((std::uint64_t{1} << (2U * s)) - 1U) * 0x0000000100000001U;
  const std::uint64_t digit_mask = ((std::uint64_t{1} << s) - 1U) * 0x0001000100010001U;
  std::uint64_t quads = ((number >> (4U * s)) & quad_mask) | ((number & quad_mask) << 32U);
  std::uint64_t pairs = ((quads >> (2U * s)) & pair_mask) | ((quads & pair_mask) << 16U);
  return ((pairs >> s) & digit_mask) | ((pairs & digit_mask) << 8U);
}

}  // namespace binoct
