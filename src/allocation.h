// Where the program's memory comes from: every allocation goes through allocate(), which never
// returns empty. When memory cannot be had it calls the process's out-of-memory handler, which
// ends the process; the program itself never sees a failed allocation, and needs neither
// exceptions nor the C++ library's operator new.
#pragma once

#include <cstddef>
#include <memory>

namespace binoct {

// Ends the process where memory cannot be had; it must not return. The process entry installs
// one before anything allocates; tests may install their own. With none installed, the process
// aborts.
using OutOfMemoryHandler = void (*)();
void set_out_of_memory_handler(OutOfMemoryHandler handler);

// `size` bytes (at least 1), uninitialised, aligned for any type. Never empty: where they cannot
// be had, the handler ends the process.
[[nodiscard]] void* allocate(std::size_t size);

// Gives back what allocate() returned; an empty pointer is ignored.
void release(void* block);

struct Release {
  void operator()(void* block) const { release(block); }
};

// An array of `count` uninitialised T, released when its owner is destroyed.
template <typename T>
using Owned = std::unique_ptr<T[], Release>;

template <typename T>
[[nodiscard]] Owned<T> allocate_array(std::size_t count) {
  return Owned<T>(static_cast<T*>(allocate(count * sizeof(T))));
}

}  // namespace binoct
