#include "dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "allocation.h"
#include "gmp_oracle.h"
#include "memory_channels.h"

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

using test::memory_input;
using test::memory_output;
using test::MemoryInput;
using test::MemoryOutput;

struct Outcome {
  std::string output;
  int status;
};

// The reader's buffer, 64 KiB: every read fills a part of it.
constexpr std::ptrdiff_t reader_buffer_size = 1 << 16;

Outcome run_with(MemoryInput& in) {
  MemoryOutput out;
  const int status = run_dialogue(memory_input(in), memory_output(out));
  EXPECT_EQ(in.calls_after_end, 0) << "read again after the end of input or a failed read";
  EXPECT_LE(in.highest - in.lowest, reader_buffer_size) << "a read past the reader's buffer";
  return {out.written, status};
}

Outcome run(const std::string& input) {
  MemoryInput in{input};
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
        // The 32-bit limits of a count and one beyond them, in both signs.
        Entries{"count_largest", "2147483647 1010 +2147483647 6 0", "12", "110"},
        Entries{"count_one_beyond_largest", "2147483648 1010 +2147483648 6 0", "12", "110"},
        Entries{"count_most_negative", "-2147483648 1010 -2147483648 6 0", "0", "0"},
        Entries{"count_one_beyond_most_negative", "-2147483649 1010 -2147483649 6 0", "0", "0"},
        Entries{"count_not_an_integer_is_zero_and_becomes_the_numeral", "abc 1 6 0", "0", "110"},
        Entries{"count_sign_without_digit_becomes_the_numeral", "-abc 1 6 0", "0", "110"},
        Entries{"count_then_text_splits_the_entry", "12abc 1 6 0", "533", "110"},
        // The bytes on either side of the decimal digits, ':' after '9' and '/' before '0'.
        Entries{"count_ends_before_a_colon", "1: 1 6 0", "12", "110"},
        Entries{"count_slash_is_no_digit", "/1 1 6 0", "0", "110"},
        // Only + and - are signs; '$' and ',' sort before them.
        Entries{"count_dollar_is_no_sign", "$1 1 6 0", "0", "110"},
        Entries{"count_comma_is_no_sign", ",1 1 6 0", "0", "110"},
        // Each digit of a count is worth ten times the next: 10 takes ten of eleven characters.
        Entries{"count_of_two_digits_below_length", "10 11111111111 1 6 0", "1777", "110"},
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
  MemoryInput in{std::to_string(binary.size()) + "\n" + binary + "\n" +
                 std::to_string(octal.size()) + "\n" + octal + "\n0\n"};
  const Outcome result = run_with(in);
  EXPECT_EQ(result.output,
            complete_output(oracle::convert(binary, 2, 8), oracle::convert(octal, 8, 2)));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(in.highest - in.lowest, reader_buffer_size) << "the reads never filled the buffer";
}

// Input handed over a character per read, as a console may while someone types, and input
// whose reads never wait, as a file's, give the same output.
TEST(Dialogue, SameOutputWhateverTheReadsHandOver) {
  for (const bool may_wait : {true, false}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      MemoryInput in{"4 1010 1 6 0"};
      in.piece = piece;
      in.may_wait = may_wait;
      EXPECT_EQ(run_with(in).output, complete_output("12", "110"))
          << "piece " << piece << " may wait " << may_wait;
    }
  }
  // Signs that end a read, after blanks the reader has used or at its start, which the next read
  // must find where they were; and a sign that begins no integer, which the numeral then takes.
  for (const std::string input :
       {" +4 1010 -1 6 0", "+4 1010 +1 6 0", " - 1 1 6 0", "1 -$ 1 6 0"}) {
    const Outcome whole = run(input);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      MemoryInput in{input};
      in.piece = piece;
      const Outcome result = run_with(in);
      EXPECT_EQ(result.output, whole.output) << input << " piece " << piece;
      EXPECT_EQ(result.status, whole.status) << input << " piece " << piece;
    }
  }
}

