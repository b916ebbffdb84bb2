// Many characters at a time: the run of digits of a base, the bits of 64 binary digits, the exact
// value of any sixteen characters, the binary digits of octal ones and the octal digits of 192
// bits. Each has a portable form, which every platform can take, and vector forms beside it: SSE2
// for the value where the compiler targets it (every x86-64); on x86-64, SSSE3 for the binary
// digits and AVX2 for the runs, the joins, the binary digits and the octal digits, each only on a
// processor that says it has it, which each call asks (a load of what the processor told at
// start). All forms give the same answers on every input, which tests/digit_vectors_test.cpp
// checks against plain loops.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "digit_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace binoct {

#if defined(__x86_64__) && defined(__GNUC__)
// SSSE3 and AVX2 are no part of the x86-64 baseline: their forms are compiled for them alone and
// taken only on a processor that says it has them.
inline bool has_ssse3() {
  return __builtin_cpu_supports("ssse3");
}

inline bool has_avx2() {
  return __builtin_cpu_supports("avx2");
}
#endif

// How many characters at the start of [chars, chars + size) are digits of the base with
// `bits_per_digit` bits a digit (1 or 3): eight at a time, then one at a time.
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

// Writes the 64 octal digit characters of the 192 bits of `first`, `second` and `third`, top bit
// first, at `out`: four digits from each twelve bits.
inline void octal_sixty_four_portable(char* out, std::uint64_t first, std::uint64_t second,
                                      std::uint64_t third) {
  store_octal_four(out, first >> 52U);
  store_octal_four(out + 4, first >> 40U);
  store_octal_four(out + 8, first >> 28U);
  store_octal_four(out + 12, first >> 16U);
  store_octal_four(out + 16, first >> 4U);
  store_octal_four(out + 20, (first << 8U) | (second >> 56U));
  store_octal_four(out + 24, second >> 44U);
  store_octal_four(out + 28, second >> 32U);
  store_octal_four(out + 32, second >> 20U);
  store_octal_four(out + 36, second >> 8U);
  store_octal_four(out + 40, (second << 4U) | (third >> 60U));
  store_octal_four(out + 44, third >> 48U);
  store_octal_four(out + 48, third >> 36U);
  store_octal_four(out + 52, third >> 24U);
  store_octal_four(out + 56, third >> 12U);
  store_octal_four(out + 60, third);
}

#if defined(__x86_64__) && defined(__GNUC__)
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

// The AVX2 forms, 32 characters a step.
[[gnu::target("avx2")]] inline __m256i load_thirty_two(const char* chars) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars));
}

// A bit for each of the 32 characters at `chars` that is a digit of the base with
// `bits_per_digit` bits a digit, the first in bit 0.
[[gnu::target("avx2")]] inline unsigned digit_mask_avx2(const char* chars,
                                                        unsigned bits_per_digit) {
  const auto above_digit = static_cast<char>(~((1U << bits_per_digit) - 1U));
  const __m256i tops = _mm256_and_si256(load_thirty_two(chars), _mm256_set1_epi8(above_digit));
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(tops, _mm256_set1_epi8('0'))));
}

// digit_run_length_portable, 32 characters a step.
[[gnu::target("avx2")]] inline std::size_t digit_run_length_avx2(const char* chars,
                                                                 std::size_t size,
                                                                 unsigned bits_per_digit) {
  std::size_t index = 0;
  for (; size - index >= 32; index += 32) {
    if (const unsigned digits = digit_mask_avx2(chars + index, bits_per_digit);
        digits != 0xFFFFFFFFU) {
      return index + static_cast<unsigned>(std::countr_one(digits));
    }
  }
  return index + digit_run_length_portable(chars + index, size - index, bits_per_digit);
}

// The 32 bits of 32 characters '0' and '1', the first character's on top. Each lane's bytes are
// reversed, so that the mask's bit 15 is the first character's and bit 31 the seventeenth's; the
// mask's halves swapped put the first on top.
[[gnu::target("avx2")]] inline std::uint32_t join_thirty_two_avx2(__m256i binary) {
  const __m256i reversed = _mm256_shuffle_epi8(
      binary, _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                               11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
  // Each byte's low bit moved to its top bit, which the mask takes.
  const auto mask =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(reversed, 7)));
  return std::rotl(mask, 16);
}

