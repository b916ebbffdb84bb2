#include "numerals.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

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

// Appends bits to a stream that fills each word from its top bit down, as DigitText keeps its
// digits, into words made ready beforehand. The word being filled is held here, so that
// appending costs no memory access until a word is full.
struct TopDownWriter {
  Word* next;  // where the word being filled goes
  Word partial = 0;
  unsigned filled = 0;
};

// Makes room in `words`, which hold a stream of `bit_count` bits, for `more_bits` more, and
// returns a writer that goes on where the stream ends.
TopDownWriter extend_top_down(std::vector<Word>& words, std::uint64_t bit_count,
                              std::uint64_t more_bits) {
  const auto full_words = static_cast<std::size_t>(bit_count / word_bits);
  const Word partial = full_words < words.size() ? words[full_words] : 0;
  words.resize(static_cast<std::size_t>((bit_count + more_bits + word_bits - 1) / word_bits));
  return {words.data() + full_words, partial, static_cast<unsigned>(bit_count % word_bits)};
}

// Appends the `width` (1 to 64) low bits of `bits`, which has no bits above them.
inline void put_top_down(TopDownWriter& writer, Word bits, unsigned width) {
  const unsigned room = word_bits - writer.filled;
  if (width < room) {
    writer.partial |= bits << (room - width);
    writer.filled += width;
    return;
  }
  const unsigned spill = width - room;
  *writer.next++ = writer.partial | (bits >> spill);
  writer.partial = spill == 0 ? 0 : bits << (word_bits - spill);
  writer.filled = spill;
}

// Stores the word being filled, if any.
void finish_top_down(const TopDownWriter& writer) {
  if (writer.filled > 0) {
    *writer.next = writer.partial;
  }
}

// The `width` (1 to 64) bits of a little-endian number of limbs from bit `position` up; bits past
// the top limb are zero.
inline Word get_bottom_up(const std::vector<Word>& limbs, std::uint64_t position, unsigned width) {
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

// Sets the `width` (1 to 57) bits of a little-endian number of limbs from bit `position` up to
// the low bits of `bits`, which has no bits above them; the bits must lie inside the limbs.
void set_bottom_up(std::vector<Word>& limbs, std::uint64_t position, unsigned width, Word bits) {
  const auto index = static_cast<std::size_t>(position / word_bits);
  const auto skip = static_cast<unsigned>(position % word_bits);
  const Word mask = low_mask(width);
  limbs[index] = (limbs[index] & ~(mask << skip)) | (bits << skip);
  if (skip + width > word_bits) {
    const unsigned shift = word_bits - skip;
    limbs[index + 1] = (limbs[index + 1] & ~(mask >> shift)) | (bits >> shift);
  }
}

// Turns digits packed from the top of word 0 down, `bit_length` bits in all, into the limbs of
// the number they spell, in place: the last digit is the least significant.
void turn_into_limbs(std::vector<Word>& words, std::uint64_t bit_length) {
  std::reverse(words.begin(), words.end());
  const auto unused = static_cast<unsigned>((word_bits - bit_length % word_bits) % word_bits);
  if (unused == 0) {
    return;
  }
  for (std::size_t index = 0; index < words.size(); ++index) {
    const Word above = index + 1 < words.size() ? words[index + 1] << (word_bits - unused) : 0;
    words[index] = (words[index] >> unused) | above;
  }
}

// Places `carry` at bit `position` and above, sign-extended to the top limb; the limbs hold zeros
// from `position` up, and at least one limb lies wholly above the carry's bits.
void place_carry(std::vector<Word>& limbs, std::uint64_t position, std::int64_t carry) {
  const auto index = static_cast<std::size_t>(position / word_bits);
  const auto skip = static_cast<unsigned>(position % word_bits);
  const Word sign_fill = carry < 0 ? ~Word{0} : 0;
  limbs[index] |= static_cast<Word>(carry) << skip;
  for (std::size_t above = index + 1; above < limbs.size(); ++above) {
    const bool straddles = above == index + 1 && skip > 0;
    limbs[above] = straddles ? static_cast<Word>(carry >> (word_bits - skip)) : sign_fill;
  }
}

// Appends the character numbered `index` of the numeral.
void append_character(DigitText& text, TopDownWriter& writer, std::uint64_t index, char character) {
  const int digit = digit_value(character);
  const unsigned bits = bits_per_digit(text.base);
  const int high = digit >> bits;  // arithmetic shift: rounds down for negative digit values too
  const int low = digit - high * radix(text.base);
  put_top_down(writer, static_cast<Word>(low), bits);
  if (high != 0) {
    text.high_digits.resize(index, 0);
    text.high_digits.push_back(static_cast<std::int8_t>(high));
  }
}

enum class Characters { any, digits_only };

bool is_digit_of(Base base, char character) {
  return character >= '0' && character < '0' + radix(base);
}

// Appends characters of `chars` as far as the count admits, stopping at the first one that is no
// digit of the base when only digits are asked for. Returns how many it appended.
std::size_t append_characters(DigitText& text, std::string_view chars, Characters wanted) {
  const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(chars.size(), text.uncounted));
  const unsigned bits = bits_per_digit(text.base);
  TopDownWriter writer = extend_top_down(text.low_digits, text.length * bits, most * bits);
  std::size_t index = 0;
  while (index < most) {
    // Sixteen characters a step while they are all digits of the base, else one.
    if (most - index >= 16) {
      if (const std::optional<Word> digits = join_sixteen(chars.data() + index, bits)) {
        put_top_down(writer, *digits, 16 * bits);
        index += 16;
        continue;
      }
    }
    if (wanted == Characters::digits_only && !is_digit_of(text.base, chars[index])) {
      break;
    }
    append_character(text, writer, text.length + index, chars[index]);
    ++index;
  }
  finish_top_down(writer);
  text.length += index;
  text.uncounted -= index;
  // Give back the room made for characters that were not appended.
  text.low_digits.resize(
      static_cast<std::size_t>((text.length * bits + word_bits - 1) / word_bits));
  return index;
}