// A count's sign that is the last character of the reader's buffer: the digit after it, or the
// character that makes it no integer, comes only with the next read, which must find the sign
// where it was and read nothing past the buffer. The blanks before the entries put the sign at
// the buffer's last place, and at the places around it.
TEST(Dialogue, SignAtTheEndOfTheReadersBuffer) {
  for (const std::string entries : {"+4 1010 -1 6 0", "-x 1 6 0", "1 1 +2 17 0"}) {
    const Outcome whole = run(entries);
    const std::size_t sign = entries.find_first_of("+-");
    for (const std::ptrdiff_t shift : {-2, -1, 0, 1}) {
      const auto blanks = static_cast<std::size_t>(reader_buffer_size - 1 + shift) - sign;
      MemoryInput in{std::string(blanks, ' ') + entries};
      const Outcome result = run_with(in);
      EXPECT_EQ(result.output, whole.output) << entries << " shift " << shift;
      EXPECT_EQ(result.status, whole.status) << entries << " shift " << shift;
    }
  }
}

// A count's sign at the buffer's last place, and the read for the character after it fails: the
// sign moves to the buffer's start, where what was read before it still lies ('4' of the first
// count here), and nothing but the failed read decides the outcome: the output stops before the
// count, as at the end of input, and the status is 1.
TEST(Dialogue, ReadFailingAfterASignAtTheEndOfTheReadersBuffer) {
  const std::string first = "14 1010 ";
  MemoryInput in{first + std::string(reader_buffer_size - 1 - first.size(), ' ') + "-1 6 0"};
  in.fails_after = reader_buffer_size;
  const Outcome result = run_with(in);
  EXPECT_EQ(result.output, run(first).output);
  EXPECT_EQ(result.status, 1);
}

// Everything written is shown before each read that may wait, and nothing of it is held back:
// with each entry arriving in a read of its own, the output before each read is all the
// dialogue has written by then.
TEST(Dialogue, AllWrittenIsShownBeforeEachWait) {
  MemoryOutput out;
  MemoryInput in{"4\n1010\n1\n6\n0\n"};
  in.piece = 5;  // an entry and its line end, or less
  in.watched = &out;
  ASSERT_EQ(run_dialogue(memory_input(in), memory_output(out)), 0);
  const std::string first(binary_count_prompt);
  const std::string number(number_prompt);
  const std::string octal_row =
      first + number + std::string(octal_label) + "12" + std::string(octal_count_prompt);
  // The reads bring "4\n101", "0\n1\n6" and "\n0\n"; the 6's bits are held until its numeral ends.
  const std::vector<std::string> expected = {
      first,
      first + number + std::string(octal_label),
      octal_row + number + std::string(binary_label),
  };
  EXPECT_EQ(in.written_before_reads, expected);
}

// A base-8 numeral's sign is shown before the wait for its next character once no later character
// can change it. '$' counts -12, and what follows adds less than 12 units of its place (79 / 7),
// so the '-' is shown; '%' counts -11, which later characters can still take above 0 ("%OO" is
// 7), so nothing is. The characters arrive one a read, so the output before each read is all that
// was settled by then.
TEST(Dialogue, Base8SignIsShownOnceNoCharacterCanChangeIt) {
  struct Case {
    const char* numeral;
    const char* shown;  // after the label, before the read of the numeral's last character
  };
  // After "0$" the label has gone out before the read of the '$': the '-' is all that waits to
  // be shown, one byte, and is shown all the same.
  for (const Case& c : {Case{"$7", "-"}, Case{"%7", ""}, Case{"0$7", "-"}}) {
    const std::string entries = "1 1 5 ";
    MemoryOutput out;
    MemoryInput in{entries + c.numeral + " 0"};
    in.piece = 1;
    in.watched = &out;
    ASSERT_EQ(run_dialogue(memory_input(in), memory_output(out)), 0);
    const std::size_t last_read = entries.size() + std::strlen(c.numeral) - 1;
    ASSERT_GT(in.written_before_reads.size(), last_read);
    EXPECT_EQ(in.written_before_reads[last_read], complete_output("1", c.shown)) << c.numeral;
    // The count's digits end at the blank after them: the number prompt is shown before the
    // numeral is read; and the result before the closing entry is.
    std::string before_numeral = complete_output("1", "");
    before_numeral.resize(before_numeral.size() - binary_label.size());
    EXPECT_EQ(in.written_before_reads[entries.size()], before_numeral) << c.numeral;
    EXPECT_EQ(in.written_before_reads.back(), out.written) << c.numeral;
  }
}

