// The input as the platform writes text: a byte-order mark at its start, UTF-16 in either byte
// order, and Ctrl-Z as the end of a Windows file or pipe, through the whole dialogue. Each row's
// input is encoded here and handed over split at every byte; its output must be the dialogue's
// for the text that a plain decoding of the row gives, handed over in one piece after a UTF-8
// mark, so that no part of that text is taken for a mark itself.
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "dialogue.h"
#include "memory_channels.h"
#include "page_end.h"

namespace binoct {
namespace {

using namespace std::string_literals;

using test::memory_input;
using test::memory_output;
using test::MemoryInput;
using test::MemoryOutput;
using test::PageEnd;

struct Outcome {
  std::string output;
  int status;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "status " << outcome.status << ", output \"" << outcome.output << '"';
}

// The reader's buffer, 64 KiB: every read fills a part of it.
constexpr std::ptrdiff_t reader_buffer_size = 1 << 16;

Outcome run(MemoryInput& in, bool ends_at_ctrl_z) {
  MemoryOutput out;
  const int status = run_dialogue(memory_input(in, ends_at_ctrl_z), memory_output(out));
  EXPECT_EQ(in.calls_after_end, 0) << "read again after the end of input";
  EXPECT_LE(in.highest - in.lowest, reader_buffer_size) << "a read past the reader's buffer";
  return {out.written, status};
}

// The dialogue's outcome for `characters`, as they are: after a UTF-8 mark, which is skipped, in
// one read.
Outcome run_plain(const std::string& characters) {
  MemoryInput in{"\xEF\xBB\xBF" + characters};
  return run(in, false);
}

// The text as its encoding's bytes, its byte-order mark first.
std::string encoded(std::u16string_view text, Encoding encoding) {
  if (encoding == Encoding::bytes) {
    std::string bytes = "\xEF\xBB\xBF";
    for (const char16_t unit : text) {
      bytes.push_back(static_cast<char>(unit));  // the rows' UTF-8 text is below 128
    }
    return bytes;
  }
  std::string bytes;
  std::u16string marked = u"\uFEFF";
  marked += text;
  for (const char16_t unit : marked) {
    const auto high = static_cast<char>(unit >> 8U);
    const auto low = static_cast<char>(unit & 0xFFU);
    const bool little_endian = encoding == Encoding::utf16_little_endian;
    bytes.push_back(little_endian ? low : high);
    bytes.push_back(little_endian ? high : low);
  }
  return bytes;
}

// The characters of UTF-16 text, one at a time: a unit below 256 is that byte; any other unit,
// and a high surrogate with the low one after it, is '?'; a Ctrl-Z ends the text where it ends
// input.
std::string decoded(std::u16string_view text, bool ends_at_ctrl_z) {
  std::string characters;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at];
    if (ends_at_ctrl_z && unit == u'\x1a') {
      break;
    }
    const bool pair = unit >= 0xD800 && unit < 0xDC00 && at + 1 < text.size() &&
                      text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000;
    characters.push_back(unit < 256 ? static_cast<char>(unit) : '?');
    at += pair ? 1 : 0;
  }
  return characters;
}

