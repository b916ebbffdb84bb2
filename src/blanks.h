// The blanks that separate entries, and the scan for the blank that ends a numeral: the read
// rule that every entry follows. The scan has a portable form, which every platform can take, an
// SSE2 form wherever the compiler targets it (every x86-64), and an AVX2 form on an x86-64
// processor that says it has it; all give the same answer on every input, which
// tests/digit_vectors_test.cpp checks against a plain loop.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "digit_vectors.h"
#include "digit_words.h"

namespace binoct {

// The blanks that separate entries: space, tab, line feed, vertical tab, form feed, carriage
// return.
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

#if defined(__SSE2__)
// A bit for each of the sixteen characters at `chars` that is a blank, the first in bit 0.
inline unsigned blank_mask_sse2(const char* chars) {
  const __m128i sixteen = load_sixteen(chars);
  const __m128i space = _mm_cmpeq_epi8(sixteen, _mm_set1_epi8(' '));
  // Tab to return, 9 to 13, are the bytes that 0x77 more (wrapping) takes to -128..-124.
  const __m128i moved = _mm_add_epi8(sixteen, _mm_set1_epi8(0x77));
  const __m128i control = _mm_cmplt_epi8(moved, _mm_set1_epi8(-123));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, control)));
}

// True when one of the 64 characters at `chars` is a byte at or below ' ', as every blank is: the
// smallest of each place's four bytes is then at most ' '. One test for 64 characters that are
// all far from blanks, as digits are.
inline bool may_hold_blank_sse2(const char* chars) {
  const __m128i smallest =
      _mm_min_epu8(_mm_min_epu8(load_sixteen(chars), load_sixteen(chars + 16)),
                   _mm_min_epu8(load_sixteen(chars + 32), load_sixteen(chars + 48)));
  const __m128i at_most_space =
      _mm_cmpeq_epi8(_mm_min_epu8(smallest, _mm_set1_epi8(' ')), smallest);
  return _mm_movemask_epi8(at_most_space) != 0;
}

// 64 characters a step, looked at sixteen at a time only where one of them may be a blank.
inline std::size_t blank_free_length_sse2(const char* chars, std::size_t size) {
  std::size_t index = 0;
  for (; size - index >= 64; index += 64) {
    if (may_hold_blank_sse2(chars + index)) {
      for (std::size_t sixteen = index; sixteen < index + 64; sixteen += 16) {
        if (const unsigned blanks = blank_mask_sse2(chars + sixteen); blanks != 0) {
          return sixteen + static_cast<unsigned>(std::countr_zero(blanks));
        }
      }
    }
  }
  for (; size - index >= 16; index += 16) {
    if (const unsigned blanks = blank_mask_sse2(chars + index); blanks != 0) {
      return index + static_cast<unsigned>(std::countr_zero(blanks));
    }
  }
  return index + blank_free_length_portable(chars + index, size - index);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// A bit for each of the 32 characters at `chars` that is a blank, the first in bit 0, as
// blank_mask_sse2 finds them.
[[gnu::target("avx2")]] inline unsigned blank_mask_avx2(const char* chars) {
  const __m256i thirty_two = load_thirty_two(chars);
  const __m256i space = _mm256_cmpeq_epi8(thirty_two, _mm256_set1_epi8(' '));
  const __m256i moved = _mm256_add_epi8(thirty_two, _mm256_set1_epi8(0x77));
  const __m256i control = _mm256_cmpgt_epi8(_mm256_set1_epi8(-123), moved);
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(space, control)));
}

// blank_free_length_sse2 with 64 characters in two registers, looked at 32 at a time only where
// one of them may be a blank.
[[gnu::target("avx2")]] inline std::size_t blank_free_length_avx2(const char* chars,
                                                                  std::size_t size) {
  std::size_t index = 0;
  for (; size - index >= 64; index += 64) {
    const __m256i smallest =
        _mm256_min_epu8(load_thirty_two(chars + index), load_thirty_two(chars + index + 32));
    const __m256i at_most_space =
        _mm256_cmpeq_epi8(_mm256_min_epu8(smallest, _mm256_set1_epi8(' ')), smallest);
    if (_mm256_movemask_epi8(at_most_space) != 0) {
      for (std::size_t half = index; half < index + 64; half += 32) {
        if (const unsigned blanks = blank_mask_avx2(chars + half); blanks != 0) {
          return half + static_cast<unsigned>(std::countr_zero(blanks));
        }
      }
    }
  }
  return index + blank_free_length_sse2(chars + index, size - index);
}
#endif

// How many characters at the start of [chars, chars + size) are not blanks: 64 characters a step
// where the machine can.
inline std::size_t blank_free_length(const char* chars, std::size_t size) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx2()) {
    return blank_free_length_avx2(chars, size);
  }
#endif
#if defined(__SSE2__)
  return blank_free_length_sse2(chars, size);
#else
  return blank_free_length_portable(chars, size);
#endif
}

}  // namespace binoct
