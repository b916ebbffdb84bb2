// The sink that both conversions write into, against the characters put: whatever the size of
// the buffer and whatever prefix the drain takes when the buffer is full, the drain receives
// every character once, in order, and nothing is written past the buffer.
#include "digit_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace binoct {
namespace {

// A drain that keeps what it takes and, when the buffer is full, takes only a prefix: as much as
// it must leave at most size - sink_minimum_size behind, and `extra` more where there is more.
struct Kept {
  std::string digits;
  std::size_t extra = 0;
  std::size_t calls = 0;
};

std::size_t keep(void* context, std::string_view digits, bool all) {
  auto& kept = *static_cast<Kept*>(context);
  ++kept.calls;
  std::size_t taken = digits.size();
  if (!all) {
    taken = std::min(digits.size(), sink_minimum_size + kept.extra);
  }
  kept.digits.append(digits.substr(0, taken));
  return taken;
}

TEST(DigitSink, EveryCharacterReachesTheDrainOnceInOrder) {
  std::mt19937_64 random(2);
  for (const std::size_t size : {std::size_t{64}, std::size_t{65}, std::size_t{200}}) {
    for (const std::size_t extra : {std::size_t{0}, std::size_t{7}}) {
      // The buffer and, past its end, bytes that no put may touch.
      std::vector<char> memory(size + sink_minimum_size, '#');
      Kept kept{"", extra, 0};
      DigitSink sink{{memory.data(), size}, 0, keep, &kept};
      std::string expected;
      for (int round = 0; round < 2000; ++round) {
        switch (random() % 3) {
          case 0: {
            const char character = static_cast<char>('0' + random() % 2);
            sink_put(sink, character);
            expected += character;
            break;
          }
          case 1: {
            const char character = static_cast<char>('0' + random() % 8);
            const auto count = static_cast<std::size_t>(random() % 300);
            sink_put_run(sink, character, count);
            expected.append(count, character);
            break;
          }
          default: {
            const std::uint64_t bits = random();
            const auto count = static_cast<unsigned>(random() % 65);
            sink_put_bits(sink, bits, count);
            for (unsigned place = 0; place < count; ++place) {
              expected += static_cast<char>('0' + ((bits >> (63U - place)) & 1U));
            }
          }
        }
      }
      sink_drain(sink);
      EXPECT_EQ(sink.filled, 0U);
      EXPECT_EQ(kept.digits, expected) << "size " << size << " extra " << extra;
      EXPECT_EQ(std::string(memory.begin() + static_cast<std::ptrdiff_t>(size), memory.end()),
                std::string(sink_minimum_size, '#'))
          << "written past the buffer: size " << size << " extra " << extra;
    }
  }
}

// Draining an empty sink calls nothing; one character is drained.
TEST(DigitSink, DrainHandsOverWhatItHolds) {
  std::vector<char> buffer(sink_minimum_size);
  Kept kept;
  DigitSink sink{buffer, 0, keep, &kept};
  sink_drain(sink);
  EXPECT_EQ(kept.calls, 0U);
  sink_put(sink, '1');
  sink_drain(sink);
  EXPECT_EQ(kept.digits, "1");
  EXPECT_EQ(sink.filled, 0U);
}

}  // namespace
}  // namespace binoct
