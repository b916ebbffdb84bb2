#include "file_space.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace binoct {
namespace {

constexpr std::int64_t reserve_after = std::int64_t{4} << 20;
constexpr std::int64_t reserve_step = std::int64_t{32} << 20;

// Reserves the `length` bytes of the file `number` from `from` on, keeping its size; false where
// that cannot be done.
bool reserve(int number, std::int64_t from, std::int64_t length) {
#ifdef FALLOC_FL_KEEP_SIZE
  return fallocate(number, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                   static_cast<off_t>(length)) == 0;
#else
  static_cast<void>(number);
  static_cast<void>(from);
  static_cast<void>(length);
  return false;
#endif
}

void punch_out(int number, std::int64_t from, std::int64_t length) {
#ifdef FALLOC_FL_PUNCH_HOLE
  static_cast<void>(fallocate(number, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                              static_cast<off_t>(from), static_cast<off_t>(length)));
#else
  static_cast<void>(number);
  static_cast<void>(from);
  static_cast<void>(length);
#endif
}

}  // namespace

FileSpace file_space(int number, std::int64_t position) {
  FileSpace space;
  rlimit limit{};
  if (position < 0 || getrlimit(RLIMIT_FSIZE, &limit) != 0) {
    return space;
  }
  // Where off_t has 32 bits, a file past 2 GiB cannot be written: no more is reserved either.
  constexpr std::int64_t most = std::numeric_limits<off_t>::max();
  space.number = number;
  space.reserving = true;
  space.position = position;
  space.began = position;
  space.reserved_end = position;
  space.size_limit = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(most)
                         ? most
                         : static_cast<std::int64_t>(limit.rlim_cur);
  return space;
}

void reserve_ahead(FileSpace& space, std::size_t size) {
  const std::int64_t room = space.size_limit - space.position;
  if (!space.reserving || room < 0 || static_cast<std::uint64_t>(room) < size) {
    return;
  }
  const std::int64_t end = space.position + static_cast<std::int64_t>(size);
  if (end - space.began <= reserve_after || end <= space.reserved_end) {
    return;
  }
  const std::int64_t from = std::max(space.reserved_end, space.position);
  const std::int64_t length = std::min(reserve_step, space.size_limit - from);
  // A reservation that fails may have taken a part of its space, which is given back all the
  // same.
  space.reserved_end = from + length;
  if (!reserve(space.number, from, length)) {
    space.reserving = false;
  }
}

void give_back_space(FileSpace& space) {
  const bool reserved = space.reserved_end > space.began;
  space.reserving = false;
  space.began = space.reserved_end;
  struct stat status {};
  if (!reserved || lseek(space.number, 0, SEEK_CUR) != space.position ||
      fstat(space.number, &status) != 0 || status.st_size >= space.reserved_end) {
    return;
  }
  punch_out(space.number, status.st_size, space.reserved_end - status.st_size);
  static_cast<void>(ftruncate(space.number, status.st_size));
}

}  // namespace binoct
