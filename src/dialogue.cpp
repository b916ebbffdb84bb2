#include "dialogue.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "entries.h"
#include "numerals.h"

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

// Digits go out in blocks of this size: a long result is never held whole as text.
constexpr std::size_t digit_block_size = std::size_t{1} << 18;

void write_text(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void write_value(std::ostream& out, const Value& value, Base base) {
  if (value.negative) {
    out.put('-');
  }
  std::vector<char> block(digit_block_size);
  const std::size_t total = numeral_digit_count(value, base);
  // Where the output is a file, the first block ends on a multiple of the block size, so that
  // every later one is written as whole pages, which a file system takes faster.
  const std::streamoff position = out.tellp();
  std::size_t block_size = block.size();
  if (position > 0) {
    block_size -= static_cast<std::size_t>(position) % block.size();
  }
  for (std::size_t first = 0; first < total && out;
       first += block_size, block_size = block.size()) {
    const std::size_t written =
        numeral_digits(value, base, first, std::span<char>(block).first(block_size));
    out.write(block.data(), static_cast<std::streamsize>(written));
  }
}

// Writes `text` and flushes it so that it is shown before the next read. False when `out` fails.
bool show(std::ostream& out, std::string_view text) {
  write_text(out, text);
  return static_cast<bool>(out.flush());
}

// One conversion, from its count prompt to its result. False when the dialogue must stop: input
// ended or failed before the conversion had its entries, or output failed.
bool converse(const Conversion& conversion, EntryReader& reader, std::ostream& out) {
  if (!show(out, conversion.count_prompt)) {
    return false;
  }
  const std::optional<std::int32_t> digit_count = read_count(reader);
  if (!digit_count || !show(out, conversion.number_prompt)) {
    return false;
  }
  DigitText text = digit_text(*digit_count, conversion.input_base);
  if (!read_numeral(reader, text)) {
    return false;
  }
  const Value value = numeral_value(std::move(text));
  write_text(out, conversion.result_label);
  write_value(out, value, conversion.output_base);
  return static_cast<bool>(out.flush());
}

int exit_status(const std::istream& in, const std::ostream& out) {
  return in.bad() || out.bad() ? 1 : 0;
}

}  // namespace

int run_dialogue(std::istream& in, std::ostream& out) {
  EntryReader reader = entry_reader(in);
  for (const Conversion& conversion : conversions) {
    if (!converse(conversion, reader, out)) {
      return exit_status(in, out);
    }
  }
  await_entry(reader);
  return exit_status(in, out);
}

}  // namespace binoct
