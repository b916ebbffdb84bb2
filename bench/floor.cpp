// The floor under any converter: reads all of standard input and writes as many bytes as asked,
// in large blocks, doing nothing else. Usage: floor OUTPUT_BYTES < input > output
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  std::size_t to_write = std::stoull(argv[1]);
  std::array<char, std::size_t{1} << 16> block{};
  while (read(STDIN_FILENO, block.data(), block.size()) > 0) {
  }
  block.fill('0');
  while (to_write > 0) {
    const std::size_t size = to_write < block.size() ? to_write : block.size();
    const ssize_t written = write(STDOUT_FILENO, block.data(), size);
    if (written <= 0) {
      return 1;
    }
    to_write -= static_cast<std::size_t>(written);
  }
  return 0;
}
