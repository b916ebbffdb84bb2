// Word-at-a-time helpers for digit characters: the whole-word forms of "character to digit" and
// "digit to character", so that long numerals cost a few instructions per eight or sixteen digits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Sixteen characters joined as join_eight joins eight, into 16 * bits_per_digit bits, when all
// are digits of the base; empty when one is not. Portable, one word of eight at a time.
inline std::optional<std::uint64_t> join_sixteen_portable(const char* chars,
                                                          unsigned bits_per_digit) {
  const std::uint64_t first = load_eight(chars);
  const std::uint64_t second = load_eight(chars + 8);
  if (!all_digits(first, bits_per_digit) || !all_digits(second, bits_per_digit)) {
    return std::nullopt;
  }
  const std::uint64_t digit_mask =
      every_byte(static_cast<std::uint8_t>((1U << bits_per_digit) - 1U));
  return (join_eight(first & digit_mask, bits_per_digit) << (8U * bits_per_digit)) |
         join_eight(second & digit_mask, bits_per_digit);
}

// SSE2 and x86-64 both: _mm_cvtsi128_si64 exists only on x86-64, not on 32-bit x86 with SSE2.
#if defined(__SSE2__) && defined(__x86_64__)
// join_sixteen_portable for octal digits, all sixteen at once in one vector register: octal
// numerals are the costliest to take in, at three bits a digit.
inline std::optional<std::uint64_t> join_sixteen_octal(const char* chars) {
  const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
  const __m128i above_digit = _mm_and_si128(sixteen, _mm_set1_epi8(static_cast<char>(0xF8)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(above_digit, _mm_set1_epi8('0'))) != 0xFFFF) {
    return std::nullopt;
  }
  const __m128i digits = _mm_and_si128(sixteen, _mm_set1_epi8(7));
  // Bytes into pairs by shifts, pairs into quads by one multiply-add, quads into eights by shifts.
  const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(digits, _mm_set1_epi16(0xFF)), 3),
                                     _mm_srli_epi16(digits, 8));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32((1 << 16) | 64));
  const __m128i eights =
      _mm_or_si128(_mm_slli_epi64(_mm_and_si128(quads, _mm_set1_epi64x(0xFFFFFFFF)), 12),
                   _mm_srli_epi64(quads, 32));
  const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  const auto second =
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(eights, eights)));
  return (first << 24U) | second;
}
#endif

// join_sixteen_portable, with the vector form for octal digits where the machine has one.
inline std::optional<std::uint64_t> join_sixteen(const char* chars, unsigned bits_per_digit) {
#if defined(__SSE2__) && defined(__x86_64__)
  if (bits_per_digit == 3) {
    return join_sixteen_octal(chars);
  }
#endif
  return join_sixteen_portable(chars, bits_per_digit);
}

}  // namespace binoct
