// binoct: converts a base-2 numeral to base 8 and a base-8 numeral to base 2, in a dialogue on
// the console.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "dialogue.h"

int main() {
  // Unsynchronised standard streams are buffered, and a failed read sets badbit instead of
  // looking like the end of input.
  std::ios_base::sync_with_stdio(false);
  const int status = binoct::run_dialogue(std::cin, std::cout);
  const int error = errno;
  if (status != 0) {
    const char* failure = std::cout.bad() ? "write error" : "read error";
    std::cerr << "binoct: " << failure << ": " << std::strerror(error) << '\n';
  }
  return status;
}
