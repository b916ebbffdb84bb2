// binoct: converts a base-2 numeral to base 8 and a base-8 numeral to base 2, in a dialogue on
// the console.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "allocation.h"
#include "descriptors.h"
#include "dialogue.h"

namespace {

// Writes `parts` to standard error as one line, in one write(2): no allocation, no stream.
void complain(std::initializer_list<std::string_view> parts) {
  char line[256];
  std::size_t length = 0;
  for (const std::string_view part : parts) {
    const std::size_t taken = std::min(part.size(), sizeof line - 1 - length);
    std::memcpy(line + length, part.data(), taken);
    length += taken;
  }
  line[length++] = '\n';
  // The count as unsigned: Windows's write(), unlike POSIX's, takes no wider one.
  static_cast<void>(write(STDERR_FILENO, line, static_cast<unsigned>(length)));
}

// Where memory cannot be had. The dialogue allocates only while nothing it wrote is waiting to be
// shown, so what it wrote is already out, a prefix of the whole run's output. Every allocation
// comes here when it fails (allocation.h): nothing is thrown, which would need memory too.
[[noreturn]] void out_of_memory() {
  complain({"binoct: out of memory"});
  _exit(1);
}

}  // namespace

int main() {
  binoct::set_out_of_memory_handler(out_of_memory);
  binoct::Descriptor input = binoct::descriptor(STDIN_FILENO);
  binoct::Descriptor output = binoct::descriptor(STDOUT_FILENO);
  const int status =
      binoct::run_dialogue(binoct::descriptor_input(input), binoct::descriptor_output(output));
  // Reading stops at the first failed write, so a failed read, where there is one, came first.
  if (input.error != 0) {
    complain({"binoct: read error: ", binoct::error_text(input.error)});
  } else if (output.error != 0) {
    complain({"binoct: write error: ", binoct::error_text(output.error)});
  }
  return status;
}
