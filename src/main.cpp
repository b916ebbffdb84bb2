// binoct: converts a base-2 numeral to base 8 and a base-8 numeral to base 2, in a dialogue on
// the console.
#include <unistd.h>

#include "allocation.h"
#include "descriptors.h"
#include "dialogue.h"

namespace {

// Standard output, which every end of the run leaves as it should be (finish_output).
binoct::Descriptor output;

// Where memory cannot be had. The dialogue allocates only while nothing it wrote is waiting to be
// shown, so what it wrote is already out, a prefix of the whole run's output. Every allocation
// comes here when it fails (allocation.h): nothing is thrown, which would need memory too.
[[noreturn]] void out_of_memory() {
  binoct::finish_output(output);
  binoct::complain("out of memory", 0);
  _exit(1);
}

}  // namespace

int main() {
  binoct::set_out_of_memory_handler(out_of_memory);
  binoct::Descriptor input = binoct::descriptor(STDIN_FILENO);
  output = binoct::descriptor(STDOUT_FILENO);
  const int status =
      binoct::run_dialogue(binoct::descriptor_input(input), binoct::descriptor_output(output));
  binoct::finish_output(output);
  // Reading stops at the first failed write, so a failed read, where there is one, came first.
  if (input.error != 0) {
    binoct::complain("read error", input.error);
  } else if (output.error != 0) {
    binoct::complain("write error", output.error);
  }
  return status;
}
