// Base-2 numerals and their base-8 digits: the exact value of a typed base-2 digit string, kept
// at one bit a character while it is read, and the octal digits of that value. Pure arithmetic:
// nothing here reads or writes a stream. (Base 8 to base 2 needs no stored numeral at all: see
// octal_stream.h.)
//
// A character's digit value is its byte taken as a signed value (-128 to 127) minus 48, the code
// of '0'. Characters are never checked against the base: the character '2' adds twice its place
// value, and a character below '0', such as '/', subtracts. All arithmetic is exact, whatever the
// length of the numeral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "allocation.h"
#include "digit_sink.h"

namespace binoct {

// The two bases of the dialogue. Both are powers of two, so each digit is a fixed number of bits.
enum class Base : unsigned { binary = 2, octal = 8 };

// The chunks of a numeral's words, or of their carries, owned together. The table is allocated
// with the first chunk, with room for all that a numeral of 2^31 - 1 characters needs; entries
// from `count` on are not there, and an entry before it may be empty (a chunk of carries that no
// block needed). Sizes and places are numerals.cpp's.
template <typename T>
struct Chunks {
  Owned<T*> table;
  std::size_t count = 0;

  Chunks() = default;
  Chunks(const Chunks&) = delete;
  Chunks& operator=(const Chunks&) = delete;
  Chunks(Chunks&& other) noexcept
      : table(std::move(other.table)), count(std::exchange(other.count, 0)) {}
  Chunks& operator=(Chunks&& other) noexcept {
    std::swap(table, other.table);
    std::swap(count, other.count);
    return *this;
  }
  ~Chunks() {
    for (std::size_t chunk = 0; chunk < count; ++chunk) {
      release(table[chunk]);
    }
  }
};

// Bits kept in chunks, so that they grow a chunk at a time and are never copied: a long numeral
// never needs room for two copies of itself. The first chunk is 256 KiB, so that a short numeral
// costs little; every later one is 2 MiB, so that a long one costs few allocations and faults.
// Bit 0, the first, is the top bit of word 0; words past `word_count` are not there to be read.
struct PackedBits {
  Chunks<std::uint64_t> chunks;
  std::uint64_t word_count = 0;
};

// The typed text of one base-2 numeral, kept packed rather than as characters: its counted
// characters are taken piece by piece as they are read, and each block of 64 of them is kept as
// one word, the low bit of each character's digit value, and, for a block that holds characters
// other than 0 and 1, one byte more: what the block's exact value carries above its 64 bits, which
// lies in -176..79. So a numeral of n characters costs n / 8 bytes, and at most n / 64 more,
// whatever its bytes. Fill it with digit_text_append; read its value with numeral_value.
struct DigitText {
  std::uint64_t count_left = 0;  // characters that the count still admits
  std::uint64_t length = 0;      // characters taken so far
  // Word 0 is kept for the value's sign and carry (numeral_value); word 1 holds the first block.
  PackedBits words;
  // A byte a word, parallel to `words` in chunks of its sizes, the carry plus 176; chunks stay
  // empty while none of their blocks carries anything.
  Chunks<std::uint8_t> carries;
  // The block being filled: its exact value so far, high * 2^64 + low, and its characters.
  std::uint64_t block_low = 0;
  std::int64_t block_high = 0;
  unsigned block_length = 0;
};

// An exact integer as sign and magnitude. The magnitude's bits are the `bit_count` bits of
// `bits`, most significant first; they may begin with zeros.
struct Value {
  bool negative = false;
  PackedBits bits;
  std::uint64_t bit_count = 0;
};

// An empty numeral that will take the first `count` characters appended to it; a count at or
// below 0 takes none. It allocates the first chunk of words (256 KiB, whose pages the system
// provides only as bits are written), whatever the count: memory follows the characters that
// arrive. Its memory comes from allocate() (allocation.h), as all of this file's does.
[[nodiscard]] DigitText digit_text(std::int32_t count);

// Appends `chars` to `text`, as far as the count admits; characters past it are ignored. Digits
// 0 and 1 go in 64 at a time, other characters sixteen at a time. Time is linear in the
// characters taken, and constant for those past the count; memory grows a chunk at a time: 2 MiB
// of words, or 256 KiB of carries (32 KiB in the first chunk).
void digit_text_append(DigitText& text, std::string_view chars);

// The value of the characters that `text` took: with n of them, the leftmost weighs 2^(n - 1) and
// the rightmost 1. No characters give 0. It takes over the text's storage: the carries are added
// in place, from the last block up, and a negative value is negated in place. Storing the last,
// partly filled block may need one chunk more.
[[nodiscard]] Value numeral_value(DigitText&& text);

// Writes the value's octal digits as the characters '0' to '7', most significant first and with
// no leading zeros, after a '-' for a negative value; zero is the single digit 0. It writes into
// `sink` and allocates nothing. Time is linear in the value's bits, sixteen digits a step.
void numeral_digits(const Value& value, DigitSink& sink);

}  // namespace binoct
