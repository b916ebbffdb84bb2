#include "descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace binoct {
namespace {

// The longest line a terminal hands over in canonical mode; what is typed past it is dropped
// (the line feed still goes in). Where the system's figure is not known here, 0: nothing is said.
#ifdef __linux__
constexpr std::size_t terminal_line_limit = 4095;
constexpr std::string_view line_limit_message =
    "a line reached the terminal's limit of 4095 characters, so characters may have been "
    "dropped; longer numerals can come from a file or a pipe";
#else
constexpr std::size_t terminal_line_limit = 0;
constexpr std::string_view line_limit_message;
#endif

Descriptor& descriptor_of(void* context) {
  return *static_cast<Descriptor*>(context);
}

// The call found a non-blocking descriptor not ready.
bool would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Waits, with one poll(2) where it is not interrupted, until `descriptor` is ready for `events`.
// False when poll fails, whose error is kept.
bool wait_until_ready(Descriptor& descriptor, short events) {
  pollfd ready{descriptor.number, events, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) {
      descriptor.error = errno;
      return false;
    }
  }
  return true;
}

// Follows the lines of `bytes`, just read from a terminal, and says so on standard error where
// one reaches the terminal's limit: once a line, when its characters reach it.
void watch_line_limit(Descriptor& input, std::string_view bytes) {
  while (true) {
    const std::size_t line_end = std::min(bytes.find('\n'), bytes.size());
    const std::size_t before = input.line_length;
    input.line_length += line_end;
    if (before < input.line_limit && input.line_length >= input.line_limit) {
      complain(line_limit_message, 0);
    }
    if (line_end == bytes.size()) {
      return;
    }
    input.line_length = 0;
    bytes.remove_prefix(line_end + 1);
  }
}

std::ptrdiff_t read_some(void* context, char* into, std::size_t size) {
  Descriptor& input = descriptor_of(context);
  while (true) {
    const ssize_t got = read(input.number, into, size);
    if (got >= 0) {
      if (input.line_limit > 0) {
        watch_line_limit(input, {into, static_cast<std::size_t>(got)});
      }
      return got;
    }
    if (errno == EINTR) {
      continue;
    }
    if (!would_block(errno)) {
      input.error = errno;
      return -1;
    }
    if (!wait_until_ready(input, POLLIN)) {
      return -1;
    }
  }
}

bool may_wait(void* context) {
  const Descriptor& input = descriptor_of(context);
  if (input.regular_file) {
    return false;
  }
  pollfd ready{input.number, POLLIN, 0};
  int answer = 0;
  do {
    answer = poll(&ready, 1, 0);
  } while (answer < 0 && errno == EINTR);
  // Only data or a hang-up says that a read returns at once. Where poll fails, or cannot watch the
  // descriptor (POLLNVAL: some systems' poll cannot watch a terminal) or reports an error
  // (POLLERR), it cannot tell, and the read may wait.
  const bool readable = (ready.revents & (POLLIN | POLLHUP)) != 0;
  const bool unknown = (ready.revents & (POLLNVAL | POLLERR)) != 0;
  return answer <= 0 || !readable || unknown;
}

// The room binoct asks a pipe for, and the least it asks for where the system refuses more: a
// pipe's default.
constexpr int pipe_room = 1 << 20;
constexpr int least_pipe_room = 1 << 16;

// Asks the pipe `number` for up to pipe_room bytes of room, halving the ask where the system
// refuses it (EPERM: above what an unprivileged process may ask, /proc/sys/fs/pipe-max-size), and
// never for less than the pipe has.
void grow_pipe(int number) {
#ifdef F_SETPIPE_SZ
  const int room = fcntl(number, F_GETPIPE_SZ);
  for (int wanted = pipe_room; room >= 0 && wanted > room && wanted >= least_pipe_room;
       wanted /= 2) {
    if (fcntl(number, F_SETPIPE_SZ, wanted) >= 0 || errno != EPERM) {
      return;
    }
  }
#else
  static_cast<void>(number);
#endif
}

bool write_all(void* context, std::string_view bytes) {
  Descriptor& output = descriptor_of(context);
  reserve_ahead(output.space, bytes.size());
  while (!bytes.empty()) {
    const ssize_t written = write(output.number, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && would_block(errno)) {
      if (!wait_until_ready(output, POLLOUT)) {
        return false;
      }
      continue;
    }
    if (written <= 0) {
      // A write of nothing would be tried for ever; the system means the room has run out.
      output.error = written < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    output.space.position += written;
  }
  return true;
}

// The position of the next byte written to `descriptor`, a regular file, or -1 where it cannot be
// told (past 2 GiB with a 32-bit off_t, where lseek fails with EOVERFLOW). Appended output goes
// to the file's end, wherever the offset stands before the first write. Its space is reserved
// ahead where the output is known not to be appended: others may be writing to that end too.
off_t next_write_position(Descriptor& descriptor) {
  const int flags = fcntl(descriptor.number, F_GETFL);
  if (flags >= 0 && (flags & O_APPEND) != 0) {
    struct stat status {};
    return fstat(descriptor.number, &status) == 0 ? status.st_size : -1;
  }
  const off_t position = lseek(descriptor.number, 0, SEEK_CUR);
  if (flags >= 0) {
    descriptor.space = file_space(descriptor.number, position);
  }
  return position;
}

}  // namespace

Descriptor descriptor(int number) {
  Descriptor result;
  result.number = number;
  struct stat status {};
  if (fstat(number, &status) == 0) {
    result.regular_file = S_ISREG(status.st_mode);
    result.character_device = S_ISCHR(status.st_mode);
    result.pipe = S_ISFIFO(status.st_mode);
  }
  return result;
}

Input descriptor_input(Descriptor& descriptor) {
  termios terminal{};
  if (descriptor.character_device && tcgetattr(descriptor.number, &terminal) == 0 &&
      (terminal.c_lflag & ICANON) != 0) {
    descriptor.line_limit = terminal_line_limit;
  }
  return {read_some, may_wait, &descriptor};
}

Output descriptor_output(Descriptor& descriptor) {
  Output output{write_all, &descriptor, -1};
  if (descriptor.pipe) {
    grow_pipe(descriptor.number);
  }
  if (descriptor.regular_file) {
    output.file_position = next_write_position(descriptor);
  }
  return output;
}

void finish_output(Descriptor& descriptor) {
  give_back_space(descriptor.space);
}

void complain(std::string_view what, int error) {
  std::array<char, 512> line{};
  std::size_t length = 0;
  const auto append = [&](std::string_view part) {
    const std::size_t taken = std::min(part.size(), line.size() - 1 - length);
    std::memcpy(line.data() + length, part.data(), taken);
    length += taken;
  };
  append("binoct: ");
  append(what);
  if (error != 0) {
    append(": ");
    append(std::strerror(error));
  }
  line[length++] = '\n';
  Descriptor standard_error;
  standard_error.number = STDERR_FILENO;
  static_cast<void>(write_all(&standard_error, {line.data(), length}));
}

}  // namespace binoct
