// GMP's conversion of one numeral, for comparison: reads all of standard input as a numeral in
// base FROM, writes it in base TO. Usage: gmp_convert FROM TO < numeral > result
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  std::ios_base::sync_with_stdio(false);
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  mpz_t number;
  mpz_init(number);
  if (mpz_set_str(number, text.c_str(), std::atoi(argv[1])) != 0) {
    return 1;
  }
  text.clear();
  text.shrink_to_fit();
  char* result = mpz_get_str(nullptr, std::atoi(argv[2]), number);
  std::fputs(result, stdout);
  std::free(result);
  mpz_clear(number);
  return 0;
}