// What README promises is shown of a base-8 numeral's result before each wait, by its rule,
// after the characters `counted` of the numeral: a '-' once no later character can make the
// result other than negative, then every binary digit of the magnitude but the last 12, the run
// of equal digits above them and the one digit above that run. The value is GMP's. A character
// adds at most 79 (the byte 127) in its place, so r more characters add at most
// 79 * (8^r - 1) / 7 to the value so far V times 8^r, and 127s add that much: the result is
// negative whatever follows exactly when 7 V + 79 <= 0, that is V <= -12.
std::string shown_so_far(std::string_view counted) {
  const std::string value =
      oracle::numeral(counted, static_cast<std::int32_t>(counted.size()), 8, 2);
  const bool negative = value[0] == '-';
  const std::string digits = negative ? value.substr(1) : value;
  std::string shown;
  if (negative && (digits.size() > 4 || std::stoi(digits, nullptr, 2) >= 12)) {
    shown = "-";
  }
  if (digits.size() > 12) {
    std::string above = digits.substr(0, digits.size() - 12);
    const char run = above.back();
    while (!above.empty() && above.back() == run) {
      above.pop_back();
    }
    if (!above.empty()) {
      above.pop_back();
    }
    shown += above;
  }
  return shown;
}

// The input in reads whose sizes come in turn from `sizes`, over and over, each read recording
// how many bytes had arrived before it, beside what the output had written by then.
struct ReadsOfSizes {
  MemoryInput input;
  std::vector<std::size_t> sizes;
  std::vector<std::size_t> arrived_before_reads{};
};

std::ptrdiff_t read_in_sizes(void* context, char* into, std::size_t size) {
  ReadsOfSizes& reads = *static_cast<ReadsOfSizes*>(context);
  reads.input.piece = reads.sizes[reads.arrived_before_reads.size() % reads.sizes.size()];
  reads.arrived_before_reads.push_back(reads.input.taken);
  return test::read_memory(&reads.input, into, size);
}

bool reads_may_wait(void* /*context*/) {
  return true;
}

std::string_view after(std::string_view text, std::size_t start) {
  return text.substr(std::min(start, text.size()));
}

