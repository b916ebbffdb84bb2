#include "numerals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversions.h"
#include "gmp_oracle.h"

// What an allocation holds: AddressSanitizer keeps the size asked for; glibc's malloc tells how
// much it gave, at least that.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BINOCT_TEST_ALLOCATIONS_KEPT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BINOCT_TEST_ALLOCATIONS_KEPT 1
#endif
#if defined(BINOCT_TEST_ALLOCATIONS_KEPT)
#include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace binoct {
namespace {

using enum Base;
using test::convert;

Base other(Base base) {
  return base == binary ? octal : binary;
}

unsigned radix(Base base) {
  return static_cast<unsigned>(base);
}

// GMP's value of the first `count` characters of `text` in `base`, by the plain definition,
// written in the other base.
std::string expected(std::string_view text, std::int32_t count, Base base) {
  return oracle::numeral(text, count, radix(base), radix(other(base)));
}

struct Case {
  const char* name;
  std::string_view text;
  std::int32_t count;
  Base base;
  const char* expected;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ConversionTable : public testing::TestWithParam<Case> {};

TEST_P(ConversionTable, GivesExpectedDigits) {
  const Case& c = GetParam();
  EXPECT_EQ(convert(c.text, c.count, c.base), c.expected)
      << "text '" << c.text << "' count " << c.count << " base " << radix(c.base);
}

INSTANTIATE_TEST_SUITE_P(
    PlaceValues, ConversionTable,
    testing::Values(
        Case{"binary_ten", "1010", 4, binary, "12"}, Case{"binary_five", "101", 3, binary, "5"},
        Case{"binary_seven_ones", "1111111", 7, binary, "177"},
        Case{"binary_single_zero", "0", 1, binary, "0"},
        Case{"binary_leading_zeros", "0000101", 7, binary, "5"},
        Case{"octal_six", "6", 1, octal, "110"}, Case{"octal_fifteen", "17", 2, octal, "1111"},
        Case{"octal_one", "1", 1, octal, "1"}, Case{"octal_leading_zeros", "0007", 4, octal, "111"},
        Case{"octal_largest_seven_digits", "7777777", 7, octal, "111111111111111111111"},
        Case{"binary_64_ones",
             std::string_view{"11111111111111111111111111111111"
                              "11111111111111111111111111111111"},
             64, binary, "1777777777777777777777"},
        Case{"binary_two_to_the_64",
             std::string_view{"1000000000000000000000000000000"
                              "0000000000000000000000000000000000"},
             65, binary, "2000000000000000000000"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CountSetsPlaces, ConversionTable,
    testing::Values(Case{"count_zero", "1010", 0, binary, "0"},
                    Case{"count_negative", "1010", -1, binary, "0"},
                    Case{"count_most_negative", "777", INT32_MIN, octal, "0"},
                    Case{"count_below_length", "101", 2, binary, "2"},
                    Case{"count_one_of_many", "7654", 1, octal, "111"},
                    Case{"count_at_length", "101", 3, binary, "5"},
                    Case{"count_above_length_takes_whole_text", "101", 9, binary, "5"},
                    Case{"count_largest_takes_whole_text", "17", INT32_MAX, octal, "1111"},
                    Case{"empty_text", "", 5, octal, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CharactersNotValidated, ConversionTable,
    testing::Values(
        Case{"binary_two_adds_twice", "12", 2, binary, "4"},
        Case{"binary_nine", "9", 1, binary, "11"}, Case{"octal_nine", "9", 1, octal, "1001"},
        Case{"octal_eight_carries", "18", 2, octal, "10000"},
        Case{"letter_in_binary", "a", 1, binary, "61"},  // 'a' is 97, minus 48
        Case{"slash_is_minus_one", "/", 1, binary, "-1"},
        Case{"slash_borrows_from_the_left", "1/", 2, binary, "1"},
        Case{"slash_after_zeros_borrows_through_them", "1000/", 5, octal, "111111111111"},
        Case{"negative_from_the_left", "/1", 2, octal, "-111"},  // -8 + 1
        Case{"blank_is_minus_sixteen", " ", 1, octal, "-10000"},
        Case{"nul_byte_is_minus_48", std::string_view{"\0", 1}, 1, binary, "-60"},
        Case{"byte_0x80_is_minus_176", "\x80", 1, binary, "-260"},
        Case{"byte_0xff_is_minus_49", "\xff", 1, octal, "-110001"},
        Case{"high_bytes_weigh_by_place", "\x80\x31", 2, binary, "-537"},  // -352 + 1
        Case{"carry_ripples_through_ones", "11111111111111111112", 20, binary, "4000000"},
        Case{"slash_takes_one_from_eight", "1/", 2, octal, "111"},
        Case{"slash_outweighs_the_one_after_it", "0/1", 3, binary, "-1"},
        Case{"dot_cancels_the_one_before_it", "1.", 2, binary, "0"},   // 2 - 2
        Case{"paren_cancels_the_one_before_it", "1(", 2, octal, "0"},  // 8 - 8
        Case{"cancels_to_zero_after_leading_zeros", "0000000000000000000001.", 23, binary, "0"},
        Case{"negative_then_cancelled", "/1", 2, binary, "-1"},      // -2 + 1
        Case{"negative_cancelled_by_digits", "/8", 2, octal, "0"}),  // -8 + 8
    [](const auto& info) { return std::string(info.param.name); });

// The edges of every range the conversions rely on, each checked against GMP with the text in
// pieces of several sizes, so that each edge also falls on a piece boundary.
struct Edge {
  std::string name;
  std::string text;
  std::int32_t count;
  Base base;
};

Edge edge(std::string name, std::string text, Base base) {
  const auto count = static_cast<std::int32_t>(text.size());
  return Edge{std::move(name), std::move(text), count, base};
}

// The octal digits of `bits`, a string of '0' and '1', with zeros added at its top to make
// whole digits.
std::string octal_of_bits(std::string bits) {
  bits.insert(0, (3 - bits.size() % 3) % 3, '0');
  std::string digits;
  for (std::size_t at = 0; at < bits.size(); at += 3) {
    digits.push_back(static_cast<char>('0' + 4 * (bits[at] - '0') + 2 * (bits[at + 1] - '0') +
                                       (bits[at + 2] - '0')));
  }
  return digits;
}

// The numeral whose every digit value is the negation of `text`'s: its value is the negation.
std::string negated(std::string_view text) {
  std::string negation;
  for (const char digit : text) {
    negation.push_back(static_cast<char>('0' - (digit - '0')));
  }
  return negation;
}

// Each row in pieces of several sizes: whole, one to three characters, and 16 and 17, about a
// group of sixteen.
void expect_edge_matches_gmp(const Edge& e) {
  const std::string digits = expected(e.text, e.count, e.base);
  for (const std::size_t piece : {std::string_view::npos, std::size_t{1}, std::size_t{2},
                                  std::size_t{3}, std::size_t{16}, std::size_t{17}}) {
    EXPECT_EQ(convert(e.text, e.count, e.base, piece), digits)
        << e.name << " piece "
        << (piece == std::string_view::npos ? "whole" : std::to_string(piece));
  }
}

// While the value so far lies in -11..25, the sign is still open; what follows adds less than
// 12 and takes away less than 26 units of that value's last place. Each value at either end of
// the range and just outside it, then the characters that come nearest to changing its sign.
std::vector<Edge> open_sign_edges() {
  std::vector<Edge> edges;
  // "/-" is -1 * 8 - 3, "/," is -12; "31" is 25, "32" is 26, "1A" is 8 + 17 = 25.
  const std::pair<const char*, const char*> starts[] = {
      {"minus_11", "/-"}, {"minus_12", "/,"}, {"plus_25", "31"}, {"plus_25_letter", "1A"},
      {"plus_26", "32"},  {"plus_27", "33"},  {"minus_10", "/."}};
  for (const auto& [name, start] : starts) {
    const char toward = start[0] == '/' ? '\x7f' : '\x80';  // the most the other way
    for (const std::size_t more : {1U, 2U, 3U, 15U, 16U, 17U, 40U}) {
      edges.push_back(edge(std::string(name) + "_then_" + std::to_string(more),
                           start + std::string(more, toward), Base::octal));
    }
  }
  return edges;
}

// A block of 64 characters carries -176 at the least (all 0x80) and 78 at the most (all 0x7F,
// 79 * (2^64 - 1) / 2^64 rounded down): alone, among blocks of digits, and as the last block of
// 1, 63 or 64 characters.
std::vector<Edge> block_carry_edges() {
  std::vector<Edge> edges;
  for (const char fill : {'\x80', '\x7f'}) {
    const std::string name = fill == '\x80' ? "lowest" : "highest";
    const std::string block(64, fill);
    edges.push_back(edge(name + "_alone", block, Base::binary));
    edges.push_back(edge(name + "_after_ones", std::string(64, '1') + block, Base::binary));
    edges.push_back(edge(name + "_between_ones",
                         "1" + std::string(63, '1') + block + std::string(64, '1'), Base::binary));
    edges.push_back(edge(name + "_between_zeros",
                         "1" + std::string(63, '0') + block + std::string(64, '0'), Base::binary));
    edges.push_back(edge(name + "_two_blocks", block + block, Base::binary));
    for (const std::size_t last : {1U, 2U, 63U, 64U}) {
      const std::string suffix = "_last_block_of_" + std::to_string(last);
      edges.push_back(
          edge(name + suffix, "1" + std::string(63, '0') + std::string(last, fill), Base::binary));
      edges.push_back(edge(name + "_after_ones" + suffix,
                           std::string(64, '1') + std::string(last, fill), Base::binary));
      edges.push_back(edge(name + "_then_ones" + suffix, block + std::string(last - 1, '1') + "1",
                           Base::binary));
      edges.push_back(
          edge(name + "_then_zeros" + suffix, "1" + block + std::string(last, '0'), Base::binary));
    }
  }
  return edges;
}

// A run of equal bits right above the window, of each length, which a carry or a borrow from
// the character after the window flips: pivot 0, ones and a window of ones, then an 8 (or a
// '9', or 0x7f, the most that carries); pivot 1, zeros and a window of zeros, then a '/' (or
// 0x80). Each also negated, which swaps carry and borrow in the magnitude.
std::vector<Edge> run_edges() {
  std::vector<Edge> edges;
  for (const std::size_t length : {0U, 1U, 2U, 15U, 16U, 47U, 48U, 49U}) {
    const std::string run = std::to_string(length);
    const std::string ones = octal_of_bits("10" + std::string(length + 12, '1'));
    const std::string zeros = octal_of_bits("11" + std::string(length + 12, '0'));
    const std::pair<std::string, std::string> cases[] = {
        {"carry_" + run, ones + "8"},         {"carry_most_" + run, ones + "\x7f"},
        {"carry_then_" + run, ones + "87"},   {"no_carry_" + run, ones + "7"},
        {"borrow_" + run, zeros + "/"},       {"borrow_most_" + run, zeros + "\x80"},
        {"borrow_then_" + run, zeros + "/0"}, {"no_borrow_" + run, zeros + "0"}};
    for (const auto& [name, text] : cases) {
      edges.push_back(edge(name, text, Base::octal));
      edges.push_back(edge("negated_" + name, negated(text), Base::octal));
    }
  }
  return edges;
}

// Runs of equal bits held back while groups of sixteen go out a word at a time: a group whose
// bits above the window end in a run of `held` zeros, then one whose bits end in a run of one.
// The word that then goes out holds the pivot, the run held and 46 bits more. Pieces of 16 keep
// the digits from the way of long runs of digits, so that the groups go the sixteen-at-a-time way.
std::vector<Edge> held_run_edges() {
  std::vector<Edge> edges;
  for (const std::size_t held : {14U, 15U, 16U, 17U, 18U, 19U, 30U}) {
    std::string bits;
    for (std::size_t at = 0; at < 48; ++at) {
      bits.push_back(at % 3 == 1 ? '0' : '1');
    }
    std::string first_above;
    while (first_above.size() < 35 - held) {
      first_above.push_back(first_above.size() % 2 == 0 ? '1' : '0');
    }
    bits += first_above + "1" + std::string(held, '0') + "101010101010";
    for (std::size_t at = 0; at < 18; ++at) {
      bits += "10";
    }
    bits += "101010101010";
    const std::string text = octal_of_bits(bits);
    const std::pair<const char*, const char*> afters[] = {
        {"end", ""}, {"carry", "8"}, {"borrow", "/"}, {"group", "z0123456701234567"}};
    for (const auto& [label, after] : afters) {
      const std::string name = "held_" + std::to_string(held) + "_then_" + label;
      edges.push_back(edge(name, text + after, Base::octal));
      edges.push_back(edge("negated_" + name, negated(text) + after, Base::octal));
    }
  }
  return edges;
}

// Runs of digits 0 to 7 go out straight from their characters only once the result is known to
// be positive: after a negative start they must not.
std::vector<Edge> digit_run_edges() {
  std::vector<Edge> edges;
  const std::pair<const char*, const char*> starts[] = {
      {"negative", "/000000000000000"}, {"negative_soon", "\x80"}, {"positive", "1"}};
  for (const auto& [name, start] : starts) {
    for (const std::size_t length : {31U, 32U, 33U, 64U, 100U}) {
      std::string digits;
      for (std::size_t at = 0; at < length; ++at) {
        digits.push_back(static_cast<char>('0' + (at * 5 + 3) % 8));
      }
      const std::pair<const char*, const char*> afters[] = {
          {"end", ""}, {"carry", "8"}, {"borrow", "/"}};
      for (const auto& [label, after] : afters) {
        edges.push_back(
            edge(std::string(name) + "_" + std::to_string(length) + "_digits_then_" + label,
                 start + digits + after, Base::octal));
      }
    }
  }
  return edges;
}

// The count at the limits of its 32-bit type, in both signs, and next to them.
std::vector<Edge> count_edges() {
  std::vector<Edge> edges;
  const std::pair<const char*, std::int32_t> counts[] = {{"largest", INT32_MAX},
                                                         {"below_largest", INT32_MAX - 1},
                                                         {"most_negative", INT32_MIN},
                                                         {"above_most_negative", INT32_MIN + 1},
                                                         {"minus_one", -1}};
  for (const auto& [name, count] : counts) {
    for (const Base base : {Base::binary, Base::octal}) {
      const std::string suffix = base == Base::binary ? "_binary" : "_octal";
      edges.push_back(Edge{std::string(name) + suffix,
                           "1/\x80"
                           "17",
                           count, base});
      edges.push_back(
          Edge{std::string(name) + "_long" + suffix, std::string(100, '7') + "\x80", count, base});
    }
  }
  return edges;
}

// The rows run in a loop each, not as tests of their own: hundreds of processes more under
// ctest cost more than the rows, most of all under an emulator.
TEST(EdgeTable, OpenSign) {
  for (const Edge& e : open_sign_edges()) {
    expect_edge_matches_gmp(e);
  }
}

TEST(EdgeTable, BlockCarry) {
  for (const Edge& e : block_carry_edges()) {
    expect_edge_matches_gmp(e);
  }
}

TEST(EdgeTable, RunsNextToTheWindow) {
  for (const Edge& e : run_edges()) {
    expect_edge_matches_gmp(e);
  }
}

TEST(EdgeTable, HeldRuns) {
  for (const Edge& e : held_run_edges()) {
    expect_edge_matches_gmp(e);
  }
}

TEST(EdgeTable, DigitRuns) {
  for (const Edge& e : digit_run_edges()) {
    expect_edge_matches_gmp(e);
  }
}

TEST(EdgeTable, CountLimits) {
  for (const Edge& e : count_edges()) {
    expect_edge_matches_gmp(e);
  }
}

// A carry from the first block of the second chunk of carries ripples through the whole first
// chunk, which holds none: ones then a block of 0x7F. A borrow does the same through zeros, from
// a block of 0x80.
TEST(Conversions, CarryCrossesAChunkThatHoldsNone) {
  // The blocks of the first chunk of words, whose first word is kept for the sign.
  const std::size_t before = 64 * ((std::size_t{1} << 15) - 1);
  for (const bool carry : {true, false}) {
    std::string text = carry ? std::string(before, '1') : "1" + std::string(before - 1, '0');
    text.append(64, carry ? '\x7f' : '\x80');
    const auto count = static_cast<std::int32_t>(text.size());
    const std::string digits = expected(text, count, binary);
    for (const std::size_t piece : {std::string_view::npos, std::size_t{4096}}) {
      EXPECT_EQ(convert(text, count, binary, piece), digits) << "carry " << carry;
    }
  }
}

// A carry from the third chunk ripples through the second, which holds none, and ends at its
// second word; the first chunk holds a carry of its own (a block of 0x7F), which the pass that
// skips the chunks holding none must still reach below the second chunk's first word.
TEST(Conversions, CarryEndsAtTheSecondWordOfAChunkThatHoldsNone) {
  const std::size_t first_chunk = 64 * ((std::size_t{1} << 15) - 1);  // characters
  const std::size_t later_chunk = 64 * (std::size_t{1} << 18);
  std::string text(first_chunk, '0');
  text.replace(64 * 100, 64, 64, '\x7f');
  text.append(128, '0');
  text.append(later_chunk - 128, '1');
  text.append(64, '\x7f');
  const auto count = static_cast<std::int32_t>(text.size());
  EXPECT_EQ(convert(text, count, binary), expected(text, count, binary));
}

// Memory grows a chunk at a time, as numerals.h and dialogue.h say: 2^15 words (256 KiB, 2 Mi
// characters) of bits first, then chunks of 2^18 words (2 MiB, 16 Mi characters), the first
// chunk's first word kept for the sign; and a chunk of carries, in the same places, only for a
// chunk of words where a block holds characters other than 0 and 1 ('z' here, in the block after
// the ones): the table's entries for the chunks before it stay empty. The lengths end each chunk
// of words and begin the next, so each chunk's size is pinned: a chunk of another size ends
// elsewhere. Digits handed over in pieces that cut the blocks anywhere keep no carries either.
TEST(Conversions, MemoryGrowsAChunkAtATime) {
  const std::size_t first_chunk = 64 * ((std::size_t{1} << 15) - 1);  // characters
  const std::size_t later_chunk = 64 * (std::size_t{1} << 18);
  const std::size_t whole = std::string::npos;
  struct Case {
    std::size_t ones;
    std::size_t piece;
    bool z_after;
    std::size_t word_chunks;
    std::size_t carry_chunks;  // the length of `carries`, whose chunks before the last are empty
  };
  for (const Case c :
       {Case{1, whole, false, 1, 0}, Case{first_chunk, whole, false, 1, 0},
        Case{first_chunk + 64, whole, false, 2, 0}, Case{first_chunk, whole, true, 2, 2},
        Case{first_chunk, 10, false, 1, 0}, Case{first_chunk, 65, false, 1, 0},
        Case{first_chunk - 64, whole, true, 1, 1},
        Case{first_chunk + later_chunk, whole, false, 2, 0},
        Case{first_chunk + later_chunk + 64, whole, false, 3, 0},
        Case{first_chunk + later_chunk - 64, whole, true, 2, 2},
        Case{first_chunk + later_chunk, whole, true, 3, 3},
        Case{first_chunk + 2 * later_chunk, whole, false, 3, 0},
        Case{first_chunk + 2 * later_chunk, whole, true, 4, 4}}) {
    DigitText text = digit_text(std::numeric_limits<std::int32_t>::max());
    const std::string ones(c.ones, '1');
    for (std::size_t at = 0; at < ones.size(); at += c.piece) {
      digit_text_append(text, std::string_view(ones).substr(at, c.piece));
    }
    if (c.z_after) {
      digit_text_append(text, "z" + std::string(63, '1'));
    }
    const std::string name =
        std::to_string(c.ones) + " piece " + std::to_string(c.piece) + (c.z_after ? " then z" : "");
    EXPECT_EQ(text.words.chunks.count, c.word_chunks) << name;
    EXPECT_EQ(text.carries.count, c.carry_chunks) << name;
    for (std::size_t chunk = 0; chunk < text.carries.count; ++chunk) {
      EXPECT_EQ(text.carries.table[chunk] == nullptr, chunk + 1 < c.carry_chunks)
          << name << " chunk of carries " << chunk;
    }
    if (!c.z_after) {
      // The last block, stored when the value is taken (partly filled where the ones end
      // inside one), carries nothing either. The value takes the words alone: the carries stay.
      const Value value = numeral_value(std::move(text));
      // NOLINTNEXTLINE(bugprone-use-after-move): numeral_value moves text.words, not its carries
      EXPECT_EQ(text.carries.count, 0U) << name << " once its value is taken";
    }
  }
}

// Checks that `block` was allocated with `bytes`: exactly, where AddressSanitizer keeps the size
// asked for (the sanitizer build, which the mutation check runs too); at least, where glibc's
// malloc tells what it gave, which may be more; not at all elsewhere.
void expect_allocated(const void* block, std::size_t bytes, const std::string& what) {
  ASSERT_NE(block, nullptr) << what;
#if defined(BINOCT_TEST_ALLOCATIONS_KEPT)
  EXPECT_EQ(__sanitizer_get_allocated_size(block), bytes) << what;
#elif defined(__GLIBC__)
  EXPECT_GE(malloc_usable_size(const_cast<void*>(block)), bytes) << what;
#else
  static_cast<void>(bytes);
#endif
}

// The memory a numeral takes, allocation by allocation, as numerals.h and dialogue.h document
// it: the first chunk of words 256 KiB, whatever the count, every later one 2 MiB; a chunk of
// carries 32 KiB for the first chunk of words, 256 KiB for a later one, only where a block of
// that chunk carries; and each table of chunks with room for the chunks of the longest numeral,
// 2^31 - 1 characters: 2^25 blocks and the word for the sign, of which 2^15 - 1 blocks fill the
// first chunk and the rest, 2^25 + 1 - 2^15 words, fill 127 chunks of 2^18 and begin one more:
// 129 entries. The 'z's begin the first block, the first block of the second chunk and that of
// the fourth, so that each of them carries; the third chunk of words carries nothing.
TEST(Conversions, EachAllocationIsTheSizeDocumented) {
  const std::size_t table_bytes = 129 * sizeof(void*);
  {
    const DigitText empty = digit_text(0);
    ASSERT_EQ(empty.words.chunks.count, 1U);
    expect_allocated(empty.words.chunks.table.get(), table_bytes, "table of an empty numeral");
    expect_allocated(empty.words.chunks.table[0], std::size_t{256} << 10, "an empty numeral");
  }
  const std::size_t first_chunk = 64 * ((std::size_t{1} << 15) - 1);  // characters
  const std::size_t later_chunk = 64 * (std::size_t{1} << 18);
  std::string ones(first_chunk + 2 * later_chunk + 64, '1');
  for (const std::size_t z : {std::size_t{0}, first_chunk, first_chunk + 2 * later_chunk}) {
    ones[z] = 'z';
  }
  DigitText text = digit_text(std::numeric_limits<std::int32_t>::max());
  digit_text_append(text, ones);
  ASSERT_EQ(text.words.chunks.count, 4U);
  ASSERT_EQ(text.carries.count, 4U);
  expect_allocated(text.words.chunks.table.get(), table_bytes, "table of words");
  expect_allocated(text.carries.table.get(), table_bytes, "table of carries");
  for (std::size_t chunk = 0; chunk < 4; ++chunk) {
    const std::string name = "chunk " + std::to_string(chunk);
    expect_allocated(text.words.chunks.table[chunk],
                     (chunk == 0 ? std::size_t{256} : std::size_t{2048}) << 10U,
                     "words of " + name);
    if (chunk == 2) {
      EXPECT_EQ(text.carries.table[chunk], nullptr) << name;
    } else {
      expect_allocated(text.carries.table[chunk],
                       (chunk == 0 ? std::size_t{32} : std::size_t{256}) << 10U,
                       "carries of " + name);
    }
  }
}

// The carries are added from the last block up, skipping each chunk that holds none while no
// carry comes into it. Each 'z' is near the top of its block, so that the block carries: 74 * 2^62
// alone is 18.5 * 2^64, while lower down, among these digits, a 'z' may carry nothing, and then
// no carry is added at all. A 'z' in the last block of the first chunk with a second chunk of
// digits after it, which is skipped; in the first block of the second chunk, whose carry stops in
// the first, which holds none and is skipped to its start, where the adding ends; in the first
// blocks with words in two chunks and in three, where the carries' table has an entry for the
// first chunk only, and the entries past it, which are not there, are never read.
TEST(Conversions, CarriesInOneChunkOnly) {
  const std::size_t first_chunk = 64 * ((std::size_t{1} << 15) - 1);  // characters
  struct Case {
    const char* name;
    std::size_t z_at;
    std::size_t length;
  };
  for (const Case& c : {Case{"last_block_of_the_first", first_chunk - 63, first_chunk + 1000},
                        Case{"first_block_of_the_second", first_chunk + 5, first_chunk + 1000},
                        Case{"first_of_three", 65, 2 * first_chunk + 200},
                        Case{"words_in_three_chunks", 1, first_chunk + 64 * (1U << 18U) + 200}}) {
    std::string text(c.length, '0');
    for (std::size_t index = 0; index < c.length; index += 3) {
      text[index] = '1';
    }
    text[c.z_at] = 'z';
    const auto count = static_cast<std::int32_t>(c.length);
    EXPECT_EQ(convert(text, count, binary), expected(text, count, binary)) << c.name;
  }
}

// Numerals whose words end at the end of the first chunk, and a character or a block on either
// side of it: the digits are read up to the last word, and never past it, also where every word
// is 0 and the look for the first word that is not ends past the last.
TEST(Conversions, NumeralsThatFillAChunkExactly) {
  const std::size_t first_chunk = 64 * ((std::size_t{1} << 15) - 1);  // characters
  for (const std::size_t length :
       {first_chunk - 64, first_chunk - 1, first_chunk, first_chunk + 1, first_chunk + 64}) {
    std::string text(length, '0');
    for (std::size_t index = 0; index < length; ++index) {
      text[index] = static_cast<char>('0' + (index * index / 7) % 2);
    }
    text[0] = '1';
    EXPECT_EQ(convert(text, static_cast<std::int32_t>(length), binary), oracle::convert(text, 2, 8))
        << "length " << length;
    EXPECT_EQ(convert(std::string(length, '0'), static_cast<std::int32_t>(length), binary), "0")
        << "length " << length;
  }
}

// Every value from 0 to 4095 written both ways, with and without a leading zero.
TEST(NumeralsExhaustive, SmallValuesBothWays) {
  for (unsigned value = 0; value < 4096; ++value) {
    std::string in_binary;
    for (unsigned rest = value; rest != 0; rest /= 2) {
      in_binary.insert(in_binary.begin(), static_cast<char>('0' + rest % 2));
    }
    std::string in_octal;
    for (unsigned rest = value; rest != 0; rest /= 8) {
      in_octal.insert(in_octal.begin(), static_cast<char>('0' + rest % 8));
    }
    if (value == 0) {
      in_binary = in_octal = "0";
    }
    const auto binary_size = static_cast<std::int32_t>(in_binary.size());
    const auto octal_size = static_cast<std::int32_t>(in_octal.size());
    ASSERT_EQ(convert(in_binary, binary_size, binary), in_octal) << value;
    ASSERT_EQ(convert(in_octal, octal_size, octal), in_binary) << value;
    ASSERT_EQ(convert("0" + in_binary, binary_size + 1, binary), in_octal) << value;
    ASSERT_EQ(convert("0" + in_octal, octal_size + 1, octal), in_binary) << value;
  }
}

class RandomNumerals : public testing::Test {
 protected:
  std::mt19937_64 random_{20261222};

  std::string random_text(std::size_t length, std::string_view alphabet) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(length, '0');
    for (char& character : text) {
      character = alphabet[pick(random_)];
    }
    return text;
  }
};

TEST_F(RandomNumerals, LongValidNumeralsMatchGmp) {
  const std::size_t binary_lengths[] = {1,  2,  3,  31, 32,  33,  47,  48,   49,   63,    64,
                                        65, 95, 96, 97, 127, 128, 129, 1000, 4096, 100000};
  const std::size_t octal_lengths[] = {1, 2, 15, 16, 17, 20, 21, 22, 23, 42, 43, 1000, 100000};
  for (const std::size_t length : binary_lengths) {
    for (int round = 0; round < 20; ++round) {
      // Appended, not "1" + ...: g++ 12 at -O3 warns of an overlap in that insert that cannot
      // happen (-Wrestrict), depending on what else the file inlines.
      std::string text(1, '1');
      text += random_text(length - 1, "01");
      const auto count = static_cast<std::int32_t>(length);
      ASSERT_EQ(convert(text, count, binary), oracle::convert(text, 2, 8)) << "length " << length;
    }
  }
  for (const std::size_t length : octal_lengths) {
    for (int round = 0; round < 20; ++round) {
      const std::string text = random_text(1, "1234567") + random_text(length - 1, "01234567");
      const auto count = static_cast<std::int32_t>(length);
      ASSERT_EQ(convert(text, count, octal), oracle::convert(text, 8, 2)) << "length " << length;
    }
  }
}

TEST_F(RandomNumerals, RoundTripBinaryOctalBinary) {
  for (const std::size_t length : {1U, 2U, 3U, 4U, 62U, 63U, 64U, 65U, 66U, 300U, 30001U}) {
    std::string in_binary = random_text(length - 1, "01");
    in_binary.insert(in_binary.begin(), '1');
    const std::string in_octal =
        convert(in_binary, static_cast<std::int32_t>(in_binary.size()), binary);
    ASSERT_EQ(convert(in_octal, static_cast<std::int32_t>(in_octal.size()), octal), in_binary);
  }
}

TEST_F(RandomNumerals, AnyCharactersAndCountsMatchDefinition) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
  }
  const std::string_view alphabets[] = {"01", "01234567", "0123456789/", every_byte};
  std::uniform_int_distribution<std::size_t> length_of(0, 300);
  std::uniform_int_distribution<int> count_shift(-5, 5);
  for (int round = 0; round < 3000; ++round) {
    const std::string_view alphabet = alphabets[static_cast<std::size_t>(round) % 4];
    const std::string text = random_text(length_of(random_), alphabet);
    const auto count = static_cast<std::int32_t>(text.size()) + count_shift(random_);
    for (const Base base : {binary, octal}) {
      ASSERT_EQ(convert(text, count, base), expected(text, count, base))
          << "round " << round << " base " << radix(base) << " count " << count;
    }
  }
}

// Many characters that are no digits, far apart and close together, in a long numeral: the
// dialogue's everyday path for such input is this one.
TEST_F(RandomNumerals, SparseInvalidCharactersInLongNumerals) {
  for (const Base base : {binary, octal}) {
    std::string text = "1" + random_text(20000, base == binary ? "01" : "01234567");
    std::uniform_int_distribution<std::size_t> position(0, text.size() - 1);
    for (int spot = 0; spot < 40; ++spot) {
      text[position(random_)] = "/9\x80\xff"[spot % 4];
    }
    const auto count = static_cast<std::int32_t>(text.size());
    ASSERT_EQ(convert(text, count, base), expected(text, count, base)) << radix(base);
  }
}

// Every way of cutting a numeral into pieces, and every sink size, gives the same digits: the
// dialogue hands numerals over as they arrive and writes digits in blocks.
TEST(Conversions, PiecesAndSinkSizesDoNotMatter) {
  const std::string text =
      "1101/0111012x01111111110000000001\x80"
      "110101010111000101011111111111111111111111111111111111111111111111111111111111110";
  for (const Base base : {binary, octal}) {
    const auto count = static_cast<std::int32_t>(text.size());
    const std::string whole = expected(text, count, base);
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
      for (const std::size_t sink_size : {64U, 65U, 100U, 4096U}) {
        ASSERT_EQ(convert(text, count, base, piece, sink_size), whole)
            << "base " << radix(base) << " piece " << piece << " sink " << sink_size;
      }
    }
  }
}

// A character that is not a digit, at the very end of a long numeral, carries or borrows
// through everything before it; at the start it decides the sign of everything after it.
TEST(Conversions, NonDigitAtEitherEndOfLongNumerals) {
  struct Long {
    Base base;
    char fill;
    std::string_view first;
    std::string_view last;
  };
  const Long cases[] = {
      {binary, '1', "1", "2"},    {binary, '1', "1", "\x80"}, {binary, '0', "1", "/"},
      {binary, '0', "1", "\x80"}, {binary, '1', "/", "1"},    {binary, '0', "\xff", "z"},
      {binary, '0', "", "."},     {octal, '7', "7", "8"},     {octal, '7', "7", "\x7f"},
      {octal, '0', "1", "/"},     {octal, '0', "1", "\x80"},  {octal, '7', "/", "7"},
      {octal, '0', "\xff", "z"},  {octal, '0', "", "("},      {octal, '0', "1", "("}};
  for (const Long& c : cases) {
    for (const std::size_t length : {63U, 64U, 65U, 1000U, 100000U}) {
      const std::string text =
          std::string(c.first) + std::string(length, c.fill) + std::string(c.last);
      const auto count = static_cast<std::int32_t>(text.size());
      for (const std::size_t piece : {std::string_view::npos, std::size_t{7}, std::size_t{4096}}) {
        ASSERT_EQ(convert(text, count, c.base, piece), expected(text, count, c.base))
            << "base " << radix(c.base) << " first '" << c.first << "' fill " << c.fill << " last '"
            << c.last << "' length " << length << " piece " << piece;
      }
    }
  }
}

// Long numerals made of any bytes at all, against GMP, in pieces of many sizes.
TEST_F(RandomNumerals, LongNumeralsOfAnyBytesMatchGmp) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
  }
  for (const std::string_view alphabet :
       {std::string_view{"z"}, std::string_view{"0123456789"}, std::string_view{every_byte}}) {
    for (const std::size_t length : {100U, 5000U, 30000U}) {
      const std::string text = random_text(length, alphabet);
      const auto count = static_cast<std::int32_t>(length);
      for (const Base base : {binary, octal}) {
        const std::string digits = expected(text, count, base);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{15}, std::size_t{17},
                                        std::size_t{64}, std::size_t{1000}}) {
          ASSERT_EQ(convert(text, count, base, piece), digits)
              << "base " << radix(base) << " length " << length << " piece " << piece;
        }
      }
    }
  }
}

