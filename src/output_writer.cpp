#include "output_writer.h"

namespace binoct {
namespace {

constexpr std::int64_t page_size = 4096;

std::size_t write_block(void* context, std::string_view bytes, bool all) {
  OutputWriter& writer = *static_cast<OutputWriter*>(context);
  if (writer.failed) {
    return bytes.size();
  }
  std::size_t length = bytes.size();
  if (writer.page_offset >= 0) {
    // At most a page and a block: no overflow.
    const auto past_boundary = static_cast<std::size_t>(
        (writer.page_offset + static_cast<std::int64_t>(length)) % page_size);
    // The bytes past the boundary are kept for the next block only where the sink keeps room
    // for a put, as a drain must leave it (digit_sink.h): a block of 1 MiB always does.
    if (!all && past_boundary + sink_minimum_size <= length) {
      length -= past_boundary;
    }
    writer.page_offset = (writer.page_offset + static_cast<std::int64_t>(length)) % page_size;
  }
  writer.failed = !writer.output.write(writer.output.context, {bytes.data(), length});
  return length;
}

}  // namespace

OutputWriter output_writer(const Output& output) {
  return {output, output.file_position < 0 ? -1 : output.file_position % page_size, false};
}

DigitSink output_sink(OutputWriter& writer, std::span<char> buffer) {
  return {buffer, 0, write_block, &writer};
}

}  // namespace binoct
