// Fuzzes the whole dialogue: any input bytes, handed over in reads of any size, against a model
// of the dialogue written here from its rules, with GMP for the values: the characters the bytes
// hold, as a byte-order mark at their start says, and the entries those characters make.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogue.h"
#include "gmp_oracle.h"
#include "memory_channels.h"

namespace {

bool is_blank(char character) {
  return std::string_view(" \t\n\v\f\r").find(character) != std::string_view::npos;
}

bool is_decimal(char character) {
  return character >= '0' && character <= '9';
}

struct Row {
  std::string_view count_prompt;
  unsigned base;
  std::string_view label;
  unsigned to;
};

constexpr std::array<Row, 2> rows{{{"input tedad adad mabnaye 2 ", 2, "\n mabnaye  8 =", 8},
                                   {"\n input tedad adad mabnaye 8 ", 8, "\n manaye 2   =", 2}}};

// The characters that `input` holds: its bytes, but for a byte-order mark at its start. After a
// UTF-8 one they are the bytes that follow it; after a UTF-16 one (FF FE little-endian, FE FF
// big-endian) each unit below 256 is that byte, and every other unit, a high surrogate with the
// low one after it, and a last byte alone are each '?'. Where Ctrl-Z ends the input, they end
// before the first Ctrl-Z character.
std::string characters_of(std::string_view input, bool ends_at_ctrl_z) {
  std::string characters;
  if (input.starts_with("\xFF\xFE") || input.starts_with("\xFE\xFF")) {
    const bool little_endian = input[0] == '\xFF';
    for (std::size_t at = 2; at < input.size(); at += 2) {
      if (at + 1 == input.size()) {
        characters.push_back('?');
        break;
      }
      const auto first = static_cast<unsigned char>(input[at]);
      const auto second = static_cast<unsigned char>(input[at + 1]);
      const unsigned unit = little_endian ? first + 256U * second : 256U * first + second;
      characters.push_back(unit < 256 ? static_cast<char>(unit) : '?');
      if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < input.size()) {
        const auto third = static_cast<unsigned char>(input[at + 2]);
        const auto fourth = static_cast<unsigned char>(input[at + 3]);
        const unsigned next = little_endian ? third + 256U * fourth : 256U * third + fourth;
        at += next >= 0xDC00 && next < 0xE000 ? 2 : 0;
      }
    }
  } else {
    characters = input.substr(input.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  }
  return ends_at_ctrl_z ? characters.substr(0, characters.find('\x1a')) : characters;
}

// What the dialogue must write for `input`, its characters.
std::string expected_output(std::string_view input) {
  std::string out;
  std::size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < input.size() && is_blank(input[at])) {
      ++at;
    }
    return at < input.size();
  };
  for (const Row& row : rows) {
    out += row.count_prompt;
    if (!skip_blanks()) {
      return out;
    }
    std::int64_t count = 0;
    const bool negative = input[at] == '-';
    const std::size_t digits = at + (negative || input[at] == '+' ? 1 : 0);
    if (digits < input.size() && is_decimal(input[digits])) {
      const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
      for (at = digits; at < input.size() && is_decimal(input[at]); ++at) {
        count = std::min(count * 10 + (input[at] - '0'), limit);
      }
      count = negative ? -count : count;
    }
    out += "\n input number ";
    if (!skip_blanks()) {
      return out;
    }
    std::size_t end = at;
    while (end < input.size() && !is_blank(input[end])) {
      ++end;
    }
    out += row.label;
    out += binoct::oracle::numeral(input.substr(at, end - at), static_cast<std::int32_t>(count),
                                   row.base, row.to);
    at = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  // Byte 0: the most bytes a read hands over in its low six bits (0 meaning all at once), in bit
  // 6 whether a Ctrl-Z ends the input, as on Windows, and in its top bit whether reads never
  // wait, as a file's; the rest is the dialogue's input.
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  binoct::test::MemoryInput in{std::string(input)};
  in.piece = (data[0] & 0x3FU) == 0 ? std::string::npos : data[0] & 0x3FU;
  const bool ends_at_ctrl_z = (data[0] & 0x40U) != 0;
  in.may_wait = (data[0] & 0x80U) == 0;
  binoct::test::MemoryOutput out;
  const int status = binoct::run_dialogue(binoct::test::memory_input(in, ends_at_ctrl_z),
                                          binoct::test::memory_output(out));
  const std::string expected = expected_output(characters_of(input, ends_at_ctrl_z));
  if (status != 0 || out.written != expected || in.calls_after_end != 0) {
    static_cast<void>(std::fprintf(stderr, "status %d\ngot:      %s\nexpected: %s\n", status,
                                   out.written.c_str(), expected.c_str()));
    std::abort();
  }
  return 0;
}
