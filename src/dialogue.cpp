#include "dialogue.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "allocation.h"
#include "digit_sink.h"
#include "entries.h"
#include "numerals.h"
#include "octal_stream.h"
#include "output_writer.h"

namespace binoct {
namespace {

// The line break as the platform's text output writes it, which the texts carry: the edge then
// writes the bytes it is given, and the page cuts of output_writer.cpp count what is written.
#ifdef _WIN32
#define LINE_BREAK "\r\n"
#else
#define LINE_BREAK "\n"
#endif

// One conversion of the dialogue, in the order its texts are written.
struct Conversion {
  std::string_view count_prompt;
  std::string_view number_prompt;
  // The base of the numeral read; the result is written in the other.
  Base input_base;
  std::string_view result_label;
};

constexpr std::array<Conversion, 2> conversions{{
    {"input tedad adad mabnaye 2 ", LINE_BREAK " input number ", Base::binary,
     LINE_BREAK " mabnaye  8 ="},
    {LINE_BREAK " input tedad adad mabnaye 8 ", LINE_BREAK " input number ", Base::octal,
     LINE_BREAK " manaye 2   ="},
}};

// Output goes out in blocks of this size: a long result is never held whole as text. The
// block's pages are left untouched until digits fill them, so a short dialogue never pays for it.
constexpr std::size_t output_block_size = std::size_t{1} << 20;

// Shows all that was written so far. False when writing failed, now or before.
bool show(DigitSink& output, const OutputWriter& writer) {
  sink_drain(output);
  return !writer.failed;
}

// A base-2 numeral's octal digits are grouped from its last character, so the whole numeral is
// kept, at a bit a character, and its digits are written once it has ended. Keeping it is the
// only time the dialogue allocates after it has started, so all that was written is shown first.
void convert_kept(std::int32_t digit_count, EntryReader& reader, DigitSink& output,
                  const OutputWriter& writer) {
  if (!show(output, writer)) {
    return;
  }
  DigitText text = digit_text(digit_count);
  for (NumeralPiece piece = next_numeral_piece(reader, 1); !piece.chars.empty();
       piece = next_numeral_piece(reader, 1)) {
    digit_text_append(text, piece.chars);
  }
  if (!reading_stopped(reader)) {
    numeral_digits(numeral_value(std::move(text)), output);
  }
}

// A base-8 numeral's binary digits are written as its characters arrive: a block whenever the
// output's buffer is full, and all of it before the reader waits for more.
void convert_streamed(std::int32_t digit_count, EntryReader& reader, DigitSink& output) {
  OctalStream stream = octal_stream(digit_count);
  for (NumeralPiece piece = next_numeral_piece(reader, 3); !piece.chars.empty();
       piece = next_numeral_piece(reader, 3)) {
    octal_stream_append(stream, piece.chars, output, piece.digits);
  }
  if (!reading_stopped(reader)) {
    octal_stream_finish(stream, output);
  }
}

// One conversion, from its count prompt to its result. False when the dialogue must stop: input
// ended before the conversion had its entries, or reading stopped. The result label goes out as
// soon as the numeral's first character has arrived.
bool converse(const Conversion& conversion, EntryReader& reader, DigitSink& output,
              const OutputWriter& writer) {
  sink_put_text(output, conversion.count_prompt);
  const std::optional<std::int32_t> digit_count = read_count(reader);
  if (!digit_count) {
    return false;
  }
  sink_put_text(output, conversion.number_prompt);
  if (!find_numeral(reader)) {
    return false;
  }
  sink_put_text(output, conversion.result_label);
  if (conversion.input_base == Base::binary) {
    convert_kept(*digit_count, reader, output, writer);
  } else {
    convert_streamed(*digit_count, reader, output);
  }
  return !reading_stopped(reader);
}

// Runs the conversions in turn and then the closing wait; stops where one cannot go on.
void converse_all(EntryReader& reader, DigitSink& output, const OutputWriter& writer) {
  for (const Conversion& conversion : conversions) {
    if (!converse(conversion, reader, output, writer)) {
      return;
    }
  }
  await_entry(reader);
}

}  // namespace

int run_dialogue(const Input& input, const Output& output) {
  OutputWriter writer = output_writer(output);
  const auto block = allocate_array<char>(output_block_size);
  DigitSink written = output_sink(writer, {block.get(), output_block_size});
  EntryReader reader = entry_reader(input, written, writer.failed);
  converse_all(reader, written, writer);
  // Also after a failed read: what was written before it is a prefix of the run.
  static_cast<void>(show(written, writer));
  return reader.failed || writer.failed ? 1 : 0;
}

}  // namespace binoct
