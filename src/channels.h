// What the dialogue reads from and writes to: a small interface of its own, so that the process
// entry hands it the standard descriptors (descriptors.h) and tests drive it in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace binoct {

struct Input {
  // Reads at most `size` (at least 1) bytes into `into` and returns how many: at least 1, after
  // waiting for input where none is ready yet; 0 at the end of input; -1 when reading failed,
  // whose cause the context keeps. After 0 or -1 it is not called again.
  std::ptrdiff_t (*read)(void* context, char* into, std::size_t size) = nullptr;
  // False when the next read is known not to wait, so that what was written need not be shown
  // before it; true when it may wait, or where that cannot be told.
  bool (*may_wait)(void* context) = nullptr;
  void* context = nullptr;
  // The input is text that a Ctrl-Z character ends, as Windows's files and pipes are
  // (text_encoding.h).
  bool ends_at_ctrl_z = false;
};

struct Output {
  // Writes all of `bytes`, or fails: false when they could not all be written, whose cause the
  // context keeps. After a failure it is not called again.
  bool (*write)(void* context, std::string_view bytes) = nullptr;
  void* context = nullptr;
  // Where the output is a regular file, the position of its next byte in the file; otherwise -1.
  std::int64_t file_position = -1;
};

}  // namespace binoct
