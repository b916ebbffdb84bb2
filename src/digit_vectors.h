// Sixteen characters at a time: finding the blank that ends a numeral, the run of digits of a
// base, and the exact value of any sixteen characters. Each has a portable form, which every
// platform can take, and an SSE2 form where the compiler targets SSE2 (every x86-64); both give
// the same answers on every input, which tests/digit_vectors_test.cpp checks against plain loops.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "digit_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace binoct {

// The blanks that separate entries: space, tab, line feed, vertical tab, form feed, return.
inline bool is_blank(char character) {
  return character == ' ' || (character >= '\t' && character <= '\r');
}

// True when one of the eight bytes is below '!', as every blank is; exact, with no false negative.
inline bool may_hold_blank(std::uint64_t eight) {
  return ((eight - every_byte('!')) & ~eight & every_byte(0x80)) != 0;
}

// How many characters at the start of [chars, chars + size) are not blanks. Portable: eight at a
// time while none of them can be a blank, else one at a time.
inline std::size_t blank_free_length_portable(const char* chars, std::size_t size) {
  std::size_t index = 0;
  while (index < size) {
    if (size - index >= 8 && !may_hold_blank(load_eight(chars + index))) {
      index += 8;
      continue;
    }
    if (is_blank(chars[index])) {
      return index;
    }
    ++index;
  }
  return size;
}

// How many characters at the start of [chars, chars + size) are digits of the base with
// `bits_per_digit` bits a digit (1 or 3). Portable: eight at a time, then one at a time.
inline std::size_t digit_run_length_portable(const char* chars, std::size_t size,
                                             unsigned bits_per_digit) {
  std::size_t index = 0;
  while (size - index >= 8 && all_digits(load_eight(chars + index), bits_per_digit)) {
    index += 8;
  }
  const auto above_digit = static_cast<unsigned>(~((1U << bits_per_digit) - 1U)) & 0xFFU;
  while (index < size && (static_cast<unsigned char>(chars[index]) & above_digit) == '0') {
    ++index;
  }
  return index;
}

// The 64 bits of 64 characters that are all digits 0 and 1, the first character's on top;
// empty when one is not. Portable: eight characters at a time, as join_eight joins them.
inline std::optional<std::uint64_t> join_sixty_four_binary_portable(const char* chars) {
  std::uint64_t bits = 0;
  for (unsigned eight = 0; eight < 64; eight += 8) {
    const std::uint64_t word = load_eight(chars + eight);
    if (!all_digits(word, 1)) {
      return std::nullopt;
    }
    bits = (bits << 8U) | join_eight(word & every_byte(1), 1);
  }
  return bits;
}

#if defined(__SSE2__)
// A bit for each of the sixteen characters at `chars` that is a blank, the first in bit 0.
inline unsigned blank_mask_sse2(const char* chars) {
  const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
  const __m128i space = _mm_cmpeq_epi8(sixteen, _mm_set1_epi8(' '));
  // Tab to return, 9 to 13, are the bytes that 0x77 more (wrapping) takes to -128..-124.
  const __m128i moved = _mm_add_epi8(sixteen, _mm_set1_epi8(0x77));
  const __m128i control = _mm_cmplt_epi8(moved, _mm_set1_epi8(-123));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, control)));
}

// A bit for each of the sixteen characters at `chars` that is a digit of the base, the first in
// bit 0: the characters whose bits above the digit make '0'.
template <unsigned bits_per_digit>
unsigned digit_mask_sse2(const char* chars) {
  const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
  const auto above_digit = static_cast<char>(~((1U << bits_per_digit) - 1U) & 0xFFU);
  const __m128i high = _mm_and_si128(sixteen, _mm_set1_epi8(above_digit));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_set1_epi8('0'))));
}

inline std::size_t blank_free_length_sse2(const char* chars, std::size_t size) {
  std::size_t index = 0;
  for (; size - index >= 16; index += 16) {
    if (const unsigned blanks = blank_mask_sse2(chars + index); blanks != 0) {
      return index + static_cast<unsigned>(std::countr_zero(blanks));
    }
  }
  return index + blank_free_length_portable(chars + index, size - index);
}

template <unsigned bits_per_digit>
std::size_t digit_run_length_sse2(const char* chars, std::size_t size) {
  std::size_t index = 0;
  for (; size - index >= 16; index += 16) {
    if (const unsigned digits = digit_mask_sse2<bits_per_digit>(chars + index); digits != 0xFFFF) {
      return index + static_cast<unsigned>(std::countr_one(digits));
    }
  }
  return index + digit_run_length_portable(chars + index, size - index, bits_per_digit);
}

// group_value of sixteen characters, any bytes. Each level joins neighbours, the first times the
// base to the other's width, in lanes that hold the level's largest magnitude: digit values (at
// most 176) in 16-bit lanes; pairs (176 * 9 in base 8) packed back to 16 bits; quads (at most
// 1584 * 65) and eights (below 2^29) in 32 bits; the sixteen, below 2^53, in a 64-bit integer.
template <unsigned bits_per_digit>
std::int64_t sixteen_value_sse2(const char* chars) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
  const __m128i signs = _mm_cmpgt_epi8(_mm_setzero_si128(), bytes);
  const __m128i zero = _mm_set1_epi16('0');
  const __m128i first = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, signs), zero);
  const __m128i second = _mm_sub_epi16(_mm_unpackhi_epi8(bytes, signs), zero);
  // Each 32-bit lane of the factors: the base to the width of the lower half's neighbour in its
  // low 16 bits, for the lane's first and more significant element, and 1 above it.
  const __m128i pair_factors = _mm_set1_epi32((1 << 16) | (1 << bits_per_digit));
  const __m128i pairs =
      _mm_packs_epi32(_mm_madd_epi16(first, pair_factors), _mm_madd_epi16(second, pair_factors));
  const __m128i quads =
      _mm_madd_epi16(pairs, _mm_set1_epi32((1 << 16) | (1 << (2 * bits_per_digit))));
  const __m128i eights =
      _mm_add_epi32(_mm_slli_epi32(quads, 4 * bits_per_digit), _mm_srli_epi64(quads, 32));
  const std::int64_t high = _mm_cvtsi128_si32(eights);
  const std::int64_t low = _mm_cvtsi128_si32(_mm_unpackhi_epi64(eights, eights));
  return high * (std::int64_t{1} << (8 * bits_per_digit)) + low;
}
#endif

// blank_free_length_portable, sixteen at a time where the machine can.
inline std::size_t blank_free_length(const char* chars, std::size_t size) {
#if defined(__SSE2__)
  return blank_free_length_sse2(chars, size);
#else
  return blank_free_length_portable(chars, size);
#endif
}

// digit_run_length_portable, sixteen at a time where the machine can.
template <unsigned bits_per_digit>
std::size_t digit_run_length(const char* chars, std::size_t size) {
#if defined(__SSE2__)
  return digit_run_length_sse2<bits_per_digit>(chars, size);
#else
  return digit_run_length_portable(chars, size, bits_per_digit);
#endif
}

// join_sixty_four_binary_portable, sixteen at a time where the machine can.
inline std::optional<std::uint64_t> join_sixty_four_binary(const char* chars) {
  return join_sixty_four_binary_portable(chars);
}

// group_value of sixteen characters, in one vector register where the machine has one.
template <unsigned bits_per_digit>
std::int64_t sixteen_value(const char* chars) {
#if defined(__SSE2__)
  return sixteen_value_sse2<bits_per_digit>(chars);
#else
  return group_value(chars, 16, bits_per_digit);
#endif
}

}  // namespace binoct