// The high digits of characters [start, end), all of them kept, as one number in the base, the
// first most significant.
std::int64_t high_digits_value(const DigitText& text, std::uint64_t start, std::uint64_t end) {
  std::int64_t value = 0;
  for (std::uint64_t index = start; index < end; ++index) {
    value = value * radix(text.base) + text.high_digits[index];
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
  // The count says how long the numeral will be: room for that many digits, up to a bound, spares
  // a long numeral the copies of a growing vector. The slack takes numeral_value's carry words.
  const std::uint64_t expected_digits = std::min<std::uint64_t>(text.uncounted, 1U << 24U);
  text.low_digits.reserve(
      static_cast<std::size_t>(expected_digits * bits_per_digit(base) / word_bits + 3));
  return text;
}

void digit_text_append(DigitText& text, std::string_view chars) {
  static_cast<void>(append_characters(text, chars, Characters::any));
}

std::size_t digit_text_append_digits(DigitText& text, std::string_view chars) {
  return append_characters(text, chars, Characters::digits_only);
}

Value numeral_value(DigitText text) {
  const unsigned bits = bits_per_digit(text.base);
  const std::uint64_t bit_length = text.length * bits;
  Value value;
  value.magnitude = std::move(text.low_digits);
  std::vector<Word>& limbs = value.magnitude;
  turn_into_limbs(limbs, bit_length);

  // The low digits alone spell the value when every character was a digit of the base. Otherwise
  // the high digits are added, block by block from the least significant one that has any, with a
  // carry; blocks of at most 48 bits keep a block's sum inside 2^57 in magnitude, as a digit value
  // lies in -176..79.
  if (!text.high_digits.empty()) {
    limbs.resize(limbs.size() + 2, 0);  // room for the carry above the top digit, and its sign
    const std::uint64_t block_digits = 48 / bits;
    std::int64_t carry = 0;
    for (std::uint64_t end = text.high_digits.size(); end > 0;) {
      const std::uint64_t start = end > block_digits ? end - block_digits : 0;
      const auto width = static_cast<unsigned>((end - start) * bits);
      const std::uint64_t position = (text.length - end) * bits;
      const std::int64_t sum = static_cast<std::int64_t>(get_bottom_up(limbs, position, width)) +
                               high_digits_value(text, start, end) * radix(text.base) + carry;
      set_bottom_up(limbs, position, width, static_cast<Word>(sum) & low_mask(width));
      carry = sum >> width;  // arithmetic shift: a negative sum borrows from the digits above
      end = start;
    }
    // What is left over sits above every digit; a negative rest makes the whole value negative.
    place_carry(limbs, bit_length, carry);
    value.negative = carry < 0;
    if (value.negative) {
      negate(limbs);
    }
  }
  while (!limbs.empty() && limbs.back() == 0) {
    limbs.pop_back();
  }
  return value;
}

Value numeral_value(std::string_view text, std::int32_t count, Base base) {
  DigitText digits = digit_text(count, base);
  digit_text_append(digits, text);
  return numeral_value(std::move(digits));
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
  // The digits still to write lie below bit `top`: the most significant digit written next
  // holds the bits [top - bits, top). Windows of 64 binary or 16 octal digits come first.
  std::uint64_t top = std::uint64_t{total - first} * bits;
  const unsigned window_bits = base == Base::binary ? 64 : 48;
  const std::size_t window_digits = window_bits / bits;
  char* next = out.data();
  char* const end = next + written;
  for (; static_cast<std::size_t>(end - next) >= window_digits; next += window_digits) {
    top -= window_bits;
    const Word window = get_bottom_up(value.magnitude, top, window_bits);
    if (base == Base::binary) {
      store_eight(next, binary_characters(window >> 56U));
      store_eight(next + 8, binary_characters(window >> 48U));
      store_eight(next + 16, binary_characters(window >> 40U));
      store_eight(next + 24, binary_characters(window >> 32U));
      store_eight(next + 32, binary_characters(window >> 24U));
      store_eight(next + 40, binary_characters(window >> 16U));
      store_eight(next + 48, binary_characters(window >> 8U));
      store_eight(next + 56, binary_characters(window));
    } else {
      store_octal_four(next, window >> 36U);
      store_octal_four(next + 4, window >> 24U);
      store_octal_four(next + 8, window >> 12U);
      store_octal_four(next + 12, window);
    }
  }
  for (; next != end; ++next) {
    top -= bits;
    *next = static_cast<char>('0' + get_bottom_up(value.magnitude, top, bits));
  }
  return written;
}

}  // namespace binoct
