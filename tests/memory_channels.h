// The dialogue's input and output in memory, for tests and fuzzers: the input handed over in
// reads of a chosen size, the output gathered into a string, each failing where a test says, and
// what the dialogue did with them recorded, so that a test can check it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "channels.h"

namespace binoct::test {

struct MemoryOutput {
  std::size_t room = std::string::npos;  // bytes taken before every write fails
  std::string written;
  std::vector<std::size_t> write_sizes{};  // of each write that succeeded
  bool failed = false;
  int calls_after_failure = 0;
};

struct MemoryInput {
  std::string text;
  std::size_t piece = std::string::npos;        // the most bytes one read hands over
  std::size_t first_piece = std::string::npos;  // and the most the first read hands over
  std::size_t fails_after = std::string::npos;  // a read fails once this many bytes were read
  bool may_wait = true;                         // what may_wait answers
  // Where set, what that output had written when each read began.
  const MemoryOutput* watched = nullptr;
  std::vector<std::string> written_before_reads{};
  std::size_t taken = 0;  // bytes read so far
  int reads_after_output_failed = 0;
  int calls_after_end = 0;  // reads after one that returned 0 or -1
  bool over = false;
  // The lowest and highest addresses that any read was given to fill: what the reader's
  // buffer holds, as far as its reads show it.
  const char* lowest = nullptr;
  const char* highest = nullptr;
};

inline std::ptrdiff_t read_memory(void* context, char* into, std::size_t size) {
  MemoryInput& input = *static_cast<MemoryInput*>(context);
  if (input.over) {
    ++input.calls_after_end;
  }
  input.lowest = input.lowest == nullptr ? into : std::min<const char*>(input.lowest, into);
  input.highest =
      std::max<const char*>(input.highest == nullptr ? into : input.highest, into + size);
  if (input.watched != nullptr) {
    input.written_before_reads.push_back(input.watched->written);
    input.reads_after_output_failed += input.watched->failed ? 1 : 0;
  }
  if (input.taken >= input.fails_after) {
    input.over = true;
    return -1;
  }
  const std::size_t end = std::min(input.text.size(), input.fails_after);
  const std::size_t most =
      input.taken == 0 ? std::min(input.piece, input.first_piece) : input.piece;
  const std::size_t length = std::min({size, most, end - input.taken});
  if (length == 0) {
    input.over = true;
    return 0;
  }
  std::copy_n(input.text.data() + input.taken, length, into);
  input.taken += length;
  return static_cast<std::ptrdiff_t>(length);
}

inline bool memory_may_wait(void* context) {
  return static_cast<MemoryInput*>(context)->may_wait;
}

inline bool write_memory(void* context, std::string_view bytes) {
  MemoryOutput& output = *static_cast<MemoryOutput*>(context);
  if (output.failed) {
    ++output.calls_after_failure;
    return false;
  }
  const std::size_t left = output.room - std::min(output.room, output.written.size());
  output.written.append(bytes.substr(0, left));
  output.failed = bytes.size() > left;
  if (!output.failed) {
    output.write_sizes.push_back(bytes.size());
  }
  return !output.failed;
}

// Input that a Ctrl-Z ends where `ends_at_ctrl_z` says so, as Windows's files and pipes.
inline Input memory_input(MemoryInput& input, bool ends_at_ctrl_z = false) {
  return {read_memory, memory_may_wait, &input, ends_at_ctrl_z};
}

inline Output memory_output(MemoryOutput& output, std::int64_t file_position = -1) {
  return {write_memory, &output, file_position};
}

}  // namespace binoct::test