// Numerals made of the pieces that each path of the conversions takes: runs of valid digits long
// and short, runs of equal digits (all ones or all zeros above the window, which a carry or a
// borrow runs through), and single characters that are no digits, which carry or borrow; handed
// over in pieces of random sizes, through sinks of random sizes.
TEST_F(RandomNumerals, RunsAndCarriesInAnyPieces) {
  std::uniform_int_distribution<int> kind_of(0, 4);
  std::uniform_int_distribution<std::size_t> length_of(1, 80);
  std::uniform_int_distribution<std::size_t> piece_of(1, 130);
  std::uniform_int_distribution<std::size_t> sink_of(64, 200);
  for (int round = 0; round < 1500; ++round) {
    const Base base = round % 2 == 0 ? octal : binary;
    const std::string_view digits = base == octal ? "01234567" : "01";
    const char top = base == octal ? '7' : '1';
    std::string text = random_text(1, digits.substr(1));
    while (text.size() < 400) {
      switch (kind_of(random_)) {
        case 0:
          text += random_text(length_of(random_), digits);
          break;
        case 1:
          text.append(length_of(random_), top);
          break;
        case 2:
          text.append(length_of(random_), '0');
          break;
        case 3:
          text += random_text(1, "89/z\x80\xff");
          break;
        default:
          text += random_text(length_of(random_) / 8 + 32, digits);
      }
    }
    const auto count = static_cast<std::int32_t>(text.size());
    const std::size_t piece = piece_of(random_);
    ASSERT_EQ(convert(text, count, base, piece, sink_of(random_)), expected(text, count, base))
        << "round " << round << " base " << radix(base) << " piece " << piece;
  }
}

