// binoct: converts a base-2 numeral to base 8 and a base-8 numeral to base 2, in a dialogue on
// the console.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include "dialogue.h"

int main() {
  // Unsynchronised standard streams are buffered, and a failed read sets badbit instead of
  // looking like the end of input.
  std::ios_base::sync_with_stdio(false);
  int status = 0;
  try {
    status = binoct::run_dialogue(std::cin, std::cout);
  } catch (const std::bad_alloc&) {
    // What was written so far is a prefix of the run's output; nothing after it would be.
    std::cout.flush();
    std::cerr << "binoct: out of memory\n";
    return 1;
  }
  const int error = errno;
  if (status != 0) {
    const char* failure = std::cout.bad() ? "write error" : "read error";
    std::cerr << "binoct: " << failure << ": " << std::strerror(error) << '\n';
  }
  return status;
}
