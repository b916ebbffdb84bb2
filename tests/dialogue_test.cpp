#include "dialogue.h"

#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

#include "gmp_oracle.h"

namespace binoct {
namespace {

constexpr std::string_view binary_count_prompt = "input tedad adad mabnaye 2 ";
constexpr std::string_view number_prompt = "\n input number ";
constexpr std::string_view octal_label = "\n mabnaye  8 =";
constexpr std::string_view octal_count_prompt = "\n input tedad adad mabnaye 8 ";
constexpr std::string_view binary_label = "\n manaye 2   =";

// The output of a complete run whose two results are `octal` and `binary`.
std::string complete_output(std::string_view octal, std::string_view binary) {
  std::string output;
  for (const std::string_view part : {binary_count_prompt, number_prompt, octal_label, octal,
                                      octal_count_prompt, number_prompt, binary_label, binary}) {
    output += part;
  }
  return output;
}

struct Outcome {
  std::string output;
  int status;
};

Outcome run_with(std::istream& in) {
  std::ostringstream out;
  const int status = run_dialogue(in, out);
  return {out.str(), status};
}

Outcome run(const std::string& input) {
  std::istringstream in(input);
  return run_with(in);
}

TEST(Dialogue, ExampleRunByteForByte) {
  const Outcome result = run("4\n1010\n1\n6\n0\n");
  EXPECT_EQ(result.output,
            "input tedad adad mabnaye 2 \n input number \n mabnaye  8 =12"
            "\n input tedad adad mabnaye 8 \n input number \n manaye 2   =110");
  EXPECT_EQ(result.status, 0);
}

struct Spelling {
  const char* name;
  const char* input;
};

void PrintTo(const Spelling& spelling, std::ostream* out) {
  *out << spelling.name;
}

class SameEntriesSpelledOtherwise : public testing::TestWithParam<Spelling> {};

TEST_P(SameEntriesSpelledOtherwise, GiveTheExampleOutput) {
  const Outcome result = run(GetParam().input);
  EXPECT_EQ(result.output, complete_output("12", "110"));
  EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SameEntriesSpelledOtherwise,
    testing::Values(Spelling{"one_line", "4 1010 1 6 0"},
                    Spelling{"crlf_line_ends", "4\r\n1010\r\n1\r\n6\r\n0\r\n"},
                    Spelling{"every_blank", " \t4\v\f1010\r\n\t1 \n\n6\f\v\r0"},
                    Spelling{"blank_lines_before_entries", "\n\n4\n\n\n1010\n\n1\n6\n\n0"},
                    Spelling{"plus_sign_and_leading_zeros", "+0004 1010 +1 6 0"},
                    Spelling{"no_closing_entry", "4 1010 1 6"},
                    Spelling{"closing_entry_not_a_number", "4 1010 1 6 x"},
                    Spelling{"closing_entry_huge", "4 1010 1 6 99999999999999999999999"},
                    Spelling{"only_blanks_after_last_entry", "4 1010 1 6 \n\n \n"},
                    Spelling{"text_after_closing_entry", "4 1010 1 6 0 1 1 1 1"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Entries {
  const char* name;
  std::string input;
  std::string octal;
  std::string binary;
};

void PrintTo(const Entries& entries, std::ostream* out) {
  *out << entries.name;
}

class UnusualEntries : public testing::TestWithParam<Entries> {};

TEST_P(UnusualEntries, GiveTheirResults) {
  const Entries& entries = GetParam();
  const Outcome result = run(entries.input);
  EXPECT_EQ(result.output, complete_output(entries.octal, entries.binary));
  EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, UnusualEntries,
    testing::Values(
        Entries{"count_zero", "0 1010 0 6 0", "0", "0"},
        Entries{"count_negative", "-3 1010 -1 6 0", "0", "0"},
        Entries{"count_below_length", "2 101 1 76 0", "2", "111"},
        Entries{"count_above_length_converts_whole_numeral", "9 101 5 17 0", "5", "1111"},
        Entries{"count_beyond_32_bits_saturates", "99999999999999999999 1010 1 6 0", "12", "110"},
        Entries{"count_below_32_bits_gives_zero", "-99999999999 1010 1 6 0", "0", "110"},
        Entries{"count_not_an_integer_is_zero_and_becomes_the_numeral", "abc 1 6 0", "0", "110"},
        Entries{"count_sign_without_digit_becomes_the_numeral", "-abc 1 6 0", "0", "110"},
        Entries{"count_then_text_splits_the_entry", "12abc 1 6 0", "533", "110"},
        Entries{"count_in_row_two_not_an_integer", "4 1010 q 0", "12", "0"},
        Entries{"no_reuse_of_row_one_count", "4 1010 x7 0", "12", "0"},
        Entries{"numeral_with_non_digits", "2 12 1 9 0", "4", "1001"},
        Entries{"negative_value_shows_minus", "1 / 1 / 0", "-1", "-1"},
        Entries{"high_bytes_are_signed", "1 \x80 1 \xff 0", "-260", "-110001"},
        Entries{"binary_64_digits",
                "64 1111111111111111111111111111111111111111111111111111111111111111 1 6 0",
                "1777777777777777777777", "110"},
        Entries{"octal_22_digits", "1 1 22 1777777777777777777777 0", "1", std::string(64, '1')}),
    [](const auto& info) { return std::string(info.param.name); });

bool is_blank(char character) {
  return std::string_view(" \t\n\v\f\r").find(character) != std::string_view::npos;
}

// Input that ends anywhere ends the run with status 0. End of input ends an entry as a blank
// does, and input that ends between entries gives a prefix of the complete output: no result is
// computed from a missing entry and nothing more is written.
TEST(Dialogue, EndOfInputAtEveryPosition) {
  for (const std::string complete :
       {"4 1010 1 6 0", "4\r\n1010\r\n1\r\n6\r\n0\r\n", "-1 -- +2 17 x"}) {
    const std::string whole = run(complete).output;
    for (std::size_t cut = 0; cut <= complete.size(); ++cut) {
      const std::string input = complete.substr(0, cut);
      const Outcome result = run(input);
      EXPECT_EQ(result.status, 0) << "cut " << cut;
      EXPECT_EQ(result.output, run(input + " ").output) << "cut " << cut;
      const bool between_entries = cut == 0 || cut == complete.size() || is_blank(complete[cut]) ||
                                   is_blank(complete[cut - 1]);
      if (between_entries) {
        EXPECT_EQ(whole.compare(0, result.output.size(), result.output), 0) << "cut " << cut;
      }
    }
  }
}

TEST(Dialogue, EndOfInputStopsBeforeTheMissingEntry) {
  const std::string first_prompt(binary_count_prompt);
  EXPECT_EQ(run("").output, first_prompt);
  EXPECT_EQ(run(" \n ").output, first_prompt);
  EXPECT_EQ(run("4").output, first_prompt + std::string(number_prompt));
  EXPECT_EQ(run("4 1010 ").output, first_prompt + std::string(number_prompt) +
                                       std::string(octal_label) + "12" +
                                       std::string(octal_count_prompt));
}

// A numeral far longer than the reader's buffer, split across many refills.
TEST(Dialogue, LongNumeralsAcrossManyReads) {
  std::string binary(300007, '0');
  std::string octal(200003, '0');
  for (std::size_t i = 0; i < binary.size(); i += 7) {
    binary[i] = '1';
  }
  for (std::size_t i = 0; i < octal.size(); ++i) {
    octal[i] = static_cast<char>('0' + (i * 5 + 3) % 8);
  }
  const Outcome result = run(std::to_string(binary.size()) + "\n" + binary + "\n" +
                             std::to_string(octal.size()) + "\n" + octal + "\n0\n");
  EXPECT_EQ(result.output,
            complete_output(oracle::convert(binary, 2, 8), oracle::convert(octal, 8, 2)));
  EXPECT_EQ(result.status, 0);
}

// Serves its text one character per refill, as a console does while someone types.
class OneCharacterAtATime : public std::streambuf {
 public:
  explicit OneCharacterAtATime(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    if (next_ == text_.size()) {
      return traits_type::eof();
    }
    char* at = text_.data() + next_++;
    setg(at, at, at + 1);
    return traits_type::to_int_type(*at);
  }

 private:
  std::string text_;
  std::size_t next_ = 0;
};

// Keeps no get area at all, so the reader cannot take more than one character at a time.
class Unbuffered : public std::streambuf {
 public:
  explicit Unbuffered(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    return next_ == text_.size() ? traits_type::eof() : traits_type::to_int_type(text_[next_]);
  }
  int_type uflow() override {
    const int_type next = underflow();
    if (next != traits_type::eof()) {
      ++next_;
    }
    return next;
  }

 private:
  std::string text_;
  std::size_t next_ = 0;
};

TEST(Dialogue, SameOutputFromStreamsThatHandOverLittle) {
  const std::string input = "4 1010 1 6 0";
  OneCharacterAtATime trickle(input);
  std::istream trickling(&trickle);
  EXPECT_EQ(run_with(trickling).output, complete_output("12", "110"));
  Unbuffered bare(input);
  std::istream unbuffered(&bare);
  EXPECT_EQ(run_with(unbuffered).output, complete_output("12", "110"));
}

// Serves its text, then fails as a file stream does when reading from the device fails.
class FailsAfter : public std::streambuf {
 public:
  explicit FailsAfter(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    if (served_) {
      throw std::ios_base::failure("read error");
    }
    served_ = true;
    setg(text_.data(), text_.data(), text_.data() + text_.size());
    return text_.empty() ? underflow() : traits_type::to_int_type(text_[0]);
  }

 private:
  std::string text_;
  bool served_ = false;
};

TEST(Dialogue, ReadFailureStopsWithStatusOne) {
  for (const std::string before_failure : {"", "4", "4 10", "4 1010 1 6"}) {
    FailsAfter failing(before_failure);
    std::istream in(&failing);
    const Outcome result = run_with(in);
    EXPECT_EQ(result.status, 1) << before_failure;
    EXPECT_TRUE(in.bad());
    const std::string whole = complete_output("12", "110");
    EXPECT_EQ(whole.compare(0, result.output.size(), result.output), 0) << before_failure;
  }
}

// Accepts `room` characters of output, then refuses every write, as a full disk does.
class Refuses : public std::streambuf {
 public:
  explicit Refuses(std::size_t room) : room_(room) {}
  std::string written;

 protected:
  int_type overflow(int_type character) override {
    if (written.size() == room_ || traits_type::eq_int_type(character, traits_type::eof())) {
      return traits_type::eof();
    }
    written.push_back(traits_type::to_char_type(character));
    return character;
  }

 private:
  std::size_t room_;
};

TEST(Dialogue, WriteFailureStopsAtOnceWithStatusOne) {
  const std::string whole = complete_output("12", "110");
  for (std::size_t room = 0; room < whole.size(); ++room) {
    Refuses refusing(room);
    std::ostream out(&refusing);
    std::istringstream in("4 1010 1 6 0");
    EXPECT_EQ(run_dialogue(in, out), 1) << "room " << room;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(refusing.written, whole.substr(0, room));
    if (room < binary_count_prompt.size()) {
      // The first prompt could not be shown, so nothing was read.
      EXPECT_EQ(in.tellg(), 0) << "room " << room;
    }
  }
}

}  // namespace
}  // namespace binoct
