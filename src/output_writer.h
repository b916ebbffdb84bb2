// How the dialogue's output leaves: everything it writes, texts and digits alike, goes into one
// DigitSink (digit_sink.h) whose drain is this writer. A long result is never held whole: the
// sink's buffer goes out whenever it is full, and all of it before the dialogue waits for input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "channels.h"
#include "digit_sink.h"

namespace binoct {

struct OutputWriter {
  Output output;
  // Where the output is a regular file, where its next byte falls within a page of the file (0 to
  // 4095); otherwise -1. Only that is kept of its position, so that no position a file can reach
  // overflows what is added to it.
  std::int64_t page_offset = -1;
  // A write failed: nothing more is written, and the dialogue reads nothing more.
  bool failed = false;
};

[[nodiscard]] OutputWriter output_writer(const Output& output);

// A sink of `buffer` (at least sink_minimum_size bytes) that drains into `writer`, which must
// outlive it. Where the output is a regular file, a full buffer is written up to the last page
// boundary of the file within it, so that the file system takes whole pages; the rest, less than
// a page, begins the next buffer. Otherwise, when all is asked for, and where the rest would leave
// the buffer less than sink_minimum_size bytes of room (a buffer of less than a page and that),
// it is written whole. After the first failed write the sink still takes what it is given, and
// writes none of it.
[[nodiscard]] DigitSink output_sink(OutputWriter& writer, std::span<char> buffer);

}  // namespace binoct
