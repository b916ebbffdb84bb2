// Fuzzes the whole dialogue: any input bytes, handed over in chunks of any size, against a model
// of the dialogue written here from its rules, with GMP for the values.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "dialogue.h"
#include "gmp_oracle.h"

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

// What the dialogue must write for `input`.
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

// Hands its text over `chunk` characters per refill, as a pipe or a console may.
class Chunked : public std::streambuf {
 public:
  Chunked(std::string_view text, std::size_t chunk) : text_(text), chunk_(chunk) {}

 protected:
  int_type underflow() override {
    if (next_ == text_.size()) {
      return traits_type::eof();
    }
    const std::size_t length = std::min(chunk_, text_.size() - next_);
    setg(text_.data() + next_, text_.data() + next_, text_.data() + next_ + length);
    next_ += length;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  // Byte 0 sets the chunk size (0 meaning all at once); the rest is the dialogue's input.
  const std::size_t chunk = data[0] == 0 ? std::numeric_limits<std::size_t>::max() : data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  Chunked source(input, chunk);
  std::istream in(&source);
  std::ostringstream out;
  const int status = binoct::run_dialogue(in, out);
  const std::string expected = expected_output(input);
  if (status != 0 || out.str() != expected) {
    static_cast<void>(std::fprintf(stderr, "status %d\ngot:      %s\nexpected: %s\n", status,
                                   out.str().c_str(), expected.c_str()));
    std::abort();
  }
  return 0;
}
