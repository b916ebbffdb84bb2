// The Windows edge, src/windows_handles.cpp, against stand-ins for the Win32 calls it makes, each
// answering as a case of the tables below scripts it: a WriteFile that takes one byte at a time,
// takes nothing or fails, a ReadFile that fails, a console that reads Ctrl-Z, a pipe that cannot
// be looked into, a disk file whose position cannot be read, a system text of any shape. Wine
// gives none of these to binoct.exe, whose tests under Wine (.ci/run's windows part) see only
// what Wine's own calls do. Built with MinGW-w64 (CMakeLists.txt) and run under Wine, or on
// Windows; it prints each case that fails and exits with 1.
//
// windows.h declares the Win32 functions dllimport, so windows_handles.cpp calls each one through
// a pointer named __imp_ and the function's name, which kernel32's import library defines. This
// file defines those pointers, to the stand-ins; the linker takes the definitions of an object
// before a library's, so no call of the edge reaches kernel32. .ci/run's windows part checks that
// every pointer the edge calls through is defined here.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "channels.h"
#include "descriptors.h"

namespace {

constexpr DWORD all = MAXDWORD;
// More calls than any case needs: a loop that never ends is stopped here.
constexpr int most_calls = 100000;

// The system's texts, as its message table holds them: each ends in a line break.
struct SystemText {
  DWORD error;
  std::string text;
};

// The system the stand-ins show, set afresh for each case.
struct World {
  std::array<DWORD, 3> file_types{FILE_TYPE_PIPE, FILE_TYPE_PIPE, FILE_TYPE_PIPE};
  bool input_console = false;  // GetConsoleMode succeeds on the input's handle
  // ReadFile: what the input holds; each call takes at most the size it is given, a console's
  // read at most one line. A read fails with read_error once the input is used up, where set.
  std::string input;
  DWORD read_error = 0;
  std::vector<DWORD> read_sizes{};  // asked for by each ReadFile
  // WriteFile: the most bytes one call takes (0: it succeeds having taken none), and the call,
  // counted from 1, that fails with write_error.
  DWORD most_written = all;
  int failing_write = 0;
  DWORD write_error = ERROR_NO_DATA;
  std::string written;
  struct Write {
    std::size_t size;
    bool straight;  // from the bytes that write_all was given, not copied
  };
  std::vector<Write> writes{};
  int writes_after_failure = 0;
  bool write_failed = false;
  std::string_view given;  // the bytes of the write_all call being tried
  // PeekNamedPipe: where peek_error is 0 it succeeds with `available` bytes waiting.
  DWORD available = 0;
  DWORD peek_error = 0;
  int peeks = 0;
  // SetFilePointerEx: where seek_error is 0 it succeeds at `position`.
  LONGLONG position = 0;
  DWORD seek_error = 0;
  int seeks = 0;
  std::vector<SystemText> texts{};
  int calls = 0;
  std::vector<std::string> misuses{};  // calls on a handle or with arguments no case gives
};

World world;
const char* current_case = "";
// The thread's last error, as the stand-ins leave it. Apart from World, and constant-initialized,
// as the C runtime's own calls of GetLastError, which reach the stand-in too, come before main.
DWORD last_error = 0;

void misuse(const std::string& what) {
  world.misuses.push_back(what);
}

void count_call() {
  if (++world.calls > most_calls) {
    std::printf("%s: more than %d calls, as a loop that never ends\n", current_case, most_calls);
    std::exit(1);
  }
}

BOOL fail(DWORD error) {
  last_error = error;
  return FALSE;
}

HANDLE standard_handle(std::size_t number) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x100 + number));
}

// The standard descriptor whose handle `handle` is, or 3 for none.
std::size_t number_of(HANDLE handle) {
  for (std::size_t number = 0; number < 3; ++number) {
    if (handle == standard_handle(number)) {
      return number;
    }
  }
  return 3;
}