// Runs the dialogue with a base-8 numeral of `count` and `numeral` arriving in reads of `sizes`,
// and checks, before every read once the count's entry has ended, that what has been written is
// the prompts, and once a character of the numeral has arrived its label and what the rule shows of
// the result of its counted characters so far; and after the numeral's end, the whole output.
// Returns how many reads came while the numeral was arriving.
std::size_t expect_rule_before_each_read(const std::string& numeral, std::int32_t count,
                                         const std::vector<std::size_t>& sizes) {
  const std::string entries = "1 1 " + std::to_string(count) + " ";
  MemoryOutput out;
  ReadsOfSizes reads{MemoryInput{entries + numeral + " 0"}, sizes};
  reads.input.watched = &out;
  const Input input{read_in_sizes, reads_may_wait, &reads};
  EXPECT_EQ(run_dialogue(input, memory_output(out)), 0);
  const std::size_t used =
      count <= 0 ? 0 : std::min(numeral.size(), static_cast<std::size_t>(count));
  const std::string whole = complete_output("1", oracle::numeral(numeral, count, 8, 2));
  EXPECT_EQ(out.written, whole);
  std::string prompts = complete_output("1", "");
  prompts.resize(prompts.size() - binary_label.size());
  const std::vector<std::string>& written = reads.input.written_before_reads;
  std::size_t during = 0;
  for (std::size_t read = 0; read < written.size(); ++read) {
    const std::size_t arrived = reads.arrived_before_reads[read];
    if (arrived < entries.size()) {
      continue;
    }
    std::string expected = whole;
    if (arrived == entries.size()) {
      expected = prompts;
    } else if (arrived <= entries.size() + numeral.size()) {
      const std::size_t counted = std::min(arrived - entries.size(), used);
      expected = prompts + std::string(binary_label) +
                 shown_so_far(std::string_view(numeral).substr(0, counted));
    }
    if (arrived > entries.size() && arrived <= entries.size() + numeral.size()) {
      ++during;
    }
    if (written[read] != expected) {
      ADD_FAILURE() << "before read " << read << ", after " << arrived - entries.size()
                    << " characters of the numeral\n  shown:    "
                    << after(written[read], prompts.size())
                    << "\n  expected: " << after(expected, prompts.size());
      return during;
    }
  }
  return during;
}

// README's figure: after 1 and forty 5s, 107 of the 121 bits are shown.
TEST(Dialogue, Base8ResultShownBeforeAWaitAsReadmeCountsIt) {
  const std::string numeral = "1" + std::string(40, '5');
  EXPECT_EQ(shown_so_far(numeral).size(), 107U);
  EXPECT_EQ(oracle::numeral(numeral, 41, 8, 2).size(), 121U);
  // A read after each character: after each of the 41, and before the blank that ends it.
  EXPECT_EQ(expect_rule_before_each_read(numeral, 41, {1}), 41U);
  expect_rule_before_each_read(numeral, 41, {7, 48});
}

struct HeldBack {
  const char* name;
  std::string numeral;
};

void PrintTo(const HeldBack& held, std::ostream* out) {
  *out << held.name;
}

class Base8ShownBeforeEachWait : public testing::TestWithParam<HeldBack> {};

// Each numeral arrives in reads of every size from 1 to 70, and of sizes that change from read
// to read; before each read, what is shown of its result is what the rule gives.
TEST_P(Base8ShownBeforeEachWait, IsTheRulesForTheCharactersSoFar) {
  const std::string& numeral = GetParam().numeral;
  const auto count = static_cast<std::int32_t>(numeral.size());
  std::size_t reads = 0;
  for (std::size_t size = 1; size <= 70; ++size) {
    reads += expect_rule_before_each_read(numeral, count, {size});
  }
  reads += expect_rule_before_each_read(numeral, count, {1, 33, 2, 64, 5, 17, 100});
  reads += expect_rule_before_each_read(numeral, count, {40, 3, 16, 1, 1, 48});
  EXPECT_GT(reads, numeral.size());
}

