// The process's edge: the dialogue's input and output (channels.h) over file descriptors, with
// read(2), write(2) and poll(2). Interrupted calls are retried and short writes completed; a
// descriptor set non-blocking (O_NONBLOCK, which a parent or an earlier program may have left on
// a shared pipe or terminal) is waited for with poll(2) where it is not ready, so that nothing is
// lost. The error of a call that fails is kept from that call, so that nothing after it can change
// which error is reported. On Windows, windows_handles.cpp gives the same over the standard
// handles.
#pragma once

#include <cstddef>
#include <string_view>

#include "channels.h"
#include "file_space.h"

namespace binoct {

struct Descriptor {
  int number = -1;
  // A regular file, whose reads never wait: nothing need be shown before them, and no system
  // call asks whether they would.
  bool regular_file = false;
  bool character_device = false;  // a terminal, perhaps
  bool pipe = false;
  // Where the descriptor is a terminal that hands over whole lines (canonical mode), the most
  // characters a line can have there, the rest of a longer one being dropped; 0 otherwise.
  std::size_t line_limit = 0;
  std::size_t line_length = 0;  // characters read since the last line feed
  FileSpace space;              // where it is a regular file written to and not appended to
  // errno of the call that failed (on Windows, its GetLastError), or 0 while none has
  int error = 0;
};

// The descriptor `number`, told apart as a regular file, a character device, a pipe or none of
// them with one fstat(2).
[[nodiscard]] Descriptor descriptor(int number);

// Reads from `descriptor`: read(2) at most `size` bytes, retried while interrupted, and after a
// poll(2) for input where the descriptor is non-blocking and has none yet. Before a read that may
// wait, `may_wait` asks poll(2) with a zero timeout, one system call, and only where the
// descriptor is no regular file. Where it is a terminal in canonical mode (one tcgetattr(3) here,
// on character devices only), a line that reaches the terminal's limit, so that characters typed
// past it may have been dropped, is said on standard error, in one line; what was received is
// used as it is.
[[nodiscard]] Input descriptor_input(Descriptor& descriptor);

// Writes to `descriptor` with write(2) until every byte is written, retried while interrupted,
// and after a poll(2) for room where the descriptor is non-blocking and full. Where the
// descriptor is a regular file, the position of the next byte is read once here: with lseek(2),
// or, where it appends (O_APPEND, asked with one fcntl(2)), as the file's size from fstat(2).
// Where the descriptor is a pipe (Linux), its room is asked to grow to 1 MiB before the first
// write, or to the most the system lets the process ask below that (a power of two, no less than
// 64 KiB), so that a block of output is not many wake-ups of the writer and the reader; a pipe is
// never made smaller, and a refusal changes nothing (fcntl(2): F_GETPIPE_SZ, F_SETPIPE_SZ).
// Where it is a regular file not appended to, its space is reserved ahead of the writes
// (file_space.h), which no byte, size or outcome of the output shows.
[[nodiscard]] Output descriptor_output(Descriptor& descriptor);

// Gives back the file space reserved ahead of `descriptor`'s output and not used (file_space.h).
// The process entry calls it once the dialogue has ended, and where memory runs out. A write that
// passes the file's size limit, and may end the process by SIGXFSZ, needs none: nothing is
// reserved past the limit, which the file has reached.
void finish_output(Descriptor& descriptor);

// Says on standard error, in one line: "binoct: ", `what`, and where `error` (a Descriptor's) is
// not 0, ": " and the system's own text for it, strerror(3)'s. It writes as descriptor_output's
// writes do: interrupted calls retried, short writes completed, a non-blocking standard error
// waited for, so that the line is never lost; where it cannot be written, nothing more is tried.
// The line is at most 512 bytes, cut there. It allocates nothing, so that it can say that memory
// ran out. On Windows the system's text is FormatMessageW's, in the user's language: where
// standard error is a console the line goes to it with WriteConsoleW, so that any language shows
// right; elsewhere (a file, a pipe) it is written in the code page of the process's console, as
// that console would show it, or in UTF-8 where the process has no console.
void complain(std::string_view what, int error);

}  // namespace binoct