// join_binary_words_portable, each block in two steps of 32.
[[gnu::target("avx2")]] inline std::size_t join_binary_words_avx2(const char* chars,
                                                                  std::size_t count,
                                                                  std::uint64_t* words) {
  const __m256i above_digit = _mm256_set1_epi8(static_cast<char>(0xFE));
  const __m256i zero = _mm256_set1_epi8('0');
  std::size_t joined = 0;
  for (; joined < count; ++joined) {
    const __m256i first = load_thirty_two(chars + 64 * joined);
    const __m256i second = load_thirty_two(chars + 64 * joined + 32);
    const __m256i digits =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(first, above_digit), zero),
                         _mm256_cmpeq_epi8(_mm256_and_si256(second, above_digit), zero));
    if (_mm256_movemask_epi8(digits) != -1) {
      break;
    }
    words[joined] =
        (std::uint64_t{join_thirty_two_avx2(first)} << 32U) | join_thirty_two_avx2(second);
  }
  return joined;
}

// The sixteen octal digits of the top 48 bits of `bits`, one in each 16-bit lane, the first in
// lane 0. Digit j's three bits start 3j bits from the top, in the byte pair from byte 3j / 8 of
// the bits in memory order (top byte first): each lane takes that pair, high byte first, shifts
// it up by 3j % 8 with a multiplication, and keeps its top three bits.
[[gnu::target("avx2")]] inline __m256i octal_sixteen_avx2(std::uint64_t bits) {
  const __m256i bytes = _mm256_set1_epi64x(static_cast<long long>(__builtin_bswap64(bits)));
  const __m256i pairs =
      _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(1, 0, 1, 0, 1, 0, 2, 1, 2, 1, 2, 1, 3, 2, 3, 2, 4,
                                                  3, 4, 3, 4, 3, 5, 4, 5, 4, 5, 4, 6, 5, 6, 5));
  const __m256i shifted = _mm256_mullo_epi16(
      pairs, _mm256_setr_epi16(1, 8, 64, 2, 16, 128, 4, 32, 1, 8, 64, 2, 16, 128, 4, 32));
  return _mm256_srli_epi16(shifted, 13);
}

// octal_sixty_four_portable, 32 digits in one register: the lanes of two sixteens packed to
// bytes, which packs each half of the register in turn, then put back in order.
[[gnu::target("avx2")]] inline void octal_sixty_four_avx2(char* out, std::uint64_t first,
                                                          std::uint64_t second,
                                                          std::uint64_t third) {
  const std::uint64_t sixteens[4] = {first, (first << 48U) | (second >> 16U),
                                     (second << 32U) | (third >> 32U), third << 16U};
  for (std::size_t half = 0; half < 2; ++half) {
    const __m256i packed = _mm256_packus_epi16(octal_sixteen_avx2(sixteens[2 * half]),
                                               octal_sixteen_avx2(sixteens[2 * half + 1]));
    const __m256i ordered = _mm256_permute4x64_epi64(packed, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * half),
                        _mm256_add_epi8(ordered, _mm256_set1_epi8('0')));
  }
}

// sixteen_value_sse2 of the sixteen characters at `chars` and of the sixteen after them, at once:
// each 128-bit lane of the register takes one group of sixteen through the same steps.
template <unsigned bits_per_digit>
[[gnu::target("avx2")]] std::array<std::int64_t, 2> sixteen_values_avx2(const char* chars) {
  const __m256i bytes = load_thirty_two(chars);
  const __m256i signs = _mm256_cmpgt_epi8(_mm256_setzero_si256(), bytes);
  const __m256i zero = _mm256_set1_epi16('0');
  const __m256i first = _mm256_sub_epi16(_mm256_unpacklo_epi8(bytes, signs), zero);
  const __m256i second = _mm256_sub_epi16(_mm256_unpackhi_epi8(bytes, signs), zero);
  const __m256i pair_factors = _mm256_set1_epi32((1 << 16) | (1 << bits_per_digit));
  const __m256i pairs = _mm256_packs_epi32(_mm256_madd_epi16(first, pair_factors),
                                           _mm256_madd_epi16(second, pair_factors));
  const __m256i quads =
      _mm256_madd_epi16(pairs, _mm256_set1_epi32((1 << 16) | (1 << (2 * bits_per_digit))));
  const __m256i eights =
      _mm256_add_epi32(_mm256_slli_epi32(quads, 4 * bits_per_digit), _mm256_srli_epi64(quads, 32));
  constexpr std::int64_t shift = std::int64_t{1} << (8 * bits_per_digit);
  return {std::int64_t{_mm256_extract_epi32(eights, 0)} * shift + _mm256_extract_epi32(eights, 2),
          std::int64_t{_mm256_extract_epi32(eights, 4)} * shift + _mm256_extract_epi32(eights, 6)};
}

