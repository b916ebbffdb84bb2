#include "dialogue.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "digit_sink.h"
#include "entries.h"
#include "numerals.h"
#include "octal_stream.h"

namespace binoct {
namespace {

// One conversion of the dialogue, in the order its texts are written.
struct Conversion {
  std::string_view count_prompt;
  std::string_view number_prompt;
  Base input_base;
  std::string_view result_label;
  Base output_base;
};

constexpr std::array<Conversion, 2> conversions{{
    {"input tedad adad mabnaye 2 ", "\n input number ", Base::binary,
     "\n mabnaye  8 =", Base::octal},
    {"\n input tedad adad mabnaye 8 ", "\n input number ", Base::octal,
     "\n manaye 2   =", Base::binary},
}};

// Digits go out in blocks of this size: a long result is never held whole as text. The system
// takes a mebibyte at once in less time per byte than a quarter of one (a long run is 8 % faster);
// the block's pages are left untouched until digits fill them, so a short dialogue never pays.
constexpr std::size_t digit_block_size = std::size_t{1} << 20;

void write_text(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Where the output is a file, each full block of digits is written up to the last page boundary
// of the file within it, so that the file system takes whole pages, which it takes faster than
// parts of them (a long run to a file took 0.95 x the time); the rest, less than a page, begins
// the next block.
constexpr std::size_t page_size = 4096;

struct DigitOutput {
  std::ostream* out = nullptr;
  // The file position of the next digit, or -1 where the output is no file.
  std::streamoff position = -1;
};

std::size_t write_digits(void* context, std::string_view digits, bool all) {
  DigitOutput& output = *static_cast<DigitOutput*>(context);
  std::size_t length = digits.size();
  if (output.position >= 0) {
    const auto past_boundary =
        static_cast<std::size_t>(output.position + static_cast<std::streamoff>(length)) % page_size;
    if (!all && past_boundary < length) {
      length -= past_boundary;
    }
    output.position += static_cast<std::streamoff>(length);
  }
  write_text(*output.out, digits.substr(0, length));
  return length;
}

void drain_before_wait(void* sink) {
  sink_drain(*static_cast<DigitSink*>(sink));
}

// Writes `text` and flushes it so that it is shown before the next read. False when `out` fails.
bool show(std::ostream& out, std::string_view text) {
  write_text(out, text);
  return static_cast<bool>(out.flush());
}

// A base-2 numeral's octal digits are grouped from its last character, so the whole numeral is
// kept, at a bit a character, and its digits are written once it has ended.
void convert_kept(std::int32_t digit_count, EntryReader& reader, DigitSink& sink) {
  DigitText text = digit_text(digit_count);
  for (std::string_view piece = next_numeral_piece(reader); !piece.empty();
       piece = next_numeral_piece(reader)) {
    digit_text_append(text, piece);
  }
  if (!reader.stream->bad()) {
    numeral_digits(numeral_value(std::move(text)), sink);
  }
}

// A base-8 numeral's binary digits are written as its characters arrive: a block whenever the
// sink is full, and all that the sink holds before the reader waits for more.
void convert_streamed(std::int32_t digit_count, EntryReader& reader, DigitSink& sink,
                      const std::ostream& out) {
  OctalStream stream = octal_stream(digit_count);
  reader.before_wait = drain_before_wait;
  reader.before_wait_context = &sink;
  for (std::string_view piece = next_numeral_piece(reader); !piece.empty() && out;
       piece = next_numeral_piece(reader)) {
    octal_stream_append(stream, piece, sink);
  }
  reader.before_wait = nullptr;
  if (!reader.stream->bad()) {
    octal_stream_finish(stream, sink);
  }
}

// One conversion, from its count prompt to its result. False when the dialogue must stop: input
// ended or failed before the conversion had its entries, or input or output failed. The result
// label goes out as soon as the numeral's first character has arrived.
bool converse(const Conversion& conversion, EntryReader& reader, std::ostream& out,
              std::span<char> digit_block) {
  if (!show(out, conversion.count_prompt)) {
    return false;
  }
  const std::optional<std::int32_t> digit_count = read_count(reader);
  if (!digit_count || !show(out, conversion.number_prompt) || !find_numeral(reader)) {
    return false;
  }
  write_text(out, conversion.result_label);
  DigitOutput output{&out, out.tellp()};
  DigitSink sink{digit_block, 0, write_digits, &output};
  if (conversion.input_base == Base::binary) {
    convert_kept(*digit_count, reader, sink);
  } else {
    convert_streamed(*digit_count, reader, sink, out);
  }
  sink_drain(sink);
  return !reader.stream->bad() && static_cast<bool>(out.flush());
}

int exit_status(const std::istream& in, const std::ostream& out) {
  return in.bad() || out.bad() ? 1 : 0;
}

}  // namespace

int run_dialogue(std::istream& in, std::ostream& out) {
  EntryReader reader = entry_reader(in, out);
  const auto digit_block = std::make_unique_for_overwrite<char[]>(digit_block_size);
  for (const Conversion& conversion : conversions) {
    if (!converse(conversion, reader, out, {digit_block.get(), digit_block_size})) {
      return exit_status(in, out);
    }
  }
  await_entry(reader);
  return exit_status(in, out);
}

}  // namespace binoct
