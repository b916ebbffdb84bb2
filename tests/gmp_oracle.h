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
// character's byte taken as signed, minus '0', times its place value, summed by Horner's rule.
// Written in `to`, with '-' before a negative value. Quadratic, so for texts of modest length.
inline std::string numeral(std::string_view text, std::int32_t count, unsigned base, unsigned to) {
  const std::size_t used = count <= 0 ? 0 : std::min(text.size(), static_cast<std::size_t>(count));
  mpz_t number;
  mpz_init(number);
  for (const char character : text.substr(0, used)) {
    mpz_mul_ui(number, number, base);
    const long digit = static_cast<signed char>(character) - '0';
    if (digit >= 0) {
      mpz_add_ui(number, number, static_cast<unsigned long>(digit));
    } else {
      mpz_sub_ui(number, number, static_cast<unsigned long>(-digit));
    }
  }
  std::string result = text_of(number, to);
  mpz_clear(number);
  return result;
}

}  // namespace binoct::oracle
