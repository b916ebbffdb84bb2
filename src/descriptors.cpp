#include "descriptors.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace binoct {
namespace {

Descriptor& descriptor_of(void* context) {
  return *static_cast<Descriptor*>(context);
}

std::ptrdiff_t read_some(void* context, char* into, std::size_t size) {
  Descriptor& input = descriptor_of(context);
  while (true) {
    const ssize_t got = read(input.number, into, size);
    if (got >= 0) {
      return got;
    }
    if (errno != EINTR) {
      input.error = errno;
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

bool write_all(void* context, std::string_view bytes) {
  Descriptor& output = descriptor_of(context);
  while (!bytes.empty()) {
    const ssize_t written = write(output.number, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // A write of nothing would be tried for ever; the system means the room has run out.
      output.error = written < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Descriptor descriptor(int number) {
  Descriptor result;
  result.number = number;
  struct stat status {};
  result.regular_file = fstat(number, &status) == 0 && S_ISREG(status.st_mode);
  return result;
}

Input descriptor_input(Descriptor& descriptor) {
  return {read_some, may_wait, &descriptor};
}

Output descriptor_output(Descriptor& descriptor) {
  Output output{write_all, &descriptor, -1};
  if (descriptor.regular_file) {
    const off_t position = lseek(descriptor.number, 0, SEEK_CUR);
    output.file_position = position < 0 ? -1 : position;
  }
  return output;
}

const char* error_text(int error) {
  return std::strerror(error);
}

}  // namespace binoct
