// The process's edge: the dialogue's input and output (channels.h) over file descriptors, with
// read(2), write(2) and poll(2). Interrupted calls are retried and short writes completed, and the
// error of a call that fails is kept from that call, so that nothing after it can change which
// error is reported. On Windows, windows_handles.cpp gives the same over the standard handles.
#pragma once

#include "channels.h"

namespace binoct {

struct Descriptor {
  int number = -1;
  // A regular file, whose reads never wait: nothing need be shown before them, and no system
  // call asks whether they would.
  bool regular_file = false;
  int error = 0;  // errno of the call that failed (on Windows, its GetLastError), or 0
};

// The descriptor `number`, told apart as a regular file or not with one fstat(2).
[[nodiscard]] Descriptor descriptor(int number);

// Reads from `descriptor`: read(2) at most `size` bytes, retried while interrupted. Before a read
// that may wait, `may_wait` asks poll(2) with a zero timeout, one system call, and only where the
// descriptor is no regular file.
[[nodiscard]] Input descriptor_input(Descriptor& descriptor);

// Writes to `descriptor` with write(2) until every byte is written, retried while interrupted.
// The file position is read once here, with lseek(2), where the descriptor is a regular file.
[[nodiscard]] Output descriptor_output(Descriptor& descriptor);

// The system's own text for `error`, a Descriptor's: strerror(3)'s, or on Windows FormatMessage's.
[[nodiscard]] const char* error_text(int error);

}  // namespace binoct
