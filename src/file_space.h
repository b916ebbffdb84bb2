// A regular file's space, reserved ahead of the output written to it (Linux's fallocate(2)), so
// that the file system takes it in a few large pieces, not a page at a time as the bytes arrive.
// The file's size stays the bytes written (FALLOC_FL_KEEP_SIZE): nothing of it changes but its
// blocks. Nothing is reserved before 4 MiB has been written, so that a short dialogue costs no
// call; then 32 MiB at a time, ahead of the write that needs it. Never past what RLIMIT_FSIZE lets
// the file hold: a write that would pass it is the last one, and nothing of it is reserved. A
// reservation that fails (no support, no room, a quota) is not tried again, and the output goes
// on as it would. Elsewhere than on Linux nothing is reserved.
#pragma once

#include <cstddef>
#include <cstdint>

namespace binoct {

struct FileSpace {
  int number = -1;
  bool reserving = false;
  // The position of the next byte written, and where the output began.
  std::int64_t position = 0;
  std::int64_t began = 0;
  // The end of the space reserved so far; where none is, where the output began.
  std::int64_t reserved_end = 0;
  std::int64_t size_limit = 0;  // the most the file may hold: RLIMIT_FSIZE, and off_t's range
};

// The space of the regular file `number`, whose next byte goes to `position`, to be reserved ahead
// of its writes (one getrlimit(2) here); none is where the position cannot be told (below 0).
[[nodiscard]] FileSpace file_space(int number, std::int64_t position);

// Before a write of `size` bytes: reserves the next step where the write reaches past what is
// reserved.
void reserve_ahead(FileSpace& space, std::size_t size);

// Gives back what was reserved and not written, so that the file holds no more space than its
// bytes need: the space past the file's end (fstat(2)) is punched out (fallocate(2), which tmpfs
// needs), and the file is cut to its own size (ftruncate(2), which ext4 needs, and which changes
// no byte). Not where the output's offset (lseek(2)) is not where this output's bytes ended:
// another process shares the output and writes to it, whose bytes arriving past the end just
// looked at would be lost. Nothing where none was reserved; once only.
void give_back_space(FileSpace& space);

}  // namespace binoct
