// The whole dialogue done with GMP's fastest documented conversions, for comparison: one process
// reads the same input as binoct (count, numeral, count, numeral, closing entry) and writes the
// same bytes, converting with mpn_set_str and mpn_get_str, which are linear for power-of-two
// bases. It takes only valid digits and a count equal to the numeral's length; anything else
// gives exit status 1. Usage: gmp_dialogue < dialogue > output, or gmp_dialogue --version
#include <gmp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace {

struct Bytes {
  std::unique_ptr<unsigned char[]> data;
  std::size_t size = 0;
};

// All of standard input, in a buffer left uninitialised so that its pages are touched only once,
// by the read itself.
bool read_all(Bytes& input) {
  struct stat status {};
  std::size_t capacity = std::size_t{1} << 16;
  if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    capacity = static_cast<std::size_t>(status.st_size) + 1;
  }
  input.data.reset(new unsigned char[capacity]);
  for (;;) {
    if (input.size == capacity) {
      std::unique_ptr<unsigned char[]> larger(new unsigned char[capacity * 2]);
      std::memcpy(larger.get(), input.data.get(), input.size);
      input.data = std::move(larger);
      capacity *= 2;
    }
    const ssize_t got = read(STDIN_FILENO, input.data.get() + input.size, capacity - input.size);
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    input.size += static_cast<std::size_t>(got);
  }
}

bool write_all(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, size);
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool write_text(std::string_view text) {
  return write_all(text.data(), text.size());
}

bool is_blank(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

void skip_blanks(const Bytes& input, std::size_t& position) {
  while (position < input.size && is_blank(input.data[position])) {
    ++position;
  }
}

// The count entry from `position` on; false when it is not a plain decimal count.
bool read_count(const Bytes& input, std::size_t& position, std::size_t& count) {
  skip_blanks(input, position);
  const std::size_t begin = position;
  count = 0;
  for (; position < input.size && !is_blank(input.data[position]); ++position) {
    const unsigned char c = input.data[position];
    if (c < '0' || c > '9' || position - begin > 18) {
      return false;
    }
    count = count * 10 + static_cast<std::size_t>(c - '0');
  }
  return position > begin;
}

// The numeral from `position` on, which has as many characters as its count says: it is taken
// whole, without a scan. False when the entry there is shorter or longer.
bool read_numeral(Bytes& input, std::size_t& position, std::size_t count,
                  std::span<unsigned char>& numeral) {
  skip_blanks(input, position);
  if (count == 0 || input.size - position < count) {
    return false;
  }
  numeral = {input.data.get() + position, count};
  position += count;
  return position == input.size || is_blank(input.data[position]);
}

// Turns characters into digit values in place and returns the largest. Kept out of line, as is
// the reverse: GCC compiles main, and what it inlines there, as code that runs once, and leaves
// its loops unvectorised.
[[gnu::noinline]] unsigned char to_digit_values(unsigned char* digits, std::size_t length) {
  unsigned char largest = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto digit = static_cast<unsigned char>(digits[i] - '0');
    digits[i] = digit;
    largest = digit > largest ? digit : largest;
  }
  return largest;
}

// Turns digit values into characters in place.
[[gnu::noinline]] void to_characters(unsigned char* digits, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    digits[i] = static_cast<unsigned char>(digits[i] + '0');
  }
}

// Converts `numeral` from base `from` to base `to` and writes the result's digits.
bool convert(std::span<unsigned char> numeral, int from, int to) {
  unsigned char* digits = numeral.data();
  const std::size_t length = numeral.size();
  if (to_digit_values(digits, length) >= from) {
    return false;
  }
  const std::size_t from_bits = from == 2 ? 1 : 3;
  const std::size_t to_bits = to == 2 ? 1 : 3;
  // mpn_set_str needs room for the largest value of `length` digits plus one limb.
  const std::size_t limb_room = (length * from_bits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS + 1;
  const std::unique_ptr<mp_limb_t[]> limbs(new mp_limb_t[limb_room]);
  auto limb_count = static_cast<mp_size_t>(mpn_set_str(limbs.get(), digits, length, from));
  while (limb_count > 0 && limbs[static_cast<std::size_t>(limb_count) - 1] == 0) {
    --limb_count;  // leading zero digits leave zero limbs on top
  }
  if (limb_count == 0) {
    return write_text("0");
  }
  // mpn_get_str needs room for the largest value of `limb_count` limbs plus one character.
  const std::size_t room =
      (static_cast<std::size_t>(limb_count) * GMP_NUMB_BITS + to_bits - 1) / to_bits + 1;
  const std::unique_ptr<unsigned char[]> result(new unsigned char[room]);
  const std::size_t result_length = mpn_get_str(result.get(), to, limbs.get(), limb_count);
  std::size_t first = 0;
  while (first + 1 < result_length && result[first] == 0) {
    ++first;
  }
  to_characters(result.get() + first, result_length - first);
  return write_all(result.get() + first, result_length - first);
}

struct Row {
  std::string_view count_prompt;
  std::string_view number_prompt;
  int from;
  std::string_view result_label;
  int to;
};

constexpr Row rows[] = {
    {"input tedad adad mabnaye 2 ", "\n input number ", 2, "\n mabnaye  8 =", 8},
    {"\n input tedad adad mabnaye 8 ", "\n input number ", 8, "\n manaye 2   =", 2},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    return write_text(gmp_version) && write_text("\n") ? 0 : 1;
  }
  Bytes input;
  if (!read_all(input)) {
    return 1;
  }
  std::size_t position = 0;
  for (const Row& row : rows) {
    std::size_t count = 0;
    std::span<unsigned char> numeral;
    if (!read_count(input, position, count) || !read_numeral(input, position, count, numeral) ||
        !write_text(row.count_prompt) || !write_text(row.number_prompt) ||
        !write_text(row.result_label) || !convert(numeral, row.from, row.to)) {
      return 1;
    }
  }
  skip_blanks(input, position);
  return position < input.size ? 0 : 1;
}
