// The process's edge on Windows, in place of descriptors.cpp: the dialogue's input and output
// (channels.h) over the standard handles, with ReadFile, WriteFile and PeekNamedPipe. Input is
// read as it is, as on POSIX (a carriage return is a blank); output is Windows text, each line
// break written as CR LF, the digits as they are.
// windows.h without the macros min and max, which would stand for std::min and std::max, and
// without the parts that binoct has no use for.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "descriptors.h"

namespace binoct {
namespace {

Descriptor& descriptor_of(void* context) {
  return *static_cast<Descriptor*>(context);
}

// The handle of standard descriptor 0, 1 or 2 (the only ones binoct uses), looked up at each
// call, which costs no system call, so that a Descriptor is the same plain data as on POSIX.
HANDLE handle_of(const Descriptor& descriptor) {
  constexpr std::array<DWORD, 3> standard_handles{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                  STD_ERROR_HANDLE};
  return GetStdHandle(standard_handles[static_cast<std::size_t>(descriptor.number)]);
}

// A count that one call can take: the dialogue's pieces are far smaller than this.
DWORD call_size(std::size_t size) {
  constexpr std::size_t largest = std::size_t{1} << 30;
  return static_cast<DWORD>(std::min(size, largest));
}

constexpr char ctrl_z = '\x1a';

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

std::ptrdiff_t read_some(void* context, char* into, std::size_t size) {
  Descriptor& input = descriptor_of(context);
  const HANDLE handle = handle_of(input);
  DWORD got = 0;
  if (ReadFile(handle, into, call_size(size), &got, nullptr) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE) {
      return 0;  // the other end closed the pipe: its end, as on POSIX
    }
    input.error = static_cast<int>(error);
    return -1;
  }
  // A console's read gives one line (a line longer than `size`, in parts). A line that begins
  // with Ctrl-Z ends input, as Ctrl-D does on a terminal; not every console reads it so (Wine's
  // passes Ctrl-Z on as a character), so binoct does.
  if (got > 0 && into[0] == ctrl_z && is_console(handle)) {
    return 0;
  }
  return static_cast<std::ptrdiff_t>(got);
}

// A disk file never waits; a pipe waits while nothing is in it; a console, or anything else that
// is no pipe, always may.
bool may_wait(void* context) {
  const Descriptor& input = descriptor_of(context);
  if (input.regular_file) {
    return false;
  }
  DWORD available = 0;
  if (PeekNamedPipe(handle_of(input), nullptr, 0, nullptr, &available, nullptr) != 0) {
    return available == 0;
  }
  // A pipe whose other end is closed reads its end at once. A console, or a pipe that cannot be
  // looked into (Wine answers ERROR_NOT_SUPPORTED for its pipes), may wait.
  return GetLastError() != ERROR_BROKEN_PIPE;
}

// Writes all of `bytes` to `output` as they are.
bool write_bytes(Descriptor& output, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (WriteFile(handle_of(output), bytes.data(), call_size(bytes.size()), &written, nullptr) ==
        0) {
      output.error = static_cast<int>(GetLastError());
      return false;
    }
    if (written == 0) {
      // A write of nothing would be tried for ever; the system means the room has run out.
      output.error = ERROR_DISK_FULL;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// Writes `bytes` with each line break as CR LF. The texts and their line breaks are gathered in a
// small buffer, so that a prompt goes out in one write; a line too long for it, a block of digits,
// goes out straight from `bytes`.
bool write_all(void* context, std::string_view bytes) {
  Descriptor& output = descriptor_of(context);
  std::array<char, 512> text{};
  std::size_t held = 0;
  while (true) {
    const std::size_t line_end = std::min(bytes.find('\n'), bytes.size());
    const std::string_view line = bytes.substr(0, line_end);
    const bool gathered = line.size() + 2 <= text.size();
    if (held + line.size() + 2 > text.size()) {
      if (!write_bytes(output, {text.data(), held})) {
        return false;
      }
      held = 0;
    }
    if (!gathered && !write_bytes(output, line)) {
      return false;
    }
    if (gathered) {
      std::copy(line.begin(), line.end(), text.begin() + static_cast<std::ptrdiff_t>(held));
      held += line.size();
    }
    if (line_end == bytes.size()) {
      return write_bytes(output, {text.data(), held});
    }
    text[held++] = '\r';
    text[held++] = '\n';
    bytes.remove_prefix(line_end + 1);
  }
}

}  // namespace

Descriptor descriptor(int number) {
  Descriptor result;
  result.number = number;
  result.regular_file = GetFileType(handle_of(result)) == FILE_TYPE_DISK;
  return result;
}

Input descriptor_input(Descriptor& descriptor) {
  return {read_some, may_wait, &descriptor};
}

Output descriptor_output(Descriptor& descriptor) {
  Output output{write_all, &descriptor, -1};
  LARGE_INTEGER position{};
  if (descriptor.regular_file &&
      SetFilePointerEx(handle_of(descriptor), LARGE_INTEGER{}, &position, FILE_CURRENT) != 0) {
    output.file_position = position.QuadPart;
  }
  return output;
}

const char* error_text(int error) {
  // Filled only once, when the run ends with its one message.
  static std::array<char, 256> text{};
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, static_cast<DWORD>(error), 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  // The system's texts are sentences, with a full stop and a line break (a blank here) at their
  // end; the message names the error without them, as strerror does.
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) {
    static_cast<void>(std::snprintf(text.data(), text.size(), "error %d", error));
  } else {
    text[length] = '\0';
  }
  return text.data();
}

}  // namespace binoct
