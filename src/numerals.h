// Positional numerals in base 2 and base 8: the exact value of a typed digit string, and the
// digits of a value. Pure arithmetic: nothing here reads or writes a stream.
//
// A character's digit value is its byte taken as a signed value (-128 to 127) minus 48, the code
// of '0'. Characters are never checked against the base: in base 2 the character '2' adds twice
// its place value, in base 8 the character '9' nine times its place value, and a character below
// '0', such as '/', subtracts. All arithmetic is exact, whatever the length of the numeral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace binoct {

// The two bases of the dialogue. Both are powers of two, so each digit is a fixed number of bits.
enum class Base : unsigned { binary = 2, octal = 8 };

// An exact integer of any size, as sign and magnitude.
struct Value {
  bool negative = false;
  // 64-bit limbs, least significant first, with no zero limb on top: zero has no limbs.
  std::vector<std::uint64_t> magnitude;
};

// The counted characters of one numeral, gathered piece by piece as they are read, so that a long
// numeral is held as packed digits (one bit per binary digit, three per octal digit) instead of as
// text. Fill it with digit_text_append; read its value with numeral_value.
struct DigitText {
  Base base = Base::binary;
  std::uint64_t uncounted = 0;  // characters that the count still admits
  std::uint64_t length = 0;     // characters taken so far
  // Each character's digit value modulo the base, first character in the top bits of word 0.
  std::vector<std::uint64_t> low_digits;
  // Each character's digit value divided by the base, rounded down: nonzero only for characters
  // that are no digit of the base, and kept only up to the last nonzero one.
  std::vector<std::int8_t> high_digits;
};

// An empty numeral in `base` that will take the first `count` characters appended to it;
// a count at or below 0 takes none.
[[nodiscard]] DigitText digit_text(std::int32_t count, Base base);

// Appends `chars` to `text`, as far as the count admits; characters past it are ignored.
void digit_text_append(DigitText& text, std::string_view chars);

// Appends the leading characters of `chars` that are digits of the text's base, as far as the
// count admits, and returns how many it appended: it stops at the first other character, or when
// the count admits no more. The quick way in for a numeral as it usually is.
[[nodiscard]] std::size_t digit_text_append_digits(DigitText& text, std::string_view chars);

// The value of the characters that `text` took: with n of them, the leftmost weighs base^(n - 1)
// and the rightmost 1. No characters give 0. The value takes over the text's storage, so a caller
// that is done with the text moves it in.
[[nodiscard]] Value numeral_value(DigitText text);

// The value of the first `count` characters of `text` in `base`. A count at or below 0
// gives 0; a count beyond the length of `text` converts the whole of `text`, as if the count
// were its length.
[[nodiscard]] Value numeral_value(std::string_view text, std::int32_t count, Base base);

// How many digits the magnitude of `value` has in `base`, leading zeros excluded; zero
// has the one digit 0.
[[nodiscard]] std::size_t numeral_digit_count(const Value& value, Base base);

// Writes the digits of the magnitude of `value` in `base` as the characters '0' to '7',
// most significant first: the digits numbered `first` onward (0 being the most significant), as
// many as fit in `out` and remain. Returns how many it wrote; `first` at or past the digit count
// writes none. The sign is not written: a caller that shows a negative value writes '-' first.
[[nodiscard]] std::size_t numeral_digits(const Value& value, Base base, std::size_t first,
                                         std::span<char> out);

}  // namespace binoct