// A long run of digits 0 to 7 goes out straight from its characters, all but its last run of
// equal bits (held back in case a carry or borrow flips it) and its last four digits. Runs whose
// equal bits end at every place before those four, and reach back into the bits held from
// before, each followed by a character that carries or borrows through them, or by nothing.
TEST_F(RandomNumerals, DigitRunsEndingInEqualBits) {
  for (const char fill : {'0', '7'}) {
    for (const std::size_t equal : {0U, 1U, 2U, 3U, 5U, 31U, 32U, 33U, 40U, 100U}) {
      for (const std::string_view after : {"", "8", "/", "\x80", "z", "8123", "/00000000"}) {
        for (const std::size_t before : {0U, 1U, 2U, 20U, 40U}) {
          const std::string text = "1" + random_text(before, "01234567") +
                                   std::string(equal, fill) + random_text(4, "01234567") +
                                   std::string(after) + random_text(40, "01234567");
          const auto count = static_cast<std::int32_t>(text.size());
          const std::string digits = expected(text, count, octal);
          for (const std::size_t piece :
               {std::string_view::npos, std::size_t{33}, std::size_t{40}, std::size_t{47}}) {
            ASSERT_EQ(convert(text, count, octal, piece), digits) << text << " piece " << piece;
          }
        }
      }
    }
  }
}

