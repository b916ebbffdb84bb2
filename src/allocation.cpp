/*
 * Wraps malloc and free around one process-wide handler pointer, which allocate() reads only after
 * malloc has failed.
 */
#include "allocation.h"

#include <cstdlib>

namespace binoct {
namespace {

OutOfMemoryHandler out_of_memory_handler = nullptr;

}  // namespace

void set_out_of_memory_handler(OutOfMemoryHandler handler) {
  out_of_memory_handler = handler;
}

void* allocate(std::size_t size) {
  // For size 0 malloc may return null, which the check below would take for exhausted memory.
  void* const block = std::malloc(size);
  if (block == nullptr) {
    if (out_of_memory_handler != nullptr) {
      out_of_memory_handler();
    }
    std::abort();  // a handler that returned, or none
  }
  return block;
}

void release(void* block) {
  std::free(block);
}

}  // namespace binoct