struct Row {
  const char* name;
  std::u16string text;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

class TextEncodings : public testing::TestWithParam<Row> {};

TEST_P(TextEncodings, EachEncodingSplitAtEveryByte) {
  const Row& row = GetParam();
  for (const Encoding encoding :
       {Encoding::bytes, Encoding::utf16_little_endian, Encoding::utf16_big_endian}) {
    const bool ascii =
        std::all_of(row.text.begin(), row.text.end(), [](char16_t unit) { return unit < 128; });
    if (encoding == Encoding::bytes && !ascii) {
      continue;  // UTF-8 is bytes as they are: its rows are those below
    }
    const std::string bytes = encoded(row.text, encoding);
    for (const bool ends_at_ctrl_z : {false, true}) {
      const Outcome expected = run_plain(decoded(row.text, ends_at_ctrl_z));
      for (std::size_t split = 1; split <= bytes.size(); ++split) {
        for (const bool one_byte_a_read : {false, true}) {
          MemoryInput in{bytes};
          in.first_piece = split;
          in.piece = one_byte_a_read ? 1 : std::string::npos;
          EXPECT_EQ(run(in, ends_at_ctrl_z), expected)
              << "encoding " << static_cast<int>(encoding) << ", split after byte " << split
              << (one_byte_a_read ? ", a byte a read" : "")
              << (ends_at_ctrl_z ? ", ending at Ctrl-Z" : "");
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TextEncodings,
    testing::Values(Row{"example_with_crlf", u"4\r\n1010\r\n1\r\n6\r\n0\r\n"},
                    Row{"entries_on_one_line", u"3 101 2 17 7"},
                    Row{"latin_1_characters_are_their_bytes", u"2 1\u00e9 1 \u00ff 0"},
                    Row{"characters_from_256_up_count_as_question_marks",
                        u"2 1\u20ac 2 \u0100\u0131 0"},
                    Row{"a_surrogate_pair_is_one_character", u"2 1\U0001F600 2 \U0001F6007 0"},
                    Row{"lone_surrogates_are_characters",
                        u"3 \xD83D"
                        u"10 2 \xDE00"
                        u"1 0"},
                    Row{"a_high_surrogate_before_a_pair", u"3 \xD83D\xD83D\xDE00 1 6 0"},
                    Row{"a_low_surrogate_after_a_pair", u"3 \xD83D\xDE00\xDE00 1 6 0"},
                    // The first and last pairs, U+10000 and U+10FFFF, and the units just outside
                    // the surrogates' ranges, which are characters of their own.
                    Row{"the_ends_of_the_surrogates_ranges",
                        u"4 \xD800\xDC00\xDBFF\xDFFF 4 \xD7FF\xDC00\xD800\xE000 0"},
                    Row{"a_high_surrogate_before_units_outside_the_low_range",
                        u"4 \xD800\xDBFF\xDBFF\xE000 1 6 0"},
                    // Units past both ranges, each a character: after a high surrogate, and
                    // before a low one.
                    Row{"units_past_the_surrogates_ranges", u"4 \xD800\xE001\xE001\xDC00 1 6 0"},
                    Row{"a_byte_order_mark_after_the_start_is_a_character",
                        u"3 1\uFEFF"
                        u"1 1 6 0"},
                    Row{"ctrl_z_within_a_numeral",
                        u"4 1010 2 6\x1a"
                        u"1 0"},
                    Row{"ctrl_z_before_the_second_count",
                        u"4\r\n1010\r\n\x1a"
                        u"1\r\n6\r\n0\r\n"},
                    Row{"ctrl_z_at_the_start",
                        u"\x1a"
                        u"4 1010 1 6 0"},
                    Row{"input_that_ends_early", u"4 10"}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte-order mark is one only at the very start, and whole: its parts, or a mark after other
// bytes, are characters as any others.
TEST(TextEncodings, MarksAnywhereButWholeAtTheStartAreCharacters) {
  struct Case {
    const char* name;
    std::string input;
    std::string plain;  // the same input as the dialogue reads it
  };
  const Case cases[] = {
      {"utf8_mark_after_a_blank",
       " \xEF\xBB\xBF"
       "4 1010 1 6 0"s,
       " \xEF\xBB\xBF"
       "4 1010 1 6 0"s},
      {"utf8_mark_cut_short",
       "\xEF\xBB"
       "4 1010 1 6 0"s,
       "\xEF\xBB"
       "4 1010 1 6 0"s},
      {"utf8_mark_alone", "\xEF\xBB\xBF"s, ""s},
      {"parts_of_the_utf8_mark_alone", "\xEF\xBB"s, "\xEF\xBB"s},
      {"first_byte_of_a_utf16_mark_alone", "\xFF"s, "\xFF"s},
      {"utf16_marks_swapped_twice",
       "\xFF\xFF"
       "4"s,
       "\xFF\xFF"
       "4"s},
      {"utf16_mark_in_a_count",
       "1\xFF\xFE"
       " 1 6 0"s,
       "1\xFF\xFE"
       " 1 6 0"s},
      {"utf16_mark_then_an_odd_byte",
       "\xFF\xFE"
       "4"s,
       "?"s},
      {"utf16_units_then_an_odd_byte",
       "\xFE\xFF\0"
       "1\0 \0"
       "1\0 \0"
       "2\0 "
       "7"s,
       "1 1 2 ?"s},
  };
  for (const Case& c : cases) {
    for (std::size_t split = 1; split <= c.input.size(); ++split) {
      MemoryInput in{c.input};
      in.first_piece = split;
      EXPECT_EQ(run(in, false), run_plain(c.plain)) << c.name << ", split after byte " << split;
    }
  }
}

// Long UTF-16 numerals, far longer than the reader's buffer, whose first read ends within a mark
// or a unit: every read after it finds bytes held before the place it fills, and must fill no
// more than the buffer has room for after them.
TEST(TextEncodings, LongNumeralsWithBytesHeldAtEveryRead) {
  std::u16string text = u"300000 ";
  for (std::size_t i = 0; i < 300000; ++i) {
    text.push_back(i % 3 == 0 ? u'1' : u'0');
  }
  text += u" 1 7 0";
  const Outcome expected = run_plain(decoded(text, false));
  for (const Encoding encoding : {Encoding::utf16_little_endian, Encoding::utf16_big_endian}) {
    for (const std::size_t first : {std::size_t{1}, std::size_t{3}, std::size_t{5}}) {
      MemoryInput in{encoded(text, encoding)};
      in.first_piece = first;
      EXPECT_EQ(run(in, false), expected) << "first read " << first;
    }
  }
  for (const std::size_t first : {std::size_t{1}, std::size_t{2}}) {
    MemoryInput in{encoded(text, Encoding::bytes)};
    in.first_piece = first;
    EXPECT_EQ(run(in, false), expected) << "first read " << first;
  }
}

// Where a Ctrl-Z ends input, nothing after it is read: the read that brought its last byte is the
// last.
TEST(TextEncodings, NothingIsReadAfterCtrlZ) {
  struct Case {
    std::string input;
    std::size_t read;
  };
  const Case cases[] = {{"4 1010 1 6\x1a 0 1 1", 11},
                        {encoded(u"4 1\x1a"
                                 u"0 1",
                                 Encoding::utf16_little_endian),
                         10},
                        {encoded(u"4 1\x1a"
                                 u"0 1",
                                 Encoding::utf16_big_endian),
                         10}};
  for (const Case& c : cases) {
    MemoryInput in{c.input};
    in.piece = 1;
    static_cast<void>(run(in, true));
    EXPECT_EQ(in.taken, c.read) << testing::PrintToString(c.input);
  }
}

// A Ctrl-Z is looked for among the bytes given alone: one just past them (the reader's buffer
// holds bytes of earlier reads there) ends nothing.
TEST(TextEncodings, CtrlZOnlyAmongTheBytesGiven) {
  TextDecoder decoder = text_decoder(true);
  std::string bytes = "10\x1a"s;
  const Decoded result = decode_text(decoder, bytes.data(), 2);
  EXPECT_EQ(result.characters, 2U);
  EXPECT_FALSE(result.ended);
}

// Decoding reads nothing past the bytes it is given, in each encoding, ending at Ctrl-Z or not,
// whatever byte it is given last: they end where the readable page does, given in one call, or
// in a call after the one that took the mark (which then moves nothing).
TEST_F(PageEnd, DecodingReadsNothingPastTheBytesGiven) {
  const std::u16string text =
      u"4 1\x1a"
      u"0";
  std::string plain;
  for (const char16_t unit : text) {
    plain.push_back(static_cast<char>(unit));
  }
  for (const std::string& whole :
       {plain, encoded(text, Encoding::bytes), encoded(text, Encoding::utf16_little_endian),
        encoded(text, Encoding::utf16_big_endian)}) {
    const std::size_t mark = whole == plain ? 0 : whole[0] == '\xEF' ? 3 : 2;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      for (const bool ends_at_ctrl_z : {false, true}) {
        TextDecoder decoder = text_decoder(ends_at_ctrl_z);
        char* bytes = at_page_end(std::string_view(whole).substr(0, length));
        const Decoded decoded = decode_text(decoder, bytes, length);
        EXPECT_LE(decoded.characters + decoded.held, length);
        if (length >= mark) {
          TextDecoder after_mark = text_decoder(ends_at_ctrl_z);
          std::string marked = whole.substr(0, mark);
          static_cast<void>(decode_text(after_mark, marked.data(), mark));
          const std::size_t rest = length - mark;
          char* later = at_page_end(std::string_view(whole).substr(mark, rest));
          const Decoded later_decoded = decode_text(after_mark, later, rest);
          EXPECT_LE(later_decoded.characters + later_decoded.held, rest);
        }
      }
    }
  }
}

// The bytes that decode_text holds for the next call: never more than two, and only those that
// cannot be characters yet.
TEST(TextEncodings, HeldBytesAreAtMostTwo) {
  struct Case {
    std::string bytes;
    std::size_t characters;
    std::size_t held;
  };
  const Case cases[] = {
      {"\xEF"s, 0, 1},
      {"\xEF\xBB"s, 0, 2},
      {"\xEF\xBB\xBF"s, 0, 0},
      {"\xFF"s, 0, 1},
      {"\xFF\xFE"s, 0, 0},
      {"\xFF\xFE"
       "1"s,
       0, 1},
      {"\xFF\xFE"
       "1\0"
       "2"s,
       1, 1},
      {"\xEF\xBB"
       "1"s,
       3, 0},
      {"1\xEF"s, 2, 0},
  };
  for (const Case& c : cases) {
    TextDecoder decoder = text_decoder(false);
    std::string bytes = c.bytes;
    const Decoded result = decode_text(decoder, bytes.data(), bytes.size());
    EXPECT_EQ(result.characters, c.characters) << testing::PrintToString(c.bytes);
    EXPECT_EQ(result.held, c.held) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(result.ended);
  }
}

}  // namespace
}  // namespace binoct
