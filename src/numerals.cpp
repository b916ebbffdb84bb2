#include "numerals.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "digit_vectors.h"

namespace binoct {
namespace {

using Word = std::uint64_t;

constexpr unsigned word_bits = 64;
// The first chunk holds 2^15 words (256 KiB), every later one 2^18 (2 MiB). A word's place is its
// index as if the first chunk were as large as the others: the place's top bits are its chunk,
// its low bits its offset there.
constexpr std::uint64_t first_chunk_words = std::uint64_t{1} << 15;
constexpr unsigned chunk_shift = 18;
constexpr std::uint64_t chunk_words = std::uint64_t{1} << chunk_shift;
constexpr std::uint64_t place_skew = chunk_words - first_chunk_words;
constexpr int carry_bias = 176;  // a block's carry lies in -176..79, so carry + 176 fits a byte

constexpr std::uint64_t place_of(std::uint64_t index) {
  return index < first_chunk_words ? index : index + place_skew;
}

std::size_t chunk_of(std::uint64_t index) {
  return static_cast<std::size_t>(place_of(index) >> chunk_shift);
}

std::size_t offset_of(std::uint64_t index) {
  return static_cast<std::size_t>(place_of(index) & (chunk_words - 1));
}

// The index of the first word of `chunk`.
std::uint64_t chunk_start(std::size_t chunk) {
  return chunk == 0 ? 0 : (std::uint64_t{chunk} << chunk_shift) - place_skew;
}

std::size_t chunk_size(std::size_t chunk) {
  return static_cast<std::size_t>(chunk == 0 ? first_chunk_words : chunk_words);
}

// Words in the largest numeral: one for the sign and carry, one for each block of 64 of its
// 2^31 - 1 characters; and the chunks they take, the size of every table.
constexpr std::uint64_t most_words =
    1 + ((std::uint64_t{1} << 31U) - 1 + word_bits - 1) / word_bits;
constexpr std::size_t most_chunks =
    static_cast<std::size_t>(place_of(most_words - 1) >> chunk_shift) + 1;

// Makes room in `chunks` for `chunk`, the chunks before it that are not there yet left empty.
template <typename T>
void add_chunks_up_to(Chunks<T>& chunks, std::size_t chunk) {
  if (chunks.table == nullptr) {
    chunks.table = allocate_array<T*>(most_chunks);
  }
  for (; chunks.count <= chunk; ++chunks.count) {
    chunks.table[chunks.count] = nullptr;
  }
}

Word& word_at(PackedBits& bits, std::uint64_t index) {
  return bits.chunks.table[chunk_of(index)][offset_of(index)];
}

Word word_at(const PackedBits& bits, std::uint64_t index) {
  return index < bits.word_count ? bits.chunks.table[chunk_of(index)][offset_of(index)] : 0;
}

// The words past the last that `bits` holds without another chunk, one chunk allocated when
// there are none: where they begin and how many.
std::span<Word> free_words(PackedBits& bits) {
  const std::size_t chunk = chunk_of(bits.word_count);
  if (chunk == bits.chunks.count) {
    add_chunks_up_to(bits.chunks, chunk);
    bits.chunks.table[chunk] = static_cast<Word*>(allocate(chunk_size(chunk) * sizeof(Word)));
  }
  const std::size_t offset = offset_of(bits.word_count);
  return {bits.chunks.table[chunk] + offset, chunk_size(chunk) - offset};
}

void push_word(PackedBits& bits, Word word) {
  free_words(bits)[0] = word;
  ++bits.word_count;
}

// The 64 bits from bit `position` on; bits past the last word are zeros.
Word bits_at(const PackedBits& bits, std::uint64_t position) {
  const std::uint64_t index = position / word_bits;
  const auto skip = static_cast<unsigned>(position % word_bits);
  const Word high = word_at(bits, index) << skip;
  return skip == 0 ? high : high | (word_at(bits, index + 1) >> (word_bits - skip));
}

bool has_carries(const DigitText& text, std::size_t chunk) {
  return chunk < text.carries.count && text.carries.table[chunk] != nullptr;
}

std::int64_t carry_at(const DigitText& text, std::uint64_t index) {
  const std::size_t chunk = chunk_of(index);
  if (!has_carries(text, chunk)) {
    return 0;
  }
  return text.carries.table[chunk][offset_of(index)] - carry_bias;
}

void set_carry(DigitText& text, std::uint64_t index, std::int64_t carry) {
  const std::size_t chunk = chunk_of(index);
  add_chunks_up_to(text.carries, chunk);
  std::uint8_t*& bytes = text.carries.table[chunk];
  if (bytes == nullptr) {
    bytes = static_cast<std::uint8_t*>(allocate(chunk_size(chunk)));
    std::memset(bytes, carry_bias, chunk_size(chunk));
  }
  bytes[offset_of(index)] = static_cast<std::uint8_t>(carry + carry_bias);
}

// Stores the block being filled as the next word: its low `block_length` bits, from the top bit
// down, and what its value carries above them beside it. The value lies within 176 * 2^length of
// zero, so the carry, value / 2^length rounded down, lies in -176..79.
void store_block(DigitText& text) {
  const unsigned length = text.block_length;
  std::int64_t carry = text.block_high;
  Word digits = text.block_low;
  if (length < word_bits) {
    // The carry's low 64 bits are those of (high, low) shifted down by the length.
    carry = static_cast<std::int64_t>((static_cast<Word>(text.block_high) << (word_bits - length)) |
                                      (text.block_low >> length));
    digits = text.block_low << (word_bits - length);
  }
  push_word(text.words, digits);
  if (carry != 0) {
    set_carry(text, text.words.word_count - 1, carry);
  }
  text.block_low = 0;
  text.block_high = 0;
  text.block_length = 0;
}

// Takes `width` (1 to 16, and no more than the block has room for) more places into the block,
// worth `value` in them: the value of `width` characters as a numeral of their own, or what a
// group of sixteen that straddles two blocks leaves to its first `width` places (its value
// divided by 2^(16 - width), rounded down) or to its last (the remainder). Either keeps every
// block's carry in -176..79. The block's value becomes value * 2^width plus theirs, held exactly
// as high * 2^64 + low. For example the block "1" (low 1, high 0) and the
// character 'z' (value 74): 1 * 2 + 74 = 76, low 76, high 0; the block's 63 characters more
// then shift the 76 up, and the bits that pass the top of low go into high. Guarded by
// ConversionTable's CharactersNotValidated rows and
// RandomNumerals.AnyCharactersAndCountsMatchDefinition.
void shift_into_block(DigitText& text, unsigned width, std::int64_t value) {
  const Word low = text.block_low;
  // low >> (64 - width), in two shifts that each stay below 64 whatever the width.
  const Word passing_the_top = (low >> 1U) >> (word_bits - 1 - width);
  text.block_high =
      text.block_high * (std::int64_t{1} << width) + static_cast<std::int64_t>(passing_the_top);
  // The 128-bit sum, with no branch on the signs: a negative value is -1 in its high word.
  const Word shifted = low << width;
  const Word sum = shifted + static_cast<Word>(value);
  text.block_high += (sum < shifted ? 1 : 0) - (value < 0 ? 1 : 0);
  text.block_low = sum;
  text.block_length += width;
  if (text.block_length == word_bits) {
    store_block(text);
  }
}

// Takes the words just joined past the last one (`joined`, each the bits of 64 characters that
// are all digits 0 and 1) into the text. Where no block is being filled they are its next words;
// otherwise each one's top 64 - length bits complete the block, and the rest begin the next, so
// the words move down by the block's length in place. With the block "1" (low 1, high 0, length
// 1), the first word's first 63 bits go below the 1, and its last bit begins the next block. Only
// the first completed block can carry: the blocks after it are all 0 and 1. Guarded by
// Conversions.PiecesAndSinkSizesDoNotMatter, whose pieces start blocks at every length.
void take_joined(DigitText& text, std::span<Word> joined) {
  const unsigned length = text.block_length;
  if (length > 0) {
    const unsigned room = word_bits - length;
    // The block's value times 2^room: the bits of low that pass its top, and high, are the
    // completed block's carry.
    const auto block_carry = static_cast<std::int64_t>(
        (static_cast<Word>(text.block_high) << room) | (text.block_low >> length));
    Word low = text.block_low;
    for (Word& word : joined) {
      const Word bits = word;
      word = (low << room) | (bits >> length);
      low = bits;
    }
    if (block_carry != 0) {
      set_carry(text, text.words.word_count, block_carry);
    }
    text.block_high = 0;
    text.block_low = low & ((Word{1} << length) - 1);
  }
  text.words.word_count += joined.size();
}

// Adds `carry` to `word`, the 64 bits of a block, and returns what passes above them: -1, 0 or 1.
std::int64_t add_to_word(Word& word, std::int64_t carry) {
  const Word sum = word + static_cast<Word>(carry);
  const std::int64_t out = carry > 0 && sum < word ? 1 : carry < 0 && sum > word ? -1 : 0;
  word = sum;
  return out;
}

// Adds every block's carry to the block above it, from the last block up, in one pass that
// skips the chunks where nothing carries; returns what passes above the first block. Nothing
// carries into the last block, so every block that takes a carry is a whole one, of 64 bits. For
// example the 128 characters of 63 zeros and a 1, then 63 ones and a 'z' (74): the second block's
// exact value is 2^64 - 2 + 74 = 2^64 + 72, kept as the word 72 and the carry 1; the carry goes
// into the first block's word, 1 + 1 = 2, which passes nothing above it: the value is
// 2 * 2^64 + 72. Guarded by Conversions.NonDigitAtEitherEndOfLongNumerals and the chunk tests of
// tests/transcript_test.py (LongNumeralsOfAnyBytes), which carry across chunks.
std::int64_t add_carries(DigitText& text) {
  std::int64_t carry = 0;
  const std::uint64_t last = text.words.word_count - 1;
  for (std::uint64_t index = last; index >= 1; --index) {
    if (carry == 0 && !has_carries(text, chunk_of(index))) {
      // Nothing to add in this chunk: go on at the last word of the chunk before it.
      index = chunk_start(chunk_of(index));
      if (index == 0) {
        break;
      }
      continue;
    }
    if (carry != 0) {
      carry = add_to_word(word_at(text.words, index), carry);
    }
    carry += carry_at(text, index);
  }
  return carry;
}

// Two's complement negation in place of the number whose bits are those of words 0 to the last,
// of which the last has `last_length` bits at its top. For example "/1" in base 2, -2 + 1: its
// block holds the bits 11 and the carry -1 (-4 + 3 = -1); the carry makes the result negative,
// and 11 negated in two bits is 01, so the result is -1. Guarded by the table's row
// negative_then_cancelled and Conversions.ZeroIsTheOneDigitZeroNeverNegative.
void negate(PackedBits& bits, unsigned last_length) {
  const std::uint64_t last = bits.word_count - 1;
  Word carry = Word{1} << (word_bits - last_length);
  for (std::uint64_t index = last + 1; index-- > 0;) {
    Word& word = word_at(bits, index);
    const Word negated = ~word + carry;
    carry = carry != 0 && word == 0 ? 1 : 0;
    word = index == last ? negated & ~((Word{1} << (word_bits - last_length)) - 1) : negated;
  }
}

}  // namespace

DigitText digit_text(std::int32_t count) {
  DigitText text;
  text.count_left = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  push_word(text.words, 0);  // the word kept for the sign and the carry of the whole
  return text;
}

void digit_text_append(DigitText& text, std::string_view chars) {
  const auto most =
      static_cast<std::size_t>(std::min<std::uint64_t>(chars.size(), text.count_left));
  const char* const start = chars.data();
  std::size_t index = 0;
  while (index < most) {
    // Blocks of 64 that are all 0 and 1, joined straight into the chunk; looked for only where
    // the first eight characters are digits 0 and 1, so that other bytes pay little for it.
    if (most - index >= word_bits && all_digits(load_eight(start + index), 1)) {
      const std::span<Word> room = free_words(text.words);
      const std::size_t joined = join_binary_words(
          start + index, std::min<std::size_t>((most - index) / word_bits, room.size()),
          room.data());
      if (joined > 0) {
        take_joined(text, room.first(joined));
        index += joined * word_bits;
        continue;
      }
    }
    // Sixteen characters of any bytes a step; a step may straddle two blocks.
    const unsigned room = word_bits - text.block_length;
    if (most - index >= 16) {
      const std::int64_t value = sixteen_value<1>(start + index);
      if (room >= 16) {
        shift_into_block(text, 16, value);
      } else {
        // The value's bits above the last 16 - room places, rounded down, then the rest.
        const unsigned rest = 16 - room;
        shift_into_block(text, room, value >> rest);
        shift_into_block(text, rest, value & ((std::int64_t{1} << rest) - 1));
      }
      index += 16;
      continue;
    }
    const auto width =
        static_cast<unsigned>(std::min<std::size_t>({16, most - index, std::size_t{room}}));
    shift_into_block(text, width, group_value(start + index, width, 1));
    index += width;
  }
  text.length += most;
  text.count_left -= most;
}

Value numeral_value(DigitText&& text) {
  const unsigned last_length = text.block_length > 0 ? text.block_length : word_bits;
  if (text.block_length > 0) {
    store_block(text);
  }
  Value value;
  value.bit_count = word_bits + text.length;
  if (text.carries.count > 0) {
    const std::int64_t carry = add_carries(text);
    word_at(text.words, 0) = static_cast<Word>(carry);
    value.negative = carry < 0;
    if (value.negative) {
      negate(text.words, last_length);
    }
  }
  value.bits = std::move(text.words);
  return value;
}

void numeral_digits(const Value& value, DigitSink& sink) {
  std::uint64_t first_word = 0;
  while (first_word < value.bits.word_count && word_at(value.bits, first_word) == 0) {
    ++first_word;
  }
  if (first_word == value.bits.word_count) {
    sink_put(sink, '0');
    return;
  }
  if (value.negative) {
    sink_put(sink, '-');
  }
  const std::uint64_t leading_zeros =
      first_word * word_bits +
      static_cast<unsigned>(std::countl_zero(word_at(value.bits, first_word)));
  const std::uint64_t digit_count = (value.bit_count - leading_zeros + 2) / 3;
  // The first digit starts this many bits in; the word kept for the carry leaves room above it.
  std::uint64_t position = value.bit_count - 3 * digit_count;
  std::uint64_t left = digit_count;
  // 64 digits a step: 192 bits, three words at the same offset in every step, so each word is
  // looked up once; `next` is the word after the last one taken.
  std::uint64_t index = position / word_bits;
  const auto skip = static_cast<unsigned>(position % word_bits);
  Word next = word_at(value.bits, index);
  // The 64 bits from the next word's place on: its bits after `skip`, then the word after it's.
  // Two shifts, that stay below 64 whatever the skip.
  const auto take = [&]() {
    const Word high = next << skip;
    next = word_at(value.bits, ++index);
    return high | ((next >> 1U) >> (word_bits - 1 - skip));
  };
  for (; left >= 64; left -= 64, position += 192) {
    const Word first = take();
    const Word second = take();
    const Word third = take();
    octal_sixty_four(sink_room(sink, 64), first, second, third);
    sink.filled += 64;
  }
  for (; left >= 16; left -= 16, position += 48) {
    const Word sixteen = bits_at(value.bits, position) >> 16U;
    char* out = sink_room(sink, 16);
    store_octal_four(out, sixteen >> 36U);
    store_octal_four(out + 4, sixteen >> 24U);
    store_octal_four(out + 8, sixteen >> 12U);
    store_octal_four(out + 12, sixteen);
    sink.filled += 16;
  }
  for (; left > 0; --left, position += 3) {
    sink_put(sink, static_cast<char>('0' + (bits_at(value.bits, position) >> 61U)));
  }
}

}  // namespace binoct