std::string repeated(std::string_view part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += part;
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Numerals, Base8ShownBeforeEachWait,
    testing::Values(
        // Runs of digits taken straight from the characters, ending in runs of equal bits that
        // the next characters extend or end.
        HeldBack{"runs_of_sevens_and_zeros", "1" + std::string(40, '7') + "3" +
                                                 std::string(45, '0') + "4" + std::string(70, '7') +
                                                 "6" + std::string(33, '0') + "1"},
        HeldBack{"digits_then_runs", "3477" + std::string(36, '7') + "1234" + std::string(50, '0')},
        HeldBack{"every_digit_after_runs",
                 "2" + std::string(35, '7') + "01234567" + std::string(35, '0') + "76543210"},
        // Characters that are not digits carry through a run of 1s and borrow through a run of
        // 0s above the window.
        HeldBack{"carry_through_ones",
                 "1" + std::string(60, '7') + "8" + std::string(20, '7') + "9"},
        HeldBack{"borrow_through_zeros",
                 "1" + std::string(60, '0') + "/" + std::string(20, '0') + "$"},
        HeldBack{"carry_into_a_short_run",
                 "12" + repeated("37", 20) + "z" + repeated("40", 20) + "/"},
        // Negative results: the magnitude's runs of 0s come from 7s, and of 1s from 0s.
        HeldBack{"negative_runs", "/" + std::string(50, '0') + "1" + std::string(50, '7') + "z" +
                                      std::string(40, '0') + "\x80"},
        HeldBack{"negative_then_carries", "$" + std::string(30, '7') + "9" + std::string(30, '0') +
                                              "(" + repeated("70", 30)},
        // Signs that stay open at the ends of -11..25, and then change: 31 is 25, which three
        // bytes of 128 make negative; '%' is -11, which two of 127 make positive.
        HeldBack{"open_at_25_then_negative", "31\x80\x80\x80"},
        HeldBack{"open_at_minus_11_then_positive", "%\x7f\x7f"},
        // A sign decided late: values that stay within -11..25 for many characters.
        HeldBack{"sign_open_long", "0000%7" + std::string(5, '7') + "$" + std::string(40, '0')},
        HeldBack{"zero_then_positive", std::string(40, '0') + "3" + std::string(40, '7')},
        HeldBack{"high_bytes",
                 "7\xff\x80" + std::string(40, '7') + "\xc3\xa9" + std::string(40, '0') + "zz"}),
    [](const auto& info) { return std::string(info.param.name); });

// Random numerals, mostly long runs of 0s and 7s and digits, with characters that carry or
// borrow among them, of either sign, with counts below and above their length, in reads of
// sizes that change from read to read.
TEST(Dialogue, Base8ShownBeforeEachWaitForRandomNumerals) {
  std::mt19937_64 random(20240611);
  const auto below = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
  const std::string not_digits = "89:;z\x7f/.-$!(%\x80\xc3\xff+#";
  const std::string starts =
      "1234567/$%(\x80\xff"
      "0z9";
  const std::size_t read_sizes[] = {1,  2,  3,  4,  5,  7,  8,  15,  16,  17,   31,   32,
                                    33, 47, 48, 49, 63, 64, 65, 100, 200, 1024, 1025, 4000};
  std::size_t reads = 0;
  for (int round = 0; round < 1000; ++round) {
    std::string numeral(1, starts[below(starts.size())]);
    const std::size_t length = 1 + below(round % 4 == 0 ? 3000 : 400);
    while (numeral.size() < length) {
      switch (below(6)) {
        case 0:
        case 1: {
          const std::size_t longest = below(4) == 0 ? 300 : 60;
          const std::size_t run = 1 + below(longest);
          numeral.append(run, below(2) == 0 ? '0' : '7');
          break;
        }
        case 2:
          for (std::size_t digit = below(40); digit > 0; --digit) {
            numeral += static_cast<char>('0' + below(8));
          }
          break;
        case 3:
          numeral += not_digits[below(not_digits.size())];
          break;
        case 4: {
          // A digit whose last bits begin or end a run, before a run.
          numeral += "1346"[below(4)];
          const std::size_t run = 1 + below(40);
          numeral.append(run, "07"[below(2)]);
          break;
        }
        default:
          numeral += static_cast<char>('0' + below(8));
          break;
      }
    }
    const auto whole = static_cast<std::int32_t>(numeral.size());
    std::int32_t count = whole;
    if (round % 5 == 1) {
      count = static_cast<std::int32_t>(1 + below(numeral.size()));
    } else if (round % 5 == 2) {
      count = whole + 100;
    }
    std::vector<std::size_t> sizes;
    for (std::size_t size = 1 + below(6); size > 0; --size) {
      sizes.push_back(below(2) == 0 ? 1 + below(8) : read_sizes[below(std::size(read_sizes))]);
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", count " + std::to_string(count) +
                 ", numeral " + numeral.substr(0, 200));
    reads += expect_rule_before_each_read(numeral, count, sizes);
  }
  EXPECT_GT(reads, 50000U);
}

