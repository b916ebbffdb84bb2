// The whole dialogue done with GMP's fastest documented conversions, for comparison: one process
// reads the same input as binoct (count, numeral, count, numeral, closing entry) and writes the
// same bytes, converting with mpn_set_str and mpn_get_str, which are linear for power-of-two
// bases. It takes only valid digits and a count equal to the numeral's length; anything else
// gives exit status 1. It is written in C, as a GMP program need not pay at start for the C++
// library. Usage: gmp_dialogue < dialogue > output, or gmp_dialogue --version
#include <gmp.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef struct {
  unsigned char* data;
  size_t size;
} Bytes;

// All of standard input, in a buffer left uninitialised so that its pages are touched only once,
// by the read itself.
static bool read_all(Bytes* input) {
  struct stat status;
  size_t capacity = (size_t)1 << 16;
  if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    capacity = (size_t)status.st_size + 1;
  }
  input->data = malloc(capacity);
  input->size = 0;
  if (input->data == NULL) {
    return false;
  }
  for (;;) {
    if (input->size == capacity) {
      unsigned char* larger = realloc(input->data, capacity * 2);
      if (larger == NULL) {
        return false;  // the caller frees input->data, which realloc left as it was
      }
      input->data = larger;
      capacity *= 2;
    }
    const ssize_t got = read(STDIN_FILENO, input->data + input->size, capacity - input->size);
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    input->size += (size_t)got;
  }
}

static bool write_all(const void* data, size_t size) {
  const unsigned char* bytes = data;
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, size);
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= (size_t)written;
  }
  return true;
}

static bool write_text(const char* text) {
  return write_all(text, strlen(text));
}

static bool is_blank(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

static void skip_blanks(const Bytes* input, size_t* position) {
  while (*position < input->size && is_blank(input->data[*position])) {
    ++*position;
  }
}

// The count entry from `position` on; false when it is not a plain decimal count.
static bool read_count(const Bytes* input, size_t* position, size_t* count) {
  skip_blanks(input, position);
  const size_t begin = *position;
  *count = 0;
  for (; *position < input->size && !is_blank(input->data[*position]); ++*position) {
    const unsigned char c = input->data[*position];
    if (c < '0' || c > '9' || *position - begin > 18) {
      return false;
    }
    *count = *count * 10 + (size_t)(c - '0');
  }
  return *position > begin;
}

// The numeral from `position` on, which has as many characters as its count says: it is taken
// whole, without a scan. False when the entry there is shorter or longer.
static bool read_numeral(const Bytes* input, size_t* position, size_t count,
                         unsigned char** numeral) {
  skip_blanks(input, position);
  if (count == 0 || input->size - *position < count) {
    return false;
  }
  *numeral = input->data + *position;
  *position += count;
  return *position == input->size || is_blank(input->data[*position]);
}

// Turns characters into digit values in place and returns the largest. Kept out of line, as is
// the reverse: GCC compiles main, and what it inlines there, as code that runs once, and leaves
// its loops unvectorised.
__attribute__((noinline)) static unsigned char to_digit_values(unsigned char* digits,
                                                               size_t length) {
  unsigned char largest = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char digit = (unsigned char)(digits[i] - '0');
    digits[i] = digit;
    largest = digit > largest ? digit : largest;
  }
  return largest;
}

// Turns digit values into characters in place.
__attribute__((noinline)) static void to_characters(unsigned char* digits, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    digits[i] = (unsigned char)(digits[i] + '0');
  }
}

// Converts the `length` digits at `digits` from base `from` to base `to` and writes the result's
// digits.
static bool convert(unsigned char* digits, size_t length, int from, int to) {
  if (to_digit_values(digits, length) >= from) {
    return false;
  }
  const size_t from_bits = from == 2 ? 1 : 3;
  const size_t to_bits = to == 2 ? 1 : 3;
  // mpn_set_str needs room for the largest value of `length` digits plus one limb.
  const size_t limb_room = (length * from_bits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS + 1;
  mp_limb_t* limbs = malloc(limb_room * sizeof *limbs);
  if (limbs == NULL) {
    return false;
  }
  mp_size_t limb_count = (mp_size_t)mpn_set_str(limbs, digits, length, from);
  while (limb_count > 0 && limbs[limb_count - 1] == 0) {
    --limb_count;  // leading zero digits leave zero limbs on top
  }
  if (limb_count == 0) {
    free(limbs);
    return write_text("0");
  }
  // mpn_get_str needs room for the largest value of `limb_count` limbs plus one character.
  const size_t room = ((size_t)limb_count * GMP_NUMB_BITS + to_bits - 1) / to_bits + 1;
  unsigned char* result = malloc(room);
  if (result == NULL) {
    free(limbs);
    return false;
  }
  const size_t result_length = mpn_get_str(result, to, limbs, limb_count);
  free(limbs);
  size_t first = 0;
  while (first + 1 < result_length && result[first] == 0) {
    ++first;
  }
  to_characters(result + first, result_length - first);
  const bool written = write_all(result + first, result_length - first);
  free(result);
  return written;
}

typedef struct {
  const char* count_prompt;
  const char* number_prompt;
  int from;
  const char* result_label;
  int to;
} Row;

static const Row rows[] = {
    {"input tedad adad mabnaye 2 ", "\n input number ", 2, "\n mabnaye  8 =", 8},
    {"\n input tedad adad mabnaye 8 ", "\n input number ", 8, "\n manaye 2   =", 2},
};

// The dialogue's two conversions, on all of the input; false at anything the peer does not take.
static bool converse(Bytes* input) {
  size_t position = 0;
  for (size_t row = 0; row < sizeof rows / sizeof rows[0]; ++row) {
    size_t count = 0;
    unsigned char* numeral = NULL;
    if (!read_count(input, &position, &count) || !read_numeral(input, &position, count, &numeral) ||
        !write_text(rows[row].count_prompt) || !write_text(rows[row].number_prompt) ||
        !write_text(rows[row].result_label) ||
        !convert(numeral, count, rows[row].from, rows[row].to)) {
      return false;
    }
  }
  skip_blanks(input, &position);
  return position < input->size;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--version") == 0) {
    return write_text(gmp_version) && write_text("\n") ? 0 : 1;
  }
  Bytes input;
  const bool converted = read_all(&input) && converse(&input);
  free(input.data);
  return converted ? 0 : 1;
}
