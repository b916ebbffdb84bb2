// Many characters at a time: the run of digits of a base, the bits of 64 binary digits, the exact
// value of any sixteen characters and the binary digits of octal ones. The last two have a vector
// form beside the portable one, which every platform can take: SSE2 for the value where the
// compiler targets it (every x86-64), SSSE3 for the binary digits only on a processor that says
// it has it. All forms give the same answers on every input, which tests/digit_vectors_test.cpp
// checks against plain loops.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "digit_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

namespace binoct {

// How many characters at the start of [chars, chars + size) are digits of the base with
// `bits_per_digit` bits a digit (1 or 3): eight at a time, then one at a time.
inline std::size_t digit_run_length(const char* chars, std::size_t size, unsigned bits_per_digit) {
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
// empty when one is not: eight characters at a time, as join_eight joins them.
inline std::optional<std::uint64_t> join_sixty_four_binary(const char* chars) {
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

// Joins the blocks of 64 characters at `chars`, up to `count` of them, into one word each at
// `words`, as join_sixty_four_binary does, as long as they are all digits 0 and 1; returns how
// many it joined, stopping before the first block that is not.
inline std::size_t join_binary_words_portable(const char* chars, std::size_t count,
                                              std::uint64_t* words) {
  std::size_t joined = 0;
  for (; joined < count; ++joined) {
    const std::optional<std::uint64_t> word = join_sixty_four_binary(chars + 64 * joined);
    if (!word) {
      break;
    }
    words[joined] = *word;
  }
  return joined;
}

#if defined(__SSE2__)
// The sixteen characters at `chars`.
inline __m128i load_sixteen(const char* chars) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
}

// group_value of sixteen characters, any bytes. Each level joins neighbours, the first times the
// base to the other's width, in lanes that hold the level's largest magnitude: digit values (at
// most 176) in 16-bit lanes; pairs (176 * 9 in base 8) packed back to 16 bits; quads (at most
// 1584 * 65) and eights (below 2^29) in 32 bits; the sixteen, below 2^53, in a 64-bit integer.
template <unsigned bits_per_digit>
std::int64_t sixteen_value_sse2(const char* chars) {
  const __m128i bytes = load_sixteen(chars);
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

// Writes the binary digits of the `count` characters at `digits`, which are all digits 0 to 7,
// to `out`: three characters '0' or '1' for each, exactly 3 * count of them. Portable: eight
// digits joined into 24 bits at a time, each eight bits made characters by binary_table.
inline void octal_to_binary_portable(const char* digits, std::size_t count, char* out) {
  std::size_t index = 0;
  for (; count - index >= 8; index += 8, out += 24) {
    const std::uint64_t bits = join_eight(load_eight(digits + index) & every_byte(7), 3);
    store_eight(out, binary_characters(bits >> 16U));
    store_eight(out + 8, binary_characters(bits >> 8U));
    store_eight(out + 16, binary_characters(bits));
  }
  for (; index < count; ++index, out += 3) {
    const auto digit = static_cast<unsigned>(digit_value(digits[index]));
    out[0] = static_cast<char>('0' + (digit >> 2U));
    out[1] = static_cast<char>('0' + ((digit >> 1U) & 1U));
    out[2] = static_cast<char>('0' + (digit & 1U));
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// SSSE3 is no part of the x86-64 baseline: its form is compiled for it alone and taken only on a
// processor that says it has it.
inline bool has_ssse3() {
  return __builtin_cpu_supports("ssse3") != 0;
}

// octal_to_binary_portable, sixteen digits at a time: each digit's byte copied to the three
// places of its bits, each place tested for its bit.
[[gnu::target("ssse3")]] inline void octal_to_binary_ssse3(const char* digits, std::size_t count,
                                                           char* out) {
  const __m128i places[3] = {
      _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
      _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
      _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15)};
  const __m128i bits[3] = {_mm_setr_epi8(4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4),
                           _mm_setr_epi8(2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2),
                           _mm_setr_epi8(1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1)};
  const __m128i zero = _mm_set1_epi8('0');
  std::size_t index = 0;
  for (; count - index >= 16; index += 16, out += 48) {
    const __m128i sixteen = load_sixteen(digits + index);
    for (std::size_t third = 0; third < 3; ++third) {
      const __m128i spread = _mm_and_si128(_mm_shuffle_epi8(sixteen, places[third]), bits[third]);
      // A set bit compares equal, all ones, and takes '0' to '1'.
      const __m128i characters = _mm_sub_epi8(zero, _mm_cmpeq_epi8(spread, bits[third]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * third), characters);
    }
  }
  octal_to_binary_portable(digits + index, count - index, out);
}
#endif

// octal_to_binary_portable, sixteen digits at a time on a processor that can.
inline void octal_to_binary(const char* digits, std::size_t count, char* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_ssse3()) {
    octal_to_binary_ssse3(digits, count, out);
    return;
  }
#endif
  octal_to_binary_portable(digits, count, out);
}

// join_binary_words_portable, 64 characters in two steps where the processor can.
inline std::size_t join_binary_words(const char* chars, std::size_t count, std::uint64_t* words) {
  return join_binary_words_portable(chars, count, words);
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