HANDLE WINAPI fake_get_std_handle(DWORD which) {
  count_call();
  constexpr std::array<DWORD, 3> names{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  const auto found = std::find(names.begin(), names.end(), which);
  if (found == names.end()) {
    misuse("GetStdHandle of " + std::to_string(which));
    last_error = ERROR_INVALID_PARAMETER;
    return INVALID_HANDLE_VALUE;
  }
  return standard_handle(static_cast<std::size_t>(found - names.begin()));
}

DWORD WINAPI fake_get_file_type(HANDLE handle) {
  count_call();
  const std::size_t number = number_of(handle);
  if (number == 3) {
    misuse("GetFileType of no standard handle");
    last_error = ERROR_INVALID_HANDLE;
    return FILE_TYPE_UNKNOWN;
  }
  return world.file_types[number];
}

BOOL WINAPI fake_get_console_mode(HANDLE handle, LPDWORD mode) {
  count_call();
  if (handle != standard_handle(0) || mode == nullptr) {
    misuse("GetConsoleMode of no input handle");
    return fail(ERROR_INVALID_HANDLE);
  }
  if (!world.input_console) {
    return fail(ERROR_INVALID_HANDLE);
  }
  *mode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
  return TRUE;
}

BOOL WINAPI fake_read_file(HANDLE handle, LPVOID into, DWORD size, LPDWORD got,
                           LPOVERLAPPED overlapped) {
  count_call();
  if (handle != standard_handle(0) || got == nullptr || overlapped != nullptr) {
    misuse("ReadFile of no input handle, or with no count or with an OVERLAPPED");
    return fail(ERROR_INVALID_PARAMETER);
  }
  *got = 0;  // as ReadFile sets it before anything else
  world.read_sizes.push_back(size);
  if (world.input.empty() && world.read_error != 0) {
    return fail(world.read_error);
  }
  std::size_t taken = std::min<std::size_t>(size, world.input.size());
  const std::size_t line_end = world.input.find('\n');
  if (world.input_console && line_end != std::string::npos) {
    taken = std::min(taken, line_end + 1);
  }
  std::copy_n(world.input.begin(), taken, static_cast<char*>(into));
  world.input.erase(0, taken);
  *got = static_cast<DWORD>(taken);
  return TRUE;
}

BOOL WINAPI fake_write_file(HANDLE handle, LPCVOID bytes, DWORD size, LPDWORD written,
                            LPOVERLAPPED overlapped) {
  count_call();
  if (number_of(handle) == 0 || number_of(handle) == 3 || written == nullptr ||
      overlapped != nullptr) {
    misuse("WriteFile of no output handle, or with no count or with an OVERLAPPED");
    return fail(ERROR_INVALID_PARAMETER);
  }
  *written = 0;
  if (world.write_failed) {
    ++world.writes_after_failure;
  }
  const char* from = static_cast<const char*>(bytes);
  const bool straight =
      from >= world.given.data() && from + size <= world.given.data() + world.given.size();
  world.writes.push_back({size, straight});
  if (static_cast<int>(world.writes.size()) == world.failing_write) {
    world.write_failed = true;
    return fail(world.write_error);
  }
  const DWORD taken = std::min(size, world.most_written);
  world.written.append(from, taken);
  *written = taken;
  return TRUE;
}

BOOL WINAPI fake_peek_named_pipe(HANDLE handle, LPVOID into, DWORD size, LPDWORD read,
                                 LPDWORD available, LPDWORD message_left) {
  count_call();
  ++world.peeks;
  if (handle != standard_handle(0)) {
    misuse("PeekNamedPipe of no input handle");
    return fail(ERROR_INVALID_HANDLE);
  }
  // Where no buffer is given the size is ignored, as PeekNamedPipe's documentation says.
  static_cast<void>(into);
  static_cast<void>(size);
  if (read != nullptr) {
    *read = 0;
  }
  if (world.peek_error != 0) {
    return fail(world.peek_error);
  }
  if (available != nullptr) {
    *available = world.available;
  }
  if (message_left != nullptr) {
    *message_left = 0;
  }
  return TRUE;
}

BOOL WINAPI fake_set_file_pointer_ex(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER at,
                                     DWORD method) {
  count_call();
  ++world.seeks;
  if (number_of(handle) == 0 || number_of(handle) == 3 || distance.QuadPart != 0 ||
      method != FILE_CURRENT) {
    misuse("SetFilePointerEx that moves, or of no output handle");
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (world.seek_error != 0) {
    return fail(world.seek_error);
  }
  if (at != nullptr) {
    at->QuadPart = world.position;
  }
  return TRUE;
}

// FormatMessage from the system's texts, in the one language installed here: a system text is
// found in the user's language (0) or in that language named, and no other. Its regular line
// breaks are blanks where FORMAT_MESSAGE_MAX_WIDTH_MASK is set, and stay CR LF where it is not;
// an insert such as %1 stays as it is with FORMAT_MESSAGE_IGNORE_INSERTS, and without it needs
// arguments, which none of the edge's calls gives. A text and its terminating NUL must fit `size`.
DWORD WINAPI fake_format_message(DWORD flags, LPCVOID source, DWORD error, DWORD language,
                                 LPSTR into, DWORD size, va_list* arguments) {
  count_call();
  constexpr DWORD installed_language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  constexpr DWORD known =
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  if ((flags & ~known) != 0 || source != nullptr || into == nullptr) {
    misuse("FormatMessageA with flags or arguments that no case gives");
    return static_cast<DWORD>(fail(ERROR_INVALID_PARAMETER));
  }
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0) {
    return static_cast<DWORD>(fail(ERROR_INVALID_PARAMETER));  // no source named
  }
  if (language != 0 && language != installed_language) {
    return static_cast<DWORD>(fail(ERROR_RESOURCE_LANG_NOT_FOUND));
  }
  const auto found = std::find_if(world.texts.begin(), world.texts.end(),
                                  [error](const SystemText& text) { return text.error == error; });
  if (found == world.texts.end()) {
    return static_cast<DWORD>(fail(ERROR_MR_MID_NOT_FOUND));
  }
  if (found->text.find("%1") != std::string::npos &&
      ((flags & FORMAT_MESSAGE_IGNORE_INSERTS) == 0 && arguments == nullptr)) {
    return static_cast<DWORD>(fail(ERROR_INVALID_PARAMETER));
  }
  const bool one_line = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == FORMAT_MESSAGE_MAX_WIDTH_MASK;
  std::string text;
  for (std::size_t at = 0; at < found->text.size(); ++at) {
    if (one_line && found->text.compare(at, 2, "\r\n") == 0) {
      text.push_back(' ');
      ++at;
    } else {
      text.push_back(found->text[at]);
    }
  }
  if (text.size() + 1 > size) {
    return static_cast<DWORD>(fail(ERROR_INSUFFICIENT_BUFFER));
  }
  std::copy(text.begin(), text.end(), into);
  into[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

DWORD WINAPI fake_get_last_error() {
  return last_error;
}

}  // namespace

// The pointers that windows_handles.cpp calls the Win32 functions through (see the top).
extern "C" {
decltype(&GetStdHandle) __imp_GetStdHandle = fake_get_std_handle;
decltype(&GetFileType) __imp_GetFileType = fake_get_file_type;
decltype(&GetConsoleMode) __imp_GetConsoleMode = fake_get_console_mode;
decltype(&ReadFile) __imp_ReadFile = fake_read_file;
decltype(&WriteFile) __imp_WriteFile = fake_write_file;
decltype(&PeekNamedPipe) __imp_PeekNamedPipe = fake_peek_named_pipe;
decltype(&SetFilePointerEx) __imp_SetFilePointerEx = fake_set_file_pointer_ex;
decltype(&FormatMessageA) __imp_FormatMessageA = fake_format_message;
decltype(&GetLastError) __imp_GetLastError = fake_get_last_error;
}

namespace {

int failures = 0;

void check(bool good, const std::string& what) {
  if (!good) {
    std::printf("%s: %s\n", current_case, what.c_str());
    ++failures;
  }
}

void begin(const char* name) {
  current_case = name;
  world = World{};
  last_error = ERROR_SUCCESS;
}

void end() {
  for (const std::string& what : world.misuses) {
    check(false, what);
  }
}

// An index past an array, which the library's checks (_GLIBCXX_ASSERTIONS) stop at, names the
// case it stopped.
void on_abort(int /*signal*/) {
  std::printf("%s: stopped, as by an index past an array\n", current_case);
  static_cast<void>(std::fflush(stdout));
  std::_Exit(1);
}

// `bytes` as Windows text: each line feed as CR LF.
std::string windows_text(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    if (byte == '\n') {
      text += '\r';
    }
    text += byte;
  }
  return text;
}

std::string sizes_of(const std::vector<World::Write>& writes, bool straight_only) {
  std::string shown;
  for (const World::Write& write : writes) {
    if (!straight_only || write.straight) {
      if (!shown.empty()) {
        shown.push_back(' ');
      }
      shown.append(std::to_string(write.size));
      if (write.straight && !straight_only) {
        shown.push_back('s');  // straight
      }
    }
  }
  shown.insert(0, 1, '{');
  shown.push_back('}');
  return shown;
}

// --- descriptor(): a disk file, and nothing else, is a regular file.

struct DescriptorCase {
  const char* name;
  int number;
  DWORD file_type;
  bool regular_file;
};

void descriptor_cases() {
  const DescriptorCase cases[] = {
      {"a disk file as input", 0, FILE_TYPE_DISK, true},
      {"a disk file as output", 1, FILE_TYPE_DISK, true},
      {"a disk file as standard error", 2, FILE_TYPE_DISK, true},
      {"a pipe as input", 0, FILE_TYPE_PIPE, false},
      {"a console as output", 1, FILE_TYPE_CHAR, false},
      {"a handle of unknown type, a closed one", 0, FILE_TYPE_UNKNOWN, false},
      {"a handle of FILE_TYPE_REMOTE", 1, FILE_TYPE_REMOTE, false},
  };
  for (const DescriptorCase& test : cases) {
    begin(test.name);
    world.file_types[static_cast<std::size_t>(test.number)] = test.file_type;
    const binoct::Descriptor descriptor = binoct::descriptor(test.number);
    check(descriptor.number == test.number, "number " + std::to_string(descriptor.number));
    check(descriptor.regular_file == test.regular_file,
          std::string("regular_file ") + (descriptor.regular_file ? "true" : "false"));
    check(descriptor.error == 0, "error " + std::to_string(descriptor.error));
    end();
  }
}

// --- write_all: each line break as CR LF; the texts gathered, so that a prompt goes out in one
// write; a line too long for the 512-byte buffer with its CR LF goes out straight from the bytes
// given, in one write; and a failed write ends it, with that write's error.

struct WriteCase {
  std::string name;
  std::string bytes;
  int number = 1;  // the descriptor written
  DWORD most_written = all;
  int failing_write = 0;
  bool ok = true;
  int error = 0;
  // The lengths of the writes made straight from `bytes`, in order (where each write takes all
  // it is given).
  std::vector<std::size_t> straight{};
  int writes = -1;  // where not -1, how many WriteFile calls there are
};

std::vector<WriteCase> write_cases() {
  const std::string digits_600(600, '7');
  const std::string prompt =
      "input tedad adad mabnaye 2 \n input number \n mabnaye  8 =1752\n input tedad adad "
      "mabnaye 8 \n input number ";
  std::vector<WriteCase> cases = {
      {.name = "a prompt goes out in one write", .bytes = prompt, .writes = 1},
      {.name = "a prompt on standard error", .bytes = prompt, .number = 2, .writes = 1},
      {.name = "nothing: no write", .bytes = "", .writes = 0},
      {.name = "a line break alone", .bytes = "\n", .writes = 1},
      {.name = "line breaks alone", .bytes = std::string(300, '\n'), .writes = 2},
      {.name = "a carriage return stays as it is", .bytes = "a\r\nb\r", .writes = 1},
      {.name = "a long line between texts goes out straight",
       .bytes = "\n mabnaye  8 =" + digits_600 + "\n input tedad adad mabnaye 8 ",
       .straight = {613}},
      {.name = "a long line at the end goes out straight",
       .bytes = "=" + digits_600,
       .straight = {601}},
      {.name = "a long line at the start goes out straight",
       .bytes = digits_600 + "\nab\n",
       .straight = {600}},
      {.name = "long lines one after another",
       .bytes = digits_600 + "\n" + digits_600 + "\n\n" + std::string(1000, '1'),
       .straight = {600, 600, 1000}},
      {.name = "a WriteFile of one byte at a time",
       .bytes = prompt + digits_600 + "\n",
       .most_written = 1},
      {.name = "a WriteFile of 100 bytes at a time",
       .bytes = prompt + digits_600 + "\n" + prompt,
       .most_written = 100},
      {.name = "a WriteFile that takes nothing: the disk is full",
       .bytes = prompt,
       .most_written = 0,
       .ok = false,
       .error = ERROR_DISK_FULL,
       .writes = 1},
      {.name = "a WriteFile that takes nothing, on a long line",
       .bytes = digits_600,
       .most_written = 0,
       .ok = false,
       .error = ERROR_DISK_FULL,
       .writes = 1},
  };
  // A failure at each of the writes of a text, a long line and a text: of the held text before
  // the long line, of the long line, of the text after it; and after a short write.
  const std::string three_writes = "ab\n" + digits_600 + "\ncd\n";
  for (int failing = 1; failing <= 3; ++failing) {
    cases.push_back({.name = "WriteFile fails at write " + std::to_string(failing) + " of 3",
                     .bytes = three_writes,
                     .failing_write = failing,
                     .ok = false,
                     .error = ERROR_NO_DATA,
                     .writes = failing});
  }
  cases.push_back({.name = "WriteFile fails after a short write",
                   .bytes = three_writes,
                   .most_written = 250,
                   .failing_write = 3,
                   .ok = false,
                   .error = ERROR_NO_DATA,
                   .writes = 3});
  // Lines around the buffer's edge, each after held text of 2 to 6 bytes (with its CR LF) and
  // before more text: gathered where the line and its CR LF fit in 512 bytes (up to 510), the
  // held text going out first where the two do not fit together; straight where they do not
  // fit (511 up). The text after the line shows a write past the buffer.
  const std::string held_texts[] = {"\n", "a\n", "ab\n", "abc\n", "abcd\n"};
  for (std::size_t length = 508; length <= 514; ++length) {
    for (const std::string& held : held_texts) {
      const std::string line(length, '1');
      const bool fits = length + 2 <= 512;
      cases.push_back({.name = "a line of " + std::to_string(length) + " after " +
                               std::to_string(held.size() + 1) + " bytes held",
                       .bytes = held + line + "\n ok\n",
                       .straight = fits ? std::vector<std::size_t>{} : std::vector{length}});
      cases.push_back({.name = "a last line of " + std::to_string(length) + " after " +
                               std::to_string(held.size() + 1) + " bytes held",
                       .bytes = held + line,
                       .straight = fits ? std::vector<std::size_t>{} : std::vector{length}});
    }
  }
  return cases;
}

void write_all_cases() {
  for (const WriteCase& test : write_cases()) {
    begin(test.name.c_str());
    world.most_written = test.most_written;
    world.failing_write = test.failing_write;
    world.given = test.bytes;
    binoct::Descriptor descriptor = binoct::descriptor(test.number);
    const binoct::Output output = binoct::descriptor_output(descriptor);
    check(output.context == &descriptor, "the output's context is not the descriptor");
    const bool ok = output.write(output.context, test.bytes);
    const std::string expected = windows_text(test.bytes);
    check(ok == test.ok, std::string("answered ") + (ok ? "true" : "false"));
    check(descriptor.error == test.error, "error " + std::to_string(descriptor.error));
    if (test.ok) {
      check(world.written == expected, "wrote " + std::to_string(world.written.size()) +
                                           " bytes, not the " + std::to_string(expected.size()) +
                                           " of the text with CR LF, or other bytes");
    } else {
      check(expected.compare(0, world.written.size(), world.written) == 0,
            "wrote what does not begin the text with CR LF");
      check(world.writes_after_failure == 0,
            std::to_string(world.writes_after_failure) + " writes after the failed one");
    }
    if (test.writes >= 0) {
      check(static_cast<int>(world.writes.size()) == test.writes,
            "writes " + sizes_of(world.writes, false));
    }
    if (test.most_written == all && test.ok) {
      std::vector<World::Write> straight;
      std::copy_if(world.writes.begin(), world.writes.end(), std::back_inserter(straight),
                   [](const World::Write& write) { return write.straight; });
      std::vector<std::size_t> straight_sizes;
      for (const World::Write& write : straight) {
        straight_sizes.push_back(write.size);
      }
      check(straight_sizes == test.straight, "straight writes " + sizes_of(world.writes, true) +
                                                 " of " + sizes_of(world.writes, false));
    }
    for (const World::Write& write : world.writes) {
      check(write.size > 0, "a WriteFile of nothing");
    }
    end();
  }
}

// --- read: what ReadFile gives, as it is; its end at a broken pipe; a console line that begins
// with Ctrl-Z ends input; any other failure is -1 with its error kept.

struct ReadCase {
  const char* name;
  bool console;
  std::string input;
  DWORD read_error;
  std::size_t size;  // asked for
  std::ptrdiff_t got;
  int error;
};

void read_cases() {
  const ReadCase cases[] = {
      {"a pipe's bytes", false, "1010\r\n", 0, 64, 6, 0},
      {"a pipe's bytes, fewer than it holds", false, "1010\r\n", 0, 3, 3, 0},
      {"a file's end: a read of nothing", false, "", 0, 64, 0, 0},
      {"a pipe whose writer has closed: its end", false, "", ERROR_BROKEN_PIPE, 64, 0, 0},
      {"a read that fails: a directory", false, "", ERROR_INVALID_FUNCTION, 64, -1,
       ERROR_INVALID_FUNCTION},
      {"a read that fails: no access", false, "", ERROR_ACCESS_DENIED, 64, -1, ERROR_ACCESS_DENIED},
      {"a read that fails: aborted", false, "", ERROR_OPERATION_ABORTED, 64, -1,
       ERROR_OPERATION_ABORTED},
      {"a console line", true, "4\r\n", 0, 64, 3, 0},
      {"a console line of Ctrl-Z: the end", true, "\x1a\r\n", 0, 64, 0, 0},
      {"a console line that begins with Ctrl-Z: the end", true, "\x1a 10\r\n", 0, 64, 0, 0},
      {"a console line of Ctrl-Z read one byte at a time: the end", true, "\x1a\r\n", 0, 1, 0, 0},
      {"a console line with Ctrl-Z after its start", true, "1\x1a\r\n", 0, 64, 4, 0},
      {"a console line of Enter alone", true, "\r\n", 0, 64, 2, 0},
      {"a console line that begins with a tab", true, "\t1\r\n", 0, 64, 4, 0},
      {"a console line that begins with a line feed", true, "\n", 0, 64, 1, 0},
      {"a console line that begins with \\x19", true, "\x19\r\n", 0, 64, 3, 0},
      {"a console line that begins with escape", true, "\x1b\r\n", 0, 64, 3, 0},
      {"a console line that begins with 1", true, "1\r\n", 0, 1, 1, 0},
      {"Ctrl-Z from a pipe, no console", false, "\x1a\r\n", 0, 64, 3, 0},
      {"Ctrl-Z alone from a pipe", false, "\x1a", 0, 64, 1, 0},
  };
  for (const ReadCase& test : cases) {
    begin(test.name);
    world.input_console = test.console;
    world.file_types[0] = test.console ? FILE_TYPE_CHAR : FILE_TYPE_PIPE;
    world.input = test.input;
    world.read_error = test.read_error;
    binoct::Descriptor descriptor = binoct::descriptor(0);
    const binoct::Input input = binoct::descriptor_input(descriptor);
    check(input.context == &descriptor, "the input's context is not the descriptor");
    // Ctrl-Z all around what the read is given, so that a look at a byte it did not read shows.
    std::array<char, 80> buffer{};
    buffer.fill('\x1a');
    char* const into = buffer.data() + 1;
    const std::ptrdiff_t got = input.read(input.context, into, test.size);
    check(got == test.got, "read answered " + std::to_string(got));
    check(descriptor.error == test.error, "error " + std::to_string(descriptor.error));
    check(world.read_sizes == std::vector<DWORD>{static_cast<DWORD>(test.size)},
          std::to_string(world.read_sizes.size()) + " ReadFile calls, the first asked for " +
              (world.read_sizes.empty() ? "none" : std::to_string(world.read_sizes[0])));
    if (got > 0) {
      check(std::string_view(into, static_cast<std::size_t>(got)) ==
                std::string_view(test.input).substr(0, static_cast<std::size_t>(got)),
            "other bytes than the input's");
    }
    end();
  }
}

// --- may_wait: a disk file never waits, and is not looked into; a pipe waits while nothing is
// in it, and not once its other end has closed; a console, or a pipe that cannot be looked into,
// may.

struct WaitCase {
  const char* name;
  DWORD file_type;
  DWORD available;
  DWORD peek_error;
  bool may_wait;
  int peeks;
};

void may_wait_cases() {
  const WaitCase cases[] = {
      {"a disk file", FILE_TYPE_DISK, 0, 0, false, 0},
      {"a pipe with bytes in it", FILE_TYPE_PIPE, 5, 0, false, 1},
      {"a pipe with one byte in it", FILE_TYPE_PIPE, 1, 0, false, 1},
      {"an empty pipe", FILE_TYPE_PIPE, 0, 0, true, 1},
      {"a pipe whose writer has closed", FILE_TYPE_PIPE, 0, ERROR_BROKEN_PIPE, false, 1},
      {"a pipe that cannot be looked into, as Wine's", FILE_TYPE_PIPE, 0, ERROR_NOT_SUPPORTED, true,
       1},
      {"a pipe not connected", FILE_TYPE_PIPE, 0, ERROR_PIPE_NOT_CONNECTED, true, 1},
      {"a console", FILE_TYPE_CHAR, 0, ERROR_INVALID_HANDLE, true, 1},
      {"a handle of unknown type", FILE_TYPE_UNKNOWN, 0, ERROR_INVALID_FUNCTION, true, 1},
  };
  for (const WaitCase& test : cases) {
    begin(test.name);
    world.file_types[0] = test.file_type;
    world.available = test.available;
    world.peek_error = test.peek_error;
    binoct::Descriptor descriptor = binoct::descriptor(0);
    const binoct::Input input = binoct::descriptor_input(descriptor);
    const bool may_wait = input.may_wait(input.context);
    check(may_wait == test.may_wait, std::string("may_wait ") + (may_wait ? "true" : "false"));
    check(world.peeks == test.peeks, std::to_string(world.peeks) + " PeekNamedPipe calls");
    end();
  }
}

// --- descriptor_output: a disk file's position, read once; -1 where there is none.

struct PositionCase {
  const char* name;
  DWORD file_type;
  LONGLONG position;
  DWORD seek_error;
  std::int64_t file_position;
  int seeks;
};

void position_cases() {
  const PositionCase cases[] = {
      {"a disk file at its start", FILE_TYPE_DISK, 0, 0, 0, 1},
      {"a disk file at 12345", FILE_TYPE_DISK, 12345, 0, 12345, 1},
      {"a disk file past 4 GiB", FILE_TYPE_DISK, (LONGLONG{1} << 40) + 7, 0,
       (std::int64_t{1} << 40) + 7, 1},
      {"a disk file whose position cannot be read", FILE_TYPE_DISK, 0, ERROR_INVALID_PARAMETER, -1,
       1},
      {"a pipe", FILE_TYPE_PIPE, 0, 0, -1, 0},
      {"a console", FILE_TYPE_CHAR, 0, 0, -1, 0},
  };
  for (const PositionCase& test : cases) {
    begin(test.name);
    world.file_types[1] = test.file_type;
    world.position = test.position;
    world.seek_error = test.seek_error;
    binoct::Descriptor descriptor = binoct::descriptor(1);
    const binoct::Output output = binoct::descriptor_output(descriptor);
    check(output.file_position == test.file_position,
          "file_position " + std::to_string(output.file_position));
    check(world.seeks == test.seeks, std::to_string(world.seeks) + " SetFilePointerEx calls");
    check(descriptor.error == 0, "error " + std::to_string(descriptor.error));
    end();
  }
}

// --- error_text: the system's text, less the blanks and full stops at its end; "error N" where
// the system has none, or none that fits, or only blanks and full stops.

struct TextCase {
  const char* name;
  int error;
  std::string system_text;  // as the message table holds it; empty: none
  std::string shown;
};

void error_text_cases() {
  const std::string x253(253, 'x');
  const std::string x254(254, 'x');
  const TextCase cases[] = {
      {"a full disk", ERROR_DISK_FULL, "There is not enough space on the disk.\r\n",
       "There is not enough space on the disk"},
      {"a closed pipe", ERROR_NO_DATA, "The pipe is being closed.\r\n", "The pipe is being closed"},
      {"two lines: one blank between them", 1001, "First line.\r\nSecond line.\r\n",
       "First line. Second line"},
      {"full stops and blanks, all of them", 1002, "Wait. . .  \r\n", "Wait"},
      {"an insert, left as it is", ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application.\r\n",
       "%1 is not a valid Win32 application"},
      {"a text ending in a parenthesis", 1003, "Refused (by policy)\r\n", "Refused (by policy)"},
      {"a text ending in a comma", 1004, "Refused,\r\n", "Refused,"},
      {"a text ending in a hyphen", 1005, "Refused -\r\n", "Refused -"},
      {"a text ending in a slash", 1006, "Refused/\r\n", "Refused/"},
      {"a text ending in a tab", 1007, "Refused\t", "Refused\t"},
      {"a text ending in an exclamation mark", 1008, "Refused!\r\n", "Refused!"},
      {"a text of one letter", 1009, "R.\r\n", "R"},
      {"no text for the error", 12345, "", "error 12345"},
      {"a text of a line break alone", 1010, "\r\n", "error 1010"},
      {"a text of full stops and blanks alone", 1011, ". .\r\n", "error 1011"},
      {"a text that fills the 256-byte buffer", 1012, x253 + ".\r\n", x253},
      {"a text one byte too long for the buffer", 1013, x254 + ".\r\n", "error 1013"},
  };
  for (const TextCase& test : cases) {
    begin(test.name);
    if (!test.system_text.empty()) {
      world.texts.push_back({static_cast<DWORD>(test.error), test.system_text});
    }
    const std::string shown = binoct::error_text(test.error);
    check(shown == test.shown, "shown as \"" + shown + "\"");
    end();
  }
}

}  // namespace

int main() {
  static_cast<void>(std::signal(SIGABRT, on_abort));
  descriptor_cases();
  write_all_cases();
  read_cases();
  may_wait_cases();
  position_cases();
  error_text_cases();
  if (failures > 0) {
    std::printf("%d checks failed\n", failures);
    return 1;
  }
  std::printf("the Windows edge passes every case\n");
  return 0;
}
