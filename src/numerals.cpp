#include "numerals.h"

#include <algorithm>
#include <bit>

#include "digit_words.h"

namespace binoct {
namespace {

using Word = std::uint64_t;

constexpr unsigned word_bits = 64;

// Every place value is a shift by this many bits a digit.
unsigned bits_per_digit(Base base) {
  return base == Base::octal ? 3 : 1;
}

int radix(Base base) {
  return 1 << bits_per_digit(base);
}

Word low_mask(unsigned width) {
  return width >= word_bits ? ~Word{0} : (Word{1} << width) - 1U;
}

int digit_value(char character) {
  const int byte = static_cast<unsigned char>(character);
  const int signed_byte = byte < 128 ? byte : byte - 256;
  return signed_byte - '0';
}

// Appends the `width` (1 to 24) low bits of `bits` to a stream of `bit_count` bits that fills
// each word from its top bit down.
void put_top_down(std::vector<Word>& words, std::uint64_t bit_count, Word bits, unsigned width) {
  const auto used = static_cast<unsigned>(bit_count % word_bits);
  if (used == 0) {
    words.push_back(bits << (word_bits - width));
    return;
  }
  const unsigned room = word_bits - used;
  if (width <= room) {
    words.back() |= bits << (room - width);
    return;
  }
  const unsigned spill = width - room;
  words.back() |= bits >> spill;
  words.push_back(bits << (word_bits - spill));
}

// The `width` (1 to 57) bits that start at bit `position` of a stream filled by put_top_down.
Word get_top_down(const std::vector<Word>& words, std::uint64_t position, unsigned width) {
  const auto index = static_cast<std::size_t>(position / word_bits);
  const auto skip = static_cast<unsigned>(position % word_bits);
  Word top = words[index] << skip;
  if (skip + width > word_bits) {
    top |= words[index + 1] >> (word_bits - skip);
  }
  return top >> (word_bits - width);
}

// The `width` (1 to 57) bits of a little-endian number of limbs from bit `position` up; bits past
// the top limb are zero.
Word get_bottom_up(const std::vector<Word>& limbs, std::uint64_t position, unsigned width) {
  const auto index = static_cast<std::size_t>(position / word_bits);
  const auto skip = static_cast<unsigned>(position % word_bits);
  if (index >= limbs.size()) {
    return 0;
  }
  Word bits = limbs[index] >> skip;
  if (skip + width > word_bits && index + 1 < limbs.size()) {
    bits |= limbs[index + 1] << (word_bits - skip);
  }
  return bits & low_mask(width);
}

// Collects bits from the least significant up into little-endian limbs.
struct LimbWriter {
  std::vector<Word> limbs;
  Word partial = 0;
  unsigned filled = 0;
};

// Appends the `width` (1 to 64) low bits of `bits`, which has no bits above them.
void put_bottom_up(LimbWriter& writer, Word bits, unsigned width) {
  writer.partial |= bits << writer.filled;
  if (writer.filled + width < word_bits) {
    writer.filled += width;
    return;
  }
  writer.limbs.push_back(writer.partial);
  const unsigned spill = writer.filled + width - word_bits;
  writer.partial = spill == 0 ? 0 : bits >> (width - spill);
  writer.filled = spill;
}

void append_character(DigitText& text, unsigned bits, char character) {
  const int digit = digit_value(character);
  const int high = digit >> bits;  // arithmetic shift: rounds down for negative digit values too
  const int low = digit - high * radix(text.base);
  put_top_down(text.low_digits, text.length * bits, static_cast<Word>(low), bits);
  if (high != 0) {
    text.high_digits.resize(text.length, 0);
    text.high_digits.push_back(static_cast<std::int8_t>(high));
  }
  ++text.length;
}

// The high digits of characters [start, end) as one number in the base, the first most
// significant.
std::int64_t high_digits_value(const DigitText& text, std::uint64_t start, std::uint64_t end) {
  std::int64_t value = 0;
  for (std::uint64_t index = start; index < end; ++index) {
    const int high = index < text.high_digits.size() ? text.high_digits[index] : 0;
    value = value * radix(text.base) + high;
  }
  return value;
}

// Two's complement negation in place.
void negate(std::vector<Word>& limbs) {
  Word carry = 1;
  for (Word& limb : limbs) {
    limb = ~limb + carry;
    carry = (carry != 0 && limb == 0) ? 1 : 0;
  }
}

}  // namespace

DigitText digit_text(std::int32_t count, Base base) {
  DigitText text;
  text.base = base;
  text.uncounted = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  return text;
}

void digit_text_append(DigitText& text, std::string_view chars) {
  const auto taken =
      static_cast<std::size_t>(std::min<std::uint64_t>(chars.size(), text.uncounted));
  const unsigned bits = bits_per_digit(text.base);
  std::size_t index = 0;
  while (index < taken) {
    if (taken - index >= 8) {
      const Word eight = load_eight(chars.data() + index);
      if (all_digits(eight, bits)) {
        const Word digits =
            join_eight(eight & every_byte(static_cast<std::uint8_t>(radix(text.base) - 1)), bits);
        put_top_down(text.low_digits, text.length * bits, digits, 8 * bits);
        text.length += 8;
        index += 8;
        continue;
      }
    }
    append_character(text, bits, chars[index]);
    ++index;
  }
  text.uncounted -= taken;
}

Value numeral_value(const DigitText& text) {
  const unsigned bits = bits_per_digit(text.base);
  // Blocks of at most 48 bits keep block, high digits and carry well inside 64 signed bits: a
  // digit value lies in -176..79, so a block's sum stays below 2^57 in magnitude.
  const std::uint64_t block_digits = 48 / bits;
  LimbWriter writer;
  writer.limbs.reserve(static_cast<std::size_t>(text.length * bits / word_bits + 2));
  std::int64_t carry = 0;
  for (std::uint64_t end = text.length; end > 0;) {
    const std::uint64_t start = end > block_digits ? end - block_digits : 0;
    const auto width = static_cast<unsigned>((end - start) * bits);
    auto sum = static_cast<std::int64_t>(get_top_down(text.low_digits, start * bits, width));
    if (start < text.high_digits.size()) {
      sum += high_digits_value(text, start, end) * radix(text.base);
    }
    sum += carry;
    put_bottom_up(writer, static_cast<Word>(sum) & low_mask(width), width);
    carry = sum >> width;  // arithmetic shift: a negative sum borrows from the digits above
    end = start;
  }
  // What is left over sits above every digit; a negative rest makes the whole value negative.
  put_bottom_up(writer, static_cast<Word>(carry), word_bits);
  if (writer.filled > 0) {
    if (carry < 0) {
      writer.partial |= ~Word{0} << writer.filled;
    }
    writer.limbs.push_back(writer.partial);
  }

  Value value;
  value.magnitude = std::move(writer.limbs);
  value.negative = carry < 0;
  if (value.negative) {
    negate(value.magnitude);
  }
  while (!value.magnitude.empty() && value.magnitude.back() == 0) {
    value.magnitude.pop_back();
  }
  return value;
}

Value numeral_value(std::string_view text, std::int32_t count, Base base) {
  DigitText digits = digit_text(count, base);
  digit_text_append(digits, text);
  return numeral_value(digits);
}

std::size_t numeral_digit_count(const Value& value, Base base) {
  if (value.magnitude.empty()) {
    return 1;
  }
  const unsigned bits = bits_per_digit(base);
  const std::uint64_t bit_length =
      word_bits * (value.magnitude.size() - 1) + std::bit_width(value.magnitude.back());
  return static_cast<std::size_t>((bit_length + bits - 1) / bits);
}

std::size_t numeral_digits(const Value& value, Base base, std::size_t first, std::span<char> out) {
  const std::size_t total = numeral_digit_count(value, base);
  if (first >= total) {
    return 0;
  }
  const std::size_t written = std::min(out.size(), total - first);
  const unsigned bits = bits_per_digit(base);
  // Digit d, counted from the most significant, holds bits [(total-1-d)*bits, (total-d)*bits).
  std::size_t index = 0;
  for (; written - index >= 8; index += 8) {
    const std::uint64_t below = total - (first + index) - 8;
    const Word digits = split_eight(get_bottom_up(value.magnitude, below * bits, 8 * bits), bits);
    store_eight(out.data() + index, digits | every_byte('0'));
  }
  for (; index < written; ++index) {
    const std::uint64_t below = total - (first + index) - 1;
    const Word digit = get_bottom_up(value.magnitude, below * bits, bits);
    out[index] = static_cast<char>('0' + digit);
  }
  return written;
}

}  // namespace binoct
