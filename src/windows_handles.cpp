// The process's edge on Windows, in place of descriptors.cpp: the dialogue's input and output
// (channels.h) over the standard handles, with ReadFile, WriteFile and PeekNamedPipe. Input is
// read as on POSIX (a carriage return is a blank), but that a file's or a pipe's ends at a Ctrl-Z,
// a console's at a line that begins with one, and Ctrl-C at a console ends the process as the
// system ends any console program; output is written as it is given, Windows text with its CR LF
// line breaks.
// windows.h without the macros min and max, which would stand for std::min and std::max, and
// without the parts that binoct has no use for.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <span>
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

// Set by the console control handler when Ctrl-C or Ctrl-Break is pressed; made only where the
// input is a console.
HANDLE ctrl_c_event = nullptr;

// How long a console read that ends with nothing, or aborted, waits for the control handler, in
// milliseconds: the system calls the handler in a thread of its own, a moment after the key ended
// the read.
constexpr DWORD ctrl_c_wait = 200;

// Ctrl-C and Ctrl-Break end the process with STATUS_CONTROL_C_EXIT, as the system's own handler
// ends a console program on Windows (Wine's ends it with 0); any other event is left to the
// system. The event is set first, so that a read that the key ended knows why.
BOOL WINAPI end_at_ctrl_c(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  if (ctrl_c_event != nullptr) {
    SetEvent(ctrl_c_event);
  }
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

// A console read that ends with nothing, or aborted, may be Ctrl-C rather than the end of input (a
// line that begins with Ctrl-Z) or a failure: where Ctrl-C was pressed, the process ends as the
// handler ends it, whichever thread gets there first, and nothing of the read is taken as input.
void end_if_ctrl_c() {
  if (ctrl_c_event != nullptr && WaitForSingleObject(ctrl_c_event, ctrl_c_wait) == WAIT_OBJECT_0) {
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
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
    if (error == ERROR_OPERATION_ABORTED) {
      end_if_ctrl_c();
    }
    input.error = static_cast<int>(error);
    return -1;
  }
  if (got == 0) {
    end_if_ctrl_c();
    return 0;
  }
  // A console's read gives one line (a line longer than `size`, in parts). A line that begins
  // with Ctrl-Z ends input, as Ctrl-D does on a terminal; not every console reads it so (Wine's
  // passes Ctrl-Z on as a character), so binoct does.
  if (into[0] == ctrl_z && is_console(handle)) {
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

// Writes all of `bytes` to `output` as they are: the dialogue's texts carry Windows's line
// breaks.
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

bool write_all(void* context, std::string_view bytes) {
  return write_bytes(descriptor_of(context), bytes);
}

// Writes the system's text for `error` into `into` and returns its length: FormatMessageW's,
// less the blanks and full stops at its end, as strerror names an error; or "error N" where the
// system has no text for it, or none that fits.
std::size_t error_text(int error, std::span<wchar_t> into) {
  std::array<wchar_t, 256> text{};
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, static_cast<DWORD>(error), 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  // The system's texts are sentences, with a full stop and a line break (a blank here) at their
  // end.
  while (length > 0 && (text[length - 1] == L' ' || text[length - 1] == L'.')) {
    --length;
  }
  if (length == 0) {
    std::array<char, 24> number{};
    const int written = std::snprintf(number.data(), number.size(), "error %d", error);
    for (length = 0; length < static_cast<DWORD>(written); ++length) {
      text[length] = static_cast<wchar_t>(number[length]);
    }
  }
  const std::size_t taken = std::min<std::size_t>(length, into.size());
  std::copy_n(text.data(), taken, into.data());
  return taken;
}

}  // namespace

Descriptor descriptor(int number) {
  Descriptor result;
  result.number = number;
  result.regular_file = GetFileType(handle_of(result)) == FILE_TYPE_DISK;
  return result;
}

// A console's input is typed; a file's or a pipe's is text that a Ctrl-Z ends, as the C library's
// text mode reads it on Windows. Ctrl-C at the console ends the process, whatever the input.
Input descriptor_input(Descriptor& descriptor) {
  Input input{read_some, may_wait, &descriptor};
  if (is_console(handle_of(descriptor))) {
    ctrl_c_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  } else {
    ctrl_c_event = nullptr;  // no key ends this input's reads
    input.ends_at_ctrl_z = true;
  }
  SetConsoleCtrlHandler(end_at_ctrl_c, TRUE);
  return input;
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

void finish_output(Descriptor& /*descriptor*/) {}  // nothing is reserved on Windows

void complain(std::string_view what, int error) {
  constexpr std::size_t line_size = 512;
  std::array<wchar_t, line_size> line{};
  std::size_t length = 0;
  const auto append = [&](std::string_view part) {
    for (const char character : part.substr(0, line.size() - 2 - length)) {
      line[length++] = static_cast<wchar_t>(static_cast<unsigned char>(character));
    }
  };
  append("binoct: ");
  append(what);
  if (error != 0) {
    append(": ");
    length += error_text(error, {line.data() + length, line.size() - 2 - length});
  }
  line[length++] = L'\r';
  line[length++] = L'\n';
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) != 0) {
    DWORD written = 0;
    for (std::size_t done = 0; done < length; done += written) {
      if (WriteConsoleW(handle, line.data() + done, static_cast<DWORD>(length - done), &written,
                        nullptr) == 0 ||
          written == 0) {
        return;
      }
    }
    return;
  }
  UINT code_page = GetConsoleOutputCP();
  if (code_page == 0) {
    code_page = CP_UTF8;  // no console: the text as UTF-8
  }
  // A UTF-16 unit is at most three bytes in UTF-8, at most two in the other code pages.
  std::array<char, 3 * line_size> bytes{};
  // Where the text cannot be converted, nothing (0 bytes) is written.
  const int size =
      WideCharToMultiByte(code_page, 0, line.data(), static_cast<int>(length), bytes.data(),
                          static_cast<int>(bytes.size()), nullptr, nullptr);
  Descriptor standard_error;
  standard_error.number = 2;
  static_cast<void>(write_bytes(standard_error, {bytes.data(), static_cast<std::size_t>(size)}));
}

}  // namespace binoct
