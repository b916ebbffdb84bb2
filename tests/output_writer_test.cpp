// The sink's drain over an output, for buffers of any size the sink allows and files positioned
// anywhere in a page: every byte put is written once, in order, nothing is written past the
// buffer, and where the output is a file every full buffer that leaves the sink room for a put is
// cut at the file's last page boundary within it.
#include "output_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory_channels.h"

namespace binoct {
namespace {

constexpr std::int64_t page = 4096;

// Every text the dialogue puts, and one of the most a put may take.
const std::vector<std::string> texts = {
    "input tedad adad mabnaye 2 ",    "\n input number ", "\n mabnaye  8 =",
    "\n input tedad adad mabnaye 8 ", "\n manaye 2   =",  std::string(sink_minimum_size, 't')};

// Each text meets the end of the sink's buffer at every room it can find there, from none to
// its whole length, in buffers of the least size and a little more, of a page and of more than
// one, over a pipe and over files whose next byte falls anywhere near a page's start and end;
// where it falls sink_minimum_size before a page's end, a full buffer's cut leaves exactly the
// room a put needs.
TEST(OutputWriter, EachTextMeetsTheSinksEndAtEveryRoom) {
  for (const std::size_t size : {std::size_t{64}, std::size_t{65}, std::size_t{100},
                                 std::size_t{4096}, std::size_t{4096 + 64}, std::size_t{9000}}) {
    for (const std::int64_t start :
         {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, std::int64_t{4000},
          std::int64_t{4090}, page - static_cast<std::int64_t>(sink_minimum_size), page - 1, page,
          5 * page + 17}) {
      for (const std::string& text : texts) {
        for (std::size_t room = 0; room <= std::min(text.size(), size); ++room) {
          test::MemoryOutput out;
          OutputWriter writer = output_writer(test::memory_output(out, start));
          // The buffer and, past its end, bytes that no put may touch.
          std::vector<char> memory(size + sink_minimum_size, '#');
          DigitSink sink = output_sink(writer, {memory.data(), size});
          const std::string filler(size - room, 'f');
          sink_put_run(sink, 'f', filler.size());
          sink_put_text(sink, text);
          sink_drain(sink);
          const auto where = "size " + std::to_string(size) + ", start " + std::to_string(start) +
                             ", room " + std::to_string(room) + ", text \"" + text + "\"";
          EXPECT_EQ(out.written, filler + text) << where;
          EXPECT_TRUE(std::all_of(memory.begin() + static_cast<std::ptrdiff_t>(size), memory.end(),
                                  [](char byte) { return byte == '#'; }))
              << "written past the buffer: " << where;
          // Where the text did not fit, the full buffer went first: cut at a page of the file
          // where that leaves room for the text, and whole otherwise.
          if (start >= 0 && out.write_sizes.size() == 2) {
            const auto past =
                static_cast<std::size_t>((start + static_cast<std::int64_t>(filler.size())) % page);
            const bool cut = past != 0 && past + sink_minimum_size <= filler.size();
            EXPECT_EQ(out.write_sizes[0], cut ? filler.size() - past : filler.size()) << where;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace binoct