// Where reads never wait, as a file's, nothing needs showing before them: the output leaves in
// few writes.
TEST(Dialogue, ReadsThatNeverWaitNeedNoWriteBeforeThem) {
  MemoryOutput out;
  MemoryInput in{"4 1010 1 6 0"};
  in.piece = 1;
  in.may_wait = false;
  ASSERT_EQ(run_dialogue(memory_input(in), memory_output(out)), 0);
  EXPECT_EQ(out.written, complete_output("12", "110"));
  // What came before the base-2 numeral is shown before it is kept, and the rest at the end.
  EXPECT_EQ(out.write_sizes.size(), 2U);
}

// Nothing is computed from a numeral cut short by a failed read: after "7" of "7/", whose value
// 7 * 8 - 1 is 110111 in base 2, the 111 of "7" alone is never written. Nothing at all is written
// after the failed read, not even the prompt after a lone sign ("-") read before it.
TEST(Dialogue, ReadFailureStopsWithStatusOne) {
  for (const std::string input : {"4 1010 1 6 0", "1 1 2 7/ 0", "4 1010 - 6"}) {
    const std::string whole = run(input).output;
    for (std::size_t before_failure = 0; before_failure < input.size(); ++before_failure) {
      MemoryInput in{input};
      in.fails_after = before_failure;
      MemoryOutput out;
      in.watched = &out;
      EXPECT_EQ(run_dialogue(memory_input(in), memory_output(out)), 1) << before_failure;
      EXPECT_EQ(whole.compare(0, out.written.size(), out.written), 0)
          << input << " failing after " << before_failure;
      ASSERT_FALSE(in.written_before_reads.empty());
      EXPECT_EQ(out.written, in.written_before_reads.back())
          << input << " failing after " << before_failure;
    }
  }
}

TEST(Dialogue, WriteFailureStopsAtOnceWithStatusOne) {
  const std::string whole = complete_output("12", "110");
  for (const bool may_wait : {true, false}) {
    for (std::size_t room = 0; room < whole.size(); ++room) {
      MemoryOutput out;
      out.room = room;
      MemoryInput in{"4 1010 1 6 0"};
      in.piece = 1;
      in.may_wait = may_wait;
      in.watched = &out;
      EXPECT_EQ(run_dialogue(memory_input(in), memory_output(out)), 1) << "room " << room;
      EXPECT_EQ(out.written, whole.substr(0, room)) << "room " << room;
      EXPECT_EQ(in.reads_after_output_failed, 0) << "room " << room;
      EXPECT_EQ(out.calls_after_failure, 0) << "room " << room;
    }
  }
}

