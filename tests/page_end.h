// Bytes copied to the very end of a readable page, with a page that may not be touched after it:
// code that reads one byte past what it was given stops the test there, in any build.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace binoct::test {

class PageEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    pages_ = static_cast<char*>(pages);
    ASSERT_EQ(mprotect(pages_ + page_, page_, PROT_NONE), 0);
  }
  void TearDown() override { munmap(pages_, 2 * page_); }

  // The bytes, at the end of the readable page; they may be written there too.
  char* at_page_end(std::string_view bytes) {
    char* start = pages_ + page_ - bytes.size();
    std::copy(bytes.begin(), bytes.end(), start);
    return start;
  }

  std::size_t page_ = 0;
  char* pages_ = nullptr;
};

}  // namespace binoct::test