// The binary digits of a base-8 numeral go out while it is read: after 20,000 characters, all
// but the last few dozen of their 60,000 bits have been written. Only a run of equal bits is
// held back, as one character more could still flip it all: 1777...7 becomes 2000...0 with an
// 8 after it, and 1000...0 becomes 777...7 with a '/'.
TEST(OctalStream, WritesDigitsBeforeTheNumeralEnds) {
  struct Pattern {
    std::string_view repeated;
    bool settles;
  };
  for (const Pattern pattern :
       {Pattern{"z", true}, Pattern{"/", true}, Pattern{"0123456701234567", true},
        Pattern{"/9\x80\xff", true}, Pattern{"7", false}, Pattern{"0", false}}) {
    std::string text = "1";
    while (text.size() < 20001) {
      text += pattern.repeated;
    }
    std::string digits;
    std::vector<char> buffer(sink_minimum_size);
    DigitSink sink{buffer, 0, test::gather, &digits};
    OctalStream stream = octal_stream(INT32_MAX);
    for (std::size_t at = 0; at < text.size(); at += 100) {
      octal_stream_append(stream, std::string_view(text).substr(at, 100), sink);
    }
    sink_drain(sink);
    const std::size_t written_before_end = digits.size();
    octal_stream_finish(stream, sink);
    sink_drain(sink);
    const auto count = static_cast<std::int32_t>(text.size());
    EXPECT_EQ(digits, expected(text, count, octal)) << pattern.repeated;
    if (pattern.settles) {
      EXPECT_GE(written_before_end + 64, digits.size()) << pattern.repeated;
    } else {
      EXPECT_EQ(written_before_end, 0U) << pattern.repeated;
    }
  }
}