// A write that fails while a numeral is still arriving, or while its result is still being
// written, ends the run there, in either row: the rest of the input, however long, is never read.
TEST(Dialogue, WriteFailureMidNumeralReadsNoMore) {
  const std::string long_ones(3'000'000, '1');
  std::string long_octal(1'000'000, '0');
  for (std::size_t i = 0; i < long_octal.size(); ++i) {
    long_octal[i] = static_cast<char>('1' + i % 7);  // no long run of equal bits to hold back
  }
  struct Case {
    const char* name;
    std::string input;
    std::size_t room;
  };
  const Case cases[] = {
      // The label cannot be shown before the base-2 numeral is kept.
      {"base_2_label", "99999999 " + long_ones, 40},
      // The first block of a base-8 numeral's digits cannot be written.
      {"base_8_digits", "1 1 99999999 " + long_octal, 1000},
      // The first block of a base-2 numeral's 2,333,334 octal digits cannot be written: the rest
      // of them, more than a block, still goes into the sink, which must take it all unwritten.
      {"base_2_digits", "7000000 " + std::string(7'000'000, '1') + " 1 99999999 " + long_octal,
       100},
  };
  for (const Case& c : cases) {
    for (const bool may_wait : {true, false}) {
      MemoryOutput out;
      out.room = c.room;
      MemoryInput in{c.input};
      in.piece = 4096;
      in.may_wait = may_wait;
      in.watched = &out;
      EXPECT_EQ(run_dialogue(memory_input(in), memory_output(out)), 1) << c.name;
      EXPECT_TRUE(out.failed) << c.name;
      EXPECT_EQ(in.reads_after_output_failed, 0) << c.name << " may wait " << may_wait;
      // Nor is anything written after it: a write that then went through would leave a gap.
      EXPECT_EQ(out.calls_after_failure, 0) << c.name << " may wait " << may_wait;
      EXPECT_LT(in.taken, c.input.size()) << c.name;
    }
  }
}

// Written to a file, each full block of output ends on a page boundary of the file, wherever the
// file's position starts; the last write takes the rest.
// The second numeral's long runs of equal bits go out as runs, and the third's groups of sixteen
// characters that hold no digits straight into the sink: their blocks are cut as all others.
TEST(Dialogue, BlocksEndOnPageBoundariesOfAFile) {
  std::string mixed(1'000'000, '0');
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    mixed[i] = static_cast<char>('1' + i % 7);
  }
  std::string runs;
  for (int run = 0; run < 8; ++run) {
    runs += std::string(100'000, '7') + "1" + std::string(100'000, '0') + "3";
  }
  std::string not_digits = mixed;  // taken sixteen characters at a time
  for (std::size_t i = 5; i < not_digits.size(); i += 11) {
    not_digits[i] = '9';
  }
  for (const std::string& octal : {mixed, runs, not_digits}) {
    const std::string input = "1 1 " + std::to_string(octal.size()) + " " + octal + " 0";
    const std::string whole =
        complete_output("1", oracle::numeral(octal, static_cast<std::int32_t>(octal.size()), 8, 2));
    // The last start is near the end of the positions a file can have, where a sum of the
    // position and a block's length overflows.
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{1}, std::int64_t{4095},
                                     std::int64_t{70001}, INT64_MAX - 44}) {
      MemoryOutput out;
      MemoryInput in{input};
      in.may_wait = false;
      ASSERT_EQ(run_dialogue(memory_input(in), memory_output(out, start)), 0);
      EXPECT_EQ(out.written, whole);
      ASSERT_GE(out.write_sizes.size(), 4U) << "start " << start;
      // Modulo 2^64, a multiple of the page.
      std::uint64_t position = static_cast<std::uint64_t>(start) + out.write_sizes[0];
      for (std::size_t write = 1; write + 1 < out.write_sizes.size(); ++write) {
        position += out.write_sizes[write];
        EXPECT_EQ(position % 4096, 0) << "start " << start << " write " << write;
        EXPECT_GT(out.write_sizes[write], (std::size_t{1} << 20) - 4096 - 64) << "write " << write;
      }
    }
  }
}

// Memory that cannot be had ends the process through the handler installed, in one place,
// whatever asked for it; the program's handler says `binoct: out of memory` and exits with 1.
TEST(Dialogue, AllocationThatFailsEndsThroughTheHandler) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reports an impossible allocation itself";
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reports an impossible allocation itself";
#endif
  void* const some = allocate(1);
  ASSERT_NE(some, nullptr);
  release(some);
  release(nullptr);
  EXPECT_EXIT(
      {
        set_out_of_memory_handler([] {
          std::fputs("handled", stderr);
          std::_Exit(3);
        });
        static_cast<void>(allocate(SIZE_MAX));
      },
      testing::ExitedWithCode(3), "handled");
}

}  // namespace
}  // namespace binoct
