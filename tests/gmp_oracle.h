// GMP as an independent oracle for the arithmetic: it shares no code with the program.
#pragma once

#include <gmp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace binoct::oracle {

inline std::string text_of(const mpz_t number, unsigned base) {
  const std::unique_ptr<char, void (*)(void*)> text(
      mpz_get_str(nullptr, static_cast<int>(base), number), std::free);
  return text.get();
}

// An integer given by valid digits in `base`, written in `to`; empty when GMP refuses the digits.
inline std::string convert(const std::string& digits, unsigned base, unsigned to) {
  mpz_t number;
  mpz_init(number);
  std::string result;
  if (mpz_set_str(number, digits.c_str(), static_cast<int>(base)) == 0) {
    result = text_of(number, to);
  }
  mpz_clear(number);
  return result;
}

// The value of the first `count` characters of `text` in `base` by the plain definition: each
// character's byte taken as signed, minus '0', times its place value, summed. The digits of the
// base go to GMP's own reading at once, with a 0 in the place of every other character, whose
// value times its place is then added: linear where such characters are few.
// Written in `to`, with '-' before a negative value.
inline std::string numeral(std::string_view text, std::int32_t count, unsigned base, unsigned to) {
  const std::size_t used = count <= 0 ? 0 : std::min(text.size(), static_cast<std::size_t>(count));
  const std::string_view counted = text.substr(0, used);
  const unsigned bits_per_digit = base == 2 ? 1 : 3;
  std::string digits(counted.size(), '0');
  for (std::size_t place = 0; place < counted.size(); ++place) {
    if (counted[place] >= '0' && counted[place] < static_cast<char>('0' + base)) {
      digits[place] = counted[place];
    }
  }
  mpz_t number;
  mpz_t term;
  mpz_init(number);
  mpz_init(term);
  if (!digits.empty()) {
    mpz_set_str(number, digits.c_str(), static_cast<int>(base));
  }
  for (std::size_t place = 0; place < counted.size(); ++place) {
    if (digits[place] != counted[place]) {
      mpz_set_si(term, static_cast<signed char>(counted[place]) - '0');
      mpz_mul_2exp(term, term, bits_per_digit * (counted.size() - 1 - place));
      mpz_add(number, number, term);
    }
  }
  std::string result = text_of(number, to);
  mpz_clear(term);
  mpz_clear(number);
  return result;
}

}  // namespace binoct::oracle