TEST(Conversions, ZeroIsTheOneDigitZeroNeverNegative) {
  for (const Base base : {binary, octal}) {
    EXPECT_EQ(convert("", 5, base), "0");
    EXPECT_EQ(
        convert("0000000000000000000000000000000000000000000000000000000000000000000", 67, base),
        "0");
    EXPECT_EQ(convert("101", 0, base), "0");
  }
}

// A numeral's storage moved into another, as a return may move it, is owned once: the numeral
// moved from is left empty, both are destroyed, and the other still gives the value; its value
// moves so too. Its words fill more than the first chunk and its last block carries, so that both
// tables move. (Returns are built in place, so no run of the program moves one.)
TEST(Conversions, AMovedNumeralIsOwnedOnce) {
  const std::size_t length = 64 * (std::size_t{1} << 15) + 100;
  std::string chars(length, '1');
  chars.back() = '2';
  const auto count = static_cast<std::int32_t>(length);
  DigitText numeral = digit_text(count);
  digit_text_append(numeral, chars);
  DigitText moved(std::move(numeral));
  EXPECT_EQ(numeral.words.chunks.count, 0U);  // NOLINT(bugprone-use-after-move): what it left
  EXPECT_EQ(numeral.carries.count, 0U);
  std::string digits;
  std::vector<char> buffer(sink_minimum_size);
  DigitSink into{{buffer.data(), buffer.size()}, 0, test::gather, &digits};
  Value value = numeral_value(std::move(moved));
  const Value kept(std::move(value));
  EXPECT_EQ(value.bits.chunks.count, 0U);  // NOLINT(bugprone-use-after-move): what it left
  numeral_digits(kept, into);
  sink_drain(into);
  EXPECT_EQ(digits, expected(chars, count, binary));
}

}  // namespace
}  // namespace binoct
