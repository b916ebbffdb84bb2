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
#include <csetjmp>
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
  std::wstring text;
};

// The handle CreateEventW gives: the only event there is.
HANDLE const the_event = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x200));

// The system the stand-ins show, set afresh for each case.
struct World {
  std::array<DWORD, 3> file_types{FILE_TYPE_PIPE, FILE_TYPE_PIPE, FILE_TYPE_PIPE};
  // GetConsoleMode succeeds on the handle of each standard descriptor that is a console.
  std::array<bool, 3> consoles{};
  UINT console_code_page = 850;      // GetConsoleOutputCP's answer; 0: the process has no console
  std::wstring console_text;         // what WriteConsoleW wrote
  DWORD most_console_written = all;  // the most characters one WriteConsoleW takes
  int failing_console_write = 0;     // the call, counted from 1, that fails
  int console_writes = 0;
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
  // The console's control handlers: the one added, and whether a Ctrl-C (CTRL_C_EVENT) or some
  // other event comes while a read waits, once the input is used up; the system then calls the
  // handler, as it does in a thread of its own; or whether, when the read ends, the handler has
  // been called already in its own thread, and not yet ended the process.
  PHANDLER_ROUTINE handler = nullptr;
  int handlers_added = 0;
  DWORD event_during_read = 0;
  bool control_event = false;
  BOOL handler_answer = TRUE;  // what the handler answered, where it was called
  bool event_made = false;
  bool event_set = false;
  std::vector<DWORD> waits{};  // the timeout of each WaitForSingleObject
  bool exited = false;
  UINT exit_status = 0;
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
  if (number_of(handle) == 3 || mode == nullptr) {
    misuse("GetConsoleMode of no standard handle");
    return fail(ERROR_INVALID_HANDLE);
  }
  if (!world.consoles[number_of(handle)]) {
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
  if (world.input.empty() && world.control_event) {
    world.handler_answer = world.handler == nullptr ? TRUE : world.handler(world.event_during_read);
  }
  if (world.input.empty() && world.read_error != 0) {
    return fail(world.read_error);
  }
  std::size_t taken = std::min<std::size_t>(size, world.input.size());
  const std::size_t line_end = world.input.find('\n');
  if (world.consoles[0] && line_end != std::string::npos) {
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
                                 LPWSTR into, DWORD size, va_list* arguments) {
  count_call();
  constexpr DWORD installed_language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  constexpr DWORD known =
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  if ((flags & ~known) != 0 || source != nullptr || into == nullptr) {
    misuse("FormatMessageW with flags or arguments that no case gives");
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
  if (found->text.find(L"%1") != std::wstring::npos &&
      ((flags & FORMAT_MESSAGE_IGNORE_INSERTS) == 0 && arguments == nullptr)) {
    return static_cast<DWORD>(fail(ERROR_INVALID_PARAMETER));
  }
  const bool one_line = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == FORMAT_MESSAGE_MAX_WIDTH_MASK;
  std::wstring text;
  for (std::size_t at = 0; at < found->text.size(); ++at) {
    if (one_line && found->text.compare(at, 2, L"\r\n") == 0) {
      text.push_back(L' ');
      ++at;
    } else {
      text.push_back(found->text[at]);
    }
  }
  if (text.size() + 1 > size) {
    return static_cast<DWORD>(fail(ERROR_INSUFFICIENT_BUFFER));
  }
  std::copy(text.begin(), text.end(), into);
  into[text.size()] = L'\0';
  return static_cast<DWORD>(text.size());
}

// A console's own write of UTF-16 text: each call takes all it is given.
BOOL WINAPI fake_write_console(HANDLE handle, const void* text, DWORD length, LPDWORD written,
                               LPVOID reserved) {
  count_call();
  if (number_of(handle) == 3 || !world.consoles[number_of(handle)] || written == nullptr ||
      reserved != nullptr) {
    misuse("WriteConsoleW of no console, or with no count");
    return fail(ERROR_INVALID_HANDLE);
  }
  // A call that fails leaves the count as it was: only the calls that succeed set it.
  if (++world.console_writes == world.failing_console_write) {
    return fail(ERROR_INVALID_HANDLE);
  }
  const DWORD taken = std::min(length, world.most_console_written);
  world.console_text.append(static_cast<const wchar_t*>(text), taken);
  *written = taken;
  return TRUE;
}

UINT WINAPI fake_get_console_output_cp() {
  count_call();
  return world.console_code_page;
}

// The bytes of `character` in `code_page`: the code pages of a German console (850), of German
// Windows's ANSI texts (1252) and UTF-8; '?' where the code page has no byte for it.
std::string bytes_in(UINT code_page, wchar_t character) {
  if (character < 0x80) {
    return std::string(1, static_cast<char>(character));
  }
  if (code_page == CP_UTF8) {
    std::string bytes;
    const auto point = static_cast<unsigned>(character);
    if (point < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (point >> 6U)));
    } else {
      bytes.push_back(static_cast<char>(0xE0 | (point >> 12U)));
      bytes.push_back(static_cast<char>(0x80 | ((point >> 6U) & 0x3F)));
    }
    bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    return bytes;
  }
  struct Known {
    wchar_t character;
    char in_850;
    char in_1252;
  };
  constexpr Known known[] = {
      {L'\u00e4', '\x84', '\xe4'}, {L'\u00fc', '\x81', '\xfc'}, {L'\u20ac', '?', '\x80'}};
  for (const Known& each : known) {
    if (each.character == character) {
      return std::string(1, code_page == 850 ? each.in_850 : each.in_1252);
    }
  }
  return "?";
}

int WINAPI fake_wide_char_to_multi_byte(UINT code_page, DWORD flags, LPCWCH text, int length,
                                        LPSTR into, int size, LPCCH default_character,
                                        LPBOOL used_default) {
  count_call();
  if ((code_page != CP_UTF8 && code_page != 850 && code_page != 1252) || flags != 0 || length < 0 ||
      into == nullptr || default_character != nullptr || used_default != nullptr) {
    misuse("WideCharToMultiByte of a code page or with arguments that no case gives");
    return static_cast<int>(fail(ERROR_INVALID_PARAMETER));
  }
  std::string bytes;
  for (int at = 0; at < length; ++at) {
    bytes += bytes_in(code_page, text[at]);
  }
  if (bytes.size() > static_cast<std::size_t>(size)) {
    return static_cast<int>(fail(ERROR_INSUFFICIENT_BUFFER));
  }
  std::copy(bytes.begin(), bytes.end(), into);
  return static_cast<int>(bytes.size());
}

BOOL WINAPI fake_set_console_ctrl_handler(PHANDLER_ROUTINE handler, BOOL add) {
  count_call();
  if (handler == nullptr || add != TRUE) {
    misuse("SetConsoleCtrlHandler that removes a handler, or ignores Ctrl-C");
    return fail(ERROR_INVALID_PARAMETER);
  }
  world.handler = handler;
  ++world.handlers_added;
  return TRUE;
}

HANDLE WINAPI fake_create_event(LPSECURITY_ATTRIBUTES security, BOOL manual_reset,
                                BOOL initially_set, LPCWSTR name) {
  count_call();
  if (security != nullptr || manual_reset != TRUE || initially_set != FALSE || name != nullptr ||
      world.event_made) {
    misuse("CreateEventW of an event that is no unnamed manual one, or a second one");
  }
  world.event_made = true;
  return the_event;
}

BOOL WINAPI fake_set_event(HANDLE event) {
  count_call();
  if (event != the_event) {
    misuse("SetEvent of no event made");
    return fail(ERROR_INVALID_HANDLE);
  }
  world.event_set = true;
  return TRUE;
}

DWORD WINAPI fake_wait_for_single_object(HANDLE event, DWORD timeout) {
  count_call();
  if (event != the_event) {
    misuse("WaitForSingleObject of no event made");
    return static_cast<DWORD>(fail(ERROR_INVALID_HANDLE));
  }
  world.waits.push_back(timeout);
  return world.event_set ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// ExitProcess ends the case: it goes back to where the case called the edge (calling_edge).
std::jmp_buf case_exit;

void WINAPI fake_exit_process(UINT status) {
  count_call();
  world.exited = true;
  world.exit_status = status;
  std::longjmp(case_exit, 1);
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
decltype(&FormatMessageW) __imp_FormatMessageW = fake_format_message;
decltype(&WriteConsoleW) __imp_WriteConsoleW = fake_write_console;
decltype(&GetConsoleOutputCP) __imp_GetConsoleOutputCP = fake_get_console_output_cp;
decltype(&WideCharToMultiByte) __imp_WideCharToMultiByte = fake_wide_char_to_multi_byte;
decltype(&SetConsoleCtrlHandler) __imp_SetConsoleCtrlHandler = fake_set_console_ctrl_handler;
decltype(&CreateEventW) __imp_CreateEventW = fake_create_event;
decltype(&SetEvent) __imp_SetEvent = fake_set_event;
decltype(&WaitForSingleObject) __imp_WaitForSingleObject = fake_wait_for_single_object;
decltype(&ExitProcess) __imp_ExitProcess = fake_exit_process;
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

std::string sizes_of(const std::vector<World::Write>& writes) {
  std::string shown;
  for (const World::Write& write : writes) {
    if (!shown.empty()) {
      shown.push_back(' ');
    }
    shown.append(std::to_string(write.size));
  }
  return "{" + shown + "}";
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

// --- write_all: the bytes as they are given, CR LF and all, each WriteFile straight from them,
// for as long as WriteFile takes some; a failed write ends it, with that write's error.

struct WriteCase {
  std::string name;
  std::string bytes;
  int number = 1;  // the descriptor written
  DWORD most_written = all;
  int failing_write = 0;
  bool ok = true;
  int error = 0;
  std::size_t writes = 1;  // how many WriteFile calls there are
};

std::vector<WriteCase> write_cases() {
  const std::string digits(600, '7');
  const std::string prompts =
      "input tedad adad mabnaye 2 \r\n input number \r\n mabnaye  8 =1752\r\n input tedad adad "
      "mabnaye 8 \r\n input number ";
  return {
      {.name = "the prompts in one write", .bytes = prompts},
      {.name = "the prompts on standard error", .bytes = prompts, .number = 2},
      {.name = "nothing: no write", .bytes = "", .writes = 0},
      {.name = "a line feed alone stays one", .bytes = "\n"},
      {.name = "a carriage return stays as it is", .bytes = "a\r\nb\r"},
      {.name = "a block of digits", .bytes = digits + "\r\n" + digits},
      {.name = "a WriteFile of one byte at a time",
       .bytes = prompts,
       .most_written = 1,
       .writes = prompts.size()},
      {.name = "a WriteFile of 100 bytes at a time",
       .bytes = digits,
       .most_written = 100,
       .writes = 6},
      {.name = "a WriteFile that takes nothing: the disk is full",
       .bytes = prompts,
       .most_written = 0,
       .ok = false,
       .error = ERROR_DISK_FULL},
      {.name = "WriteFile fails at once",
       .bytes = digits,
       .failing_write = 1,
       .ok = false,
       .error = ERROR_NO_DATA},
      {.name = "WriteFile fails after a short write",
       .bytes = digits,
       .most_written = 250,
       .failing_write = 3,
       .ok = false,
       .error = ERROR_NO_DATA,
       .writes = 3},
  };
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
    check(ok == test.ok, std::string("answered ") + (ok ? "true" : "false"));
    check(descriptor.error == test.error, "error " + std::to_string(descriptor.error));
    if (test.ok) {
      check(world.written == test.bytes,
            "wrote " + std::to_string(world.written.size()) + " bytes, not the " +
                std::to_string(test.bytes.size()) + " given, or other bytes");
    } else {
      check(test.bytes.compare(0, world.written.size(), world.written) == 0,
            "wrote what does not begin the bytes given");
      check(world.writes_after_failure == 0,
            std::to_string(world.writes_after_failure) + " writes after the failed one");
    }
    check(world.writes.size() == test.writes, "writes " + sizes_of(world.writes));
    for (const World::Write& write : world.writes) {
      check(write.size > 0, "a WriteFile of nothing");
      check(write.straight, "a WriteFile of bytes copied from those given");
    }
    end();
  }
}

// --- read: what ReadFile gives, as it is; its end at a broken pipe; a console line that begins
// with Ctrl-Z ends input; any other failure is -1 with its error kept. A file's or a pipe's input
// is text that a Ctrl-Z ends (which the decoding does), a console's is not. At a console, a read
// that gives nothing or is aborted waits a moment for the control handler: after Ctrl-C or
// Ctrl-Break, the process ends with STATUS_CONTROL_C_EXIT, and the handler leaves the event to
// the handler itself ends it so, as soon as the system calls it, and the read, which the system
// may end before it calls the handler, ends it so where the handler has been called by the end of
// a short wait; after no event, or another one, it is the end of input or a read error, as
// without a console.

struct ReadCase {
  const char* name;
  bool console;
  std::string input;
  DWORD read_error;
  std::size_t size;  // asked for
  std::ptrdiff_t got;
  int error;
  bool control_event = false;  // the system calls the handler while the read waits
  DWORD event = CTRL_C_EVENT;
  bool ends_the_process = false;
  bool handler_running = false;  // the handler has set the event, and is ending the process
};

// The control handler called with `event`; false where it ended the process instead of answering.
bool call_handler(DWORD event, BOOL& answer) {
  if (setjmp(case_exit) != 0) {
    return false;
  }
  answer = world.handler(event);
  return true;
}

// The input's read, once; false where the edge ended the process instead of answering.
bool read_once(const binoct::Input& input, char* into, std::size_t size, std::ptrdiff_t& got) {
  if (setjmp(case_exit) != 0) {
    return false;
  }
  got = input.read(input.context, into, size);
  return true;
}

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
      {"a console read of nothing after Ctrl-C", true, "", 0, 64, 0, 0, true, CTRL_C_EVENT, true},
      {"a console read of nothing after Ctrl-Break", true, "", 0, 64, 0, 0, true, CTRL_BREAK_EVENT,
       true},
      {"a console read aborted by Ctrl-C", true, "", ERROR_OPERATION_ABORTED, 64, 0, 0, true,
       CTRL_C_EVENT, true},
      {"a console read of nothing, no Ctrl-C: the end", true, "", 0, 64, 0, 0},
      {"a console read aborted, no Ctrl-C: a read error", true, "", ERROR_OPERATION_ABORTED, 64, -1,
       ERROR_OPERATION_ABORTED},
      {"a console read that fails otherwise: a read error at once", true, "", ERROR_ACCESS_DENIED,
       64, -1, ERROR_ACCESS_DENIED},
      {"a console read that fails with an error above abortion's: a read error at once", true, "",
       ERROR_DEVICE_NOT_CONNECTED, 64, -1, ERROR_DEVICE_NOT_CONNECTED},
      {"a console read of nothing as the console closes: the end", true, "", 0, 64, 0, 0, true,
       CTRL_CLOSE_EVENT},
      {"a pipe's read at a console's Ctrl-C", false, "", ERROR_BROKEN_PIPE, 64, 0, 0, true,
       CTRL_C_EVENT, true},
      {"a console read of nothing while the handler ends the process", true, "", 0, 64, 0, 0, false,
       CTRL_C_EVENT, true, true},
      {"a console read aborted while the handler ends the process", true, "",
       ERROR_OPERATION_ABORTED, 64, 0, 0, false, CTRL_C_EVENT, true, true},
  };
  // The read's buffer is all Ctrl-Z around what it is given, so that a look at a byte it did not
  // read shows; and then all x, so that a byte of a read of nothing is not taken for a Ctrl-Z.
  for (const char fill : {'\x1a', 'x'}) {
    for (const ReadCase& test : cases) {
      begin(test.name);
      world.consoles[0] = test.console;
      world.file_types[0] = test.console ? FILE_TYPE_CHAR : FILE_TYPE_PIPE;
      world.input = test.input;
      world.read_error = test.read_error;
      world.control_event = test.control_event;
      world.event_during_read = test.event;
      binoct::Descriptor descriptor = binoct::descriptor(0);
      const binoct::Input input = binoct::descriptor_input(descriptor);
      world.event_set = test.handler_running;
      check(input.context == &descriptor, "the input's context is not the descriptor");
      check(input.ends_at_ctrl_z == !test.console,
            std::string("ends_at_ctrl_z ") + (input.ends_at_ctrl_z ? "true" : "false"));
      check(world.handlers_added == 1,
            std::to_string(world.handlers_added) + " control handlers added");
      std::array<char, 80> buffer{};
      buffer.fill(fill);
      char* const into = buffer.data() + 1;
      std::ptrdiff_t got = 0;
      const bool answered = read_once(input, into, test.size, got);
      check(answered != test.ends_the_process,
            answered ? "the read answered" : "the edge ended the process");
      if (!answered) {
        check(world.exit_status == STATUS_CONTROL_C_EXIT,
              "ended with status " + std::to_string(world.exit_status));
        end();
        continue;
      }
      check(got == test.got, "read answered " + std::to_string(got));
      // A read of nothing or an aborted one, not a line of Ctrl-Z nor another failure.
      const bool nothing_or_aborted =
          test.input.empty() &&
          (test.read_error == 0 || test.read_error == ERROR_OPERATION_ABORTED);
      const std::size_t waits = test.console && nothing_or_aborted ? 1 : 0;
      check(world.waits.size() == waits &&
                std::all_of(world.waits.begin(), world.waits.end(),
                            [](DWORD timeout) { return timeout > 0 && timeout < INFINITE; }),
            std::to_string(world.waits.size()) + " waits for the control handler, or endless");
      if (test.control_event) {
        check(world.handler_answer == FALSE, "the handler kept the system's own from the event");
      }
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
}

// --- the console control handler, wherever the program is when the system calls it: Ctrl-C and
// Ctrl-Break end the process with STATUS_CONTROL_C_EXIT, the other events are the system's.

void control_handler_cases() {
  struct HandlerCase {
    const char* name;
    DWORD event;
    bool ends_the_process;
  };
  const HandlerCase cases[] = {
      {"Ctrl-C", CTRL_C_EVENT, true},
      {"Ctrl-Break", CTRL_BREAK_EVENT, true},
      {"the console closing", CTRL_CLOSE_EVENT, false},
      {"the user logging off", CTRL_LOGOFF_EVENT, false},
      {"the system shutting down", CTRL_SHUTDOWN_EVENT, false},
  };
  for (const HandlerCase& test : cases) {
    for (const bool console : {false, true}) {
      begin(test.name);
      world.consoles[0] = console;
      binoct::Descriptor descriptor = binoct::descriptor(0);
      static_cast<void>(binoct::descriptor_input(descriptor));
      check(world.handler != nullptr, "no control handler added");
      if (world.handler == nullptr) {
        end();
        continue;
      }
      BOOL answer = TRUE;
      if (call_handler(test.event, answer)) {
        check(!test.ends_the_process, "the process went on");
        check(answer == FALSE, "the handler kept the system's own from the event");
      } else {
        check(test.ends_the_process, "the process ended");
        check(world.exit_status == STATUS_CONTROL_C_EXIT,
              "ended with status " + std::to_string(world.exit_status));
        check(world.event_set == console, "the event for the read is not set, or was made");
      }
      end();
    }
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

// --- complain: "binoct: ", what went wrong, ": " and the system's text for the error, with CR LF.
// The text is FormatMessageW's, less the blanks and full stops at its end; "error N" where the
// system has none, or none that fits, or only blanks and full stops. To a console it goes with
// WriteConsoleW, as UTF-16; elsewhere in the console's output code page, or in UTF-8 where the
// process has no console.

// `text`, all of it below 128, as bytes.
std::string narrow(std::wstring_view text) {
  std::string bytes;
  for (const wchar_t character : text) {
    bytes.push_back(static_cast<char>(character));
  }
  return bytes;
}

struct TextCase {
  const char* name;
  int error;
  std::wstring system_text;  // as the message table holds it; empty: none
  std::wstring shown;
};

void text_shape_cases() {
  const std::wstring x253(253, L'x');
  const std::wstring x254(254, L'x');
  const TextCase cases[] = {
      {"a full disk", ERROR_DISK_FULL, L"There is not enough space on the disk.\r\n",
       L"There is not enough space on the disk"},
      {"a closed pipe", ERROR_NO_DATA, L"The pipe is being closed.\r\n",
       L"The pipe is being closed"},
      {"two lines: one blank between them", 1001, L"First line.\r\nSecond line.\r\n",
       L"First line. Second line"},
      {"full stops and blanks, all of them", 1002, L"Wait. . .  \r\n", L"Wait"},
      {"an insert, left as it is", ERROR_BAD_EXE_FORMAT,
       L"%1 is not a valid Win32 application.\r\n", L"%1 is not a valid Win32 application"},
      {"a text ending in a parenthesis", 1003, L"Refused (by policy)\r\n", L"Refused (by policy)"},
      {"a text ending in a comma", 1004, L"Refused,\r\n", L"Refused,"},
      {"a text ending in a hyphen", 1005, L"Refused -\r\n", L"Refused -"},
      {"a text ending in a slash", 1006, L"Refused/\r\n", L"Refused/"},
      {"a text ending in a tab", 1007, L"Refused\t", L"Refused\t"},
      {"a text ending in an exclamation mark", 1008, L"Refused!\r\n", L"Refused!"},
      {"a text of one letter", 1009, L"R.\r\n", L"R"},
      {"no text for the error", 12345, L"", L"error 12345"},
      {"a text of a line break alone", 1010, L"\r\n", L"error 1010"},
      {"a text of full stops and blanks alone", 1011, L". .\r\n", L"error 1011"},
      {"a text that fills the 256-character buffer", 1012, x253 + L".\r\n", x253},
      {"a text one character too long for the buffer", 1013, x254 + L".\r\n", L"error 1013"},
  };
  for (const TextCase& test : cases) {
    begin(test.name);
    world.console_code_page = 0;  // no console: UTF-8, which is ASCII as it is
    if (!test.system_text.empty()) {
      world.texts.push_back({static_cast<DWORD>(test.error), test.system_text});
    }
    binoct::complain("write error", test.error);
    const std::string expected = "binoct: write error: " + narrow(test.shown) + "\r\n";
    check(world.written == expected, "shown as \"" + world.written + "\"");
    end();
  }
}

struct ComplaintCase {
  const char* name;
  std::string what;
  int error;
  std::wstring system_text;
  bool console;             // standard error is a console
  UINT code_page;           // the console's output code page; 0: no console
  std::wstring on_console;  // what WriteConsoleW takes
  std::string written;      // what WriteFile takes
  DWORD most_written = all;
  int failing_write = 0;
  std::size_t writes = 1;
  DWORD most_console_written = all;
  int failing_console_write = 0;
  int console_writes = 0;
};

void complaint_cases() {
  const std::wstring full = L"Datentr\u00e4ger voll.\r\n";
  const std::string cut(510, 'w');
  const ComplaintCase cases[] = {
      {"to a console, as UTF-16", "write error", ERROR_DISK_FULL, full, true, 850,
       L"binoct: write error: Datentr\u00e4ger voll\r\n", "", all, 0, 0, all, 0, 1},
      {"to a console that takes 10 characters a call", "write error", ERROR_DISK_FULL, full, true,
       850, L"binoct: write error: Datentr\u00e4ger voll\r\n", "", all, 0, 0, 10, 0, 4},
      {"to a console that takes one character a call", "write error", ERROR_DISK_FULL, full, true,
       850, L"binoct: write error: Datentr\u00e4ger voll\r\n", "", all, 0, 0, 1, 0, 39},
      {"to a console that takes none: nothing more is tried", "write error", ERROR_DISK_FULL, full,
       true, 850, L"", "", all, 0, 0, 0, 0, 1},
      {"to a console whose write fails: nothing more is tried", "write error", ERROR_DISK_FULL,
       full, true, 850, L"", "", all, 0, 0, all, 1, 1},
      {"to a console whose second write fails: nothing more is tried", "write error",
       ERROR_DISK_FULL, full, true, 850, L"binoct: w", "", all, 0, 0, 9, 2, 2},
      {"to a file, in the console's code page 850", "write error", ERROR_DISK_FULL, full, false,
       850, L"", "binoct: write error: Datentr\x84ger voll\r\n"},
      {"to a pipe, in the console's code page 1252", "read error", ERROR_DISK_FULL, full, false,
       1252, L"", "binoct: read error: Datentr\xe4ger voll\r\n"},
      {"with no console, as UTF-8", "write error", ERROR_DISK_FULL, full, false, 0, L"",
       "binoct: write error: Datentr\xc3\xa4ger voll\r\n"},
      {"a character that the code page lacks", "write error", 1, L"Kosten \u20ac\r\n", false, 850,
       L"", "binoct: write error: Kosten ?\r\n"},
      {"no error, only what went wrong", "out of memory", 0, L"", false, 850, L"",
       "binoct: out of memory\r\n"},
      {"no error, to a console", "out of memory", 0, L"", true, 850, L"binoct: out of memory\r\n",
       "", all, 0, 0, all, 0, 1},
      {"a WriteFile of a byte at a time", "out of memory", 0, L"", false, 850, L"",
       "binoct: out of memory\r\n", 1, 0, 23},
      {"a WriteFile that fails: nothing more is tried", "out of memory", 0, L"", false, 850, L"",
       "", all, 1, 1},
      {"a line cut at 512 characters", std::string(600, 'w'), 0, L"", false, 850, L"",
       "binoct: " + cut.substr(8) + "\r\n"},
  };
  for (const ComplaintCase& test : cases) {
    begin(test.name);
    world.consoles[2] = test.console;
    world.console_code_page = test.code_page;
    world.most_written = test.most_written;
    world.failing_write = test.failing_write;
    world.most_console_written = test.most_console_written;
    world.failing_console_write = test.failing_console_write;
    if (!test.system_text.empty()) {
      world.texts.push_back({static_cast<DWORD>(test.error), test.system_text});
    }
    binoct::complain(test.what, test.error);
    check(world.console_writes == test.console_writes,
          std::to_string(world.console_writes) + " WriteConsoleW calls");
    check(world.console_text == test.on_console, "WriteConsoleW took other text, or none");
    check(world.written == test.written, "WriteFile took \"" + world.written + "\"");
    check(world.writes.size() == test.writes, "writes " + sizes_of(world.writes));
    end();
  }
}

}  // namespace

int main() {
  static_cast<void>(std::signal(SIGABRT, on_abort));
  descriptor_cases();
  write_all_cases();
  read_cases();
  control_handler_cases();
  may_wait_cases();
  position_cases();
  text_shape_cases();
  complaint_cases();
  if (failures > 0) {
    std::printf("%d checks failed\n", failures);
    return 1;
  }
  std::printf("the Windows edge passes every case\n");
  return 0;
}