// store_sixty_four_bits: the 64 bits of `bits` as 64 characters '0' and '1' at `out`, the top
// bit first, in two stores of 32. Each byte of the register takes the byte of `bits` that holds
// its bit (a broadcast and a shuffle), keeps that bit alone (a mask), and is '1' where it is set.
[[gnu::target("avx2")]] inline void store_sixty_four_bits_avx2(char* out, std::uint64_t bits) {
  const __m256i bytes = _mm256_set1_epi64x(static_cast<long long>(bits));
  const __m256i bit_of_each = _mm256_set1_epi64x(static_cast<long long>(0x0102040810204080U));
  const __m256i zero = _mm256_set1_epi8('0');
  // The first 32 characters are bytes 7 to 4 of `bits`, eight characters each; the last 32
  // bytes 3 to 0.
  const __m256i sources[2] = {_mm256_setr_epi8(7, 7, 7, 7, 7, 7, 7, 7, 6, 6, 6, 6, 6, 6, 6, 6, 5, 5,
                                               5, 5, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4),
                              _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1,
                                               1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0)};
  for (std::size_t half = 0; half < 2; ++half) {
    const __m256i spread = _mm256_and_si256(_mm256_shuffle_epi8(bytes, sources[half]), bit_of_each);
    // A set bit compares equal, all ones, and takes '0' to '1'.
    const __m256i characters = _mm256_sub_epi8(zero, _mm256_cmpeq_epi8(spread, bit_of_each));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * half), characters);
  }
}

// octal_to_binary_ssse3, 32 digits a step: the 96 characters of the first sixteen digits (A) and
// the next sixteen (B) in three registers, whose lanes take their bytes from A and A, A and B, B
// and B, at the places of octal_to_binary_ssse3's three steps in turn.
[[gnu::target("avx2")]] inline void octal_to_binary_avx2(const char* digits, std::size_t count,
                                                         char* out) {
  const __m256i places[3] = {
      _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8,
                       8, 9, 9, 9, 10, 10),
      _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15, 0, 0, 0, 1,
                       1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
      _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12,
                       13, 13, 13, 14, 14, 14, 15, 15, 15)};
  const __m256i bits[3] = {_mm256_setr_epi8(4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4,
                                            2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2),
                           _mm256_setr_epi8(1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1,
                                            4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4),
                           _mm256_setr_epi8(2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2,
                                            1, 4, 2, 1, 4, 2, 1, 4, 2, 1, 4, 2, 1)};
  const __m256i zero = _mm256_set1_epi8('0');
  std::size_t index = 0;
  for (; count - index >= 32; index += 32, out += 96) {
    const __m128i first = load_sixteen(digits + index);
    const __m128i second = load_sixteen(digits + index + 16);
    const __m256i sources[3] = {_mm256_broadcastsi128_si256(first),
                                _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1),
                                _mm256_broadcastsi128_si256(second)};
    for (std::size_t third = 0; third < 3; ++third) {
      const __m256i spread =
          _mm256_and_si256(_mm256_shuffle_epi8(sources[third], places[third]), bits[third]);
      // A set bit compares equal, all ones, and takes '0' to '1'.
      const __m256i characters = _mm256_sub_epi8(zero, _mm256_cmpeq_epi8(spread, bits[third]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * third), characters);
    }
  }
  octal_to_binary_ssse3(digits + index, count - index, out);
}
#endif

// digit_run_length_portable, 32 characters a step on a processor that can.
inline std::size_t digit_run_length(const char* chars, std::size_t size, unsigned bits_per_digit) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx2()) {
    return digit_run_length_avx2(chars, size, bits_per_digit);
  }
#endif
  return digit_run_length_portable(chars, size, bits_per_digit);
}

// join_binary_words_portable, 32 characters a step on a processor that can.
inline std::size_t join_binary_words(const char* chars, std::size_t count, std::uint64_t* words) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx2()) {
    return join_binary_words_avx2(chars, count, words);
  }
#endif
  return join_binary_words_portable(chars, count, words);
}

// octal_sixty_four_portable, 32 digits a step on a processor that can.
inline void octal_sixty_four(char* out, std::uint64_t first, std::uint64_t second,
                             std::uint64_t third) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx2()) {
    octal_sixty_four_avx2(out, first, second, third);
    return;
  }
#endif
  octal_sixty_four_portable(out, first, second, third);
}

// octal_to_binary_portable, sixteen or 32 digits a step on a processor that can.
inline void octal_to_binary(const char* digits, std::size_t count, char* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx2()) {
    octal_to_binary_avx2(digits, count, out);
    return;
  }
  if (has_ssse3()) {
    octal_to_binary_ssse3(digits, count, out);
    return;
  }
#endif
  octal_to_binary_portable(digits, count, out);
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
